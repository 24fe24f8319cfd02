// VRegionDescriptorLocalHistogram: a grid of equal, possibly overlapping
// blocks centred on the region, each described by a histogram of its grey
// values over [minimum, maximum] in the configured number of bins (values
// outside count in the end bins), divided by the block's area. Blocks are
// numbered column by column (block k = column * block rows + row) and are
// cut back to the image. Bin counts of 1 to 65536 are accepted.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorLocalHistogram : public VRegionDescriptorBase
{
public:
    VRegionDescriptorLocalHistogram();
    ~VRegionDescriptorLocalHistogram() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    // Recomputes nothing.
    bool read_config_from_xml(const VXmlNode& node) override;
    // Recomputes the block counts when the range is valid, else warns and
    // keeps the counts read.
    bool read_params_from_xml(const VXmlNode& node) override;
    // Block rows * block columns * bins; 0 beyond 2^24 values.
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // Refused with a warning, nothing changed, unless min < max and the bin
    // count is 1 to 65536.
    bool set_descriptor_parameters(double histogram_min, double histogram_max, unsigned int bins,
                                   unsigned int block_x_size, unsigned int block_y_size, double overlap_x,
                                   double overlap_y);
    // The bin of a value.
    int inq_bin(double v) const;

    unsigned int inq_no_blocks_x() const { return no_blocks_x; }
    unsigned int inq_no_blocks_y() const { return no_blocks_y; }
    int inq_bins() const { return histogram_bins; }

private:
    void compute_block_counts();

    unsigned int block_x_size = 0;
    unsigned int block_y_size = 0;
    unsigned int no_blocks_x = 1;
    unsigned int no_blocks_y = 1;
    double overlap_x = 0.0;
    double overlap_y = 0.0;
    double histogram_min = 0.0;
    double histogram_max = 255.0;
    int histogram_bins = 256;
};

}  // namespace HLXVisionLib

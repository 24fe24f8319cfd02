// VRegionDescriptorLBP: circular local binary patterns. Each pixel at least
// ceil(radius) from the edge is compared with n points on a circle of the
// radius around it (bilinearly interpolated); a point strictly brighter
// than the pixel sets its bit, and the pattern is mapped to a
// uniform-pattern label (patterns with fewer than three 0/1 transitions
// around the circle get labels 0, 1, ... in increasing pattern order, the
// rest share label n (n - 1) + 2). The labels are counted in a grid of
// possibly overlapping blocks centred on the region; each block histogram
// is normalised, clipped to the clip value and normalised again (a
// histogram of norm 0 stays 0).
//
// Sample counts of 1 to 24 are accepted (the label table has 2^n entries);
// radii must lie in 0 ... 1024.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorLBP : public VRegionDescriptorBase
{
public:
    // Radius 1, 8 samples, no blocks yet, no overlap, clip value 0.2.
    VRegionDescriptorLBP();
    ~VRegionDescriptorLBP() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    // Both readers then rebuild the derived state from the values held, so
    // block counts read from a parameter element are recomputed.
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // Block rows * block columns * label count; 0 beyond 2^24 values.
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // Stores the settings and rebuilds the offsets, border, label table and
    // block counts. A sample count outside 1 ... 24 or a radius outside
    // 0 ... 1024 is refused with a warning and nothing changes.
    bool set_descriptor_parameters(double radius, unsigned int n_sample, unsigned int block_x_size,
                                   unsigned int block_y_size, double overlap_x, double overlap_y, double clip);
    // The label table for n samples (2^n entries), also installed.
    const std::vector<int>& compute_mapping(unsigned int n);
    // The label of every pixel inside the border into codes (row * width +
    // column); the others are left as they are.
    void compute_lbp_image(const double* image, unsigned int* codes, unsigned int width, unsigned int height) const;
    // The value at column x, row y of an image of width values a row.
    double bilinear_sample(const double* image, unsigned int width, unsigned int height, double x, double y) const;

    unsigned int inq_no_blocks_x() const { return no_blocks_x; }
    unsigned int inq_no_blocks_y() const { return no_blocks_y; }
    int inq_label_count() const { return label_count; }
    int inq_border() const { return border; }
    double inq_clip_value() const { return clip_value; }
    unsigned int inq_no_samples() const { return n_sample; }
    const std::vector<int>& inq_mapping() const { return mapping; }

private:
    void compute_block_counts();

    std::vector<int> mapping;
    unsigned int mapping_size = 256;
    int label_count = 59;
    double radius = 1.0;
    unsigned int n_sample = 8;
    unsigned int block_x_size = 0;
    unsigned int block_y_size = 0;
    unsigned int no_blocks_x = 0;
    unsigned int no_blocks_y = 0;
    double overlap_x = 0.0;
    double overlap_y = 0.0;
    int border = 1;
    std::vector<double> column_offsets;
    std::vector<double> row_offsets;
    double clip_value = 0.2;
};

}  // namespace HLXVisionLib

// VRegionDescriptorSIFT: histograms of quantised gradient orientations,
// weighted by gradient magnitude, over a grid of blocks of the region, each
// block divided into sub-blocks of 8 orientation bins (the SIFT layout laid
// densely over a fixed region). Two poolings: the current one (Euclidean
// normalisation, entries clipped at 0.2 and normalised again) and the older
// one (sums over the block cut back to the inner pixels, divided by the
// block's total magnitude), chosen by the old-method flag.
//
// Block counts follow trunc((region - block * overlap) / (block * (1 -
// overlap))) with the overlap in single precision. Orientation counts other
// than 8 and sub-block counts of 0 are refused (warning, value kept).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorSIFT : public VRegionDescriptorBase
{
public:
    VRegionDescriptorSIFT();
    ~VRegionDescriptorSIFT() override;

    unsigned int inq_opt_no_params() override { return 6; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    // The current pooling, or the older one when the old-method flag is set.
    VArray compute(const VArray& image) const override;
    // The older pooling.
    VArray compute_old(const VArray& image) const;
    // Takes an unset region and block size from the first image and derives
    // the block counts.
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    void set_descriptor_parameters(unsigned int block_width, unsigned int block_height, double overlap_x,
                                   double overlap_y, unsigned int sub_blocks_x, unsigned int sub_blocks_y,
                                   unsigned int orientations);
    void set_block_height_width(int height, int width);
    void set_no_sub_blocks(int columns, int rows);
    void set_compute_old_flag(bool flag) { compute_old_flag = flag; }
    bool inq_compute_old_flag() const { return compute_old_flag; }
    unsigned int inq_no_blocks_x() const { return no_blocks_x; }
    unsigned int inq_no_blocks_y() const { return no_blocks_y; }

    // Orientation bins (0 ... 7) and magnitudes of the inner pixels of a
    // width x height image, indexed row * width + column; the outermost
    // rows and columns are not written.
    void get_quantised_gradient(unsigned int* bins, double* magnitudes, const double* image, unsigned int width,
                                unsigned int height) const;

private:
    void update_block_counts();
    // Whether the preprocessed image can be described; the size check of
    // a fixed-size descriptor warns and sets zero_result.
    VArray prepared(const VArray& image, bool* zero_result) const;

    unsigned int block_x_size = 0;
    unsigned int block_y_size = 0;
    unsigned int no_blocks_x = 0;
    unsigned int no_blocks_y = 0;
    double block_overlap_prop_x = 0.0;
    double block_overlap_prop_y = 0.0;
    unsigned int no_sub_blocks_x = 4;
    unsigned int no_sub_blocks_y = 4;
    unsigned int orientation_quantisation = 8;
    bool compute_old_flag = false;
};

}  // namespace HLXVisionLib

// VRegionDescriptorTPLBP: three-patch local binary patterns. Each pixel
// away from the border compares its w x w patch with pairs of patches on a
// circle around it; bit k of its code is set when the first patch of pair
// k differs from the centre clearly more than the second. The codes are
// counted in a grid of equal blocks starting at (patch offset, patch
// offset); each block histogram is normalised, bins not above the keep
// threshold are cleared, and it is normalised again (a histogram of norm 0
// stays 0). The mirror and fixed-size flags are kept but not used.
//
// The static helpers are shared with the four-patch kind.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorTPLBP : public VRegionDescriptorBase
{
public:
    VRegionDescriptorTPLBP();
    ~VRegionDescriptorTPLBP() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // Block rows * block columns * 2^patches; 0 beyond 2^24 values.
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // ceil(radius) + ceil(patch width / 2), stored and returned.
    unsigned int compute_border_size();
    // The code of every pixel of the first layer (0 within the border).
    VArray compute_lbp_image(const VArray& image) const;
    // The pooled block histograms of a code image.
    VArray compute_descriptor(const VArray& codes) const;

    unsigned int inq_border_size() const { return border_size; }
    unsigned int inq_no_blocks_x() const { return no_blocks_x; }
    unsigned int inq_no_blocks_y() const { return no_blocks_y; }
    unsigned int inq_no_patches() const { return no_patches; }
    double inq_radius() const { return radius; }

    // --- Shared with the four-patch kind ----------------------------------
    // The largest patch count (bits per code) a configuration may give.
    static const unsigned int max_patches = 24;
    // Sum of squared differences of the w x w patches with top-left corners
    // (xa, ya) and (xb, yb) of an image with cols values a row.
    static double patch_ssd(const double* image, unsigned int cols, int xa, int ya, int xb, int yb, unsigned int w);
    // (region - 2 border) / block, or 0 when the region is smaller than
    // twice the border or the block is empty.
    static unsigned int block_count(int region, unsigned int border, unsigned int block);
    // rows * cols * 2^bits, or 0 beyond 2^24.
    static unsigned int pooled_length(unsigned int rows, unsigned int cols, unsigned int bits);
    // The block histograms of codes in 2^bits bins: blocks of bx x by from
    // (offset, offset), row by row of blocks, each normalised, thinned
    // below keep and normalised again.
    static VArray pool_blocks(const VArray& codes, unsigned int offset, unsigned int bx, unsigned int by,
                              unsigned int nbx, unsigned int nby, unsigned int bits, double keep);

private:
    void read_blocks(const VXmlNode& node);

    unsigned int no_patches = 8;
    double radius = 2.0;
    double diff_threshold = 0.01;
    double keep_threshold = 0.2;
    unsigned int patch_width = 3;
    unsigned int patch_offset = 5;
    unsigned int block_x_size = 20;
    unsigned int block_y_size = 20;
    unsigned int no_blocks_x = 3;
    unsigned int no_blocks_y = 3;
    unsigned int border_size = 4;
};

}  // namespace HLXVisionLib

// VRegionDescriptorFPLBP: four-patch local binary patterns. Each pixel away
// from the border compares pairs of w x w patches on an inner and an outer
// circle around it: bit k of its code is set when the patch pair across the
// circles at step k differs clearly more than the pair a patch offset
// further round. The codes are pooled in block histograms as the
// three-patch kind pools them. The mirror and fixed-size flags are kept but
// not used.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorFPLBP : public VRegionDescriptorBase
{
public:
    VRegionDescriptorFPLBP();
    ~VRegionDescriptorFPLBP() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // Block rows * block columns * 2^patches; 0 beyond 2^24 values.
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& region) const override;
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // ceil(max(inner, outer radius)) + ceil(patch width / 2), stored and
    // returned.
    unsigned int compute_border_size();
    VArray compute_lbp_image(const VArray& region) const;
    VArray compute_descriptor(const VArray& codes) const;

    unsigned int inq_border_size() const { return border_size; }
    unsigned int inq_no_blocks_x() const { return no_blocks_x; }
    unsigned int inq_no_blocks_y() const { return no_blocks_y; }
    double inq_outer_radius() const { return outer_radius; }

private:
    unsigned int no_patches = 8;
    double inner_radius = 4.0;
    double outer_radius = 5.0;
    double diff_threshold = 0.01;
    double histogram_threshold = 0.2;
    unsigned int patch_width = 3;
    unsigned int patch_offset = 1;
    unsigned int block_x_size = 20;
    unsigned int block_y_size = 20;
    unsigned int no_blocks_x = 3;
    unsigned int no_blocks_y = 3;
    unsigned int border_size = 7;
};

}  // namespace HLXVisionLib

// VRegionDescriptorSIFT2Scale: two SIFT descriptors in the older pooling,
// one over the whole region and one over the central rectangle of half its
// width and height, their columns stacked (full scale first). Usable as
// constructed: a 60 x 60 region, one block per scale, 4 x 4 sub-blocks,
// 256 rows.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/Features/VRegionDescriptorSIFT.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorSIFT2Scale : public VRegionDescriptorBase
{
public:
    VRegionDescriptorSIFT2Scale();
    ~VRegionDescriptorSIFT2Scale() override;

    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    bool train(const std::vector<VArray>& images) override;
    void set_height_width(int height, int width, bool fixed_size) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;

    // Stores the six values and configures both scales from them.
    void set_parameters(int height, int width, bool fixed_size, int sub_blocks_x, int sub_blocks_y, bool flip);
    // Stored only: the scales take them at the next set_parameters or
    // configuration read. Counts below 1 are refused.
    void set_no_sub_blocks(int columns, int rows);

    const VRegionDescriptorSIFT& inq_full_scale() const { return full_scale; }
    const VRegionDescriptorSIFT& inq_half_scale() const { return half_scale; }

private:
    void configure_scales();
    // The central rectangle of half the image's width and height.
    static VArray central_half(const VArray& image);

    VRegionDescriptorSIFT full_scale;
    VRegionDescriptorSIFT half_scale;
    int no_sub_blocks_x = 4;
    int no_sub_blocks_y = 4;
};

}  // namespace HLXVisionLib

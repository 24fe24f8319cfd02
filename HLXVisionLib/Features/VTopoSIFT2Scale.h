// VTopoSIFT2Scale: the two-scale SIFT region descriptor of the region
// centred on a pixel, cut out of the stored picture (0 outside it).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorSIFT2Scale.h"
#include "HLXVisionLib/Features/VTopoBase.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VTopoSIFT2Scale : public VTopoBase
{
public:
    VTopoSIFT2Scale();
    ~VTopoSIFT2Scale() override;

    VString inq_sub_component_name() const override;
    // "VTopoSIFT2Scale" holding the region descriptor's settings element.
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // The first child through the region descriptor's reader.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Keeps a copy of the picture; true.
    bool compute(const VArray& image) override;
    using VTopoBase::inq_descriptor;
    VArray inq_descriptor(int x, int y) const override;
    int inq_descriptor_length() const override;

    VRegionDescriptorSIFT2Scale& inq_region_descriptor() { return region_descriptor; }

private:
    VArray image;
    VRegionDescriptorSIFT2Scale region_descriptor;
};

}  // namespace HLXVisionLib

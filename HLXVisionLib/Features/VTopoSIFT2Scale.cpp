/*
 * Works on demand: compute only stores the picture, and each query cuts the region around its
 * pixel out of it and passes that to the region descriptor. The region's size is read anew at each
 * query, so changed settings apply without another compute.
 */
#include "HLXVisionLib/Features/VTopoSIFT2Scale.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VTopoSIFT2Scale::VTopoSIFT2Scale() = default;

VTopoSIFT2Scale::~VTopoSIFT2Scale() = default;

VString VTopoSIFT2Scale::inq_sub_component_name() const
{
    return VString("VTopoSIFT2Scale");
}

VXmlNode VTopoSIFT2Scale::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VTopoSIFT2Scale");
    node.add_child(region_descriptor.write_config_to_xml(doc));
    return node;
}

bool VTopoSIFT2Scale::read_config_from_xml(const VXmlNode& node)
{
    // write_config_to_xml puts the region descriptor's element first, so anything added to the
    // node has to come after it.
    return region_descriptor.read_config_from_xml(node.inq_first_child());
}

bool VTopoSIFT2Scale::compute(const VArray& picture)
{
    image = picture;
    return true;
}

VArray VTopoSIFT2Scale::inq_descriptor(int x, int y) const
{
    const VRect region(VPoint2D(x, y), region_descriptor.inq_region_width(), region_descriptor.inq_region_height(), 0.0);
    return region_descriptor.compute(image.inq_cut_out_rect(region));
}

int VTopoSIFT2Scale::inq_descriptor_length() const
{
    return static_cast<int>(region_descriptor.inq_descriptor_length());
}

}  // namespace HLXVisionLib

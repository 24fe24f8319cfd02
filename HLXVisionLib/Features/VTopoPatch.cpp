/*
 * Keeps a grey copy of the picture and cuts the square patch around a pixel out of it at query
 * time. compute also derives the rectangle of centres that have a full patch, using the radius in
 * force at that moment. A query checks both this rectangle and the current radius against the grey
 * image, so a radius changed in between cannot read outside it.
 */
#include "HLXVisionLib/Features/VTopoPatch.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <cstdint>

namespace HLXVisionLib {

VTopoPatch::VTopoPatch() = default;

VTopoPatch::~VTopoPatch() = default;

VString VTopoPatch::inq_sub_component_name() const
{
    return VString("VTopoPatch");
}

VXmlNode VTopoPatch::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VTopoPatchConfig");
    node.add_property("patch_radius", patch_radius);
    return node;
}

bool VTopoPatch::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("patch_radius", &patch_radius);
    return true;
}

bool VTopoPatch::compute(const VArray& image)
{
    image_width = image.inq_no_cols();
    image_height = image.inq_no_rows();
    grey = image.inq_rgb_to_gray();
    // In 64 bits: a radius read from a file may be near the unsigned limit.
    const std::uint64_t extent = 2 * static_cast<std::uint64_t>(patch_radius);
    // A patch needs 2r + 1 pixels each way: radius 5 gives an extent of 10, so 11 rows and columns
    // are the least accepted.
    if (grey.inq_no_cols() <= extent || grey.inq_no_rows() <= extent) {
        VWarn("VTopoPatch::compute -- image too small for radius size\n");
        return false;
    }
    const double r = patch_radius;
    // The rectangle spans first to last valid centre, hence the extra 1. For 20 columns and radius
    // 5 it starts at 5 and is 20 - 1 - 10 = 9 wide, ending at 14, whose patch reaches the last
    // column, 19.
    valid_rect.set_by_top_left(VPoint2D(r, r), grey.inq_no_cols() - 1.0 - 2.0 * r, grey.inq_no_rows() - 1.0 - 2.0 * r,
                               0.0);
    return true;
}

VArray VTopoPatch::inq_descriptor(int x, int y) const
{
    // Signed and 64 bits wide, so that x - r can go negative and x + r cannot wrap, as they could
    // with the unsigned radius.
    const std::int64_t r = patch_radius;
    // The rectangle may be that of an earlier, larger image when the last
    // compute refused a small one: the patch must also fit the grey image.
    const bool fits = x >= r && y >= r && x + r < static_cast<std::int64_t>(grey.inq_no_cols())
                      && y + r < static_cast<std::int64_t>(grey.inq_no_rows());
    if (!VPoint2D(x, y).inq_in_rect(valid_rect) || !fits) {
        VWarn("VTopoPatch::inq_descriptor -- the descriptor cannot be computed as too close to edge of patch\n");
        return VArray();
    }
    VArray patch = grey.inq_sub_array(static_cast<unsigned int>(y - r), static_cast<unsigned int>(y + r),
                                      static_cast<unsigned int>(x - r), static_cast<unsigned int>(x + r));
    patch.reshape_to_column_vector();
    return patch;
}

int VTopoPatch::inq_descriptor_length() const
{
    const unsigned int side = 2 * patch_radius + 1;
    return static_cast<int>(side * side);
}

VRect VTopoPatch::inq_measurement_rect() const
{
    return valid_rect;
}

}  // namespace HLXVisionLib

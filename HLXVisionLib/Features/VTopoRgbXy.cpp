/*
 * Rearranges a three-layer picture into a matrix with one column per pixel, so that a query is a
 * plain column lookup. Both compute overloads end in the two-argument one, which also overwrites
 * the coordinate flag and with it the reported descriptor length.
 */
#include "HLXVisionLib/Features/VTopoRgbXy.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

VTopoRgbXy::VTopoRgbXy() = default;

VTopoRgbXy::VTopoRgbXy(const VArray& image, bool with_xy)
{
    compute(image, with_xy);
}

VTopoRgbXy::~VTopoRgbXy() = default;

VString VTopoRgbXy::inq_sub_component_name() const
{
    return VString("VTopoRgbXy");
}

VXmlNode VTopoRgbXy::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VTopoRgbXyConfig");
    node.add_property("with_XY", with_xy_flag);
    return node;
}

bool VTopoRgbXy::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("with_XY", &with_xy_flag);
    return true;
}

bool VTopoRgbXy::compute(const VArray& image)
{
    return compute(image, false);
}

bool VTopoRgbXy::compute(const VArray& image, bool with_xy)
{
    const unsigned int W = image.inq_no_cols(), H = image.inq_no_rows();
    // The size is recorded even when the picture is refused below, so it does not show that
    // descriptors exist.
    image_width = W;
    image_height = H;
    with_xy_flag = with_xy;
    if (image.inq_no_layers() != 3 || image.inq_is_empty()) {
        VWarn("VTopoRgbXy::compute -- the image must have three layers\n");
        descriptors = VArray();
        return false;
    }
    descriptors = image.inq_reshape(3, W * H, 1, 1, 1);
    // The ranges end at W - 1 and H - 1 so that W by H samples fall on whole pixel numbers; they
    // become rows 3 and 4.
    if (with_xy)
        descriptors.concat_below(VArray::grid_xy_array(0, W - 1.0, 0, H - 1.0, W, H));
    return true;
}

VArray VTopoRgbXy::inq_descriptor(int x, int y) const
{
    // Worked out in double, so a large y times the width cannot overflow an int. The comparison
    // with the column count below also catches a refused picture, whose size is set but whose
    // descriptors are empty.
    const double column = static_cast<double>(y) * image_width + x;
    if (x < 0 || y < 0 || x >= image_width || y >= image_height || !(column < descriptors.inq_no_cols())) {
        VWarn("VTopoRgbXy::inq_descriptor -- (x,y) outside image range\n");
        return VArray();
    }
    return descriptors.inq_col(static_cast<unsigned int>(column));
}

VArray VTopoRgbXy::inq_descriptor_indices(const VArray& indices) const
{
    return descriptors.inq_cols_by_index(indices);
}

}  // namespace HLXVisionLib

// VTopoPatch: the grey values of the (2r + 1) x (2r + 1) patch around a
// pixel, row by row in one column. Only centres whose whole patch lies in
// the image are answered.
#pragma once

#include "HLXVisionLib/Features/VTopoBase.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VTopoPatch : public VTopoBase
{
public:
    // Radius 5, no image, a zero valid rectangle.
    VTopoPatch();
    ~VTopoPatch() override;

    VString inq_sub_component_name() const override;
    // "VTopoPatchConfig" with "patch_radius".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // An absent "patch_radius" keeps the radius; true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Records the size and the grey image; an image of 2r or fewer rows or
    // columns warns, gives false and keeps the previous valid rectangle.
    bool compute(const VArray& image) override;
    using VTopoBase::inq_descriptor;
    // Empty, with a warning, for a centre outside the valid rectangle.
    VArray inq_descriptor(int x, int y) const override;
    // (2r + 1)^2 in unsigned arithmetic.
    int inq_descriptor_length() const override;
    // The centres whose patch lies inside the image (closed edges).
    VRect inq_measurement_rect() const override;

    unsigned int inq_patch_radius() const { return patch_radius; }
    void set_patch_radius(unsigned int r) { patch_radius = r; }

private:
    unsigned int patch_radius = 5;
    VArray grey;
    VRect valid_rect;
};

}  // namespace HLXVisionLib

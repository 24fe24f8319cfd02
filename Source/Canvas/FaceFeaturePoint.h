// FaceFeaturePoint: one of the face feature points the face overlay shows:
// whether the user may drag it, whether it lies on the face outline, its
// translated name and its canvas position (unset until placed).
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

class FaceFeaturePoint
{
public:
    FaceFeaturePoint() = default;
    FaceFeaturePoint(bool editable, const HLXVisionLib::VString& label, bool outline);

    // The set flag is copied with the coordinates.
    void set_position(const HLXVisionLib::VPoint2D& p) { position = p; }
    HLXVisionLib::VPoint2D inq_position() const { return position; }
    const HLXVisionLib::VString& inq_label() const { return label; }
    bool inq_is_editable() const { return editable; }
    bool inq_is_outline() const { return outline; }

    bool editable = false;
    bool outline = false;
    HLXVisionLib::VString label;
    HLXVisionLib::VPoint2D position;
};

// MeshBrushWarpBase: the brushes that move points on their own (drag,
// contract, expand). Each point p closer to the centre than the radius
// gets the step s = speed in pixels * fall-off(p) and becomes
// calculate_new_point(p, s); every other point stays.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushBase.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace BodySculpting {

class MeshBrushWarpBase : public MeshBrushBase
{
public:
    using MeshBrushBase::MeshBrushBase;

    bool inq_is_warp_brush() const override { return true; }
    virtual HLXVisionLib::VPoint2D calculate_new_point(const HLXVisionLib::VPoint2D& p, double step) const = 0;

    // The moved copy of the points.
    HLXVisionLib::VPoint2DVec apply(const HLXVisionLib::VPoint2DVec& points) const;
};

}  // namespace BodySculpting

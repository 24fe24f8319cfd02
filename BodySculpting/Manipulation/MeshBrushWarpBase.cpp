/*
 * Moves the points in reach through two virtual calls, first the fall-off and then the new
 * position. Each result depends on that point alone, so the order of the points has no effect.
 */
#include "BodySculpting/Manipulation/MeshBrushWarpBase.h"

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace BodySculpting {

VPoint2DVec MeshBrushWarpBase::apply(const VPoint2DVec& points) const
{
    VPoint2DVec out(points);
    const double speed = inq_effect_speed_in_pixels();
    for (unsigned int i = 0; i < out.inq_no_points(); ++i) {
        const VPoint2D p = out[i];
        if (inq_in_reach(p))
            out[i] = calculate_new_point(p, speed * calculate_exp_factor(p));
    }
    return out;
}

}  // namespace BodySculpting

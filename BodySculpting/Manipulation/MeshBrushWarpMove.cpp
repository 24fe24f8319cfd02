/*
 * Shifts points along one common drag vector, so points differ in how far they go but not in
 * direction.
 */
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"

#include <algorithm>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushWarpMove::MeshBrushWarpMove(double r, const VPoint2D& c, const VPoint2D& o, const VRect& rect,
                                     double strength)
    : MeshBrushWarpBase(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED), other_end(o)
{
}

VPoint2D MeshBrushWarpMove::calculate_new_point(const VPoint2D& p, double step) const
{
    const VPoint2D drag = centre - other_end;
    const double length = drag.inq_length();
    if (!(length > 0.0))
        return p;
    // With a drag of 10 pixels, a step of 4 moves the point by 0.4 of the vector.
    return p + drag * std::min(step / length, 1.0);
}

}  // namespace BodySculpting

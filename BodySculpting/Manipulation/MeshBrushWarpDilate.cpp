/*
 * Pushes points away from the centre, taking its fall-off formula from the contract brush.
 */
#include "BodySculpting/Manipulation/MeshBrushWarpDilate.h"

#include "BodySculpting/Manipulation/MeshBrushWarpContract.h"

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushWarpDilate::MeshBrushWarpDilate(double r, const VPoint2D& c, const VRect& rect, double strength)
    : MeshBrushWarpBase(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED)
{
    std_dev_factor = 1.0;
}

double MeshBrushWarpDilate::calculate_exp_factor(const VPoint2D& p) const
{
    return MeshBrushWarpContract::difference_of_gaussians(*this, p);
}

VPoint2D MeshBrushWarpDilate::calculate_new_point(const VPoint2D& p, double step) const
{
    const VPoint2D away = p - centre;
    const double length = away.inq_length();
    if (!(length > 0.0))
        return p;
    // Dividing by length leaves a unit vector, so offset (3, 4) with step 1 becomes (3.6, 4.8).
    // Unlike in the contract brush, the step has no upper limit here.
    return p + away * (step / length);
}

}  // namespace BodySculpting

/*
 * Pulls points towards the centre with a step shaped by a difference of Gaussians, which the
 * dilate brush borrows through the static function.
 */
#include "BodySculpting/Manipulation/MeshBrushWarpContract.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushWarpContract::MeshBrushWarpContract(double r, const VPoint2D& c, const VRect& rect, double strength)
    : MeshBrushWarpBase(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED)
{
    std_dev_factor = 1.0;
}

double MeshBrushWarpContract::difference_of_gaussians(const MeshBrushBase& brush, const VPoint2D& p)
{
    const double sigma = brush.inq_effect_std_dev() * brush.inq_radius();
    const double sigma2 = sigma * sigma;
    // Written so that NaN fails too; a zero sigma would give 0 / 0 at the centre.
    if (!(std::isfinite(sigma2) && sigma2 > 0.0))
        return 0.0;
    const double d2 = p.inq_square_dist(brush.inq_centre());
    // The narrow Gaussian's deviation is 0.05 sigma, as 0.0025 is 0.05 squared. At distance 0.05
    // sigma the result is about 0.999 - 0.607 = 0.392.
    return std::exp(-d2 / (2.0 * sigma2)) - std::exp(-d2 / (2.0 * 0.0025 * sigma2));
}

double MeshBrushWarpContract::calculate_exp_factor(const VPoint2D& p) const
{
    return difference_of_gaussians(*this, p);
}

VPoint2D MeshBrushWarpContract::calculate_new_point(const VPoint2D& p, double step) const
{
    const VPoint2D away = p - centre;
    const double length = away.inq_length();
    // A point exactly at the centre has nowhere to go.
    if (!(length > 0.0))
        return p;
    // With step 3 at distance 2 the ratio 1.5 is cut to 1 and the point lands on the centre.
    return p - away * std::min(step / length, 1.0);
}

}  // namespace BodySculpting

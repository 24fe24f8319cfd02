/*
 * Supplies the reach test, Gaussian weight and speed that derived brushes combine into a step. The
 * strength sets the speed once, and callers scale it to pixels when they need a distance.
 */
#include "BodySculpting/Manipulation/MeshBrushBase.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushBase::MeshBrushBase(double r, const VPoint2D& c, const VRect& rect, double strength, double largest,
                             double smallest)
    : radius(r), centre(c), image_rect(rect), largest_speed(largest), smallest_speed(smallest)
{
    // The negated form also catches NaN, for which every comparison is false.
    if (!(std::isfinite(radius) && radius > 0.0))
        VWarn("MeshBrushBase -- the brush radius %g is not a positive number; the brush moves nothing\n", radius);
    set_effect_strength(strength);
}

double MeshBrushBase::gaussian(const VPoint2D& p, double sigma_scale) const
{
    // sigma_scale multiplies the variance, not sigma. With radius 100 and factor 0.5, sigma is 50:
    // the weight is about 0.61 at distance 50 and still about 0.14 near the edge, where
    // inq_in_reach cuts it off.
    const double sigma2 = std_dev_factor * radius * std_dev_factor * radius * sigma_scale;
    if (!(std::isfinite(sigma2) && sigma2 > 0.0))
        return 0.0;
    return std::exp(-p.inq_square_dist(centre) / (2.0 * sigma2));
}

double MeshBrushBase::calculate_exp_factor(const VPoint2D& p) const
{
    return gaussian(p, 1.0);
}

void MeshBrushBase::set_effect_strength(double s)
{
    if (!std::isfinite(s)) {
        VWarn("MeshBrushBase::set_effect_strength -- the strength is not a number; the smallest speed is used\n");
        s = 0.0;
    }
    // Squaring gives finer control at low strengths: 0.5 adds a quarter of the speed range.
    effect_speed = (largest_speed - smallest_speed) * s * s + smallest_speed;
}

double MeshBrushBase::inq_effect_speed_in_pixels() const
{
    return inq_effect_speed_in_pixels(effect_speed);
}

double MeshBrushBase::inq_effect_speed_in_pixels(double f) const
{
    return f * image_rect.inq_diagonal_length();
}

bool MeshBrushBase::inq_in_reach(const VPoint2D& p) const
{
    return p.inq_dist(centre) < radius;
}

}  // namespace BodySculpting

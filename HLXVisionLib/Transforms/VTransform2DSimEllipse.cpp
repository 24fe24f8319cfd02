/*
 * Maps an ellipse on a copy, using the scale's magnitude so that a negative scale cannot flip the
 * axis lengths' sign.
 */
#include "HLXVisionLib/Transforms/VTransform2DSimEllipse.h"

#include <cmath>

namespace HLXVisionLib {

VEllipse operator*(const VTransform2DSim& t, const VEllipse& e)
{
    VEllipse out = e;
    out.centre = t.apply(e.centre);
    const double s = std::fabs(t.scale);
    out.axis_a = e.axis_a * s;
    out.axis_b = e.axis_b * s;
    out.angle = e.angle + t.angle;
    return out;
}

}  // namespace HLXVisionLib

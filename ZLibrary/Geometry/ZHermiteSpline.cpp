/*
 * Converts end values and slopes into polynomial coefficients once, in the constructor, and
 * evaluates them by Horner's scheme in get_value.
 */
#include "ZLibrary/Geometry/ZHermiteSpline.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

ZHermiteSpline::ZHermiteSpline(float const& px0, float const& px1, float const& y0, float const& y1,
                               float const& m0, float const& m1)
    : x0(px0), x1(px1)
{
    float d = px1 - px0;
    c0 = y0;
    // The cubic runs over t from 0 to 1, so slopes per unit x are multiplied by d. At t = 1 the
    // four coefficients add up to y1.
    c1 = m0 * d;
    c2 = 3.0f * y1 - 3.0f * y0 - 2.0f * m0 * d - m1 * d;
    c3 = 2.0f * y0 - 2.0f * y1 + m0 * d + m1 * d;
    if (d == 0.0f)
        ZProgramErrorOutput::do_warn(ZUString("Hermite spline over an empty interval."), "ZHermiteSpline", 31);
}

float ZHermiteSpline::get_value(float const& x) const
{
    float d = x1 - x0;
    if (d == 0.0f) {
        // No interval to map onto: a step from the start value to the end value.
        return x <= x0 ? c0 : ((c3 + c2) + c1) + c0;
    }
    float t = (x - x0) / d;
    return ((c3 * t + c2) * t + c1) * t + c0;
}

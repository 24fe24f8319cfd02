// One cubic Hermite segment in single precision, used for tone and strength
// curves.
#pragma once

class ZHermiteSpline
{
public:
    // From (x0, y0) to (x1, y1) with slopes m0 at x0 and m1 at x1 (per unit x).
    ZHermiteSpline(float const& x0, float const& x1, float const& y0, float const& y1,
                   float const& m0, float const& m1);

    // Not clamped: outside [x0, x1] the cubic is extrapolated.
    float get_value(float const& x) const;

    float inq_c0() const { return c0; }
    float inq_c1() const { return c1; }
    float inq_c2() const { return c2; }
    float inq_c3() const { return c3; }
    float inq_x0() const { return x0; }
    float inq_x1() const { return x1; }

private:
    float c0, c1, c2, c3;
    float x0, x1;
};

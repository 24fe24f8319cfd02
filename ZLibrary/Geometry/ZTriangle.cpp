/*
 * Keeps three corners and an empty flag, and computes area, containment and the mapping of points
 * from one triangle to another. The flag decides the result only in the member inq_area and in the
 * matrix product; inq_inside and transform_point look at the corners alone and reject a null
 * triangle because its corners coincide.
 */
#include "ZLibrary/Geometry/ZTriangle.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZMatrix33.h"

void ZTriangle::set_null()
{
    empty_flag = true;
    for (ZVector2& c : p)
        c = ZVector2();
}

// The empty flag stays as it was, so setting corners does not make a null triangle non-null.
void ZTriangle::set_corner(int i, ZVector2 const& c)
{
    if (i < 0 || i > 2)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZTriangle", 83);
        return;
    }
    p[i] = c;
}

ZVector2 ZTriangle::inq_centre() const
{
    return (p[0] + p[1] + p[2]) * 0.3333333333333333;
}

void ZTriangle::translate(ZVector2 const& d)
{
    for (ZVector2& c : p)
        c += d;
}

void ZTriangle::scale_about_centre(double s)
{
    // The centre is taken once before the loop, because it would shift as corners move.
    ZVector2 const c = inq_centre();
    for (ZVector2& q : p)
        q = c + (q - c) * s;
}

ZRect ZTriangle::inq_bounds() const
{
    return ZRect(3, p);
}

double ZTriangle::inq_area() const
{
    if (empty_flag)
        return 0.0;
    return inq_area(p[0], p[1], p[2]);
}

double ZTriangle::inq_area(ZVector2 const& a, ZVector2 const& b, ZVector2 const& c)
{
    return 0.5 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
}

bool ZTriangle::inq_inside(ZVector2 const& q) const
{
    // u and v are the weights of p[2] and p[1]. Dividing by the signed d makes the test
    // independent of orientation. For (0, 0), (1, 0), (0, 1) and q = (0.25, 0.25), d is -1 and u =
    // v = 0.25, so q is inside.
    double const d = (p[2].x - p[0].x) * (p[1].y - p[0].y) - (p[2].y - p[0].y) * (p[1].x - p[0].x);
    if (d == 0.0 || !std::isfinite(d))
        return false;
    ZVector2 const a = p[0] - q;
    double const u = ((p[1].x - p[0].x) * a.y - (p[1].y - p[0].y) * a.x) / d;
    double const v = ((p[2].y - p[0].y) * a.x - (p[2].x - p[0].x) * a.y) / d;
    return u > 0.0 && v > 0.0 && u + v < 1.0;
}

bool ZTriangle::transform_point(ZVector2 const& q, ZVector2& out, ZTriangle const& dst) const
{
    double const x0 = p[0].x, y0 = p[0].y;
    double const x1 = p[1].x, y1 = p[1].y;
    double const x2 = p[2].x, y2 = p[2].y;
    double const d = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
    // A flat or non-finite triangle maps nothing: the point is left where
    // it is rather than replaced by infinities.
    if (d == 0.0 || !std::isfinite(d))
    {
        out = q;
        return false;
    }
    // l0, l1 and l2 weight p[0], p[1] and p[2] and sum to 1. Weights 0.5, 0.25, 0.25 on a dst of
    // (0, 0), (2, 0), (0, 2) give (0.5, 0.5).
    double const l0 = ((y1 - y2) * (q.x - x2) + (x2 - x1) * (q.y - y2)) / d;
    double const l1 = ((y2 - y0) * (q.x - x2) + (x0 - x2) * (q.y - y2)) / d;
    double const l2 = 1.0 - l0 - l1;
    if (!std::isfinite(l0) || !std::isfinite(l1) || !std::isfinite(l2))
    {
        out = q;
        return false;
    }
    out = dst.p[0] * l0 + dst.p[1] * l1 + dst.p[2] * l2;
    return l0 > 0.0 && l1 > 0.0 && l2 > 0.0;
}

ZTriangle operator*(ZMatrix33 const& m, ZTriangle const& t)
{
    if (t.empty_flag)
        return ZTriangle();
    return ZTriangle(m * t.p[0], m * t.p[1], m * t.p[2]);
}

/*
 * Builds, composes, inverts and applies similarity transforms of the plane. Points go through one
 * formula: turn by a, scale by s, then add t; the rectangle, quad and point-list forms apply it to
 * each corner or point. Composition and inversion work directly on t, a and s, without a matrix.
 * In-place forms compute the whole result before assigning it.
 */
#include "ZLibrary/Geometry/ZTransform2.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Geometry/ZRect.h"

namespace {

inline ZVector2 turn(double a, ZVector2 const& p)
{
    double const c = std::cos(a), s = std::sin(a);
    return ZVector2(c * p.x - s * p.y, s * p.x + c * p.y);
}

}  // namespace

// Nothing is composed here: translate followed by rotate keeps only the rotation. Combining goes
// through operator*=.
ZTransform2& ZTransform2::translate(ZVector2 const& tr)
{
    *this = ZTransform2(tr, 0.0, 1.0);
    return *this;
}

ZTransform2& ZTransform2::rotate(double angle)
{
    *this = ZTransform2(ZVector2(0.0, 0.0), angle, 1.0);
    return *this;
}

ZTransform2& ZTransform2::scale(double scale)
{
    *this = ZTransform2(ZVector2(0.0, 0.0), 0.0, scale);
    return *this;
}

void ZTransform2::rect_transform(ZRect const& from, ZRect const& to)
{
    // Heights 2 and 6 give k = 3; centres (1, 1) and (5, 3) then give t = (5 - 3, 3 - 3) = (2, 0).
    // A target of zero height passes with scale 0, which has no inverse.
    double const hf = from.y1 - from.y0;
    double const k = (to.y1 - to.y0) / hf;
    if (hf == 0.0 || !std::isfinite(k))
    {
        ZProgramErrorOutput::do_warn("Degenerate rectangle.", "ZTransform2", 74);
        *this = ZTransform2();
        return;
    }
    *this = ZTransform2(to.inq_centre() - from.inq_centre() * k, 0.0, k);
}

void ZTransform2::invert()
{
    *this = get_inverse();
}

ZTransform2 ZTransform2::get_inverse() const
{
    // Solving q = t + s R(a) p for p gives the translation -R(-a) t / s. Testing k also catches a
    // scale so small that 1 / s overflows.
    double const k = 1.0 / s;
    if (s == 0.0 || !std::isfinite(k))
    {
        ZProgramErrorOutput::do_warn("Transform has no inverse.", "ZTransform2", 91);
        return ZTransform2();
    }
    return ZTransform2(-(turn(-a, t) * k), -a, k);
}

ZTransform2 ZTransform2::get_transformed(ZTransform2 const& u) const
{
    // u's translation is turned and scaled by this transform before t is added. Angles add up
    // without being reduced to one turn.
    return ZTransform2(t + turn(a, u.t) * s, a + u.a, s * u.s);
}

ZTransform2& ZTransform2::operator*=(ZTransform2 const& u)
{
    *this = get_transformed(u);
    return *this;
}

void ZTransform2::transform(ZTransform2& u) const
{
    u = get_transformed(u);
}

ZVector2 ZTransform2::get_transformed(ZVector2 const& p) const
{
    return t + turn(a, p) * s;
}

void ZTransform2::transform(ZVector2& p) const
{
    p = get_transformed(p);
}

ZQuad ZTransform2::get_transformed(ZRect const& r) const
{
    return ZQuad(get_transformed(ZVector2(r.x0, r.y0)), get_transformed(r.inq_bottom_right()),
                 get_transformed(ZVector2(r.x1, r.y1)), get_transformed(r.inq_top_left()));
}

ZQuad ZTransform2::operator*(ZRect const& r) const
{
    return get_transformed(r);
}

ZQuad ZTransform2::get_transformed(ZQuad const& q) const
{
    return ZQuad(get_transformed(q.c[0]), get_transformed(q.c[1]), get_transformed(q.c[2]),
                 get_transformed(q.c[3]));
}

ZQuad ZTransform2::operator*(ZQuad const& q) const
{
    return get_transformed(q);
}

void ZTransform2::transform(ZQuad& q) const
{
    q = get_transformed(q);
}

std::vector<ZVector2> ZTransform2::get_transformed(std::vector<ZVector2> const& pts) const
{
    std::vector<ZVector2> r(pts);
    transform(r);
    return r;
}

void ZTransform2::transform(std::vector<ZVector2>& pts) const
{
    for (ZVector2& p : pts)
        p = get_transformed(p);
}

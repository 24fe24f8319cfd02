/*
 * Holds four corners in order around a quadrilateral and answers questions about its extent, its
 * inside and its mapping to the unit square. The extremes feed the enclosing upright rectangle,
 * and the two position methods are inverse projective maps between this quad and unit_quad().
 */
#include "HLXVisionLib/Geometry/VQuad.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <algorithm>

namespace HLXVisionLib {

void VQuad::set(const VArray& a)
{
    const double w = a.inq_no_cols(), h = a.inq_no_rows();
    set(VPoint2D(0, 0), VPoint2D(w, 0), VPoint2D(w, h), VPoint2D(0, h));
}

void VQuad::set(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    c1 = a;
    c2 = b;
    c3 = c;
    c4 = d;
}

void VQuad::set(const VRect& r)
{
    set(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2());
}

double VQuad::inq_leftmost() const
{
    return std::min({c1.x, c2.x, c3.x, c4.x});
}

double VQuad::inq_topmost() const
{
    return std::min({c1.y, c2.y, c3.y, c4.y});
}

double VQuad::inq_rightmost() const
{
    return std::max({c1.x, c2.x, c3.x, c4.x});
}

double VQuad::inq_bottommost() const
{
    return std::max({c1.y, c2.y, c3.y, c4.y});
}

VRect VQuad::inq_external_aligned_rect() const
{
    VRect r;
    const double x0 = inq_leftmost(), y0 = inq_topmost();
    r.set_by_top_left(VPoint2D(x0, y0), inq_rightmost() - x0, inq_bottommost() - y0, 0);
    return r;
}

VRect VQuad::inq_internal_aligned_rect() const
{
    VWarn("VQuad:: inq_internal_aligned_rect -- this routine not yet written");
    return VRect();
}

VQuad VQuad::inq_rescale(double s) const
{
    return VQuad(c1 * s, c2 * s, c3 * s, c4 * s);
}

void VQuad::apply_transformation(const VTransform2DBase* t)
{
    // t is used without a check, so it must not be null.
    c1 = t->apply(c1);
    c2 = t->apply(c2);
    c3 = t->apply(c3);
    c4 = t->apply(c4);
}

VPoint2D VQuad::quad_posn_to_unit_square(const VPoint2D& p) const
{
    // The transform is worked out from the four corner pairs on each call, so mapping many points
    // this way repeats that work.
    return VTransform2DProj(*this, unit_quad()).apply(p);
}

VPoint2D VQuad::unit_square_to_quad_posn(const VPoint2D& p) const
{
    return VTransform2DProj(unit_quad(), *this).apply(p);
}

bool VQuad::inq_inside(const VPoint2D& p) const
{
    const VPoint2D corners[4] = {c1, c2, c3, c4};
    bool any_left = false, any_right = false;
    for (int i = 0; i < 4; ++i) {
        const VPoint2D& a = corners[i];
        const VPoint2D& b = corners[(i + 1) % 4];
        // k is the cross product of the edge and the vector from a to p; its sign tells the side.
        // In the unit square, p = (2, 0.5) gives 0.5 for edge 1-2 but -1 for edge 2-3, so it is
        // outside.
        const double k = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (k < 0)
            any_left = true;
        else if (k > 0)
            any_right = true;
    }
    // A k of 0 sets neither flag, which is why points on an edge count as inside.
    return !any_left || !any_right;
}

void VQuad::write_to_stream(ZWStream& stream) const
{
    c1.write_to_stream(stream);
    c2.write_to_stream(stream);
    c3.write_to_stream(stream);
    c4.write_to_stream(stream);
}

void VQuad::read_from_stream(ZRStream& stream)
{
    // The order must match write_to_stream.
    c1.read_from_stream(stream);
    c2.read_from_stream(stream);
    c3.read_from_stream(stream);
    c4.read_from_stream(stream);
}

}  // namespace HLXVisionLib

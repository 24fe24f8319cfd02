// VQuad: a quadrilateral of four corners, running around it (edges 1-2,
// 2-3, 3-4, 4-1), such as the image of a rectangle under a projective
// transform; by default the unit square (0, 0), (1, 0), (1, 1), (0, 1).
// The corners' set flags are kept but not consulted.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VTransform2DBase;

class VQuad
{
public:
    VQuad() : c1(0, 0), c2(1, 0), c3(1, 1), c4(0, 1) {}
    // The array's extent: (0, 0), (columns, 0), (columns, rows), (0, rows).
    explicit VQuad(const VArray& a) { set(a); }
    VQuad(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d) : c1(a), c2(b), c3(c), c4(d) {}
    // The rectangle's corners 1, 3, 4, 2: top left, top right, bottom right,
    // bottom left when upright.
    explicit VQuad(const VRect& r) { set(r); }

    static VQuad unit_quad() { return VQuad(); }

    void set(const VArray& a);
    void set(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d);
    void set(const VRect& r);
    void set_corner1(const VPoint2D& p) { c1 = p; }
    void set_corner2(const VPoint2D& p) { c2 = p; }
    void set_corner3(const VPoint2D& p) { c3 = p; }
    void set_corner4(const VPoint2D& p) { c4 = p; }
    VPoint2D inq_corner1() const { return c1; }
    VPoint2D inq_corner2() const { return c2; }
    VPoint2D inq_corner3() const { return c3; }
    VPoint2D inq_corner4() const { return c4; }
    std::vector<VPoint2D> inq_corners() const { return {c1, c2, c3, c4}; }
    VPoint2DVec inq_point_vec() const { return VPoint2DVec(inq_corners()); }
    // The edges 1-2, 2-3, 3-4, 4-1.
    std::vector<VLineSegment2D> inq_line_segments() const
    {
        return {VLineSegment2D(c1, c2), VLineSegment2D(c2, c3), VLineSegment2D(c3, c4), VLineSegment2D(c4, c1)};
    }

    double inq_leftmost() const;
    double inq_topmost() const;
    double inq_rightmost() const;
    double inq_bottommost() const;
    VRect inq_external_aligned_rect() const;
    // Not computed: a warning and the empty rectangle.
    VRect inq_internal_aligned_rect() const;
    // Every corner multiplied by s.
    VQuad inq_rescale(double s) const;
    // Each corner replaced, in order, by t->apply(corner).
    void apply_transformation(const VTransform2DBase* t);

    // Through the projective map taking corners 1 to 4 onto (0, 0), (1, 0),
    // (1, 1), (0, 1), and back.
    VPoint2D quad_posn_to_unit_square(const VPoint2D& p) const;
    VPoint2D unit_square_to_quad_posn(const VPoint2D& p) const;
    // On the same side of all four edges, whichever way the corners run;
    // points on an edge are inside. Exact for convex quads.
    bool inq_inside(const VPoint2D& p) const;

    // All four corners equal by coordinates, exactly.
    bool operator==(const VQuad& q) const { return c1 == q.c1 && c2 == q.c2 && c3 == q.c3 && c4 == q.c4; }
    bool operator!=(const VQuad& q) const { return !(*this == q); }

    // Corner after corner in the point's stream form.
    void write_to_stream(ZWStream& stream) const;
    void read_from_stream(ZRStream& stream);

private:
    VPoint2D c1;
    VPoint2D c2;
    VPoint2D c3;
    VPoint2D c4;
};

}  // namespace HLXVisionLib

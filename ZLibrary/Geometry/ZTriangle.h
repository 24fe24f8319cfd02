// Plane triangle with an empty flag.
#pragma once

#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

class ZMatrix33;

class ZTriangle
{
public:
    bool empty_flag;
    ZVector2 p[3];

    // Null, corners (0, 0).
    ZTriangle() : empty_flag(true) {}
    ZTriangle(ZVector2 const& a, ZVector2 const& b, ZVector2 const& c)
        : empty_flag(false), p{a, b, c} {}
    ZTriangle(ZTriangle const& o) = default;
    ZTriangle& operator=(ZTriangle const& o) = default;

    void set_null();
    bool inq_is_null() const { return empty_flag; }
    // Corner i, the index clamped to 0..2.
    ZVector2 const& inq_corner(int i) const { return p[i < 0 ? 0 : (i > 2 ? 2 : i)]; }
    // i in 0..2; any other index warns and changes nothing.
    void set_corner(int i, ZVector2 const& c);

    ZVector2 inq_centre() const;
    void translate(ZVector2 const& d);
    void scale_about_centre(double s);
    ZRect inq_bounds() const;
    // Signed area: positive when the corners run counter-clockwise (y up);
    // 0 for a null triangle.
    double inq_area() const;
    static double inq_area(ZVector2 const& a, ZVector2 const& b, ZVector2 const& c);

    // Strictly inside: points on an edge or a corner are outside, and a
    // degenerate triangle contains nothing. Either orientation.
    bool inq_inside(ZVector2 const& q) const;
    // Writes the point of dst with the barycentric coordinates that q has in
    // this triangle (extrapolating outside) and returns whether q lies
    // strictly inside. A degenerate triangle returns false and writes q.
    bool transform_point(ZVector2 const& q, ZVector2& out, ZTriangle const& dst) const;
};

// Null for a null t; otherwise the corners mapped by the point product.
ZTriangle operator*(ZMatrix33 const& m, ZTriangle const& t);

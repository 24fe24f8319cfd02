// General quadrilateral of four corners, with the empty flag of the
// rectangles. A rectangle becomes the quad (x0, y0), (x1, y0), (x1, y1),
// (x0, y1): counter-clockwise with y pointing up.
#pragma once

#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

class ZIntRect;
class ZVector;

class ZQuad
{
public:
    bool empty_flag;
    ZVector2 c[4];

    // Null, corners 0.
    ZQuad() : empty_flag(true) {}
    ZQuad(ZVector2 const& c0, ZVector2 const& c1, ZVector2 const& c2, ZVector2 const& c3);
    // The flag is copied; the corners are filled even for a null rectangle.
    explicit ZQuad(ZRect const& r);
    explicit ZQuad(ZIntRect const& r);
    ZQuad(ZQuad const& o) = default;
    ZQuad& operator=(ZQuad const& o) = default;

    void set_null();

    bool inq_is_null() const { return empty_flag; }
    // Corner i, the index taken modulo 4.
    ZVector2 const& inq_corner(int i) const { return c[i & 3]; }
    // i in 0..3; any other index warns and changes nothing. The flag is
    // left alone.
    void set_corner(int i, ZVector2 const& p);
    // Bounding box of the corners; the flag is not looked at.
    ZRect inq_bounds() const;
    // c0.x, c0.y, ..., c3.x, c3.y.
    operator ZVector() const;
};

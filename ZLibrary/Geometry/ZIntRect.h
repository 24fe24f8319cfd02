// Integer rectangle: pixel extents and image regions.
//
// Areas are half-open (x0 <= x < x1), point tests are closed, and corners are
// named with y pointing up (top left is (x0, y1)). The empty flag marks the
// null rectangle; every operation that makes a rectangle null also zeroes its
// coordinates. Coordinate arithmetic wraps on 32-bit overflow.
#pragma once

#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZSize.h"

class ZRect;
class ZVector;
class ZWStream;
class ZRStream;

class ZIntRect
{
public:
    bool empty_flag;
    int x0;
    int y0;
    int x1;
    int y1;

    // The null rectangle.
    ZIntRect() : empty_flag(true), x0(0), y0(0), x1(0), y1(0) {}
    // Corners stored as given, even when p1 lies below or left of p0.
    ZIntRect(ZIntVector2 const& p0, ZIntVector2 const& p1);
    // Origin, width and height; the flag is clear whatever the size.
    ZIntRect(ZIntVector2 const& p, int w, int h);
    ZIntRect(ZIntVector2 const& p, ZSize const& s);
    // Closed bounding box of n points (x1, y1 are the largest coordinates
    // met); null for n <= 0.
    ZIntRect(int n, ZIntVector2 const* pts);
    ZIntRect(ZIntRect const& o) = default;
    ZIntRect& operator=(ZIntRect const& o) = default;

    void set_null();

    // Real to integer: the smallest rectangle covering r, the largest inside
    // r (null when none), or each corner rounded to nearest with halves down.
    // A null r gives the null rectangle.
    static ZIntRect roundout(ZRect const& r);
    static ZIntRect roundin(ZRect const& r);
    static ZIntRect roundoff(ZRect const& r);

    // A null rectangle equals only another null one.
    bool operator==(ZIntRect const& o) const;
    bool operator!=(ZIntRect const& o) const { return !(*this == o); }

    bool inq_is_null() const { return empty_flag; }
    // Null, or exactly zero width or height.
    bool inq_is_empty() const;
    int inq_width() const;
    int inq_height() const;
    ZIntVector2 inq_bottom_left() const { return ZIntVector2(x0, y0); }
    ZIntVector2 inq_top_left() const { return ZIntVector2(x0, y1); }
    ZIntVector2 inq_bottom_right() const { return ZIntVector2(x1, y0); }
    ZIntVector2 inq_top_right() const { return ZIntVector2(x1, y1); }
    ZSize inq_size() const;
    // Strict overlap: rectangles that only touch do not intersect, and one
    // of zero width or height intersects nothing.
    bool inq_intersects(ZIntRect const& o) const;
    // Closed: x1 and y1 themselves are inside.
    bool inq_contains(ZIntVector2 const& p) const;
    bool inq_contains(ZIntRect const& o) const;
    // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) as 8 doubles.
    ZVector to_xy_zvector() const;

    void add_border(int b);
    void add_border(ZIntVector2 const& b);
    void translate(ZIntVector2 const& d);
    ZIntRect get_translated(ZIntVector2 const& d) const;

    void set_union(ZIntVector2 const& p);
    ZIntRect get_union(ZIntVector2 const& p) const;
    void set_union(ZIntRect const& o);
    ZIntRect get_union(ZIntRect const& o) const;
    // Never leaves a rectangle with a clear flag and no area.
    void set_intersection(ZIntRect const& o);
    ZIntRect get_intersection(ZIntRect const& o) const;
    // out[0..3]: the band below o, the pieces left and right of o, the band
    // above o; together this rectangle minus o. out must hold four.
    void get_subtraction(ZIntRect const& o, ZIntRect* out) const;

    // About the origin; each coordinate truncated toward zero.
    void scale(double s);
    // Shift counts are taken modulo 32.
    void scale_down_by_power_of_two(int n);
    void scale_down_by_power_of_two_roundout(int n);
    void scale_down_by_power_of_two_roundout(int n, ZIntRect const& clip);
    void scale_up_by_power_of_two(int n);
    void scale_up_by_power_of_two(int n, ZIntRect const& clip);

    // Merges o when the union is exactly a rectangle; returns whether it did.
    bool extend_if_possible(ZIntRect const& o);

    void normalise();
    void mirror_x(int w);
    void mirror_y(int h);
    // Quarter turns with an image of width w and height h.
    void rotate(zrotate_t r, int w, int h);

    // Four 32-bit integers x0, y0, x1, y1; the flag is not written.
    void store(ZWStream& s) const;
    // Reads them back and clears the flag. False, with the rectangle
    // unchanged, when the stream runs short.
    bool load(ZRStream& s);
};

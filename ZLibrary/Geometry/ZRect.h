// Rectangle with real coordinates: crop frames, bounding boxes.
//
// Same rules as ZIntRect: an empty flag marks the null rectangle (whose
// coordinates are then 0), point and rectangle containment are closed,
// intersection tests strict, and corners are named with y pointing up.
// Constructors store corners unchanged; only normalise reorders them.
#pragma once

#include <QRectF>

#include "ZLibrary/Geometry/ZVector2.h"

class ZIntRect;

class ZRect
{
public:
    bool empty_flag;
    // Low corner (x0, y0) and high corner (x1, y1).
    double x0;
    double y0;
    double x1;
    double y1;

    ZRect() : empty_flag(true), x0(0.0), y0(0.0), x1(0.0), y1(0.0) {}
    ZRect(ZVector2 const& p0, ZVector2 const& p1);
    // Low corner p, high corner p + (w, h).
    ZRect(ZVector2 const& p, double w, double h);
    // Bounding box of n points; null for n <= 0.
    ZRect(int n, ZVector2 const* pts);
    // Coordinates converted exactly; the flag is copied.
    explicit ZRect(ZIntRect const& r);
    // Null when both the width and the height are exactly 0.
    explicit ZRect(QRectF const& q);
    // A Qt rectangle (y down) inside an image of height h, in the y-up frame.
    ZRect(QRectF const& q, int h);
    ZRect(ZRect const& o) = default;
    ZRect& operator=(ZRect const& o) = default;

    void set_null();

    bool inq_is_null() const { return empty_flag; }
    bool inq_is_empty() const;
    double inq_width() const { return x1 - x0; }
    double inq_height() const { return y1 - y0; }
    ZVector2 inq_p0() const { return ZVector2(x0, y0); }
    ZVector2 inq_p1() const { return ZVector2(x1, y1); }
    ZVector2 inq_top_left() const { return ZVector2(x0, y1); }
    ZVector2 inq_bottom_right() const { return ZVector2(x1, y0); }
    ZVector2 inq_centre() const { return ZVector2((x0 + x1) * 0.5, (y0 + y1) * 0.5); }
    bool inq_intersects(ZRect const& o) const;
    bool inq_contains(ZVector2 const& p) const;
    bool inq_contains(ZRect const& o) const;

    void normalise();
    void add_border(double b);
    void add_border(ZVector2 const& b);
    void translate(ZVector2 const& d);
    ZRect get_translated(ZVector2 const& d) const;
    // About the centre (ZIntRect::scale scales about the origin).
    void scale(double s);
    ZRect get_scaled(double s) const;
    // The rectangle of aspect ratio a (width / height) with the same centre
    // that just encloses this one; never null.
    ZRect find_enclosing_rect(double a) const;

    void set_union(ZVector2 const& p);
    ZRect get_union(ZVector2 const& p) const;
    void set_union(ZRect const& o);
    ZRect get_union(ZRect const& o) const;
    void set_intersection(ZRect const& o);
    ZRect get_intersection(ZRect const& o) const;
};

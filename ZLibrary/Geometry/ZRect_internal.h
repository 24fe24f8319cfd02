// Growth rules shared by the integer and the real rectangle. Both keep an
// empty flag beside four coordinates; a null rectangle grows into the first
// point or rectangle it takes in.
#pragma once

namespace zrectgeom {

// Ordered comparisons: a NaN never replaces the current value.
template <typename T>
inline T lower(T a, T b) { return b < a ? b : a; }
template <typename T>
inline T higher(T a, T b) { return b > a ? b : a; }

// Grows r to take in the point (x, y); a null r becomes that point.
template <typename Rect, typename T>
void take_in_point(Rect& r, T x, T y)
{
    if (r.empty_flag)
    {
        r.empty_flag = false;
        r.x0 = r.x1 = x;
        r.y0 = r.y1 = y;
        return;
    }
    r.x0 = lower(r.x0, x);
    r.y0 = lower(r.y0, y);
    r.x1 = higher(r.x1, x);
    r.y1 = higher(r.y1, y);
}

// Grows r to take in both corners of o; a null o changes nothing. o may be r.
template <typename Rect>
void take_in_rect(Rect& r, Rect const& o)
{
    if (o.empty_flag)
        return;
    if (r.empty_flag)
    {
        if (&o != &r)
            r = o;
        r.empty_flag = false;
        return;
    }
    Rect const c(o);
    take_in_point(r, c.x0, c.y0);
    take_in_point(r, c.x1, c.y1);
}

// Closed bounding box of n >= 1 points into r.
template <typename Rect, typename Point>
void bound_points(Rect& r, int n, Point const* pts)
{
    r.empty_flag = false;
    r.x0 = r.x1 = pts[0].x;
    r.y0 = r.y1 = pts[0].y;
    for (int i = 1; i < n; ++i)
        take_in_point(r, pts[i].x, pts[i].y);
}

}  // namespace zrectgeom

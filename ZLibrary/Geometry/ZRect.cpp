/*
 * Implements a rectangle held as two opposite corners, with a null flag kept apart from the
 * coordinates. The in-place methods do the arithmetic, and their get_ counterparts copy the
 * rectangle and call them. Constructors accept corners in any order; normalise() sorts them, which
 * the point and overlap tests rely on.
 */
#include "ZLibrary/Geometry/ZRect.h"

#include <utility>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZRect_internal.h"

using zrectgeom::higher;
using zrectgeom::lower;

ZRect::ZRect(ZVector2 const& p0, ZVector2 const& p1)
    : empty_flag(false), x0(p0.x), y0(p0.y), x1(p1.x), y1(p1.y)
{
}

ZRect::ZRect(ZVector2 const& p, double w, double h)
    : empty_flag(false), x0(p.x), y0(p.y), x1(p.x + w), y1(p.y + h)
{
}

ZRect::ZRect(int n, ZVector2 const* pts) : ZRect()
{
    // Comes before the pointer check, so a count of 0 with a null pointer gives no warning.
    if (n <= 0)
        return;
    if (pts == nullptr)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZRect", 47);
        return;
    }
    zrectgeom::bound_points(*this, n, pts);
}

ZRect::ZRect(ZIntRect const& r)
    : empty_flag(r.empty_flag), x0(r.x0), y0(r.y0), x1(r.x1), y1(r.y1)
{
}

ZRect::ZRect(QRectF const& q) : ZRect()
{
    if (q.width() == 0.0 && q.height() == 0.0)
        return;
    empty_flag = false;
    x0 = q.x();
    y0 = q.y();
    x1 = q.x() + q.width();
    y1 = q.y() + q.height();
}

ZRect::ZRect(QRectF const& q, int h) : ZRect()
{
    if (q.width() == 0.0 && q.height() == 0.0)
        return;
    empty_flag = false;
    x0 = q.x();
    x1 = q.x() + q.width();
    // Flips y within height h: h = 100, top 10 and height 20 give y0 = 70 and y1 = 90.
    y0 = h - (q.y() + q.height());
    y1 = h - q.y();
}

void ZRect::set_null()
{
    empty_flag = true;
    x0 = y0 = x1 = y1 = 0.0;
}

bool ZRect::inq_is_empty() const
{
    return empty_flag || x1 - x0 == 0.0 || y1 - y0 == 0.0;
}

bool ZRect::inq_intersects(ZRect const& o) const
{
    if (empty_flag || o.empty_flag)
        return false;
    // Strict comparisons: rectangles that only share an edge do not intersect.
    return o.x1 > x0 && x1 > o.x0 && o.y1 > y0 && y1 > o.y0;
}

bool ZRect::inq_contains(ZVector2 const& p) const
{
    if (empty_flag)
        return false;
    return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
}

bool ZRect::inq_contains(ZRect const& o) const
{
    if (empty_flag || o.empty_flag)
        return false;
    // Each coordinate of o is tested against both sides, so o may have its corners swapped.
    return o.x0 >= x0 && o.x0 <= x1 && o.x1 >= x0 && o.x1 <= x1 &&
           o.y0 >= y0 && o.y0 <= y1 && o.y1 >= y0 && o.y1 <= y1;
}

void ZRect::normalise()
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
}

void ZRect::add_border(double b)
{
    add_border(ZVector2(b, b));
}

void ZRect::add_border(ZVector2 const& b)
{
    if (empty_flag)
        return;
    x0 -= b.x;
    y0 -= b.y;
    x1 += b.x;
    y1 += b.y;
    // A negative border can shrink the rectangle past nothing: width 4 with -3 gives -2 and
    // becomes null, while -2 leaves width 0 and is kept.
    if (x1 - x0 < 0.0 || y1 - y0 < 0.0)
        set_null();
}

void ZRect::translate(ZVector2 const& d)
{
    if (empty_flag)
        return;
    x0 += d.x;
    y0 += d.y;
    x1 += d.x;
    y1 += d.y;
}

ZRect ZRect::get_translated(ZVector2 const& d) const
{
    ZRect r(*this);
    r.translate(d);
    return r;
}

void ZRect::scale(double s)
{
    if (empty_flag)
        return;
    // The centre stays fixed: 2 to 6 scaled by 2 becomes 0 to 8. A negative s swaps the corners.
    ZVector2 const c = (inq_p0() + inq_p1()) * 0.5;
    ZVector2 const d = (inq_p1() - inq_p0()) * s;
    ZVector2 const lo = c - d * 0.5;
    ZVector2 const hi = lo + d;
    x0 = lo.x;
    y0 = lo.y;
    x1 = hi.x;
    y1 = hi.y;
}

ZRect ZRect::get_scaled(double s) const
{
    ZRect r(*this);
    r.scale(s);
    return r;
}

ZRect ZRect::find_enclosing_rect(double a) const
{
    ZVector2 const c = (inq_p0() + inq_p1()) * 0.5;
    double w = x1 - x0;
    double h = y1 - y0;
    // Only one side grows to reach width / height = a: a 4 x 4 rectangle becomes 8 x 4 for a = 2
    // and 4 x 8 for a = 0.5.
    if (h * a > w)
        w = h * a;
    else if (a > 0.0)
        h = w / a;
    ZVector2 const size(w, h);
    ZVector2 const lo = c - size * 0.5;
    return ZRect(lo, lo + size);
}

void ZRect::set_union(ZVector2 const& p)
{
    zrectgeom::take_in_point(*this, p.x, p.y);
}

ZRect ZRect::get_union(ZVector2 const& p) const
{
    ZRect r(*this);
    r.set_union(p);
    return r;
}

void ZRect::set_union(ZRect const& o)
{
    zrectgeom::take_in_rect(*this, o);
}

ZRect ZRect::get_union(ZRect const& o) const
{
    ZRect r(*this);
    r.set_union(o);
    return r;
}

void ZRect::set_intersection(ZRect const& o)
{
    if (o.empty_flag)
    {
        set_null();
        return;
    }
    if (empty_flag)
        return;
    x0 = higher(x0, o.x0);
    y0 = higher(y0, o.y0);
    x1 = lower(x1, o.x1);
    y1 = lower(y1, o.y1);
    // Touching rectangles end here too: 0 to 2 and 2 to 5 leave width 0, hence null.
    if (x1 - x0 <= 0.0 || y1 - y0 <= 0.0)
        set_null();
}

ZRect ZRect::get_intersection(ZRect const& o) const
{
    ZRect r(*this);
    r.set_intersection(o);
    return r;
}

/*
 * Does the arithmetic on integer rectangles: rounding from real ones, set operations, scaling,
 * image turns and stream transfer. Additions, subtractions and left shifts of coordinates go
 * through the wrap helpers, so overflow wraps instead of being undefined. The get_ forms of
 * translation, union and intersection change a copy through the matching in-place method, which
 * keeps each rule in one place. Whether a rectangle is null depends on empty_flag alone; a clear
 * flag with zero width or height is a separate state that inq_is_empty also reports.
 */
#include "ZLibrary/Geometry/ZIntRect.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntVector2_internal.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZRect_internal.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

using zintgeom::saturate_to_int;
using zintgeom::wrap_add;
using zintgeom::wrap_mul;
using zintgeom::wrap_shl;
using zintgeom::wrap_sub;

inline int area(ZIntRect const& r)
{
    return wrap_mul(wrap_sub(r.x1, r.x0), wrap_sub(r.y1, r.y0));
}

}  // namespace

ZIntRect::ZIntRect(ZIntVector2 const& p0, ZIntVector2 const& p1)
    : empty_flag(false), x0(p0.x), y0(p0.y), x1(p1.x), y1(p1.y)
{
}

ZIntRect::ZIntRect(ZIntVector2 const& p, int w, int h)
    : empty_flag(false), x0(p.x), y0(p.y), x1(wrap_add(p.x, w)), y1(wrap_add(p.y, h))
{
}

ZIntRect::ZIntRect(ZIntVector2 const& p, ZSize const& s) : ZIntRect(p, s.width, s.height) {}

// Delegating to the default constructor first means that both early returns leave a null
// rectangle.
ZIntRect::ZIntRect(int n, ZIntVector2 const* pts) : ZIntRect()
{
    if (n <= 0)
        return;
    if (pts == nullptr)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZIntRect", 61);
        return;
    }
    zrectgeom::bound_points(*this, n, pts);
}

void ZIntRect::set_null()
{
    empty_flag = true;
    x0 = y0 = x1 = y1 = 0;
}

ZIntRect ZIntRect::roundout(ZRect const& r)
{
    if (r.empty_flag)
        return ZIntRect();
    ZIntVector2 a, b;
    a.rounddown(ZVector2(r.x0, r.y0));
    b.roundup(ZVector2(r.x1, r.y1));
    return ZIntRect(a, b);
}

ZIntRect ZIntRect::roundin(ZRect const& r)
{
    if (r.empty_flag)
        return ZIntRect();
    ZIntVector2 a, b;
    a.roundup(ZVector2(r.x0, r.y0));
    b.rounddown(ZVector2(r.x1, r.y1));
    // The corners cross when no integer lies between the sides: 0.2 to 0.8 rounds to 1 and 0.
    // Equal corners pass, so 0.5 to 1.5 gives zero width at 1 with the flag clear.
    if (a.x > b.x || a.y > b.y)
        return ZIntRect();
    return ZIntRect(a, b);
}

ZIntRect ZIntRect::roundoff(ZRect const& r)
{
    if (r.empty_flag)
        return ZIntRect();
    ZIntVector2 a, b;
    a.roundoff(ZVector2(r.x0, r.y0));
    b.roundoff(ZVector2(r.x1, r.y1));
    return ZIntRect(a, b);
}

bool ZIntRect::operator==(ZIntRect const& o) const
{
    // The coordinates of a null rectangle are ignored; two null ones are equal whatever they hold.
    if (empty_flag || o.empty_flag)
        return empty_flag == o.empty_flag;
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
}

bool ZIntRect::inq_is_empty() const
{
    // Tests for equality only, so a rectangle with reversed corners does not count as empty until
    // normalise or another operation changes it.
    return empty_flag || x1 == x0 || y1 == y0;
}

int ZIntRect::inq_width() const { return wrap_sub(x1, x0); }
int ZIntRect::inq_height() const { return wrap_sub(y1, y0); }

ZSize ZIntRect::inq_size() const
{
    return ZSize(wrap_sub(x1, x0), wrap_sub(y1, y0));
}

bool ZIntRect::inq_intersects(ZIntRect const& o) const
{
    // A rectangle without area meets nothing, like the intersection result.
    if (inq_is_empty() || o.inq_is_empty())
        return false;
    return x0 < o.x1 && x1 > o.x0 && y0 < o.y1 && y1 > o.y0;
}

bool ZIntRect::inq_contains(ZIntVector2 const& p) const
{
    if (empty_flag)
        return false;
    return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
}

bool ZIntRect::inq_contains(ZIntRect const& o) const
{
    if (empty_flag || o.empty_flag)
        return false;
    // Both corners of o are tested against both sides, so the answer also holds when the corners
    // of o are reversed.
    return o.x0 >= x0 && o.x0 <= x1 && o.x1 >= x0 && o.x1 <= x1 &&
           o.y0 >= y0 && o.y0 <= y1 && o.y1 >= y0 && o.y1 <= y1;
}

ZVector ZIntRect::to_xy_zvector() const
{
    ZVector v(8);
    v[0] = x0; v[1] = y0;
    v[2] = x1; v[3] = y0;
    v[4] = x1; v[5] = y1;
    v[6] = x0; v[7] = y1;
    return v;
}

void ZIntRect::add_border(int b)
{
    add_border(ZIntVector2(b, b));
}

// A negative border shrinks the rectangle. With a width of 4, a border of -2 leaves zero width and
// a clear flag, while -3 makes the sides cross and gives null.
void ZIntRect::add_border(ZIntVector2 const& b)
{
    if (empty_flag)
        return;
    x0 = wrap_sub(x0, b.x);
    y0 = wrap_sub(y0, b.y);
    x1 = wrap_add(x1, b.x);
    y1 = wrap_add(y1, b.y);
    if (x1 < x0 || y1 < y0)
        set_null();
}

void ZIntRect::translate(ZIntVector2 const& d)
{
    if (empty_flag)
        return;
    x0 = wrap_add(x0, d.x);
    y0 = wrap_add(y0, d.y);
    x1 = wrap_add(x1, d.x);
    y1 = wrap_add(y1, d.y);
}

ZIntRect ZIntRect::get_translated(ZIntVector2 const& d) const
{
    if (empty_flag)
        return ZIntRect();
    ZIntRect r(*this);
    r.translate(d);
    return r;
}

void ZIntRect::set_union(ZIntVector2 const& p)
{
    zrectgeom::take_in_point(*this, p.x, p.y);
}

ZIntRect ZIntRect::get_union(ZIntVector2 const& p) const
{
    ZIntRect r(*this);
    r.set_union(p);
    return r;
}

void ZIntRect::set_union(ZIntRect const& o)
{
    zrectgeom::take_in_rect(*this, o);
}

ZIntRect ZIntRect::get_union(ZIntRect const& o) const
{
    ZIntRect r(*this);
    r.set_union(o);
    return r;
}

void ZIntRect::set_intersection(ZIntRect const& o)
{
    if (o.empty_flag)
    {
        set_null();
        return;
    }
    if (empty_flag)
        return;
    x0 = std::max(x0, o.x0);
    y0 = std::max(y0, o.y0);
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
    // Sides that only touch also give null: 0 to 4 and 4 to 6 leave x0 = x1 = 4.
    if (x1 <= x0 || y1 <= y0)
        set_null();
}

ZIntRect ZIntRect::get_intersection(ZIntRect const& o) const
{
    ZIntRect r(*this);
    r.set_intersection(o);
    return r;
}

// Cuts the rectangle into up to four pieces that do not overlap; a piece that does not occur is
// null. For (0, 0)-(10, 10) minus (3, 4)-(6, 8) they are (0, 0)-(10, 4), (0, 4)-(3, 8), (6,
// 4)-(10, 8) and (0, 8)-(10, 10), with areas 40 + 12 + 16 + 20 = 88 = 100 - 12.
void ZIntRect::get_subtraction(ZIntRect const& o, ZIntRect* out) const
{
    if (out == nullptr)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZIntRect", 412);
        return;
    }
    // Work on copies: out may alias this rectangle or o.
    ZIntRect const a(*this);
    ZIntRect const b(o);
    // Nothing is cut away, so the whole rectangle goes into out[0], which already holds it when
    // out is this.
    if (b.inq_is_empty() || a.inq_is_empty() || !a.inq_intersects(b))
    {
        if (out != this)
            out[0] = a;
        out[1].set_null();
        out[2].set_null();
        out[3].set_null();
        return;
    }
    ZIntRect piece[4];
    if (a.y0 < b.y0)
        piece[0] = ZIntRect(ZIntVector2(a.x0, a.y0), ZIntVector2(a.x1, std::min(a.y1, b.y0)));
    if (a.x0 < b.x0)
        piece[1] = ZIntRect(ZIntVector2(a.x0, std::max(a.y0, b.y0)),
                            ZIntVector2(b.x0, std::min(a.y1, b.y1)));
    if (a.x1 > b.x1)
        piece[2] = ZIntRect(ZIntVector2(b.x1, std::max(a.y0, b.y0)),
                            ZIntVector2(a.x1, std::min(a.y1, b.y1)));
    if (a.y1 > b.y1)
        piece[3] = ZIntRect(ZIntVector2(a.x0, b.y1), wrap_sub(a.x1, a.x0),
                            wrap_sub(a.y1, std::max(a.y0, b.y1)));
    // Written only after all pieces are computed.
    for (int i = 0; i < 4; ++i)
        out[i] = piece[i];
}

void ZIntRect::scale(double s)
{
    x0 = saturate_to_int(x0 * s);
    y0 = saturate_to_int(y0 * s);
    x1 = saturate_to_int(x1 * s);
    y1 = saturate_to_int(y1 * s);
}

// The right shift rounds toward minus infinity, so -5 shifted by 1 gives -3 and not -2.
void ZIntRect::scale_down_by_power_of_two(int n)
{
    n &= 31;
    x0 >>= n;
    y0 >>= n;
    x1 >>= n;
    y1 >>= n;
}

void ZIntRect::scale_down_by_power_of_two_roundout(int n)
{
    n &= 31;
    // Adding 2^n - 1 before the shift rounds the upper sides up. For n = 3, m is 7: 9 becomes 16
    // >> 3 = 2, while 8 becomes 15 >> 3 = 1.
    int const m = int((1u << n) - 1u);
    x0 >>= n;
    y0 >>= n;
    x1 = wrap_add(x1, m) >> n;
    y1 = wrap_add(y1, m) >> n;
}

void ZIntRect::scale_down_by_power_of_two_roundout(int n, ZIntRect const& clip)
{
    scale_down_by_power_of_two_roundout(n);
    // Clips each side on its own and leaves the flag as it is, so a rectangle outside clip ends
    // with crossed sides. The scale_up form uses set_intersection and turns null instead.
    x0 = std::max(x0, clip.x0);
    y0 = std::max(y0, clip.y0);
    x1 = std::min(x1, clip.x1);
    y1 = std::min(y1, clip.y1);
}

void ZIntRect::scale_up_by_power_of_two(int n)
{
    n &= 31;
    x0 = wrap_shl(x0, n);
    y0 = wrap_shl(y0, n);
    x1 = wrap_shl(x1, n);
    y1 = wrap_shl(y1, n);
}

void ZIntRect::scale_up_by_power_of_two(int n, ZIntRect const& clip)
{
    scale_up_by_power_of_two(n);
    set_intersection(clip);
}

// Compares areas: the bounding union is fully covered only if its area equals both areas less the
// shared part. (0, 0)-(4, 2) with (4, 0)-(6, 2) gives 12 = 8 + 4 and merges; with (4, 1)-(6, 3)
// the union has 18 against 12 and nothing changes.
bool ZIntRect::extend_if_possible(ZIntRect const& o)
{
    ZIntRect const u = get_union(o);
    ZIntRect i;
    if (o.empty_flag)
        i = ZIntRect(ZIntVector2(0, 0), ZIntVector2(0, 0));
    else if (empty_flag)
        i = *this;
    else
        i = get_intersection(o);
    if (area(u) != wrap_sub(wrap_add(area(*this), area(o)), area(i)))
        return false;
    *this = u;
    return true;
}

void ZIntRect::normalise()
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
}

void ZIntRect::mirror_x(int w)
{
    // Mirroring reverses the order of the sides, so the new x0 comes from the old x1. Both are
    // computed before either is stored.
    int const a = wrap_sub(w, x1);
    int const b = wrap_sub(w, x0);
    x0 = a;
    x1 = b;
}

void ZIntRect::mirror_y(int h)
{
    int const a = wrap_sub(h, y1);
    int const b = wrap_sub(h, y0);
    y0 = a;
    y1 = b;
}

// Maps a point (x, y) to (y, w - x) for 1, (w - x, h - y) for 2 and (h - y, x) for 3, choosing the
// sides so that their order is kept. With w = 10, turn 1 takes (1, 2)-(4, 5) to (2, 6)-(5, 9).
// Other values change nothing.
void ZIntRect::rotate(zrotate_t r, int w, int h)
{
    int const a0 = x0, b0 = y0, a1 = x1, b1 = y1;
    switch (r)
    {
    case 1:
        x0 = b0; y0 = wrap_sub(w, a1); x1 = b1; y1 = wrap_sub(w, a0);
        break;
    case 2:
        x0 = wrap_sub(w, a1); y0 = wrap_sub(h, b1); x1 = wrap_sub(w, a0); y1 = wrap_sub(h, b0);
        break;
    case 3:
        x0 = wrap_sub(h, b1); y0 = a0; x1 = wrap_sub(h, b0); y1 = a1;
        break;
    default:
        break;
    }
}

void ZIntRect::store(ZWStream& s) const
{
    s.put(x0);
    s.put(y0);
    s.put(x1);
    s.put(y1);
}

bool ZIntRect::load(ZRStream& s)
{
    // Read into a buffer first, so a short stream leaves the rectangle untouched. As the flag is
    // not stored, a null rectangle comes back as a non-null one.
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!s.get(&v[i]))
            return false;
    empty_flag = false;
    x0 = v[0];
    y0 = v[1];
    x1 = v[2];
    y1 = v[3];
    return true;
}

/*
 * Computes lengths, distances, intersections and quarter turns in the plane and moves points to
 * and from key-values. The distance-to-line calls first get the nearest point of the segment from
 * zsegment, then measure to it. Normalising, intersecting and rotating write their result into the
 * point itself.
 */
#include "ZLibrary/Geometry/ZVector2.h"

#include <cmath>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/zsegment_internal.h"

ZVector2::ZVector2(ZIntVector2 const& p) : x(double(p.x)), y(double(p.y)) {}

double ZVector2::inq_length() const
{
    return std::sqrt(x * x + y * y);
}

double ZVector2::inq_distance(ZVector2 const& q) const
{
    return std::sqrt(inq_distance2(q));
}

double ZVector2::inq_distance2(ZVector2 const& q) const
{
    double dx = x - q.x;
    double dy = y - q.y;
    return dx * dx + dy * dy;
}

bool ZVector2::inq_close_to(ZVector2 const& q, double t) const
{
    return inq_distance2(q) <= t;
}

void ZVector2::normalise()
{
    double l = inq_length();
    // The squares can underflow, so components near 1e-200 also give length 0 and throw. Without
    // this test a zero vector would turn into NaNs.
    if (l == 0.0)
        throw ZException("ZMATH", 1);
    x /= l;
    y /= l;
}

ZVector2 ZVector2::inq_normalised() const
{
    ZVector2 r(*this);
    r.normalise();
    return r;
}

double ZVector2::inq_closest_interpolant(ZVector2 const& a, ZVector2 const& b) const
{
    return zsegment::closest_interpolant(*this, a, b);
}

ZVector2 ZVector2::inq_closest_point_on_line(ZVector2 const& a, ZVector2 const& b) const
{
    return zsegment::closest_point_on_segment(*this, a, b);
}

double ZVector2::inq_distance_to_line(ZVector2 const& a, ZVector2 const& b) const
{
    return inq_distance(inq_closest_point_on_line(a, b));
}

double ZVector2::inq_distance2_to_line(ZVector2 const& a, ZVector2 const& b) const
{
    return inq_distance2(inq_closest_point_on_line(a, b));
}

bool ZVector2::set_to_intersection(ZVector2 const& a, ZVector2 const& b,
                                   ZVector2 const& c, ZVector2 const& d)
{
    // den is the cross product of the two directions, and just an exact 0 counts as parallel. For
    // a = (0, 0), b = (2, 2), c = (0, 2), d = (2, 0): den = -8, ab = 0, cd = -4, which gives (1,
    // 1).
    double den = (a.x - b.x) * (c.y - d.y) - (a.y - b.y) * (c.x - d.x);
    if (den == 0.0)
        return false;
    double ab = a.x * b.y - a.y * b.x;
    double cd = c.x * d.y - c.y * d.x;
    x = (ab * (c.x - d.x) - (a.x - b.x) * cd) / den;
    y = (ab * (c.y - d.y) - (a.y - b.y) * cd) / den;
    return true;
}

void ZVector2::rotate(zrotate_t r)
{
    double ox = x, oy = y;
    switch (r) {
    case 1: x = oy; y = -ox; break;
    case 2: x = -ox; y = -oy; break;
    case 3: x = -oy; y = ox; break;
    default: break;
    }
}

void ZVector2::rotate(zrotate_t r, int w, int h)
{
    // With w = 10, code 1 takes (3, 4) to (4, 7). The turned area is h wide and w high, so undoing
    // the turn with code 3 needs w and h swapped.
    double ox = x, oy = y;
    switch (r) {
    case 1: x = oy; y = w - ox; break;
    case 2: x = w - ox; y = h - oy; break;
    case 3: x = h - oy; y = ox; break;
    default: break;
    }
}

ZVector2::ZVector2(ZKV const* kv)
{
    ZKVFloat const* f = kv->cast_to_kvfloat(2);
    x = f->inq_array()[0];
    y = f->inq_array()[1];
}

ZKVFloat* ZVector2::store(ZString const& name) const
{
    return new ZKVFloat(name, x, y, FLOATF_AUTO, 6);
}

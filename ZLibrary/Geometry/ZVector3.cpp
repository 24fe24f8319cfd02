/*
 * Measures, normalises and stores 3-vectors. Lengths are roots of sums of squares, and the
 * distance-to-line calls find the nearest point of the segment first and then measure to it. Of
 * the methods here, just normalise changes an existing vector.
 */
#include "ZLibrary/Geometry/ZVector3.h"

#include <cmath>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/zsegment_internal.h"

double ZVector3::inq_length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

double ZVector3::inq_distance(ZVector3 const& q) const
{
    return std::sqrt(inq_distance2(q));
}

double ZVector3::inq_distance2(ZVector3 const& q) const
{
    double dx = x - q.x;
    double dy = y - q.y;
    double dz = z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

bool ZVector3::inq_close_to(ZVector3 const& q, double t) const
{
    // With t = 4 a point exactly 2 away is not close, and with t = 0 not even an equal point is.
    return inq_distance2(q) < t;
}

void ZVector3::normalise()
{
    double l = inq_length();
    if (l == 0.0)
        throw ZException("ZMATH", 1);
    x /= l;
    y /= l;
    z /= l;
}

ZVector3 ZVector3::inq_normalised() const
{
    // Works on a copy, so this vector keeps its value; a zero vector throws from normalise.
    ZVector3 r(*this);
    r.normalise();
    return r;
}

double ZVector3::inq_closest_interpolant(ZVector3 const& a, ZVector3 const& b) const
{
    return zsegment::closest_interpolant(*this, a, b);
}

ZVector3 ZVector3::inq_closest_point_on_line(ZVector3 const& a, ZVector3 const& b) const
{
    return zsegment::closest_point_on_segment(*this, a, b);
}

double ZVector3::inq_distance_to_line(ZVector3 const& a, ZVector3 const& b) const
{
    return inq_distance(inq_closest_point_on_line(a, b));
}

double ZVector3::inq_distance2_to_line(ZVector3 const& a, ZVector3 const& b) const
{
    return inq_distance2(inq_closest_point_on_line(a, b));
}

ZVector3 ZVector3::inq_reciprical() const
{
    // A zero component becomes an infinity with the sign of that zero; nothing is thrown.
    return ZVector3(1.0 / x, 1.0 / y, 1.0 / z);
}

ZVector3::ZVector3(ZKV const* kv)
{
    ZKVFloat const* f = kv->cast_to_kvfloat(3);
    x = f->inq_array()[0];
    y = f->inq_array()[1];
    z = f->inq_array()[2];
}

ZKVFloat* ZVector3::store(ZString const& name) const
{
    return new ZKVFloat(name, x, y, z, FLOATF_AUTO, 6);
}

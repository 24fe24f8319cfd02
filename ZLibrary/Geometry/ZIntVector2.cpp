/*
 * Turns real points into integer pixel positions and does integer arithmetic on them. Conversions
 * from real coordinates go through three free functions, which apply ceil or floor first and
 * saturate afterwards, so a coordinate far outside the int range ends at its limit. Sums,
 * products, negation and quarter turns go through the wrapping helpers instead, because signed
 * overflow would be undefined.
 */
#include "ZLibrary/Geometry/ZIntVector2.h"

#include <climits>
#include <cmath>

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntVector2_internal.h"
#include "ZLibrary/Geometry/ZSize.h"

namespace {

using zintgeom::saturate_to_int;
using zintgeom::wrap_add;
using zintgeom::wrap_mul;
using zintgeom::wrap_sub;

}  // namespace

// Halves go down on both sides of zero: 2.5 gives ceil(2.0) = 2, and -2.5 gives ceil(-3.0) = -3.
int zroundoff(double v) { return saturate_to_int(std::ceil(v - 0.5)); }
int zrounddown(double v) { return saturate_to_int(std::floor(v)); }
int zroundup(double v) { return saturate_to_int(std::ceil(v)); }

ZIntVector2::ZIntVector2(ZSize const& s) : x(s.width), y(s.height) {}

ZIntVector2::ZIntVector2(QPointF const& p) : x(zroundoff(p.x())), y(zroundoff(p.y())) {}

double ZIntVector2::inq_length() const
{
    // Each square is at most 2^62 and fits a long long, but two of them can reach 2^63, so the sum
    // is formed in double.
    long long xx = (long long)x * x;
    long long yy = (long long)y * y;
    return std::sqrt(double(xx) + double(yy));
}

void ZIntVector2::scale_up_by_power_of_two(int n)
{
    // The mask keeps the count in 0..31, as a shift by 32 or more is undefined; 33 shifts by 1.
    unsigned s = unsigned(n) & 31u;
    x = int(unsigned(x) << s);
    y = int(unsigned(y) << s);
}

ZIntVector2 ZIntVector2::inq_scaled_up_by_power_of_two(int n) const
{
    ZIntVector2 r(*this);
    r.scale_up_by_power_of_two(n);
    return r;
}

void ZIntVector2::scaled_down_by_power_of_two(int n)
{
    // The signed shift differs from a division for negative values: -5 shifted by 1 gives -3,
    // while -5 / 2 gives -2.
    unsigned s = unsigned(n) & 31u;
    x >>= s;
    y >>= s;
}

ZIntVector2 ZIntVector2::inq_scaled_down_by_power_of_two(int n) const
{
    ZIntVector2 r(*this);
    r.scaled_down_by_power_of_two(n);
    return r;
}

ZIntVector2 ZIntVector2::rounddown(ZVector2 const& p)
{
    x = zrounddown(p.x);
    y = zrounddown(p.y);
    return *this;
}

ZIntVector2 ZIntVector2::roundup(ZVector2 const& p)
{
    x = zroundup(p.x);
    y = zroundup(p.y);
    return *this;
}

ZIntVector2 ZIntVector2::roundoff(ZVector2 const& p)
{
    x = zroundoff(p.x);
    y = zroundoff(p.y);
    return *this;
}

void ZIntVector2::rotate(zrotate_t r)
{
    // Both old values are saved because x is overwritten before y is computed. With r = 1, (3, 5)
    // becomes (5, -3).
    int ox = x, oy = y;
    switch (r) {
    case 1: x = oy; y = wrap_sub(0, ox); break;
    case 2: x = wrap_sub(0, ox); y = wrap_sub(0, oy); break;
    case 3: x = wrap_sub(0, oy); y = ox; break;
    default: break;
    }
}

void ZIntVector2::rotate(zrotate_t r, int w, int h)
{
    // The same turn moved back by the extent: with r = 1 and w = 10, (3, 5) becomes (5, 7).
    int ox = x, oy = y;
    switch (r) {
    case 1: x = oy; y = wrap_sub(w, ox); break;
    case 2: x = wrap_sub(w, ox); y = wrap_sub(h, oy); break;
    case 3: x = wrap_sub(h, oy); y = ox; break;
    default: break;
    }
}

ZIntVector2& ZIntVector2::operator+=(ZIntVector2 const& q)
{
    x = wrap_add(x, q.x);
    y = wrap_add(y, q.y);
    return *this;
}

ZIntVector2& ZIntVector2::operator-=(ZIntVector2 const& q)
{
    x = wrap_sub(x, q.x);
    y = wrap_sub(y, q.y);
    return *this;
}

ZIntVector2& ZIntVector2::operator*=(int k)
{
    x = wrap_mul(x, k);
    y = wrap_mul(y, k);
    return *this;
}

ZIntVector2 ZIntVector2::operator-() const
{
    return ZIntVector2(wrap_sub(0, x), wrap_sub(0, y));
}

int zisqrt(long x)
{
    if (x < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Square root of a negative value."), "ZIntVector2", 161);
        return 0;
    }
    return saturate_to_int(std::trunc(std::sqrt(double(x))));
}

ZIntVector2::ZIntVector2(ZKV const* kv)
{
    // The count 2 is passed to the cast because both elements are read below without another
    // check.
    ZKVInteger const* k = kv->cast_to_kvinteger(2);
    int const* a = k->inq_array();
    x = a[0];
    y = a[1];
}

ZKVInteger* ZIntVector2::store(ZString const& name) const
{
    const int values[2] = {x, y};
    return new ZKVInteger(name, values, 2, INTF_DECIMAL, 0);
}

// Integer pixel position or displacement, with the named rounding rules
// from real points.
#pragma once

#include <QPointF>

#include "ZLibrary/Geometry/ZVector2.h"

class ZKV;
class ZKVInteger;
class ZSize;
class ZString;

class ZIntVector2
{
public:
    int x;
    int y;

    ZIntVector2() : x(0), y(0) {}
    ZIntVector2(int px, int py) : x(px), y(py) {}
    // (width, height).
    explicit ZIntVector2(ZSize const& s);
    // Each coordinate rounded to nearest, halves down (see roundoff).
    explicit ZIntVector2(QPointF const& p);
    // kv must be an integer key-value of exactly two elements.
    explicit ZIntVector2(ZKV const* kv);

    // New key-value entry owned by the caller.
    ZKVInteger* store(ZString const& name) const;

    void set(int px, int py) { x = px; y = py; }

    // Exact root of the sum of squares.
    double inq_length() const;

    // Shift counts are taken modulo 32.
    void scale_up_by_power_of_two(int n);
    ZIntVector2 inq_scaled_up_by_power_of_two(int n) const;
    // Arithmetic shift: rounds toward minus infinity.
    void scaled_down_by_power_of_two(int n);
    ZIntVector2 inq_scaled_down_by_power_of_two(int n) const;

    // The three rounding setters assign this point and return it.
    // (floor(x), floor(y)).
    ZIntVector2 rounddown(ZVector2 const& p);
    // (ceil(x), ceil(y)).
    ZIntVector2 roundup(ZVector2 const& p);
    // (ceil(x - 0.5), ceil(y - 0.5)): nearest, halves rounding down.
    ZIntVector2 roundoff(ZVector2 const& p);

    // Quarter turns, the same mapping as ZVector2::rotate.
    void rotate(zrotate_t r);
    void rotate(zrotate_t r, int w, int h);

    QPointF toQPointF() const { return QPointF(x, y); }
    ZVector2 toZVector2() const { return ZVector2(double(x), double(y)); }

    // Component-wise arithmetic wraps on overflow.
    ZIntVector2& operator+=(ZIntVector2 const& q);
    ZIntVector2& operator-=(ZIntVector2 const& q);
    ZIntVector2& operator*=(int k);
    ZIntVector2 operator+(ZIntVector2 const& q) const { ZIntVector2 r(*this); r += q; return r; }
    ZIntVector2 operator-(ZIntVector2 const& q) const { ZIntVector2 r(*this); r -= q; return r; }
    ZIntVector2 operator-() const;
    ZIntVector2 operator*(int k) const { ZIntVector2 r(*this); r *= k; return r; }
    bool operator==(ZIntVector2 const& q) const { return x == q.x && y == q.y; }
    bool operator!=(ZIntVector2 const& q) const { return !(*this == q); }
};

// Integer square root of a non-negative value: the floor of the exact root.
int zisqrt(long x);

// Real-to-integer rules shared by the geometry types; values beyond the int
// range saturate and NaN gives 0.
int zroundoff(double v);   // ceil(v - 0.5)
int zrounddown(double v);  // floor(v)
int zroundup(double v);    // ceil(v)

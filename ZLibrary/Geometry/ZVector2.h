// Real point or displacement in the plane, and the quarter-turn code shared
// with the pixel maps and rectangles.
#pragma once

#include <QPointF>

class ZIntVector2;
class ZKV;
class ZKVFloat;
class ZString;

// Quarter turn: 0 none, 1 (x, y) -> (y, w - x), 2 half turn,
// 3 (x, y) -> (h - y, x). Any other value leaves points unchanged.
typedef int zrotate_t;

class ZVector2
{
public:
    double x;
    double y;

    ZVector2() : x(0.0), y(0.0) {}
    ZVector2(double px, double py) : x(px), y(py) {}
    ZVector2(QPointF const& p) : x(p.x()), y(p.y()) {}
    // y measured from the opposite edge of an area of height h.
    ZVector2(QPointF const& p, int h) : x(p.x()), y(h - p.y()) {}
    ZVector2(ZIntVector2 const& p);
    // kv must be a float key-value of exactly two elements.
    explicit ZVector2(ZKV const* kv);

    QPointF toQPointF(int h) const { return QPointF(x, h - y); }
    QPointF toQPointF() const { return QPointF(x, y); }

    // New key-value entry owned by the caller.
    ZKVFloat* store(ZString const& name) const;

    void set(double px, double py) { x = px; y = py; }

    double inq_length() const;
    double inq_length2() const { return x * x + y * y; }
    double inq_distance(ZVector2 const& q) const;
    double inq_distance2(ZVector2 const& q) const;
    // t is a squared distance; equality counts as close.
    bool inq_close_to(ZVector2 const& q, double t) const;

    // Throw ZException("ZMATH", 1) for a zero-length vector.
    void normalise();
    ZVector2 inq_normalised() const;

    double inq_dot_product(ZVector2 const& q) const { return x * q.x + y * q.y; }
    // z component of the cross product (this x q).
    double inq_cross_product(ZVector2 const& q) const { return x * q.y - y * q.x; }

    // Parameter of the closest point on the infinite line a-b (unclamped),
    // 0 when a and b coincide.
    double inq_closest_interpolant(ZVector2 const& a, ZVector2 const& b) const;
    // Closest point of the segment a-b.
    ZVector2 inq_closest_point_on_line(ZVector2 const& a, ZVector2 const& b) const;
    double inq_distance_to_line(ZVector2 const& a, ZVector2 const& b) const;
    double inq_distance2_to_line(ZVector2 const& a, ZVector2 const& b) const;

    // Intersection of the infinite lines a-b and c-d; false (this point
    // unchanged) when they are parallel.
    bool set_to_intersection(ZVector2 const& a, ZVector2 const& b,
                             ZVector2 const& c, ZVector2 const& d);

    // Quarter turn about the origin.
    void rotate(zrotate_t r);
    // Quarter turn of a point inside an area of width w and height h.
    void rotate(zrotate_t r, int w, int h);

    ZVector2& operator+=(ZVector2 const& q) { x += q.x; y += q.y; return *this; }
    ZVector2& operator-=(ZVector2 const& q) { x -= q.x; y -= q.y; return *this; }
    ZVector2& operator*=(double k) { x *= k; y *= k; return *this; }
    ZVector2& operator/=(double k) { x /= k; y /= k; return *this; }
    ZVector2 operator+(ZVector2 const& q) const { return ZVector2(x + q.x, y + q.y); }
    ZVector2 operator-(ZVector2 const& q) const { return ZVector2(x - q.x, y - q.y); }
    ZVector2 operator-() const { return ZVector2(-x, -y); }
    ZVector2 operator*(double k) const { return ZVector2(x * k, y * k); }
    ZVector2 operator/(double k) const { return ZVector2(x / k, y / k); }
    bool operator==(ZVector2 const& q) const { return x == q.x && y == q.y; }
    bool operator!=(ZVector2 const& q) const { return !(*this == q); }
};

inline ZVector2 operator*(double k, ZVector2 const& p) { return ZVector2(k * p.x, k * p.y); }

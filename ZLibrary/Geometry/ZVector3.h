// Real 3-vector: points in space and colours.
#pragma once

class ZKV;
class ZKVFloat;
class ZString;

class ZVector3
{
public:
    double x;
    double y;
    double z;

    ZVector3() : x(0.0), y(0.0), z(0.0) {}
    ZVector3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    // kv must be a float key-value of exactly three elements.
    explicit ZVector3(ZKV const* kv);

    // New key-value entry owned by the caller.
    ZKVFloat* store(ZString const& name) const;

    void set(double px, double py, double pz) { x = px; y = py; z = pz; }

    double inq_length() const;
    double inq_length2() const { return x * x + y * y + z * z; }
    double inq_distance(ZVector3 const& q) const;
    double inq_distance2(ZVector3 const& q) const;
    // t is a squared distance; only a strictly smaller one is close.
    bool inq_close_to(ZVector3 const& q, double t) const;

    // Throw ZException("ZMATH", 1) for a zero-length vector.
    void normalise();
    ZVector3 inq_normalised() const;

    double inq_dot_product(ZVector3 const& q) const { return x * q.x + y * q.y + z * q.z; }
    ZVector3 inq_cross_product(ZVector3 const& q) const
    {
        return ZVector3(y * q.z - z * q.y, z * q.x - x * q.z, x * q.y - y * q.x);
    }

    double inq_closest_interpolant(ZVector3 const& a, ZVector3 const& b) const;
    ZVector3 inq_closest_point_on_line(ZVector3 const& a, ZVector3 const& b) const;
    double inq_distance_to_line(ZVector3 const& a, ZVector3 const& b) const;
    double inq_distance2_to_line(ZVector3 const& a, ZVector3 const& b) const;

    // (1/x, 1/y, 1/z); this vector is unchanged.
    ZVector3 inq_reciprical() const;

    ZVector3& operator+=(ZVector3 const& q) { x += q.x; y += q.y; z += q.z; return *this; }
    ZVector3& operator-=(ZVector3 const& q) { x -= q.x; y -= q.y; z -= q.z; return *this; }
    ZVector3& operator*=(double k) { x *= k; y *= k; z *= k; return *this; }
    ZVector3& operator/=(double k) { x /= k; y /= k; z /= k; return *this; }
    ZVector3 operator+(ZVector3 const& q) const { return ZVector3(x + q.x, y + q.y, z + q.z); }
    ZVector3 operator-(ZVector3 const& q) const { return ZVector3(x - q.x, y - q.y, z - q.z); }
    ZVector3 operator-() const { return ZVector3(-x, -y, -z); }
    ZVector3 operator*(double k) const { return ZVector3(x * k, y * k, z * k); }
    ZVector3 operator/(double k) const { return ZVector3(x / k, y / k, z / k); }
    bool operator==(ZVector3 const& q) const { return x == q.x && y == q.y && z == q.z; }
    bool operator!=(ZVector3 const& q) const { return !(*this == q); }
};

inline ZVector3 operator*(double k, ZVector3 const& p) { return ZVector3(k * p.x, k * p.y, k * p.z); }

// VPoint3D: a point in space, x, y, z, with a set flag as the plane point
// has. The camera model and the 3-D transforms work on it; the triangle
// also carries barycentric coordinates in it.
#pragma once

#include <vector>

namespace HLXVisionLib {

class VArray;

class VPoint3D
{
public:
    VPoint3D() = default;
    VPoint3D(double px, double py, double pz) : x(px), y(py), z(pz), set_flag(true) {}
    // A 3 x 1 column gives that point, set; any other array warns and gives
    // an unset (0, 0, 0).
    explicit VPoint3D(const VArray& a);

    bool inq_is_set() const { return set_flag; }
    // Exact comparison of the coordinates; the flags are ignored.
    bool operator==(const VPoint3D& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const VPoint3D& p) const { return !(*this == p); }

    // Coordinate-wise; the results are set.
    VPoint3D operator+(const VPoint3D& p) const { return VPoint3D(x + p.x, y + p.y, z + p.z); }
    VPoint3D operator-(const VPoint3D& p) const { return VPoint3D(x - p.x, y - p.y, z - p.z); }
    VPoint3D operator+(const double& v) const { return VPoint3D(x + v, y + v, z + v); }
    VPoint3D operator-(const double& v) const { return VPoint3D(x - v, y - v, z - v); }
    VPoint3D operator*(const double& v) const { return VPoint3D(x * v, y * v, z * v); }
    VPoint3D operator/(const double& v) const { return VPoint3D(x / v, y / v, z / v); }
    // In place; the flag is kept.
    VPoint3D& operator+=(const VPoint3D& p);
    VPoint3D& operator-=(const VPoint3D& p);
    VPoint3D& operator*=(const double& v);
    VPoint3D& operator/=(const double& v);

    double inq_length() const;
    // Divides by the length unless it is 0.
    void normalise();
    double inq_dot_product(const VPoint3D& p) const { return x * p.x + y * p.y + z * p.z; }

    // --- Point lists ----------------------------------------------------------
    // 3 x N, one point per column; no points give an empty array.
    static VArray point_vector_to_array(const std::vector<VPoint3D>& points);
    // The columns of a 3 x N array (at most two dimensions) as set points;
    // another shape warns and gives no points.
    static std::vector<VPoint3D> array_to_point_vector(const VArray& a);
    // 3N x 1: x0, y0, z0, x1, ...
    static VArray point_vector_to_xyz_vector(const std::vector<VPoint3D>& points);
    // The 3 x N array transposed and read as one column, the same layout.
    static VArray array_to_xyz_vector(const VArray& a);
    // Point i from elements 3i to 3i + 2, for i below rows / 3.
    static std::vector<VPoint3D> xyz_vector_to_point_vector(const VArray& v);
    // The 3 x N array of an interleaved column; a row count that is not a
    // multiple of 3 warns and gives an empty array.
    static VArray xyz_vector_to_array(const VArray& v);

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool set_flag = false;
};

}  // namespace HLXVisionLib

// VPoint3D: a point in space, x, y, z, with a set flag as the plane point
// has. The triangle also carries barycentric coordinates in it.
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

    // The columns of a 3 x N array as set points; another row count gives
    // no points.
    static std::vector<VPoint3D> array_to_point_vector(const VArray& a);
    // 3 x N, one point per column.
    static VArray point_vector_to_array(const std::vector<VPoint3D>& points);

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool set_flag = false;
};

}  // namespace HLXVisionLib

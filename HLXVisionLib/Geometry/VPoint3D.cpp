/*
 * Does the in-place arithmetic of a 3-D point and converts lists of points between three layouts:
 * a vector of points, a 3 x N array with one point per column, and a single interleaved column x0,
 * y0, z0, x1. The conversions are static and share no state. Input of the wrong shape gives an
 * unset point or an empty result instead of an exception, so callers must check what comes back.
 */
#include "HLXVisionLib/Geometry/VPoint3D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

VPoint3D::VPoint3D(const VArray& a)
{
    if (a.inq_no_dims() <= 2 && a.inq_no_rows() == 3 && a.inq_no_cols() == 1) {
        const double* d = a.inq_data_ptr();
        x = d[0];
        y = d[1];
        z = d[2];
        set_flag = true;
        return;
    }
    VWarn("VPoint3D::VPoint3D(array) -- array mustbe 3 x 1 vector");
}

VPoint3D& VPoint3D::operator+=(const VPoint3D& p)
{
    x += p.x;
    y += p.y;
    z += p.z;
    return *this;
}

VPoint3D& VPoint3D::operator-=(const VPoint3D& p)
{
    x -= p.x;
    y -= p.y;
    z -= p.z;
    return *this;
}

VPoint3D& VPoint3D::operator*=(const double& v)
{
    x *= v;
    y *= v;
    z *= v;
    return *this;
}

VPoint3D& VPoint3D::operator/=(const double& v)
{
    x /= v;
    y /= v;
    z /= v;
    return *this;
}

double VPoint3D::inq_length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

void VPoint3D::normalise()
{
    // The length is taken once, before the division changes the coordinates: (3, 0, 4) has length
    // 5 and becomes (0.6, 0, 0.8).
    const double l = inq_length();
    if (l != 0.0)
        *this /= l;
}

std::vector<VPoint3D> VPoint3D::array_to_point_vector(const VArray& a)
{
    std::vector<VPoint3D> points;
    if (a.inq_no_dims() > 2 || a.inq_no_rows() != 3) {
        VWarn("VPoint3D::array_to_point_vector -- the array must be 3 x N\n");
        return points;
    }
    const unsigned int n = a.inq_no_cols();
    points.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        points.emplace_back(a.inq_new(0, i), a.inq_new(1, i), a.inq_new(2, i));
    return points;
}

VArray VPoint3D::point_vector_to_array(const std::vector<VPoint3D>& points)
{
    if (points.empty())
        return VArray();
    const unsigned int n = static_cast<unsigned int>(points.size());
    VArray a(3, n);
    for (unsigned int i = 0; i < n; ++i) {
        *a.inq_data_ptr(0, i) = points[i].x;
        *a.inq_data_ptr(1, i) = points[i].y;
        *a.inq_data_ptr(2, i) = points[i].z;
    }
    return a;
}

VArray VPoint3D::point_vector_to_xyz_vector(const std::vector<VPoint3D>& points)
{
    if (points.empty())
        return VArray();
    VArray v(3 * static_cast<unsigned int>(points.size()), 1);
    double* d = v.inq_data_ptr();
    for (const VPoint3D& p : points) {
        *d++ = p.x;
        *d++ = p.y;
        *d++ = p.z;
    }
    return v;
}

VArray VPoint3D::array_to_xyz_vector(const VArray& a)
{
    // Transposing first puts each point's x, y and z side by side in a row; reshaping the 3 x N
    // array directly would list all x values first.
    VArray t = a.inq_transpose();
    t.reshape_to_column_vector();
    return t;
}

std::vector<VPoint3D> VPoint3D::xyz_vector_to_point_vector(const VArray& v)
{
    std::vector<VPoint3D> points;
    // The point count comes from the rows, so a 6 x 1 column gives 2 points, and one or two
    // leftover rows are ignored.
    const unsigned int n = v.inq_no_rows() / 3;
    // Only what the array holds is read, whatever its shape.
    const unsigned int held = v.inq_no_elements() / 3;
    const double* d = v.inq_data_ptr();
    for (unsigned int i = 0; i < n && i < held; ++i)
        points.emplace_back(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
    return points;
}

VArray VPoint3D::xyz_vector_to_array(const VArray& v)
{
    // A 6 x 1 column becomes 2 x 3, one point per row, and the transpose makes it 3 x 2. With 7
    // rows the division gives 2, and 2 x 3 does not match 7 elements.
    VArray t = v.inq_reshape(v.inq_no_rows() / 3, 3, 1, 1, 1);
    if (!t.inq_is_empty())
        t.transpose();
    return t;
}

}  // namespace HLXVisionLib

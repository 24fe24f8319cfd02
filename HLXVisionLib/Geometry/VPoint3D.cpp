#include "HLXVisionLib/Geometry/VPoint3D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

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

std::vector<VPoint3D> VPoint3D::array_to_point_vector(const VArray& a)
{
    std::vector<VPoint3D> points;
    if (a.inq_is_empty() || a.inq_no_dims() > 2 || a.inq_no_rows() != 3)
        return points;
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

}  // namespace HLXVisionLib

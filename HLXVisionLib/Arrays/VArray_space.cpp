// The array forms of the space and camera types: points in space, the
// camera matrix and the plane homography.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Geometry/VPoint3D.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

namespace HLXVisionLib {

VArray::VArray(const VPoint3D& p) : VArrayMatrixBase(5)
{
    zeros(3, 1, 1);
    data[0] = p.x;
    data[1] = p.y;
    data[2] = p.z;
}

VArray::VArray(const std::vector<VPoint3D>& points) : VArrayMatrixBase(5)
{
    clear();
    if (!points.empty())
        *this = VPoint3D::point_vector_to_array(points);
}

VArray::VArray(const std::vector<std::vector<VPoint3D>>& lists) : VArrayMatrixBase(5)
{
    clear();
    for (const std::vector<VPoint3D>& list : lists)
        if (!list.empty())
            concat_right(VPoint3D::point_vector_to_array(list));
}

VArray::VArray(const VIntrinsic& k) : VArrayMatrixBase(5)
{
    zeros(3, 3, 1);
    data[0] = k.fx;
    data[1] = k.s;
    data[2] = k.cx;
    data[4] = k.fy;
    data[5] = k.cy;
    data[8] = 1.0;
}

VArray::VArray(const VTransform2DProj& t) : VArrayMatrixBase(5)
{
    clear();
    *this = t.inq_homography_matrix();
}

}  // namespace HLXVisionLib

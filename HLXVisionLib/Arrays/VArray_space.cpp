// The array forms of the space and camera types: points in space,
// rotations and rigid motions, the camera matrix and the plane homography.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Geometry/VPoint3D.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"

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

VArray::VArray(const VRotation3DQuat& q) : VArrayMatrixBase(5)
{
    zeros(4, 1, 1);
    data[0] = q.w;
    data[1] = q.x;
    data[2] = q.y;
    data[3] = q.z;
}

VArray::VArray(const VTransform3DEuc& t) : VArrayMatrixBase(5)
{
    clear();
    *this = t.inq_rotation_matrix().inq_concat_right(t.inq_translation_vector());
}

}  // namespace HLXVisionLib

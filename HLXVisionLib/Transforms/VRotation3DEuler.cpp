/*
 * Converts between three rotation angles and the other rotation forms, all by way of the
 * quaternion. The quaternion overload of set and to_quaternion hold the trigonometry; the other
 * members convert to or from a quaternion and call one of these two. Both must keep the same axis
 * order, or a round trip would change the rotation.
 */
#include "HLXVisionLib/Transforms/VRotation3DEuler.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include <cmath>

namespace HLXVisionLib {

VRotation3DEuler::VRotation3DEuler(const VArray& a)
{
    set(a);
}

VRotation3DEuler::VRotation3DEuler(const VRotation3DQuat& q)
{
    set(q);
}

VRotation3DEuler::VRotation3DEuler(const VRotation3DAxisAngle& r)
{
    set(r);
}

VRotation3DEuler::VRotation3DEuler(const VTransform3DRot& r)
{
    set(r);
}

VRotation3DEuler::VRotation3DEuler(const VTransform3DEuc& t)
{
    set(t);
}

bool VRotation3DEuler::set(const VArray& a)
{
    const bool two_dims = a.inq_no_dims() <= 2;
    const unsigned int rows = a.inq_no_rows(), cols = a.inq_no_cols();
    if (two_dims && cols == 1 && rows == 4) {
        set(VRotation3DQuat(a));
        return true;
    }
    if (two_dims && cols == 1 && rows == 3) {
        set(VRotation3DAxisAngle(a));
        return true;
    }
    if (two_dims && cols == 3 && rows == 3) {
        set(VTransform3DRot(a));
        return true;
    }
    a0 = a1 = a2 = 0.0;
    return false;
}

void VRotation3DEuler::set(const VRotation3DQuat& q)
{
    // k / u is half the sine of a1, and u is the squared norm, so the tests below work for a
    // quaternion of any length.
    const double k = q.x * q.y + q.z * q.w;
    const double u = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Near a1 = pi / 2 the rotation fixes only the sum a0 + a2, whose half has the tangent x / w;
    // the atan2 calls of the general case would get arguments close to zero. The quaternion (1, 0,
    // 0, 1) has k = 1 > 0.499 * 2 and gives (0, pi / 2, 0).
    if (k > 0.499 * u) {
        a0 = 2.0 * std::atan2(q.x, q.w);
        a1 = M_PI / 2.0;
        a2 = 0.0;
    } else if (k < -0.499 * u) {
        // Here only a0 - a2 is fixed, and x / w is minus the tangent of its half, hence the sign.
        a0 = -2.0 * std::atan2(q.x, q.w);
        a1 = -M_PI / 2.0;
        a2 = 0.0;
    } else {
        a0 = std::atan2(2 * q.w * q.y - 2 * q.x * q.z, q.x * q.x - q.y * q.y - q.z * q.z + q.w * q.w);
        // The branches above keep the argument within +-0.998, inside the domain of asin.
        a1 = std::asin(2 * k / u);
        a2 = std::atan2(2 * q.x * q.w - 2 * q.y * q.z, -q.x * q.x + q.y * q.y - q.z * q.z + q.w * q.w);
    }
}

void VRotation3DEuler::set(const VRotation3DAxisAngle& r)
{
    set(VRotation3DQuat(r));
}

void VRotation3DEuler::set(const VTransform3DRot& r)
{
    set(VRotation3DQuat(r));
}

void VRotation3DEuler::set(const VTransform3DEuc& t)
{
    set(VRotation3DQuat(VTransform3DRot(t)));
}

VRotation3DQuat VRotation3DEuler::to_quaternion() const
{
    // The product of the half-angle quaternions about y, z and x, in that order; it has unit
    // length.
    const double c0 = std::cos(a0 / 2), c1 = std::cos(a1 / 2), c2 = std::cos(a2 / 2);
    const double s0 = std::sin(a0 / 2), s1 = std::sin(a1 / 2), s2 = std::sin(a2 / 2);
    return VRotation3DQuat(c0 * c1 * c2 - s0 * s1 * s2, c0 * c1 * s2 + s0 * s1 * c2, c0 * s1 * s2 + s0 * c1 * c2,
                           c0 * s1 * c2 - s0 * c1 * s2);
}

VArray VRotation3DEuler::to_rotation_matrix() const
{
    return to_quaternion().to_rotation_matrix();
}

VRotation3DAxisAngle VRotation3DEuler::to_axis_angle() const
{
    return to_quaternion().to_axis_angle();
}

VTransform3DRot VRotation3DEuler::to_rotation_transformation() const
{
    return VTransform3DRot(to_rotation_matrix());
}

VTransform3DEuc VRotation3DEuler::to_euclidean_transformation() const
{
    return VTransform3DEuc(to_rotation_matrix(), VArray::ones_array(3, 1));
}

}  // namespace HLXVisionLib

/*
 * Turns the other rotation forms into a rotation vector and back, with the quaternion as the hub.
 * The conversions in set end in VRotation3DQuat::to_axis_angle, and the to_ methods go through
 * to_quaternion. A vector converted from another form is therefore at most 2 pi long, however many
 * turns its source stood for.
 */
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

namespace HLXVisionLib {

VRotation3DAxisAngle::VRotation3DAxisAngle(const VArray& a)
{
    set(a);
}

VRotation3DAxisAngle::VRotation3DAxisAngle(const VRotation3DQuat& q)
{
    set(q);
}

VRotation3DAxisAngle::VRotation3DAxisAngle(const VTransform3DRot& r)
{
    set(r);
}

VRotation3DAxisAngle::VRotation3DAxisAngle(const VTransform3DEuc& t)
{
    set(t);
}

bool VRotation3DAxisAngle::set(const VArray& a)
{
    const bool two_dims = a.inq_no_dims() <= 2;
    const unsigned int rows = a.inq_no_rows(), cols = a.inq_no_cols();
    // This shape has to be read directly: VRotation3DQuat hands three-element arrays back to this
    // class, so passing it on would recurse without end.
    if (two_dims && cols == 1 && rows == 3) {
        const double* d = a.inq_data_ptr();
        rx = d[0];
        ry = d[1];
        rz = d[2];
        return true;
    }
    // The result speaks for the shape alone, not for the values in the array.
    if (two_dims && ((cols == 1 && rows == 4) || (cols == 3 && rows == 3))) {
        set(VRotation3DQuat(a));
        return true;
    }
    rx = ry = rz = 0.0;
    return false;
}

void VRotation3DAxisAngle::set(const VRotation3DQuat& q)
{
    *this = q.to_axis_angle();
}

void VRotation3DAxisAngle::set(const VTransform3DRot& r)
{
    *this = VRotation3DQuat(r).to_axis_angle();
}

// The rotation part alone is taken; the translation is dropped.
void VRotation3DAxisAngle::set(const VTransform3DEuc& t)
{
    *this = VRotation3DQuat(VTransform3DRot(t)).to_axis_angle();
}

VRotation3DQuat VRotation3DAxisAngle::to_quaternion() const
{
    return VRotation3DQuat(*this);
}

VArray VRotation3DAxisAngle::to_rotation_matrix() const
{
    return to_quaternion().to_rotation_matrix();
}

VTransform3DRot VRotation3DAxisAngle::to_rotation_transformation() const
{
    return VTransform3DRot(to_rotation_matrix());
}

VTransform3DEuc VRotation3DAxisAngle::to_euclidean_transformation() const
{
    return VTransform3DEuc(to_rotation_matrix(), VArray(3, 1));
}

}  // namespace HLXVisionLib

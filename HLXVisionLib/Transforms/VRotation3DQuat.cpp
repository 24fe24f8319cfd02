/*
 * Holds the conversions that the rotation vector and Euler classes route through: vectors,
 * matrices and angles become (w, x, y, z), which is read back as a vector or a matrix. Elements
 * copied from an array are not normalised; to_axis_angle and to_rotation_matrix cancel the scale
 * themselves. The array and matrix overloads of set report a failure in their result.
 */
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DEuler.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include <cmath>

namespace HLXVisionLib {

VRotation3DQuat::VRotation3DQuat(double a0, double a1, double a2)
{
    *this = VRotation3DEuler(a0, a1, a2).to_quaternion();
}

VRotation3DQuat::VRotation3DQuat(const VArray& a)
{
    // A 3 x 3 matrix with elements that are not numbers has already overwritten the members when
    // set fails, so they are reset here.
    if (!set(a))
        *this = VRotation3DQuat();
}

VRotation3DQuat::VRotation3DQuat(const VRotation3DAxisAngle& r)
{
    set(r);
}

VRotation3DQuat::VRotation3DQuat(const VTransform3DRot& r)
{
    set(r);
}

VRotation3DQuat::VRotation3DQuat(const VTransform3DEuc& t)
{
    set(t.inq_rotation_matrix());
}

bool VRotation3DQuat::set(const VArray& a)
{
    const bool vector = a.inq_no_dims() <= 2 && (a.inq_is_column_vector() || a.inq_is_row_vector());
    if (vector && a.inq_no_elements() == 3) {
        set(VRotation3DAxisAngle(a));
        return true;
    }
    if (vector && a.inq_no_elements() == 4) {
        const double* d = a.inq_data_ptr();
        w = d[0];
        x = d[1];
        y = d[2];
        z = d[3];
        return true;
    }
    if (a.inq_no_dims() <= 2 && a.inq_no_rows() == 3 && a.inq_no_cols() == 3)
        return set(VTransform3DRot(a));
    VWarn("VRotation3DQuat::set(VArray) -- input array is not correct size\n");
    return false;
}

void VRotation3DQuat::set(const VRotation3DAxisAngle& r)
{
    const double t2 = r.rx * r.rx + r.ry * r.ry + r.rz * r.rz;
    if (t2 > 0.0) {
        const double t = std::sqrt(t2);
        // The division by t makes the axis a unit vector in the same step. (0, 0, pi) gives s = 1
        // / pi and the quaternion (0, 0, 0, 1).
        const double s = std::sin(t / 2.0) / t;
        w = std::cos(t / 2.0);
        x = r.rx * s;
        y = r.ry * s;
        z = r.rz * s;
    } else {
        // A zero vector, or one so short that t2 underflows, would divide by zero above; sin(t /
        // 2) / t tends to 1 / 2.
        w = 1.0;
        x = r.rx * 0.5;
        y = r.ry * 0.5;
        z = r.rz * 0.5;
    }
}

bool VRotation3DQuat::set(const VTransform3DRot& r)
{
    const VArray R = r.inq_rotation_matrix();
    auto e = [&R](unsigned int i, unsigned int j) { return R.inq_new(i, j); };
    const double r00 = e(0, 0), r11 = e(1, 1), r22 = e(2, 2);
    // Negative squares become 0; a value that is not a number stays one.
    auto root = [](double v) { return std::sqrt(v < 0.0 ? 0.0 : v); };
    // For a rotation matrix these are the magnitudes of the components: 1 + r00 + r11 + r22 is 4
    // w^2, for example. The signs are still open.
    double qw = root((1 + r00 + r11 + r22) / 4);
    double qx = root((1 + r00 - r11 - r22) / 4);
    double qy = root((1 - r00 + r11 - r22) / 4);
    double qz = root((1 - r00 - r11 + r22) / 4);
    bool ok = true;
    // The largest component stays positive, and the others take their signs from elements that
    // hold their product with it: r21 - r12 = 4 w x, r10 + r01 = 4 x y. Using a small component
    // instead would read signs from rounding noise. A half turn about z, diag(-1, -1, 1), gives
    // magnitudes (0, 0, 0, 1) and takes the qz case.
    if (qw >= qx && qw >= qy && qw >= qz) {
        qx *= VSign(e(2, 1) - e(1, 2));
        qy *= VSign(e(0, 2) - e(2, 0));
        qz *= VSign(e(1, 0) - e(0, 1));
    } else if (qx >= qw && qx >= qy && qx >= qz) {
        qw *= VSign(e(2, 1) - e(1, 2));
        qy *= VSign(e(1, 0) + e(0, 1));
        qz *= VSign(e(0, 2) + e(2, 0));
    } else if (qy >= qw && qy >= qx && qy >= qz) {
        qw *= VSign(e(0, 2) - e(2, 0));
        qx *= VSign(e(1, 0) + e(0, 1));
        qz *= VSign(e(2, 1) + e(1, 2));
    } else if (qz >= qw && qz >= qx && qz >= qy) {
        qw *= VSign(e(1, 0) - e(0, 1));
        qx *= VSign(e(2, 0) + e(0, 2));
        qy *= VSign(e(2, 1) + e(1, 2));
    } else {
        // Comparisons with a value that is not a number are false, so such a matrix ends up here.
        // The members are still written below.
        VWarn("VRotation3DQuat::set -- Problem\n");
        ok = false;
    }
    const double n = qw * qw + qx * qx + qy * qy + qz * qz;
    w = qw / n;
    x = qx / n;
    y = qy / n;
    z = qz / n;
    return ok;
}

bool VRotation3DQuat::set(const VTransform3DEuc& t)
{
    return set(VTransform3DRot(t));
}

VRotation3DAxisAngle VRotation3DQuat::to_axis_angle() const
{
    const double n2 = x * x + y * y + z * z;
    if (n2 > 0.0) {
        const double n = std::sqrt(n2);
        // n and w share the quaternion's scale, so atan2 needs no unit length. The angle runs from
        // 0 to 2 pi: (-1, 0, 0, 1) gives 2 * 3 pi / 4 = 3 pi / 2 about z, not the equivalent -pi /
        // 2.
        const double f = 2.0 * std::atan2(n, w) / n;
        return VRotation3DAxisAngle(x * f, y * f, z * f);
    }
    // The small-angle limit of the factor at w = 1, which avoids dividing by a zero n.
    return VRotation3DAxisAngle(x * 2.0, y * 2.0, z * 2.0);
}

VArray VRotation3DQuat::to_rotation_matrix() const
{
    const double n = w * w + x * x + y * y + z * z;
    // The elements are quadratic in the quaternion, so dividing by the squared norm n cancels its
    // scale. They are listed row by row, the order in which the loop fills the array.
    const double m[9] = {w * w + x * x - y * y - z * z, 2 * x * y - 2 * w * z,         2 * w * y + 2 * x * z,
                         2 * w * z + 2 * x * y,         w * w - x * x + y * y - z * z, 2 * y * z - 2 * w * x,
                         2 * x * z - 2 * w * y,         2 * w * x + 2 * y * z,         w * w - x * x - y * y + z * z};
    VArray R(3, 3);
    for (unsigned int i = 0; i < 9; ++i)
        R.inq_data_ptr()[i] = m[i] / n;
    return R;
}

VTransform3DRot VRotation3DQuat::to_rotation_transformation() const
{
    return VTransform3DRot(to_rotation_matrix());
}

VTransform3DEuc VRotation3DQuat::to_euclidean_transformation() const
{
    return VTransform3DEuc(to_rotation_matrix(), VArray(3, 1));
}

}  // namespace HLXVisionLib

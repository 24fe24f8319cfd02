// VRotation3DQuat: a rotation of space as a quaternion (w, x, y, z), w the
// scalar part. It is not kept normalised: the matrix is divided by the
// squared norm, so every non-zero multiple stands for the same rotation.
// A zero quaternion is not guarded.
#pragma once

namespace HLXVisionLib {

class VArray;
class VRotation3DAxisAngle;
class VTransform3DEuc;
class VTransform3DRot;

class VRotation3DQuat
{
public:
    // (1, 0, 0, 0), the identity.
    VRotation3DQuat() = default;
    VRotation3DQuat(double qw, double qx, double qy, double qz) : w(qw), x(qx), y(qy), z(qz) {}
    // The quaternion of the Euler angles (VRotation3DEuler).
    VRotation3DQuat(double a0, double a1, double a2);
    // See set(const VArray&); a refused array leaves the identity.
    explicit VRotation3DQuat(const VArray& a);
    explicit VRotation3DQuat(const VRotation3DAxisAngle& r);
    explicit VRotation3DQuat(const VTransform3DRot& r);
    explicit VRotation3DQuat(const VTransform3DEuc& t);

    // By the shape: three elements are a rotation vector (a 1 x 3 row reads
    // as the zero vector), four are copied as (w, x, y, z), a 3 x 3 array is
    // a rotation matrix. Anything else warns, keeps the quaternion and
    // gives false.
    bool set(const VArray& a);
    void set(const VRotation3DAxisAngle& r);
    // From the rotation matrix; false, with a warning, when its elements
    // are not numbers.
    bool set(const VTransform3DRot& r);
    bool set(const VTransform3DEuc& t);

    VRotation3DAxisAngle to_axis_angle() const;
    // The 3 x 3 matrix, divided by the squared norm.
    VArray to_rotation_matrix() const;
    VTransform3DRot to_rotation_transformation() const;
    // With zero translation.
    VTransform3DEuc to_euclidean_transformation() const;

    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

}  // namespace HLXVisionLib

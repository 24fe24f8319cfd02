// VRotation3DEuler: a rotation of space as three angles (a0, a1, a2),
// R = Ry(a0) Rz(a1) Rx(a2) on column vectors: a2 about x first, then a1
// about z, then a0 about y. Every conversion goes through the quaternion;
// within about 3.6 degrees of a1 = +-pi/2 the angle a2 folds into a0.
#pragma once

namespace HLXVisionLib {

class VArray;
class VRotation3DAxisAngle;
class VRotation3DQuat;
class VTransform3DEuc;
class VTransform3DRot;

class VRotation3DEuler
{
public:
    VRotation3DEuler() = default;
    VRotation3DEuler(double r0, double r1, double r2) : a0(r0), a1(r1), a2(r2) {}
    explicit VRotation3DEuler(const VArray& a);
    explicit VRotation3DEuler(const VRotation3DQuat& q);
    explicit VRotation3DEuler(const VRotation3DAxisAngle& r);
    explicit VRotation3DEuler(const VTransform3DRot& r);
    explicit VRotation3DEuler(const VTransform3DEuc& t);

    // A 4 x 1 column is a quaternion, a 3 x 1 column a rotation vector, a
    // 3 x 3 array a rotation matrix; anything else sets (0, 0, 0) and gives
    // false.
    bool set(const VArray& a);
    void set(const VRotation3DQuat& q);
    void set(const VRotation3DAxisAngle& r);
    void set(const VTransform3DRot& r);
    void set(const VTransform3DEuc& t);

    VRotation3DQuat to_quaternion() const;
    VArray to_rotation_matrix() const;
    VRotation3DAxisAngle to_axis_angle() const;
    VTransform3DRot to_rotation_transformation() const;
    // The rotation with the translation (1, 1, 1).
    VTransform3DEuc to_euclidean_transformation() const;

    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

}  // namespace HLXVisionLib

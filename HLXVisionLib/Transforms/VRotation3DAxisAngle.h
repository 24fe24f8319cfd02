// VRotation3DAxisAngle: a rotation of space as a rotation vector (rx, ry,
// rz): its direction is the axis and its length the angle in radians.
#pragma once

namespace HLXVisionLib {

class VArray;
class VRotation3DQuat;
class VTransform3DEuc;
class VTransform3DRot;

class VRotation3DAxisAngle
{
public:
    VRotation3DAxisAngle() = default;
    VRotation3DAxisAngle(double x, double y, double z) : rx(x), ry(y), rz(z) {}
    explicit VRotation3DAxisAngle(const VArray& a);
    explicit VRotation3DAxisAngle(const VRotation3DQuat& q);
    explicit VRotation3DAxisAngle(const VTransform3DRot& r);
    explicit VRotation3DAxisAngle(const VTransform3DEuc& t);

    // A 3 x 1 column is the vector itself; a 4 x 1 column (a quaternion)
    // and a 3 x 3 matrix are converted; anything else sets the zero vector
    // and gives false.
    bool set(const VArray& a);
    void set(const VRotation3DQuat& q);
    void set(const VTransform3DRot& r);
    void set(const VTransform3DEuc& t);

    VRotation3DQuat to_quaternion() const;
    VArray to_rotation_matrix() const;
    VTransform3DRot to_rotation_transformation() const;
    // With zero translation.
    VTransform3DEuc to_euclidean_transformation() const;

    double rx = 0.0;
    double ry = 0.0;
    double rz = 0.0;
};

}  // namespace HLXVisionLib

/*
 * Moves a rotation between its matrix and a quaternion vector, and carries derivatives from the
 * matrix to the quaternion by the chain rule. Reading and writing the variables both record the
 * quaternion that inq_gradients later uses. The Jacobian is static because the rigid transform
 * parameter uses it too.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DRot.h"

#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

namespace HLXVisionLib {

VArray VOptNonLinParam3DRot::rotation_jacobian(const double q[4])
{
    const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    // Divides every entry below, so q must not be all zero.
    const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
    const VArray R = VRotation3DQuat(q0, q1, q2, q3).to_rotation_matrix();
    // The derivatives of the unnormalised matrix N(q), row by row.
    const double dN[4][9] = {{q0, -q3, q2, q3, q0, -q1, -q2, q1, q0},
                             {q1, q2, q3, q2, -q1, -q0, q3, q0, -q1},
                             {-q2, q1, q0, q1, q2, q3, -q0, q3, -q2},
                             {-q3, -q0, q1, q0, -q3, q2, q1, q2, q3}};
    VArray J(4, 9);
    // Quotient rule on N / n: the derivative of n is 2 q_a, and N / n is R itself. For q = (1, 0,
    // 0, 0), J(1, 5) is -2; for (2, 0, 0, 0) it is 2 * -2 / 4 = -1, so the quaternion must be
    // passed unnormalised.
    for (unsigned int a = 0; a < 4; ++a)
        for (unsigned int k = 0; k < 9; ++k)
            *J.inq_data_ptr(a, k) = (2.0 * dN[a][k] - 2.0 * q[a] * R.inq_data_ptr()[k]) / n;
    return J;
}

VArray VOptNonLinParam3DRot::inq_variables()
{
    const VRotation3DQuat q(*member);
    quaternion[0] = q.w;
    quaternion[1] = q.x;
    quaternion[2] = q.y;
    quaternion[3] = q.z;
    return VArray(quaternion, 4u);
}

void VOptNonLinParam3DRot::update(const VArray& variables)
{
    if (variables.inq_no_elements() < 4)
        return;
    const double* v = variables.inq_data_ptr();
    for (int i = 0; i < 4; ++i)
        quaternion[i] = v[i];
    member->set(VRotation3DQuat(v[0], v[1], v[2], v[3]).to_rotation_matrix());
}

VArray VOptNonLinParam3DRot::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() != 9)
        return VArray();
    return rotation_jacobian(quaternion) * VArray(gradient.inq_data_ptr(), 9u);
}

void VOptNonLinParam3DRot::inq_opt_param(void* out)
{
    static_cast<VTransform3DRot*>(out)->set(*member);
}

}  // namespace HLXVisionLib

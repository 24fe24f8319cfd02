// VOptNonLinParam3DRot: a rotation as the four free variables of a
// quaternion (scalar first), not normalised: the member's matrix is the
// quaternion's divided by its squared norm, so every value the minimiser
// tries is a proper rotation. The handed-over gradient is the 3 x 3
// derivative with respect to the matrix.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VTransform3DRot;

class VOptNonLinParam3DRot : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParam3DRot(VTransform3DRot* member) : member(member) {}
    unsigned int inq_no_variables() const override { return 4; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The 4 x 9 Jacobian of the matrix, at the quaternion last read or
    // written, times the nine derivatives row by row; a gradient of another
    // count gives an empty array.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 11; }
    void inq_opt_param(void* out) override;

    // Row a holds the derivatives of the nine elements of R = N(q) / |q|^2,
    // row by row, with respect to q_a.
    static VArray rotation_jacobian(const double q[4]);

private:
    VTransform3DRot* member;
    double quaternion[4] = {1.0, 0.0, 0.0, 0.0};
};

}  // namespace HLXVisionLib

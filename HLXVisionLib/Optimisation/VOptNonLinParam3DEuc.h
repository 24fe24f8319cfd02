// VOptNonLinParam3DEuc: a rigid transform as seven free variables, a
// quaternion (scalar first, not normalised) and the translation. The
// handed-over gradient is a 3 x 4 matrix: the derivative with respect to R
// in the first three columns, with respect to t in the fourth.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VTransform3DEuc;

class VOptNonLinParam3DEuc : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParam3DEuc(VTransform3DEuc* member) : member(member) {}
    unsigned int inq_no_variables() const override { return 7; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The rotation Jacobian (VOptNonLinParam3DRot) at the quaternion last
    // read or written for the first four, the translation derivatives for
    // the last three; a gradient of another count gives an empty array.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 8; }
    void inq_opt_param(void* out) override;

private:
    VTransform3DEuc* member;
    double quaternion[4] = {1.0, 0.0, 0.0, 0.0};
};

}  // namespace HLXVisionLib

// VOptNonLinParamProportions: a K x 1 column of positive proportions that
// sum to 1 through K - 1 free variables v_k = ln(p_k / p_0); the member is
// the soft-max of (0, v_1, ..., v_(K-1)).
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamProportions : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParamProportions(VArray* member) : member(member) {}
    unsigned int inq_no_variables() const override;
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // Rows 1 .. K-1 of the soft-max Jacobian times the handed-over K x 1
    // derivative with respect to the proportions.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 5; }
    void inq_opt_param(void* out) override;

private:
    VArray* member;
};

}  // namespace HLXVisionLib

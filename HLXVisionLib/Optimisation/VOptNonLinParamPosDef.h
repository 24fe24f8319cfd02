// VOptNonLinParamPosDef: a symmetric positive definite D x D member through
// the lower triangle of its Cholesky factor L (member = L L^T), row by row,
// D (D + 1) / 2 free variables: every variable value gives a symmetric
// positive semi-definite member.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamPosDef : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParamPosDef(VArray* member) : member(member) {}
    unsigned int inq_no_variables() const override;
    // Refreshes the kept factor from the member.
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The handed-over D x D derivative G with respect to the member mapped
    // to the factor: (G + G^T) L, lower triangle row by row.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 6; }
    void inq_opt_param(void* out) override;

private:
    VArray* member;
    VArray factor;
};

}  // namespace HLXVisionLib

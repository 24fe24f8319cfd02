// VOptNonLinParamDouble: one double member as one free variable; a weight
// w adds w times its square to the cost.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamDouble : public VOptNonLinParamBase
{
public:
    VOptNonLinParamDouble(double* member, double lambda) : member(member), lambda(lambda) {}

    unsigned int inq_no_variables() const override { return 1; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    void update(const double* variables, unsigned int n) override;
    // The handed-over derivative plus 2 w times the member.
    VArray inq_gradients() override;
    bool copy_gradients(double* out) override;
    double inq_regularisation_cost() override { return lambda * *member * *member; }
    int inq_param_type() const override { return 0; }
    void inq_opt_param(void* out) override { *static_cast<double*>(out) = *member; }

private:
    double* member;
    double lambda;
};

}  // namespace HLXVisionLib

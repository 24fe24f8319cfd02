// VOptNonLinParamDoublePtr: n consecutive doubles as n free variables; a
// weight w adds w times the sum of their squares to the cost.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamDoublePtr : public VOptNonLinParamBase
{
public:
    VOptNonLinParamDoublePtr(double* member, int n, double lambda)
        : member(member), n(n > 0 ? static_cast<unsigned int>(n) : 0u), lambda(lambda)
    {
    }
    unsigned int inq_no_variables() const override { return n; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    void update(const double* variables, unsigned int count) override;
    // The handed-over derivatives plus 2 w times the members.
    VArray inq_gradients() override;
    bool copy_gradients(double* out) override;
    double inq_regularisation_cost() override;
    int inq_param_type() const override { return 3; }
    // Copies the n doubles.
    void inq_opt_param(void* out) override;

private:
    double* member;
    unsigned int n;
    double lambda;
};

}  // namespace HLXVisionLib

// VOptNonLinParamDoubleConstrained: a double member held inside the open
// interval (lo, hi) through the logistic map member = lo + (hi - lo) /
// (1 + e^-v) of its free variable v.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamDoubleConstrained : public VOptNonLinParamBase
{
public:
    VOptNonLinParamDoubleConstrained(double* member, double lo, double hi) : member(member), lo(lo), hi(hi) {}
    unsigned int inq_no_variables() const override { return 1; }
    // -ln((hi - lo) / (member - lo) - 1).
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The handed-over derivative times (hi - lo) e^-v / (1 + e^-v)^2.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 2; }
    void inq_opt_param(void* out) override { *static_cast<double*>(out) = *member; }

private:
    // The variable last written while the member still holds what it gave,
    // else the variable read back from the member (which saturates at the
    // bounds for large variables).
    double variable() const;

    double* member;
    double lo;
    double hi;
    double written_variable = 0.0;
    double written_member = 0.0;
    bool written = false;
};

}  // namespace HLXVisionLib

// VOptNonLinParamDoublePos: a positive double member through the free
// variable v = sqrt(member); member = v^2 keeps it positive for every v.
// The minimiser may take v below 0, so the kind keeps the variable it last
// wrote: the member alone cannot tell v from -v.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamDoublePos : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParamDoublePos(double* member) : member(member) {}
    unsigned int inq_no_variables() const override { return 1; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The handed-over derivative times 2 v, v the variable last read or
    // written.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 1; }
    void inq_opt_param(void* out) override { *static_cast<double*>(out) = *member; }

private:
    double* member;
    double variable = 0.0;
    bool variable_known = false;
};

}  // namespace HLXVisionLib

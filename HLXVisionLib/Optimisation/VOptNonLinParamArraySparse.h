// VOptNonLinParamArraySparse: every element of an array member as a free
// variable scaled by s (variable = s * element), for the orthant-wise
// minimiser, whose L1 penalty on the variables thus weighs the elements by
// s. It carries the sparse mark and shares the array kind's code.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamArraySparse : public VOptNonLinParamBase
{
public:
    VOptNonLinParamArraySparse(VArray* member, double scale) : member(member), scale(scale) { sparse = true; }
    unsigned int inq_no_variables() const override { return member->inq_no_elements(); }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // The handed-over derivative divided by the scale.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 4; }
    void inq_opt_param(void* out) override;

private:
    VArray* member;
    double scale;
};

}  // namespace HLXVisionLib

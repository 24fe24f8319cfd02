// VOptNonLinParam2DSim: a similarity transform as four free variables:
// angle, scale, x offset, y offset.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VTransform2DSim;

class VOptNonLinParam2DSim : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParam2DSim(VTransform2DSim* member) : member(member) {}
    unsigned int inq_no_variables() const override { return 4; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // Four handed-over values are the derivatives with respect to the four
    // variables; anything else is the derivative with respect to the 2 x 3
    // matrix (s cos, -s sin, x; s sin, s cos, y) row by row, mapped through
    // its Jacobian.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 9; }
    void inq_opt_param(void* out) override;

private:
    VTransform2DSim* member;
};

}  // namespace HLXVisionLib

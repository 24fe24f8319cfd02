// VOptNonLinParamIntrinsic: camera intrinsics as five free variables, fx,
// fy, cx, cy, s; the handed-over gradient is with respect to the same five.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VIntrinsic;

class VOptNonLinParamIntrinsic : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParamIntrinsic(VIntrinsic* member) : member(member) {}
    unsigned int inq_no_variables() const override { return 5; }
    VArray inq_variables() override;
    void update(const VArray& variables) override;
    // Five handed-over values, as they are; any other count gives an empty
    // array (numerical differences).
    VArray inq_gradients() override;
    int inq_param_type() const override { return 7; }
    void inq_opt_param(void* out) override;

private:
    VIntrinsic* member;
};

}  // namespace HLXVisionLib

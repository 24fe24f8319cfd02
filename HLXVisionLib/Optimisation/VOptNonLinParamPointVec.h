// VOptNonLinParamPointVec: a point list as 2N free variables, the x
// coordinates in point order, then the y coordinates.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VPoint2DVec;

class VOptNonLinParamPointVec : public VOptNonLinParamBase
{
public:
    explicit VOptNonLinParamPointVec(VPoint2DVec* member) : member(member) {}
    unsigned int inq_no_variables() const override;
    VArray inq_variables() override;
    // Every point rebuilt, set, from the two halves.
    void update(const VArray& variables) override;
    // The handed-over 2 x N derivative (x row, then y row) as it is.
    VArray inq_gradients() override;
    int inq_param_type() const override { return 10; }
    void inq_opt_param(void* out) override;

private:
    VPoint2DVec* member;
};

}  // namespace HLXVisionLib

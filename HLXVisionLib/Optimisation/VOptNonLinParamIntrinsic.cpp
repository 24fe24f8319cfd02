/*
 * Moves five camera values between the member and a column in one fixed order, which reading,
 * writing and the gradient must share. No transform or penalty applies, so a stored gradient is
 * returned unchanged.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamIntrinsic.h"

#include "HLXVisionLib/Transforms/VIntrinsic.h"

namespace HLXVisionLib {

VArray VOptNonLinParamIntrinsic::inq_variables()
{
    const double v[5] = {member->fx, member->fy, member->cx, member->cy, member->s};
    return VArray(v, 5u);
}

void VOptNonLinParamIntrinsic::update(const VArray& variables)
{
    // A short column is refused whole, so the camera is never partly updated.
    if (variables.inq_no_elements() < 5)
        return;
    const double* v = variables.inq_data_ptr();
    member->set(v[0], v[1], v[2], v[3], v[4]);
}

VArray VOptNonLinParamIntrinsic::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() != 5)
        return VArray();
    return VArray(gradient.inq_data_ptr(), 5u);
}

void VOptNonLinParamIntrinsic::inq_opt_param(void* out)
{
    *static_cast<VIntrinsic*>(out) = *member;
}

}  // namespace HLXVisionLib

/*
 * Optimises a matrix through its triangular factor, which is kept between calls because the
 * gradient is taken with respect to it. Reading the variables or updating them sets that factor;
 * the gradient computes it only when the kept one has another row count.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamPosDef.h"

namespace HLXVisionLib {

unsigned int VOptNonLinParamPosDef::inq_no_variables() const
{
    const unsigned int D = member->inq_no_rows();
    return D * (D + 1) / 2;
}

VArray VOptNonLinParamPosDef::inq_variables()
{
    factor = member->inq_cholesky();
    if (factor.inq_is_empty())
        return VArray();
    return factor.inq_reshape_lower_triangular_to_column();
}

void VOptNonLinParamPosDef::update(const VArray& variables)
{
    const unsigned int n = inq_no_variables();
    if (n == 0 || variables.inq_no_elements() < n)
        return;
    // The factor is kept just as the variables gave it, including a negative diagonal entry that
    // the product no longer shows.
    factor = VArray(variables.inq_data_ptr(), n).inq_reshape_to_lower_triangular();
    *member = factor * factor.inq_transpose();
}

VArray VOptNonLinParamPosDef::inq_gradients()
{
    const unsigned int D = member->inq_no_rows();
    if (!gradient_set || D == 0 || gradient.inq_no_elements() < D * D)
        return VArray();
    if (factor.inq_no_rows() != D)
        factor = member->inq_cholesky();
    // An empty factor, from a member that could not be factorised, ends here without a gradient.
    if (factor.inq_no_rows() != D)
        return VArray();
    VArray G(gradient.inq_data_ptr(), D, D);
    // L enters the product twice, hence G plus its transpose: for D = 1, G = 3 and L = 2 this is 6
    // * 2 = 12, the same as 3 * 2L.
    const VArray dL = (G + G.inq_transpose()) * factor;
    return dL.inq_reshape_lower_triangular_to_column();
}

void VOptNonLinParamPosDef::inq_opt_param(void* out)
{
    VArray* target = static_cast<VArray*>(out);
    if (target != member)
        *target = *member;
}

}  // namespace HLXVisionLib

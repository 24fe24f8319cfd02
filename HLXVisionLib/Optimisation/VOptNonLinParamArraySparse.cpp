/*
 * Multiplies an array's elements by a scale on the way to the minimiser and divides by it on the
 * way back, so the scale must not be zero. The L1 term is not added to the gradient here, as
 * liblbfgs accounts for it itself.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamArraySparse.h"

#include <algorithm>

namespace HLXVisionLib {

VArray VOptNonLinParamArraySparse::inq_variables()
{
    const unsigned int n = member->inq_no_elements();
    if (n == 0)
        return VArray();
    VArray v(member->inq_data_ptr(), n);
    v *= scale;
    return v;
}

void VOptNonLinParamArraySparse::update(const VArray& variables)
{
    const unsigned int n = std::min(member->inq_no_elements(), variables.inq_no_elements());
    double* m = member->inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        m[i] = variables.inq_data_ptr()[i] / scale;
}

VArray VOptNonLinParamArraySparse::inq_gradients()
{
    const unsigned int n = member->inq_no_elements();
    if (!gradient_set || gradient.inq_no_elements() < n || n == 0)
        return VArray();
    VArray g(gradient.inq_data_ptr(), n);
    // Chain rule for element = variable / scale: with scale 4, an element of 0.5 is the variable
    // 2, and a derivative of 8 becomes 2.
    for (unsigned int i = 0; i < n; ++i)
        g.inq_data_ptr()[i] /= scale;
    return g;
}

void VOptNonLinParamArraySparse::inq_opt_param(void* out)
{
    VArray* target = static_cast<VArray*>(out);
    if (target != member)
        *target = *member;
}

}  // namespace HLXVisionLib

/*
 * Copies an array's elements to and from the variable vector and supplies the squared penalty
 * together with its derivative. Both penalty parts read the member's current elements, so they
 * agree with each other only if update has written the candidate values before either is asked
 * for. The member is never resized here; copies stop at the shorter length.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamArray.h"

#include <algorithm>

namespace HLXVisionLib {

VArray VOptNonLinParamArray::inq_variables()
{
    const unsigned int n = member->inq_no_elements();
    if (n == 0)
        return VArray();
    return VArray(member->inq_data_ptr(), n);
}

void VOptNonLinParamArray::update(const VArray& variables)
{
    const unsigned int n = std::min(member->inq_no_elements(), variables.inq_no_elements());
    std::copy(variables.inq_data_ptr(), variables.inq_data_ptr() + n, member->inq_data_ptr());
}

void VOptNonLinParamArray::update(const double* variables, unsigned int n)
{
    std::copy(variables, variables + std::min(member->inq_no_elements(), n), member->inq_data_ptr());
}

bool VOptNonLinParamArray::copy_gradients(double* out)
{
    const unsigned int n = member->inq_no_elements();
    // On false, out is left untouched. A gradient longer than the member is accepted and its tail
    // ignored.
    if (!gradient_set || n == 0 || gradient.inq_no_elements() < n)
        return false;
    const double* g = gradient.inq_data_ptr();
    const double* m = member->inq_data_ptr();
    // The second term is the derivative of inq_regularisation_cost and must change with it: with
    // lambda 0.5 and an element of 3, the cost is 4.5 and the term 3.
    for (unsigned int i = 0; i < n; ++i)
        out[i] = g[i] + 2.0 * lambda * m[i];
    return true;
}

VArray VOptNonLinParamArray::inq_gradients()
{
    const unsigned int n = member->inq_no_elements();
    VArray g(n, 1);
    return n > 0 && copy_gradients(g.inq_data_ptr()) ? g : VArray();
}

double VOptNonLinParamArray::inq_regularisation_cost()
{
    if (lambda == 0.0)
        return 0.0;
    const unsigned int n = member->inq_no_elements();
    const double* m = member->inq_data_ptr();
    double s = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        s += m[i] * m[i];
    return lambda * s;
}

void VOptNonLinParamArray::inq_opt_param(void* out)
{
    VArray* target = static_cast<VArray*>(out);
    if (target != member)
        *target = *member;
}

}  // namespace HLXVisionLib

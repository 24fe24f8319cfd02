/*
 * Treats a run of doubles owned elsewhere as the variables themselves, copying them in and out
 * without a transform. The penalty and its derivative read the same live values, so cost and
 * gradient agree only while the members stay unchanged between the two calls.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePtr.h"

#include <algorithm>

namespace HLXVisionLib {

VArray VOptNonLinParamDoublePtr::inq_variables()
{
    if (n == 0)
        return VArray();
    return VArray(member, n);
}

void VOptNonLinParamDoublePtr::update(const VArray& variables)
{
    // A shorter input changes just the leading members and a longer one has its tail ignored.
    const unsigned int m = std::min(n, variables.inq_no_elements());
    std::copy(variables.inq_data_ptr(), variables.inq_data_ptr() + m, member);
}

void VOptNonLinParamDoublePtr::update(const double* variables, unsigned int count)
{
    std::copy(variables, variables + std::min(n, count), member);
}

bool VOptNonLinParamDoublePtr::copy_gradients(double* out)
{
    // Too few stored derivatives count as no gradient; surplus ones are ignored.
    if (!gradient_set || n == 0 || gradient.inq_no_elements() < n)
        return false;
    const double* g = gradient.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        out[i] = g[i] + 2.0 * lambda * member[i];
    return true;
}

VArray VOptNonLinParamDoublePtr::inq_gradients()
{
    if (n == 0)
        return VArray();
    // The column is allocated first so that copy_gradients can fill it directly, and it is dropped
    // if that call refuses.
    VArray g(n, 1);
    return copy_gradients(g.inq_data_ptr()) ? g : VArray();
}

double VOptNonLinParamDoublePtr::inq_regularisation_cost()
{
    double s = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        s += member[i] * member[i];
    return lambda * s;
}

void VOptNonLinParamDoublePtr::inq_opt_param(void* out)
{
    double* target = static_cast<double*>(out);
    // std::copy must not be given a destination that starts inside its source range, so copying
    // onto the member itself is skipped.
    if (target != member)
        std::copy(member, member + n, target);
}

}  // namespace HLXVisionLib

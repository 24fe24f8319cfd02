/*
 * Uses the member directly as its own variable, so its gradient needs no chain rule, only the
 * slope of the penalty. The array form of the gradient is built on copy_gradients, which alone
 * decides whether there is one.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamDouble.h"

namespace HLXVisionLib {

VArray VOptNonLinParamDouble::inq_variables()
{
    return VArray(member, 1u);
}

void VOptNonLinParamDouble::update(const VArray& variables)
{
    if (variables.inq_no_elements() >= 1)
        *member = variables.inq_data_ptr()[0];
}

void VOptNonLinParamDouble::update(const double* variables, unsigned int n)
{
    if (n >= 1)
        *member = variables[0];
}

bool VOptNonLinParamDouble::copy_gradients(double* out)
{
    if (!gradient_set || gradient.inq_no_elements() < 1)
        return false;
    // A stored derivative of 1 with lambda 0.5 and member 3 gives 1 + 2 * 0.5 * 3 = 4.
    out[0] = gradient.inq_data_ptr()[0] + 2.0 * lambda * *member;
    return true;
}

VArray VOptNonLinParamDouble::inq_gradients()
{
    double g = 0.0;
    return copy_gradients(&g) ? VArray(&g, 1u) : VArray();
}

}  // namespace HLXVisionLib

/*
 * Converts between a bounded member and its unbounded variable, and scales the gradient by the
 * slope of that map. Update records both the variable and the member it produced, which later
 * reads and gradients use instead of inverting the map.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoubleConstrained.h"

#include <cmath>

namespace HLXVisionLib {

double VOptNonLinParamDoubleConstrained::variable() const
{
    if (written && *member == written_member)
        return written_variable;
    // With bounds 0 and 10, a member of 5 gives -ln(10 / 5 - 1) = 0.
    return -std::log((hi - lo) / (*member - lo) - 1.0);
}

VArray VOptNonLinParamDoubleConstrained::inq_variables()
{
    const double v = variable();
    return VArray(&v, 1u);
}

void VOptNonLinParamDoubleConstrained::update(const VArray& variables)
{
    if (variables.inq_no_elements() >= 1) {
        written_variable = variables.inq_data_ptr()[0];
        *member = lo + (hi - lo) / (1.0 + std::exp(-written_variable));
        written_member = *member;
        written = true;
    }
}

VArray VOptNonLinParamDoubleConstrained::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() < 1)
        return VArray();
    const double e = std::exp(-variable());
    // At variable 0, e is 1 and the slope is a quarter of the interval, 2.5 for bounds 0 and 10.
    const double g = gradient.inq_data_ptr()[0] * (hi - lo) * e / ((1.0 + e) * (1.0 + e));
    return VArray(&g, 1u);
}

}  // namespace HLXVisionLib

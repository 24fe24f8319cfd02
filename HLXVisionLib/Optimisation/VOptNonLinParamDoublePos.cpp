/*
 * Searches over a square root instead of the member itself. Reading, writing and differentiating
 * share the cached variable, so the gradient follows the sign last used.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePos.h"

#include <cmath>

namespace HLXVisionLib {

VArray VOptNonLinParamDoublePos::inq_variables()
{
    // This takes the non-negative root even after a negative variable was written, and the cache
    // changes with it.
    variable = std::sqrt(*member);
    variable_known = true;
    return VArray(&variable, 1u);
}

void VOptNonLinParamDoublePos::update(const VArray& variables)
{
    if (variables.inq_no_elements() >= 1) {
        variable = variables.inq_data_ptr()[0];
        variable_known = true;
        *member = variable * variable;
    }
}

VArray VOptNonLinParamDoublePos::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() < 1)
        return VArray();
    // A member changed behind the kind's back is read afresh.
    if (!variable_known || variable * variable != *member) {
        variable = std::sqrt(*member);
        variable_known = true;
    }
    // Variable -3 with a stored derivative of 2 gives -12; the root of the member, 3, would give
    // +12 and reverse the direction.
    const double g = gradient.inq_data_ptr()[0] * 2.0 * variable;
    return VArray(&g, 1u);
}

}  // namespace HLXVisionLib

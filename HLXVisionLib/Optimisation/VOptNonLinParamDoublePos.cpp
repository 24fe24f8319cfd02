#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePos.h"

#include <cmath>

namespace HLXVisionLib {

VArray VOptNonLinParamDoublePos::inq_variables()
{
    const double v = std::sqrt(*member);
    return VArray(&v, 1u);
}

void VOptNonLinParamDoublePos::update(const VArray& variables)
{
    if (variables.inq_no_elements() >= 1) {
        const double v = variables.inq_data_ptr()[0];
        *member = v * v;
    }
}

VArray VOptNonLinParamDoublePos::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() < 1)
        return VArray();
    const double g = gradient.inq_data_ptr()[0] * 2.0 * std::sqrt(*member);
    return VArray(&g, 1u);
}

}  // namespace HLXVisionLib

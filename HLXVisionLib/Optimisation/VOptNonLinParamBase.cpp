/*
 * Keeps the gradient handed over for a member and gives derived kinds fallbacks that turn the raw
 * pointer calls into array calls. Storing raises gradient_set, while clearing that flag leaves the
 * old values in place, so the flag and not the array tells whether a gradient is current.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

#include <algorithm>

namespace HLXVisionLib {

VOptNonLinParamBase::~VOptNonLinParamBase() = default;

void VOptNonLinParamBase::update_gradients(const VArray& g)
{
    gradient = g;
    gradient_set = true;
}

void VOptNonLinParamBase::update_gradients(const double* g, unsigned int n)
{
    if (n == 0) {
        update_gradients(VArray());
        return;
    }
    // Rows and columns are tested as well as the count: a 2 x 3 gradient also has 6 elements but
    // is not a 6 x 1 column.
    if (gradient.inq_no_elements() != n || gradient.inq_no_rows() != n || gradient.inq_no_cols() != 1)
        gradient = VArray(n, 1);
    std::copy(g, g + n, gradient.inq_data_ptr());
    gradient_set = true;
}

void VOptNonLinParamBase::update(const double* variables, unsigned int n)
{
    update(VArray(variables, n));
}

bool VOptNonLinParamBase::copy_gradients(double* out)
{
    const VArray g = inq_gradients();
    if (g.inq_is_empty())
        return false;
    const unsigned int n = std::min(inq_no_variables(), g.inq_no_elements());
    std::copy(g.inq_data_ptr(), g.inq_data_ptr() + n, out);
    return true;
}

}  // namespace HLXVisionLib

/*
 * Maps proportions to log ratios against the first one and back through a soft-max, which restores
 * the sum of 1 after each update. The gradient is computed from the proportions the member holds
 * now, so it belongs to the latest update.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamProportions.h"

#include <cmath>
#include <vector>

namespace HLXVisionLib {

unsigned int VOptNonLinParamProportions::inq_no_variables() const
{
    const unsigned int K = member->inq_no_elements();
    // The test keeps an empty member from wrapping the unsigned count round to a huge value.
    return K > 0 ? K - 1 : 0;
}

VArray VOptNonLinParamProportions::inq_variables()
{
    const unsigned int n = inq_no_variables();
    if (n == 0)
        return VArray();
    const double* p = member->inq_data_ptr();
    VArray v(n, 1);
    // Proportions 0.25 and 0.75 give the single variable ln 3; the first proportion must not be
    // zero, as it is the divisor.
    for (unsigned int k = 0; k < n; ++k)
        v.inq_data_ptr()[k] = std::log(p[k + 1] / p[0]);
    return v;
}

void VOptNonLinParamProportions::update(const VArray& variables)
{
    const unsigned int K = member->inq_no_elements();
    if (K == 0 || variables.inq_no_elements() < K - 1)
        return;
    // Soft-max with the largest exponent taken off first.
    std::vector<double> z(K, 0.0);
    // Starting at 0 counts the fixed first exponent in the maximum. After the subtraction no
    // exponent is above 0 and the largest is exactly 0, so exp cannot overflow and the sum is at
    // least 1 for finite variables.
    double m = 0.0;
    for (unsigned int k = 1; k < K; ++k) {
        z[k] = variables.inq_data_ptr()[k - 1];
        if (z[k] > m)
            m = z[k];
    }
    double s = 0.0;
    for (double& e : z) {
        e = std::exp(e - m);
        s += e;
    }
    double* p = member->inq_data_ptr();
    for (unsigned int k = 0; k < K; ++k)
        p[k] = z[k] / s;
}

VArray VOptNonLinParamProportions::inq_gradients()
{
    const unsigned int K = member->inq_no_elements();
    if (!gradient_set || K < 2 || gradient.inq_no_elements() < K)
        return VArray();
    // J(i, j) = p_i ([i = j] - p_j): row i times g is p_i (g_i - p . g).
    const double* p = member->inq_data_ptr();
    const double* g = gradient.inq_data_ptr();
    // With p = (0.25, 0.75) and g = (1, 3), pg is 2.5 and the one output is 0.75 * (3 - 2.5) =
    // 0.375.
    double pg = 0.0;
    for (unsigned int j = 0; j < K; ++j)
        pg += p[j] * g[j];
    VArray out(K - 1, 1);
    for (unsigned int i = 1; i < K; ++i)
        out.inq_data_ptr()[i - 1] = p[i] * (g[i] - pg);
    return out;
}

void VOptNonLinParamProportions::inq_opt_param(void* out)
{
    VArray* target = static_cast<VArray*>(out);
    if (target != member)
        *target = *member;
}

}  // namespace HLXVisionLib

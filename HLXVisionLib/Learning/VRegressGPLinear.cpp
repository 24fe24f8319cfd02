/*
 * Gives the Gaussian process its dot-product kernel; the sum stops at the shorter column, so
 * columns (1, 2) and (1, 3) give 1 + 6 = 7.
 */
#include "HLXVisionLib/Learning/VRegressGPLinear.h"

namespace HLXVisionLib {

VRegressGPLinear::VRegressGPLinear() : VRegressGPBase(true) {}

VRegressGPLinear::~VRegressGPLinear() = default;

double VRegressGPLinear::compute_kernel_element(const VArray& a, const VArray& b) const
{
    const unsigned int n = a.inq_no_elements() < b.inq_no_elements() ? a.inq_no_elements() : b.inq_no_elements();
    double s = 0;
    for (unsigned int i = 0; i < n; ++i)
        s += a.inq_data_ptr()[i] * b.inq_data_ptr()[i];
    return s;
}

}  // namespace HLXVisionLib

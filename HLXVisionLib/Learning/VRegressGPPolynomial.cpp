/*
 * Supplies the Gaussian process with a cubic kernel over columns carrying a bias row. The sum
 * starts at 1 for the constant term, so a dot product of 2 gives 3 * 3 * 3 = 27.
 */
#include "HLXVisionLib/Learning/VRegressGPPolynomial.h"

namespace HLXVisionLib {

VRegressGPPolynomial::VRegressGPPolynomial() : VRegressGPBase(true) {}

VRegressGPPolynomial::~VRegressGPPolynomial() = default;

double VRegressGPPolynomial::compute_kernel_element(const VArray& a, const VArray& b) const
{
    const unsigned int n = a.inq_no_elements() < b.inq_no_elements() ? a.inq_no_elements() : b.inq_no_elements();
    double s = 1.0;
    for (unsigned int i = 0; i < n; ++i)
        s += a.inq_data_ptr()[i] * b.inq_data_ptr()[i];
    double k = 1.0;
    for (int d = 0; d < degree; ++d)
        k *= s;
    return k;
}

}  // namespace HLXVisionLib

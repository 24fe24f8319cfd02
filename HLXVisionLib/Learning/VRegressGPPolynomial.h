// VRegressGPPolynomial: the Gaussian process of the kernel
// k(a, b) = (a^T b + 1)^3 on the whitened inputs with a leading 1, i.e.
// (2 + x.y)^3.
#pragma once

#include "HLXVisionLib/Learning/VRegressGPBase.h"

namespace HLXVisionLib {

class VRegressGPPolynomial : public VRegressGPBase
{
public:
    VRegressGPPolynomial();
    ~VRegressGPPolynomial() override;
    VString inq_sub_component_name() const override { return VString("VRegressGPPolynomial"); }
    // By repeated multiplication; 1 for a degree not above 0.
    double compute_kernel_element(const VArray& a, const VArray& b) const override;
    int inq_degree() const { return degree; }

private:
    int degree = 3;
};

}  // namespace HLXVisionLib

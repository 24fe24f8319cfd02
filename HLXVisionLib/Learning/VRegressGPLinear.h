// VRegressGPLinear: the Gaussian process of the dot-product kernel
// k(a, b) = a^T b on the whitened inputs with a leading 1 (1 + x.y).
#pragma once

#include "HLXVisionLib/Learning/VRegressGPBase.h"

namespace HLXVisionLib {

class VRegressGPLinear : public VRegressGPBase
{
public:
    VRegressGPLinear();
    ~VRegressGPLinear() override;
    VString inq_sub_component_name() const override { return VString("VRegressGPLinear"); }
    double compute_kernel_element(const VArray& a, const VArray& b) const override;
};

}  // namespace HLXVisionLib

// VRegressGPRBF: the Gaussian process of the radial kernel
// k(a, b) = exp(-0.5 |a - b|^2 / l^2) on the whitened inputs (no bias row).
// Training sets l to the mean nearest-neighbour distance of up to 500 drawn
// samples, then fits it beside the noise variance with an analytic
// gradient. The fitted l is stored as "length_scale" of the parameters
// element; a file without it keeps the current value.
#pragma once

#include "HLXVisionLib/Learning/VRegressGPBase.h"

namespace HLXVisionLib {

class VRegressGPRBF : public VRegressGPBase
{
public:
    VRegressGPRBF();
    ~VRegressGPRBF() override;
    VString inq_sub_component_name() const override { return VString("VRegressGPRBF"); }

    // Fewer than two samples: a warning and false, nothing changed.
    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressGPBase::train_regressor;

    double compute_kernel_element(const VArray& a, const VArray& b) const override;
    // dk/dl = k(a, b) |a - b|^2 / l^3.
    double compute_kernel_element_length_deriv(const VArray& a, const VArray& b) const;
    void initialise_kernel_parameters() override;
    void optimise_parameters() override;
    void compute_cost_function_gradient() override;
    // The gradient of -log p(targets) with respect to sigma_squared and l,
    // at the members' current values.
    void compute_hyper_gradient(double* d_sigma_squared, double* d_length_scale);

    double inq_length_scale() const { return length_scale; }
    void set_length_scale(double l) { length_scale = l; }

protected:
    void write_kernel_params(VXmlNode& node) const override;
    void read_kernel_params(const VXmlNode& node) override;

private:
    double length_scale = 3.0;
};

}  // namespace HLXVisionLib

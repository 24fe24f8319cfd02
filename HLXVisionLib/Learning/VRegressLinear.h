// VRegressLinear: single-output ridge regression f(x) = c + sum_k w_k x_k,
// fitted on rows scaled by their population standard deviation (not
// centred; a constant row keeps scale 1) with a row of ones for the
// constant, which is not regularised in the primal form. The primal form
// solves the (d+1) x (d+1) normal equations, the dual form the N x N Gram
// system; the prediction's second value is the mean squared training
// residual.
//
// Side file (".xml" of the parameters' path replaced by ".bin"),
// little-endian without header: uint32 d, float64 c, d float64 weights,
// float64 mean squared residual.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"

#include <vector>

namespace HLXVisionLib {

enum VRegressLinearParam { VRegressLinearParam_regularisation = 0, VRegressLinearParam_dual_flag = 1 };

class VRegressLinear : public VRegressSinglePredBase
{
public:
    VRegressLinear();
    ~VRegressLinear() override;

    // "regularisation_value" (0.0001, 0.001, 0.01, 0.1, 1) and "dual_flag"
    // (0).
    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VRegressLinear"); }
    // "regressor_config" with "regularisation_factor" (%f) and "dual_flag"
    // (%d).
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // "regressor_params" with "dimensions" and "src", writing the side
    // file; without properties when untrained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // The side file of "src"; false, with the regressor unchanged, when it
    // is missing, cut short or holds another dimension than "dimensions".
    bool read_params_from_xml(const VXmlNode& node) override;

    // Copies the data (features x samples) and the targets (one per
    // sample) and fits; false with a warning when they do not match.
    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressSinglePredBase::train_regressor;
    bool inq_trained() const override { return d != 0; }
    // c + w . x; second, when given, receives the mean squared training
    // residual. An input shorter than the weights warns and gives 0.
    double predict(const VArray& x, double* second) const override;
    using VRegressSinglePredBase::predict;
    // The same from a raw pointer to d values.
    double predict_one(const double* x, double* second) const;
    // Predicts value - f(x) from now on.
    void flip_about(double value) override;

    // Sizes the copies of N samples of d features.
    void create_memory(unsigned int N, unsigned int d);
    // Fits the copied samples (see the header comment); false, with a
    // warning, when a system is singular.
    bool train();

    // 0: lambda; 1: the dual flag, truncated to an integer.
    bool set_parameter(VRegressLinearParam which, double value);
    // -1 for any other index.
    double inq_parameter(VRegressLinearParam which) const;

    const std::vector<double>& inq_weights() const { return w; }
    double inq_constant() const { return c; }
    double inq_mean_sq_residual() const { return mean_sq_residual; }
    const std::vector<double>& inq_scales() const { return scales; }
    // Whether the last fit used the dual form.
    bool inq_used_dual() const { return used_dual; }

private:
    double regularisation = 1e-5;
    int dual_flag = 0;
    VArray X;
    VArray y;
    unsigned int d = 0;
    unsigned int N = 0;
    std::vector<double> w;
    double c = 0.0;
    double mean_sq_residual = 0.0;
    std::vector<double> scales;
    bool used_dual = false;
};

}  // namespace HLXVisionLib

// VRegressBoostArcTan: a single-output regressor of K weighted arctangents
// of learned projections of the whitened input, fitted stage by stage by
// L-BFGS on the squared error of the normalised targets plus alpha
// |projection|^2 and phi sum w^2; every stage refits all weights, earlier
// projections stay fixed. A prediction is f~ std_y + mean_y, its second
// value the mean squared training residual.
//
// Side file, little-endian: int32 D, int32 K, float64 mean_y, float64
// std_y, feature means and deviations, float64 bias, then the weights,
// offsets and projection matrix (D x K) as double arrays, float64 residual.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <vector>

namespace HLXVisionLib {

enum VRegressBoostArcTanParam {
    VRegressBoostArcTanParam_phi = 0,
    VRegressBoostArcTanParam_alpha = 1,
    VRegressBoostArcTanParam_K = 2,
    VRegressBoostArcTanParam_max_iterations = 3
};

class VRegressBoostArcTan : public VRegressSinglePredBase, public VOptNonLin
{
public:
    VRegressBoostArcTan();
    ~VRegressBoostArcTan() override;

    unsigned int inq_opt_no_params() override { return 3; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VRegressBoostArcTan"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // The side file of "src", read into temporaries; false, unchanged, when
    // it is missing, cut short or its arrays do not fit together.
    bool read_params_from_xml(const VXmlNode& node) override;

    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressSinglePredBase::train_regressor;
    bool inq_trained() const override { return D != 0; }
    double predict(const VArray& x, double* variance) const override;
    using VRegressSinglePredBase::predict;
    void flip_about(double value) override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;

    bool set_parameter(VRegressBoostArcTanParam which, double value);
    // Unknown numbers give 1.
    double inq_parameter(VRegressBoostArcTanParam which) const;

    unsigned int inq_D() const { return D; }
    // The last stage's registered values (bias, offset, projection, the
    // weights so far), the cost with them replaced, and the last gradient.
    std::vector<double> inq_stage_params() const;
    double compute_stage_cost(const std::vector<double>& v);
    const std::vector<double>& inq_last_gradient() const { return last_gradient; }
    // Makes the last stage the one being fitted again (after training).
    void prepare_last_stage_for_checks();

private:
    std::vector<double> fitted() const;

    unsigned int D = 0;
    unsigned int N = 0;
    unsigned int K = 10;
    double alpha = 1e-5;
    double phi = 1e-5;
    int max_iterations = 200;
    std::vector<double> feature_mean;
    std::vector<double> feature_std;
    double mean_y = 0.0;
    double std_y = 1.0;
    double bias = 0.0;
    std::vector<double> weights;
    std::vector<double> offsets;
    // Column r holds projection r (D x K, row-major).
    std::vector<double> projections;
    // Row r: the training outputs of stage r.
    std::vector<double> outputs;
    std::vector<double> x_white;
    std::vector<double> y_norm;
    double mean_sq_residual = 0.0;
    unsigned int stages = 0;
    std::vector<double> last_gradient;
    // The projection being fitted, and a copy for checks.
    double* current_projection = nullptr;
    std::vector<double> check_projection;
};

}  // namespace HLXVisionLib

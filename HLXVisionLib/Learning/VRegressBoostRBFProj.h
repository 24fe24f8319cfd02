// VRegressBoostRBFProj: a single-output regressor built from K stages, each
// a Gaussian radial-basis expansion (R centres of width w) of a learned
// projection of the whitened input x~ = (x - mean) / deviation:
//   f~(x) = bias + sum_r w_r . phi(offset_r + proj_r . x~),
// fitted stage by stage by L-BFGS on the squared error of the normalised
// targets (y - mean_y) / std_y plus alpha |proj|^2 and phi sum |w_r|^2;
// earlier projections stay fixed, every stage refits all weights. A
// prediction is f~ std_y + mean_y; its second value the residual variance
// in target units.
//
// Binary file (save_binary, load_binary), little-endian: int32 0, int32 D,
// int32 R, float64 range, float64 width, the centres (double array), int32
// stages, float64 mean_y, float64 std_y, feature means and deviations
// (float arrays), float64 bias, int32 count and that many weight arrays
// (float), offsets and projections (float arrays), float64 residual
// variance. load_binary also reads the older form that starts with D and
// holds double arrays.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <vector>

namespace HLXVisionLib {

class VFile;

enum VRegressBoostRBFProjParam {
    VRegressBoostRBFProjParam_phi = 0,
    VRegressBoostRBFProjParam_alpha = 1,
    VRegressBoostRBFProjParam_K = 2,
    VRegressBoostRBFProjParam_max_iterations = 3,
    VRegressBoostRBFProjParam_R = 4,
    VRegressBoostRBFProjParam_rbf_range = 5,
    VRegressBoostRBFProjParam_rbf_width = 6,
    VRegressBoostRBFProjParam_no_processors = 7,
    VRegressBoostRBFProjParam_show_progress = 8
};

class VRegressBoostRBFProj : public VRegressSinglePredBase, public VOptNonLin
{
public:
    VRegressBoostRBFProj();
    explicit VRegressBoostRBFProj(const VString& path);
    ~VRegressBoostRBFProj() override;

    unsigned int inq_opt_no_params() override { return 3; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VRegressBoostRBFProj"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // All K stages; false, with a warning, for inputs that are not finite
    // numbers or targets of another count.
    bool train_regressor(const VArray& data, const VArray& targets) override;
    bool train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                         const VArray& valid_targets) override;
    bool inq_trained() const override { return D != 0; }
    // One column of D values (else a warning and 0).
    double predict(const VArray& x, double* variance) const override;
    using VRegressSinglePredBase::predict;
    void flip_about(double value) override;
    bool load_binary(const VString& path) override;
    bool save_binary(const VString& path) const;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;

    // R below 2 is refused (false, with a warning); R and the range
    // recompute the centres. Unknown numbers are ignored.
    bool set_parameter(VRegressBoostRBFProjParam which, double value);
    double inq_parameter(VRegressBoostRBFProjParam which) const;

    unsigned int inq_D() const { return D; }
    unsigned int inq_stages() const { return stages_done; }
    double inq_residual_variance() const { return residual_variance; }
    // The registered values of the stage last fitted (bias, offset,
    // projection, every weight array) and the cost with them replaced by v;
    // for checks of the gradient.
    std::vector<double> inq_stage_params() const;
    double compute_stage_cost(const std::vector<double>& v);
    const std::vector<double>& inq_last_gradient() const { return last_gradient; }
    // Registers the last stage's blocks again (after training).
    void prepare_last_stage_for_checks();

private:
    void compute_centres();
    bool train_stage();
    double rbf(double p, unsigned int k) const;
    // f~ of every training sample under the current values.
    std::vector<double> fitted() const;
    void register_stage(unsigned int r);
    bool read_new(VFile* f, bool old_form, unsigned int first);

    unsigned int D = 0;
    unsigned int N = 0;
    unsigned int K = 4;
    unsigned int stages_done = 0;
    double alpha = 1e-6;
    double phi = 1e-7;
    int max_iterations = 300;
    int no_processors = 1;
    int show_progress_every_n_iter = 1;
    int R = 9;
    double rbf_range = 3.0;
    double rbf_width = 0.5;
    std::vector<double> centres;
    std::vector<double> feature_mean;
    std::vector<double> feature_std;
    double mean_y = 0.0;
    double std_y = 1.0;
    double bias = 0.0;
    std::vector<std::vector<double>> weights;
    std::vector<double> offsets;
    // K rows of D.
    std::vector<double> projections;
    // Per finished stage, N x R.
    std::vector<std::vector<double>> design;
    // N rows of D, and N targets.
    std::vector<double> x_white;
    std::vector<double> y_norm;
    std::vector<double> eval_x;
    std::vector<double> eval_y;
    double residual_variance = 0.0;
    std::vector<double> last_gradient;
};

}  // namespace HLXVisionLib

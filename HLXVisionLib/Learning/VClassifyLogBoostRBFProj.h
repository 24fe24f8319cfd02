// VClassifyLogBoostRBFProj: a binary classifier whose activation is a bias
// plus K weak learners, each a Gaussian radial-basis expansion (R centres mu
// of width w) of a learned projection of the centred features:
//   p_i = P[i(D+1)] + sum_j P[i(D+1)+1+j] (x_j - m_j) / s_j,
//   a = bias + sum_i sum_k W[iR+k] exp(-(p_i - mu_k)^2 / (2 w^2)),
// and the probability of label 1 is the logistic of a. s_j is the
// reciprocal of feature j's population deviation (1 where it is 0), so the
// centred features are multiplied by the deviation. Fitted stage by stage
// by L-BFGS on the regularised log-likelihood; the bias is refitted each
// stage.
//
// Model file (load; written beside the parameters element), little-endian
// without header: int32 D, K, R, float64 bias, R K weights, (D+1) K
// projections, D scales, D means.
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

enum VClassifyLogBoostRBFProjParam {
    VClassifyLogBoostRBFProjParam_phi = 0,
    VClassifyLogBoostRBFProjParam_alpha = 1,
    VClassifyLogBoostRBFProjParam_K = 2,
    VClassifyLogBoostRBFProjParam_max_opt_iterations = 3,
    VClassifyLogBoostRBFProjParam_R = 4,
    VClassifyLogBoostRBFProjParam_rbf_range = 5,
    VClassifyLogBoostRBFProjParam_rbf_width = 6
};

class VClassifyLogBoostRBFProj : public VClassifyBinaryBase, public VOptNonLin
{
public:
    VClassifyLogBoostRBFProj();
    ~VClassifyLogBoostRBFProj() override;

    unsigned int inq_opt_no_params() override { return 7; }
    // The seven settings, then the centres recomputed.
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostRBFProj"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // n_rbf below 2 is refused with a warning (the other settings read);
    // more centres than held recomputes them.
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    bool train_classifier(const VArray& data, const VArray& labels, const VArray& valid_data,
                          const VArray& valid_labels, unsigned int no_labels) override;
    // [1 - q, q]; an input shorter than D (or empty) warns and gives
    // [0.5, 0.5].
    VArray classify_one(const VArray& x) override;
    std::shared_ptr<VClassifyBase> clone() const override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;
    double compute_cost_function_eval();

    // Reads a model file; false, with the classifier unchanged, when it is
    // missing, cut short, holds negative or oversized counts, or R < 2.
    bool load(const VString& path);
    double compute_activation(const double* x) const;
    double eval_rbf(double p, unsigned int k) const;
    // R centres spaced evenly over [-rbf_range, rbf_range] (R >= 2).
    void compute_rbf_means();
    bool train();

    double calc_percent_correct();
    double calc_equal_error_percent();
    double calc_best_error_percent();
    double calc_percent_correct_eval();
    double calc_equal_error_percent_eval();
    double calc_best_error_percent_eval();

    // Unknown numbers are ignored; R below 2 is refused (false, with a
    // warning); R above the centres held recomputes them.
    bool set_parameter(VClassifyLogBoostRBFProjParam which, double value);
    // Unknown numbers give 1.
    double inq_parameter(VClassifyLogBoostRBFProjParam which) const;

    unsigned int inq_D() const { return D; }
    unsigned int inq_K() const { return K; }
    int inq_R() const { return R; }
    double inq_bias() const { return bias; }
    const std::vector<double>& inq_centres() const { return centres; }
    const std::vector<double>& inq_W() const { return W; }
    const std::vector<double>& inq_P() const { return P; }
    const std::vector<double>& inq_scales() const { return scales; }
    const std::vector<double>& inq_means() const { return means; }
    // For checks of the gradient of a trained classifier: makes stage i the
    // one being fitted (the sums hold the stages before it) and registers
    // its blocks.
    void prepare_stage_for_checks(unsigned int i);
    // The current stage's bias, R weights and D + 1 projection values, and
    // the cost with them replaced by v.
    std::vector<double> inq_stage_params() const;
    double compute_stage_cost(const std::vector<double>& v);
    // The gradient the last compute_cost_function_gradient handed over, in
    // the same order.
    const std::vector<double>& inq_last_gradient() const { return last_gradient; }

private:
    bool prepare(const VArray& data, const VArray& labels, std::shared_ptr<const VArray>* copy,
                 std::vector<const double*>* rows, std::vector<unsigned char>* bytes);
    // q_n of every sample of a set under the current stage's parameters.
    std::vector<double> stage_probabilities(const std::vector<const double*>& rows, const std::vector<double>& sums,
                                            unsigned int stage) const;
    double projection(const double* x, const double* p) const;
    double stage_cost(const std::vector<const double*>& rows, const std::vector<unsigned char>& labels,
                      const std::vector<double>& sums) const;

    double phi = 0.01;
    double alpha = 0.01;
    unsigned int K = 30;
    unsigned int D = 0;
    double bias = 0.0;
    std::vector<double> scales;
    std::vector<double> means;
    std::vector<double> W;
    std::vector<double> P;
    unsigned int N = 0;
    unsigned int N_eval = 0;
    std::vector<const double*> train_rows;
    std::vector<const double*> eval_rows;
    std::vector<unsigned char> train_labels;
    std::vector<unsigned char> eval_labels;
    std::vector<double> A;
    std::vector<double> E;
    int max_opt_iterations = 300;
    int R = 9;
    double rbf_range = 3.0;
    double rbf_width = 0.5;
    std::vector<double> centres;
    int display_opt_every_n = -1;
    // The stage being fitted.
    unsigned int current_stage = 0;
    std::shared_ptr<const VArray> train_copy;
    std::shared_ptr<const VArray> eval_copy;
    std::vector<double> last_gradient;
};

}  // namespace HLXVisionLib

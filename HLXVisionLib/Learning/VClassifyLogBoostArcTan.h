// VClassifyLogBoostArcTan: a binary classifier whose activation is a bias
// plus K weighted arctangents of learned projections of the centred,
// scaled features:
//   a = bias + sum_i alpha_i atan(P[i(D+1)] + sum_j P[i(D+1)+1+j] (x_j - m_j) s_j),
// s_j the reciprocal of feature j's population deviation (0 for a constant
// feature, whose contribution vanishes). Fitted stage by stage by L-BFGS;
// the bias is refitted each stage.
//
// Side file, little-endian: int32 D, int32 K, float64 bias, K weights,
// (D+1) K projections, D scales, D means.
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

enum VClassifyLogBoostArcTanParam {
    VClassifyLogBoostArcTanParam_phi = 0,
    VClassifyLogBoostArcTanParam_alpha = 1,
    VClassifyLogBoostArcTanParam_K = 2,
    VClassifyLogBoostArcTanParam_max_opt_iterations = 3
};

class VClassifyLogBoostArcTan : public VClassifyBinaryBase, public VOptNonLin
{
public:
    VClassifyLogBoostArcTan();
    ~VClassifyLogBoostArcTan() override;

    unsigned int inq_opt_no_params() override { return 4; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VClassifyLogBoostArcTan"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // The side file named by "src", read into temporaries: false, with the
    // classifier unchanged, when it is missing, cut short or its counts
    // exceed its bytes.
    bool read_params_from_xml(const VXmlNode& node) override;

    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    bool train_classifier(const VArray& data, const VArray& labels, const VArray& valid_data,
                          const VArray& valid_labels, unsigned int no_labels) override;
    // [1 - q, q]; an empty input warns and gives an empty array, a shorter
    // one than D warns and gives [0.5, 0.5].
    VArray classify_one(const VArray& x) override;
    std::shared_ptr<VClassifyBase> clone() const override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;
    double compute_cost_function_eval();

    double compute_activation(const double* x) const;
    double compute_weak_classifier(const double* x, const double* p) const;
    double calc_percent_correct();
    double calc_percent_correct_eval();

    bool set_parameter(VClassifyLogBoostArcTanParam which, double value);
    // Unknown numbers give 0.
    double inq_parameter(VClassifyLogBoostArcTanParam which) const;

    unsigned int inq_D() const { return D; }
    unsigned int inq_K() const { return K; }
    const std::vector<double>& inq_weights() const { return weights; }
    const std::vector<double>& inq_P() const { return P; }
    // For checks of the gradient (see the RBF-projection classifier).
    void prepare_stage_for_checks(unsigned int i);
    std::vector<double> inq_stage_params() const;
    double compute_stage_cost(const std::vector<double>& v);
    const std::vector<double>& inq_last_gradient() const { return last_gradient; }

private:
    bool prepare(const VArray& data, const VArray& labels, std::shared_ptr<const VArray>* copy,
                 std::vector<const double*>* rows, std::vector<unsigned char>* bytes) const;
    bool train();
    std::vector<double> stage_probabilities(const std::vector<const double*>& rows,
                                            const std::vector<double>& sums) const;
    double stage_cost(const std::vector<const double*>& rows, const std::vector<unsigned char>& labels,
                      const std::vector<double>& sums) const;
    bool read_side_file(const VString& path);

    double phi = 0.01;
    double alpha = 0.01;
    unsigned int K = 500;
    unsigned int D = 0;
    double bias = 0.0;
    std::vector<double> weights;
    std::vector<double> P;
    std::vector<double> scales;
    std::vector<double> means;
    std::vector<const double*> train_rows;
    std::vector<const double*> eval_rows;
    std::vector<unsigned char> train_labels;
    std::vector<unsigned char> eval_labels;
    std::vector<double> A;
    std::vector<double> E;
    int max_opt_iterations = 300;
    int display_opt_every_n = -1;
    unsigned int current_stage = 0;
    std::shared_ptr<const VArray> train_copy;
    std::shared_ptr<const VArray> eval_copy;
    std::vector<double> last_gradient;
};

}  // namespace HLXVisionLib

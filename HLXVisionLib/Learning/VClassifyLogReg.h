// VClassifyLogReg: two-label logistic regression on scaled features. The
// probability of label 1 is the logistic of bias + sum_i w_i s_i x_i, where
// s_i is the reciprocal of feature i's population standard deviation over
// the training set (1 for a constant feature). Fitted by L-BFGS on the
// clipped negative log-likelihood plus regularisation_factor times the
// squared weights (the bias is not penalised), from start weights drawn
// with the C library's rand().
//
// Side file (".xml" of the parameters' path replaced by ".bin"),
// little-endian without header: uint32 n, float64 bias, n float64 weights,
// n float64 scales.
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

enum VClassifyLogRegParam { VClassifyLogRegParam_regularisation = 0, VClassifyLogRegParam_max_opt_iterations = 1 };

class VClassifyLogReg : public VClassifyBinaryBase, public VOptNonLin
{
public:
    VClassifyLogReg();
    ~VClassifyLogReg() override;

    // "regularisation_value" (1e-5, 0.001, 0.01, 0.1, 1) and
    // "max_opt_iterations" (300).
    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VClassifyLogReg"); }
    // "classifier_config" with "regularisation_factor" and
    // "max_opt_iterations".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // "classifier_params" with "dimensions" and "src", writing the side
    // file; without properties when untrained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // load of "src"; false with a warning without it.
    bool read_params_from_xml(const VXmlNode& node) override;

    // Two labels only (else a warning and false, nothing changed).
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    using VClassifyBinaryBase::train_classifier;
    // [1 - p, p]; an input shorter than the features warns and gives
    // [0.5, 0.5].
    VArray classify_one(const VArray& x) override;
    double inq_probability(const VArray& x) override;
    std::shared_ptr<VClassifyBase> clone() const override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;

    double compute_activation(double start, const double* w, const double* x) const;
    double classify_one(double start, double* w, const VArray& x) const;
    double classify_one(double start, double* w, const double* x) const;
    // Prints a warning and gives 0 for a null pointer.
    double classify_one_from_params(const double* x) const;
    // Fits the prepared training samples; true.
    bool train();
    // Reads a side file; false, with the classifier unchanged, when it
    // cannot be opened, is cut short or its count exceeds what it holds.
    // (The XML frame's load of the base is reached through a VClassifyBase
    // reference.)
    bool load(const VString& path);

    bool set_parameter(VClassifyLogRegParam which, double value);
    double inq_parameter(VClassifyLogRegParam which) const;

    unsigned int inq_dimensions() const { return dimensions; }
    unsigned int inq_n_samples() const { return n_samples; }
    double inq_bias() const { return bias; }
    const std::vector<double>& inq_weights() const { return weights; }
    const std::vector<double>& inq_scales() const { return scales; }
    // The cost without the probability clip (for checks against other
    // fits): the negative log-likelihood plus the penalty.
    double compute_unclipped_cost() const;

private:
    std::vector<double> scales;
    double regularisation_factor = 0.01;
    unsigned int dimensions = 0;
    double bias = 0.0;
    std::vector<double> weights;
    unsigned int n_samples = 0;
    std::vector<const double*> sample_ptrs;
    std::vector<unsigned char> sample_labels;
    int max_opt_iterations = 300;
    // The transposed training data the sample pointers point into.
    std::shared_ptr<const VArray> training_copy;
};

}  // namespace HLXVisionLib

// VClassifyGMM: a two-label classifier that models each class with its own
// Gaussian mixture (full covariances) and compares the two likelihoods
// under equal priors. Data sets hold one sample per column.
//
//   auto c = VClassifyBinaryBase::new_instance("VClassifyGMM");
//   c->train_classifier(data, labels, 2);
//   VArray p = c->classify_one(x);   // [p0, p1]
//
// Settings ("classifier_config"): "no_components_0" and "no_components_1"
// (5 each), "max_samples" (2000, the most columns of each class a fit
// uses, chosen at random when there are more) and "gmm_max_iterations"
// (200, the expectation-maximisation limit of both fits). The trained
// mixtures are not saved: a classifier loaded from a file is trained before
// it classifies.
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <memory>

namespace HLXVisionLib {

class VClassifyGMM : public VClassifyBinaryBase
{
public:
    VClassifyGMM();
    ~VClassifyGMM() override;

    // No parameter is registered for the search.
    unsigned int inq_opt_no_params() override { return 1; }
    bool update_from_opt_parameters() override { return true; }
    bool register_opt_parameters() override { return true; }
    VString inq_sub_component_name() const override { return VString("VClassifyGMM"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // An empty "classifier_params".
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // Missing keys keep their values; true.
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // Two classes only, labels one per column, and at least one column of
    // each label (else a warning and false, the mixtures unchanged). Each
    // class is cut to max_samples random distinct columns, then the class-1
    // and the class-0 mixtures are fitted; false, with both mixtures as
    // they were, when a fit is refused.
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_classes) override;
    using VClassifyBinaryBase::train_classifier;
    // [p0, p1] with p1 = 1 / (1 + exp(l0 - l1)) from the two log-densities
    // (components of weight below 1e-10 left out), so long feature vectors
    // whose densities underflow still compare. (0, 0) with a warning while
    // a mixture has no components.
    VArray classify_one(const VArray& x) override;
    std::shared_ptr<VClassifyBase> clone() const override;

    // Per column the class-1 log-density minus the class-0 one (1 x N);
    // empty with a warning while a mixture has no components or the rows
    // do not match.
    VArray log_likelihood_difference(const VArray& data) const;

    void set_no_components(unsigned int class_0, unsigned int class_1);
    void set_max_samples(unsigned int n) { max_samples = n; }
    void set_gmm_max_iterations(int n);

    unsigned int inq_no_components_0() const { return no_components_0; }
    unsigned int inq_no_components_1() const { return no_components_1; }
    unsigned int inq_max_samples() const { return max_samples; }
    int inq_gmm_max_iterations() const { return gmm_max_iterations; }
    const VProbModelMixGauss& inq_mixture_0() const { return mixture_0; }
    const VProbModelMixGauss& inq_mixture_1() const { return mixture_1; }

private:
    // The fits' iteration limit from gmm_max_iterations (at least 1).
    void apply_iteration_limit();

    unsigned int no_components_0 = 5;
    unsigned int no_components_1 = 5;
    unsigned int max_samples = 2000;
    int gmm_max_iterations = 200;
    VProbModelMixGauss mixture_0;
    VProbModelMixGauss mixture_1;
};

}  // namespace HLXVisionLib

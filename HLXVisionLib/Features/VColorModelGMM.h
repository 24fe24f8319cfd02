// VColorModelGMM: a pixel-colour model over a Gaussian mixture with full
// covariance matrices, fitted afresh by expectation-maximisation on every
// training or update. The lip finder wraps its precomputed mixtures in it.
//
// A model made from a mixture keeps no_dims 0, as such models always have:
// inq_log_probability then refuses every input while inq_one_log_prob
// works. Retraining it uses the mixture's own component count.
#pragma once

#include "HLXVisionLib/Features/VColorModelBase.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

namespace HLXVisionLib {

class VColorModelGMM : public VColorModelBase
{
public:
    // An empty mixture, no_dims 3, two components.
    VColorModelGMM();
    explicit VColorModelGMM(const VProbModelMixGauss& mixture);

    using VColorModelBase::train_model;
    using VColorModelBase::update_model;
    void train_model(const VArray& data) override;
    void update_model(const VArray& data) override;
    // The weights have no effect: train_model(data).
    void train_weighted_model(const VArray& data, const VArray& weights) override;
    // The mixture's log density, leaving out components of weight below
    // 1e-10.
    double inq_one_log_prob(const VArray& x) const override;
    // As the base's, an image of no_dims layers evaluated in place.
    VArray inq_log_probability(const VArray& input) const override;
    std::unique_ptr<VColorModelBase> clone() const override;
    // The components' means one after the other, component 0 first.
    VArray inq_model_parameters() const override;

    const VProbModelMixGauss& inq_mixture() const { return mixture; }
    unsigned int inq_no_components() const { return no_components; }
    void set_no_components(unsigned int k) { no_components = k; }

protected:
    VArray inq_log_prob_columns(const VArray& data) const override;

private:
    // The log likelihood of the N columns of the D x N row-major matrix
    // data into out; false (out untouched) when a component is not one the
    // bulk form takes.
    bool log_prob_columns(const double* data, unsigned int D, unsigned int N, double* out) const;

    VProbModelMixGauss mixture;
    unsigned int no_components = 2;
};

}  // namespace HLXVisionLib

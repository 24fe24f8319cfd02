// VColorModelMVG: a pixel-colour model over one multivariate Gaussian with
// a full covariance matrix, 1e-4 added to its diagonal. The global contour
// colour model trains it with per-pixel weights (the weighted mean and the
// unbiased weighted covariance of the Gaussian's weighted fit).
#pragma once

#include "HLXVisionLib/Features/VColorModelBase.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

namespace HLXVisionLib {

class VColorModelMVG : public VColorModelBase
{
public:
    // An empty Gaussian; no_dims 0 until trained.
    VColorModelMVG();
    explicit VColorModelMVG(const VProbModelMVarGauss& gaussian);

    using VColorModelBase::train_model;
    using VColorModelBase::update_model;
    void train_model(const VArray& data) override;
    void update_model(const VArray& data) override;
    void train_weighted_model(const VArray& data, const VArray& weights) override;
    double inq_one_log_prob(const VArray& x) const override;
    std::unique_ptr<VColorModelBase> clone() const override;
    // The mean followed by the standard deviations (square roots of the
    // covariance diagonal).
    VArray inq_model_parameters() const override;

    const VProbModelMVarGauss& inq_gaussian() const { return gaussian; }

protected:
    VArray inq_log_prob_columns(const VArray& data) const override;

private:
    VProbModelMVarGauss gaussian;
};

}  // namespace HLXVisionLib

/*
 * Wraps one full-covariance Gaussian as a colour model whose samples are the columns of data. Both
 * training forms fit the Gaussian and then copy its dimension into no_dims, so the two stay in
 * step; queries read only the fitted Gaussian.
 */
#include "HLXVisionLib/Features/VColorModelMVG.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

constexpr double s_regularisation = 1e-4;

}  // namespace

VColorModelMVG::VColorModelMVG() = default;

VColorModelMVG::VColorModelMVG(const VProbModelMVarGauss& gaussian) : gaussian(gaussian) {}

void VColorModelMVG::train_model(const VArray& data)
{
    gaussian.fit_ml(data, V_GAUSS_FULL, s_regularisation);
    no_dims = static_cast<int>(gaussian.inq_no_dims());
}

void VColorModelMVG::update_model(const VArray& data)
{
    // No earlier samples are kept to merge with, so the new data alone goes into the fit.
    train_model(data);
}

void VColorModelMVG::train_weighted_model(const VArray& data, const VArray& weights)
{
    gaussian.fit_ml_weighted(data, weights, V_GAUSS_FULL, s_regularisation);
    no_dims = static_cast<int>(gaussian.inq_no_dims());
}

double VColorModelMVG::inq_one_log_prob(const VArray& x) const
{
    return gaussian.inq_one_log_prob(x);
}

std::unique_ptr<VColorModelBase> VColorModelMVG::clone() const
{
    return std::make_unique<VColorModelMVG>(*this);
}

VArray VColorModelMVG::inq_model_parameters() const
{
    VArray out = gaussian.inq_mean();
    const VArray& cov = gaussian.inq_covariance();
    const unsigned int D = gaussian.inq_no_dims();
    // For D = 3 the covariance needs 9 elements before its diagonal is read; otherwise the mean is
    // returned alone.
    if (cov.inq_no_elements() != D * D)
        return out;
    VArray sd(D, 1);
    for (unsigned int d = 0; d < D; ++d)
        sd.inq_data_ptr()[d] = std::sqrt(*cov.inq_data_ptr(d, d));
    out.concat_below(sd);
    return out;
}

VArray VColorModelMVG::inq_log_prob_columns(const VArray& data) const
{
    VArray out(1, data.inq_no_cols());
    // When the bulk form returns false, out is dropped and the base computes the columns instead.
    if (gaussian_log_densities(gaussian, data, out.inq_data_ptr()))
        return out;
    return VColorModelBase::inq_log_prob_columns(data);
}

}  // namespace HLXVisionLib

#include "HLXVisionLib/Features/VColorModelGMM.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HLXVisionLib {

namespace {

constexpr double s_min_weight = 1e-10;
// The mixture's own floor of a component's term and its answer without
// components.
constexpr double s_log_prob_floor = -100000.0;
constexpr double s_no_log_prob = -1e30;

}  // namespace

VColorModelGMM::VColorModelGMM()
{
    no_dims = 3;
}

VColorModelGMM::VColorModelGMM(const VProbModelMixGauss& mixture)
    : mixture(mixture), no_components(std::max(mixture.inq_no_gaussians(), 1u))
{
}

void VColorModelGMM::train_model(const VArray& data)
{
    mixture.fit_ml(data, no_components, V_GAUSS_FULL);
}

void VColorModelGMM::update_model(const VArray& data)
{
    mixture.fit_ml(data, no_components, V_GAUSS_FULL);
}

void VColorModelGMM::train_weighted_model(const VArray& data, const VArray&)
{
    train_model(data);
}

double VColorModelGMM::inq_one_log_prob(const VArray& x) const
{
    return mixture.inq_one_log_prob(x, s_min_weight);
}

std::unique_ptr<VColorModelBase> VColorModelGMM::clone() const
{
    return std::make_unique<VColorModelGMM>(*this);
}

VArray VColorModelGMM::inq_model_parameters() const
{
    VArray out;
    for (unsigned int k = 0; k < mixture.inq_no_gaussians(); ++k)
        out.concat_below(mixture.inq_mean(k));
    return out;
}

VArray VColorModelGMM::inq_log_prob_columns(const VArray& data) const
{
    const unsigned int N = data.inq_no_cols();
    const unsigned int K = mixture.inq_no_gaussians();
    if (K == 0 || mixture.inq_no_dims() != data.inq_no_rows()) {
        VWarn(K == 0 ? "VProbModelMixGauss::inq_one_log_prob -- no Gaussians present\n"
                     : "VProbModelMixGauss::inq_one_log_prob -- data dimensionality is wrong\n");
        return VArray::ones_array(1, N, 1) * s_no_log_prob;
    }
    // Each component in bulk, then the mixture's own combination: a
    // component below the weight floor or under the term floor counts as
    // the floor, and the terms join by log-sum-exp. One component is its
    // own density.
    const VProbModelCat weights = mixture.inq_weights();
    std::vector<VArray> terms(K);
    for (unsigned int k = 0; k < K; ++k) {
        terms[k] = VArray(1, N);
        if (!gaussian_log_densities(mixture.inq_gaussian(k), data, terms[k].inq_data_ptr()))
            return VColorModelBase::inq_log_prob_columns(data);
    }
    if (K == 1)
        return terms[0];
    std::vector<double> log_w(K), w(K);
    for (unsigned int k = 0; k < K; ++k) {
        const bool listed = k < weights.inq_no_categories();
        w[k] = listed ? weights.inq_probabilities().inq_data_ptr()[k] : 0.0;
        log_w[k] = listed ? weights.inq_log_probabilities().inq_data_ptr()[k]
                          : -std::numeric_limits<double>::infinity();
    }
    // Floors and log-sum-exp over column chunks, vectorised.
    using RowArray = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    VArray out(1, N);
    double* o = out.inq_data_ptr();
    constexpr long long chunk = 4096;
    const long long chunks = (static_cast<long long>(N) + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) if (chunks > 1)
    for (long long c = 0; c < chunks; ++c) {
        const Eigen::Index first = static_cast<Eigen::Index>(c * chunk);
        const Eigen::Index len = std::min<Eigen::Index>(chunk, static_cast<Eigen::Index>(N) - first);
        RowArray t(K, len);
        for (unsigned int k = 0; k < K; ++k) {
            if (s_min_weight > w[k]) {
                t.row(k).setConstant(s_log_prob_floor);
                continue;
            }
            const Eigen::Map<const Eigen::Array<double, 1, Eigen::Dynamic>> lp(terms[k].inq_data_ptr() + first, len);
            const Eigen::Array<double, 1, Eigen::Dynamic> v = lp + log_w[k];
            // Not a number counts as the floor too.
            t.row(k) = (v > s_log_prob_floor).select(v, s_log_prob_floor);
        }
        const Eigen::Array<double, 1, Eigen::Dynamic> top = t.colwise().maxCoeff();
        const Eigen::Array<double, 1, Eigen::Dynamic> sum = (t.rowwise() - top).exp().colwise().sum();
        Eigen::Map<Eigen::Array<double, 1, Eigen::Dynamic>>(o + first, len) = top + sum.log();
    }
    return out;
}

}  // namespace HLXVisionLib

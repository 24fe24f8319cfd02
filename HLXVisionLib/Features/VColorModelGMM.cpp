#include "HLXVisionLib/Features/VColorModelGMM.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <Eigen/Cholesky>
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

// A full-covariance component as the bulk densities take it: information
// = R^T R with R upper triangular, the mean and the log density there.
struct Component
{
    Eigen::MatrixXd R;
    Eigen::VectorXd mu;
    double at_mean = 0;
};

// False for a component the bulk densities do not take (not full, of
// other dimensions than the data's, or an information matrix without a
// Cholesky factor): the columns then go one by one.
bool prepared(const VProbModelMVarGauss& g, unsigned int data_rows, Component* c)
{
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const unsigned int D = g.inq_no_dims();
    if (D == 0 || g.inq_type() != V_GAUSS_FULL || data_rows != D || g.inq_information().inq_no_elements() != D * D)
        return false;
    const Eigen::Map<const RowMatrix> info(g.inq_information().inq_data_ptr(), D, D);
    const Eigen::LLT<Eigen::MatrixXd> llt(info);
    if (llt.info() != Eigen::Success)
        return false;
    c->R = llt.matrixU();
    c->mu = Eigen::Map<const Eigen::VectorXd>(g.inq_mean().inq_data_ptr(), D);
    c->at_mean = g.inq_one_log_prob(g.inq_mean());
    return true;
}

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

VArray VColorModelGMM::inq_log_probability(const VArray& input) const
{
    // A layer-planar image is already a no_dims x pixels matrix: evaluated
    // where it lies, not copied into one first.
    const unsigned int K = mixture.inq_no_gaussians();
    if (!input.inq_is_empty() && no_dims > 0 && input.inq_no_layers() == static_cast<unsigned int>(no_dims) &&
        K > 0 && mixture.inq_no_dims() == static_cast<unsigned int>(no_dims)) {
        const unsigned int rows = input.inq_no_rows(), cols = input.inq_no_cols();
        VArray out(1, rows * cols);
        if (log_prob_columns(input.inq_data_ptr(), static_cast<unsigned int>(no_dims), rows * cols,
                             out.inq_data_ptr())) {
            out.reshape(rows, cols, 1, 1, 1);
            return out;
        }
    }
    return VColorModelBase::inq_log_probability(input);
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
    VArray out(1, N);
    if (data.inq_no_dims() > 2 || !log_prob_columns(data.inq_data_ptr(), data.inq_no_rows(), N, out.inq_data_ptr()))
        return VColorModelBase::inq_log_prob_columns(data);
    return out;
}

bool VColorModelGMM::log_prob_columns(const double* data, unsigned int D, unsigned int N, double* o) const
{
    const unsigned int K = mixture.inq_no_gaussians();
    std::vector<Component> components(K);
    for (unsigned int k = 0; k < K; ++k)
        if (!prepared(mixture.inq_gaussian(k), D, &components[k]))
            return false;
    const VProbModelCat weights = mixture.inq_weights();
    std::vector<double> log_w(K), w(K);
    for (unsigned int k = 0; k < K; ++k) {
        const bool listed = k < weights.inq_no_categories();
        w[k] = listed ? weights.inq_probabilities().inq_data_ptr()[k] : 0.0;
        log_w[k] = listed ? weights.inq_log_probabilities().inq_data_ptr()[k]
                          : -std::numeric_limits<double>::infinity();
    }
    // Column chunks in one region: each chunk's component densities
    // (information = R^T R: the density at the mean less half the squared
    // length of R (x - mean)), then the mixture's own combination: a
    // component below the weight floor or under the term floor counts as
    // the floor, and the terms join by log-sum-exp. One component is its
    // own density.
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using RowArray = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::Map<const RowMatrix> X(data, D, N);
    constexpr long long chunk = 4096;
    const long long chunks = (static_cast<long long>(N) + chunk - 1) / chunk;
    // A column costs about twenty units per component and as many for the
    // combination.
    const int team = VParallelTeam(static_cast<long long>(N) * 20 * (K + 1));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long c = 0; c < chunks; ++c) {
        const Eigen::Index first = static_cast<Eigen::Index>(c * chunk);
        const Eigen::Index len = std::min<Eigen::Index>(chunk, static_cast<Eigen::Index>(N) - first);
        RowArray t(K, len);
        for (unsigned int k = 0; k < K; ++k) {
            if (K > 1 && s_min_weight > w[k]) {
                t.row(k).setConstant(s_log_prob_floor);
                continue;
            }
            const Component& g = components[k];
            const Eigen::MatrixXd Y = g.R.triangularView<Eigen::Upper>() * (X.middleCols(first, len).colwise() - g.mu);
            const Eigen::RowVectorXd lp = (g.at_mean - 0.5 * Y.colwise().squaredNorm().array()).matrix();
            if (K == 1) {
                Eigen::Map<Eigen::RowVectorXd>(o + first, len) = lp;
                break;
            }
            const Eigen::Array<double, 1, Eigen::Dynamic> v = lp.array() + log_w[k];
            // Not a number counts as the floor too.
            t.row(k) = (v > s_log_prob_floor).select(v, s_log_prob_floor);
        }
        if (K == 1)
            continue;
        const Eigen::Array<double, 1, Eigen::Dynamic> top = t.colwise().maxCoeff();
        const Eigen::Array<double, 1, Eigen::Dynamic> sum = (t.rowwise() - top).exp().colwise().sum();
        Eigen::Map<Eigen::Array<double, 1, Eigen::Dynamic>>(o + first, len) = top + sum.log();
    }
    return true;
}

}  // namespace HLXVisionLib

/*
 * Fits a mixture of K Gaussians to the columns of a D x N array by expectation maximisation,
 * evaluates its likelihood, and writes it to and reads it from a file. A fit starts from k-means
 * centres and one overall diagonal Gaussian, then run_em() alternates responsibilities, component
 * updates and weight updates until a limit or tolerance stops it. Responsibilities are K x N
 * arrays, one row per component. The overall Gaussian stays in global, where the M-steps take
 * their variance floor from it. Data with missing entries take parallel methods that also need an
 * array of marks the size of the data.
 */
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace HLXVisionLib {

namespace {

// Responsibilities are kept at least this large, so that no component
// loses every sample in the next M-step.
constexpr double s_min_responsibility = 1e-6;
// Loops over less work than this run serially: starting threads would
// cost more than they save.
constexpr long long s_parallel_work = 50000;
// The largest K x N responsibility array a fit allocates.
constexpr unsigned long long s_max_responsibilities = 1ull << 27;

// One NaN or infinity in the data would spread through the sums of an M-step into the components,
// so the fits test for them before they start. An empty array passes.
bool all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// Takes an int so that a number read from a file can be tested before it is cast to the enum.
bool is_kind(int kind)
{
    return kind == V_GAUSS_FULL || kind == V_GAUSS_DIAGONAL || kind == V_GAUSS_SPHERICAL;
}

// Each column of L replaced by exp(L - ln sum exp L), then raised to the
// floor. A column with no finite entry becomes uniform before the floor.
void normalise_columns(VArray& L)
{
    // Element (k, j) lies at k * N + j; widening N to size_t before the multiplication keeps a
    // large index from wrapping.
    const unsigned int K = L.inq_no_rows(), N = L.inq_no_cols();
    double* r = L.inq_data_ptr();
#pragma omp parallel for schedule(static) if (static_cast<long long>(K) * N >= s_parallel_work)
    for (long long jj = 0; jj < static_cast<long long>(N); ++jj) {
        const size_t j = static_cast<size_t>(jj);
        // The column's maximum is subtracted before exp, since log densities near -1000 would all
        // turn into 0. For (-1000, -1001), m is -1000, s is 1 + 0.368 and lse is -999.687, which
        // gives 0.731 and 0.269.
        double m = -std::numeric_limits<double>::infinity();
        for (unsigned int k = 0; k < K; ++k)
            m = std::max(m, r[k * static_cast<size_t>(N) + j]);
        if (!std::isfinite(m)) {
            for (unsigned int k = 0; k < K; ++k)
                r[k * static_cast<size_t>(N) + j] = std::max(1.0 / K, s_min_responsibility);
            continue;
        }
        double s = 0.0;
        for (unsigned int k = 0; k < K; ++k)
            s += std::exp(r[k * static_cast<size_t>(N) + j] - m);
        const double lse = m + std::log(s);
        for (unsigned int k = 0; k < K; ++k) {
            double& v = r[k * static_cast<size_t>(N) + j];
            // Raising small entries after the division means that a column can add up to slightly
            // more than 1.
            v = std::max(std::exp(v - lse), s_min_responsibility);
        }
    }
}

// The per-column log-sum-exp of L, summed over the columns.
double sum_log_sum_exp(const VArray& L)
{
    // Uses the same shift by the maximum as normalise_columns(): a column (-1000, -1001) adds
    // -999.687 instead of the logarithm of 0.
    const unsigned int K = L.inq_no_rows(), N = L.inq_no_cols();
    const double* r = L.inq_data_ptr();
    double total = 0.0;
    for (unsigned int j = 0; j < N; ++j) {
        double m = -std::numeric_limits<double>::infinity();
        for (unsigned int k = 0; k < K; ++k)
            m = std::max(m, r[k * static_cast<size_t>(N) + j]);
        // A sample that no component can explain has m = -infinity. Subtracting m from itself
        // would give NaN, so m is added directly and the total becomes -infinity.
        if (!std::isfinite(m)) {
            total += m;
            continue;
        }
        double s = 0.0;
        for (unsigned int k = 0; k < K; ++k)
            s += std::exp(r[k * static_cast<size_t>(N) + j] - m);
        total += m + std::log(s);
    }
    return total;
}

}  // namespace

// --- Construction and access ----------------------------------------------------------

VProbModelMixGauss::VProbModelMixGauss() = default;

VProbModelMixGauss::VProbModelMixGauss(unsigned int D, unsigned int K, VGaussCovarType kind)
{
    initialise(D, K, kind);
}

// Makes a blank mixture of K like components with equal weights; earlier components are replaced.
// K = 0 is allowed and gets an empty set of weights, which avoids the division 1.0 / K.
void VProbModelMixGauss::initialise(unsigned int D, unsigned int K, VGaussCovarType kind)
{
    if (K > 0)
        weights.set(VArray::ones_array(K, 1) * (1.0 / K));
    else
        weights = VProbModelCat();
    type = kind;
    gaussians.assign(K, VProbModelMVarGauss(D, kind));
}

// Assigning a fresh object also puts the fit settings, such as the tolerances and iteration
// limits, back to their defaults.
void VProbModelMixGauss::reset()
{
    *this = VProbModelMixGauss();
}

// A component of another kind is refused because the M-steps read the kind from component 0 and
// apply it to the whole mixture.
void VProbModelMixGauss::set_gaussian(unsigned int k, const VProbModelMVarGauss& g)
{
    if (k >= gaussians.size()) {
        VWarn("VProbModelMixGauss::set_gaussian -- index out of range\n");
        return;
    }
    if (g.inq_type() != type) {
        VWarn("VProbModelMixGauss::set_gaussian -- type of Gaussian is incorrect");
        return;
    }
    gaussians[k] = g;
}

// The number of weights has to stay equal to the number there was, so that weight k keeps
// belonging to component k.
void VProbModelMixGauss::set_weights(const VProbModelCat& w)
{
    if (w.inq_no_categories() != weights.inq_no_categories()) {
        VWarn("VProbModelMixGauss::set_weights -- the size of the weights does not match the number of Gaussians");
        return;
    }
    weights = w;
}

VProbModelMVarGauss VProbModelMixGauss::inq_gaussian(unsigned int k) const
{
    if (k >= gaussians.size()) {
        VWarn("VProbModelMixGauss::inq_gaussian -- index out of range\n");
        return VProbModelMVarGauss();
    }
    return gaussians[k];
}

// The pointer leads into the vector itself: changes through it alter the mixture, and it dangles
// once the components are replaced by initialise(), a fit or read().
VProbModelMVarGauss* VProbModelMixGauss::inq_p_gaussian(unsigned int k)
{
    if (k >= gaussians.size()) {
        VWarn("VProbModelMixGauss::inq_p_gaussian -- index out of range\n");
        return nullptr;
    }
    return &gaussians[k];
}

VArray VProbModelMixGauss::inq_mean(unsigned int k) const
{
    if (k >= gaussians.size()) {
        VWarn("VProbModelMixGauss::inq_mean -- index out of range\n");
        return VArray();
    }
    return gaussians[k].inq_mean();
}

// Component 0 speaks for the whole mixture, and a mixture without components has dimension 0.
unsigned int VProbModelMixGauss::inq_no_dims() const
{
    return gaussians.empty() ? 0 : gaussians[0].inq_mean().inq_no_rows();
}

// Moves the whole mixture by one vector; covariances and weights are unaffected. A row vector is
// accepted and turned into the column shape of the means before it is added.
void VProbModelMixGauss::add_mean_offset(const VArray& offset)
{
    const unsigned int D = inq_no_dims();
    if (!offset.inq_is_vector() || offset.inq_no_elements() != D || D == 0) {
        VWarn("VProbModelMixGauss::add_mean_offset -- the offset needs one element per dimension\n");
        return;
    }
    const VArray column = offset.inq_reshape_to_column_vector();
    for (VProbModelMVarGauss& g : gaussians)
        g.set_mean(g.inq_mean() + column);
}

// --- Checks ------------------------------------------------------------------------------

bool VProbModelMixGauss::fit_data_ok(const VArray& data, unsigned int K, const char* who) const
{
    if (data.inq_is_empty() || data.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::%s -- the data must be a non-empty D x N array\n", who);
        return false;
    }
    // Runs over the whole array, so in the fits with missing entries the placeholders at the
    // missing positions have to be finite as well.
    if (!all_finite(data)) {
        VWarn("VProbModelMixGauss::%s -- the data hold values that are not finite\n", who);
        return false;
    }
    const unsigned int N = data.inq_no_cols();
    if (K == 0 || K >= N) {
        VWarn("VProbModelMixGauss::%s -- the number of Gaussians must be above 0 and below the number of samples\n",
              who);
        return false;
    }
    // The product is formed in 64 bits, where it cannot wrap. The limit of 2^27 doubles is 1 GiB.
    if (static_cast<unsigned long long>(K) * N > s_max_responsibilities) {
        VWarn("VProbModelMixGauss::%s -- too many Gaussians for this many samples\n", who);
        return false;
    }
    return true;
}

// The common gate of the E-steps, M-steps and likelihoods: at least one component, and data with
// one row per dimension. Past it, the flat indexing by D and N stays inside the data.
bool VProbModelMixGauss::data_rows_ok(const VArray& data, const char* who) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::%s -- no Gaussians present\n", who);
        return false;
    }
    if (data.inq_no_rows() != inq_no_dims() || data.inq_no_dims() > 2 || data.inq_is_empty()) {
        VWarn("VProbModelMixGauss::%s -- data dimensionality is wrong\n", who);
        return false;
    }
    return true;
}

// --- Fitting ---------------------------------------------------------------------------------

bool VProbModelMixGauss::fit_ml(const VArray& data, unsigned int K, VGaussCovarType kind)
{
    // An empty weight array stands for an unweighted fit throughout the internal methods.
    return fit_ml_internal(data, K, kind, VArray());
}

// Empty weights are refused here because fit_ml_internal() would take them for an unweighted fit.
bool VProbModelMixGauss::fit_ml_weighted(const VArray& data, const VArray& w, unsigned int K, VGaussCovarType kind)
{
    if (w.inq_is_empty()) {
        VWarn("VProbModelMixGauss::fit_ml_weighted -- there are no weights\n");
        return false;
    }
    return fit_ml_internal(data, K, kind, w);
}

bool VProbModelMixGauss::fit_ml_internal(const VArray& data, unsigned int K, VGaussCovarType kind,
                                         const VArray& w)
{
    if (!initialise(data, K, kind, w))
        return false;
    // True means that the start succeeded and EM ran; it says nothing about convergence.
    // last_iterations tells how many rounds were made.
    run_em(data, nullptr, w);
    return true;
}

// Checks the input and finds the starting values in local objects. start_from() is the first step
// that changes the model, so a false return leaves the earlier mixture as it was.
bool VProbModelMixGauss::initialise(const VArray& data, unsigned int K, VGaussCovarType kind, const VArray& w)
{
    if (!is_kind(kind)) {
        VWarn("VProbModelMixGauss::initialise -- unknown covariance kind\n");
        return false;
    }
    if (!fit_data_ok(data, K, "initialise"))
        return false;
    const unsigned int N = data.inq_no_cols();
    if (!w.inq_is_empty()) {
        // Counts the weights above 0. At least two are asked for, since the variance around a
        // single sample is 0. The loop ends at the first weight that is negative or not finite.
        unsigned int positive = 0;
        bool ok = w.inq_is_vector() && w.inq_no_elements() == N;
        for (unsigned int j = 0; ok && j < N; ++j) {
            const double v = w.inq_data_ptr()[j];
            ok = std::isfinite(v) && v >= 0.0;
            positive += v > 0.0;
        }
        if (!ok || positive < 2) {
            VWarn("VProbModelMixGauss::initialise -- the weights must be one finite non-negative value per sample, "
                  "at least two of them above 0\n");
            return false;
        }
    }
    VProbModelMVarGauss g;
    if (w.inq_is_empty())
        g.fit_ml(data, V_GAUSS_DIAGONAL, 0.0);
    else
        g.fit_ml_weighted(data, w.inq_reshape_to_row_vector(), V_GAUSS_DIAGONAL, 0.0);
    VDimRedKMeans kmeans(data, K, 50);
    // Neither the fit nor the clustering is asked for a status; a wrong dimension or a wrong
    // number of centres shows that one of them failed.
    if (g.inq_no_dims() != data.inq_no_rows() || kmeans.inq_all_cluster_centers().inq_no_cols() != K) {
        VWarn("VProbModelMixGauss::initialise -- the starting clusters could not be found\n");
        return false;
    }
    start_from(g, kmeans, K, kind);
    return true;
}

// Equal weights and one component per cluster centre, each with the
// overall diagonal Gaussian's variances (floored) around its centre.
void VProbModelMixGauss::start_from(VProbModelMVarGauss g, VDimRedKMeans& kmeans, unsigned int K,
                                    VGaussCovarType kind)
{
    // A dimension with constant data has variance 0 and no finite density. floor_factor is used as
    // an absolute bound here, while variance_floor() multiplies by it: if it were 0.01, variances
    // (4, 0) would become (4, 0.01) and the later floor 0.01 * 0.01 = 0.0001.
    VArray variances = g.inq_covariance();
    variances.clip_below(floor_factor);
    g.set_covariance(variances);

    weights.set(VArray::ones_array(K, 1) * (1.0 / K));
    gaussians.clear();
    type = kind;
    // Kept after the start, because variance_floor() reads these variances in each M-step.
    global = g;
    for (unsigned int k = 0; k < K; ++k) {
        // The components begin as copies of the diagonal Gaussian and are converted to the
        // requested kind afterwards, so they differ in their means alone. The broad common
        // variances let each one reach samples beyond its own cluster in the first E-step.
        VProbModelMVarGauss c = global;
        c.set_mean(kmeans.inq_cluster_center(k));
        c.set_type(kind);
        gaussians.push_back(c);
    }
}

// The counterpart of initialise() for data with missing entries; a non-zero mark means missing.
// Here too the model is untouched until start_from().
bool VProbModelMixGauss::initialise_missing(const VArray& data, const VArray& missing, unsigned int K,
                                            VGaussCovarType kind)
{
    if (!is_kind(kind)) {
        VWarn("VProbModelMixGauss::initialise_missing -- unknown covariance kind\n");
        return false;
    }
    if (!fit_data_ok(data, K, "initialise_missing"))
        return false;
    if (!missing.inq_same_size(data)) {
        VWarn("VProbModelMixGauss::initialise_missing -- data and missing matrix must be the same size\n");
        return false;
    }
    VProbModelMVarGauss g;
    g.fit_ml_missing(data, missing, V_GAUSS_DIAGONAL, 0.0);
    if (g.inq_no_dims() != data.inq_no_rows()) {
        VWarn("VProbModelMixGauss::initialise_missing -- too much data missing to start a fit\n");
        return false;
    }
    VDimRedKMeans kmeans(data, missing, K, 10);
    // A centre with an element that is not finite would give its component no usable density, so
    // the centres are tested for that besides their shape.
    if (kmeans.inq_all_cluster_centers().inq_no_cols() != K ||
        kmeans.inq_all_cluster_centers().inq_no_rows() != data.inq_no_rows() ||
        !all_finite(kmeans.inq_all_cluster_centers())) {
        VWarn("VProbModelMixGauss::initialise_missing -- the starting clusters could not be found\n");
        return false;
    }
    start_from(g, kmeans, K, kind);
    return true;
}

bool VProbModelMixGauss::fit_ml_missing(const VArray& data, const VArray& missing, unsigned int K,
                                        VGaussCovarType kind)
{
    if (!initialise_missing(data, missing, K, kind))
        return false;
    run_em(data, &missing, VArray());
    return true;
}

// Runs rounds of E-step, M-step and weight update, at least one. The components must already hold
// starting values, as the first E-step evaluates them. The stopping tests follow the update, so
// the model that remains includes the last round.
void VProbModelMixGauss::run_em(const VArray& data, const VArray* missing, const VArray& w)
{
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    VArray R_prev(K, N);
    // Low enough that the first likelihood compared counts as an improvement.
    double L_prev = -1e30;
    unsigned int i = 0;
    const bool weighted = w.inq_no_elements() == N && N > 0;
    while (true) {
        const VArray R = missing ? e_step_missing(data, *missing) : e_step(data);
        if (missing) {
            m_step_missing(data, *missing, R);
        } else if (weighted) {
            // Sample weights scale a copy of the responsibilities, so that in m_step() a sample of
            // weight 2 counts like two equal samples and one of weight 0 has no influence.
            VArray Rw = R;
            double* r = Rw.inq_data_ptr();
            const double* pw = w.inq_data_ptr();
            for (unsigned int k = 0; k < K; ++k)
                for (unsigned int j = 0; j < N; ++j)
                    r[k * static_cast<size_t>(N) + j] *= pw[j];
            m_step(data, Rw);
        } else {
            m_step(data, R);
        }
        update_weights(R);
        ++i;
        // Tested before the tolerances, which saves a likelihood pass in the last permitted round.
        if (i >= max_iterations) {
            if (missing)
                VPrint("Exceeded maximum iterations, terminating after %d iterations.\n", static_cast<int>(i));
            break;
        }
        // A tolerance of 0 or below switches this test off. The likelihood is that of the updated
        // model and costs another pass over the densities of all samples.
        if (log_like_tolerance > 0.0 && i >= min_iterations) {
            const double L = missing ? compute_log_like_missing(data, *missing) : compute_log_like(data);
            // The negated comparison also stops on a NaN. With a tolerance of 0.01, going from
            // -120 to -119.995 gains 0.005 and ends the fit, and so does a fall in the likelihood.
            if (!(L - L_prev > log_like_tolerance)) {
                if (missing)
                    VPrint("Log likelihood not improved enough, terminating after %d iterations.\n",
                           static_cast<int>(i));
                break;
            }
            L_prev = L;
        }
        // Compares the responsibilities of this round with those stored when the test last ran.
        // R_prev is filled inside this block alone.
        if (responsibility_tolerance > 0.0 && i > min_iterations) {
            if (R.inq_is_close(R_prev, responsibility_tolerance)) {
                if (missing)
                    VPrint("Responsibilities not changed enough, terminating after %d iterations. \n",
                           static_cast<int>(i));
                break;
            }
            R_prev = R;
        }
    }
    last_iterations = i;
}

// A component without a matching weight gets the logarithm of 0, so it takes no part in the sums
// instead of causing a read past the weights.
std::vector<double> VProbModelMixGauss::log_weights() const
{
    std::vector<double> lw(gaussians.size());
    for (unsigned int k = 0; k < lw.size(); ++k)
        lw[k] = k < weights.inq_no_categories() ? weights.inq_log_probabilities().inq_data_ptr()[k]
                                                : -std::numeric_limits<double>::infinity();
    return lw;
}

// Fills R(k, j) with ln w_k plus the log density of sample j under component k, then normalises
// each column. Working with logarithms keeps densities that are too small for a double.
VArray VProbModelMixGauss::e_step(const VArray& data) const
{
    if (!data_rows_ok(data, "e_step"))
        return VArray();
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    const std::vector<double> lw = log_weights();
    VArray R(K, N);
    double* r = R.inq_data_ptr();
#pragma omp parallel for schedule(static) if (static_cast<long long>(K) * N >= s_parallel_work)
    // Each pass writes row k alone, so the threads share no element.
    for (int k = 0; k < static_cast<int>(K); ++k) {
        const VArray lp = gaussians[k].inq_log_prob(data);
        double* row = r + static_cast<size_t>(k) * N;
        // A component that cannot evaluate the data is given -infinity throughout. As long as
        // another component has a finite value for the sample, its share becomes exp(-infinity) =
        // 0 and is then raised to the floor of 1e-6.
        if (lp.inq_no_elements() != N) {
            std::fill(row, row + N, -std::numeric_limits<double>::infinity());
            continue;
        }
        const double* p = lp.inq_data_ptr();
        for (unsigned int j = 0; j < N; ++j)
            row[j] = lw[k] + p[j];
    }
    normalise_columns(R);
    return R;
}

// Goes sample by sample, because each column has its own pattern of missing entries and no common
// density pass fits them all.
VArray VProbModelMixGauss::e_step_missing(const VArray& data, const VArray& missing) const
{
    if (!data_rows_ok(data, "e_step_missing"))
        return VArray();
    if (!missing.inq_same_size(data)) {
        VWarn("VProbModelMixGauss::e_step_missing -- data and missing matrix must be the same size\n");
        return VArray();
    }
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    const std::vector<double> lw = log_weights();
    VArray R(K, N);
    for (unsigned int j = 0; j < N; ++j) {
        const VArray x = data.inq_col(j), m = missing.inq_col(j);
        for (unsigned int k = 0; k < K; ++k)
            *R.inq_data_ptr(k, j) = lw[k] + gaussians[k].inq_one_log_prob_missing(x, m);
    }
    normalise_columns(R);
    return R;
}

// The least variance a diagonal or spherical component may take: the smallest overall variance
// times floor_factor. A smallest variance of 0.5 with a factor of 0.01 gives 0.005. It follows the
// scale of the data, unlike a fixed bound. Without a global Gaussian the floor is 0.
double VProbModelMixGauss::variance_floor() const
{
    const VArray& c = global.inq_covariance();
    if (c.inq_is_empty())
        return 0.0;
    double m = std::numeric_limits<double>::infinity();
    for (unsigned int i = 0; i < c.inq_no_elements(); ++i)
        m = std::min(m, c.inq_data_ptr()[i]);
    return std::isfinite(m) ? m * floor_factor : 0.0;
}

// Raises eigenvalues below floor_factor to it, which bounds how thin a full component can get
// along any direction: with a floor of 0.01, eigenvalues (2, 0) become (2, 0.01). Arrays that are
// empty or not square, and failed decompositions, come back unchanged.
VArray VProbModelMixGauss::invertible_covariance(VArray covariance) const
{
    if (!covariance.inq_is_square() || covariance.inq_is_empty())
        return covariance;
    VArray values;
    const VArray E = covariance.inq_eigenvectors(&values, 0);
    const unsigned int D = covariance.inq_no_rows();
    if (values.inq_no_elements() != D || E.inq_no_rows() != D || E.inq_no_cols() != D)
        return covariance;
    double smallest = std::numeric_limits<double>::infinity();
    for (unsigned int d = 0; d < D; ++d)
        smallest = std::min(smallest, values.inq_data_ptr()[d]);
    // A matrix that already meets the floor is returned as it came, which spares it the rounding
    // of a rebuild.
    if (!(smallest < floor_factor))
        return covariance;
    for (unsigned int d = 0; d < D; ++d)
        values.inq_data_ptr()[d] = std::max(values.inq_data_ptr()[d], floor_factor);
    // The eigenvectors are the rows of E, so the transpose stands on the left.
    return E.inq_transpose() * values.inq_diag() * E;
}

// Sets each component to the mean and covariance of the data weighted by its row of R. Values 0
// and 4 with responsibilities 1 and 3 give s = 4, mean 12 / 4 = 3 and variance (1 * 9 + 3 * 1) / 4
// = 3. The mixture weights are left to update_weights().
void VProbModelMixGauss::m_step(const VArray& data, const VArray& R)
{
    const unsigned int K = inq_no_gaussians();
    if (!data_rows_ok(data, "m_step"))
        return;
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    if (R.inq_no_rows() != K || R.inq_no_cols() != N || R.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::m_step -- the responsibilities must be K x N\n");
        return;
    }
    // Worked out once before the loop; the threads just read it, and each one writes its own
    // component.
    const double f = variance_floor();
    const VGaussCovarType kind = gaussians[0].inq_type();
    const double* x = data.inq_data_ptr();
    const double* pr = R.inq_data_ptr();
#pragma omp parallel for schedule(static) if (static_cast<long long>(K) * N >= s_parallel_work)
    for (int k = 0; k < static_cast<int>(K); ++k) {
        const double* r = pr + static_cast<size_t>(k) * N;
        double s = 0.0;
        for (unsigned int j = 0; j < N; ++j)
            s += r[j];
        // A component with no mass, or with a sum that is not finite, keeps its earlier
        // parameters; dividing by s would ruin them.
        if (!(s > 0.0) || !std::isfinite(s))
            continue;
        VArray mu(D, 1);
        for (unsigned int d = 0; d < D; ++d) {
            const double* row = x + static_cast<size_t>(d) * N;
            double t = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                t += r[j] * row[j];
            mu.inq_data_ptr()[d] = t / s;
        }
        const double* m = mu.inq_data_ptr();
        VArray cov;
        if (kind == V_GAUSS_FULL) {
            // Sums the outer products of the centred samples in the lower triangle alone, about
            // half the work, since a covariance is symmetric. The centred sample is worked out
            // once in c for all pairs.
            std::vector<double> acc(static_cast<size_t>(D) * D, 0.0), c(D);
            for (unsigned int j = 0; j < N; ++j) {
                for (unsigned int a = 0; a < D; ++a)
                    c[a] = x[static_cast<size_t>(a) * N + j] - m[a];
                const double rj = r[j];
                for (unsigned int a = 0; a < D; ++a) {
                    const double ra = rj * c[a];
                    double* row = &acc[static_cast<size_t>(a) * D];
                    for (unsigned int b = 0; b <= a; ++b)
                        row[b] += ra * c[b];
                }
            }
            cov = VArray(D, D);
            // Mirrors the triangle and divides by the total responsibility s, the maximum
            // likelihood estimate.
            for (unsigned int a = 0; a < D; ++a)
                for (unsigned int b = 0; b <= a; ++b)
                    *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = acc[static_cast<size_t>(a) * D + b] / s;
            // For the full kind the eigenvalues carry the floor, when that setting is on; f is
            // applied to the other two kinds.
            if (eigenvalue_floor)
                cov = invertible_covariance(cov);
        } else {
            std::vector<double> v(D, 0.0);
            for (unsigned int d = 0; d < D; ++d) {
                const double* row = x + static_cast<size_t>(d) * N;
                double t = 0.0;
                for (unsigned int j = 0; j < N; ++j) {
                    const double e = row[j] - m[d];
                    t += r[j] * e * e;
                }
                v[d] = t / s;
            }
            if (kind == V_GAUSS_DIAGONAL) {
                cov = VArray(D, 1);
                for (unsigned int d = 0; d < D; ++d)
                    cov.inq_data_ptr()[d] = std::max(v[d], f);
            } else {
                // The single variance is the average over the dimensions: (2, 4) gives 3.
                double t = 0.0;
                for (unsigned int d = 0; d < D; ++d)
                    t += v[d];
                cov = VArray(1, 1);
                cov.inq_data_ptr()[0] = std::max(t / D, f);
            }
        }
        gaussians[k].set(mu, cov);
    }
}

// The M-step with gaps: each mean and covariance element is averaged over the samples that have
// the entries it needs, divided by the responsibility of just those samples. No values are filled
// in.
void VProbModelMixGauss::m_step_missing(const VArray& data, const VArray& missing, const VArray& R)
{
    const unsigned int K = inq_no_gaussians();
    if (!data_rows_ok(data, "m_step_missing"))
        return;
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    if (!missing.inq_same_size(data) || R.inq_no_rows() != K || R.inq_no_cols() != N || R.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::m_step_missing -- the marks must have the data's size and the responsibilities "
              "be K x N\n");
        return;
    }
    const double f = variance_floor();
    const VGaussCovarType kind = gaussians[0].inq_type();
    const double* x = data.inq_data_ptr();
    const double* mk = missing.inq_data_ptr();
    const auto present = [&](unsigned int d, unsigned int j) { return mk[static_cast<size_t>(d) * N + j] == 0.0; };
    for (unsigned int k = 0; k < K; ++k) {
        const double* r = R.inq_data_ptr() + static_cast<size_t>(k) * N;
        VArray mu(D, 1);
        bool ok = true;
        for (unsigned int d = 0; d < D; ++d) {
            double t = 0.0, s = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                if (present(d, j)) {
                    t += r[j] * x[static_cast<size_t>(d) * N + j];
                    s += r[j];
                }
            // ok turns false once a dimension has no observed sample with any responsibility. The
            // old mean is put in so that the sums below still have a centre, but the component is
            // not updated.
            ok = ok && s > 0.0;
            mu.inq_data_ptr()[d] = s > 0.0 ? t / s : gaussians[k].inq_mean().inq_data_ptr()[d];
        }
        const double* m = mu.inq_data_ptr();
        VArray cov;
        if (kind == V_GAUSS_FULL) {
            cov = VArray(D, D);
            for (unsigned int a = 0; a < D; ++a)
                for (unsigned int b = 0; b <= a; ++b) {
                    // Elements (a, b) come from different sets of samples, so the matrix as a
                    // whole may have negative eigenvalues. This is why invertible_covariance() is
                    // applied below whether or not eigenvalue_floor is set.
                    double t = 0.0, s = 0.0;
                    for (unsigned int j = 0; j < N; ++j)
                        if (present(a, j) && present(b, j)) {
                            t += r[j] * (x[static_cast<size_t>(a) * N + j] - m[a]) *
                                 (x[static_cast<size_t>(b) * N + j] - m[b]);
                            s += r[j];
                        }
                    ok = ok && s > 0.0;
                    *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = s > 0.0 ? t / s : 0.0;
                }
            cov = invertible_covariance(cov);
        } else if (kind == V_GAUSS_DIAGONAL) {
            cov = VArray(D, 1);
            for (unsigned int d = 0; d < D; ++d) {
                double t = 0.0, s = 0.0;
                for (unsigned int j = 0; j < N; ++j)
                    if (present(d, j)) {
                        const double e = x[static_cast<size_t>(d) * N + j] - m[d];
                        t += r[j] * e * e;
                        s += r[j];
                    }
                cov.inq_data_ptr()[d] = std::max(s > 0.0 ? t / s : 0.0, f);
            }
        } else {
            // Pools the squared deviations of the observed entries of all dimensions, so a
            // dimension with more observed entries counts for more. With nothing missing this
            // equals the average of the variances in m_step().
            double t = 0.0, s = 0.0;
            for (unsigned int d = 0; d < D; ++d)
                for (unsigned int j = 0; j < N; ++j)
                    if (present(d, j)) {
                        const double e = x[static_cast<size_t>(d) * N + j] - m[d];
                        t += r[j] * e * e;
                        s += r[j];
                    }
            cov = VArray(1, 1);
            cov.inq_data_ptr()[0] = std::max(s > 0.0 ? t / s : 0.0, f);
        }
        // A dimension (or pair) this component never sees keeps the
        // component as it was.
        if (ok)
            gaussians[k].set(mu, cov);
    }
}

// The new weight of a component is its mean responsibility: a row (0.9, 0.1, 0.8) gives 1.8 / 3 =
// 0.6. An empty R, as a refused E-step returns, leaves the weights alone.
void VProbModelMixGauss::update_weights(const VArray& R)
{
    const unsigned int K = R.inq_no_rows(), N = R.inq_no_cols();
    if (K == 0 || N == 0)
        return;
    VArray w(K, 1);
    for (unsigned int k = 0; k < K; ++k) {
        const double* r = R.inq_data_ptr() + static_cast<size_t>(k) * N;
        double s = 0.0;
        for (unsigned int j = 0; j < N; ++j)
            s += r[j];
        w.inq_data_ptr()[k] = s / N;
    }
    weights.set(w);
}

// The sum over the samples of ln sum_k w_k N(x_j), with the current parameters. Refused data give
// -1e30. A component whose densities fail is entered as -infinity, so the others still count.
double VProbModelMixGauss::compute_log_like(const VArray& data) const
{
    if (!data_rows_ok(data, "compute_log_like"))
        return -1e30;
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    const std::vector<double> lw = log_weights();
    VArray L(K, N);
    for (unsigned int k = 0; k < K; ++k) {
        const VArray lp = gaussians[k].inq_log_prob(data);
        for (unsigned int j = 0; j < N; ++j)
            *L.inq_data_ptr(k, j) =
                lw[k] + (lp.inq_no_elements() == N ? lp.inq_data_ptr()[j] : -std::numeric_limits<double>::infinity());
    }
    return sum_log_sum_exp(L);
}

// Same total as compute_log_like(), but with one density call per sample and component so that
// each sample's marks are taken into account.
double VProbModelMixGauss::compute_log_like_missing(const VArray& data, const VArray& missing) const
{
    if (!data_rows_ok(data, "compute_log_like_missing"))
        return -1e30;
    if (!missing.inq_same_size(data)) {
        VWarn("VProbModelMixGauss::compute_log_like_missing -- data and missing matrix must be the same size\n");
        return -1e30;
    }
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    const std::vector<double> lw = log_weights();
    VArray L(K, N);
    for (unsigned int j = 0; j < N; ++j) {
        const VArray x = data.inq_col(j), m = missing.inq_col(j);
        for (unsigned int k = 0; k < K; ++k)
            *L.inq_data_ptr(k, j) = lw[k] + gaussians[k].inq_one_log_prob_missing(x, m);
    }
    return sum_log_sum_exp(L);
}

// Adds r * (ln w_k + ln N - ln r) over components and samples. For columns of R that add up to 1
// this doesn't exceed the log likelihood, and it reaches it when R holds the exact posterior
// shares.
double VProbModelMixGauss::compute_bound(const VArray& data, const VArray& R) const
{
    if (!data_rows_ok(data, "compute_bound"))
        return -1e30;
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    if (R.inq_no_rows() != K || R.inq_no_cols() != N || R.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::compute_bound -- the responsibilities must be K x N\n");
        return -1e30;
    }
    const std::vector<double> lw = log_weights();
    double total = 0.0;
    for (unsigned int k = 0; k < K; ++k) {
        const VArray lp = gaussians[k].inq_log_prob(data);
        if (lp.inq_no_elements() != N)
            return -1e30;
        for (unsigned int j = 0; j < N; ++j) {
            // r ln r tends to 0 as r does, so a zero is skipped; evaluating it would give 0 times
            // infinity, a NaN.
            const double r = *R.inq_data_ptr(k, j);
            if (r > 0.0)
                total += r * (lw[k] + lp.inq_data_ptr()[j] - std::log(r));
        }
    }
    return total;
}

// --- Persistence ---------------------------------------------------------------------------

bool VProbModelMixGauss::write(VFile* file) const
{
    // The order of the items is the file format: number of components, components, global, kind,
    // weights, six settings. read() has to follow the same order. Once an item fails, ok keeps the
    // later ones from being written.
    if (!file) {
        VWarn("VProbModelMixGauss::write -- no file\n");
        return false;
    }
    bool ok = file->write(static_cast<unsigned int>(gaussians.size()));
    for (const VProbModelMVarGauss& g : gaussians)
        ok = ok && g.write(*file);
    ok = ok && global.write(*file);
    ok = ok && file->write(static_cast<int>(type));
    ok = ok && weights.write(file);
    ok = ok && file->write(floor_factor);
    ok = ok && file->write(max_iterations);
    ok = ok && file->write(min_iterations);
    ok = ok && file->write(log_like_tolerance);
    ok = ok && file->write(responsibility_tolerance);
    ok = ok && file->write(eigenvalue_floor);
    return ok;
}

// The old model is cleared first and the new one is built in m, so a failure at any point leaves a
// default mixture and not a half-read one.
bool VProbModelMixGauss::read(VFile* file)
{
    reset();
    if (!file) {
        VWarn("VProbModelMixGauss::read -- no file\n");
        return false;
    }
    VProbModelMixGauss m;
    unsigned int K = 0;
    if (!file->read(&K))
        return false;
    // The number is tested against what the file can hold before it sizes any memory; a damaged
    // one could otherwise ask for an enormous allocation. The INT_MAX test comes first because the
    // number is then cast to int.
    if (K > static_cast<unsigned int>(INT_MAX) ||
        !file->inq_count_fits(static_cast<int>(K), VProbModelMVarGauss::s_min_file_bytes)) {
        VWarn("VProbModelMixGauss::read -- the number of Gaussians does not fit in the file\n");
        return false;
    }
    m.gaussians.reserve(K);
    for (unsigned int k = 0; k < K; ++k) {
        VProbModelMVarGauss g;
        if (!g.read(*file))
            return false;
        m.gaussians.push_back(g);
    }
    int kind = 0;
    bool ok = m.global.read(*file) && file->read(&kind) && m.weights.read(file) && file->read(&m.floor_factor) &&
              file->read(&m.max_iterations) && file->read(&m.min_iterations) && file->read(&m.log_like_tolerance) &&
              file->read(&m.responsibility_tolerance) && file->read(&m.eigenvalue_floor);
    if (!ok) {
        VWarn("VProbModelMixGauss::read -- the record is incomplete\n");
        return false;
    }
    // The number is tested before the cast, so type receives one of the three enumerators.
    if (!is_kind(kind)) {
        VWarn("VProbModelMixGauss::read -- unknown covariance kind\n");
        return false;
    }
    m.type = static_cast<VGaussCovarType>(kind);
    const unsigned int D = m.inq_no_dims();
    // The E- and M-steps take dimension and kind from component 0 and index the others
    // accordingly, so they all have to agree with it.
    for (const VProbModelMVarGauss& g : m.gaussians)
        if (g.inq_no_dims() != D || D == 0 || g.inq_type() != m.gaussians[0].inq_type()) {
            VWarn("VProbModelMixGauss::read -- the Gaussians differ in dimension or kind\n");
            return false;
        }
    // Dimension 0 is accepted: a mixture that was put together without a fit has no overall
    // Gaussian, and its variance floor is then 0.
    if (m.global.inq_no_dims() != 0 && m.global.inq_no_dims() != D) {
        VWarn("VProbModelMixGauss::read -- the global Gaussian has another dimension\n");
        return false;
    }
    // The number of weights is compared first, and the loop runs only if it equals K, so no index
    // goes past the stored probabilities.
    bool weights_ok = m.weights.inq_no_categories() == K;
    for (unsigned int k = 0; weights_ok && k < K; ++k) {
        const double w = m.weights.inq_probabilities().inq_data_ptr()[k];
        weights_ok = std::isfinite(w) && w >= 0.0;
    }
    if (!weights_ok) {
        VWarn("VProbModelMixGauss::read -- the weights must be one finite non-negative value per Gaussian\n");
        return false;
    }
    // A NaN tolerance would make its comparisons in run_em() false without notice, and a floor
    // that is not finite would spoil the variances.
    if (!std::isfinite(m.floor_factor) || !std::isfinite(m.log_like_tolerance) ||
        !std::isfinite(m.responsibility_tolerance)) {
        VWarn("VProbModelMixGauss::read -- the settings hold values that are not finite\n");
        return false;
    }
    *this = std::move(m);
    return true;
}

// The flush is part of the result, so that data still held in a buffer are counted as saved only
// once they have been handed on. A VException becomes a warning and false.
bool VProbModelMixGauss::save(const VString& path) const
{
    try {
        VFile file(path, VFile::WRITE);
        const bool ok = write(&file) && file.flush();
        file.close();
        return ok;
    } catch (const VException& e) {
        VWarn("VProbModelMixGauss::save -- %s\n", e.what());
        return false;
    }
}

// When the file cannot be opened, the exception comes before read() and its own reset, so the
// handler clears the model itself. A failed load therefore ends in a default mixture on either
// path.
bool VProbModelMixGauss::load(const VString& path)
{
    try {
        VFile file(path, VFile::READ);
        const bool ok = read(&file);
        file.close();
        return ok;
    } catch (const VException& e) {
        reset();
        VWarn("VProbModelMixGauss::load -- %s\n", e.what());
        return false;
    }
}

}  // namespace HLXVisionLib

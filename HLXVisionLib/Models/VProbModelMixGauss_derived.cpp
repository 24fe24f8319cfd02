// The mixture's densities, derivatives, mode, samples, marginals,
// conditionals and predictions.
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelMixGaussOptimise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HLXVisionLib {

namespace {

// Returned when there is no Gaussian or the point has the wrong shape; its exponential is 0.
constexpr double s_no_log_prob = -1e30;
// Lower bound on one component's term in the mixture sum, which keeps minus infinity and
// not-a-number values out of log_sum_exp.
constexpr double s_log_prob_floor = -100000.0;

// ln sum exp v, as the maximum plus the log of the sum of exp(v - maximum).
double log_sum_exp(const std::vector<double>& v)
{
    // Starting at minus infinity makes an empty list return the logarithm of zero.
    double m = -std::numeric_limits<double>::infinity();
    for (double x : v)
        m = std::max(m, x);
    // An infinite maximum would turn x - m into infinity minus infinity, which is not a number, so
    // it is returned directly.
    if (!std::isfinite(m))
        return m;
    // Every shifted term is at most 1, so the sum cannot overflow and the largest term cannot
    // vanish. For -1000 and -1000 the plain exponentials are both 0, but here m = -1000, s = 2 and
    // the result is about -999.31.
    double s = 0.0;
    for (double x : v)
        s += std::exp(x - m);
    return m + std::log(s);
}

// A D-element row or column vector as a D x 1 column; empty otherwise.
VArray as_column(const VArray& v, unsigned int D)
{
    // Callers test the result for emptiness to detect a wrong size, so a refused vector is not
    // reported here.
    if (!v.inq_is_vector() || v.inq_no_elements() != D || v.inq_no_dims() > 2)
        return VArray();
    return v.inq_is_column_vector() ? v : v.inq_reshape_to_column_vector();
}

}  // namespace

// --- Densities -----------------------------------------------------------------------------

double VProbModelMixGauss::inq_one_log_prob(const VArray& x, double min_weight) const
{
    // This check comes before the size check so that an empty mixture gets its own warning.
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_one_log_prob -- no Gaussians present\n");
        return s_no_log_prob;
    }
    const unsigned int D = inq_no_dims();
    if (x.inq_no_rows() != D || x.inq_no_cols() != 1 || x.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::inq_one_log_prob -- data dimensionality is wrong\n");
        return s_no_log_prob;
    }
    // A lone Gaussian is returned as it stands: its weight, min_weight and the floor play no part,
    // so the result can lie below -100000.
    if (gaussians.size() == 1)
        return gaussians[0].inq_one_log_prob(x);
    const std::vector<double> lw = log_weights();
    std::vector<double> v(gaussians.size());
    for (unsigned int k = 0; k < v.size(); ++k) {
        // A component beyond the last category counts as having weight 0.
        const double w = k < weights.inq_no_categories() ? weights.inq_probabilities().inq_data_ptr()[k] : 0.0;
        // A component lighter than min_weight is not evaluated at all; it gets the floor. With
        // min_weight 1e-10, a weight of 1e-12 is skipped in this way, while a weight of 1e-10 is
        // still evaluated.
        const double lp = min_weight > w ? s_log_prob_floor : gaussians[k].inq_one_log_prob(x) + lw[k];
        // Not a number (an empty component) counts as the floor too.
        v[k] = lp > s_log_prob_floor ? lp : s_log_prob_floor;
    }
    // With three components all at the floor this gives -100000 + ln 3, about -99998.9, so a far
    // point still has a finite log density.
    return log_sum_exp(v);
}

double VProbModelMixGauss::inq_one_prob(const VArray& x) const
{
    // Both a refused point and one where all terms sit at the floor come out as 0, because the
    // exponential underflows.
    return std::exp(inq_one_log_prob(x, 1e-10));
}

VArray VProbModelMixGauss::inq_log_prob(const VArray& data) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_log_prob -- no Gaussians present\n");
        return VArray();
    }
    if (data.inq_no_rows() != inq_no_dims() || data.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::inq_log_prob -- data dimensionality is wrong\n");
        return VArray();
    }
    // The lone Gaussian handles the whole matrix in one call, in line with the shortcut in
    // inq_one_log_prob.
    if (gaussians.size() == 1)
        return gaussians[0].inq_log_prob(data);
    const unsigned int N = data.inq_no_cols();
    VArray out(1, N);
    // Each pass of the loop writes only its own element, so the columns can be shared out among
    // threads without locking. Threads are used from 50000 column-Gaussian pairs, for example
    // 10000 columns with 5 Gaussians.
    double* o = out.inq_data_ptr();
#pragma omp parallel for schedule(static) if (static_cast<long long>(N) * gaussians.size() >= 50000)
    for (long long j = 0; j < static_cast<long long>(N); ++j)
        o[j] = inq_one_log_prob(data.inq_col(static_cast<unsigned int>(j)), 1e-10);
    return out;
}

double VProbModelMixGauss::inq_total_log_prob(const VArray& data) const
{
    const VArray lp = inq_log_prob(data);
    // A refused matrix yields 0, which a caller cannot tell from a true sum of 0.
    return lp.inq_is_empty() ? 0.0 : lp.inq_sum_all();
}

VArray VProbModelMixGauss::inq_responsibilities(const VArray& data) const
{
    return e_step(data);
}

VArray VProbModelMixGauss::inq_cluster(const VArray& data) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_component -- no Gaussians present\n");
        return VArray();
    }
    if (data.inq_no_rows() != inq_no_dims() || data.inq_no_dims() > 2) {
        VWarn("VProbModelMixGauss::inq_component -- data dimensionality is wrong\n");
        return VArray();
    }
    const unsigned int K = inq_no_gaussians(), N = data.inq_no_cols();
    // Components are ranked by ln weight + ln density. Dividing by the total density would turn
    // these scores into responsibilities but would not change which one is largest, so that step
    // is left out.
    const std::vector<double> lw = log_weights();
    std::vector<VArray> lp(K);
    // Each component scores all columns in one call, and the loop below then compares the stored
    // scores column by column.
    for (unsigned int k = 0; k < K; ++k)
        lp[k] = gaussians[k].inq_log_prob(data);
    VArray out(1, N);
    for (unsigned int j = 0; j < N; ++j) {
        unsigned int best = 0;
        double best_v = -std::numeric_limits<double>::infinity();
        for (unsigned int k = 0; k < K; ++k) {
            // A component that did not return one value per column scores minus infinity and so
            // can never win.
            const double v = lp[k].inq_no_elements() == N ? lw[k] + lp[k].inq_data_ptr()[j]
                                                           : -std::numeric_limits<double>::infinity();
            // The strict comparison gives a tie to the lower index. It is also false for a score
            // that is not a number, and a column without a usable score keeps index 0.
            if (v > best_v) {
                best_v = v;
                best = k;
            }
        }
        out.inq_data_ptr()[j] = best;
    }
    return out;
}

int VProbModelMixGauss::inq_closest_index(const VProbModelMVarGauss& g) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_closest_index -- no Gaussians present\n");
        return -1;
    }
    if (g.inq_no_dims() != inq_no_dims()) {
        VWarn("VProbModelMixGauss::inq_closest_index -- the Gaussian has another dimension\n");
        return -1;
    }
    int best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (unsigned int k = 0; k < gaussians.size(); ++k) {
        // Kullback-Leibler divergence is not symmetric, so swapping the component and g could
        // select another index.
        const double d = gaussians[k].inq_kullback_liebler_distance(g);
        // Testing best < 0 accepts the first component whatever its distance, so an infinite
        // distance still produces an index.
        if (best < 0 || d < best_d) {
            best_d = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

int VProbModelMixGauss::inq_closest_index(const VArray& x) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_closest_index -- no Gaussians present\n");
        return -1;
    }
    const unsigned int D = inq_no_dims();
    if (!x.inq_is_vector() || x.inq_no_elements() != D) {
        VWarn("VProbModelMixGauss::inq_closest_index -- data dimensionality is wrong\n");
        return -1;
    }
    int best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (unsigned int k = 0; k < gaussians.size(); ++k) {
        double d = 0.0;
        // This is the sum of absolute differences to the mean; weights and covariances have no
        // influence. Elements are read linearly, so x may be a row or a column. For x = (1, 2) and
        // mean (4, 0) the distance is 3 + 2 = 5.
        for (unsigned int i = 0; i < D; ++i)
            d += std::fabs(x.inq_data_ptr()[i] - gaussians[k].inq_mean().inq_data_ptr()[i]);
        if (best < 0 || d < best_d) {
            best_d = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

// --- Mode and derivatives ----------------------------------------------------------------------

VArray VProbModelMixGauss::optimise(VArray start) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::optimise -- no Gaussians present\n");
        return VArray();
    }
    // Rows are accepted as well as columns; the climb itself needs a column.
    const VArray x = as_column(start, inq_no_dims());
    if (x.inq_is_empty()) {
        VWarn("VProbModelMixGauss::optimise -- data dimensionality is wrong\n");
        return VArray();
    }
    // The climber keeps a pointer to this mixture and lives only for this call, so the pointer
    // stays valid throughout.
    VProbModelMixGaussOptimise climb(this);
    return climb.run_optimisation(x);
}

VArray VProbModelMixGauss::inq_mode() const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_mode -- no Gaussians present\n");
        return VArray();
    }
    // This array is what comes back when no climb ends at a density above 0.
    VArray mode(inq_no_dims(), 1);
    double best = 0.0;
    for (const VProbModelMVarGauss& g : gaussians) {
        // A climb finds only a local maximum, so one is started at each component's mean and the
        // highest end point wins.
        const VArray x = optimise(g.inq_mean());
        // A climb that failed returns another size and is passed over, leaving the remaining
        // starts to decide.
        if (x.inq_no_elements() != inq_no_dims())
            continue;
        const double p = std::exp(inq_one_log_prob(x, 1e-10));
        // On equal densities the earlier component's end point is kept.
        if (p > best) {
            best = p;
            mode = x;
        }
    }
    return mode;
}

VArray VProbModelMixGauss::inq_dprob_ddata(const VArray& x) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_dprob_ddata -- no Gaussians present\n");
        return VArray();
    }
    const unsigned int D = inq_no_dims();
    const VArray xc = as_column(x, D);
    if (xc.inq_is_empty()) {
        VWarn("VProbModelMixGauss::inq_dprob_ddata -- data dimensionality is wrong\n");
        return VArray();
    }
    // The density is a weighted sum, so its derivative is the same weighted sum of the components'
    // derivatives. The additions below rely on this array starting at zero.
    VArray out(D, 1);
    for (unsigned int k = 0; k < gaussians.size(); ++k) {
        const VArray d = gaussians[k].inq_dprob_ddata(xc);
        // A component without a usable derivative or without a weight adds nothing.
        if (d.inq_no_elements() == D && k < weights.inq_no_categories())
            out.add(d, weights.inq_probabilities().inq_data_ptr()[k]);
    }
    return out;
}

VArray VProbModelMixGauss::inq_dprob_dmean(int k, const VArray& x) const
{
    // The sign is tested before the cast, since a negative k would otherwise become a huge
    // unsigned index.
    if (k < 0 || static_cast<unsigned int>(k) >= gaussians.size() ||
        static_cast<unsigned int>(k) >= weights.inq_no_categories()) {
        VWarn("VProbModelMixGauss::inq_dprob_dmean -- index out of range\n");
        return VArray();
    }
    const VArray xc = as_column(x, inq_no_dims());
    if (xc.inq_is_empty()) {
        VWarn("VProbModelMixGauss::inq_dprob_dmean -- data dimensionality is wrong\n");
        return VArray();
    }
    const VArray d = gaussians[k].inq_dprob_dmean(xc);
    // The mean of component k appears in one term of the mixture sum only, so the other components
    // drop out and the weight is a plain factor.
    return d.inq_is_empty() ? d : d * weights.inq_probabilities().inq_data_ptr()[k];
}

VArray VProbModelMixGauss::inq_dprob_dcov(int k, const VArray& data) const
{
    if (k < 0 || static_cast<unsigned int>(k) >= gaussians.size() ||
        static_cast<unsigned int>(k) >= weights.inq_no_categories()) {
        VWarn("VProbModelMixGauss::inq_dprob_dcov -- index out of range\n");
        return VArray();
    }
    // Unlike the derivative for the mean, the data goes to the Gaussian without a shape check or
    // reshaping here; an empty answer is passed on.
    const VArray d = gaussians[k].inq_dprob_dcov(data);
    return d.inq_is_empty() ? d : d * weights.inq_probabilities().inq_data_ptr()[k];
}

VArray VProbModelMixGauss::inq_dprob_dweights(const VArray& x) const
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_dprob_dweights -- no Gaussians present\n");
        return VArray();
    }
    const VArray xc = as_column(x, inq_no_dims());
    if (xc.inq_is_empty()) {
        VWarn("VProbModelMixGauss::inq_dprob_dweights -- data dimensionality is wrong\n");
        return VArray();
    }
    // The derivative of the sum of w_k p_k(x) with respect to w_k is p_k(x), so the weights
    // themselves do not appear. Each weight is treated as free, without the constraint that they
    // sum to 1.
    VArray out(inq_no_gaussians(), 1);
    for (unsigned int k = 0; k < gaussians.size(); ++k)
        out.inq_data_ptr()[k] = std::exp(gaussians[k].inq_one_log_prob(xc));
    return out;
}

// --- Sampling ----------------------------------------------------------------------------------

VArray VProbModelMixGauss::inq_sample(unsigned int n)
{
    if (gaussians.empty()) {
        VWarn("VProbModelMixGauss::inq_sample -- no Gaussians are set");
        return VArray();
    }
    const unsigned int D = inq_no_dims();
    VArray out(D, n);
    for (unsigned int j = 0; j < n; ++j) {
        // Drawing a component by weight and then a point from it gives samples of the mixture. The
        // draw is repeated for every column, so the columns come from independently chosen
        // components.
        const unsigned int k = weights.inq_sample();
        // The weights may hold more categories than there are Gaussians, so the index is checked
        // before it is used.
        if (k >= gaussians.size()) {
            VWarn("VProbModelMixGauss::inq_sample -- the weights drew no Gaussian\n");
            return VArray();
        }
        const VArray x = gaussians[k].inq_sample();
        // One failed draw discards the whole batch; a partly filled matrix is never returned.
        if (x.inq_no_elements() != D)
            return VArray();
        for (unsigned int d = 0; d < D; ++d)
            *out.inq_data_ptr(d, j) = x.inq_data_ptr()[d];
    }
    return out;
}

// --- Marginals and conditionals ----------------------------------------------------------------

VProbModelMixGauss VProbModelMixGauss::inq_marginal_distribution(const VArray& mask) const
{
    const unsigned int D = inq_no_dims();
    if (gaussians.empty() || !mask.inq_is_vector() || mask.inq_no_elements() != D) {
        VWarn("VProbModelMixGauss::inq_marginal_distribution -- input vector is not the right size\n");
        return VProbModelMixGauss();
    }
    // A non-zero mask entry means the dimension is kept; in the conditional methods it means the
    // dimension is known. The mask (1, 0, 1) gives kept = 2 here.
    unsigned int kept = 0;
    for (unsigned int d = 0; d < D; ++d)
        kept += mask.inq_data_ptr()[d] != 0.0;
    if (kept == 0) {
        VWarn("VProbModelMixGauss::inq_marginal_distribution -- the mask keeps no dimension\n");
        return VProbModelMixGauss();
    }
    VProbModelMixGauss out(kept, inq_no_gaussians(), gaussians[0].inq_type());
    // Integrating dimensions out of a weighted sum leaves each weight as it was, so the weights
    // carry over unchanged.
    out.set_weights(weights);
    for (unsigned int k = 0; k < gaussians.size(); ++k)
        out.set_gaussian(k, gaussians[k].inq_marginal_distribution(mask));
    return out;
}

VProbModelMixGauss VProbModelMixGauss::inq_conditional_distribution(const VArray& mask, const VArray& values) const
{
    const unsigned int D = inq_no_dims(), K = inq_no_gaussians();
    // values has full length D, with one entry for each dimension and not just for the known ones.
    const VArray v = as_column(values, D);
    if (gaussians.empty() || !mask.inq_is_vector() || mask.inq_no_elements() != D || v.inq_is_empty()) {
        VWarn("VProbModelMixGauss::inq_conditional_distribution -- input vector is not the right size\n");
        return VProbModelMixGauss();
    }
    unsigned int known = 0;
    for (unsigned int d = 0; d < D; ++d)
        known += mask.inq_data_ptr()[d] != 0.0;
    // With every dimension known, the result would have no dimensions left.
    if (known == D) {
        VWarn("VProbModelMixGauss::inq_conditional_distribution -- every dimension is known\n");
        return VProbModelMixGauss();
    }
    // The result covers the unknown dimensions only: with D = 5 and two known it has three. All
    // components take the covariance type of the first one.
    VProbModelMixGauss out(D - known, K, gaussians[0].inq_type());
    const std::vector<double> lw = log_weights();
    std::vector<double> c(K);
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = gaussians[k].inq_conditional_distribution(mask, v, false);
        out.set_gaussian(k, g);
        const double own = g.inq_no_dims() == D - known ? g.inq_one_log_prob(g.inq_mean()) : 0.0;
        c[k] = lw[k] + gaussians[k].inq_one_log_prob(v) - own;
    }
    // The weights are normalised as logarithms, because their exponentials could all underflow to
    // 0. For c = (-1000, -1000 - ln 3) the total is -1000 + ln(4/3), which gives weights 0.75 and
    // 0.25.
    const double total = log_sum_exp(c);
    VArray w(K, 1);
    for (unsigned int k = 0; k < K; ++k) {
        // If the total is not finite there is nothing to compare the components by, so they share
        // the weight equally.
        const double e = std::isfinite(total) ? std::exp(c[k] - total) : 1.0 / K;
        w.inq_data_ptr()[k] = std::isfinite(e) ? e : 0.0;
    }
    VProbModelCat cat;
    cat.set(w);
    out.set_weights(cat);
    return out;
}

// Refused input also overwrites this mixture, with a default-constructed one. Call the const form
// first if the current components must survive a failure.
void VProbModelMixGauss::conditional_distribution(const VArray& mask, const VArray& values)
{
    *this = inq_conditional_distribution(mask, values);
}

// Turns a short block of known values into the full-length mask and vector that
// inq_conditional_distribution takes. The name in who appears only in the warning.
VProbModelMixGauss VProbModelMixGauss::conditional_of_block(const VArray& values, bool known_last,
                                                            const char* who) const
{
    const unsigned int D = inq_no_dims(), m = values.inq_no_elements();
    // At least one dimension must be known and at least one must remain, so m lies between 1 and D
    // - 1.
    if (gaussians.empty() || !values.inq_is_vector() || m == 0 || m >= D) {
        VWarn("VProbModelMixGauss::%s -- input values invalid\n", who);
        return VProbModelMixGauss();
    }
    VArray full = gaussians[0].inq_mean();
    VArray mask(D, 1);
    // With D = 5 and m = 2 the known block covers indices 3 and 4 when known_last is true, and 0
    // and 1 otherwise.
    const unsigned int first = known_last ? D - m : 0;
    for (unsigned int i = 0; i < m; ++i) {
        full.inq_data_ptr()[first + i] = values.inq_data_ptr()[i];
        mask.inq_data_ptr()[first + i] = 1.0;
    }
    return inq_conditional_distribution(mask, full);
}

// The values fix the trailing dimensions, and the result is a distribution over the leading D - m.
VProbModelMixGauss VProbModelMixGauss::inq_conditional_distribution_first_n(const VArray& values) const
{
    return conditional_of_block(values, true, "inq_conditional_distribution_first_n");
}

// As with conditional_distribution, refused values replace this mixture with a default-constructed
// one.
void VProbModelMixGauss::conditional_distribution_first_n(const VArray& values)
{
    *this = inq_conditional_distribution_first_n(values);
}

// The values fix the leading dimensions, and the result is a distribution over the trailing D - m.
VProbModelMixGauss VProbModelMixGauss::inq_conditional_distribution_last_n(const VArray& values) const
{
    return conditional_of_block(values, false, "inq_conditional_distribution_last_n");
}

// Refused values replace this mixture here too.
void VProbModelMixGauss::conditional_distribution_last_n(const VArray& values)
{
    *this = inq_conditional_distribution_last_n(values);
}

// Fills the missing entries with the mode of the mixture conditioned on the present ones, and
// keeps the present entries and the orientation of x.
VArray VProbModelMixGauss::predict_missing(const VArray& x, const VArray& missing) const
{
    const unsigned int D = inq_no_dims();
    if (gaussians.empty() || !x.inq_is_vector() || x.inq_no_elements() != D || !missing.inq_same_size(x) ||
        !missing.inq_is_binary()) {
        VWarn("VProbModelMixGauss::predict_missing -- expects a data vector of same size as the mixture and a "
              "binary vector indicating missing values\n");
        return VArray();
    }
    // This is the inverse of missing, since the conditional's mask marks what is known.
    VArray present(D, 1);
    unsigned int n_present = 0;
    for (unsigned int d = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] == 0.0) {
            present.inq_data_ptr()[d] = 1.0;
            ++n_present;
        }
    // With nothing to condition on, the answer is the mode of the whole mixture, as a column
    // whatever the orientation of x.
    if (n_present == 0)
        return inq_mode();
    // Nothing missing: nothing to fill.
    if (n_present == D)
        return x;
    const VArray mode = inq_conditional_distribution(present, as_column(x, D)).inq_mode();
    // This also catches an empty mode from a failed conditional, before the loop below reads from
    // it.
    if (mode.inq_no_elements() != D - n_present)
        return VArray();
    VArray out = x;
    // The mode holds the missing dimensions in their original order, so i advances only when one
    // is filled. With missing = (0, 1, 0, 1) and mode (7, 9), entry 1 becomes 7 and entry 3
    // becomes 9.
    for (unsigned int d = 0, i = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] != 0.0)
            out.inq_data_ptr()[d] = mode.inq_data_ptr()[i++];
    return out;
}

}  // namespace HLXVisionLib

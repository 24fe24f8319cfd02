/*
 * Turns gathered mouth samples into Gaussian mixtures, tables of step costs and files of
 * classifier members. The entry points are static and hand nothing to each other: a caller fits a
 * mixture first and passes its responsibilities back in as sample weights for the other fits. The
 * two that draw random numbers seed the generator themselves, so their results do not hang on the
 * order of calls. Input whose sizes do not match is answered with an empty result or false, which
 * callers have to test.
 */
#include "tools/lip_models/LipModelFitter.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"
#include "HLXVisionLib/Models/VProbModelCat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace HLXVisionLib;

namespace LipModels {

namespace {

// A Gaussian with floor I added to its covariance.
VProbModelMVarGauss floored(const VArray& mean, VArray covariance, double floor)
{
    // Only the diagonal grows: variances 0.5 and 0 with a floor of 0.1 become 0.6 and 0.1, so a
    // direction in which the samples do not vary still gets a positive variance.
    for (unsigned int d = 0; d < covariance.inq_no_rows(); ++d)
        *covariance.inq_data_ptr(d, d) += floor;
    return VProbModelMVarGauss(mean, covariance);
}

}  // namespace

bool LipModelFitter::s_fit_mixture(const VArray& data, unsigned int K, double floor, int seed,
                                   VProbModelMixGauss* out)
{
    // Seeding right before the fit keeps the numbers drawn by earlier fits from changing this one.
    // *out is assigned only at the end, so a refused fit leaves the caller's mixture untouched.
    VSRand(seed);
    VProbModelMixGauss mix;
    if (!mix.fit_ml(data, K, V_GAUSS_FULL))
        return false;
    // The widened Gaussians go into a second mixture, and the mixing weights are carried over as
    // fitted: the floor changes the components' spread, not their shares.
    VProbModelMixGauss result(data.inq_no_rows(), K, V_GAUSS_FULL);
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = mix.inq_gaussian(k);
        result.set_gaussian(k, floored(g.inq_mean(), g.inq_covariance(), floor));
    }
    result.set_weights(mix.inq_weights());
    *out = result;
    return true;
}

VProbModelMixGauss LipModelFitter::s_weighted_components(const VArray& data, const VArray& weights, double floor)
{
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols(), K = weights.inq_no_rows();
    if (D == 0 || N == 0 || K == 0 || weights.inq_no_cols() != N) {
        VWarn("LipModelFitter::s_weighted_components -- %u weight rows of %u samples for %u samples\n", K,
              weights.inq_no_cols(), N);
        return VProbModelMixGauss();
    }
    VProbModelMixGauss mix(D, K, V_GAUSS_FULL);
    VArray shares(K, 1);
    double total = 0.0;
    for (unsigned int k = 0; k < K; ++k) {
        std::vector<double> w(N);
        double sum = 0.0;
        for (unsigned int n = 0; n < N; ++n) {
            // Negative weights count as 0, and so does NaN, because std::max(0.0, NaN) returns its
            // first argument.
            w[n] = std::max(0.0, *weights.inq_data_ptr(k, n));
            sum += w[n];
        }
        // The share is stored before the fallback below, so a component that no sample belongs to
        // takes the Gaussian of all samples but keeps a mixing weight near 0.
        shares.inq_data_ptr()[k] = sum;
        total += sum;
        if (!(sum > 1e-9)) {
            std::fill(w.begin(), w.end(), 1.0);
            sum = N;
        }
        VArray mean = VArray::zeros_array(D, 1), cov = VArray::zeros_array(D, D);
        for (unsigned int d = 0; d < D; ++d) {
            double s = 0.0;
            for (unsigned int n = 0; n < N; ++n)
                s += w[n] * *data.inq_data_ptr(d, n);
            mean.inq_data_ptr()[d] = s / sum;
        }
        for (unsigned int i = 0; i < D; ++i)
            for (unsigned int j = i; j < D; ++j) {
                // One triangle is summed and mirrored, which keeps the matrix exactly symmetric.
                // The divisor is the same sum as for the mean, so a single sample gives a zero
                // covariance and the floor is all that remains.
                double s = 0.0;
                for (unsigned int n = 0; n < N; ++n)
                    s += w[n] * (*data.inq_data_ptr(i, n) - mean.inq_data_ptr()[i]) *
                         (*data.inq_data_ptr(j, n) - mean.inq_data_ptr()[j]);
                *cov.inq_data_ptr(i, j) = *cov.inq_data_ptr(j, i) = s / sum;
            }
        mix.set_gaussian(k, floored(mean, cov, floor));
    }
    // Sums of 3 and 1 become shares of 0.75 and 0.25; when all the sums are near 0 the components
    // share equally instead of dividing by almost nothing.
    for (unsigned int k = 0; k < K; ++k)
        shares.inq_data_ptr()[k] = total > 1e-9 ? shares.inq_data_ptr()[k] / total : 1.0 / K;
    VProbModelCat cat;
    cat.set(shares);
    mix.set_weights(cat);
    return mix;
}

VArray LipModelFitter::s_transition_costs(const std::vector<std::vector<int>>& outlines,
                                          const std::vector<double>& weights, int width, int K, int window,
                                          double prior, double sigma)
{
    // Written as !(x > 0), the tests on prior and sigma turn NaN away as well as zero and negative
    // values.
    if (outlines.empty() || weights.size() != outlines.size() || width < 2 || K < 0 || window < 0 || !(prior > 0) ||
        !(sigma > 0)) {
        VWarn("LipModelFitter::s_transition_costs -- no outlines, or weights or settings that do not fit them\n");
        return VArray();
    }
    for (const std::vector<int>& y : outlines)
        if (static_cast<int>(y.size()) != width) {
            VWarn("LipModelFitter::s_transition_costs -- an outline of %u rows, not %d\n",
                  static_cast<unsigned int>(y.size()), width);
            return VArray();
        }
    const int steps = width - 1, bins = 2 * K + 1;
    // Counts per column step first, then pooled over the window.
    std::vector<double> counts(static_cast<size_t>(steps) * bins, 0.0);
    for (size_t s = 0; s < outlines.size(); ++s)
        for (int i = 0; i < steps; ++i) {
            // With K = 3 there are 7 bins: a step of -5 is clamped to -3 and lands in bin 0, a
            // level step in bin 3.
            const int d = std::min(K, std::max(-K, outlines[s][i + 1] - outlines[s][i]));
            counts[static_cast<size_t>(i) * bins + (d + K)] += weights[s];
        }
    VArray costs(static_cast<unsigned int>(steps), static_cast<unsigned int>(bins));
    // The prior's counts fall off as a Gaussian of the step, so that steps
    // the mouths never made cost more the larger they are (a jump never
    // comes cheaper than the small steps that make it up).
    std::vector<double> prior_counts(bins);
    double prior_total = 0.0;
    for (int b = 0; b < bins; ++b) {
        const double d = b - K;
        prior_counts[b] = std::exp(-d * d / (2 * sigma * sigma));
        prior_total += prior_counts[b];
    }
    // Scales the bell to sum to `prior`. For K = 1, sigma = 1 and prior = 1 the raw values 0.607,
    // 1, 0.607 become 0.274, 0.452, 0.274.
    for (double& c : prior_counts)
        c *= prior / prior_total;
    for (int i = 0; i < steps; ++i) {
        std::vector<double> pooled(prior_counts);
        // The window is cut off at both ends, not wrapped: with a window of 2, step 0 pools steps
        // 0 to 2 only. Dividing by each step's own total makes up for the fewer counts there.
        for (int j = std::max(0, i - window); j <= std::min(steps - 1, i + window); ++j)
            for (int b = 0; b < bins; ++b)
                pooled[b] += counts[static_cast<size_t>(j) * bins + b];
        double total = 0.0;
        for (const double c : pooled)
            total += c;
        // Continuing the example, a pooled weight of 3 on level steps gives 3.452 / 4 and a cost
        // of 0.15, while a step of 1, never seen, costs -log(0.274 / 4) = 2.68. Without the prior
        // that would be log(0).
        for (int b = 0; b < bins; ++b)
            *costs.inq_data_ptr(static_cast<unsigned int>(i), static_cast<unsigned int>(b)) =
                -std::log(pooled[b] / total);
    }
    return costs;
}

bool LipModelFitter::s_train_members(const VArray& features, const std::vector<int>& labels, int count, int seed,
                                     const VString& folder_with_slash, const VString& prefix)
{
    if (features.inq_no_cols() != labels.size() || labels.empty() || count < 1) {
        VWarn("LipModelFitter::s_train_members -- %u feature columns for %u labels\n", features.inq_no_cols(),
              static_cast<unsigned int>(labels.size()));
        return false;
    }
    VArray y(1, features.inq_no_cols());
    for (size_t n = 0; n < labels.size(); ++n)
        y.inq_data_ptr()[n] = labels[n];
    // Both generators are seeded, so draws from either one repeat from run to run.
    VSRand(seed);
    std::srand(static_cast<unsigned int>(seed));
    VClassifyLogRegBagging bag;
    bag.initialise_canonical();
    bag.set_no_classifiers(count);
    if (!bag.train_classifier(features, y, 2) || static_cast<int>(bag.inq_members().size()) != count) {
        VWarn("LipModelFitter::s_train_members -- the bagged members did not train\n");
        return false;
    }
    for (int k = 0; k < count; ++k) {
        const auto* member = dynamic_cast<const VClassifyLogReg*>(bag.inq_members()[static_cast<size_t>(k)].get());
        // The write below takes n values straight from each vector's memory, so both lengths must
        // equal n first.
        if (!member || member->inq_weights().size() != member->inq_dimensions() ||
            member->inq_scales().size() != member->inq_dimensions()) {
            VWarn("LipModelFitter::s_train_members -- member %d is not a trained logistic regression\n", k);
            return false;
        }
        const unsigned int n = member->inq_dimensions();
        const double bias = member->inq_bias();
        try {
            // A member of 10 dimensions takes 4 + 8 + 80 + 80 = 172 bytes, in the machine's own
            // byte order. When a later member fails, files already written stay in the folder.
            VFile file(folder_with_slash + prefix + VString::format("_%d.bin", k), VFile::WRITE);
            if (!file.write(&n, 4, 1) || !file.write(&bias, 8, 1) || !file.write(member->inq_weights().data(), 8, n) ||
                !file.write(member->inq_scales().data(), 8, n))
                return false;
        } catch (const VException&) {
            VWarn("LipModelFitter::s_train_members -- cannot write member %d\n", k);
            return false;
        }
    }
    return true;
}

}  // namespace LipModels

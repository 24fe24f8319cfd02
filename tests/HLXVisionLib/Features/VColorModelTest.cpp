// Pixel-colour models against numpy and scipy: the Gaussian's fits
// (np.average, np.cov with 1e-4 on the diagonal), its log-likelihoods
// (scipy.stats.multivariate_normal.logpdf) and the mixture's (logsumexp
// over its components with the 1e-10 weight floor); sampling of training
// pixels, the evaluation shapes and refused input.
#include "HLXVisionLib/Features/VColorModelGMM.h"
#include "HLXVisionLib/Features/VColorModelMVG.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// A rows x cols three-layer image of two colour clusters and a 0/1 mask
// marking the first.
void fixture(unsigned int rows, unsigned int cols, unsigned seed, VArray* image, VArray* mask)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::bernoulli_distribution coin(0.6);
    *image = VArray(rows, cols, 3);
    *mask = VArray(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const bool fore = coin(gen);
            *mask->inq_data_ptr(r, c) = fore ? 1.0 : 0.0;
            const double a = g(gen), b = g(gen), d = g(gen);
            const double base[3] = {fore ? 180.0 : 60.0, fore ? 120.0 : 90.0, fore ? 90.0 : 150.0};
            *image->inq_data_ptr(r, c, 0) = base[0] + 12 * a;
            *image->inq_data_ptr(r, c, 1) = base[1] + 6 * a + 8 * b;
            *image->inq_data_ptr(r, c, 2) = base[2] - 4 * a + 3 * b + 5 * d;
        }
}

VArray column(const std::vector<double>& v)
{
    VArray a(static_cast<unsigned int>(v.size()), 1);
    std::copy(v.begin(), v.end(), a.inq_data_ptr());
    return a;
}

// The image's layers as a 3 x pixels matrix.
VArray as_data(const VArray& image)
{
    return VArray(image.inq_data_ptr(), image.inq_no_layers(), image.inq_no_rows() * image.inq_no_cols());
}

// scipy's log-likelihoods of the image's pixels under the mixture: the
// logsumexp over its components of weight at least 1e-10.
arraytest::NumpyResult scipy_mixture(const VArray& image, const VProbModelMixGauss& mix)
{
    const unsigned int K = mix.inq_no_gaussians();
    std::vector<VArray> inputs{as_data(image)};
    VArray weights(1, K);
    for (unsigned int k = 0; k < K; ++k) {
        inputs.push_back(mix.inq_gaussian(k).inq_mean());
        inputs.push_back(mix.inq_gaussian(k).inq_covariance());
        weights.inq_data_ptr()[k] = mix.inq_weights().inq_prob(k);
    }
    inputs.push_back(weights);
    return arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
from scipy.special import logsumexp
X = A[0]
w = A[-1].ravel()
terms = [np.log(w[k]) + multivariate_normal(A[1 + 2 * k].ravel(), A[2 + 2 * k]).logpdf(X.T) for k in range(len(w)) if w[k] >= 1e-10]
out(logsumexp(np.array(terms), axis=0))
)",
                                inputs);
}

double max_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]) / std::max(1.0, std::fabs(b[i])));
    return m;
}

}  // namespace

// The Gaussian fitted to the masked pixels, its parameters and its log
// likelihoods of the image and of a matrix against scipy.
TEST(VColorModelTest, GaussianFitsAndEvaluatesAsScipy)
{
    VArray image, mask;
    fixture(9, 14, 3, &image, &mask);
    VColorModelMVG model;
    EXPECT_EQ(model.inq_no_dims(), 0);
    model.train_model(image, mask, false);
    ASSERT_EQ(model.inq_no_dims(), 3);
    VColorModelMVG background;
    background.train_model(image, mask, true);

    const VArray probe = as_data(image).inq_cols(0, 4);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
X, M, probe = A[0], A[1].ravel(), A[2]
out_rows = []
for sel in (M == 1, M == 0):
    D = X[:, sel]
    mu = D.mean(axis=1)
    C = np.cov(D, bias=True) + 1e-4 * np.eye(3)
    lp = multivariate_normal(mu, C).logpdf(X.T)
    out(np.concatenate([mu, np.sqrt(np.diag(C))]), C, lp)
out(multivariate_normal(X[:, M == 1].mean(axis=1), np.cov(X[:, M == 1], bias=True) + 1e-4 * np.eye(3)).logpdf(probe.T))
)",
                                                            {as_data(image), mask, probe});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 7u);

    const VArray params = model.inq_model_parameters();
    ASSERT_EQ(params.inq_no_elements(), 6u);
    EXPECT_EQ(params.inq_no_cols(), 1u);
    EXPECT_LT(max_diff(params, ref.rows[0]), 1e-12);
    EXPECT_LT(max_diff(model.inq_gaussian().inq_covariance(), ref.rows[1]), 1e-12);
    EXPECT_LT(max_diff(background.inq_model_parameters(), ref.rows[3]), 1e-12);

    const VArray lp = model.inq_log_probability(image);
    ASSERT_EQ(lp.inq_no_rows(), 9u);
    ASSERT_EQ(lp.inq_no_cols(), 14u);
    EXPECT_LT(max_diff(lp, ref.rows[2]), 1e-9);
    EXPECT_LT(max_diff(background.inq_log_probability(image), ref.rows[5]), 1e-9);
    // A 3 x 5 matrix gives one row of five; each value is the one-column
    // evaluation.
    const VArray row = model.inq_log_probability(probe);
    ASSERT_EQ(row.inq_no_rows(), 1u);
    ASSERT_EQ(row.inq_no_cols(), 5u);
    EXPECT_LT(max_diff(row, ref.rows[6]), 1e-9);
    for (unsigned int j = 0; j < 5; ++j)
        EXPECT_NEAR(model.inq_one_log_prob(probe.inq_col(j)), row.inq_data_ptr()[j],
                    1e-12 * std::fabs(row.inq_data_ptr()[j]));

    // A clone evaluates alike; an update refits.
    const std::unique_ptr<VColorModelBase> copy = model.clone();
    EXPECT_EQ(copy->inq_no_dims(), 3);
    EXPECT_TRUE(copy->inq_log_probability(image) == lp);
    copy->update_model(image, mask, true);
    EXPECT_LT(max_diff(copy->inq_model_parameters(), ref.rows[3]), 1e-12);
}

// The weighted fit: np.average and the unbiased weighted covariance of
// np.cov(aweights=w) (the Gaussian's weighted estimate divides by
// W - V / W), plus 1e-4 on the diagonal.
TEST(VColorModelTest, WeightedGaussianFit)
{
    VArray image, mask;
    fixture(8, 11, 5, &image, &mask);
    const unsigned int n = static_cast<unsigned int>(mask.inq_sum_all());
    VArray w(1, n);
    for (unsigned int j = 0; j < n; ++j)
        w.inq_data_ptr()[j] = 0.2 + std::fmod(j * 0.37, 1.3);
    VColorModelMVG model;
    model.train_model(image, mask, w);
    ASSERT_EQ(model.inq_no_dims(), 3);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
X, M, w = A[0], A[1].ravel(), A[2].ravel()
D = X[:, M == 1]
mu = np.average(D, axis=1, weights=w)
C = np.cov(D, aweights=w) + 1e-4 * np.eye(3)
out(mu, C, multivariate_normal(mu, C).logpdf(X.T))
)",
                                                            {as_data(image), mask, w});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_LT(max_diff(model.inq_gaussian().inq_mean(), ref.rows[0]), 1e-12);
    EXPECT_LT(max_diff(model.inq_gaussian().inq_covariance(), ref.rows[1]), 1e-12);
    EXPECT_LT(max_diff(model.inq_log_probability(image), ref.rows[2]), 1e-9);

    // One weight too few: a warning and nothing trained.
    VColorModelMVG other;
    Messages m;
    other.train_model(image, mask, w.inq_cols(0, n - 2));
    EXPECT_EQ(other.inq_no_dims(), 0);
    EXPECT_EQ(m.count(), 1u);
}

// A mixture fitted by EM on the masked pixels: its log likelihoods are
// scipy's logsumexp over the fitted components; the weights of a weighted
// training have no effect; a model made from a mixture has no_dims 0.
TEST(VColorModelTest, MixtureEvaluatesAsLogSumExpOverComponents)
{
    VArray image, mask;
    fixture(12, 15, 7, &image, &mask);
    VSRand(4242);
    VColorModelGMM model;
    EXPECT_EQ(model.inq_no_dims(), 3);
    EXPECT_EQ(model.inq_no_components(), 2u);
    model.train_model(image, VArray::ones_array(12, 15, 1), false);
    const VProbModelMixGauss& mix = model.inq_mixture();
    ASSERT_EQ(mix.inq_no_gaussians(), 2u);

    const arraytest::NumpyResult ref = scipy_mixture(image, mix);
    ASSERT_TRUE(ref.ok) << ref.error;
    const VArray lp = model.inq_log_probability(image);
    ASSERT_EQ(lp.inq_no_rows(), 12u);
    ASSERT_EQ(lp.inq_no_cols(), 15u);
    EXPECT_LT(max_diff(lp, ref.rows[0]), 1e-9);
    const VArray x = as_data(image).inq_col(17);
    EXPECT_NEAR(model.inq_one_log_prob(x), ref.rows[0][17], 1e-9 * std::fabs(ref.rows[0][17]));
    // The parameters are the two means.
    const VArray params = model.inq_model_parameters();
    ASSERT_EQ(params.inq_no_elements(), 6u);
    EXPECT_TRUE(params.inq_rows(0, 2) == mix.inq_mean(0));
    EXPECT_TRUE(params.inq_rows(3, 5) == mix.inq_mean(1));

    // Weighted training fits the colours alone.
    VColorModelGMM weighted;
    VSRand(4242);
    weighted.train_model(image, VArray::ones_array(12, 15, 1), VArray::ones_array(1, 180, 1) * 3.0);
    VColorModelGMM plain;
    VSRand(4242);
    plain.train_model(image, VArray::ones_array(12, 15, 1), false);
    EXPECT_TRUE(weighted.inq_model_parameters() == plain.inq_model_parameters());

    // Wrapped: no_dims 0, so inq_log_probability refuses real input while
    // inq_one_log_prob works; a clone behaves alike.
    const VColorModelGMM wrapped(mix);
    EXPECT_EQ(wrapped.inq_no_dims(), 0);
    EXPECT_EQ(wrapped.inq_no_components(), 2u);
    const std::unique_ptr<VColorModelBase> clone = wrapped.clone();
    const std::vector<const VColorModelBase*> both{&wrapped, clone.get()};
    for (const VColorModelBase* m : both) {
        Messages log;
        EXPECT_TRUE(m->inq_log_probability(image).inq_is_empty());
        EXPECT_TRUE(m->inq_log_probability(as_data(image)).inq_is_empty());
        EXPECT_TRUE(
            log.has("VColorModelBase::inq_log_probability -- input array (test_data) has wrong number of dimensions"));
        EXPECT_NEAR(m->inq_one_log_prob(x), ref.rows[0][17], 1e-9 * std::fabs(ref.rows[0][17]));
    }
}

// Components below the 1e-10 weight floor are left out, in bulk and one
// column at a time; a mixture of three retrains with three components.
TEST(VColorModelTest, MixtureWeightFloorAndComponentCount)
{
    VArray image, mask;
    fixture(6, 7, 9, &image, &mask);
    VProbModelMixGauss mix(3, 3, V_GAUSS_FULL);
    const double means[3][3] = {{60, 90, 150}, {180, 120, 90}, {100, 100, 100}};
    for (unsigned int k = 0; k < 3; ++k)
        mix.set_gaussian(k, VProbModelMVarGauss(column({means[k][0], means[k][1], means[k][2]}),
                                                VArray::eye_array(3) * (100.0 + 50.0 * k)));
    VProbModelCat w;
    ASSERT_TRUE(w.set(column({0.6, 0.4 - 1e-12, 1e-12})));
    mix.set_weights(w);
    VColorModelGMM wrapped(mix);
    EXPECT_EQ(wrapped.inq_no_components(), 3u);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
from scipy.special import logsumexp
X = A[0]
means = [[60, 90, 150], [180, 120, 90], [100, 100, 100]]
w = [0.6, 0.4 - 1e-12, 1e-12]
terms = [np.log(w[k]) + multivariate_normal(means[k], np.eye(3) * (100.0 + 50.0 * k)).logpdf(X.T) for k in range(3) if w[k] >= 1e-10]
out(logsumexp(np.array(terms), axis=0))
)",
                                                            {as_data(image)});
    ASSERT_TRUE(ref.ok) << ref.error;
    // A copy with no_dims set by training a throwaway: evaluate one column
    // at a time through inq_one_log_prob.
    VArray one(1, 42);
    for (unsigned int j = 0; j < 42; ++j)
        one.inq_data_ptr()[j] = wrapped.inq_one_log_prob(as_data(image).inq_col(j));
    EXPECT_LT(max_diff(one, ref.rows[0]), 1e-9);

    VSRand(77);
    wrapped.train_model(image, VArray::ones_array(6, 7, 1), false);
    EXPECT_EQ(wrapped.inq_mixture().inq_no_gaussians(), 3u);
}

// Training pixels: all of them in permutation order for an empty mask, the
// mask's ones otherwise, and the edge cases of the count.
TEST(VColorModelTest, SamplingTrainingPixels)
{
    VArray image(10, 10, 3);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = (i * 7919) % 251;
    VColorModelMVG model;

    VSRand(31);
    const VArray all = model.random_indices_in_mask(image, 100, VArray(), false);
    VSRand(31);
    const VRandPerm perm(100);
    EXPECT_TRUE(all == perm.inq());

    // 50 asked of a mask with 20 ones: those 20, in permutation order.
    VArray mask(10, 10);
    for (unsigned int i = 0; i < 100; i += 5)
        mask.inq_data_ptr()[i] = 1.0;
    VSRand(8);
    const VArray twenty = model.random_indices_in_mask(image, 50, mask, false);
    ASSERT_EQ(twenty.inq_no_elements(), 20u);
    VSRand(8);
    const VRandPerm order(100);
    std::vector<double> expected;
    for (unsigned int i = 0; i < 100; ++i)
        if (order.inq(i) % 5 == 0)
            expected.push_back(order.inq(i));
    EXPECT_EQ(std::vector<double>(twenty.inq_data_ptr(), twenty.inq_data_ptr() + 20), expected);
    EXPECT_EQ(model.random_indices_in_mask(image, 50, mask, true).inq_no_elements(), 50u);
    EXPECT_TRUE(model.random_indices_in_mask(image, 5, VArray(10, 10), false).inq_is_empty());

    // The colour matrix of given pixels.
    const VArray data = model.data_from_image(image, column({0, 57, 99}));
    ASSERT_EQ(data.inq_no_rows(), 3u);
    ASSERT_EQ(data.inq_no_cols(), 3u);
    for (unsigned int l = 0; l < 3; ++l)
        EXPECT_EQ(*data.inq_data_ptr(l, 1), *image.inq_data_ptr(5, 7, l));

    const VArray small = column({0, 1, 1, 0});
    const VArray fore = model.all_indices_in_mask(small, false), back = model.all_indices_in_mask(small, true);
    EXPECT_EQ(std::vector<double>(fore.inq_data_ptr(), fore.inq_data_ptr() + fore.inq_no_elements()),
              (std::vector<double>{1, 2}));
    EXPECT_EQ(std::vector<double>(back.inq_data_ptr(), back.inq_data_ptr() + back.inq_no_elements()),
              (std::vector<double>{0, 3}));

    // Sampled training of 100 uses every pixel; of 101 it warns and trains
    // on nothing.
    VSRand(2);
    model.train_model(image, 100, VArray(), false);
    EXPECT_EQ(model.inq_no_dims(), 3);
    VColorModelMVG exact;
    exact.train_model(as_data(image));
    const VArray exact_params = exact.inq_model_parameters();
    ASSERT_EQ(exact_params.inq_no_elements(), 6u);
    EXPECT_LT(max_diff(model.inq_model_parameters(),
                       std::vector<double>(exact_params.inq_data_ptr(), exact_params.inq_data_ptr() + 6)),
              1e-12);
    VColorModelMVG none;
    Messages m;
    none.train_model(image, 101, VArray(), false);
    EXPECT_TRUE(m.has("VRandPerm::inq(s,f) -- indices not valid"));
    EXPECT_EQ(none.inq_no_dims(), 0);
}

// Refused input: masks of another size train nothing; inputs of the wrong
// shape give one warning and an empty result; bad indices are refused.
TEST(VColorModelTest, RefusedInput)
{
    VArray image, mask;
    fixture(6, 8, 1, &image, &mask);
    const struct {
        const char* what;
        VArray mask;
    } wrong_masks[] = {{"fewer rows", VArray(5, 8)}, {"more columns", VArray(6, 9)}, {"a row", VArray(1, 48)}};
    for (const auto& c : wrong_masks) {
        SCOPED_TRACE(c.what);
        for (int route = 0; route < 4; ++route) {
            VColorModelMVG model;
            Messages m;
            switch (route) {
            case 0: model.train_model(image, c.mask, false); break;
            case 1: model.train_model(image, 10, c.mask, false); break;
            case 2: model.train_model(image, c.mask, VArray(1, 3)); break;
            case 3: model.update_model(image, c.mask, true); break;
            }
            EXPECT_EQ(model.inq_no_dims(), 0) << route;
            EXPECT_EQ(m.count(), 1u) << route;
        }
    }
    // A three-layer mask is reported and read by its first layer.
    {
        VColorModelMVG model;
        VArray deep(6, 8, 3);
        std::copy(mask.inq_data_ptr(), mask.inq_data_ptr() + 48, deep.inq_data_ptr());
        Messages m;
        const VArray idx = model.random_indices_in_mask(image, 1000, deep, false);
        EXPECT_TRUE(m.has("VColorModelBase::train_model -- mask should only have 2 dimensions"));
        EXPECT_EQ(idx.inq_no_elements(), static_cast<unsigned int>(mask.inq_sum_all()));
    }

    VColorModelMVG model;
    model.train_model(image, mask, false);
    const struct {
        const char* what;
        VArray input;
    } wrong_inputs[] = {{"two layers", VArray(4, 4, 2)}, {"two rows", VArray(2, 5)}, {"empty", VArray()}};
    for (const auto& c : wrong_inputs) {
        SCOPED_TRACE(c.what);
        Messages m;
        EXPECT_TRUE(model.inq_log_probability(c.input).inq_is_empty());
        EXPECT_EQ(m.count(), 1u);
    }
    Messages m;
    EXPECT_TRUE(model.data_from_image(image, column({3, 48})).inq_is_empty());
    EXPECT_TRUE(model.data_from_image(image, column({-1})).inq_is_empty());
    EXPECT_TRUE(model.data_from_image(image, column({2.5})).inq_is_empty());
    EXPECT_EQ(m.count(), 3u);
    // An untrained mixture gives one warning, not one per pixel.
    VColorModelGMM empty;
    Messages one;
    const VArray lp = empty.inq_log_probability(image);
    EXPECT_EQ(one.count(), 1u);
    ASSERT_EQ(lp.inq_no_elements(), 48u);
    EXPECT_EQ(lp.inq_max_val(), -1e30);
}

// One trained model evaluated from several threads at once gives the
// single-threaded values.
TEST(VColorModelTest, ConcurrentEvaluation)
{
    VArray image, mask;
    fixture(20, 20, 11, &image, &mask);
    VSRand(5);
    VColorModelGMM gmm;
    gmm.train_model(image, mask, false);
    VColorModelMVG mvg;
    mvg.train_model(image, mask, true);
    const VArray g_ref = gmm.inq_log_probability(image), m_ref = mvg.inq_log_probability(image);
    std::vector<VArray> g(6), m(6);
    std::vector<double> one(6);
    std::vector<std::thread> threads;
    const VArray x = as_data(image).inq_col(33);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            g[t] = gmm.inq_log_probability(image);
            m[t] = mvg.inq_log_probability(image);
            one[t] = gmm.inq_one_log_prob(x);
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 6; ++t) {
        EXPECT_TRUE(g[t] == g_ref);
        EXPECT_TRUE(m[t] == m_ref);
        EXPECT_NEAR(one[t], g_ref.inq_data_ptr()[33], 1e-12 * std::fabs(one[t]));
    }
}

// A three-component mixture over an image of several column chunks (the
// last one short) and large enough for a team: every pixel's
// log-likelihood is scipy's logsumexp over the components, and the bulk
// evaluation gives the same bits on one thread and on several.
TEST(VColorModelTest, MixtureOverSeveralChunksEvaluatesAsScipyOnAnyTeam)
{
    VArray image, mask;
    fixture(160, 170, 13, &image, &mask);
    VSRand(321);
    VColorModelGMM model;
    model.set_no_components(3);
    model.train_model(image, VArray::ones_array(160, 170, 1), false);
    const VProbModelMixGauss& mix = model.inq_mixture();
    ASSERT_EQ(mix.inq_no_gaussians(), 3u);
    const arraytest::NumpyResult ref = scipy_mixture(image, mix);
    ASSERT_TRUE(ref.ok) << ref.error;
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArray alone = model.inq_log_probability(image);
    omp_set_num_threads(4);
    const VArray team = model.inq_log_probability(image);
    omp_set_num_threads(before);
    ASSERT_EQ(alone.inq_no_rows(), 160u);
    ASSERT_EQ(alone.inq_no_cols(), 170u);
    EXPECT_LT(max_diff(alone, ref.rows[0]), 1e-9);
    EXPECT_TRUE(team == alone);
}

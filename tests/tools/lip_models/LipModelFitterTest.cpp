// The lip tool's fits: transition costs and weighted components against
// numpy on seeded data, the floor of fitted mixtures against numpy's
// eigenvalues, and the inputs the fits refuse.
#include "tests/TestSupport.h"
#include "tools/lip_models/LipModelFitter.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace HLXVisionLib;
using LipModels::LipModelFitter;

namespace {

// Seeded outlines of a 12-column frame: rows that wander by up to 4 rows
// (beyond the largest step of 3 the tests ask for, so clipping counts).
std::vector<std::vector<int>> wandering_outlines(int n, int width, unsigned int seed)
{
    // The engine's numbers for a seed are set by the C++ standard, but the distributions' use of
    // them is left to the library. The outlines may therefore differ between platforms, so the
    // test compares with numpy on the same outlines instead of stored numbers.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-4, 4), start(10, 30);
    std::vector<std::vector<int>> out;
    for (int k = 0; k < n; ++k) {
        std::vector<int> y(static_cast<size_t>(width));
        y[0] = start(rng);
        // Each row is the one before it plus a step, so a row may leave the 10 - 30 start range
        // and even go below 0. The costs depend on differences between neighbouring columns, so
        // that does no harm.
        for (int i = 1; i < width; ++i)
            y[static_cast<size_t>(i)] = y[static_cast<size_t>(i - 1)] + step(rng);
        out.push_back(y);
    }
    return out;
}

// Lays the outlines out one per row for the numpy script. The column count comes from the first
// outline, so there must be at least one, and the others must be as long.
VArray as_array(const std::vector<std::vector<int>>& outlines)
{
    VArray a(static_cast<unsigned int>(outlines.size()), static_cast<unsigned int>(outlines[0].size()));
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < a.inq_no_cols(); ++c)
            *a.inq_data_ptr(r, c) = outlines[r][c];
    return a;
}

}  // namespace

TEST(LipModelFitterTest, TransitionCostsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // These values and the prior and sigma below are written a second time inside the script;
    // change both together. With K = 3, a drawn step of 4 must be counted as 3.
    const int width = 12, K = 3, window = 2;
    const double prior = 1.5, sigma = 1.2;
    const std::vector<std::vector<int>> outlines = wandering_outlines(9, width, 5);
    std::vector<double> weights;
    // The weights run 0.25, 0.75, 1.25 and repeat, so a count that ignored them would not match.
    // Over nine outlines they sum to 6.75.
    for (size_t k = 0; k < outlines.size(); ++k)
        weights.push_back(0.25 + 0.5 * static_cast<double>(k % 3));
    const VArray costs = LipModelFitter::s_transition_costs(outlines, weights, width, K, window, prior, sigma);
    // Twelve columns have eleven steps between them. A row holds the costs of steps -3 to 3, with
    // step d in column d + K.
    ASSERT_EQ(costs.inq_no_rows(), static_cast<unsigned int>(width - 1));
    ASSERT_EQ(costs.inq_no_cols(), static_cast<unsigned int>(2 * K + 1));
    // Each outline adds its weight to one bin per step, and a row pools its neighbours within the
    // window, cut off at the ends. The prior is added once per pooled row, not once per neighbour.
    // Row 0 pools three rows, 3 * 6.75 + 1.5 = 21.75 in all; a middle row pools five, 5 * 6.75 +
    // 1.5 = 35.25.
    const arraytest::NumpyResult ref = arraytest::numpy_run(
        R"(
Y, w = A[0], A[1].ravel()
K, window, prior, sigma = 3, 2, 1.5, 1.2
d = np.clip(np.diff(Y, axis=1), -K, K).astype(int)
steps = Y.shape[1] - 1
counts = np.zeros((steps, 2 * K + 1))
for s in range(Y.shape[0]):
    np.add.at(counts, (np.arange(steps), d[s] + K), w[s])
g = np.exp(-np.arange(-K, K + 1) ** 2 / (2 * sigma ** 2))
g *= prior / g.sum()
pooled = np.array([counts[max(0, i - window):i + window + 1].sum(axis=0) + g for i in range(steps)])
out(-np.log(pooled / pooled.sum(axis=1, keepdims=True)))
)",
        {as_array(outlines), VArray(weights.data(), 1, static_cast<unsigned int>(weights.size()))});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The script's matrix comes back as one flat row of 11 * 7 = 77 numbers, so step r and column
    // c are at r * 7 + c.
    ASSERT_EQ(ref.rows[0].size(), costs.inq_no_elements());
    for (unsigned int r = 0; r < costs.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < costs.inq_no_cols(); ++c)
            EXPECT_NEAR(*costs.inq_data_ptr(r, c), ref.rows[0][r * costs.inq_no_cols() + c], 1e-12) << r << ", " << c;
}

TEST(LipModelFitterTest, UnseenStepsCostMoreTheLargerTheyAre)
{
    // Every outline flat: only the prior speaks for the other steps.
    const std::vector<std::vector<int>> flat(5, std::vector<int>(10, 20));
    // K = 4 gives nine columns with step 0 in column 4, where all the counts fall. By the Gaussian
    // prior with a sigma of 1, step 2 should cost 2 - 0.5 = 1.5 more than step 1.
    const VArray costs = LipModelFitter::s_transition_costs(flat, std::vector<double>(5, 1.0), 10, 4, 1, 1.0, 1.0);
    ASSERT_EQ(costs.inq_no_cols(), 9u);
    for (unsigned int r = 0; r < costs.inq_no_rows(); ++r)
        for (unsigned int d = 1; d <= 4; ++d) {
            // At d = 1 this compares with the seen step 0; from d = 2 on, both sides rest on the
            // prior alone.
            EXPECT_GT(*costs.inq_data_ptr(r, 4 + d), *costs.inq_data_ptr(r, 3 + d)) << r << ", +" << d;
            EXPECT_DOUBLE_EQ(*costs.inq_data_ptr(r, 4 + d), *costs.inq_data_ptr(r, 4 - d)) << r << ", " << d;
        }
}

TEST(LipModelFitterTest, TransitionCostsRefuseWhatDoesNotFit)
{
    const std::vector<std::vector<int>> two(2, std::vector<int>(6, 3));
    // From the second case on, one argument is wrong and the others fit, so a refusal can be put
    // down to that argument. Without a prior an unseen step would cost -log(0), and a sigma of 0
    // would divide by zero in the Gaussian.
    const struct {
        const char* what;
        std::vector<std::vector<int>> outlines;
        std::vector<double> weights;
        int width, K, window;
        double prior, sigma;
    } cases[] = {
        {"no outline", {}, {}, 6, 2, 1, 1.0, 1.0},
        {"a weight missing", two, {1.0}, 6, 2, 1, 1.0, 1.0},
        {"outlines of another width", two, {1.0, 1.0}, 7, 2, 1, 1.0, 1.0},
        {"a negative step limit", two, {1.0, 1.0}, 6, -1, 1, 1.0, 1.0},
        {"no prior", two, {1.0, 1.0}, 6, 2, 1, 0.0, 1.0},
        {"no spread", two, {1.0, 1.0}, 6, 2, 1, 1.0, 0.0},
    };
    // A refusal shows as an empty array, which a caller has to check for before reading costs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(LipModelFitter::s_transition_costs(c.outlines, c.weights, c.width, c.K, c.window, c.prior, c.sigma)
                        .inq_is_empty());
    }
}

TEST(LipModelFitterTest, WeightedComponentsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 rng(11);
    std::normal_distribution<double> normal(0.0, 2.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Samples are columns: D rows of values by N samples, with one row of weights per component
    // over the same N columns.
    const unsigned int D = 4, N = 30, K = 2;
    VArray data(D, N), weights(K, N);
    // The shift d * (n % 3) moves the dimensions together, which gives the covariances clear
    // off-diagonal entries and each dimension its own mean.
    for (unsigned int d = 0; d < D; ++d)
        for (unsigned int n = 0; n < N; ++n)
            *data.inq_data_ptr(d, n) = normal(rng) + d * (n % 3);
    // The two components share each sample, their weights adding up to 1, so all weights sum to N
    // = 30 and a component's mixture weight is its row's sum over 30.
    for (unsigned int n = 0; n < N; ++n) {
        const double r = unit(rng);
        *weights.inq_data_ptr(0, n) = r;
        *weights.inq_data_ptr(1, n) = 1.0 - r;
    }
    const double floor = 0.7;
    const VProbModelMixGauss mix = LipModelFitter::s_weighted_components(data, weights, floor);
    ASSERT_EQ(mix.inq_no_gaussians(), K);
    // bias=True divides by the sum of the weights, with no small-sample correction. The 0.7 added
    // to the diagonal is the floor above, written again, and must change with it.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, R = A[0], A[1]
for k in range(R.shape[0]):
    w = R[k]
    out(np.average(X, axis=1, weights=w), np.cov(X, aweights=w, bias=True) + 0.7 * np.eye(X.shape[0]))
out(R.sum(axis=1) / R.sum())
)",
                                                            {data, weights});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The script puts out mean and covariance for each component, then the mixture weights: rows 0
    // and 1 for k = 0, rows 2 and 3 for k = 1, and row 4, which is 2 * K, for the weights.
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = mix.inq_gaussian(k);
        for (unsigned int d = 0; d < D; ++d)
            EXPECT_NEAR(g.inq_mean().inq_data_ptr()[d], ref.rows[2 * k][d], 1e-9) << k << ", " << d;
        for (unsigned int i = 0; i < D; ++i)
            for (unsigned int j = 0; j < D; ++j)
                EXPECT_NEAR(*g.inq_covariance().inq_data_ptr(i, j), ref.rows[2 * k + 1][i * D + j], 1e-9)
                    << k << ", " << i << ", " << j;
        EXPECT_NEAR(mix.inq_weights().inq_prob(k), ref.rows[2 * K][k], 1e-12) << k;
    }
}

TEST(LipModelFitterTest, WeightedComponentsRefuseOtherSizes)
{
    // Five samples against weights for four: the refusal is a mixture of no Gaussians, as it is
    // for empty arrays.
    EXPECT_EQ(LipModelFitter::s_weighted_components(VArray::zeros_array(3, 5), VArray::zeros_array(2, 4), 1.0)
                  .inq_no_gaussians(),
              0u);
    EXPECT_EQ(LipModelFitter::s_weighted_components(VArray(), VArray(), 1.0).inq_no_gaussians(), 0u);
}

TEST(LipModelFitterTest, FittedMixturesKeepTheFloor)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Samples on a line in three dimensions: without the floor the
    // covariances would be singular.
    const unsigned int N = 40;
    VArray data(3, N);
    // Two groups, t from 0 to 9.5 and from 30 to 39.5, both along the direction (1, 2, -1). Each
    // has spread in one direction and none in the other two, so two eigenvalues of each covariance
    // come from the floor.
    for (unsigned int n = 0; n < N; ++n) {
        const double t = (n % 20) * 0.5 + (n < 20 ? 0.0 : 30.0);
        *data.inq_data_ptr(0, n) = t;
        *data.inq_data_ptr(1, n) = 2 * t;
        *data.inq_data_ptr(2, n) = -t;
    }
    VProbModelMixGauss mix;
    ASSERT_TRUE(LipModelFitter::s_fit_mixture(data, 2, 0.5, 7, &mix));
    ASSERT_EQ(mix.inq_no_gaussians(), 2u);
    for (unsigned int k = 0; k < 2; ++k) {
        const arraytest::NumpyResult ref =
            arraytest::numpy_run("out(np.linalg.eigvalsh(A[0]))", {mix.inq_gaussian(k).inq_covariance()});
        ASSERT_TRUE(ref.ok) << ref.error;
        // The small allowance is for rounding, since the eigenvalues across the line should lie
        // right at the floor of 0.5.
        for (const double e : ref.rows[0])
            EXPECT_GE(e, 0.5 - 1e-9) << k;
    }
    // The same seed gives the same mixture.
    VProbModelMixGauss again;
    // The means are compared exactly, so the fit must draw its random numbers from the given seed
    // and from nothing that carries over between calls.
    ASSERT_TRUE(LipModelFitter::s_fit_mixture(data, 2, 0.5, 7, &again));
    for (unsigned int k = 0; k < 2; ++k)
        EXPECT_EQ(again.inq_mean(k), mix.inq_mean(k)) << k;
}

/*
 * Exercises ZPCA through its plain, variable-weighted, example-weighted and biased entry points
 * and compares the results with Eigen or with an equivalent do_PCA call. Examples are the columns
 * of x and variables its rows. With d variables and N examples, d < N takes the covariance route
 * and d >= N the Gram route, so the test shapes are chosen to reach both. run() gives the plain
 * analysis that several tests use as their reference, and check_decomposition() holds the
 * properties that do not depend on the sign of a mode.
 */
#include "ZLibrary/Geometry/ZPCA.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_matrix;
using mattest::same_bits;
using mattest::to_eigen;

namespace {

struct Pca
{
    ZVector mean;
    ZMatrix modes, scores, samples;
    ZVector values;
};

// Plain analysis into fresh outputs: the false flag has the mean computed from x, and the null
// panel means no progress reports and no abort.
Pca run(ZMatrix const& x)
{
    Pca p;
    ZPCA::do_PCA(x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values, false, nullptr);
    return p;
}

// Covariance (divided by N) of the columns of x, as Eigen computes it.
mattest::EMat covariance(ZMatrix const& x)
{
    mattest::EMat e = to_eigen(x);
    // A column is one example, so the mean is taken along the rows and then subtracted from each
    // column.
    Eigen::VectorXd mean = e.rowwise().mean();
    mattest::EMat c = e.colwise() - mean;
    return c * c.transpose() / double(x.inq_cols());
}

// Checks the properties both routes share on data with distinct variances:
// modes times their transpose rebuild the covariance, the modes are
// mutually orthogonal and example i = mean + N * modes * scores_i.
void check_decomposition(ZMatrix const& x, Pca const& p, int k_expected)
{
    // The ASSERT lines return from this helper only, so a calling test carries on after a failed
    // shape check.
    int d = x.inq_rows();
    int n = x.inq_cols();
    ASSERT_EQ(p.modes.inq_rows(), d);
    ASSERT_EQ(p.modes.inq_cols(), k_expected);
    ASSERT_EQ(p.scores.inq_rows(), n);
    ASSERT_EQ(p.scores.inq_cols(), k_expected);
    // A mode's length is the standard deviation along it, so the sum of the modes' outer products
    // gives the covariance without a separate factor.
    ZMatrix mmt = p.modes.inq_right_multiply_transpose_of(p.modes);
    EXPECT_LT(max_diff(mmt, covariance(x)), 1e-10);
    ZMatrix mtm = p.modes.inq_symmetric_product_AtA();
    for (int a = 0; a < k_expected; ++a)
        for (int b = 0; b < k_expected; ++b)
            if (a != b) {
                EXPECT_NEAR(mtm(a, b), 0.0, 1e-10);
            }
    for (int i = 0; i < n; ++i) {
        ZVector xi = p.modes * p.scores.inq_row(i);
        // Scores carry a factor 1/N, so the product has to be multiplied by N before the mean is
        // added.
        xi *= double(n);
        xi += p.mean;
        EXPECT_LT(max_diff(xi, to_eigen(x.inq_col(i))), 1e-10) << "example " << i;
    }
    for (int k = 1; k < p.values.inq_size(); ++k)
        EXPECT_GE(p.values[k - 1], p.values[k]);
}

// Panel that counts how often it is polled and records the progress values. The count goes up
// before the comparison, so AbortAt(1) aborts at the first poll, while a large n such as 1000 lets
// a short analysis finish.
class AbortAt : public ZStatusPanel
{
public:
    explicit AbortAt(int n) : n(n) {}
    bool inq_abort() override { return ++calls >= n; }
    void show_progress(double f) override { progress.push_back(f); }
    int n;
    int calls = 0;
    std::vector<double> progress;
};

}  // namespace

TEST(ZPCATest, TwoPointsInThePlaneTakeTheGramRoute)
{
    // The examples are (1, 0) and (-1, 0), already centred. Their Gram matrix is {1, -1; -1, 1}
    // with eigenvalues 2 and 0. Centring leaves at most N - 1 = 1 direction, so there is one mode
    // although two values are returned.
    Pca p = run(mat(2, 2, {1, -1, 0, 0}));
    EXPECT_TRUE(same_bits(p.mean, ZVector{0, 0}));
    ASSERT_EQ(p.modes.inq_rows(), 2);
    ASSERT_EQ(p.modes.inq_cols(), 1);
    // The sign of an eigenvector is arbitrary, so only magnitudes are compared here.
    EXPECT_NEAR(std::fabs(p.modes(0, 0)), 1.0, 1e-15);
    EXPECT_EQ(p.modes(1, 0), 0.0);
    ASSERT_EQ(p.values.inq_size(), 2);
    EXPECT_NEAR(p.values[0], 2.0, 1e-15);
    EXPECT_NEAR(p.values[1], 0.0, 1e-15);
    ASSERT_EQ(p.scores.inq_rows(), 2);
    ASSERT_EQ(p.scores.inq_cols(), 1);
    EXPECT_NEAR(std::fabs(p.scores(0, 0)), 0.5, 1e-15);
    EXPECT_NEAR(p.scores(0, 0), -p.scores(1, 0), 1e-15);
    // Mode and score signs go together: example 0 = N * mode * score.
    EXPECT_NEAR(p.modes(0, 0) * p.scores(0, 0) * 2.0, 1.0, 1e-15);
    // The samples hold all N eigenvectors of the Gram matrix.
    EXPECT_EQ(p.samples.inq_rows(), 2);
    EXPECT_EQ(p.samples.inq_cols(), 2);
}

TEST(ZPCATest, CovarianceRouteWithThreeExamples)
{
    // Row means are (1 + 2 + 6) / 3 = 3 and (0 + 1 - 4) / 3 = -1. Two variables and three examples
    // take the covariance route, which keeps d = 2 modes.
    ZMatrix x = mat(2, 3, {1, 2, 6, 0, 1, -4});
    Pca p = run(x);
    EXPECT_NEAR(p.mean[0], 3.0, 1e-15);
    EXPECT_NEAR(p.mean[1], -1.0, 1e-15);
    check_decomposition(x, p, 2);
    ASSERT_EQ(p.values.inq_size(), 2);
    // Eigenvalues of the unscaled scatter: N times the covariance's.
    Eigen::SelfAdjointEigenSolver<mattest::EMat> ref(covariance(x));
    // Eigen sorts eigenvalues in ascending order and p.values is descending, hence the crossed
    // indices.
    EXPECT_NEAR(p.values[0], 3.0 * ref.eigenvalues()(1), 1e-12);
    EXPECT_NEAR(p.values[1], 3.0 * ref.eigenvalues()(0), 1e-12);
    // In this route the scores are the samples scaled by 1 / sqrt(N).
    ASSERT_EQ(p.samples.inq_rows(), 3);
    ASSERT_EQ(p.samples.inq_cols(), 2);
    // The comparison is bit for bit, so the factor has to be formed as a reciprocal and
    // multiplied; dividing by the root could round differently.
    ZMatrix scaled = p.samples * (1.0 / std::sqrt(3.0));
    EXPECT_TRUE(same_bits(scaled, p.scores));
}

TEST(ZPCATest, ConstantVariableGivesZeroModeAndScores)
{
    // The second variable is 7 throughout, so its variance is 0. The first has mean 2.75 and
    // scatter 8.75, which makes the leading mode sqrt(8.75 / 4), about 1.479, long.
    ZMatrix x = mat(2, 4, {1, 2, 3, 5, 7, 7, 7, 7});
    Pca p = run(x);
    ASSERT_EQ(p.modes.inq_cols(), 2);
    // A direction without variance must give exact zeros; dividing by its zero length would give
    // NaN or infinity instead.
    EXPECT_EQ(p.modes(0, 1), 0.0);
    EXPECT_EQ(p.modes(1, 1), 0.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.scores(i, 1), 0.0);
        EXPECT_EQ(p.samples(i, 1), 0.0);
    }
    EXPECT_NEAR(p.values[1], 0.0, 1e-14);
    EXPECT_NEAR(std::fabs(p.modes(0, 0)), std::sqrt(p.values[0] / 4.0), 1e-14);
}

TEST(ZPCATest, RandomDataBothRoutesAgreeWithEigen)
{
    // Covariance route (d < N) and Gram route (d >= N).
    struct Case
    {
        int d, n;
    };
    // The shape 5 x 5 sits on the boundary and belongs to the Gram route, so it yields 4 modes,
    // not 5.
    for (Case c : {Case{3, 10}, Case{6, 40}, Case{12, 5}, Case{30, 8}, Case{5, 5}}) {
        ZMatrix x = random_matrix(c.d, c.n, unsigned(c.d * 31 + c.n));
        // Distinct variances along the variables.
        for (int r = 0; r < c.d; ++r)
            for (int i = 0; i < c.n; ++i)
                x(r, i) *= 1.0 + r;
        Pca p = run(x);
        // The covariance route keeps d modes. The Gram route keeps N - 1, because the centred
        // examples sum to zero and lose one dimension.
        int k = c.d < c.n ? c.d : c.n - 1;
        check_decomposition(x, p, k);
        Eigen::SelfAdjointEigenSolver<mattest::EMat> ref(covariance(x));
        // The leading mode's length is the largest standard deviation.
        ZVector m0 = p.modes.inq_col(0);
        // With ascending eigenvalues the last one, at index d - 1, is the largest.
        EXPECT_NEAR(m0.length_sqd(), ref.eigenvalues()(c.d - 1), 1e-10) << c.d << " " << c.n;
        // Score columns sum to 0 and have squared length 1/N.
        for (int kk = 0; kk < k; ++kk) {
            ZVector s = p.scores.inq_col(kk);
            EXPECT_NEAR(s.calc_sum(), 0.0, 1e-10);
            EXPECT_NEAR(s.length_sqd(), 1.0 / c.n, 1e-9) << c.d << " " << c.n << " " << kk;
        }
    }
}

TEST(ZPCATest, GivenMeanIsUsedAsItIs)
{
    ZMatrix x = mat(2, 3, {1, 2, 3, 0, 0, 3});
    Pca p;
    p.mean = ZVector{10, 10};
    // The true flag makes do_PCA centre on the mean passed in, and that mean must come back
    // unchanged to the bit.
    ZPCA::do_PCA(x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values, true, nullptr);
    EXPECT_TRUE(same_bits(p.mean, ZVector{10, 10}));
    // Scatter about (10, 10): far larger than about the average.
    Pca plain = run(x);
    // About (10, 10) the squared distances add up to 194 + 249 = 443, so the larger of two
    // eigenvalues is at least 221. About the average (2, 1) the total is only 8.
    EXPECT_GT(p.values[0], 10.0 * plain.values[0]);

    // A mean of the wrong length is recomputed.
    Pca q;
    // One entry for two variables cannot be used as a mean, so the flag is overridden and the
    // average (2, 1) is written back.
    q.mean = ZVector{10};
    ZPCA::do_PCA(x, &q.mean, &q.modes, &q.scores, &q.samples, &q.values, true, nullptr);
    EXPECT_NEAR(q.mean[0], 2.0, 1e-15);
    EXPECT_NEAR(q.mean[1], 1.0, 1e-15);
}

TEST(ZPCATest, NoExamplesOnlyWarns)
{
    GeomWarnCapture cap;
    Pca p;
    // The outputs are filled beforehand so that the checks below can tell "left alone" from
    // "cleared".
    p.mean = ZVector{4};
    p.modes = mat(1, 1, {4});
    ZPCA::do_PCA(ZMatrix(3, 0), &p.mean, &p.modes, &p.scores, &p.samples, &p.values, false,
                 nullptr);
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(cap.text, "Oh dear, called do_PCA with no modes!");
    EXPECT_EQ(cap.file, "ZPCA");
    EXPECT_TRUE(same_bits(p.mean, ZVector{4}));
    EXPECT_TRUE(same_bits(p.modes, mat(1, 1, {4})));
    EXPECT_EQ(p.scores.inq_rows(), 0);
}

TEST(ZPCATest, NullOutputsAreAllowed)
{
    ZMatrix x = random_matrix(3, 7, 2);
    ZMatrix modes;
    ZVector values;
    // Mean, scores and samples may each be null. Leaving them out must not change a single bit of
    // the modes and values.
    ZPCA::do_PCA(x, nullptr, &modes, nullptr, nullptr, &values, false, nullptr);
    Pca p = run(x);
    EXPECT_TRUE(same_bits(modes, p.modes));
    EXPECT_TRUE(same_bits(values, p.values));
}

TEST(ZPCATest, PanelAbortStopsBothRoutes)
{
    ZMatrix cov = random_matrix(2, 6, 3);  // covariance route
    ZMatrix gram = random_matrix(6, 3, 4);  // Gram route
    // In either route the abort comes after the mean is written but before the scores are, and
    // there is no second poll once the panel has said stop.
    for (ZMatrix const* x : {&cov, &gram}) {
        AbortAt panel(1);
        Pca p;
        ZPCA::do_PCA(*x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values, false, &panel);
        EXPECT_EQ(panel.calls, 1);
        EXPECT_EQ(p.scores.inq_rows(), 0);
        EXPECT_EQ(p.mean.inq_size(), x->inq_rows());

        // A panel that never aborts must not influence the numbers.
        AbortAt never(1000);
        Pca q;
        ZPCA::do_PCA(*x, &q.mean, &q.modes, &q.scores, &q.samples, &q.values, false, &never);
        Pca r = run(*x);
        EXPECT_TRUE(same_bits(q.modes, r.modes));
        EXPECT_TRUE(same_bits(q.scores, r.scores));
    }
}

TEST(ZPCATest, GramRouteReportsProgress)
{
    AbortAt never(1000);
    Pca p;
    ZPCA::do_PCA(random_matrix(5, 4, 6), &p.mean, &p.modes, &p.scores, &p.samples, &p.values,
                 false, &never);
    // With N = 4 the first four reports run up to 0.8 in steps of 0.8 / 4, so entry 3 is 0.6 and
    // entry 4 is the first from the eigen-solver.
    ASSERT_GE(never.progress.size(), 5u);
    EXPECT_EQ(never.progress[0], 0.0);
    EXPECT_DOUBLE_EQ(never.progress[3], 3 * 0.8 / 4);
    // The eigen-solver's half-way report lands inside 0.8 .. 0.9.
    EXPECT_NEAR(never.progress[4], 0.85, 1e-12);
}

TEST(ZPCATest, VariableWeightedComesBackInDataUnits)
{
    ZMatrix x = random_matrix(3, 8, 21);
    ZVector w{2.0, 0.5, 1.0};
    Pca p;
    // The weights shape the analysis, but modes and mean are returned in the units of x, so the
    // usual reconstruction holds without the caller undoing the weights.
    ZPCA::do_weighted_PCA(w, x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values);
    Pca plain = run(x);
    // The mean is the plain mean.
    EXPECT_LT(max_diff(p.mean, to_eigen(plain.mean)), 1e-14);
    // Scores with modes still rebuild the examples.
    for (int i = 0; i < 8; ++i) {
        ZVector xi = p.modes * p.scores.inq_row(i);
        xi *= 8.0;
        xi += p.mean;
        EXPECT_LT(max_diff(xi, to_eigen(x.inq_col(i))), 1e-12);
    }
    // Unit weights change nothing.
    Pca u;
    // Weights of 1 scale exactly, so bit equality with the plain analysis can be demanded.
    ZPCA::do_weighted_PCA(ZVector{1, 1, 1}, x, &u.mean, &u.modes, &u.scores, &u.samples,
                          &u.values);
    EXPECT_TRUE(same_bits(u.modes, plain.modes));
    EXPECT_TRUE(same_bits(u.values, plain.values));
}

TEST(ZPCATest, ZeroVariableWeightLeavesThatVariableOut)
{
    GeomWarnCapture cap;
    ZMatrix x = random_matrix(3, 8, 22);
    Pca p;
    // Going back to data units would divide by the weight 0 for variable 1. The call warns once,
    // keeps that variable's plain mean and gives it a zero row in the modes.
    ZPCA::do_weighted_PCA(ZVector{1, 0, 1}, x, &p.mean, &p.modes, &p.scores, &p.samples,
                          &p.values);
    EXPECT_EQ(cap.count, 1);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(std::isfinite(p.mean[r]));
        for (int k = 0; k < p.modes.inq_cols(); ++k)
            EXPECT_TRUE(std::isfinite(p.modes(r, k)));
    }
    EXPECT_NEAR(p.mean[1], x.inq_row(1).calc_sum() / 8.0, 1e-14);
    for (int k = 0; k < p.modes.inq_cols(); ++k)
        EXPECT_EQ(p.modes(1, k), 0.0);
}

TEST(ZPCATest, ExampleWeightedMean)
{
    ZMatrix x = mat(2, 4, {0, 1, 2, 3, 4, 4, 0, 0});
    // The weights sum to 8, so the means are (0 + 1 + 2 + 5 * 3) / 8 = 2.25 and (4 + 4) / 8 = 1.
    ZVector w{1, 1, 1, 5};
    Pca p;
    ZPCA::do_example_weighted_PCA(w, x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values);
    EXPECT_NEAR(p.mean[0], 18.0 / 8.0, 1e-15);
    EXPECT_NEAR(p.mean[1], 1.0, 1e-15);
    // The same as the plain analysis about that mean.
    Pca q;
    q.mean = ZVector{18.0 / 8.0, 1.0};
    // Example weights move the mean only; the scatter about it is unweighted, which is why do_PCA
    // with that mean gives the same values.
    ZPCA::do_PCA(x, &q.mean, &q.modes, &q.scores, &q.samples, &q.values, true, nullptr);
    EXPECT_LT(max_diff(p.values, to_eigen(q.values)), 1e-13);
}

TEST(ZPCATest, ExampleWeightsWithoutMeanAreReported)
{
    GeomWarnCapture cap;
    ZMatrix x = mat(1, 3, {1, 2, 6});
    Pca p;
    // These weights sum to 0, so no weighted mean exists. The call warns and uses the plain mean
    // (1 + 2 + 6) / 3 = 3.
    ZPCA::do_example_weighted_PCA(ZVector{1, -1, 0}, x, &p.mean, &p.modes, &p.scores, &p.samples,
                                  &p.values);
    EXPECT_EQ(cap.count, 1);
    EXPECT_NEAR(p.mean[0], 3.0, 1e-15);
    EXPECT_TRUE(std::isfinite(p.values[0]));
    // A weight vector whose length differs from the number of examples is reported as well.
    ZPCA::do_example_weighted_PCA(ZVector{1}, x, &p.mean, &p.modes, &p.scores, &p.samples,
                                  &p.values);
    EXPECT_EQ(cap.count, 2);
}

TEST(ZPCATest, BiasedAnalysisCentresOnPlainMean)
{
    ZMatrix x = random_matrix(2, 5, 23);
    ZVector w{1, 2, 1, 0.5, 1};
    Pca p;
    ZPCA::do_biased_PCA(w, x, &p.mean, &p.modes, &p.scores, &p.samples, &p.values, nullptr);
    Pca plain = run(x);
    EXPECT_TRUE(same_bits(p.mean, plain.mean));

    // Reference: do_PCA of the weighted examples about the plain mean,
    // then score rows scaled by the weights.
    ZMatrix xw(x);
    // A weight multiplies a whole column, that is one example, before the unweighted mean is
    // subtracted.
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 5; ++i)
            xw(r, i) *= w[i];
    Pca ref;
    ref.mean = plain.mean;
    ZPCA::do_PCA(xw, &ref.mean, &ref.modes, &ref.scores, &ref.samples, &ref.values, true, nullptr);
    EXPECT_TRUE(same_bits(p.modes, ref.modes));
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < ref.scores.inq_cols(); ++k)
            EXPECT_EQ(p.scores(i, k), ref.scores(i, k) * w[i]);
}

TEST(ZPCATest, CutDownAndInvertGivesIdentityWithScores)
{
    ZMatrix x = random_matrix(10, 6, 24);
    // Ten variables and six examples take the Gram route, so the scores are 6 x 5.
    Pca p = run(x);
    for (int n : {1, 3, 5}) {
        ZMatrix inv;
        ZPCA::cut_down_and_invert(p.scores, n, &inv);
        ASSERT_EQ(inv.inq_rows(), n);
        ASSERT_EQ(inv.inq_cols(), 6);
        ZMatrix first(p.scores);
        // Keeps the first n score columns; for n = 5 nothing is removed. The n x 6 result must be
        // a left inverse of them.
        first.remove_cols(n, p.scores.inq_cols() - n);
        EXPECT_LT(max_diff(inv * first, mattest::EMat::Identity(n, n)), 1e-10) << n;
    }
    ZMatrix all;
    // A count of -1 keeps all 5 columns.
    ZPCA::cut_down_and_invert(p.scores, -1, &all);
    EXPECT_EQ(all.inq_rows(), 5);
}

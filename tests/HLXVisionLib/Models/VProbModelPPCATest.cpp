/*
 * Trains the PPCA and factor analyser models on seeded synthetic data and compares the results
 * with numpy and scipy. low_rank_data makes the samples, and numpy_run hands the same arrays to a
 * Python snippet as the list A. What the snippet passes to out comes back as ref.rows in the same
 * order, so the row indices in the checks must follow the out call. Messages collects printed text
 * and warnings, so it has to exist before the call whose output is checked.
 */
#include "HLXVisionLib/Models/VProbModelPPCA.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Returns a D x N array with one sample per column. The draws come in a fixed order: all of W,
// then for each sample its z followed by one noise value per row. Reordering the loops would
// change the data behind every seed used below.
VArray low_rank_data(unsigned int D, unsigned int N, unsigned int rank, unsigned seed, double noise)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray W(D, rank);
    for (unsigned int i = 0; i < D * rank; ++i)
        W.inq_data_ptr()[i] = g(gen) * (1.0 + i % 3);
    VArray X(D, N);
    for (unsigned int n = 0; n < N; ++n) {
        std::vector<double> z(rank);
        for (double& v : z)
            v = g(gen);
        for (unsigned int d = 0; d < D; ++d) {
            // Row d is centred on 1 + d rather than zero, so a model that skipped subtracting the
            // mean would miss the reference values.
            double v = 1.0 + d;
            for (unsigned int r = 0; r < rank; ++r)
                v += *W.inq_data_ptr(d, r) * z[r];
            *X.inq_data_ptr(d, n) = v + noise * g(gen);
        }
    }
    return X;
}

// Compares in flat storage order and checks only the element count, not the shape. On a size
// mismatch the expectation fails, and the loop stops at the shorter length so that neither side is
// read past its end.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

}  // namespace

// sigma^2 and phi phi^T against numpy's closed form on the scatter matrix,
// both routes (D <= N and D > N), and the printed L against scipy's density.
TEST(VProbModelPPCATest, ClosedFormMatchesNumpyOnBothRoutes)
{
    for (const auto& size : {std::make_pair(6u, 40u), std::make_pair(30u, 12u)}) {
        SCOPED_TRACE(size.first);
        const unsigned int D = size.first, N = size.second, k = 3;
        // The data have rank 4 plus noise but the model gets 3 factors, so one true direction must
        // be absorbed by the noise variance.
        const VArray X = low_rank_data(D, N, 4, 5, 0.3);
        // eigh returns eigenvalues in ascending order, hence the reversal before the first k are
        // taken. The scatter matrix is not divided by N. s2 is the mean of the D - k eigenvalues
        // left over: 3 of them for the 6 x 40 case, 27 for 30 x 12.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
X = A[0]
k = 3
D, N = X.shape
m = X.mean(axis=1)
Xc = X - m[:, None]
w, V = np.linalg.eigh(Xc @ Xc.T)
w, V = w[::-1], V[:, ::-1]
s2 = w[k:].sum() / (D - k)
P = V[:, :k] * np.sqrt(w[:k] - s2)
C = P @ P.T + s2 * np.eye(D)
out([s2], P @ P.T, m, [multivariate_normal(m, C).logpdf(X.T).sum()])
)",
                                                                {X});
        ASSERT_TRUE(ref.ok) << ref.error;
        Messages printed;
        VProbModelPPCA ppca;
        ASSERT_TRUE(ppca.train(X, k));
        const double scale = std::fabs(ref.rows[0][0]) + 1.0;
        EXPECT_NEAR(ppca.inq_sigma_sq().inq_data_ptr()[0], ref.rows[0][0], 1e-9 * scale);
        EXPECT_EQ(ppca.inq_sigma_sq().inq_no_rows(), D);
        // An eigenvector's sign is arbitrary, so phi itself may differ from P. The product phi
        // phi^T is unchanged by sign flips or rotations of the factors and can be compared
        // directly.
        const VArray PPt = ppca.inq_phi() * ppca.inq_phi().inq_transpose();
        EXPECT_LT(max_abs_diff(PPt, ref.rows[1]), 1e-9 * (1.0 + std::fabs(PPt.inq_max_val())));
        EXPECT_LT(max_abs_diff(ppca.inq_mean(), ref.rows[2]), 1e-12);
        ASSERT_EQ(printed.count(), 1u);
        double L = 0;
        // sscanf returns 1 only when the text before the number matches and a number follows. This
        // value passed through text, so its tolerance is wider than the one for the factor
        // analyser below.
        ASSERT_EQ(std::sscanf(printed.texts()[0].c_str(), "PPCA Model: L = %lf", &L), 1);
        EXPECT_NEAR(L, ref.rows[3][0], 1e-6 * std::fabs(ref.rows[3][0]) + 1e-6);

        // The factor analyser it hands over scores the same.
        const VProbModelFactorAnalyser fa = ppca.to_factor_analyser();
        EXPECT_NEAR(fa.inq_total_log_prob(X), ref.rows[3][0], 1e-8 * std::fabs(ref.rows[3][0]));
    }
}

// With D = 4 and k = 3 the noise variance averages D - k = 1 eigenvalue, which is the smallest
// one. Reading entry 2 also checks that the value is repeated beyond the first row.
TEST(VProbModelPPCATest, LastFactorLeavesTheSmallestEigenvalue)
{
    const VArray X = low_rank_data(4, 50, 4, 2, 0.5);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X = A[0]
Xc = X - X.mean(axis=1)[:, None]
out([np.linalg.eigvalsh(Xc @ Xc.T).min()])
)",
                                                            {X});
    ASSERT_TRUE(ref.ok) << ref.error;
    VProbModelPPCA ppca;
    ASSERT_TRUE(ppca.train(X, 3));
    EXPECT_NEAR(ppca.inq_sigma_sq().inq_data_ptr()[2], ref.rows[0][0], 1e-9 * ref.rows[0][0]);
}

TEST(VProbModelPPCATest, RefusesWithoutRoomForNoise)
{
    const char* warning = "VProbModelFactorAnalyser::train -- the number of factors exceeds the data dimensionality\n";
    Messages m;
    VProbModelPPCA ppca;
    // A successful training comes first so that there is a phi to compare with after the refusals.
    ASSERT_TRUE(ppca.train(low_rank_data(5, 30, 2, 1, 0.1), 2));
    const VArray before = ppca.inq_phi();
    // Five factors in five dimensions leave D - k = 0 directions for the noise.
    EXPECT_FALSE(ppca.train(low_rank_data(5, 30, 2, 1, 0.1), 5));
    EXPECT_FALSE(ppca.train(VArray(), 1));
    // Ten dimensions, four samples: the centred data have rank 3, so three
    // factors leave no variance for the noise.
    EXPECT_FALSE(ppca.train(low_rank_data(10, 4, 4, 3, 0.2), 3));
    EXPECT_TRUE(m.has(warning));
    // Exact equality: a refused training must leave the earlier parameters untouched, including
    // those handed to the factor analyser.
    EXPECT_TRUE(ppca.inq_phi() == before);
    EXPECT_TRUE(ppca.to_factor_analyser().inq_phi() == before);
}

TEST(VProbModelFactorAnalyserTest, DensityMatchesScipyAndEMImprovesIt)
{
    const VArray X = low_rank_data(5, 200, 2, 8, 0.5);
    // Training starts from random values, so the seed must be set right before the constructor.
    VSRand(3);
    VProbModelFactorAnalyser fa(X, 2, 100);
    // The second output is the gradient of the log density at the first sample, -C^-1 (x - m).
    // ravel turns the sigma^2 column into a flat vector, because np.diag on a 2-D array would
    // extract a diagonal instead of building one.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
X, m, P, s = A[0], A[1], A[2], A[3]
C = P @ P.T + np.diag(s.ravel())
out(multivariate_normal(m.ravel(), C).logpdf(X.T), -np.linalg.solve(C, X[:, 0] - m.ravel()))
)",
                                                            {X, fa.inq_mean(), fa.inq_phi(), fa.inq_sigma_sq()});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_LT(max_abs_diff(fa.inq_log_prob(X), ref.rows[0]), 1e-9);
    EXPECT_NEAR(fa.inq_one_log_prob(X.inq_col(0)), ref.rows[0][0], 1e-9);
    EXPECT_LT(max_abs_diff(fa.inq_log_prob_deriv(X.inq_col(0)), ref.rows[1]), 1e-9);

    // Seeding again gives the short run the same start as fa, so the difference in score comes
    // from the extra iterations alone.
    VSRand(3);
    const VProbModelFactorAnalyser short_run(X, 2, 1);
    EXPECT_GT(fa.inq_total_log_prob(X), short_run.inq_total_log_prob(X));
    // Seeded runs repeat.
    VSRand(3);
    const VProbModelFactorAnalyser again(X, 2, 100);
    EXPECT_TRUE(again.inq_phi() == fa.inq_phi());
}

TEST(VProbModelFactorAnalyserTest, ProjectionsMissingDataAndRefusals)
{
    const VArray X = low_rank_data(4, 60, 1, 4, 0.2);
    VSRand(1);
    VProbModelFactorAnalyser fa(X, 1, 50);
    const VArray x = X.inq_col(3);
    // A zero in the second argument marks a known entry and a nonzero one a missing entry. With
    // nothing missing, the sample comes back unchanged.
    EXPECT_TRUE(fa.predict_missing_data(x, VArray(4, 1)) == x);
    VArray missing(4, 1);
    missing.inq_data_ptr()[2] = 1;
    const VArray filled = fa.predict_missing_data(x, missing);
    EXPECT_EQ(filled.inq_data_ptr()[0], x.inq_data_ptr()[0]);
    // One factor with little noise: the estimate is near the true value.
    EXPECT_NEAR(filled.inq_data_ptr()[2], x.inq_data_ptr()[2], 1.0);
    EXPECT_EQ(fa.project_to_subspace(X).inq_no_rows(), 4u);

    Messages m;
    EXPECT_TRUE(fa.inq_hidden(VArray(3, 2)).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::inq_hidden -- dimensionality of observed variables is wrong"));
    EXPECT_TRUE(fa.inq_observed(VArray(2, 2)).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::inq_observed -- dimensionality of hidden variables is wrong"));
    EXPECT_TRUE(fa.inq_log_prob(VArray(3, 10)).inq_is_empty());
    // The scalar density has no empty array to return, so a wrong size is reported as -1e30.
    EXPECT_EQ(fa.inq_one_log_prob(VArray(3, 1)), -1e30);
    EXPECT_TRUE(fa.predict_missing_data(VArray(3, 1), VArray(3, 1)).inq_is_empty());
    VProbModelFactorAnalyser three(X.inq_rows(0, 2), 2, 5);
    EXPECT_FALSE(three.train(X.inq_rows(0, 2), 3, 5));
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::train -- the number of factors exceeds the data dimensionality\n"));
    EXPECT_FALSE(fa.set(VArray(4, 1), VArray(3, 1), VArray(4, 1)));
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::set -- the parameter sizes are not compatible\n"));
    // Two rows by four columns would mean more factors than dimensions.
    EXPECT_FALSE(fa.set_phi(VArray(2, 4)));
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::set_phi -- phi must be a portrait matrix\n"));

    kytest::ScratchDir dir;
    ASSERT_TRUE(fa.save(VString(dir.file("fa.bin").c_str())));
    VProbModelFactorAnalyser back;
    // The loaded model is compared with exact equality, derived values such as the log determinant
    // included, so the file must keep full double precision.
    ASSERT_TRUE(back.load(VString(dir.file("fa.bin").c_str())));
    EXPECT_TRUE(back.inq_phi() == fa.inq_phi());
    EXPECT_EQ(back.inq_log_det(), fa.inq_log_det());
    EXPECT_TRUE(back.inq_scaled_loadings() == fa.inq_scaled_loadings());
    EXPECT_EQ(back.inq_total_log_prob(X), fa.inq_total_log_prob(X));
}

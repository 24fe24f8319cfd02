/*
 * Exercises a multivariate Gaussian whose covariance is full, diagonal or spherical, and whose
 * mean, covariance, information matrix, log determinant and Cholesky factor must stay consistent.
 * Small cases are checked against hand-computed numbers. Larger ones send seeded random arrays to
 * a Python script and compare the returned rows with the class's results, so row order in a script
 * and row index in the test must change together. Refused input is checked through captured
 * messages, sentinel return values and the state left behind. The file and stream tests pin the
 * stored layout as well as the round trip.
 */
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using arraytest::make;
using visiontest::Messages;

namespace {

// The order matters: tests index this array with the same k that selects reference rows, and the
// scripts emit full, diagonal and spherical results in that sequence.
const VGaussCovarType kinds[3] = {V_GAUSS_FULL, V_GAUSS_DIAGONAL, V_GAUSS_SPHERICAL};

// D x N correlated samples around (1, -2, 3, ...).
VArray correlated(unsigned int D, unsigned int N, unsigned seed)
{
    // The same seed gives the same samples within a run, so a test can rebuild an array or take an
    // independent one just by changing the seed.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray X(D, N);
    for (unsigned int j = 0; j < N; ++j) {
        // Starting again from zero for each column keeps the samples independent of each other;
        // only the rows within a column are correlated.
        double prev = 0.0;
        for (unsigned int d = 0; d < D; ++d) {
            // Row d has its own noise of scale 1 + 0.5 d plus 0.6 of the row above. prev holds the
            // value before the offset is added, so the row centres do not leak into each other:
            // for four rows the offsets are 1, -4, 3 and -8.
            const double v = g(gen) * (1.0 + 0.5 * d) + 0.6 * prev;
            prev = v;
            *X.inq_data_ptr(d, j) = v + (d % 2 ? -2.0 : 1.0) * (d + 1);
        }
    }
    return X;
}

// Compares in storage order, row by row, which is also how the reference matrices are flattened. A
// size mismatch is recorded as a failure but does not stop the test, so the loop is bounded by
// both sizes.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

VString temp_path(const QTemporaryDir& dir, const char* name)
{
    return VString((dir.path() + "/" + name).toUtf8().constData());
}

}  // namespace

TEST(VProbModelMVarGaussTest, FitsOfSmallDataByKind)
{
    VProbModelMVarGauss g;
    // One dimension, two samples: the mean is 2 and the variance is (1 + 1) / 2 = 1, dividing by N
    // and not N - 1. The log determinant is then ln 1 = 0.
    g.fit_ml(make(1, 2, {1, 3}), V_GAUSS_FULL, 0);
    EXPECT_EQ(g.inq_type(), V_GAUSS_FULL);
    EXPECT_DOUBLE_EQ(g.inq_mean().inq_data_ptr()[0], 2.0);
    EXPECT_DOUBLE_EQ(g.inq_covariance().inq_data_ptr()[0], 1.0);
    EXPECT_DOUBLE_EQ(g.inq_log_det(), 0.0);
    // At the mean the distance term vanishes and the log determinant is 0, leaving -0.5 ln(2 pi).
    // The comparison allows only a few units in the last place, so the class has to use this same
    // rounded constant; more digits of ln(2 pi) would fail here.
    EXPECT_DOUBLE_EQ(g.inq_one_log_prob(make(1, 1, {2})), -0.5 * 1.83787706641);

    // The values fill rows, so the samples are the columns (0, 0) and (2, 4), with mean (1, 2) and
    // variances 1 and 4.
    const VArray two = make(2, 2, {0, 2, 0, 4});
    VProbModelMVarGauss d(two, V_GAUSS_DIAGONAL);
    // The last argument is added to each variance after the fit: 1 + 0.5 = 1.5 and 4 + 0.5 = 4.5.
    // Refitting replaces what the constructor had estimated.
    d.fit_ml(two, V_GAUSS_DIAGONAL, 0.5);
    EXPECT_EQ(arraytest::values(d.inq_mean()), (std::vector<double>{1, 2}));
    EXPECT_EQ(arraytest::values(d.inq_covariance()), (std::vector<double>{1.5, 4.5}));
    // A diagonal covariance is kept as a D x 1 column, not as a D x D matrix, so its element i is
    // the variance of dimension i.
    EXPECT_EQ(d.inq_covariance().inq_no_rows(), 2u);
    EXPECT_NEAR(d.inq_log_det(), std::log(1.5) + std::log(4.5), 1e-15);
    EXPECT_NEAR(d.inq_information().inq_data_ptr()[1], 1 / 4.5, 1e-15);

    // Spherical keeps a single variance, the average over the dimensions: (1 + 4) / 2 = 2.5. Its
    // log determinant still counts every dimension, hence 2 ln 2.5.
    const VProbModelMVarGauss s(two, V_GAUSS_SPHERICAL);
    EXPECT_EQ(s.inq_type(), V_GAUSS_SPHERICAL);
    EXPECT_DOUBLE_EQ(s.inq_covariance().inq_data_ptr()[0], 2.5);
    EXPECT_NEAR(s.inq_log_det(), 2 * std::log(2.5), 1e-15);

    // Points go in as columns (x, y).
    const VProbModelMVarGauss p(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(2, 4)}, V_GAUSS_DIAGONAL);
    EXPECT_EQ(arraytest::values(p.inq_mean()), (std::vector<double>{1, 2}));
    EXPECT_EQ(arraytest::values(p.inq_covariance()), (std::vector<double>{1, 4}));
}

TEST(VProbModelMVarGaussTest, SettingAndConvertingKinds)
{
    Messages m;
    VProbModelMVarGauss g(3, V_GAUSS_FULL);
    // The kind follows from the shape of the new covariance. A 1 x 1 array turns the full
    // three-dimensional Gaussian into a spherical one with log determinant 3 ln 2.
    EXPECT_TRUE(g.set_covariance(make(1, 1, {2})));
    EXPECT_EQ(g.inq_type(), V_GAUSS_SPHERICAL);
    EXPECT_NEAR(g.inq_log_det(), 3 * std::log(2.0), 1e-15);
    // A row of three is not accepted as a diagonal, which must be a column. The refusal leaves the
    // spherical covariance in place.
    EXPECT_FALSE(g.set_covariance(make(1, 3, {1, 2, 3})));
    EXPECT_TRUE(m.has("VProbModelMVarGauss::set - covariance does not match mean\n"));
    EXPECT_EQ(g.inq_type(), V_GAUSS_SPHERICAL);

    // For a row-vector mean, set() reports and changes neither mean nor covariance, yet returns
    // true. The message and the unchanged state show the refusal here, while set_mean() returns
    // false for the same vector.
    EXPECT_TRUE(g.set(make(1, 3, {5, 5, 5}), VArray::eye_array(3)));
    EXPECT_TRUE(m.has("VProbModelMVarGauss::set -- new mean is not column vector"));
    EXPECT_EQ(arraytest::values(g.inq_mean()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(g.inq_type(), V_GAUSS_SPHERICAL);
    EXPECT_FALSE(g.set_mean(make(1, 3, {5, 5, 5})));

    // Widening the kind keeps the distribution: variance 2 becomes 2I, the information 0.5I, and
    // the log determinant does not move.
    g.to_full();
    EXPECT_EQ(g.inq_type(), V_GAUSS_FULL);
    EXPECT_TRUE(g.inq_covariance() == VArray::eye_array(3) * 2.0);
    EXPECT_TRUE(g.inq_information() == VArray::eye_array(3) * 0.5);
    EXPECT_NEAR(g.inq_log_det(), 3 * std::log(2.0), 1e-15);

    // The diagonal of a full covariance, with its own reciprocals.
    VProbModelMVarGauss f(make(2, 1, {0, 0}), make(2, 2, {2, 1, 1, 2}));
    EXPECT_EQ(f.inq_type(), V_GAUSS_FULL);
    // The inverse of {2, 1, 1, 2} is {2, -1, -1, 2} / 3. After to_diagonal() the information has
    // to be 1 / 2 and not the old diagonal entry 2 / 3, and the log determinant goes from ln 3 to
    // 2 ln 2.
    EXPECT_NEAR(f.inq_information().inq_data_ptr()[0], 2.0 / 3.0, 1e-15);
    f.to_diagonal();
    EXPECT_EQ(f.inq_type(), V_GAUSS_DIAGONAL);
    EXPECT_EQ(arraytest::values(f.inq_covariance()), (std::vector<double>{2, 2}));
    EXPECT_EQ(arraytest::values(f.inq_information()), (std::vector<double>{0.5, 0.5}));
    EXPECT_NEAR(f.inq_log_det(), 2 * std::log(2.0), 1e-15);

    VProbModelMVarGauss h(make(3, 1, {0, 0, 0}), make(3, 3, {1, 0.5, 0, 0.5, 2, 0, 0, 0, 6}));
    // Going from full to spherical averages the diagonal, (1 + 2 + 6) / 3 = 3, and drops the
    // off-diagonal 0.5. The loss is permanent: the later to_diagonal() yields 3, 3, 3 and not 1,
    // 2, 6.
    h.set_type(V_GAUSS_SPHERICAL);
    EXPECT_EQ(h.inq_type(), V_GAUSS_SPHERICAL);
    EXPECT_DOUBLE_EQ(h.inq_covariance().inq_data_ptr()[0], 3.0);
    EXPECT_NEAR(h.inq_log_det(), 3 * std::log(3.0), 1e-15);
    h.to_diagonal();
    EXPECT_EQ(arraytest::values(h.inq_covariance()), (std::vector<double>{3, 3, 3}));

    h.add_mean_offset(make(3, 1, {1, 2, 3}));
    EXPECT_EQ(arraytest::values(h.inq_mean()), (std::vector<double>{1, 2, 3}));

    // The information and log determinant alone still give densities.
    VProbModelMVarGauss i(make(2, 1, {0, 0}), make(2, 2, {2, 1, 1, 2}));
    const double before = i.inq_one_log_prob(make(2, 1, {0.3, -0.4}));
    // Starts from the unit covariance so that the matching density below can only come from the
    // information and log determinant handed over. The covariance is emptied in the process, so it
    // cannot be read back after set_info_log_det().
    VProbModelMVarGauss j(make(2, 1, {0, 0}), VArray::eye_array(2));
    EXPECT_TRUE(j.set_info_log_det(i.inq_information(), i.inq_log_det()));
    EXPECT_TRUE(j.inq_covariance().inq_is_empty());
    EXPECT_DOUBLE_EQ(j.inq_one_log_prob(make(2, 1, {0.3, -0.4})), before);
}

TEST(VProbModelMVarGaussTest, DensitiesMatchScipyForEveryKind)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // X is what gets fitted and Y is a separate draw to evaluate, so the densities are also
    // checked away from the fitted samples.
    const VArray X = correlated(4, 60, 3);
    const VArray Y = correlated(4, 9, 4);
    // Each argument of out() comes back as one row, giving three rows per covariance: the log
    // densities of Y, the total over X, and the distances of Y. The covariances follow the order
    // of kinds.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
X, Y = A[0], A[1]
D, N = X.shape
m = X.mean(axis=1)
C = np.cov(X, bias=True)
for S in [C, np.diag(np.diag(C)), np.eye(D) * np.diag(C).mean()]:
    out(mvn(m, S).logpdf(Y.T), [mvn(m, S).logpdf(X.T).sum()],
        [((y - m) @ np.linalg.inv(S) @ (y - m)) for y in Y.T])
)",
                                                            {X, Y});
    ASSERT_TRUE(ref.ok) << ref.error;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Kind k therefore owns rows 3k, 3k + 1 and 3k + 2. For the spherical case, k = 2, these
        // are rows 6, 7 and 8.
        const VProbModelMVarGauss g(X, kinds[k]);
        const VArray lp = g.inq_log_prob(Y);
        ASSERT_EQ(lp.inq_no_rows(), 1u);
        EXPECT_LT(max_abs_diff(lp, ref.rows[3 * k]), 1e-9);
        // The total adds up 60 log densities, so it gets a wider tolerance than the single values.
        EXPECT_NEAR(g.inq_total_log_prob(X), ref.rows[3 * k + 1][0], 1e-8);
        // The distances are the quadratic form itself, (y - m)' S^-1 (y - m), with no square root
        // taken.
        EXPECT_LT(max_abs_diff(g.inq_mahal_all(Y), ref.rows[3 * k + 2]), 1e-9);
        for (unsigned int j = 0; j < 9; ++j) {
            const VArray y = Y.inq_col(j);
            EXPECT_NEAR(g.inq_one_log_prob(y), ref.rows[3 * k][j], 1e-9);
            EXPECT_NEAR(g.inq_mahal(y), ref.rows[3 * k + 2][j], 1e-9);
        }
    }
    Messages m;
    const VProbModelMVarGauss g(X, V_GAUSS_FULL);
    // A dimension mismatch has a different result per call: an empty array for the column-wise
    // densities, 0.0 for the total and -1e30 for a single vector. The 0.0 looks like an ordinary
    // log probability, so callers have to check dimensions themselves.
    EXPECT_TRUE(g.inq_log_prob(correlated(5, 3, 1)).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss:: compute log prob -- data is not the correct dimension for the Gaussian"));
    EXPECT_EQ(g.inq_total_log_prob(correlated(5, 3, 1)), 0.0);
    // A vector shorter than the Gaussian is refused rather than overrun.
    EXPECT_EQ(g.inq_one_log_prob(make(2, 1, {0, 0})), -1e30);
}

// The densities of a layer-planar image's masked pixels against scipy, for
// each dimension count the planes route takes; other kinds and sizes are
// refused without writing.
TEST(VProbModelMVarGaussTest, PlaneDensitiesMatchScipyAtMaskedPixels)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned int n = 63;
    VArray mask(1, n);
    // Gives zeros at multiples of 5, -1 at the remaining multiples of 7, and 0.5, 1.5 or 2.5
    // elsewhere, so the mask has zero, negative and several positive values.
    for (unsigned int p = 0; p < n; ++p)
        mask.inq_data_ptr()[p] = p % 5 == 0 ? 0.0 : (p % 7 == 0 ? -1.0 : 0.5 + p % 3);
    // Pixel 11 would otherwise hold 2.5 and be selected. NaN compares false with > 0, so it has to
    // count as unselected; a test written as "not <= 0" would let it through.
    mask.inq_data_ptr()[11] = std::nan("");
    for (unsigned int D = 1; D <= VProbModelMVarGauss::s_max_plane_dims; ++D) {
        SCOPED_TRACE(D);
        // The Gaussian is fitted to X and evaluated on separately seeded planes. Adding D to the
        // seeds gives each dimension count its own data.
        const VArray X = correlated(D, 50, 20 + D);
        // D planes of n pixels, plane d in row d.
        const VArray planes = correlated(D, n, 40 + D) * 1.3;
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
X, P = A[0], A[1]
C = np.cov(X, bias=True) + 0.01 * np.eye(X.shape[0])
out(mvn(X.mean(axis=1), C).logpdf(P.T).ravel())
)",
                                                                {X, planes});
        ASSERT_TRUE(ref.ok) << ref.error;
        VProbModelMVarGauss g;
        // The 0.01 matches the multiple of the identity that the script adds to its covariance;
        // the two must be changed together.
        g.fit_ml(X, V_GAUSS_FULL, 0.01);
        // The fill value marks pixels that were never written, so the loop below can tell an
        // untouched output from a computed one.
        std::vector<double> out(n, 123.0);
        ASSERT_TRUE(g.inq_log_prob_of_planes(planes.inq_data_ptr(), n, mask.inq_data_ptr(), out.data()));
        ASSERT_EQ(ref.rows[0].size(), size_t(n));
        for (unsigned int p = 0; p < n; ++p) {
            // Selected pixels are compared relative to the size of the reference, since log
            // densities far from the mean can be large. All others must still hold the exact fill
            // value.
            if (mask.inq_data_ptr()[p] > 0.0)
                EXPECT_NEAR(out[p], ref.rows[0][p], 1e-9 * std::fabs(ref.rows[0][p])) << p;
            else
                EXPECT_EQ(out[p], 123.0) << p;
        }
    }
    // Diagonal and spherical Gaussians, five dimensions and an empty
    // Gaussian take the general routes: nothing is written.
    const VArray planes = correlated(5, n, 3);
    // One buffer serves all the refused calls, and the count at the end proves that none of them
    // wrote a single element.
    std::vector<double> out(n, 7.0);
    // These Gaussians have three dimensions and the buffer holds five planes, so it is the kind
    // that gets them refused and not a lack of data.
    for (VGaussCovarType kind : {V_GAUSS_DIAGONAL, V_GAUSS_SPHERICAL})
        EXPECT_FALSE(VProbModelMVarGauss(correlated(3, 20, 1), kind)
                         .inq_log_prob_of_planes(planes.inq_data_ptr(), n, mask.inq_data_ptr(), out.data()));
    EXPECT_FALSE(VProbModelMVarGauss(correlated(5, 30, 1), V_GAUSS_FULL)
                     .inq_log_prob_of_planes(planes.inq_data_ptr(), n, mask.inq_data_ptr(), out.data()));
    EXPECT_FALSE(VProbModelMVarGauss().inq_log_prob_of_planes(planes.inq_data_ptr(), n, mask.inq_data_ptr(),
                                                              out.data()));
    EXPECT_EQ(std::count(out.begin(), out.end(), 7.0), long(n));
}

TEST(VProbModelMVarGaussTest, FitsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Up to four dimensions the moments are summed in one pass over the
    // columns (three with even and odd columns apart, so an odd count
    // leaves one over); nine take the full covariance's rows four elements
    // at a time and the rest one by one.
    for (unsigned int dims : {1u, 2u, 3u, 4u, 9u}) {
    SCOPED_TRACE(dims);
    const VArray X = correlated(dims, 41, 11);
    // The weights run from 0.2 to 2.2 and none is zero, so every column takes part in the weighted
    // fits.
    VArray w(1, 41);
    for (unsigned int j = 0; j < 41; ++j)
        w.inq_data_ptr()[j] = 0.2 + (j * 7 % 11) / 5.0;
    // Rows 0 and 1 are the plain mean and covariance, 2 and 3 the weighted ones, 4 and 5 the
    // weighted diagonal and spherical variances. With W the sum and V the sum of squares of the
    // weights, np.cov scales by W / (W * W - V), the last two by 1 / (W * W - V). For 41 unit
    // weights that is 1 / 40 against 1 / 1640.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, w = A[0], A[1].ravel()
D, N = X.shape
W, V = w.sum(), (w * w).sum()
mw = (X * w).sum(axis=1) / W
Xc = X - mw[:, None]
out(X.mean(axis=1), np.cov(X, bias=True) + 0.1 * np.eye(D))
out(mw, np.cov(X, aweights=w) + 0.1 * np.eye(D))
out((w * Xc * Xc).sum(axis=1) / (W * W - V) + 0.1, [(w * Xc * Xc).sum() / (D * (W * W - V)) + 0.1])
)",
                                                            {X, w});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The same object is refitted for each estimate, so each fit must fully replace the mean,
    // covariance and kind of the one before.
    VProbModelMVarGauss g;
    g.fit_ml(X, V_GAUSS_FULL, 0.1);
    EXPECT_LT(max_abs_diff(g.inq_mean(), ref.rows[0]), 1e-12);
    EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[1]), 1e-12);
    g.fit_ml_weighted(X, w, V_GAUSS_FULL, 0.1);
    EXPECT_LT(max_abs_diff(g.inq_mean(), ref.rows[2]), 1e-12);
    EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[3]), 1e-12);
    // The diagonal and spherical weighted estimates carry no factor W.
    g.fit_ml_weighted(X, w, V_GAUSS_DIAGONAL, 0.1);
    EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[4]), 1e-12);
    g.fit_ml_weighted(X, w, V_GAUSS_SPHERICAL, 0.1);
    EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[5]), 1e-12);
    // A spherical log determinant is the dimension count times the log of the one variance, with
    // the added 0.1 already included.
    EXPECT_NEAR(g.inq_log_det(), dims * std::log(ref.rows[5][0]), 1e-12);
    }
}

// Missing values: means of the present values and pairwise-complete sums.
TEST(VProbModelMVarGaussTest, MissingValueFitsMatchPairwiseCompleteSums)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray X = correlated(3, 30, 5);
    VArray M(3, 30);
    // Marks every seventh element in storage order as missing, 13 of 90. Row 0 loses columns 0, 7,
    // 14, 21 and 28, row 1 starts at column 5 and row 2 at column 3, so no column lacks more than
    // one value.
    for (unsigned int i = 0; i < 90; ++i)
        M.inq_data_ptr()[i] = (i * 13 % 7 == 0) ? 1.0 : 0.0;
    VArray w(1, 30);
    for (unsigned int j = 0; j < 30; ++j)
        w.inq_data_ptr()[j] = 0.5 + (j % 4);
    // A mark of 1 means missing. Each mean uses all present values of its own row, while entry (a,
    // b) of the covariance uses only the columns where both rows are present. The spherical
    // variance pools every present value. In the weighted pass all three kinds carry the factor W,
    // unlike the diagonal and spherical results of fit_ml_weighted.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, M, w = A[0], A[1], A[2].ravel()
D, N = X.shape
P = (M == 0).astype(float)
r = 0.05
for weights in [np.ones(N), w]:
    m = (X * P * weights).sum(axis=1) / (P * weights).sum(axis=1)
    Xc = X - m[:, None]
    weighted = weights is w
    C = np.zeros((D, D))
    for a in range(D):
        for b in range(D):
            k = (P[a] * P[b]) > 0
            S = (weights[k] * Xc[a, k] * Xc[b, k]).sum()
            Wp, Vp = weights[k].sum(), (weights[k] ** 2).sum()
            C[a, b] = S * Wp / (Wp * Wp - Vp) if weighted else S / k.sum()
    pe = P > 0
    we = np.broadcast_to(weights, X.shape)[pe]
    S = (we * Xc[pe] ** 2).sum()
    sph = S * we.sum() / (we.sum() ** 2 - (we ** 2).sum()) if weighted else S / pe.sum()
    out(m, C + r * np.eye(D), np.diag(C) + r, [sph + r])
)",
                                                            {X, M, w});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The script emits four rows per pass, unweighted first: the mean, then the full, diagonal and
    // spherical covariances. Weighted spherical is thus row 4 + 1 + 2 = 7.
    for (int weighted = 0; weighted < 2; ++weighted) {
        SCOPED_TRACE(weighted);
        VProbModelMVarGauss g;
        for (int k = 0; k < 3; ++k) {
            if (weighted)
                g.fit_ml_missing_weighted(X, M, w, kinds[k], 0.05);
            else
                g.fit_ml_missing(X, M, kinds[k], 0.05);
            EXPECT_EQ(g.inq_type(), kinds[k]);
            EXPECT_LT(max_abs_diff(g.inq_mean(), ref.rows[4 * weighted]), 1e-12);
            EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[4 * weighted + 1 + k]), 1e-12);
        }
    }
    // Nothing missing: the plain fit.
    VProbModelMVarGauss a, b;
    // An all-zero missing matrix marks every value as present, so the pairwise sums run over all
    // columns and must agree with fit_ml up to rounding.
    a.fit_ml_missing(X, VArray::zeros_array(3, 30), V_GAUSS_FULL, 0);
    b.fit_ml(X, V_GAUSS_FULL, 0);
    EXPECT_TRUE(a.inq_covariance().inq_is_close(b.inq_covariance(), 1e-12));
}

TEST(VProbModelMVarGaussTest, RefusedFitsChangeNothing)
{
    const VArray X = correlated(2, 10, 1);
    VProbModelMVarGauss g(X, V_GAUSS_FULL);
    const VProbModelMVarGauss before = g;
    // Captures by reference, so each call looks at the current g. The comparisons are exact: a
    // refused fit may not even recompute a value.
    const auto unchanged = [&]() {
        return g.inq_mean() == before.inq_mean() && g.inq_covariance() == before.inq_covariance() &&
               g.inq_information() == before.inq_information() && g.inq_log_det() == before.inq_log_det() &&
               g.inq_type() == before.inq_type();
    };
    Messages m;
    // The refused fits mostly ask for a kind other than the current full one, so a kind assigned
    // before the input checks would show up in unchanged().
    g.fit_ml(VArray(), V_GAUSS_DIAGONAL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml -- there is no data to fit\n"));
    g.fit_ml(VArray::zeros_array(2, 2, 2), V_GAUSS_DIAGONAL, 0);
    EXPECT_TRUE(m.has("VProbModeMVarGauss::fit_ml -- data is more than two dimensional\n"));
    g.fit_ml_weighted(X, VArray::zeros_array(1, 10), V_GAUSS_DIAGONAL, 0);
    VArray single = VArray::zeros_array(1, 10);
    // One nonzero weight of 2 gives W = 2 and V = 4, so W * W - V = 0 and the variance would be
    // divided by zero. All-zero weights end at the same zero.
    single.inq_data_ptr()[3] = 2.0;
    g.fit_ml_weighted(X, single, V_GAUSS_SPHERICAL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_weighted -- the weights sum to 0 or leave no degrees of freedom\n"));
    g.fit_ml_weighted(X, VArray::ones_array(1, 9), V_GAUSS_SPHERICAL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_weighted -- there must be one weight per data column\n"));
    EXPECT_TRUE(unchanged());

    // Dimension 1 is never present together with dimension 0.
    VArray M = VArray::zeros_array(2, 10);
    // Even columns lack dimension 0 and odd ones lack dimension 1. Each dimension is present five
    // times, but the pair never is.
    for (unsigned int j = 0; j < 10; ++j)
        *M.inq_data_ptr(j % 2, j) = 1.0;
    // Refused although a diagonal fit needs no cross terms: the requirement that each pair of
    // dimensions occurs together does not depend on the kind.
    g.fit_ml_missing(X, M, V_GAUSS_DIAGONAL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing -- too much data missing to estimate with maximum "
                      "likelihood"));
    // Together in one sample only: enough without regularisation, not with.
    VArray once = M;
    *once.inq_data_ptr(1, 1) = 0.0;
    *once.inq_data_ptr(0, 1) = 0.0;
    // Column 1 is now complete, so the pair occurs exactly once. With a regularisation of 0.1 that
    // is still refused; the same call with 0 is accepted at the end of the test.
    g.fit_ml_missing(X, once, V_GAUSS_FULL, 0.1);
    EXPECT_TRUE(unchanged());
    g.fit_ml_missing_weighted(X, once, VArray::ones_array(1, 10), V_GAUSS_FULL, 0.1);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing_weighted -- too much data missing to estimate with "
                      "maximum likelihood"));
    g.fit_ml_missing(X, VArray::zeros_array(2, 9), V_GAUSS_FULL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing -- data and missing matrix must be the same size\n"));
    g.fit_ml_missing_weighted(X, VArray::zeros_array(2, 10), VArray::ones_array(1, 3), V_GAUSS_FULL, 0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing_weighted -- input dimensions wrong\n"));
    // Zero rounds of three samples would leave no trial fit to choose from, so the request is
    // refused before anything changes.
    g.fit_robust(X, 3, 0, V_GAUSS_FULL, 0, -1);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_robust -- needs at least one round of at least one sample\n"));
    EXPECT_TRUE(unchanged());
    // An accepted fit has to change g, which also shows that unchanged() can fail and the checks
    // above mean something.
    g.fit_ml_missing(X, once, V_GAUSS_FULL, 0);
    EXPECT_FALSE(unchanged());
}

TEST(VProbModelMVarGaussTest, RobustFitThresholdAndInliers)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Two rows spanning [0, 1] and [0, 3]: the threshold is -ln 8. With one
    // round of all columns the trial fit is the plain fit.
    VArray X(2, 12);
    // 5 and 7 share no factor with 12, so each row runs through all of 0 to 11 in its own order
    // and reaches both ends of its range exactly.
    for (unsigned int j = 0; j < 12; ++j) {
        *X.inq_data_ptr(0, j) = (j * 5 % 12) / 11.0;
        *X.inq_data_ptr(1, j) = 3.0 * (j * 7 % 12) / 11.0;
    }
    // Returns the number of columns above the threshold, the mean of just those columns, and every
    // column's log density under the plain fit.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
X = A[0]
lp = mvn(X.mean(axis=1), np.cov(X, bias=True)).logpdf(X.T)
k = lp > -np.log(8)
out([k.sum()], X[:, k].mean(axis=1), lp)
)",
                                                            {X});
    ASSERT_TRUE(ref.ok) << ref.error;
    VSRand(5);
    VProbModelMVarGauss g;
    // The inliers are picked by comparing these densities with a threshold, so they are first
    // checked against scipy on their own.
    EXPECT_LT(max_abs_diff(VProbModelMVarGauss(X, V_GAUSS_FULL).inq_log_prob(X), ref.rows[2]), 1e-9);
    testing::internal::CaptureStdout();
    g.fit_robust(X, 12, 1, V_GAUSS_FULL, 0, -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The printed line is part of what is tested: changing its wording breaks this. The mean
    // checked next is that of the inliers, so the final model is refitted on them and is not the
    // trial fit.
    EXPECT_EQ(printed, "Best inliers = " + std::to_string(static_cast<int>(ref.rows[0][0])) + " of 12\n");
    EXPECT_LT(max_abs_diff(g.inq_mean(), ref.rows[1]), 1e-12);

    // Outliers far away do not pull the robust fit.
    VArray Y = correlated(2, 60, 8);
    // Moves ten of the 60 columns to around (254, -300). A plain fit would shift its mean by
    // roughly a sixth of that distance, over 40 in the first dimension alone, far beyond the 1.0
    // allowed below.
    for (unsigned int j = 50; j < 60; ++j) {
        *Y.inq_data_ptr(0, j) = 200.0 + j;
        *Y.inq_data_ptr(1, j) = -300.0;
    }
    VSRand(9);
    testing::internal::CaptureStdout();
    // An evenly drawn set of eight columns avoids all ten outliers about one time in five, so
    // among 30 rounds an untouched trial fit is all but certain. The seed above keeps the outcome
    // repeatable.
    g.fit_robust(Y, 8, 30, V_GAUSS_FULL, 1e-3, -8);
    testing::internal::GetCapturedStdout();
    const VProbModelMVarGauss clean(Y.inq_cols(0, 49), V_GAUSS_FULL);
    EXPECT_LT(g.inq_mean().inq_dist(clean.inq_mean()), 1.0);
}

TEST(VProbModelMVarGaussTest, DerivativesMatchFiniteDifferences)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray X = correlated(3, 25, 21);
    const VArray x = make(3, 1, {0.5, -1.0, 2.0});
    VProbModelMVarGauss g(X, V_GAUSS_FULL);
    const VArray G = make(3, 3, {1, 0.3, 0, 0.3, 0.5, -0.2, 0, -0.2, 2});
    // Perturbs each covariance entry on its own, also off the diagonal, so an entry and its mirror
    // are separate variables and the gradient carries no factor of two. The density gradients for
    // x and the mean are closed forms of opposite sign.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
X, x, G = A[0], A[1].ravel(), A[2]
D, N = X.shape
m = X.mean(axis=1)
C = np.cov(X, bias=True)
def total(S):
    # Any square S, not only symmetric ones.
    Si = np.linalg.inv(S)
    Xc = X - m[:, None]
    return -0.5 * (N * (D * np.log(2 * np.pi) + np.linalg.slogdet(S)[1]) + np.einsum('ij,ik,kj->', Xc, Si, Xc))
h = 1e-6
dfull = np.zeros((D, D))
for a in range(D):
    for b in range(D):
        E = np.zeros((D, D)); E[a, b] = h
        dfull[a, b] = (total(C + E) - total(C - E)) / (2 * h)
p = mvn(m, C).pdf(x)
Ci = np.linalg.inv(C)
dd = np.diag(C)
ddiag = [(total(np.diag(dd + h * (np.arange(D) == d))) - total(np.diag(dd - h * (np.arange(D) == d)))) / (2 * h) for d in range(D)]
out(dfull, ddiag, p * Ci @ (m - x), p * Ci @ (x - m), [(total(C + h * G) - total(C - h * G)) / (2 * h)])
)",
                                                            {X, x, G});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Central differences are only good to about 1e-5 here, hence the loose bound; the closed
    // forms below are held to 1e-12.
    EXPECT_LT(max_abs_diff(g.inq_dlogprob_dcov(X), ref.rows[0]), 1e-5);
    EXPECT_LT(max_abs_diff(g.inq_dprob_ddata(x), ref.rows[2]), 1e-12);
    EXPECT_LT(max_abs_diff(g.inq_dprob_dmean(x), ref.rows[3]), 1e-12);
    // The derivative along a direction: the change of the total log density when the covariance
    // moves from C to C + hG.
    EXPECT_NEAR(g.inq_log_prob_cov_param_deriv(X, G), ref.rows[4][0], 1e-5);
    const VArray joint = g.inq_dprob_dcov(X);
    // By the chain rule the gradient of the joint density is the density times the gradient of its
    // log. Element 4 is the centre of the 3 x 3 matrix. The tolerance is far below the rounding
    // step of the product, so this amounts to exact equality.
    EXPECT_NEAR(joint.inq_data_ptr()[4], g.inq_dlogprob_dcov(X).inq_data_ptr()[4] * std::exp(g.inq_total_log_prob(X)),
                1e-300);
    VProbModelMVarGauss d(X, V_GAUSS_DIAGONAL);
    EXPECT_LT(max_abs_diff(d.inq_dlogprob_dcov(X), ref.rows[1]), 1e-5);

    Messages m;
    VProbModelMVarGauss s(X, V_GAUSS_SPHERICAL);
    EXPECT_TRUE(s.inq_dlogprob_dcov(X).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_dprob_dcov -- only implemented for full and diagonal cases\n"));
    // Refusals return positive 1e30 here, the opposite sign to the -1e30 of a refused density. A
    // diagonal Gaussian and a G of the wrong size both end this way.
    EXPECT_EQ(d.inq_log_prob_cov_param_deriv(X, G), 1e30);
    EXPECT_EQ(g.inq_log_prob_cov_param_deriv(X, VArray::eye_array(2)), 1e30);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::compute log prob cov param deriv -- Gaussian must be full and input "
                      "matrix must be same size as covariance\n"));
}

TEST(VProbModelMVarGaussTest, ConditionalProductMatrixAndMissingDensity)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray X = correlated(4, 30, 2);
    const VProbModelMVarGauss g(X, V_GAUSS_FULL);
    // A 1 marks a known dimension here, so 0 and 2 are known. inq_one_log_prob_missing() takes the
    // opposite marks, with 1 for unknown. The 7s in x sit at the unknown dimensions and must not
    // affect the result.
    const VArray mask = make(1, 4, {1, 0, 1, 0});
    const VArray x = make(4, 1, {0.5, 7, 2.5, 7});
    // The operator is the identity except for the block at unknown rows and known columns, C_UK
    // C_KK^-1. Applied to a centred vector with zeros at the unknown dimensions, it fills in their
    // conditional means.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
X, x = A[0], A[1].ravel()
m = X.mean(axis=1)
C = np.cov(X, bias=True)
K, U = [0, 2], [1, 3]
P = np.eye(4)
P[np.ix_(U, K)] = C[np.ix_(U, K)] @ np.linalg.inv(C[np.ix_(K, K)])
out(P, [mvn(m[K], C[np.ix_(K, K)]).logpdf(x[K])])
)",
                                                            {X, x});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_LT(max_abs_diff(g.inq_conditional_product_matrix(mask), ref.rows[0]), 1e-12);
    // With nothing known there is no block to fill and the identity remains. This mask is a column
    // while the one above is a row, and both are accepted.
    EXPECT_TRUE(g.inq_conditional_product_matrix(VArray::zeros_array(4, 1)) == VArray::eye_array(4));
    // The marks 1 at the unknown dimensions.
    EXPECT_NEAR(g.inq_one_log_prob_missing(x, make(4, 1, {0, 1, 0, 1})), ref.rows[1][0], 1e-9);
    // No dimension is marked missing, so the result has to be the ordinary density.
    EXPECT_DOUBLE_EQ(g.inq_one_log_prob_missing(x, VArray::zeros_array(4, 1)), g.inq_one_log_prob(x));
    // A diagonal Gaussian's dimensions do not inform each other.
    EXPECT_TRUE(VProbModelMVarGauss(X, V_GAUSS_DIAGONAL).inq_conditional_product_matrix(mask) ==
                VArray::eye_array(4));
    // The gain alone is the operator's block of rows U and columns K.
    VArray G;
    // The stale 9 checks that the output lists are replaced and not appended to.
    std::vector<unsigned int> known{9}, unknown;
    ASSERT_TRUE(g.inq_conditional_gain(mask, &G, &known, &unknown));
    EXPECT_EQ(known, (std::vector<unsigned int>{0, 2}));
    EXPECT_EQ(unknown, (std::vector<unsigned int>{1, 3}));
    ASSERT_EQ(G.inq_no_rows(), 2u);
    ASSERT_EQ(G.inq_no_cols(), 2u);
    // Row a of the gain belongs to dimension unknown[a] and column b to known[b], so G(1, 0) is
    // compared with operator entry (3, 0), stored at 4 * 3 + 0 = 12.
    for (unsigned int a = 0; a < 2; ++a)
        for (unsigned int b = 0; b < 2; ++b)
            EXPECT_NEAR(*G.inq_data_ptr(a, b), ref.rows[0][4 * unknown[a] + known[b]], 1e-12);
    // With everything known the gain is empty but the call succeeds. An empty gain is therefore no
    // sign of failure; only the return value is.
    ASSERT_TRUE(g.inq_conditional_gain(VArray::ones_array(1, 4), &G, &known, &unknown));
    EXPECT_TRUE(G.inq_is_empty());
    EXPECT_EQ(known.size(), 4u);
    EXPECT_TRUE(unknown.empty());
    Messages m;
    EXPECT_TRUE(g.inq_conditional_product_matrix(make(1, 3, {1, 0, 1})).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_conditional_product_matrix -- input should be vector of same "
                      "dimensionality as Gaussian\n"));
    EXPECT_FALSE(g.inq_conditional_gain(make(1, 3, {1, 0, 1}), &G, &known, &unknown));
    EXPECT_EQ(m.count(), 2u);
}

// Only sampling fills the Cholesky factor; densities from many threads
// leave it alone.
TEST(VProbModelMVarGaussTest, SamplingFillsTheFactorAndFollowsTheCovariance)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VProbModelMVarGauss g(make(3, 1, {1, -2, 0.5}), make(3, 3, {2, 0.8, -0.3, 0.8, 1, 0.1, -0.3, 0.1, 0.5}));
    // Building from a covariance leaves the factor empty until samples are asked for.
    EXPECT_TRUE(g.inq_sqrt_covariance().inq_is_empty());
    const VArray X = correlated(3, 2000, 6);
    std::vector<double> sums(8, 0.0);
#pragma omp parallel for
    // The iterations share g and X for reading and each writes its own element, so no lock is
    // needed. Exact equality of the sums relies on the density code keeping no shared scratch
    // state.
    for (int t = 0; t < 8; ++t)
        sums[static_cast<size_t>(t)] = g.inq_total_log_prob(X);
    for (double s : sums)
        EXPECT_EQ(s, sums[0]);
    EXPECT_TRUE(g.inq_sqrt_covariance().inq_is_empty());

    VSRand(77);
    const VArray S = g.inq_samples(20000);
    ASSERT_EQ(S.inq_no_rows(), 3u);
    ASSERT_EQ(S.inq_no_cols(), 20000u);
    const VArray L = g.inq_sqrt_covariance();
    ASSERT_EQ(L.inq_no_rows(), 3u);
    // The factor is lower triangular, with a zero above the diagonal, and multiplies back to the
    // covariance.
    EXPECT_TRUE((L * L.inq_transpose()).inq_is_close(g.inq_covariance(), 1e-12));
    EXPECT_EQ(*L.inq_data_ptr(0, 1), 0.0);
    const arraytest::NumpyResult ref = arraytest::numpy_run("S = A[0]\nout(S.mean(axis=1), np.cov(S, bias=True))\n", {S});
    ASSERT_TRUE(ref.ok) << ref.error;
    // With 20000 samples the mean of the widest dimension has a standard error of sqrt(2 / 20000)
    // = 0.01, so 0.05 leaves ample room for chance while still catching a wrong factor.
    EXPECT_LT(max_abs_diff(g.inq_mean(), ref.rows[0]), 0.05);
    EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[1]), 0.06);
    // A new covariance empties the factor.
    g.set_covariance(VArray::eye_array(3));
    EXPECT_TRUE(g.inq_sqrt_covariance().inq_is_empty());

    for (VGaussCovarType k : {V_GAUSS_DIAGONAL, V_GAUSS_SPHERICAL}) {
        // The arrays hold variances, so the spreads must come out as 4 and 9; scaling the noise
        // without the square root would give 16 and 81. The spherical case has one variance for
        // both dimensions.
        VProbModelMVarGauss h(make(2, 1, {3, 4}), k == V_GAUSS_DIAGONAL ? make(2, 1, {4, 9}) : make(1, 1, {4}));
        const VArray s = h.inq_samples(20000);
        const VArray var = s.inq_subtract_from_columns(s.inq_mean(1)).inq_square_pointwise().inq_mean(1);
        EXPECT_NEAR(var.inq_data_ptr()[0], 4.0, 0.15);
        EXPECT_NEAR(var.inq_data_ptr()[1], k == V_GAUSS_DIAGONAL ? 9.0 : 4.0, 0.3);
    }
    // The unit Gaussian of a dimension carries its factor from the start.
    EXPECT_TRUE(VProbModelMVarGauss(3, V_GAUSS_FULL).inq_sqrt_covariance() == VArray::eye_array(3));
}

TEST(VProbModelMVarGaussTest, SmoothnessPrior)
{
    // Entries fall off with the index distance d as 2 exp(-d * d / 2): 2 exp(-0.5) at distance 1
    // and 2 exp(-2) at distance 2. The diagonal holds 3, which is 1 more than the kernel's own 2.
    const VArray C = VProbModelMVarGauss::smooth_covariance(3, 0, 2, 1, 0.5);
    EXPECT_DOUBLE_EQ(*C.inq_data_ptr(0, 0), 3.0);
    EXPECT_DOUBLE_EQ(*C.inq_data_ptr(0, 1), 2 * std::exp(-0.5));
    EXPECT_DOUBLE_EQ(*C.inq_data_ptr(2, 0), 2 * std::exp(-2.0));
    const VProbModelMVarGauss f = VProbModelMVarGauss::smooth_function(4, 1.5, 2, 1, 0.5);
    EXPECT_EQ(f.inq_type(), V_GAUSS_FULL);
    EXPECT_EQ(arraytest::values(f.inq_mean()), (std::vector<double>(4, 1.5)));
    // The second argument is 1.5 in one call and 9 in the other, yet the covariances are equal: it
    // sets the mean of smooth_function and has no influence on the covariance.
    EXPECT_TRUE(f.inq_covariance() == VProbModelMVarGauss::smooth_covariance(4, 9, 2, 1, 0.5));
    // Without a length the kernel is its limit, the identity.
    EXPECT_TRUE(VProbModelMVarGauss::smooth_covariance(3, 0, 2, 0, 0.5) == VArray::eye_array(3) * 3.0);
}

TEST(VProbModelMVarGaussTest, FileFormRoundTripsAndRefusesDisagreeingShapes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString path = temp_path(dir, "g.bin");
    const VArray X = correlated(3, 20, 9);
    std::vector<VProbModelMVarGauss> all;
    for (VGaussCovarType k : kinds)
        all.emplace_back(X, k);
    {
        VFile f(path, VFile::WRITE);
        // A vector is stored as a four-byte count followed by its records, a single Gaussian as
        // the bare record. The size below is 4 bytes, four records of 80 fixed bytes and 56
        // doubles, 772 in all.
        EXPECT_TRUE(f.write(all));
        EXPECT_TRUE(f.write(all[0]));
    }
    // Three arrays and a double per Gaussian.
    EXPECT_EQ(visiontest::file_bytes(path.to_std_string()).size(),
              4 + (3 * 24 + 8) * 4 + 8 * (3 + 9 + 9 + 3 + 3 + 3 + 3 + 1 + 1 + 3 + 9 + 9));
    {
        // Reads in the order written: the vector first, then the constructor taking the file picks
        // up the single record that follows it.
        VFile f(path, VFile::READ);
        std::vector<VProbModelMVarGauss> back;
        ASSERT_TRUE(f.read(&back));
        ASSERT_EQ(back.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(back[k].inq_type(), kinds[k]);
            // Exact equality is right because the file keeps full doubles, unlike the stream form
            // tested further down.
            EXPECT_TRUE(back[k].inq_covariance() == all[k].inq_covariance());
            EXPECT_TRUE(back[k].inq_information() == all[k].inq_information());
            EXPECT_EQ(back[k].inq_log_det(), all[k].inq_log_det());
        }
        VProbModelMVarGauss one(f);
        EXPECT_EQ(one.inq_type(), V_GAUSS_FULL);
        EXPECT_TRUE(one.inq_mean() == all[0].inq_mean());
    }

    // The information and the log determinant come from the file.
    {
        // Writes a record by hand whose information (4, 5) is not the inverse of the covariance
        // (1, 1), and whose log determinant is not ln 1 = 0. Recomputing either on reading would
        // be noticed.
        VFile f(path, VFile::WRITE);
        f.write(make(2, 1, {0, 0}));
        f.write(make(2, 1, {1, 1}));
        f.write(make(2, 1, {4, 5}));
        f.write(0.25);
    }
    {
        VFile f(path, VFile::READ);
        VProbModelMVarGauss g;
        EXPECT_TRUE(g.read(f));
        // No kind is stored in the record; two-element columns for covariance and information make
        // it diagonal.
        EXPECT_EQ(g.inq_type(), V_GAUSS_DIAGONAL);
        EXPECT_EQ(arraytest::values(g.inq_information()), (std::vector<double>{4, 5}));
        EXPECT_EQ(g.inq_log_det(), 0.25);
    }

    // Records whose arrays do not agree: refused, the Gaussian left empty.
    struct Bad {
        VArray mean, cov, info;
    };
    // The shapes have to agree as follows: the mean is a non-empty D x 1 column, and covariance
    // and information share one shape, D x D, D x 1 or 1 x 1. Each entry breaks one of these,
    // including row vectors where columns are needed.
    const std::vector<Bad> bad = {
        {make(3, 1, {0, 0, 0}), VArray::eye_array(2), VArray::eye_array(2)},
        {make(2, 1, {0, 0}), VArray::eye_array(2), make(2, 1, {1, 1})},
        {make(2, 1, {0, 0}), make(2, 1, {1, 1}), VArray::eye_array(2)},
        {make(2, 1, {0, 0}), make(1, 2, {1, 1}), make(1, 2, {1, 1})},
        {make(1, 2, {0, 0}), VArray::eye_array(2), VArray::eye_array(2)},
        {make(2, 1, {0, 0}), make(1, 1, {1}), make(2, 1, {1, 1})},
        {make(2, 1, {0, 0}), VArray::eye_array(3), VArray::eye_array(3)},
        {VArray(), make(1, 1, {1}), make(1, 1, {1})},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        {
            VFile f(path, VFile::WRITE);
            f.write(bad[i].mean);
            f.write(bad[i].cov);
            f.write(bad[i].info);
            f.write(0.0);
        }
        Messages m;
        VFile f(path, VFile::READ);
        // Starts from a fitted Gaussian so that the empty mean afterwards proves the failed read
        // cleared it and did not keep the old model.
        VProbModelMVarGauss g(X, V_GAUSS_FULL);
        EXPECT_FALSE(g.read(f));
        EXPECT_TRUE(m.has("VProbModelMVarGauss::read -- the stored arrays do not agree in shape\n"));
        EXPECT_TRUE(g.inq_mean().inq_is_empty());
        EXPECT_TRUE(g.inq_log_prob(X).inq_is_empty());
        EXPECT_EQ(g.inq_one_log_prob(X.inq_col(0)), -1e30);
    }

    // Cut short anywhere: false and empty.
    const QByteArray whole = [&]() {
        {
            // The inner scope ends the writer before the bytes are read back, so the file is
            // complete by then.
            VFile f(path, VFile::WRITE);
            f.write(all[1]);
        }
        return visiontest::file_bytes(path.to_std_string());
    }();
    // The diagonal record is 152 bytes long. The cuts leave nothing, part of the first integer,
    // part of the mean's values after its 24-byte header, and everything but the last byte of the
    // log determinant.
    for (int cut : {0, 3, 30, whole.size() - 1}) {
        ASSERT_TRUE(visiontest::put_file_bytes(path.to_std_string(), whole.left(cut)));
        Messages m;
        VFile f(path, VFile::READ);
        VProbModelMVarGauss g(X, V_GAUSS_FULL);
        EXPECT_FALSE(g.read(f)) << cut;
        EXPECT_TRUE(m.has("VProbModelMVarGauss::read -- the record is incomplete\n"));
        EXPECT_TRUE(g.inq_mean().inq_is_empty());
    }
    // A vector count beyond what the file can hold grows nothing.
    ASSERT_TRUE(visiontest::put_file_bytes(path.to_std_string(), visiontest::bytes({0xff, 0xff, 0xff, 0x7f}) + whole));
    {
        VFile f(path, VFile::READ);
        // Begins with two elements so that the check for emptiness shows that a refused count
        // clears the vector.
        std::vector<VProbModelMVarGauss> v(2);
        EXPECT_FALSE(f.read(&v));
        EXPECT_TRUE(v.empty());
    }
}

// Golden bytes: python3 -c "import struct; a = lambda d, v: struct.pack('>6i', 5, *d) +
//   struct.pack('>%df' % len(v), *v); print((a((1, 2, 1, 1, 1), [1, -2]) + a((1, 2, 1, 1, 1), [4, 0.5]) +
//   a((1, 2, 1, 1, 1), [0.25, 2]) + struct.pack('>f', 0.693147180559945)).hex())"
TEST(VProbModelMVarGaussTest, StreamRecordGoldenBytesAndShapeChecks)
{
    // Each array is six big-endian 32-bit integers followed by 32-bit floats, and the log
    // determinant is a float too. That makes 3 * (24 + 8) + 4 = 100 bytes.
    const std::string golden = "000000050000000100000002000000010000000100000001"
                               "3f800000c0000000000000050000000100000002000000010000000100000001"
                               "408000003f000000000000050000000100000002000000010000000100000001"
                               "3e800000400000003f317218";
    // Turns each pair of hex digits into one byte.
    auto hex = [](const std::string& h) {
        std::string out;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
        return out;
    };
    const VProbModelMVarGauss g(make(2, 1, {1, -2}), make(2, 1, {4, 0.5}));
    EXPECT_NEAR(g.inq_log_det(), std::log(2.0), 1e-15);
    EXPECT_EQ(arraytest::stream_bytes([&](ZWStream& w) { g.write_to_stream(w); }), hex(golden));

    arraytest::ByteStream in(hex(golden));
    VProbModelMVarGauss back;
    back.read_from_stream(*in);
    EXPECT_TRUE((*in).is_good());
    EXPECT_EQ(back.inq_type(), V_GAUSS_DIAGONAL);
    // These values are exact in single precision and survive unchanged. The log determinant ln 2
    // is not, so it comes back rounded to float, which the two checks below pin from both sides.
    EXPECT_TRUE(back.inq_mean() == g.inq_mean());
    EXPECT_TRUE(back.inq_information() == g.inq_information());
    EXPECT_EQ(back.inq_log_det(), static_cast<double>(static_cast<float>(std::log(2.0))));
    EXPECT_NE(back.inq_log_det(), g.inq_log_det());

    // A full Gaussian round trip.
    const VProbModelMVarGauss f(correlated(3, 10, 4), V_GAUSS_FULL);
    arraytest::ByteStream again(arraytest::stream_bytes([&](ZWStream& w) { f.write_to_stream(w); }));
    VProbModelMVarGauss fb;
    fb.read_from_stream(*again);
    EXPECT_EQ(fb.inq_type(), V_GAUSS_FULL);
    EXPECT_TRUE(fb.inq_covariance().inq_is_close(f.inq_covariance(), 1e-5));

    // Disagreeing shapes and short records fail the stream and leave it empty.
    VProbModelMVarGauss wrong(make(3, 1, {1, 2, 3}), make(3, 1, {1, 1, 1}));
    // Replacing just the mean leaves three variances beside a two-element mean, which produces a
    // complete record with disagreeing shapes.
    wrong.set_mean(make(2, 1, {0, 0}));
    // Fifty bytes hold the whole mean, 32 bytes, and stop inside the header of the covariance.
    const std::string cut = hex(golden).substr(0, 50);
    for (const std::string& bytes : {arraytest::stream_bytes([&](ZWStream& w) { wrong.write_to_stream(w); }), cut}) {
        Messages m;
        arraytest::ByteStream s(bytes);
        // Prefilled for the same reason as in the file test: the failed read must empty it. Each
        // failure reports exactly once.
        VProbModelMVarGauss r(correlated(2, 5, 1), V_GAUSS_FULL);
        r.read_from_stream(*s);
        EXPECT_FALSE((*s).is_good());
        EXPECT_TRUE(r.inq_mean().inq_is_empty());
        EXPECT_EQ(m.count(), 1u);
    }
}

TEST(VProbModelMVarGaussTest, MarginalsByMaskAndByIndex)
{
    const VProbModelMVarGauss d(make(3, 1, {1, 2, 3}), make(3, 1, {1, 4, 9}));
    // A 1 keeps a dimension. Dimensions 1 and 2 stay, with variances 4 and 9 and log determinant
    // ln 36, and the result keeps the diagonal kind.
    const VProbModelMVarGauss md = d.inq_marginal_distribution(make(1, 3, {0, 1, 1}));
    EXPECT_EQ(md.inq_type(), V_GAUSS_DIAGONAL);
    EXPECT_EQ(arraytest::values(md.inq_covariance()), (std::vector<double>{4, 9}));
    EXPECT_NEAR(md.inq_log_det(), std::log(36.0), 1e-14);
    EXPECT_EQ(arraytest::values(md.inq_mean()), (std::vector<double>{2, 3}));

    const VProbModelMVarGauss s(make(3, 1, {0, 0, 0}), make(1, 1, {2}));
    // Whichever two dimensions are kept, the single variance stays 2, but the log determinant has
    // to be redone for the new count: 2 ln 2 and not 3 ln 2.
    for (const VProbModelMVarGauss& ms : {s.inq_marginal_distribution(make(3, 1, {1, 0, 1})),
                                          s.inq_marginal_distribution_last_n(2), s.inq_marginal_distribution_first_n(2)}) {
        EXPECT_EQ(ms.inq_type(), V_GAUSS_SPHERICAL);
        EXPECT_EQ(ms.inq_covariance().inq_data_ptr()[0], 2.0);
        EXPECT_NEAR(ms.inq_log_det(), 2 * std::log(2.0), 1e-15);
        EXPECT_EQ(ms.inq_no_dims(), 2u);
    }
    const VProbModelMVarGauss f(make(3, 1, {1, 2, 3}), make(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}));
    // A marginal takes its block from the covariance, here the corner entry 4, and needs its own
    // log determinant. The information matrix cannot simply be cut the same way when dimensions
    // are correlated.
    const VProbModelMVarGauss last = f.inq_marginal_distribution_last_n(1);
    EXPECT_EQ(last.inq_type(), V_GAUSS_FULL);
    EXPECT_EQ(last.inq_covariance().inq_data_ptr()[0], 4.0);
    EXPECT_NEAR(last.inq_log_det(), std::log(4.0), 1e-15);
    // The unsigned argument selects the overload that takes a dimension index and returns a
    // one-dimensional Gaussian; an array argument would be read as a mask.
    const VProbModelGauss one = f.inq_marginal_distribution(1u);
    EXPECT_EQ(one.inq_mean(), 2.0);
    EXPECT_EQ(one.inq_variance(), 3.0);
    EXPECT_EQ(one.inq_fit_type(), VProbModelGauss::FIT_NONE);

    Messages m;
    // Valid counts lie strictly between 0 and the dimension, so even asking for all three
    // dimensions is refused. The result is then an empty Gaussian.
    EXPECT_TRUE(f.inq_marginal_distribution_first_n(0).inq_mean().inq_is_empty());
    EXPECT_TRUE(f.inq_marginal_distribution_first_n(3).inq_mean().inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_marginal_distribution_first_n - index is out of range\n"));
    EXPECT_TRUE(f.inq_marginal_distribution_last_n(3).inq_mean().inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_marginal_distribution_last_n - index is out of range\n"));
    EXPECT_TRUE(f.inq_marginal_distribution(make(1, 2, {1, 1})).inq_mean().inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_marginal_distribution -- input vector is not the right size\n"));
    // Index 3 is one past the last dimension. This overload cannot return an empty model, and its
    // result has variance 1, so the message is what reveals the refusal.
    EXPECT_EQ(f.inq_marginal_distribution(3u).inq_variance(), 1.0);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_marginal_distribution -- index is out of range\n"));
    VProbModelMVarGauss in_place = f;
    // This variant changes the object itself and keeps the upper left 2 x 2 block of the
    // covariance, {2, 1, 1, 3}. It works on a copy because f is const.
    in_place.marginal_distribution_first_n(2);
    EXPECT_EQ(arraytest::values(in_place.inq_covariance()), (std::vector<double>{2, 1, 1, 3}));
}

/*
 * Tests the factor analyser, a Gaussian with covariance Phi Phi^T + diag(sigma^2), against numpy.
 * Training is compared with a separate EM started from the same loadings, which works only because
 * the random generator is reseeded before each constructor call. Further tests cover filling gaps,
 * the file layout, and models whose arrays disagree in shape. Such models must answer queries with
 * a warning and -1e30 or an empty array, so shape checks belong in the queries as well as in
 * reading.
 */
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// D-dimensional data around (1, 2, ...) with `rank` factors and noise of
// per-dimension scale.
VArray factor_data(unsigned int D, unsigned int N, unsigned int rank, unsigned seed)
{
    // The engine's sequence is fixed by the C++ standard but the normal distribution's algorithm
    // is not, so the data may differ between standard libraries. The numpy references receive the
    // same array, so they follow along.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray W(D, rank);
    for (unsigned int i = 0; i < D * rank; ++i)
        W.inq_data_ptr()[i] = g(gen);
    VArray X(D, N);
    for (unsigned int n = 0; n < N; ++n) {
        // One draw of factors is shared by all dimensions of a column; this is what correlates the
        // rows.
        std::vector<double> z(rank);
        for (double& v : z)
            v = g(gen);
        // The mean is 1 + d and the noise scale 0.2 + 0.15 d, so with six dimensions the noise
        // runs from 0.2 to 0.95. Unequal scales make a per-dimension sigma^2 necessary.
        for (unsigned int d = 0; d < D; ++d) {
            double v = 1.0 + d;
            for (unsigned int r = 0; r < rank; ++r)
                v += *W.inq_data_ptr(d, r) * z[r];
            *X.inq_data_ptr(d, n) = v + (0.2 + 0.15 * d) * g(gen);
        }
    }
    return X;
}

// rows x cols x 1 x n: the shape of a matrix in its first three extents.
VArray fourth_extent(unsigned int rows, unsigned int cols, unsigned int n)
{
    // Allocates the elements as a column first, then reshapes. With n = 0 the result has no
    // elements although its first two extents still look like a filled matrix, which a check of
    // rows and columns alone would accept.
    VArray x(rows * cols * n, 1);
    x.reshape(rows, cols, 1, n, 1);
    return x;
}

// Compares in storage order, so a matrix such as Phi must be laid out as the reference prints it.
// A size mismatch is recorded as a failure, and the loop then stops at the shorter length to stay
// in bounds.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

// The EM of the factor analyser in numpy from given loadings, with the same
// stopping rule, over at most A[2] iterations; prints Phi, sigma^2 and the
// log-likelihood after each iteration.
const char* const kNumpyEM = R"(
from scipy.stats import multivariate_normal
X, P, its = A[0], A[1].copy(), int(A[2][0, 0])
D, N = X.shape
K = P.shape[1]
m = X.mean(axis=1)
Xc = X - m[:, None]
s = np.ones(D)
def L(P, s):
    return multivariate_normal(m, P @ P.T + np.diag(s)).logpdf(X.T).sum()
Lold = L(P, s)
Ls = []
for i in range(its):
    B = P / s[:, None]
    Minv = np.linalg.inv(np.eye(K) + P.T @ B)
    E = Minv @ B.T @ Xc
    S = N * Minv + E @ E.T
    G = Xc @ E.T
    P = G @ np.linalg.inv(S)
    s = ((Xc ** 2).sum(axis=1) - (P * G).sum(axis=1)) / N
    Lnew = L(P, s)
    Ls.append(Lnew)
    if i >= 3 and Lnew - Lold < 1e-5:
        break
    Lold = Lnew
out(P, s, Ls)
)";

// Wraps a number as a 1 x 1 array, because the reference takes its inputs as arrays; the script
// reads it back as A[2][0, 0].
VArray scalar(double v)
{
    VArray a(1, 1);
    a.inq_data_ptr()[0] = v;
    return a;
}

}  // namespace

// Training from seeded loadings follows numpy's EM step for step: two
// iterations when two are asked, and the stopping rule when 100 are; the
// log-likelihood never falls from one iteration to the next.
TEST(VProbModelFactorAnalyserEMTest, TrainingFollowsNumpyAndNeverLowersTheLikelihood)
{
    const VArray X = factor_data(6, 150, 2, 21);
    // Draws the loadings that the constructor will draw itself after the same seed. Another random
    // draw between seeding and construction would give numpy a different start.
    VSRand(5);
    const VArray start = VArray::randn_array(6, 2);
    for (unsigned int iterations : {2u, 100u}) {
        SCOPED_TRACE(iterations);
        const arraytest::NumpyResult ref = arraytest::numpy_run(kNumpyEM, {X, start, scalar(iterations)});
        ASSERT_TRUE(ref.ok) << ref.error;
        VSRand(5);
        const VProbModelFactorAnalyser fa(X, 2, iterations);
        EXPECT_LT(max_abs_diff(fa.inq_phi(), ref.rows[0]), 1e-8);
        EXPECT_LT(max_abs_diff(fa.inq_sigma_sq(), ref.rows[1]), 1e-8);
        const std::vector<double>& Ls = ref.rows[2];
        // The stopping rule is tested only from the fourth iteration on (i >= 3), so two requested
        // iterations always run in full. With 100, at least four must run, and fewer than 100
        // shows that the rule ended the loop.
        if (iterations == 2) {
            EXPECT_EQ(Ls.size(), 2u);
        } else {
            EXPECT_GE(Ls.size(), 4u);
            EXPECT_LT(Ls.size(), 100u);
        }
        EXPECT_NEAR(fa.inq_total_log_prob(X), Ls.back(), 1e-8 * std::fabs(Ls.back()));
    }

    // Ours, one more iteration at a time from the same start.
    VSRand(5);
    // Zero iterations exposes the starting point: the seeded loadings and unit noise. It also
    // confirms that start above is what training begins from.
    const VProbModelFactorAnalyser none(X, 2, 0);
    EXPECT_TRUE(none.inq_phi() == start);
    EXPECT_TRUE(none.inq_sigma_sq() == VArray::ones_array(6, 1));
    double previous = none.inq_total_log_prob(X);
    // Each pass trains afresh from the same seed with one more iteration, so successive models are
    // consecutive steps of one EM run. Once the stopping rule applies, further passes repeat the
    // same model, and the comparison still holds.
    for (unsigned int its = 1; its <= 12; ++its) {
        VSRand(5);
        const VProbModelFactorAnalyser fa(X, 2, its);
        const double L = fa.inq_total_log_prob(X);
        // A tiny relative slack allows for rounding near convergence, where the true gain can be
        // smaller than the error of the sum.
        EXPECT_GE(L, previous - 1e-9 * std::fabs(previous)) << its;
        previous = L;
    }
}

// The filled-in entries are the Gaussian conditional mean
// mu_m + S_mo S_oo^-1 (x_o - mu_o) of S = Phi Phi^T + diag(sigma^2).
TEST(VProbModelFactorAnalyserEMTest, MissingDataIsTheConditionalMean)
{
    const VArray X = factor_data(7, 120, 3, 4);
    VSRand(9);
    const VProbModelFactorAnalyser fa(X, 3, 40);
    // Shifted by 0.5 so the point is not itself one of the training columns.
    const VArray x = X.inq_col(11) + 0.5;
    // Covers a single gap, a leading block, scattered gaps, only the last dimension observed, and
    // none observed. Scattered ones check that observed and missing rows are gathered by index and
    // not as ranges.
    const std::vector<std::vector<int>> patterns = {
        {0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1},  // nothing observed: the mean
    };
    for (const std::vector<int>& p : patterns) {
        VArray missing(7, 1);
        for (unsigned int d = 0; d < 7; ++d)
            missing.inq_data_ptr()[d] = p[d] ? 2.0 : 0.0;  // any non-zero value marks a gap
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
x, miss, m, P, s = A[0].ravel(), A[1].ravel() != 0, A[2].ravel(), A[3], A[4].ravel()
S = P @ P.T + np.diag(s)
o = ~miss
y = x.copy()
if o.any():
    y[miss] = m[miss] + S[np.ix_(miss, o)] @ np.linalg.solve(S[np.ix_(o, o)], x[o] - m[o])
else:
    y[miss] = m[miss]
out(y)
)",
                                                                {x, missing, fa.inq_mean(), fa.inq_phi(),
                                                                 fa.inq_sigma_sq()});
        ASSERT_TRUE(ref.ok) << ref.error;
        // The full x is passed, including values at the gaps. They must not influence the result,
        // since the reference overwrites them using the observed entries alone.
        const VArray filled = fa.predict_missing_data(x, missing);
        EXPECT_LT(max_abs_diff(filled, ref.rows[0]), 1e-9);
        for (unsigned int d = 0; d < 7; ++d)
            if (!p[d]) {
                // Observed entries must be passed through exactly, not replaced by the model's
                // reconstruction.
                EXPECT_EQ(filled.inq_data_ptr()[d], x.inq_data_ptr()[d]);
            }
    }
    Messages m;
    // A row is refused even though it has the right number of elements.
    EXPECT_TRUE(fa.predict_missing_data(x.inq_transpose(), VArray(7, 1)).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelFactorAnalyser::predict_missing_data -- the data and missing indices arrays must be "
                      "vectors with same size as factor analyser mean\n"));
}

// The file holds mu, Phi, the log-determinant term, sigma^2, the term again,
// M^-1, 1 / sigma^2 and the scaled loadings, and reads back every member.
TEST(VProbModelFactorAnalyserEMTest, FileLayoutAndRoundTrip)
{
    const VArray X = factor_data(5, 80, 2, 13);
    VSRand(2);
    const VProbModelFactorAnalyser fa(X, 2, 30);
    kytest::ScratchDir dir;
    const VString path(dir.file("fa.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(fa.write(f));
    }
    {
        VFile f(path, VFile::READ);
        // Reads the fields one by one in file order, reusing the same variable, so any change to
        // the order or type of a field in write fails here.
        VArray a;
        double t = 0;
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_mean());
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_phi());
        ASSERT_TRUE(f.read(&t));
        EXPECT_EQ(t, fa.inq_log_det());
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_sigma_sq());
        ASSERT_TRUE(f.read(&t));
        EXPECT_EQ(t, fa.inq_log_det());
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_inner_inverse());
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_reciprocal_noise());
        ASSERT_TRUE(f.read(&a));
        EXPECT_TRUE(a == fa.inq_scaled_loadings());
        // Nothing may follow the scaled loadings; an added field would show up as leftover bytes.
        EXPECT_EQ(f.inq_nbytes_left(), 0);
    }
    // The log-determinant term is ln|Phi Phi^T + diag(sigma^2)|.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
P, s = A[0], A[1].ravel()
out([np.linalg.slogdet(P @ P.T + np.diag(s))[1]])
)",
                                                            {fa.inq_phi(), fa.inq_sigma_sq()});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The 1 + |value| factor keeps the tolerance relative for large determinants and absolute when
    // the log is close to zero.
    EXPECT_NEAR(fa.inq_log_det(), ref.rows[0][0], 1e-10 * (1 + std::fabs(ref.rows[0][0])));

    VFile f(path, VFile::READ);
    const VProbModelFactorAnalyser back(f);
    // Exact equality, since stored members are read back rather than recomputed.
    EXPECT_TRUE(back.inq_mean() == fa.inq_mean());
    EXPECT_TRUE(back.inq_phi() == fa.inq_phi());
    EXPECT_TRUE(back.inq_sigma_sq() == fa.inq_sigma_sq());
    EXPECT_EQ(back.inq_log_det(), fa.inq_log_det());
    EXPECT_TRUE(back.inq_inner_inverse() == fa.inq_inner_inverse());
    EXPECT_TRUE(back.inq_reciprocal_noise() == fa.inq_reciprocal_noise());
    EXPECT_TRUE(back.inq_scaled_loadings() == fa.inq_scaled_loadings());
}

// Files whose arrays disagree in shape, and files cut short, read back
// false; the model is then empty (or, when the cut leaves the shapes of the
// model it held, keeps them), and every query warns instead of reading
// past an array.
TEST(VProbModelFactorAnalyserEMTest, DamagedFilesLeaveNoModelToIndexPast)
{
    const VArray X = factor_data(4, 60, 1, 6);
    VSRand(3);
    const VProbModelFactorAnalyser fa(X, 1, 20);
    kytest::ScratchDir dir;
    const VString path(dir.file("fa.bin").c_str());
    // Scaled loadings share the shape of Phi, and reciprocal noise that of sigma^2, so p and s can
    // fill those slots in the cases below. Only the shapes decide the outcome.
    const VArray m4 = fa.inq_mean(), p = fa.inq_phi(), s = fa.inq_sigma_sq();
    struct Case {
        const char* name;
        std::vector<VArray> arrays;  // mu, Phi, sigma^2, M^-1, 1 / sigma^2, scaled loadings
    };
    const Case cases[] = {
        {"mean too long", {VArray(9, 1), p, s, fa.inq_inner_inverse(), s, p}},
        {"mean a row", {m4.inq_transpose(), p, s, fa.inq_inner_inverse(), s, p}},
        {"loadings of other rows", {m4, VArray(2, 1), s, fa.inq_inner_inverse(), s, p}},
        {"noise too short", {m4, p, VArray(2, 1), fa.inq_inner_inverse(), VArray(2, 1), p}},
        {"inner inverse too big", {m4, p, s, VArray(3, 3), s, p}},
        {"reciprocal noise too short", {m4, p, s, fa.inq_inner_inverse(), VArray(1, 1), p}},
        {"scaled loadings of two factors", {m4, p, s, fa.inq_inner_inverse(), s, VArray(4, 2)}},
        {"empty", {VArray(), VArray(), VArray(), VArray(), VArray(), VArray()}},
        {"mean of a fourth extent 0", {fourth_extent(4, 1, 0), p, s, fa.inq_inner_inverse(), s, p}},
        {"scaled loadings of a fourth extent", {m4, p, s, fa.inq_inner_inverse(), s, fourth_extent(4, 1, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            VFile f(path, VFile::WRITE);
            // Follows the file order, with 1.5 written at both places of the log-determinant term.
            // The file is complete and readable, so the failure must come from the shape check.
            ASSERT_TRUE(f.write(c.arrays[0]) && f.write(c.arrays[1]) && f.write(1.5) && f.write(c.arrays[2]) &&
                        f.write(1.5) && f.write(c.arrays[3]) && f.write(c.arrays[4]) && f.write(c.arrays[5]));
        }
        // Loading into a copy of a valid model shows that a mismatch clears what was there before.
        VProbModelFactorAnalyser back = fa;
        Messages m;
        EXPECT_FALSE(back.load(path));
        EXPECT_TRUE(m.has("VProbModelFactorAnalyser::read -- the arrays read do not have matching shapes\n"));
        EXPECT_TRUE(back.inq_mean().inq_is_empty());
        EXPECT_TRUE(back.inq_phi().inq_is_empty());
        // From here on each query meets the emptied model: log-probabilities fall to -1e30, and
        // results that are arrays come back empty.
        EXPECT_EQ(back.inq_one_log_prob(X.inq_col(0)), -1e30);
        EXPECT_EQ(back.inq_total_log_prob(X), -1e30);
        EXPECT_TRUE(back.inq_log_prob(X).inq_is_empty());
        EXPECT_TRUE(back.inq_log_prob_deriv(X.inq_col(0)).inq_is_empty());
        EXPECT_TRUE(back.inq_hidden(X).inq_is_empty());
        EXPECT_TRUE(back.inq_sample().inq_is_empty());
        EXPECT_TRUE(back.predict_missing_data(X.inq_col(0), VArray(4, 1)).inq_is_empty());
    }

    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(fa.write(f));
    }
    const QByteArray bytes = visiontest::file_bytes(dir.file("fa.bin"));
    const QString cut_path = QString::fromStdString(dir.file("cut.bin"));
    // Steps of seven bytes land at varying offsets inside fields, including an empty file at 0.
    // The loop ends before the full size, so each file tried is incomplete.
    for (int cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        QFile qf(cut_path);
        ASSERT_TRUE(qf.open(QIODevice::WriteOnly));
        qf.write(bytes.left(cut));
        qf.close();
        // A fresh object has no earlier shapes to fall back on and must end up empty; one that
        // held fa may keep its shapes.
        for (bool fresh : {true, false}) {
            VProbModelFactorAnalyser back;
            if (!fresh)
                back = fa;
            Messages m;
            EXPECT_FALSE(back.load(VString(dir.file("cut.bin").c_str())));
            // Either empty, or the shapes of the model it held.
            const bool empty = back.inq_mean().inq_is_empty();
            EXPECT_TRUE(empty || (!fresh && back.inq_phi().inq_no_rows() == 4 &&
                                  back.inq_scaled_loadings().inq_no_rows() == 4));
            // Only the empty model has a fixed answer. For a model that kept its shapes, the call
            // just has to run within its arrays.
            const double l = back.inq_one_log_prob(X.inq_col(0));
            if (empty) {
                EXPECT_EQ(l, -1e30);
            }
            EXPECT_EQ(back.predict_missing_data(X.inq_col(0), VArray(4, 1)).inq_is_empty(), empty);
        }
    }
}

// Replacing one parameter by one of another dimension leaves a model whose
// queries warn rather than mix the two sizes; training without data
// changes nothing.
TEST(VProbModelFactorAnalyserEMTest, MismatchedParametersAndEmptyDataAreRefused)
{
    const VArray X = factor_data(4, 50, 1, 8);
    VSRand(4);
    VProbModelFactorAnalyser fa(X, 1, 10);
    const VArray phi = fa.inq_phi();
    {
        Messages m;
        // Four rows and no columns: the dimension is right, but there is nothing to average over.
        // Training must refuse before touching the loadings.
        EXPECT_FALSE(fa.train(VArray(4, 0), 1, 10));
        EXPECT_TRUE(m.has("VProbModelFactorAnalyser::train -- no data to train on\n"));
        EXPECT_TRUE(fa.inq_phi() == phi);
    }
    {
        Messages m;
        EXPECT_EQ(fa.inq_one_log_prob(VArray(4, 0)), -1e30);
        EXPECT_TRUE(m.has("VProbModelFactorAnalyser::inq_one_log_prob -- no observation given\n"));
        // The total over no observations is an empty sum, 0.0, whereas asking for one observation
        // that is not there gives -1e30.
        EXPECT_EQ(fa.inq_total_log_prob(VArray(4, 0)), 0.0);
        EXPECT_EQ(fa.inq_log_prob(VArray::zeros_array(4, 1, 2)).inq_no_elements(), 0u);
        // 4 x 3 x 1 x 2 looks like three observations in its first two extents, so the higher
        // extents have to be checked too.
        EXPECT_EQ(fa.inq_total_log_prob(fourth_extent(4, 3, 2)), -1e30);
        EXPECT_EQ(fa.inq_one_log_prob(fourth_extent(4, 1, 0)), -1e30);
    }
    // Setting the mean alone succeeds although the loadings still have four rows. The mismatch is
    // found at query time, which lets a caller change the parameters one after another.
    ASSERT_TRUE(fa.set_mean(VArray(6, 1)));
    Messages m;
    EXPECT_EQ(fa.inq_one_log_prob(VArray(6, 1)), -1e30);
    EXPECT_TRUE(
        m.has("VProbModelFactorAnalyser::inq_one_log_prob -- the model's parameters do not have matching shapes\n"));
    EXPECT_TRUE(fa.inq_hidden(VArray(6, 3)).inq_is_empty());
    EXPECT_TRUE(fa.inq_sample_no_noise().inq_is_empty());
    // The loadings and noise of the new size make it whole again.
    ASSERT_TRUE(fa.set(VArray(6, 1), VArray::ones_array(6, 2), VArray::ones_array(6, 1)));
    const double l = fa.inq_one_log_prob(VArray(6, 1));
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
out([multivariate_normal(np.zeros(6), np.ones((6, 6)) * 2 + np.eye(6)).logpdf(np.zeros(6))])
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_NEAR(l, ref.rows[0][0], 1e-12);
}

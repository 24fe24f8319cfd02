/*
 * Checks the operations that derive something new from a Gaussian: conditioning, filling in
 * missing values, products, linear maps, divergence, products with the covariance, and the ellipse
 * of a plane Gaussian. Small cases are compared with numbers worked out by hand; seeded random
 * Gaussians are handed to a numpy script, whose out calls come back as flat rows that the
 * assertions pick by index. The order of the arrays passed in, of the out calls and of the row
 * indices therefore has to change together. Refused input is checked twice, by the neutral value
 * returned and by the text caught in a Messages object created before the call.
 */
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using arraytest::make;
using visiontest::Messages;

namespace {

// A full Gaussian of D dimensions with a well-conditioned random covariance.
VProbModelMVarGauss random_gauss(unsigned int D, unsigned seed)
{
    // A fixed seed repeats the same numbers from run to run, but the standard leaves the algorithm
    // of normal_distribution to the library. The references are therefore computed from the actual
    // arrays and not stored as constants.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    // B and m draw from one generator, B first, so changing the order or number of draws changes
    // the Gaussian that a seed stands for.
    VArray B(D, D), m(D, 1);
    for (unsigned int i = 0; i < D * D; ++i)
        B.inq_data_ptr()[i] = g(gen);
    for (unsigned int d = 0; d < D; ++d)
        m.inq_data_ptr()[d] = g(gen) * 3;
    VArray C = B * B.inq_transpose();
    // B B^T is symmetric but may be close to singular. Adding 0.5 to the diagonal raises its
    // eigenvalues to at least 0.5, up to rounding, so the inverse and the log determinant exist.
    C.add_to_diagonal(0.5);
    return VProbModelMVarGauss(m, C);
}

// Largest gap between an array and a numpy row, element by element in storage order. A difference
// in size is reported as a failure, but the loop still runs over the shorter length, so the
// returned value then covers only the common part.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

}  // namespace

TEST(VProbModelMVarGaussDerived, ConditionalOfTwoDimensions)
{
    // With x1 = 2 known, the mean of x0 becomes 0 + 1/2 * (2 - 0) = 1 and its variance 2 - 1 * 1/2
    // * 1 = 1.5.
    const VProbModelMVarGauss g(make(2, 1, {0, 0}), make(2, 2, {2, 1, 1, 2}));
    // A 1 in the first argument marks a known dimension, and the second argument holds the values.
    // The 99 stands at the unknown dimension and must have no effect on the result. With false,
    // only the unknown dimensions are returned.
    const VProbModelMVarGauss c = g.inq_conditional_distribution(make(1, 2, {0, 1}), make(2, 1, {99, 2}), false);
    ASSERT_EQ(c.inq_no_dims(), 1u);
    EXPECT_EQ(c.inq_type(), V_GAUSS_FULL);
    EXPECT_DOUBLE_EQ(c.inq_mean().inq_data_ptr()[0], 1.0);
    EXPECT_DOUBLE_EQ(c.inq_covariance().inq_data_ptr()[0], 1.5);
    EXPECT_NEAR(c.inq_log_det(), std::log(1.5), 1e-15);
    // With true the known dimension stays in the result: its mean is the given value 2, it has no
    // covariance with the other, and its variance is 1e-7. A variance of exactly 0 would make the
    // covariance singular.
    const VProbModelMVarGauss w = g.inq_conditional_distribution(make(1, 2, {0, 1}), make(2, 1, {99, 2}), true);
    EXPECT_EQ(w.inq_type(), V_GAUSS_FULL);
    EXPECT_EQ(arraytest::values(w.inq_mean()), (std::vector<double>{1, 2}));
    EXPECT_TRUE(w.inq_covariance().inq_is_close(make(2, 2, {1.5, 0, 0, 1e-7}), 1e-15));

    // Nothing known: the Gaussian itself; everything known: nothing left.
    const VProbModelMVarGauss none = g.inq_conditional_distribution(make(1, 2, {0, 0}), make(1, 2, {5, 5}), false);
    EXPECT_TRUE(none.inq_covariance() == g.inq_covariance());
    EXPECT_EQ(g.inq_conditional_distribution(make(1, 2, {1, 1}), make(1, 2, {5, 5}), false).inq_no_dims(), 0u);
    const VProbModelMVarGauss all = g.inq_conditional_distribution(make(1, 2, {1, 1}), make(1, 2, {5, 6}), true);
    EXPECT_EQ(arraytest::values(all.inq_mean()), (std::vector<double>{5, 6}));

    // Three flags do not fit a Gaussian of two dimensions; the refusal is a Gaussian of zero
    // dimensions plus the message.
    Messages m;
    EXPECT_EQ(g.inq_conditional_distribution(make(1, 3, {0, 1, 0}), make(2, 1, {0, 2}), false).inq_no_dims(), 0u);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_conditional_distribution -- input vector is not the right size\n"));
    // The in-place form overwrites its own object, so it works on a copy of the const g. Element 0
    // belongs to the unknown dimension, so its mean is 1 as in the first case, whether or not the
    // known dimension is kept.
    VProbModelMVarGauss in_place = g;
    in_place.conditional_distribution(make(1, 2, {0, 1}), make(2, 1, {0, 2}));
    EXPECT_DOUBLE_EQ(in_place.inq_mean().inq_data_ptr()[0], 1.0);
}

TEST(VProbModelMVarGaussDerived, ConditionalsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VProbModelMVarGauss g = random_gauss(5, 3);
    // The -9 entries sit at the unknown dimensions 1 and 3. The script reads only elements 0, 2
    // and 4, so a result that used a -9 would miss the reference.
    const VArray v = make(5, 1, {0.5, -9, 2.0, -9, 1.5});
    // For known K and unknown U the gain is G = C_UK C_KK^-1; the mean is m_U + G (v - m_K) and
    // the covariance C_UU - G C_KU. Each pass of the loop writes three rows (mean, covariance, log
    // determinant), so case i starts at row 3 * i.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
m, C, v = A[0].ravel(), A[1], A[2].ravel()
def cond(K, U, vk):
    G = C[np.ix_(U, K)] @ np.linalg.inv(C[np.ix_(K, K)])
    return m[U] + G @ (vk - m[K]), C[np.ix_(U, U)] - G @ C[np.ix_(K, U)]
for K, U, vk in [([0, 2, 4], [1, 3], v[[0, 2, 4]]), ([3, 4], [0, 1, 2], [0.7, -0.2]), ([0, 1], [2, 3, 4], [0.7, -0.2])]:
    mc, Cc = cond(K, U, np.array(vk))
    out(mc, Cc, [np.linalg.slogdet(Cc)[1]])
)",
                                                            {g.inq_mean(), g.inq_covariance(), v});
    ASSERT_TRUE(ref.ok) << ref.error;
    // These follow the order of the script's cases. The names count the dimensions kept, not those
    // given: first_n takes values for the last two dimensions and returns the first three, and
    // last_n takes the first two and returns the last three. The values may be a row or a column.
    const VProbModelMVarGauss results[3] = {g.inq_conditional_distribution(make(1, 5, {1, 0, 1, 0, 1}), v, false),
                                            g.inq_conditional_distribution_first_n(make(1, 2, {0.7, -0.2})),
                                            g.inq_conditional_distribution_last_n(make(2, 1, {0.7, -0.2}))};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].inq_type(), V_GAUSS_FULL);
        EXPECT_LT(max_abs_diff(results[i].inq_mean(), ref.rows[3 * i]), 1e-10);
        EXPECT_LT(max_abs_diff(results[i].inq_covariance(), ref.rows[3 * i + 1]), 1e-10);
        EXPECT_NEAR(results[i].inq_log_det(), ref.rows[3 * i + 2][0], 1e-10);
    }
    // The missing elements of a vector take the conditional mean.
    const VArray x = make(1, 5, {0.5, 0, 2.0, 0, 1.5});
    // The mask has the opposite sense to the one above: 1 marks a missing element. Here 0, 2 and 4
    // are known with the same values as in case 0, so row 0 holds the two expected fills, and the
    // zeros in x are only placeholders.
    const VArray filled = g.predict_missing(x, make(1, 5, {0, 1, 0, 1, 0}));
    ASSERT_EQ(filled.inq_no_cols(), 5u);
    EXPECT_NEAR(filled.inq_data_ptr()[1], ref.rows[0][0], 1e-10);
    EXPECT_NEAR(filled.inq_data_ptr()[3], ref.rows[0][1], 1e-10);
    EXPECT_EQ(filled.inq_data_ptr()[2], 2.0);
    // With all elements missing there is nothing to condition on and the plain mean comes back;
    // with none missing x is returned unchanged.
    EXPECT_TRUE(g.predict_missing(x, VArray::ones_array(1, 5)) == g.inq_mean());
    EXPECT_TRUE(g.predict_missing(x, VArray::zeros_array(1, 5)) == x);

    Messages m;
    // A 2 in the mask is not binary, so the vector is refused and an empty array returned.
    EXPECT_TRUE(g.predict_missing(x, make(1, 5, {0, 2, 0, 0, 0})).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelMVarGauss::predict_missing -- expects a data vector of same size as Gaussian and "
                      "binary vector indicating missing values"));
    const VProbModelMVarGauss four = random_gauss(4, 1);
    // One value for four dimensions leaves three. Four values would leave none, and that is
    // refused, as is the 2 x 2 array below, which also holds four values and is no vector.
    EXPECT_EQ(four.inq_conditional_distribution_first_n(make(1, 1, {0.3})).inq_no_dims(), 3u);
    EXPECT_EQ(four.inq_conditional_distribution_first_n(make(1, 4, {0, 0, 0, 0})).inq_no_dims(), 0u);
    EXPECT_TRUE(m.has("VProbModelMVarGauss:: inq_conditional_distribution_first_n -- input values invalid\n"));
    EXPECT_EQ(four.inq_conditional_distribution_last_n(make(2, 2, {0, 0, 0, 0})).inq_no_dims(), 0u);
    EXPECT_TRUE(m.has("VProbModelMVarGauss:: inq_conditional_distribution_last_n -- input values invalid\n"));

    // Diagonal kinds: the marginal over the unknown dimensions.
    VProbModelMVarGauss d = g;
    // Without correlations the known values tell nothing about the others. The known dimensions
    // are dropped even though true is passed, unlike in the full kind, and dimensions 1 and 3
    // remain. A diagonal covariance is held as a list of variances, so entry 1 of the result is
    // entry 3 of d.
    d.to_diagonal();
    const VProbModelMVarGauss dc = d.inq_conditional_distribution(make(1, 5, {1, 0, 1, 0, 1}), v, true);
    EXPECT_EQ(dc.inq_type(), V_GAUSS_DIAGONAL);
    EXPECT_EQ(dc.inq_no_dims(), 2u);
    EXPECT_EQ(dc.inq_covariance().inq_data_ptr()[1], d.inq_covariance().inq_data_ptr()[3]);
}

TEST(VProbModelMVarGaussDerived, ProductsMatchClosedForms)
{
    // N(0, 1) N(2, 1) = N(1, 1/2) up to N(2; 0, 2).
    const VProbModelMVarGauss a(make(1, 1, {0}), make(1, 1, {1})), b(make(1, 1, {2}), make(1, 1, {1}));
    double scale = 0.0;
    // Precisions add up, 1 + 1 = 2, which gives the variance 1/2 and the mean 1/2 * (0 + 2) = 1. A
    // covariance of one element makes both factors spherical, and the product stays spherical.
    const VProbModelMVarGauss p = a.inq_multiply(b, &scale);
    EXPECT_EQ(p.inq_type(), V_GAUSS_SPHERICAL);
    EXPECT_DOUBLE_EQ(p.inq_mean().inq_data_ptr()[0], 1.0);
    EXPECT_DOUBLE_EQ(p.inq_covariance().inq_data_ptr()[0], 0.5);
    // The scale is a logarithm: log N(2; 0, 2) = -1/2 log(2 pi * 2) - 2^2 / (2 * 2) = -1/2 log(4
    // pi) - 1.
    EXPECT_NEAR(scale, -0.5 * std::log(4 * M_PI) - 1, 1e-10);
    EXPECT_TRUE((a * b).inq_mean() == p.inq_mean());

    // The checks above need no Python, so they stand before this requirement.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VProbModelMVarGauss f1 = random_gauss(3, 5), f2 = random_gauss(3, 6);
    VProbModelMVarGauss d2 = f2;
    d2.to_diagonal();
    VProbModelMVarGauss s2 = f2;
    // The spherical kind takes the mean of the three variances, which the script mirrors with
    // np.diag(C2).mean().
    s2.to_spherical();
    // The product has covariance (C1^-1 + S2^-1)^-1, and its log scale is the density of m2 under
    // N(m1, C1 + S2). The loop writes three rows for each second factor, nine in all; the last out
    // adds row 9, the variances of the diagonal times spherical product.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal as mvn
m1, C1, m2, C2 = A[0].ravel(), A[1], A[2].ravel(), A[3]
for S2 in [C2, np.diag(np.diag(C2)), np.eye(3) * np.diag(C2).mean()]:
    L = np.linalg.inv(C1) + np.linalg.inv(S2)
    C = np.linalg.inv(L)
    out(C @ (np.linalg.inv(C1) @ m1 + np.linalg.inv(S2) @ m2), C, [mvn(m1, C1 + S2).logpdf(m2)])
D1 = np.diag(np.diag(C1)); D2 = np.diag(np.diag(C2))
out(np.diag(np.linalg.inv(np.linalg.inv(D1) + np.linalg.inv(np.eye(3) * np.diag(C2).mean()))))
)",
                                                            {f1.inq_mean(), f1.inq_covariance(), f2.inq_mean(),
                                                             f2.inq_covariance()});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The order has to match the script's loop over S2: full, diagonal, spherical. A full first
    // factor makes the product full whichever kind the second one is.
    const VProbModelMVarGauss* others[3] = {&f2, &d2, &s2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        double ls = 0.0;
        const VProbModelMVarGauss q = f1.inq_multiply(*others[i], &ls);
        EXPECT_EQ(q.inq_type(), V_GAUSS_FULL);
        EXPECT_LT(max_abs_diff(q.inq_mean(), ref.rows[3 * i]), 1e-10);
        EXPECT_LT(max_abs_diff(q.inq_covariance(), ref.rows[3 * i + 1]), 1e-10);
        EXPECT_NEAR(ls, ref.rows[3 * i + 2][0], 1e-9);
        // The log determinant is queried separately from the covariance, so this checks that the
        // two agree within the product itself.
        EXPECT_NEAR(q.inq_log_det(), std::log(std::fabs(q.inq_covariance().inq_det())), 1e-10);
    }
    VProbModelMVarGauss d1 = f1;
    d1.to_diagonal();
    // The scale is optional and nullptr leaves it out. Diagonal times spherical stays diagonal, so
    // the covariance holds just three variances, as row 9 does.
    const VProbModelMVarGauss ds = d1.inq_multiply(s2, nullptr);
    EXPECT_EQ(ds.inq_type(), V_GAUSS_DIAGONAL);
    EXPECT_LT(max_abs_diff(ds.inq_covariance(), ref.rows[9]), 1e-12);

    Messages m;
    EXPECT_EQ(f1.inq_multiply(random_gauss(2, 1), nullptr).inq_no_dims(), 0u);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_multiply -- input Gaussian does not match in size\n"));
}

TEST(VProbModelMVarGaussDerived, LinearTransformsAndChangeOfVariables)
{
    // The Gaussian built from a dimension and a kind has zero mean and unit covariance. Under x ->
    // 2x + 1 the mean becomes 2 * 0 + 1 = 1 and the covariance 2 I 2 = 4 I.
    const VProbModelMVarGauss unit(2, V_GAUSS_FULL);
    const VProbModelMVarGauss t = unit.inq_linear_transform(VArray::eye_array(2) * 2.0, make(2, 1, {1, 1}));
    EXPECT_EQ(arraytest::values(t.inq_mean()), (std::vector<double>{1, 1}));
    EXPECT_TRUE(t.inq_covariance() == VArray::eye_array(2) * 4.0);
    Messages m;
    // A 2 x 3 matrix maps from three dimensions and cannot be applied to a Gaussian of two.
    EXPECT_EQ(unit.inq_linear_transform(VArray(2, 3), make(2, 1, {1, 1})).inq_no_dims(), 0u);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_linear_transform -- transformation is of incompatible size\n"));

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VProbModelMVarGauss plane = random_gauss(2, 8);
    // The diagonal kind hands its variances to the script as a list, which np.diag turns back into
    // a matrix there.
    plane.to_diagonal();
    const VTransform2DSim sim(0.4, 1.7, 3.0, -2.0);
    const VArray A = make(3, 2, {1, 0.5, -0.3, 2, 0.7, 0.1});
    const VArray b = make(3, 1, {0.2, -1, 4});
    const VArray S = make(3, 3, {2, 0.3, 0, 0.3, 1, 0.2, 0, 0.2, 0.5});
    // The matrix and the offset are read from sim itself, so the reference does not depend on the
    // meaning or order of its constructor arguments. The last out writes the three results of
    // change_of_variables as rows 2 to 4.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
m, C, R, t, A_, b, S = A[0].ravel(), A[1].ravel(), A[2], A[3].ravel(), A[4], A[5].ravel(), A[6]
C = np.diag(C)
out(R @ m + t, R @ C @ R.T)
Si = np.linalg.inv(S)
Sy = np.linalg.inv(A_.T @ Si @ A_)
M = Sy @ A_.T @ Si
out(M, -M @ b, Sy)
)",
                                                            {plane.inq_mean(), plane.inq_covariance(), sim.inq_a(),
                                                             sim.inq_b(), A, b, S});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Rotating unequal variances brings in a correlation, so the diagonal input has to come out as
    // the full kind.
    const VProbModelMVarGauss moved = plane.inq_linear_transform(sim);
    EXPECT_EQ(moved.inq_type(), V_GAUSS_FULL);
    EXPECT_LT(max_abs_diff(moved.inq_mean(), ref.rows[0]), 1e-12);
    EXPECT_LT(max_abs_diff(moved.inq_covariance(), ref.rows[1]), 1e-12);
    VArray M, mm, Sy;
    // Read as a function of y, N(x; A y + b, S) is proportional to a Gaussian in y with mean M x +
    // mm and covariance Sy, where Sy = (A^T S^-1 A)^-1, M = Sy A^T S^-1 and mm = -M b. The last
    // three arguments are outputs.
    VProbModelMVarGauss::change_of_variables(A, b, S, M, mm, Sy);
    EXPECT_LT(max_abs_diff(M, ref.rows[2]), 1e-12);
    EXPECT_LT(max_abs_diff(mm, ref.rows[3]), 1e-12);
    EXPECT_LT(max_abs_diff(Sy, ref.rows[4]), 1e-12);
    // A column of variances is its diagonal matrix.
    VArray M2, m2, S2;
    VProbModelMVarGauss::change_of_variables(A, b, make(3, 1, {2, 1, 0.5}), M2, m2, S2);
    VArray M3, m3, S3;
    VProbModelMVarGauss::change_of_variables(A, b, make(3, 3, {2, 0, 0, 0, 1, 0, 0, 0, 0.5}), M3, m3, S3);
    EXPECT_TRUE(M2.inq_is_close(M3, 1e-15));
    // Landscape A and a row b are refused, the outputs kept.
    VArray keep = make(1, 1, {7});
    // The transposed A is 2 x 3, so A^T S^-1 A would be 3 x 3 with rank at most 2 and have no
    // inverse. One array stands in for the three outputs, so a write to one of them would show in
    // it.
    VProbModelMVarGauss::change_of_variables(A.inq_transpose(), make(2, 1, {0, 0}), VArray::eye_array(2), keep, keep,
                                             keep);
    VProbModelMVarGauss::change_of_variables(A, make(1, 3, {0, 0, 0}), S, keep, keep, keep);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::change of variables - input parameters invalid\n"));
    EXPECT_EQ(keep.inq_data_ptr()[0], 7.0);
}

TEST(VProbModelMVarGaussDerived, DivergenceAndArraysWithTheCovariance)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VProbModelMVarGauss p = random_gauss(3, 10), q = random_gauss(3, 11);
    VProbModelMVarGauss qd = q;
    qd.to_diagonal();
    const VArray P = make(2, 3, {1, -2, 0.5, 3, 0, 1});
    // The divergence runs from the first Gaussian to the second and is not symmetric, so p must
    // stay the object and q the argument. Both divergences share row 0; the three matrix products
    // follow as rows 1 to 3.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
m1, C1, m2, C2, P = A[0].ravel(), A[1], A[2].ravel(), A[3], A[4]
def kl(m1, C1, m2, C2):
    Ci = np.linalg.inv(C2)
    d = m2 - m1
    return 0.5 * (np.trace(Ci @ C1) + d @ Ci @ d - len(m1) - (np.linalg.slogdet(C1)[1] - np.linalg.slogdet(C2)[1]))
out([kl(m1, C1, m2, C2), kl(m1, C1, m2, np.diag(np.diag(C2)))], P @ C1, C1 @ P.T, P @ np.diag(np.diag(C2)))
)",
                                                            {p.inq_mean(), p.inq_covariance(), q.inq_mean(),
                                                             q.inq_covariance(), P});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_NEAR(p.inq_kullback_liebler_distance(q), ref.rows[0][0], 1e-10);
    EXPECT_NEAR(p.inq_kullback_liebler_distance(qd), ref.rows[0][1], 1e-10);
    EXPECT_NEAR(p.inq_kullback_liebler_distance(p), 0.0, 1e-12);
    // Premultiply puts the array on the left, P C, so P needs as many columns as there are
    // dimensions. Postmultiply gives C P^T and needs that many rows.
    EXPECT_LT(max_abs_diff(p.premultiply_array_with_covariance(P), ref.rows[1]), 1e-12);
    EXPECT_LT(max_abs_diff(p.postmultiply_array_with_covariance(P.inq_transpose()), ref.rows[2]), 1e-12);
    EXPECT_LT(max_abs_diff(qd.premultiply_array_with_covariance(P), ref.rows[3]), 1e-12);
    // For a symmetric C, (P C)^T = C P^T, and the diagonal kind must satisfy this exactly, without
    // a tolerance.
    EXPECT_TRUE(qd.postmultiply_array_with_covariance(P.inq_transpose()) ==
                qd.premultiply_array_with_covariance(P).inq_transpose());

    // A mean of two elements with a single variance gives a spherical Gaussian of two dimensions
    // with covariance 3 I.
    const VProbModelMVarGauss s(make(2, 1, {0, 0}), make(1, 1, {3}));
    EXPECT_TRUE(s.add_array_with_covariance(VArray(2, 2)) == VArray::eye_array(2) * 3.0);
    // A spherical covariance acts as a plain factor here: P has three columns and s two
    // dimensions, and the result is still P times 3.
    EXPECT_TRUE(s.premultiply_array_with_covariance(P) == P * 3.0);
    EXPECT_TRUE(p.add_array_with_covariance(VArray::eye_array(3)) == p.inq_covariance() + VArray::eye_array(3));
    Messages m;
    EXPECT_TRUE(s.add_array_with_covariance(VArray(1, 1)).inq_is_empty());
    EXPECT_TRUE(p.premultiply_array_with_covariance(VArray(2, 2)).inq_is_empty());
    // A divergence is never negative in theory, so -1 can be told apart from a real result.
    EXPECT_EQ(p.inq_kullback_liebler_distance(s), -1.0);
    // One message for each of the three refusals above.
    EXPECT_EQ(m.count(), 3u);
}

namespace {

// The angle of an ellipse's first axis compared with a direction, up to the
// sign of the eigenvector: |sin| of their difference.
double axis_misalignment(double angle, double ex, double ey)
{
    // The sine is 0 for differences of 0 and of pi, and close to the angle in radians when that is
    // small, so the limits below read as angles. The direction need not have unit length: (1, 1)
    // gives pi/4.
    return std::fabs(std::sin(angle - std::atan2(ey, ex)));
}

}  // namespace

TEST(VProbModelMVarGaussDerived, EllipseOfAPlaneGaussian)
{
    // The half-axes are the square roots of the covariance's eigenvalues, the larger first: 4
    // gives 2 and 1 gives 1.
    const VProbModelMVarGauss d(make(2, 1, {3, 5}), make(2, 2, {4, 0, 0, 1}));
    const VEllipse e = d.inq_2d_gauss_as_ellipse();
    EXPECT_NEAR(e.axis_a, 2.0, 1e-6);
    EXPECT_NEAR(e.axis_b, 1.0, 1e-6);
    // Testing the sine accepts an angle of 0 as well as pi, which describe the same axis.
    EXPECT_LT(std::fabs(std::sin(e.angle)), 1e-7);
    EXPECT_EQ(e.centre.x, 3.0);
    EXPECT_EQ(e.centre.y, 5.0);
    EXPECT_TRUE(e.centre.inq_is_set());

    // The larger variance along y turns the first axis upright.
    const VProbModelMVarGauss tall(make(2, 1, {0, 0}), make(2, 2, {1, 0, 0, 9}));
    const VEllipse t = tall.inq_2d_gauss_as_ellipse();
    EXPECT_NEAR(t.axis_a, 3.0, 1e-6);
    EXPECT_NEAR(t.axis_b, 1.0, 1e-6);
    EXPECT_LT(std::fabs(std::cos(t.angle)), 1e-7);

    // Diagonal and spherical kinds are read as their full matrices.
    VProbModelMVarGauss diag = tall;
    diag.to_diagonal();
    EXPECT_NEAR(diag.inq_2d_gauss_as_ellipse().axis_a, 3.0, 1e-6);
    // The variance 2.25 gives a circle of radius 1.5. A circle has no preferred axis, so its angle
    // is not checked.
    const VProbModelMVarGauss round(make(2, 1, {1, 2}), make(1, 1, {2.25}));
    const VEllipse r = round.inq_2d_gauss_as_ellipse();
    EXPECT_NEAR(r.axis_a, 1.5, 1e-6);
    EXPECT_NEAR(r.axis_b, 1.5, 1e-6);

    // A singular covariance gives a flat ellipse along its one direction.
    const VProbModelMVarGauss flat(make(2, 1, {0, 0}), make(2, 2, {1, 1, 1, 1}));
    const VEllipse f = flat.inq_2d_gauss_as_ellipse();
    EXPECT_NEAR(f.axis_a, std::sqrt(2.0), 1e-6);
    EXPECT_LT(f.axis_b, 1e-3);
    EXPECT_LT(axis_misalignment(f.angle, 1, 1), 1e-6);
}

TEST(VProbModelMVarGaussDerived, EllipseMatchesNumpyEigenDecomposition)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::vector<VProbModelMVarGauss> gs;
    for (unsigned seed = 20; seed < 28; ++seed)
        gs.push_back(random_gauss(2, seed));
    // A fixed case with negative correlation and a mean off the origin; its determinant 5 * 2 -
    // 2.5^2 = 3.75 is positive.
    gs.push_back(VProbModelMVarGauss(make(2, 1, {-4, 7}), make(2, 2, {5, -2.5, -2.5, 2})));
    std::vector<VArray> covs;
    for (const VProbModelMVarGauss& g : gs)
        covs.push_back(g.inq_covariance());
    // eigh returns eigenvalues in ascending order, so w is reversed to put the larger axis first,
    // and column 1 of v is the direction of that axis. Each covariance yields two rows, at 2 * i
    // and 2 * i + 1.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
for C in A:
    w, v = np.linalg.eigh(C)
    out(np.sqrt(w[::-1]), v[:, 1])
)",
                                                            covs);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2 * gs.size());
    for (size_t i = 0; i < gs.size(); ++i) {
        SCOPED_TRACE(i);
        const VEllipse e = gs[i].inq_2d_gauss_as_ellipse();
        const std::vector<double>& axes = ref.rows[2 * i];
        const std::vector<double>& lead = ref.rows[2 * i + 1];
        // The decomposition runs in single precision.
        EXPECT_NEAR(e.axis_a, axes[0], 2e-6 * axes[0]);
        // This limit also scales with the larger axis, since rounding in the small eigenvalue
        // depends on the size of the whole matrix.
        EXPECT_NEAR(e.axis_b, axes[1], 2e-6 * axes[0]);
        EXPECT_GE(e.axis_a, e.axis_b);
        EXPECT_LT(axis_misalignment(e.angle, lead[0], lead[1]), 1e-5);
        EXPECT_EQ(e.centre.x, gs[i].inq_mean().inq_data_ptr()[0]);
        EXPECT_EQ(e.centre.y, gs[i].inq_mean().inq_data_ptr()[1]);
    }
}

TEST(VProbModelMVarGaussDerived, EllipseRefusals)
{
    // Refusals are compared with a default-built ellipse.
    const VEllipse neutral;
    const VProbModelMVarGauss three = random_gauss(3, 4);
    const VProbModelMVarGauss nan_cov(make(2, 1, {0, 0}), make(2, 2, {1, NAN, NAN, 1}));
    const VProbModelMVarGauss inf_mean(make(2, 1, {INFINITY, 0}), make(2, 2, {1, 0, 0, 1}));
    // The eigenvalues are 3 and -1, and a negative one has no real root. An eigenvalue of 0 is
    // accepted, as the flat ellipse above shows.
    const VProbModelMVarGauss indefinite(make(2, 1, {0, 0}), make(2, 2, {1, 2, 2, 1}));
    Messages m;
    EXPECT_TRUE(three.inq_2d_gauss_as_ellipse().inq_is_equal(neutral));
    EXPECT_TRUE(VProbModelMVarGauss().inq_2d_gauss_as_ellipse().inq_is_equal(neutral));
    EXPECT_TRUE(
        m.has("VProbModelMVarGauss::inq_2d_gauss_as_ellipse: gaussian does not have 2 dimensions\n"));
    // The count runs on through the test: two refusals here and three more below make five.
    EXPECT_EQ(m.count(), 2u);

    EXPECT_TRUE(nan_cov.inq_2d_gauss_as_ellipse().inq_is_equal(neutral));
    EXPECT_TRUE(inf_mean.inq_2d_gauss_as_ellipse().inq_is_equal(neutral));
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_2d_gauss_as_ellipse -- the mean or the covariance is not finite\n"));
    EXPECT_TRUE(indefinite.inq_2d_gauss_as_ellipse().inq_is_equal(neutral));
    EXPECT_TRUE(m.has("VProbModelMVarGauss::inq_2d_gauss_as_ellipse -- the covariance has a negative eigenvalue\n"));
    EXPECT_EQ(m.count(), 5u);
}

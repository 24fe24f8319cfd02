/*
 * Checks decompositions, solvers, matrix functions and statistics in three ways: small matrices
 * with known answers, identities such as multiplying the factors back together, and results from
 * numpy and scipy. Signs and orders that the mathematics leaves open are removed before comparing.
 * Random inputs follow a fixed seed, so adding or moving a draw changes the later matrices in that
 * test. Rejected input is expected to give a set return value, usually an empty array, and in many
 * cases a specific warning.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

namespace {

// Largest absolute difference between elements in storage order. Just the element counts are
// compared, not the shapes, so a matrix can be checked against a flat row of reference numbers.
// The loop stops at the shorter array, which keeps it within bounds when the counts differ.
double max_abs_diff(const VArray& a, const VArray& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.inq_no_elements());
    double d = 0;
    for (unsigned int i = 0; i < a.inq_no_elements() && i < b.inq_no_elements(); ++i)
        d = std::max(d, std::fabs(a.inq_data_ptr()[i] - b.inq_data_ptr()[i]));
    return d;
}

// Entries are 1 / (i + j + 1), so n = 2 gives 1, 1/2, 1/2, 1/3. At size 10 the singular values
// spread over many orders of magnitude, which strains a decomposition.
VArray hilbert(unsigned int n)
{
    VArray h(n, n);
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = 0; j < n; ++j)
            h.inq_data_ptr()[i * n + j] = 1.0 / (i + j + 1);
    return h;
}

// A = U W0 V; U's first h columns and V orthonormal; W descending, >= 0.
void check_svd(const VArray& A, double tol)
{
    // V is the factor that multiplies directly, so its rows are the right singular vectors. For a
    // 3 x 6 input h is 3, U and W are 3 x 6 and V is 6 x 6.
    const unsigned int m = A.inq_no_rows(), n = A.inq_no_cols(), h = std::min(m, n);
    VArray U, W, V;
    A.inq_svd(U, W, V);
    ASSERT_EQ(shape(U), shape(VArray::zeros_array(m, n)));
    ASSERT_EQ(shape(W), shape(VArray::zeros_array(m, n)));
    ASSERT_EQ(shape(V), shape(VArray::zeros_array(n, n)));
    for (unsigned int j = 0; j < h; ++j) {
        EXPECT_GE(W.inq_new(j, j), 0);
        if (j > 0) {
            EXPECT_LE(W.inq_new(j, j), W.inq_new(j - 1, j - 1));
        }
    }
    // The end indices are inclusive, hence h - 1. Beyond the leading h columns of W there are no
    // singular values, so this reduced product must already rebuild A.
    const VArray Uh = U.inq_cols(0, h - 1);
    const VArray Wh = W.inq_sub_array(0, h - 1, 0, h - 1);
    const VArray Vh = V.inq_rows(0, h - 1);
    EXPECT_LT(max_abs_diff(Uh * Wh * Vh, A), tol);
    EXPECT_LT(max_abs_diff(V * V.inq_transpose(), VArray::eye_array(n)), 1e-12);
    // A column of U belonging to a zero singular value has no direction fixed by A. Columns whose
    // value is at most 1e-10 of the largest are therefore left out of the orthonormality check,
    // which matters for the rank 2 input.
    for (unsigned int j = 0; j < h; ++j)
        if (W.inq_new(j, j) > 1e-10 * W.inq_new(0, 0))
            for (unsigned int k = 0; k < h; ++k)
                if (W.inq_new(k, k) > 1e-10 * W.inq_new(0, 0)) {
                    EXPECT_NEAR(U.inq_col(j).inq_dot_product(U.inq_col(k)), j == k ? 1 : 0, 1e-10);
                }
}

}  // namespace

TEST(VArrayLinalg, SvdShapes)
{
    VSRand(17);
    check_svd(VArray::randn_array(7, 4), 1e-12);
    check_svd(VArray::randn_array(5, 5), 1e-12);
    check_svd(VArray::randn_array(3, 6), 1e-12);
    check_svd(VArray::randn_array(4, 5), 1e-12);
    check_svd(VArray::randn_array(1, 5), 1e-12);
    check_svd(VArray::randn_array(5, 1), 1e-12);
    // Singular values cannot be negative, so -3 has to come out as 3 with the sign carried by U or
    // V.
    check_svd(make(1, 1, {-3}), 1e-15);
    check_svd(make(2, 2, {0, 1, 1, 0}), 1e-15);
    check_svd(make(2, 2, {1, 0, 0, 3}), 1e-15);
    check_svd(VArray::randn_array(2, 2), 1e-14);
    check_svd(hilbert(10), 1e-12);
    // Rank 2.
    const VArray r2 = VArray::randn_array(6, 2) * VArray::randn_array(2, 4);
    // A 6 x 2 times a 2 x 4 matrix has at most two independent columns, so the last two singular
    // values vanish up to rounding.
    check_svd(r2, 1e-12);

    VArray U, W, V;
    make(3, 2, {1, 2, 3, 4, 5, 6}).inq_svd(U, W, V);
    // W has the 3 x 2 shape of the input; its third row lies below the diagonal and must be
    // exactly zero.
    EXPECT_EQ(W.inq_new(2, 0), 0);
    EXPECT_EQ(W.inq_new(2, 1), 0);
    make(2, 2, {0, 1, 1, 0}).inq_svd2x2(U, W, V);
    EXPECT_NEAR(W.inq_new(0, 0), 1, 1e-15);
    EXPECT_NEAR(W.inq_new(1, 1), 1, 1e-15);
    // The diagonal 1, 3 is in ascending order, so the direct 2 x 2 routine has to swap the values
    // and their vectors.
    make(2, 2, {1, 0, 0, 3}).inq_svd2x2(U, W, V);
    EXPECT_NEAR(W.inq_new(0, 0), 3, 1e-15);
    EXPECT_NEAR(W.inq_new(1, 1), 1, 1e-15);
    visiontest::Messages m;
    // A recognisable value in U shows that rejecting the two-layer input leaves this output
    // untouched.
    U = make(1, 1, {42});
    make(2, 2, {}, 2).inq_svd(U, W, V);
    EXPECT_EQ(values(U), (std::vector<double>{42}));
    EXPECT_TRUE(m.has("VArray::inq_svd -- the matrix must be two dimensional\n"));
}

TEST(VArrayLinalg, SvdAgreesWithNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(23);
    const std::vector<VArray> inputs = {VArray::randn_array(9, 6), VArray::randn_array(4, 7), hilbert(10),
                                        VArray::randn_array(6, 2) * VArray::randn_array(2, 5), VArray::randn_array(1, 4)};
    const arraytest::NumpyResult r = arraytest::numpy_run("for a in A:\n    out(np.linalg.svd(a, compute_uv=False))\n",
                                                          inputs);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        VArray U, W, V;
        inputs[k].inq_svd(U, W, V);
        // numpy lists min(rows, columns) singular values in descending order, so the first scales
        // the tolerance for the whole row.
        const std::vector<double>& s = r.rows[k];
        for (size_t j = 0; j < s.size(); ++j)
            EXPECT_NEAR(W.inq_new(j, j), s[j], 1e-12 * s[0]) << k << " " << j;
    }
}

TEST(VArrayLinalg, LeastSquares)
{
    // 3 x 2 with the exact solution (1, 2).
    const VArray A = make(3, 2, {1, 0, 0, 1, 1, 1});
    // The equations are x0 = 1, x1 = 2 and x0 + x1 = 3; they agree, so the fit has no residual.
    const VArray x = VArray::solve_least_squares(A, make(3, 1, {1, 2, 3}));
    EXPECT_EQ(shape(x), shape(VArray::zeros_array(2, 1)));
    EXPECT_NEAR(x.inq_data_ptr()[0], 1, 1e-12);
    EXPECT_NEAR(x.inq_data_ptr()[1], 2, 1e-12);
    // The second row is twice the first, so this square system is singular. It yields a zero
    // vector of the right size, unlike the size errors below, which yield an empty array.
    const VArray zero = VArray::solve_least_squares(make(2, 2, {1, 2, 2, 4}), make(2, 1, {1, 1}));
    EXPECT_EQ(values(zero), (std::vector<double>{0, 0}));
    visiontest::Messages m;
    EXPECT_TRUE(VArray::solve_least_squares(make(2, 3, {}), make(2, 1, {})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_least squares - not enough equations for unique solution\n"));
    // The right hand side must be a column; the same three numbers laid out as a row are refused.
    EXPECT_TRUE(VArray::solve_least_squares(A, make(1, 3, {1, 2, 3})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_least squares -- matrices are not appropriate size\n"));

    // M X = Y row by row.
    VSRand(3);
    // Samples are columns: 20 points of 3 coordinates map to 20 points of 2. Each row of the
    // mapping is thus a fit of 3 unknowns to 20 equations.
    const VArray X = VArray::randn_array(3, 20);
    const VArray M0 = make(2, 3, {1, 2, 3, -1, 0, 0.5});
    const VArray M = VArray::solve_linear_mapping(X, M0 * X);
    EXPECT_LT(max_abs_diff(M, M0), 1e-10);
    EXPECT_TRUE(VArray::solve_linear_mapping(X, VArray::randn_array(2, 19)).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_linear_mapping -- data must have same number of columns before and after"));
}

TEST(VArrayLinalg, LeastSquaresAgreesWithNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(29);
    const VArray tall = VArray::randn_array(30, 4), bt = VArray::randn_array(30, 1);
    // Adding 3 to the diagonal moves the random matrix away from singular, so the comparison is
    // not dominated by conditioning.
    const VArray sq = VArray::randn_array(5, 5) + VArray::eye_array(5) * 3.0, bs = VArray::randn_array(5, 1);
    const arraytest::NumpyResult r = arraytest::numpy_run(
        "out(np.linalg.lstsq(A[0], A[1], rcond=None)[0], np.linalg.lstsq(A[2], A[3], rcond=None)[0])",
        {tall, bt, sq, bs});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(max_abs_diff(VArray::solve_least_squares(tall, bt), VArray(r.rows[0])), 1e-9);
    // The square system is held to 1e-4 against 1e-9 for the tall one; the two limits are not
    // interchangeable.
    EXPECT_LT(max_abs_diff(VArray::solve_least_squares(sq, bs), VArray(r.rows[1])), 1e-4);
}

TEST(VArrayLinalg, DirectionsProcrustesPolarQr)
{
    // The third column is zero, so the unit vector along the third axis is mapped to zero. Its
    // sign is arbitrary, hence the absolute value.
    const VArray d = VArray::solve_minimum_direction(make(3, 3, {1, 0, 0, 0, 1, 0, 1, 1, 0}));
    ASSERT_EQ(d.inq_no_rows(), 3u);
    EXPECT_NEAR(std::fabs(d.inq_data_ptr()[2]), 1, 1e-12);
    // One row fewer than columns: the null vector.
    const VArray n = VArray::solve_minimum_direction(make(2, 3, {1, 0, 0, 0, 1, 0}));
    EXPECT_NEAR(std::fabs(n.inq_data_ptr()[2]), 1, 1e-12);
    // Of the two axes the second is stretched most, by 5 against 1.
    const VArray mx = VArray::solve_maximum_direction(make(2, 2, {1, 0, 0, 5}));
    EXPECT_NEAR(std::fabs(mx.inq_data_ptr()[1]), 1, 1e-12);
    visiontest::Messages m;
    // One equation in three unknowns leaves a whole plane of solutions, so there is no single
    // direction to return.
    EXPECT_TRUE(VArray::solve_minimum_direction(make(1, 3, {1, 2, 3})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_minimum_direction -- incoming matrix does not have enough equations\n"));
    EXPECT_TRUE(VArray::solve_maximum_direction(make(2, 2, {}, 2)).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_maximum_direction -- matrix must be two dimensional\n"));

    VSRand(9);
    const VArray pts = VArray::randn_array(2, 12);
    const double t = 0.7;
    const VArray R0 = make(2, 2, {std::cos(t), -std::sin(t), std::sin(t), std::cos(t)});
    // The first argument is the source and the second the target: the result R satisfies R * pts =
    // target, with points as columns.
    EXPECT_LT(max_abs_diff(VArray::solve_orthogonal_procrustes(pts, R0 * pts), R0), 1e-12);
    const VArray mirror = make(2, 2, {1, 0, 0, -1});
    // A reflection must be returned as such. A solver confined to rotations would give determinant
    // 1 here.
    EXPECT_NEAR(VArray::solve_orthogonal_procrustes(pts, mirror * pts).inq_det(), -1, 1e-12);
    const VArray pts3 = VArray::randn_array(3, 12);
    const VArray R3 = make(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_LT(max_abs_diff(VArray::solve_orthogonal_procrustes(pts3, R3 * pts3), R3), 1e-12);

    const VArray A = VArray::randn_array(4, 4);
    VArray P;
    // The order is orthogonal factor first, then the symmetric one, A = R * P. The second is
    // passed out through the pointer, which may be null, as a later test does.
    const VArray R = A.inq_polar_decomposition(&P);
    EXPECT_LT(max_abs_diff(R * P, A), 1e-12);
    EXPECT_LT(max_abs_diff(R * R.inq_transpose(), VArray::eye_array(4)), 1e-12);
    EXPECT_LT(max_abs_diff(P, P.inq_transpose()), 1e-12);
    VArray Rq;
    const VArray Q = A.inq_qr_decomposition(&Rq);
    EXPECT_LT(max_abs_diff(Q * Q.inq_transpose(), VArray::eye_array(4)), 1e-12);
    // Elements below the diagonal must be exactly zero, not merely small from rounding.
    for (unsigned int i = 1; i < 4; ++i)
        for (unsigned int j = 0; j < i; ++j)
            EXPECT_EQ(Rq.inq_new(i, j), 0);
    // A P = Q R for some column permutation P: the columns of Q R are A's.
    const VArray QR = Q * Rq;
    for (unsigned int c = 0; c < 4; ++c) {
        double best = 1e9;
        for (unsigned int k = 0; k < 4; ++k)
            best = std::min(best, max_abs_diff(QR.inq_col(c), A.inq_col(k)));
        EXPECT_LT(best, 1e-12);
    }
}

TEST(VArrayLinalg, ReferencesFromScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(31);
    const VArray A = VArray::randn_array(4, 4) * 0.3;
    // A times its transpose has no negative eigenvalues, so adding the identity makes them all at
    // least 1. Both the real logarithm and the symmetric positive definite determinant need that.
    const VArray spd = A * A.inq_transpose() + VArray::eye_array(4);
    VArray pts = VArray::randn_array(3, 10);
    // The small noise means no rotation fits exactly, so the solvers must agree on the best one
    // and not just on an exact answer.
    const VArray rotated = make(3, 3, {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6}) * pts + VArray::randn_array(3, 10) * 0.01;
    // scipy wants points as rows and returns the transposed mapping, hence the transposes around
    // orthogonal_procrustes. eigh sorts ascending with vectors in columns; reversing and
    // transposing gives largest first with vectors in rows.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import scipy.linalg as sl
a, spd, p, q = A
out(sl.expm(a), sl.logm(spd), sl.polar(a, side='right')[0], sl.orthogonal_procrustes(p.T, q.T)[0].T)
w, v = np.linalg.eigh(spd)
out(w[::-1], v[:, ::-1].T, np.linalg.slogdet(a)[1], np.linalg.slogdet(spd)[1], np.linalg.det(a))
)",
                                                          {A, spd, pts, rotated});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 9u);
    EXPECT_LT(max_abs_diff(A.inq_matrix_exp(), VArray(r.rows[0])), 1e-10);
    EXPECT_LT(max_abs_diff(spd.inq_matrix_log(), VArray(r.rows[1])), 1e-10);
    EXPECT_LT(max_abs_diff(A.inq_polar_decomposition(nullptr), VArray(r.rows[2])), 1e-10);
    EXPECT_LT(max_abs_diff(VArray::solve_orthogonal_procrustes(pts, rotated), VArray(r.rows[3])), 1e-10);
    VArray values_out;
    // A count of 0 asks for all the eigenvectors, four rows here.
    const VArray vecs = spd.inq_eigenvectors(&values_out, 0);
    EXPECT_LT(max_abs_diff(values_out, VArray(r.rows[4])), 1e-4);
    for (unsigned int k = 0; k < 4; ++k) {
        // Row 5 of the reference is the 4 x 4 vector matrix flattened, so vector k occupies
        // numbers 4k to 4k + 3.
        const VArray want = VArray(std::vector<double>(r.rows[5].begin() + 4 * k, r.rows[5].begin() + 4 * k + 4));
        const double dot = vecs.inq_row(k).inq_dot_product(want);
        // An eigenvector and its negative are equally valid; for unit vectors both give a dot
        // product of magnitude 1.
        EXPECT_NEAR(std::fabs(dot), 1, 1e-4);
    }
    EXPECT_NEAR(A.inq_log_det(), r.rows[6][0], 1e-10);
    EXPECT_NEAR(spd.inq_log_det_sym_pos_def(), r.rows[7][0], 1e-10);
    // At this size the expected determinant is the magnitude without its sign, so the reference is
    // made absolute as well.
    EXPECT_NEAR(A.inq_det(), std::fabs(r.rows[8][0]), 1e-10);
}

// 2 x 2 logarithms from the identity out to rotations of 3 rad, scaled,
// sheared and with real eigenvalues, against scipy.linalg.logm.
TEST(VArrayLinalg, TwoByTwoLogarithmsMatchScipyFromTheIdentityToThreeRadians)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::vector<VArray> ms;
    // The logarithm of this matrix has ln(s) on the diagonal and -t and t beside it. With t = 3
    // and s = 1 that is 0, -3, 3, 0. Angles stay below pi, where this principal value is unique.
    auto rotation = [](double t, double s) { return make(2, 2, {s * std::cos(t), -s * std::sin(t), s * std::sin(t), s * std::cos(t)}); };
    ms.push_back(VArray::eye_array(2));
    // These shrink towards the identity, where a closed formula divides one tiny quantity by
    // another and loses digits easily.
    for (double e : {1e-12, 1e-8, 1e-5, 1e-3, 0.05, 0.2, 0.39})
        ms.push_back(make(2, 2, {1 + e, 0.5 * e, -0.3 * e, 1 - 0.7 * e}));
    for (double t : {1e-9, 1e-4, 0.01, 0.3, 1.0, 1.5, 2.0, 2.5, 2.9, 3.0, -3.0, -1.2})
        for (double s : {1.0, 0.7, 1.8})
            ms.push_back(rotation(t, s));
    ms.push_back(make(2, 2, {1, 0.4, 0, 1}));      // shear: one repeated eigenvalue
    ms.push_back(make(2, 2, {2, 1, 0.5, 3}));      // real distinct eigenvalues
    ms.push_back(make(2, 2, {1e-3, 0, 0, 5e2}));   // far apart
    ms.push_back(make(2, 2, {1.2, 0.9, -0.2, 0.8})); // complex pair near a double root
    ms.push_back(rotation(1.0, 1.0) * make(2, 2, {1.5, 0.3, 0, 0.8}));
    // Each matrix becomes one row of four numbers, so the whole list travels as a single array and
    // Python reshapes the rows back.
    VArray stacked(static_cast<unsigned int>(ms.size()), 4);
    for (size_t k = 0; k < ms.size(); ++k)
        for (unsigned int i = 0; i < 4; ++i)
            *stacked.inq_data_ptr(static_cast<unsigned int>(k), i) = ms[k].inq_data_ptr()[i];
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import scipy.linalg as sl
for m in A[0]:
    out(np.real(sl.logm(m.reshape(2, 2))))
)",
                                                          {stacked});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), ms.size());
    for (size_t k = 0; k < ms.size(); ++k) {
        SCOPED_TRACE(k);
        const VArray want = make(2, 2, {r.rows[k][0], r.rows[k][1], r.rows[k][2], r.rows[k][3]});
        const VArray got = ms[k].inq_matrix_log();
        EXPECT_LT(max_abs_diff(got, want), 1e-10) << values(got)[0] << " " << values(want)[0];
        double closed[4];
        // The static routine works on four plain doubles in row order. Its output must equal that
        // of the member function bit for bit, so both need to stay on the same calculation.
        ASSERT_TRUE(VArray::matrix_log_2x2(ms[k].inq_data_ptr(), closed));
        EXPECT_EQ(std::vector<double>(closed, closed + 4), values(got));
        // And back through the exponential.
        double size = 1;
        for (double v : values(ms[k]))
            size = std::max(size, std::fabs(v));
        // The limit grows with the largest entry but never drops below 1e-12; for the matrix
        // holding 500 it is 5e-10.
        EXPECT_LT(max_abs_diff(got.inq_matrix_exp(), ms[k]), 1e-12 * size);
    }
    // Matrices without a real logarithm: a negative eigenvalue, a singular
    // one, a half turn, values not finite.
    double out[4] = {7, 7, 7, 7};
    for (const std::vector<double>& m : std::vector<std::vector<double>>{
             {-1, 0, 0, 2}, {1, 2, 2, 4}, {-1, 0, 0, -1}, {2, 0.5, 0, -3}, {std::nan(""), 0, 0, 1}}) {
        EXPECT_FALSE(VArray::matrix_log_2x2(m.data(), out));
        // On failure the output keeps the 7 it was filled with, so a caller's buffer is not partly
        // overwritten.
        EXPECT_EQ(out[0], 7.0);
    }
}

// Sparse least squares, square and over-determined, against
// scipy.sparse.linalg.lsqr run to full precision; systems it cannot solve
// give an empty array with a warning.
TEST(VArrayLinalg, SparseLeastSquaresMatchScipyLsqr)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(57);
    // About one element in six kept, and a diagonal that keeps the square
    // system and the columns well conditioned.
    auto sparse_matrix = [](unsigned int rows, unsigned int cols) {
        VArray a = VArray::randn_array(rows, cols);
        const VArray keep = VArray::rand_array(rows, cols);
        for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
            if (keep.inq_data_ptr()[i] > 1.0 / 6)
                a.inq_data_ptr()[i] = 0;
        for (unsigned int i = 0; i < std::min(rows, cols); ++i)
            *a.inq_data_ptr(i, i) += 4.0;
        return a;
    };
    // The boosted diagonal covers min(rows, columns) elements, so in the 45 x 12 matrix every
    // column has one strong entry in the first twelve rows.
    const VArray square = sparse_matrix(30, 30), tall = sparse_matrix(45, 12);
    const VArray bs = VArray::randn_array(30, 1), bt = VArray::randn_array(45, 1) * 3.0;
    // The tiny tolerances and the large iteration limit keep lsqr from stopping early, as its
    // defaults would be too coarse for a 1e-9 comparison.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import scipy.sparse as sp
import scipy.sparse.linalg as sl
for a, b in ((A[0], A[1]), (A[2], A[3])):
    x = sl.lsqr(sp.csr_matrix(a), b.ravel(), atol=1e-16, btol=1e-16, conlim=1e20, iter_lim=100000)[0]
    out(x)
)",
                                                          {square, bs, tall, bt});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    const VArray xs = VArray::solve_least_squares_sparse(square, bs);
    const VArray xt = VArray::solve_least_squares_sparse(tall, bt);
    ASSERT_EQ(shape(xs), shape(VArray(30, 1)));
    ASSERT_EQ(shape(xt), shape(VArray(12, 1)));
    for (const auto& [x, want] : {std::make_pair(&xs, &r.rows[0]), std::make_pair(&xt, &r.rows[1])}) {
        // The tolerance is relative to the largest reference component, so small components are
        // not held to their own scale.
        double scale = 0;
        for (double v : *want)
            scale = std::max(scale, std::fabs(v));
        for (unsigned int i = 0; i < x->inq_no_elements(); ++i)
            EXPECT_NEAR(x->inq_data_ptr()[i], (*want)[i], 1e-9 * scale) << i;
    }
    // The over-determined residual is orthogonal to the columns.
    const VArray residual = tall * xt - bt;
    // This condition defines the least squares minimum, so it tests the solution without relying
    // on scipy.
    const VArray normal = tall.inq_transpose() * residual;
    for (unsigned int i = 0; i < 12; ++i)
        EXPECT_NEAR(normal.inq_data_ptr()[i], 0.0, 1e-9);

    visiontest::Messages m;
    EXPECT_TRUE(VArray::solve_least_squares_sparse(square, VArray::randn_array(29, 1)).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_least_squares_sparse -- the right hand side does not match the number of "
                      "equations\n"));
    // Transposed, the tall matrix has 12 equations for 45 unknowns.
    EXPECT_TRUE(VArray::solve_least_squares_sparse(tall.inq_transpose(), VArray::randn_array(12, 1)).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::solve_least_squares_sparse -- not enough equations for a unique solution\n"));
    EXPECT_TRUE(VArray::solve_least_squares_sparse(VArray(), VArray()).inq_is_empty());
    // Singular: a zero column, square and tall.
    VArray singular = square, thin = tall;
    // A zero column leaves its unknown undetermined. Unlike the dense solver on a singular square
    // system, the sparse one returns an empty array.
    for (unsigned int i = 0; i < 30; ++i)
        *singular.inq_data_ptr(i, 7) = 0;
    for (unsigned int i = 0; i < 45; ++i)
        *thin.inq_data_ptr(i, 3) = 0;
    EXPECT_TRUE(VArray::solve_least_squares_sparse(singular, bs).inq_is_empty());
    EXPECT_TRUE(VArray::solve_least_squares_sparse(thin, bt).inq_is_empty());
}

TEST(VArrayLinalg, DeterminantsEigenvectorsAndSeries)
{
    EXPECT_EQ(make(2, 2, {1, 2, 3, 4}).inq_det(), -2);
    // The true determinant is -1 but 1 is expected, whereas the 2 x 2 case above keeps its sign: 1
    // * 4 - 2 * 3 = -2.
    EXPECT_NEAR(make(3, 3, {-1, 0, 0, 0, 1, 0, 0, 0, 1}).inq_det(), 1, 1e-14);
    visiontest::Messages m;
    EXPECT_EQ(make(2, 3, {}).inq_det(), 0);
    EXPECT_TRUE(m.has("VArray::inq_det -- cannot compute determinant of non-square matrix\n"));
    EXPECT_NEAR(make(2, 2, {4, 0, 0, 9}).inq_log_det_sym_pos_def(), std::log(36.0), 1e-14);
    // The eigenvalues are 3 and -1, so the matrix is not positive definite and the function
    // answers 0. That is also the result for a determinant of 1, so 0 alone does not signal
    // failure.
    EXPECT_EQ(make(2, 2, {1, 2, 2, 1}).inq_log_det_sym_pos_def(), 0);
    EXPECT_EQ(make(1, 1, {5}).inq_log_det(), std::log(5.0));
    EXPECT_EQ(make(2, 3, {1, 0, 0, 0, 1, 0}).inq_log_det(), -std::numeric_limits<double>::infinity());

    VArray vals;
    // Asking for one vector gives the one with the largest eigenvalue, 5, along the second axis;
    // the value output shrinks to match.
    const VArray v = make(2, 2, {1, 0, 0, 5}).inq_eigenvectors(&vals, 1);
    EXPECT_EQ(shape(v), shape(VArray::zeros_array(1, 2)));
    EXPECT_NEAR(std::fabs(v.inq_data_ptr()[1]), 1, 1e-6);
    EXPECT_NEAR(v.inq_data_ptr()[0], 0, 1e-6);
    EXPECT_EQ(values(vals), (std::vector<double>{5}));
    EXPECT_TRUE(make(2, 2, {1, 0, 0, 5}).inq_eigenvectors(3).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::eigenvectors -- asking for more eigenvectors than rows/columns of matrix\n"));
    EXPECT_TRUE(make(2, 3, {}).inq_eigenvectors(1).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::eigenvectors -- array must be two dimensional and square\n"));

    // Near the identity the logarithm is exact too, not the truncated
    // series (which is 1e-4 off here).
    const VArray near = make(2, 2, {1.1, 0, 0, 0.9});
    EXPECT_NEAR(near.inq_matrix_log().inq_data_ptr()[0], std::log(1.1), 1e-15);
    EXPECT_NEAR(near.inq_matrix_log().inq_data_ptr()[3], std::log(0.9), 1e-15);
    EXPECT_GT(std::fabs(near.inq_approximate_matrix_log(5).inq_data_ptr()[0] - std::log(1.1)), 1e-8);
    const VArray far = make(2, 2, {2, 0, 0, 3}).inq_matrix_log();
    EXPECT_NEAR(far.inq_data_ptr()[0], std::log(2.0), 1e-14);
    EXPECT_NEAR(far.inq_data_ptr()[3], std::log(3.0), 1e-14);
    // The square of this matrix is zero, so the series ends after the identity and the matrix
    // itself.
    EXPECT_EQ(values(make(2, 2, {0, 1, 0, 0}).inq_approximate_matrix_exp(3)), (std::vector<double>{1, 1, 0, 1}));
    // The argument is the highest power kept: 1 + 1 + 1/2 + 1/6 for 3.
    EXPECT_NEAR(VArray::eye_array(2).inq_approximate_matrix_exp(3).inq_data_ptr()[0], 1 + 1 + 0.5 + 1.0 / 6, 1e-15);
    // With argument 0 the logarithm series is just the matrix minus the identity.
    EXPECT_EQ(values(make(2, 2, {3, 1, 2, 5}).inq_approximate_matrix_log(0)), (std::vector<double>{2, 1, 2, 4}));
    VArray added = make(1, 2, {1, 2});
    added.add(make(1, 2, {10, 20}), 0.5);
    // The second argument scales what is added: 1 + 0.5 * 10 = 6 and 2 + 0.5 * 20 = 12.
    EXPECT_EQ(values(added), (std::vector<double>{6, 12}));

    const VArray inv = make(2, 2, {4, 7, 2, 6}).inq_inverse_z();
    EXPECT_LT(max_abs_diff(inv * make(2, 2, {4, 7, 2, 6}), VArray::eye_array(2)), 1e-14);
    VArray z = make(2, 2, {4, 7, 2, 6});
    EXPECT_TRUE(z.invert_z());
    EXPECT_TRUE(make(2, 3, {}).inq_inverse_z().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::invert - matrix must be square\n"));
    EXPECT_TRUE(make(2, 2, {}, 2).inq_inverse_z().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::invert - can only invert matrices of two dimensions\n"));
    EXPECT_LT(max_abs_diff(make(2, 2, {4, 7, 2, 6}).inq_inverse(), inv), 1e-14);
}

TEST(VArrayLinalg, QuadraticFormsCovarianceCorrelation)
{
    const VArray X = make(2, 3, {1, 2, 3, 4, 5, 6});
    // With the identity in the middle, each result is the squared length of a column: 1 + 16 = 17,
    // 4 + 25 = 29, 9 + 36 = 45. Just these per-column products are returned, not the full 3 x 3
    // matrix.
    EXPECT_EQ(values(VArray::quadratic_product_array(X, VArray::eye_array(2), X)), (std::vector<double>{17, 29, 45}));
    visiontest::Messages m;
    EXPECT_TRUE(VArray::quadratic_product_array(X, VArray::eye_array(3), X).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::quadratic product array -- the dimensions of the arguments are incompatible\n"));
    // Rows are variables and columns are samples. The sum of squares in the first row is 2 and is
    // divided by the sample count 2, giving 1; dividing by count - 1 would give 2.
    EXPECT_EQ(values(make(2, 2, {1, -1, 2, -2}).inq_covariance()), (std::vector<double>{1, 2, 2, 4}));
    EXPECT_TRUE(VArray().inq_covariance().inq_is_empty());
    const VArray B = make(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(values(X.inq_premultiply_by_transpose_of(make(2, 2, {1, 0, 0, 1}))), values(X));
    // The argument is transposed and goes on the left, so a column of ones adds the two rows: 1 +
    // 2, 3 + 4, 5 + 6.
    EXPECT_EQ(values(B.inq_transpose().inq_premultiply_by_transpose_of(make(2, 1, {1, 1}))),
              (std::vector<double>{3, 7, 11}));
    EXPECT_EQ(values(X.inq_transpose()), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(shape(make(1, 2, {1, 2, 3, 4}, 2).inq_transpose()), (std::vector<unsigned int>{1, 2, 2, 1, 1}));
}

TEST(VArrayLinalg, CorrelationMatrixIsSymmetricAndThreadIndependent)
{
    VSRand(6);
    const VArray data = VArray::randn_array(9, 40);
    const VArray mean = data.inq_mean(1);
    // The factor turns a variance divided by 40 into one divided by 39. The deviations passed in
    // must use the same divisor as the correlation code, or the diagonal would miss 1.
    const VArray std = data.inq_var(1) * (40.0 / 39.0);
    VArray s = std;
    s.sqrt_pointwise();
    // The thread setting outlives this test, so it is saved here and restored before the checks.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArray one = data.inq_correlation_matrix(mean, s);
    omp_set_num_threads(8);
    const VArray eight = data.inq_correlation_matrix(mean, s);
    omp_set_num_threads(before);
    // Exact equality is intended: the way work is split between threads must not alter even the
    // last bit of a sum.
    EXPECT_EQ(values(one), values(eight));
    EXPECT_EQ(values(one), values(one.inq_transpose()));
    // The numpy requirement comes this late so that the thread and symmetry checks run without
    // Python too.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const arraytest::NumpyResult r = arraytest::numpy_run("out(np.corrcoef(A[0]))", {data});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(max_abs_diff(one, VArray(r.rows[0])), 1e-12);
}

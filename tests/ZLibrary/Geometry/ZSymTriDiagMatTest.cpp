/*
 * Checks the reduction of a symmetric matrix A to tridiagonal form, A = Q T Q^T, and the QL
 * iteration that turns T into eigenvalues and eigenvectors. Two plain-loop references do the same
 * work: literal_reduction yields diagonal, off-diagonal and transform, and literal_ql carries on
 * from a reduced ZSymTriDiagMat. Library results must equal theirs bit for bit, so the order of
 * operations counts and an algebraically equal rewrite can fail. Further tests compare with Eigen
 * and try empty, 1 x 1, tiny, NaN and non-square input.
 */
#include "ZLibrary/Geometry/ZSymTriDiagMat.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Geometry/ZMatrixKernels.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_symmetric;
using mattest::same_bits;
using mattest::to_eigen;

namespace {

// Q^T A Q rebuilt from the diagonal and off-diagonal.
ZMatrix tridiagonal(ZSymTriDiagMat const& t)
{
    int n = t.inq_diagonal().inq_size();
    ZMatrix m(n, n);
    for (int i = 0; i < n; ++i) {
        m(i, i) = t.inq_diagonal()[i];
        if (i > 0) {
            // Entry i of the off-diagonal couples rows i - 1 and i, so entry 0 has no partner and
            // is not read.
            m(i, i - 1) = t.inq_off_diagonal()[i];
            m(i - 1, i) = t.inq_off_diagonal()[i];
        }
    }
    return m;
}

// The reduction written out directly, element by element, as the reference
// for the optimised library loops: both must give the same bits.
void literal_reduction(ZMatrix const& a, bool with_transform, ZMatrix& z, ZVector& d, ZVector& e)
{
    // Householder reflections run from the last row up, then a second pass runs from row 0 down to
    // read the diagonal and, if asked, build the transform. Between the two, d[i] holds the h of
    // reflection i, not the diagonal.
    int n = a.inq_rows();
    z = a;
    d = ZVector(n);
    e = ZVector(n);
    if (n >= 2) {
        for (int i = n - 1; i >= 1; --i) {
            int l = i - 1;
            double h = 0.0;
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(z(i, k));
            // A row of zeros needs no reflection. h stays 0 and goes into d[i], which makes the
            // transform pass skip this row.
            if (scale == 0.0) {
                e[i] = z(i, l);
            } else {
                // Scaling keeps the squares in h clear of overflow. For a row (3, 4) the scale is
                // 7 and h becomes 9/49 + 16/49 = 25/49.
                for (int k = 0; k <= l; ++k) {
                    z(i, k) /= scale;
                    h += z(i, k) * z(i, k);
                }
                double f = z(i, l);
                // g gets the sign opposite to f, so f - g cannot cancel. For the row (3, 4), f =
                // 4/7 and g = -5/7, giving e[i] = -5, h = 45/49 and a last element of 9/7.
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                z(i, l) = f - g;
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    // Row i now holds the Householder vector u, and column i keeps u / h for the
                    // transform pass. The upper triangle is free for that because the sums below
                    // read the lower one.
                    z(j, i) = z(i, j) / h;
                    g = 0.0;
                    for (int k = 0; k <= j; ++k)
                        g += z(j, k) * z(i, k);
                    for (int k = j + 1; k <= l; ++k)
                        g += z(k, j) * z(i, k);
                    // The entries e[0..l] are scratch here; they get their final values when the
                    // smaller rows are handled.
                    e[j] = g / h;
                    f += e[j] * z(i, j);
                }
                double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = z(i, j);
                    // Subtracts u q^T + q u^T from the lower triangle, with q = A u / h - hh u.
                    // Correcting e[j] in the same loop works because the inner loop stops at k = j
                    // and needs no later entry.
                    e[j] = g = e[j] - hh * f;
                    for (int k = 0; k <= j; ++k)
                        z(j, k) -= f * e[k] + g * z(i, k);
                }
            }
            d[i] = h;
        }
    }
    if (n > 0) {
        d[0] = 0.0;
        e[0] = 0.0;
    }
    for (int i = 0; i < n; ++i) {
        if (with_transform) {
            // Applies reflection i to the leading i x i block, with u taken from row i and u / h
            // from column i. That block must already hold the smaller reflections, hence the
            // ascending order.
            if (d[i] != 0.0 && i > 0) {
                for (int j = 0; j < i; ++j) {
                    double g = 0.0;
                    for (int k = 0; k < i; ++k)
                        g += z(i, k) * z(k, j);
                    for (int k = 0; k < i; ++k)
                        z(k, j) -= g * z(k, i);
                }
            }
            // The diagonal is read before its place is overwritten; row and column i then become
            // those of the identity, ready for the next larger block.
            d[i] = z(i, i);
            z(i, i) = 1.0;
            for (int j = 0; j < i; ++j) {
                z(j, i) = 0.0;
                z(i, j) = 0.0;
            }
        } else {
            d[i] = z(i, i);
        }
    }
}

// The QL iterations written out on the columns of the transform, as the
// reference for the library's rotations of rows of its transpose.
void literal_ql(ZSymTriDiagMat const& t, ZMatrix& z, ZVector& dd)
{
    // t must carry its transform, because z starts from it and gathers the rotations. Nothing
    // limits the iterations here, so pass only matrices on which QL converges.
    int n = t.inq_diagonal().inq_size();
    dd = t.inq_diagonal();
    ZVector ee(n);
    for (int i = 1; i < n; ++i)
        ee[i - 1] = t.inq_off_diagonal()[i];
    z = t.inq_transform();
    for (int l = 0; l < n; ++l) {
        for (;;) {
            // Finds the first negligible coupling at or after l, which closes the block l..m. When
            // m == l, dd[l] is finished.
            int m = l;
            for (; m < n - 1; ++m)
                if (std::fabs(ee[m]) < 1e-30) {
                    ee[m] = 0.0;
                    break;
                }
            if (m == l)
                break;
            double g = (dd[l + 1] - dd[l]) / (2.0 * ee[l]);
            double ag = std::fabs(g);
            double r = ag > 1.0 ? ag * std::sqrt(1.0 + (1.0 / ag) * (1.0 / ag))
                                : std::sqrt(1.0 + ag * ag);
            // r is at least 1 and takes the sign of g, so the denominator stays away from zero.
            // With dd = (2, 2) and ee[0] = 1, g goes from 0 to 0 + 1 / (0 + 1) = 1, and the sweep
            // ends with dd = (1, 3).
            g = dd[m] - dd[l] + ee[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0, c = 1.0, p = 0.0;
            bool restarted = false;
            for (int i = m - 1; i >= l; --i) {
                double f = s * ee[i];
                double b = c * ee[i];
                double af = std::fabs(f), agg = std::fabs(g);
                // This is sqrt(f^2 + g^2) with the larger magnitude factored out, so that large
                // values do not overflow when squared.
                if (af > agg)
                    r = af * std::sqrt(1.0 + (agg / af) * (agg / af));
                else if (agg == 0.0)
                    r = 0.0;
                else
                    r = agg * std::sqrt(1.0 + (af / agg) * (af / agg));
                ee[i + 1] = r;
                // The rotation has vanished, so the sweep stops: the pending p is taken off, the
                // coupling at m cleared and the search for a split repeated. The flag is needed
                // because break leaves just the inner loop, and the updates that close a full
                // sweep must not run.
                if (std::fabs(r) < 1e-30) {
                    dd[i + 1] -= p;
                    ee[m] = 0.0;
                    restarted = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = dd[i + 1] - p;
                r = (dd[i] - g) * s + 2.0 * c * b;
                p = s * r;
                dd[i + 1] = g + p;
                g = c * r - b;
                for (int k = 0; k < n; ++k) {
                    // Column i + 1 is overwritten before column i needs its old value.
                    double tk = z(k, i + 1);
                    z(k, i + 1) = s * z(k, i) + c * tk;
                    z(k, i) = c * z(k, i) - s * tk;
                }
            }
            if (restarted)
                continue;
            dd[l] -= p;
            ee[l] = g;
            // The first rotation of the sweep wrote its r into ee[m], outside the block, so it is
            // cleared again.
            ee[m] = 0.0;
        }
    }
}

std::vector<double> sorted(ZVector const& v)
{
    // QL leaves the eigenvalues in no fixed order, so comparisons with known values sort a copy.
    std::vector<double> s(v.inq_data(), v.inq_data() + v.inq_size());
    std::sort(s.begin(), s.end());
    return s;
}

}  // namespace

TEST(ZSymTriDiagMatTest, ReductionIsOrthogonalSimilarity)
{
    for (int n : {2, 3, 6, 25}) {
        ZMatrix a = random_symmetric(n, 70 + unsigned(n));
        ZSymTriDiagMat t(a);
        EXPECT_TRUE(t.inq_has_transform());
        ASSERT_EQ(t.inq_diagonal().inq_size(), n);
        EXPECT_EQ(t.inq_off_diagonal()[0], 0.0);
        ZMatrix const& q = t.inq_transform();
        ZMatrix qtq = q.inq_left_multiply_transpose_of(q);
        EXPECT_LT(max_diff(qtq, mattest::EMat::Identity(n, n)), 1e-13) << n;
        // Multiplying back in this order also pins the direction of the transform: Q^T T Q would
        // not give A in general.
        ZMatrix back = q * tridiagonal(t) * q.inq_transpose();
        EXPECT_LT(max_diff(back, a), 1e-13) << n;
    }
}

TEST(ZSymTriDiagMatTest, ReductionMatchesElementwiseFormulationBitForBit)
{
    for (int n : {1, 2, 3, 4, 9, 40, 97}) {
        ZMatrix a = random_symmetric(n, 800 + unsigned(n));
        if (n == 9) {
            // Rows with nothing left of the diagonal skip their step.
            for (int k = 0; k < 4; ++k) {
                a(4, k) = 0.0;
                a(k, 4) = 0.0;
            }
        }
        ZMatrix z;
        ZVector d, e;
        literal_reduction(a, true, z, d, e);
        ZSymTriDiagMat t(a);
        EXPECT_TRUE(same_bits(t.inq_diagonal(), d)) << n;
        EXPECT_TRUE(same_bits(t.inq_off_diagonal(), e)) << n;
        EXPECT_TRUE(same_bits(t.inq_transform(), z)) << n;

        // Step i of the transform pass changes only rows and columns with an index below i, whose
        // diagonal entries were read earlier. Leaving the transform out must therefore give the
        // same diagonal.
        literal_reduction(a, false, z, d, e);
        ZSymTriDiagMat dt;
        dt.createDiagOnly(a);
        EXPECT_TRUE(same_bits(dt.inq_diagonal(), d)) << n;
        EXPECT_TRUE(same_bits(dt.inq_off_diagonal(), e)) << n;
    }
}

// Sizes around the vector widths (2 and 4) and the unrolling of the row
// loops (4 rows), through the portable and the processor-specific builds
// of those loops, on teams of 1, 2 and 8 threads (the transposes around
// the rotations may run on the team). Among the matrices, ones with rows
// that have nothing left of the diagonal (their step is skipped) and ones
// with an exactly zero off-diagonal block (the QL splits there).
TEST(ZSymTriDiagMatTest, ReductionAndRotationsMatchPlainLoopsAtAwkwardSizes)
{
    // The thread count and the SIMD switch outlive this test, so both are set again at the end.
    // The checks are EXPECT, not ASSERT, so a mismatch does not return before that.
    const int before = omp_get_max_threads();
    for (bool simd : {false, true}) {
        zmatrix::set_simd_enabled(simd);
        for (int threads : {1, 2, 8}) {
            omp_set_num_threads(threads);
            for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 65, 66}) {
                // Variant 0 stays full. For n = 5, variant 2 separates rows 0..1 from rows 2..4,
                // so off-diagonal entry 2 comes out as zero. For n = 1, n / 2 is 0 and nothing is
                // cleared.
                for (int variant = 0; variant < 3; ++variant) {
                    ZMatrix a = random_symmetric(n, 900 + unsigned(n) + 1000 * unsigned(variant));
                    if (variant == 1) {
                        // Row n / 2 without anything left of the diagonal.
                        for (int k = 0; k < n / 2; ++k)
                            a(n / 2, k) = a(k, n / 2) = 0.0;
                    } else if (variant == 2) {
                        // Two blocks that do not touch.
                        for (int i = n / 2; i < n; ++i)
                            for (int k = 0; k < n / 2; ++k)
                                a(i, k) = a(k, i) = 0.0;
                    }
                    const std::string what = std::to_string(n) + " variant " +
                                             std::to_string(variant) + " simd " +
                                             std::to_string(simd) + " on " +
                                             std::to_string(threads);
                    ZMatrix z;
                    ZVector d, e;
                    literal_reduction(a, true, z, d, e);
                    ZSymTriDiagMat t(a);
                    EXPECT_TRUE(same_bits(t.inq_diagonal(), d)) << what;
                    EXPECT_TRUE(same_bits(t.inq_off_diagonal(), e)) << what;
                    EXPECT_TRUE(same_bits(t.inq_transform(), z)) << what;

                    ZMatrix want_v;
                    ZVector want_values;
                    // The reference starts from t itself, so a failure of the reduction above does
                    // not show up again as a failure of the rotations.
                    literal_ql(t, want_v, want_values);
                    ZMatrix v;
                    ZVector values;
                    t.calcEigenVectors(&v, &values);
                    EXPECT_TRUE(same_bits(values, want_values)) << what;
                    EXPECT_TRUE(same_bits(v, want_v)) << what;
                    ZVector only_values;
                    t.calcEigenValues(&only_values);
                    EXPECT_TRUE(same_bits(only_values, want_values)) << what;

                    ZMatrix zd;
                    ZVector dd, ed;
                    literal_reduction(a, false, zd, dd, ed);
                    ZSymTriDiagMat diag_only;
                    diag_only.createDiagOnly(a);
                    EXPECT_TRUE(same_bits(diag_only.inq_diagonal(), dd)) << what;
                    EXPECT_TRUE(same_bits(diag_only.inq_off_diagonal(), ed)) << what;
                }
            }
        }
    }
    omp_set_num_threads(before);
    zmatrix::set_simd_enabled(true);
}

// Fills the upper triangle with values that do not match the lower one, such as b(0, 1) = 1000,
// and expects identical bits. A caller may therefore fill just the lower half.
TEST(ZSymTriDiagMatTest, OnlyLowerTriangleIsRead)
{
    ZMatrix a = random_symmetric(7, 5);
    ZMatrix b(a);
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            b(i, j) = 1000.0 + i;
    ZSymTriDiagMat ta(a), tb(b);
    EXPECT_TRUE(same_bits(ta.inq_diagonal(), tb.inq_diagonal()));
    EXPECT_TRUE(same_bits(ta.inq_off_diagonal(), tb.inq_off_diagonal()));
    EXPECT_TRUE(same_bits(ta.inq_transform(), tb.inq_transform()));
}

TEST(ZSymTriDiagMatTest, DiagonalOnlyReductionGivesSameTridiagonal)
{
    ZMatrix a = random_symmetric(9, 4);
    ZSymTriDiagMat full(a);
    ZSymTriDiagMat diag;
    diag.createDiagOnly(a);
    EXPECT_FALSE(diag.inq_has_transform());
    EXPECT_TRUE(same_bits(full.inq_diagonal(), diag.inq_diagonal()));
    EXPECT_TRUE(same_bits(full.inq_off_diagonal(), diag.inq_off_diagonal()));
    ZVector v1, v2;
    full.calcEigenValues(&v1);
    diag.calcEigenValues(&v2);
    EXPECT_TRUE(same_bits(v1, v2));
}

TEST(ZSymTriDiagMatTest, OneByOne)
{
    ZSymTriDiagMat t(mat(1, 1, {-3.5}));
    ZMatrix v;
    ZVector values;
    t.calcEigenVectors(&v, &values);
    ASSERT_EQ(values.inq_size(), 1);
    EXPECT_EQ(values[0], -3.5);
    ASSERT_EQ(v.inq_rows(), 1);
    EXPECT_EQ(v(0, 0), 1.0);
}

TEST(ZSymTriDiagMatTest, EmptyMatrix)
{
    ZSymTriDiagMat t{ZMatrix()};
    // Starts with one element, so the size check below proves that the output is resized and not
    // just left alone.
    ZVector values{1};
    ZMatrix v;
    t.calcEigenVectors(&v, &values);
    EXPECT_EQ(values.inq_size(), 0);
    EXPECT_EQ(v.inq_rows(), 0);
}

TEST(ZSymTriDiagMatTest, EigenpairsOfRandomMatricesAgreeWithEigen)
{
    for (int n : {2, 3, 8, 31, 120}) {
        ZMatrix a = random_symmetric(n, 500 + unsigned(n));
        ZSymTriDiagMat t(a);
        ZMatrix v;
        ZVector values;
        t.calcEigenVectors(&v, &values);
        Eigen::SelfAdjointEigenSolver<mattest::EMat> ref(to_eigen(a));
        // Eigen returns its eigenvalues in ascending order, so ours are sorted to match. The pair
        // check below uses the unsorted values, since values[k] belongs to column k of v.
        std::vector<double> got = sorted(values);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(got[size_t(i)], ref.eigenvalues()(i), 1e-12) << n;
        // A v_k = lambda_k v_k, and V orthogonal.
        for (int k = 0; k < n; ++k) {
            ZVector vk = v.inq_col(k);
            ZVector av = a * vk;
            vk *= values[k];
            EXPECT_LT(max_diff(av, to_eigen(vk)), 1e-12) << n << " " << k;
        }
        EXPECT_LT(max_diff(v.inq_left_multiply_transpose_of(v), mattest::EMat::Identity(n, n)),
                  1e-12);
    }
}

TEST(ZSymTriDiagMatTest, RepeatedAndZeroEigenvalues)
{
    // Rank one: eigenvalues 3, 0, 0.
    ZMatrix a = mat(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    ZSymTriDiagMat t(a);
    ZVector values;
    t.calcEigenValues(&values);
    std::vector<double> s = sorted(values);
    EXPECT_NEAR(s[0], 0.0, 1e-14);
    EXPECT_NEAR(s[1], 0.0, 1e-14);
    EXPECT_NEAR(s[2], 3.0, 1e-14);

    // The identity has nothing left of the diagonal, so no reflection or rotation happens and the
    // values can be compared exactly.
    ZMatrix id(4, ZMatrix::ZMatrix_identity);
    ZSymTriDiagMat ti(id);
    ZMatrix v;
    ti.calcEigenVectors(&v, &values);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], 1.0);
    EXPECT_LT(max_diff(v.inq_left_multiply_transpose_of(v), mattest::EMat::Identity(4, 4)), 1e-15);
}

TEST(ZSymTriDiagMatTest, TinyCouplingSplitsEvenWithTinyDiagonal)
{
    // A coupling below 1e-30 counts as zero, however small the diagonal.
    ZMatrix a = mat(2, 2, {1e-40, 5e-31, 5e-31, 3e-40});
    ZSymTriDiagMat t(a);
    ZVector values;
    t.calcEigenValues(&values);
    ASSERT_EQ(values.inq_size(), 2);
    // A split leaves the diagonal untouched, which is why exact equality holds although the
    // coupling is far larger than the diagonal.
    EXPECT_EQ(values[0], t.inq_diagonal()[0]);
    EXPECT_EQ(values[1], t.inq_diagonal()[1]);

    // A coupling of 2e-30 does not split: the iteration moves the values.
    ZMatrix b = mat(2, 2, {0.0, 2e-30, 2e-30, 0.0});
    ZSymTriDiagMat tb(b);
    tb.calcEigenValues(&values);
    std::vector<double> s = sorted(values);
    // Had this coupling been dropped, both values would be 0, which misses 2e-30 by far more than
    // the tolerance.
    EXPECT_NEAR(s[0], -2e-30, 1e-44);
    EXPECT_NEAR(s[1], 2e-30, 1e-44);
}

TEST(ZSymTriDiagMatTest, NonConvergenceThrowsMathException)
{
    // Comparisons with NaN are false, so a NaN coupling never counts as negligible and the
    // iteration must give up by itself. The outputs still have their full size after the throw.
    double nan = std::numeric_limits<double>::quiet_NaN();
    ZMatrix a = mat(3, 3, {1, nan, 0, nan, 2, 1, 0, 1, 3});
    ZSymTriDiagMat t(a);
    ZVector values;
    ZMatrix v;
    bool thrown = false;
    try {
        t.calcEigenVectors(&v, &values);
    } catch (ZException const& e) {
        thrown = geomtest::is_exception(e, "ZMATH", 3);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(values.inq_size(), 3);
    EXPECT_EQ(v.inq_rows(), 3);
}

TEST(ZSymTriDiagMatTest, VectorsWithoutTransformAreReported)
{
    GeomWarnCapture cap;
    ZSymTriDiagMat t;
    t.createDiagOnly(mat(2, 2, {2, 1, 1, 2}));
    ZMatrix v;
    ZVector values;
    t.calcEigenVectors(&v, &values);
    // The missing transform costs a warning and leaves v empty, but the eigenvalues are still
    // computed.
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(v.inq_rows(), 0);
    std::vector<double> s = sorted(values);
    EXPECT_NEAR(s[0], 1.0, 1e-15);
    EXPECT_NEAR(s[1], 3.0, 1e-15);

    // A matrix that is not square is refused with a warning and leaves an empty result. The same
    // capture is still active, so the count goes on to 2.
    ZSymTriDiagMat wide;
    wide.create(mat(1, 2, {1, 2}));
    EXPECT_EQ(cap.count, 2);
    EXPECT_EQ(wide.inq_diagonal().inq_size(), 0);
}

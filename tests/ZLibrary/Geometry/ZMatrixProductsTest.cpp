/*
 * Checks the matrix products against a plain triple loop, mostly bit for bit, so a kernel that
 * adds its terms in another order fails even when the result is numerically close. Several tests
 * repeat the same product with different OpenMP team sizes, because the result must not depend on
 * the number of threads. Eigen gives a second, independent reference, compared within a tolerance.
 * Mismatched shapes are expected to give a zero matrix of the outer shape and one captured warning
 * per call.
 */
#include "ZLibrary/Geometry/ZMatrix.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>

#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::naive_product;
using mattest::random_matrix;
using mattest::same_bits;
using mattest::to_eigen;

namespace {

// Runs f with the thread team forced to n threads, then restores it.
template <class F>
void with_threads(int n, F f)
{
    // The team size is a process setting that outlives the call, so it is saved here; otherwise
    // later tests would run with the last size tried.
    int before = omp_get_max_threads();
    omp_set_num_threads(n);
    f();
    omp_set_num_threads(before);
}

}  // namespace

TEST(ZMatrixProductTest, SmallProduct)
{
    // Small integers are exact in double, so plain equality works: p(0, 0) is 1*7 + 2*9 + 3*11 =
    // 58.
    ZMatrix a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZMatrix b = mat(3, 2, {7, 8, 9, 10, 11, 12});
    ZMatrix p = a * b;
    ASSERT_EQ(p.inq_rows(), 2);
    ASSERT_EQ(p.inq_cols(), 2);
    EXPECT_EQ(p(0, 0), 58.0);
    EXPECT_EQ(p(0, 1), 64.0);
    EXPECT_EQ(p(1, 0), 139.0);
    EXPECT_EQ(p(1, 1), 154.0);
}

// Both sides of each threshold agree bit for bit with the plain loop,
// whatever the team size.
TEST(ZMatrixProductTest, SerialAndParallelPathsMatchPlainLoopBitForBit)
{
    struct Case
    {
        int rows, inner, cols;
    };
    const Case cases[] = {
        {32, 3, 3}, {33, 3, 3}, {33, 2, 5}, {40, 17, 9}, {100, 64, 31}, {257, 33, 1},
        // The blocked kernel: one row, one column, one inner value, shapes
        // beside the tile sizes and more than one block of k.
        {1, 5000, 1}, {5000, 1, 1}, {1, 1, 5000}, {3, 40, 37}, {61, 300, 13}, {37, 11, 25},
        // Large enough for the thread team.
        {131, 129, 127},
    };
    for (Case const& c : cases) {
        // The seeds depend on the shape alone, so a failing case gives the same numbers on the
        // next run.
        ZMatrix a = random_matrix(c.rows, c.inner, 11 + unsigned(c.rows), -1e3, 1e3);
        ZMatrix b = random_matrix(c.inner, c.cols, 29 + unsigned(c.cols), -1e-3, 1e3);
        // Computed once per shape, outside the thread loop, so all three team sizes are held to
        // the same bits.
        ZMatrix expect = naive_product(a, b);
        for (int threads : {1, 3, 8}) {
            with_threads(threads, [&] {
                EXPECT_TRUE(same_bits(a * b, expect))
                    << c.rows << "x" << c.inner << "x" << c.cols << " on " << threads;
            });
        }
    }
}

TEST(ZMatrixProductTest, AgreesWithEigen)
{
    ZMatrix a = random_matrix(70, 45, 3);
    ZMatrix b = random_matrix(45, 38, 4);
    mattest::EMat ref = to_eigen(a) * to_eigen(b);
    // Eigen may group the additions differently, which changes the last bits; hence a tolerance
    // here instead of same_bits.
    EXPECT_LT(max_diff(a * b, ref), 1e-12);
}

TEST(ZMatrixProductTest, InnerDimensionZeroGivesZeros)
{
    // A 40x0 by 0x3 product has the outer shape 40x3, and each element is an empty sum, 0.
    ZMatrix a(40, 0);
    ZMatrix b(0, 3);
    ZMatrix p = a * b;
    ASSERT_EQ(p.inq_rows(), 40);
    ASSERT_EQ(p.inq_cols(), 3);
    EXPECT_EQ(p.get_sum_of_elements(), 0.0);
    // The sum alone could hide elements that cancel, so all 40 * 3 = 120 are looked at one by one.
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(p.inq_data()[i], 0.0);
    ZMatrix f = ZMatrix(40, 0).fast_mult(ZMatrix(0, 3));
    EXPECT_EQ(f.inq_rows(), 40);
    EXPECT_EQ(f.inq_cols(), 3);
}

TEST(ZMatrixProductTest, InPlaceProductTakesNewShape)
{
    ZMatrix a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZMatrix b = mat(3, 1, {1, 0, -1});
    // The target shrinks from 2x3 to 2x1 while its old elements are still operands: 1*1 + 2*0 +
    // 3*(-1) = -2.
    a *= b;
    ASSERT_EQ(a.inq_rows(), 2);
    ASSERT_EQ(a.inq_cols(), 1);
    EXPECT_EQ(a(0, 0), -2.0);
    EXPECT_EQ(a(1, 0), -2.0);

    ZMatrix s = mat(2, 2, {1, 1, 0, 1});
    // Target and both operands are one object, so no element may be overwritten before the product
    // has finished reading it.
    s *= s;
    EXPECT_TRUE(same_bits(s, mat(2, 2, {1, 2, 0, 1})));
}

TEST(ZMatrixProductTest, MismatchedProductIsRefused)
{
    GeomWarnCapture cap;
    // Three columns meet two rows. The refused product still has the left operand's rows and the
    // right operand's columns, filled with zeros.
    ZMatrix p = mat(2, 3, {1, 2, 3, 4, 5, 6}) * mat(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(p.inq_rows(), 2);
    EXPECT_EQ(p.inq_cols(), 2);
    EXPECT_EQ(p.get_sum_of_elements(), 0.0);
    ZMatrix f = random_matrix(40, 5, 1).fast_mult(random_matrix(4, 6, 2));
    EXPECT_EQ(f.inq_rows(), 40);
    EXPECT_EQ(f.inq_cols(), 6);
    EXPECT_EQ(f.get_sum_of_elements(), 0.0);
    // One warning from operator* and one from fast_mult.
    EXPECT_EQ(cap.count, 2);
}

TEST(ZMatrixProductTest, FastProductThreshold)
{
    // 8 * 37 + 4 = 300: the ordinary product, exactly.
    ZMatrix a4 = random_matrix(37, 4, 5);
    ZMatrix b4 = random_matrix(4, 6, 6);
    EXPECT_TRUE(same_bits(a4.fast_mult(b4), a4 * b4));

    // 8 * 37 + 5 = 301: single precision.
    ZMatrix a5 = random_matrix(37, 5, 7);
    ZMatrix b5 = random_matrix(5, 6, 8);
    ZMatrix exact = a5 * b5;
    ZMatrix fast = a5.fast_mult(b5);
    ASSERT_EQ(fast.inq_rows(), 37);
    ASSERT_EQ(fast.inq_cols(), 6);
    // Close to the double result but not equal to it: the second check is what proves that the
    // single precision path ran.
    EXPECT_LT(max_diff(fast, exact), 1e-5);
    EXPECT_FALSE(same_bits(fast, exact));
    // Every element is a float.
    for (int i = 0; i < 37 * 6; ++i)
        EXPECT_EQ(fast.inq_data()[i], double(float(fast.inq_data()[i])));
}

TEST(ZMatrixProductTest, FastProductIsSinglePrecisionLoop)
{
    ZMatrix a = random_matrix(50, 20, 9);
    ZMatrix b = random_matrix(20, 7, 10);
    ZMatrix expect(50, 7);
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 7; ++j) {
            // Both factors are narrowed before they are multiplied and the running sum stays in
            // float. Summing in double and narrowing at the end would round differently and break
            // the bit comparison.
            float s = 0.0f;
            for (int k = 0; k < 20; ++k)
                s += float(a(i, k)) * float(b(k, j));
            expect(i, j) = double(s);
        }
    for (int threads : {1, 4})
        with_threads(threads, [&] { EXPECT_TRUE(same_bits(a.fast_mult(b), expect)); });
}

TEST(ZMatrixProductTest, SymmetricProducts)
{
    // For the row (1, 2), A^T A is the 2x2 outer product and A A^T is the single number 1 + 4 = 5.
    ZMatrix row = mat(1, 2, {1, 2});
    EXPECT_TRUE(same_bits(row.inq_symmetric_product_AtA(), mat(2, 2, {1, 2, 2, 4})));
    EXPECT_TRUE(same_bits(row.inq_symmetric_product_AAt(), mat(1, 1, {5})));

    ZMatrix a = random_matrix(23, 9, 12);
    ZMatrix ata = a.inq_symmetric_product_AtA();
    ZMatrix aat = a.inq_symmetric_product_AAt();
    ASSERT_EQ(ata.inq_rows(), 9);
    ASSERT_EQ(aat.inq_rows(), 23);
    // Exact equality, not a tolerance: the two triangles must hold identical values.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(ata(i, j), ata(j, i));
    for (int i = 0; i < 23; ++i)
        for (int j = 0; j < 23; ++j)
            EXPECT_EQ(aat(i, j), aat(j, i));
    mattest::EMat ea = to_eigen(a);
    EXPECT_LT(max_diff(ata, ea.transpose() * ea), 1e-12);
    EXPECT_LT(max_diff(aat, ea * ea.transpose()), 1e-12);
    // The lower triangle of A^T A sums over the rows in ascending order,
    // like the plain loop.
    EXPECT_TRUE(same_bits(ata, naive_product(a.inq_transpose(), a)));
    EXPECT_TRUE(same_bits(aat, naive_product(a, a.inq_transpose())));

    // Wider than one accumulation tile.
    ZMatrix wide = random_matrix(7, 150, 16);
    EXPECT_TRUE(same_bits(wide.inq_symmetric_product_AtA(),
                          naive_product(wide.inq_transpose(), wide)));

    // With no rows, A^T A is still 3x3 and consists of empty sums, the same as a freshly zeroed
    // matrix.
    ZMatrix empty(0, 3);
    EXPECT_TRUE(same_bits(empty.inq_symmetric_product_AtA(), ZMatrix(3, 3)));
}

TEST(ZMatrixProductTest, ProductsWithTransposes)
{
    ZMatrix a = random_matrix(8, 5, 13);
    ZMatrix b = random_matrix(6, 5, 14);
    // A B^T needs equal column counts, here 5, and takes its shape from the two row counts: 8x6.
    ZMatrix r = a.inq_right_multiply_transpose_of(b);
    ASSERT_EQ(r.inq_rows(), 8);
    ASSERT_EQ(r.inq_cols(), 6);
    EXPECT_TRUE(same_bits(r, naive_product(a, b.inq_transpose())));

    ZMatrix c = random_matrix(8, 4, 15);
    // This one is C^T A, with the argument transposed on the left. Row counts must agree, here 8,
    // and the result is 4x5.
    ZMatrix l = a.inq_left_multiply_transpose_of(c);
    ASSERT_EQ(l.inq_rows(), 4);
    ASSERT_EQ(l.inq_cols(), 5);
    EXPECT_TRUE(same_bits(l, naive_product(c.inq_transpose(), a)));

    GeomWarnCapture cap;
    EXPECT_EQ(a.inq_right_multiply_transpose_of(c).get_sum_of_elements(), 0.0);
    EXPECT_EQ(a.inq_left_multiply_transpose_of(b).get_sum_of_elements(), 0.0);
    EXPECT_EQ(cap.count, 2);
}

TEST(ZMatrixProductTest, LeftTransposedProductSameOnTeamAndAlone)
{
    // B with 17 columns and A with 5 rows runs on the team; one fewer
    // column runs alone. Both give the plain loop's values.
    for (int bcols : {16, 17, 40}) {
        for (int arows : {4, 5, 30}) {
            // Both matrices share arows because B^T A sums over the rows; 11 is just the width of
            // the result.
            ZMatrix a = random_matrix(arows, 11, 20 + unsigned(arows));
            ZMatrix b = random_matrix(arows, bcols, 40 + unsigned(bcols));
            ZMatrix expect = naive_product(b.inq_transpose(), a);
            for (int threads : {1, 6})
                with_threads(threads, [&] {
                    EXPECT_TRUE(same_bits(a.inq_left_multiply_transpose_of(b), expect))
                        << bcols << " " << arows << " " << threads;
                });
        }
    }
}

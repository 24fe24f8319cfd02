/*
 * Checks the Cholesky factorization of symmetric matrices into a lower triangle L times its
 * transpose. A ZCholesky object is filled by init or decompose, whose result tells whether the
 * matrix was accepted, and only then queried for the factor, the inverse or a solution.
 * Hand-computed 2 x 2 cases fix exact values, and random positive definite matrices are compared
 * with Eigen.
 */
#include "ZLibrary/Geometry/ZCholesky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_spd;
using mattest::same_bits;
using mattest::to_eigen;

TEST(ZCholeskyTest, FactorOfSmallMatrix)
{
    ZCholesky c;
    // Worked by hand: sqrt(4) = 2, then 2 / 2 = 1, then sqrt(3 - 1 * 1) = sqrt(2).
    ASSERT_TRUE(c.init(mat(2, 2, {4, 2, 2, 3})));
    ZMatrix const& l = c.inq_factor();
    EXPECT_EQ(l(0, 0), 2.0);
    EXPECT_EQ(l(0, 1), 0.0);
    EXPECT_EQ(l(1, 0), 1.0);
    EXPECT_EQ(l(1, 1), std::sqrt(2.0));
}

TEST(ZCholeskyTest, InverseOfSmallMatrix)
{
    ZCholesky c;
    ASSERT_TRUE(c.init(mat(2, 2, {4, 2, 2, 3})));
    ZMatrix inv = c.inq_LinvTLinv();
    // The determinant is 4 * 3 - 2 * 2 = 8, so the inverse is 3/8, -2/8 and 4/8.
    EXPECT_NEAR(inv(0, 0), 0.375, 1e-15);
    EXPECT_NEAR(inv(0, 1), -0.25, 1e-15);
    EXPECT_NEAR(inv(1, 0), -0.25, 1e-15);
    EXPECT_NEAR(inv(1, 1), 0.5, 1e-15);
    EXPECT_TRUE(same_bits(c.inq_inverse(), inv));

    // This is the inverse of L, transposed, so its zero lies below the diagonal.
    ZMatrix lt = c.inq_LinvT();
    EXPECT_EQ(lt(0, 0), 0.5);
    EXPECT_EQ(lt(1, 0), 0.0);
    EXPECT_NEAR(lt(0, 1), -0.5 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(lt(1, 1), 1.0 / std::sqrt(2.0), 1e-15);
}

TEST(ZCholeskyTest, FailuresAndTheFactorLeftBehind)
{
    ZCholesky c;
    ASSERT_TRUE(c.init(mat(2, 2, {4, 2, 2, 3})));
    // Not square: false, factor unchanged.
    EXPECT_FALSE(c.init(mat(2, 3, {1, 0, 0, 0, 1, 0})));
    EXPECT_EQ(c.inq_factor().inq_rows(), 2);
    EXPECT_EQ(c.inq_factor()(0, 0), 2.0);
    // Indefinite: false, factor 0 x 0.
    EXPECT_FALSE(c.init(mat(2, 2, {1, 2, 2, 1})));
    // The second pivot would be 1 - 2 * 2 = -3. The earlier factor is gone after this failure,
    // unlike after the shape error above.
    EXPECT_EQ(c.inq_factor().inq_rows(), 0);
    EXPECT_EQ(c.inq_factor().inq_cols(), 0);

    ZCholesky d;
    EXPECT_FALSE(d.init(mat(2, 2, {0, 0, 0, 1})));  // pivot exactly 0
    EXPECT_FALSE(d.init(mat(1, 1, {-1})));
    // The second pivot is 1 - 1 * 1 = 0, and zero is refused just like a negative one.
    EXPECT_FALSE(d.init(mat(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1})));  // semi-definite
    EXPECT_TRUE(d.init(ZMatrix()));
    EXPECT_EQ(d.inq_factor().inq_rows(), 0);
}

TEST(ZCholeskyTest, NanPivotPassesAndPropagates)
{
    ZCholesky c;
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Success does not promise a finite factor: a NaN pivot is accepted and ends up in the result.
    EXPECT_TRUE(c.init(mat(2, 2, {nan, 0, 0, 1})));
    EXPECT_TRUE(std::isnan(c.inq_factor()(0, 0)));
}

TEST(ZCholeskyTest, ReadsOnlyLowerTriangle)
{
    ZCholesky a, b;
    ASSERT_TRUE(a.init(mat(2, 2, {4, 2, 2, 3})));
    // The -100 sits above the diagonal, where it must have no influence.
    ASSERT_TRUE(b.init(mat(2, 2, {4, -100, 2, 3})));
    EXPECT_TRUE(same_bits(a.inq_factor(), b.inq_factor()));
}

TEST(ZCholeskyTest, RowRangeLimitsBelowDiagonalEntries)
{
    ZMatrix s = random_spd(4, 9);
    ZCholesky full, part;
    ASSERT_TRUE(full.init(s));
    // Both row limits are inclusive and count from 0.
    ASSERT_TRUE(part.decompose(s, 2, 3));
    // Rows 2 and 3 get their below-diagonal entries; rows 0 and 1 do not.
    EXPECT_EQ(part.inq_factor()(1, 0), 0.0);
    EXPECT_NE(part.inq_factor()(2, 0), 0.0);
    EXPECT_EQ(part.inq_factor()(0, 0), full.inq_factor()(0, 0));
    // A last row beyond the matrix is held to its end.
    ZCholesky clipped;
    ASSERT_TRUE(clipped.decompose(s, 0, 99));
    EXPECT_TRUE(same_bits(clipped.inq_factor(), full.inq_factor()));
}

TEST(ZCholeskyTest, RandomMatricesAgreeWithEigen)
{
    for (int n : {1, 3, 10, 40}) {
        ZMatrix s = random_spd(n, 50 + unsigned(n));
        ZCholesky c;
        ASSERT_TRUE(c.init(s));
        // With a positive diagonal the factor is unique, so the two results can be compared
        // directly.
        Eigen::LLT<mattest::EMat> llt(to_eigen(s));
        mattest::EMat l = llt.matrixL();
        EXPECT_LT(max_diff(c.inq_factor(), l), 1e-12) << n;
        EXPECT_LT(max_diff(c.inq_inverse(), to_eigen(s).inverse()), 1e-12) << n;
        ZMatrix inv = c.inq_inverse();
        // The inverse must be symmetric exactly, not just within rounding.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(inv(i, j), inv(j, i));
        ZVector b = mattest::random_vector(n, 3);
        // The solution vector needs its full size beforehand, because back_substitute refuses a
        // wrong size instead of resizing.
        ZVector x(n);
        ASSERT_TRUE(c.back_substitute(b, &x));
        EXPECT_LT(max_diff(x, llt.solve(to_eigen(b))), 1e-12) << n;
    }
}

TEST(ZCholeskyTest, BackSubstituteChecksSizes)
{
    ZCholesky c;
    ZVector x{5, 5};
    EXPECT_FALSE(c.back_substitute(ZVector(), &x));  // no factor
    ASSERT_TRUE(c.init(mat(2, 2, {4, 2, 2, 3})));
    EXPECT_FALSE(c.back_substitute(ZVector{1, 2, 3}, &x));
    ZVector short_x{5};
    EXPECT_FALSE(c.back_substitute(ZVector{1, 2}, &short_x));
    // Refused calls leave the output vector as it was.
    EXPECT_EQ(short_x[0], 5.0);
    EXPECT_EQ(x[0], 5.0);
    ASSERT_TRUE(c.back_substitute(ZVector{8, 7}, &x));
    // Check: 4 * 1.25 + 2 * 1.5 = 8 and 2 * 1.25 + 3 * 1.5 = 7.
    EXPECT_NEAR(x[0], 1.25, 1e-15);
    EXPECT_NEAR(x[1], 1.5, 1e-15);
}

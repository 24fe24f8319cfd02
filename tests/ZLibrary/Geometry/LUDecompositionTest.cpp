/*
 * Checks LU factorization with row exchanges, and the solve, inverse and determinant built on it.
 * Small matrices with hand-computed factors fix the pivot choice and the storage layout, while
 * random ones are compared with Eigen. The constructor does the factoring, so each later call
 * works from the stored factor, and misuse is observed through a GeomWarnCapture.
 */
#include "ZLibrary/Geometry/LUDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_matrix;
using mattest::to_eigen;

TEST(LUDecompositionTest, PermutationSwapsRows)
{
    LUDecomposition lu(mat(2, 2, {0, 1, 1, 0}));
    EXPECT_EQ(lu.inq_parity(), -1);
    // A pivot entry names the row exchanged with that row at its step, not a final permutation, so
    // both entries can be 1.
    EXPECT_EQ(lu.inq_pivot(0), 1);
    EXPECT_EQ(lu.inq_pivot(1), 1);
    EXPECT_EQ(lu.det(), -1.0);
    ZVector x = lu.backSubstitute(ZVector{2, 3});
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(x[1], 2.0);
}

TEST(LUDecompositionTest, FactorsHoldMultipliersAndUpperTriangle)
{
    // Implicit scaling: row 0 scaled by 1/4, row 1 by 1/3 -> candidates
    // 0.5 and 1, so row 1 becomes the first pivot.
    ZMatrix a = mat(2, 2, {2, 4, 3, 1});
    LUDecomposition lu(a);
    EXPECT_EQ(lu.inq_pivot(0), 1);
    ZMatrix const& f = lu.inq_factor();
    EXPECT_EQ(f(0, 0), 3.0);
    EXPECT_EQ(f(0, 1), 1.0);
    // The multiplier 2/3 is stored below the diagonal. The second pivot is 4 - 2/3 * 1 = 10/3, and
    // one row exchange makes the determinant -(3 * 10/3) = -10.
    EXPECT_DOUBLE_EQ(f(1, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(f(1, 1), 4.0 - 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(lu.det(), -10.0);
}

TEST(LUDecompositionTest, TieGoesToLaterRow)
{
    // Both rows give the candidate 1 in column 0.
    LUDecomposition lu(mat(2, 2, {1, 0.5, 2, 1.5}));
    // The candidates are 1/1 for row 0 and 2/2 for row 1.
    EXPECT_EQ(lu.inq_pivot(0), 1);
    EXPECT_EQ(lu.inq_parity(), -1);
}

TEST(LUDecompositionTest, SolvesRandomSystemsLikeEigen)
{
    for (int n : {1, 2, 5, 17, 60}) {
        // Entries lie between -1 and 1; adding 2 to the diagonal below moves the matrix away from
        // being singular.
        ZMatrix a = random_matrix(n, n, 300 + unsigned(n));
        for (int i = 0; i < n; ++i)
            a(i, i) += 2.0;
        ZVector b = mattest::random_vector(n, 77);
        LUDecomposition lu(a);
        ZVector x = lu.backSubstitute(b);
        Eigen::VectorXd ref = to_eigen(a).partialPivLu().solve(to_eigen(b));
        EXPECT_LT(max_diff(x, ref), 1e-10) << n;
        // The determinant can grow large with n, so the tolerance scales with it; the small
        // constant covers values near zero.
        EXPECT_NEAR(lu.det(), to_eigen(a).determinant(), 1e-9 * std::fabs(lu.det()) + 1e-12) << n;
        // Residual.
        EXPECT_LT(max_diff(a * x, to_eigen(b)), 1e-10) << n;
    }
}

TEST(LUDecompositionTest, LeadingZerosOfRightHandSideAreSkipped)
{
    ZMatrix a = mat(3, 3, {4, 1, 0, 1, 5, 2, 0, 2, 6});
    ZVector b{0, 0, 1};
    ZVector x = LUDecomposition(a).backSubstitute(b);
    EXPECT_LT(max_diff(a * x, to_eigen(b)), 1e-14);
}

TEST(LUDecompositionTest, SingularMatrixGivesHugeValuesWithoutFailure)
{
    LUDecomposition lu(mat(2, 2, {1, 2, 2, 4}));
    // Row 1 is twice row 0, so elimination leaves 0 as the second pivot. The factor holds 1e-20 in
    // its place, which keeps the division finite and makes the inverse very large.
    EXPECT_EQ(std::fabs(lu.inq_factor()(1, 1)), 1e-20);
    ZMatrix inv = lu.inverse();
    double biggest = 0.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(inv.inq_data()[i]));
        biggest = std::fmax(biggest, std::fabs(inv.inq_data()[i]));
    }
    EXPECT_GT(biggest, 1e19);

    // A zero row: scale 0, still no failure.
    LUDecomposition zero_row(mat(2, 2, {0, 0, 1, 1}));
    EXPECT_EQ(zero_row.det() == 0.0 || std::fabs(zero_row.det()) < 1e-19, true);
    ZMatrix zinv = zero_row.inverse();
    EXPECT_EQ(zinv.inq_rows(), 2);
}

TEST(LUDecompositionTest, InverseMatchesEigen)
{
    ZMatrix a = random_matrix(12, 12, 5);
    ZMatrix inv = LUDecomposition(a).inverse();
    EXPECT_LT(max_diff(inv, to_eigen(a).inverse()), 1e-9);
    ZMatrix id = a * inv;
    EXPECT_LT(max_diff(id, mattest::EMat::Identity(12, 12)), 1e-10);
}

TEST(LUDecompositionTest, MisuseIsReported)
{
    GeomWarnCapture cap;
    LUDecomposition wide(mat(2, 3, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(wide.inq_size(), 0);
    EXPECT_EQ(cap.count, 1);
    LUDecomposition lu(mat(2, 2, {1, 0, 0, 1}));
    ZVector x = lu.backSubstitute(ZVector{1, 2, 3});
    // A right-hand side of the wrong length gives a zero vector of the matrix's size, plus one
    // report.
    EXPECT_EQ(x.inq_size(), 2);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(cap.count, 2);
    EXPECT_EQ(cap.file, "LUDecomposition");

    // The braces matter: with parentheses this line would declare a function.
    LUDecomposition empty{ZMatrix()};
    EXPECT_EQ(empty.inverse().inq_rows(), 0);
    // The determinant of an empty matrix is the empty product, 1.
    EXPECT_EQ(empty.det(), 1.0);
}

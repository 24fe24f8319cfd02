#include "ZLibrary/Geometry/ZOrthonormalize.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ZLibrary/Geometry/ZMatrix.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_matrix;

TEST(ZOrthonormalizeTest, TwoByTwo)
{
    // Column 0 is (3, 4) of length 5, giving (0.6, 0.8). Column 1 is (1, 2): taking away its
    // projection 2.2 on column 0 leaves (-0.32, 0.24), and dividing by the length 0.4 gives (-0.8,
    // 0.6).
    ZMatrix q = ZOrthonormalize::compute(mat(2, 2, {3, 1, 4, 2}));
    ASSERT_EQ(q.inq_rows(), 2);
    ASSERT_EQ(q.inq_cols(), 2);
    EXPECT_NEAR(q(0, 0), 0.6, 1e-15);
    EXPECT_NEAR(q(1, 0), 0.8, 1e-15);
    EXPECT_NEAR(q(0, 1), -0.8, 1e-15);
    EXPECT_NEAR(q(1, 1), 0.6, 1e-15);
}

TEST(ZOrthonormalizeTest, RandomColumnsBecomeOrthonormalSpanningTheSame)
{
    struct Case
    {
        int rows, cols;
    };
    for (Case c : {Case{3, 1}, Case{5, 3}, Case{20, 8}, Case{12, 12}}) {
        ZMatrix a = random_matrix(c.rows, c.cols, unsigned(c.rows * 7 + c.cols));
        ZMatrix q = ZOrthonormalize::compute(a);
        ASSERT_EQ(q.inq_rows(), c.rows);
        ASSERT_EQ(q.inq_cols(), c.cols);
        ZMatrix qtq = q.inq_symmetric_product_AtA();
        EXPECT_LT(max_diff(qtq, mattest::EMat::Identity(c.cols, c.cols)), 1e-12)
            << c.rows << "x" << c.cols;
        // Q^T A is upper triangular: column i lies in the span of q_0..q_i.
        ZMatrix r = a.inq_left_multiply_transpose_of(q);
        for (int i = 0; i < c.cols; ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_NEAR(r(i, j), 0.0, 1e-12);
        // Q R rebuilds A.
        EXPECT_LT(max_diff(q * r, a), 1e-12);
    }
}

TEST(ZOrthonormalizeTest, ZeroOrDependentColumnIsReportedAndLeftZero)
{
    GeomWarnCapture cap;
    // The columns are (1, 0), (2, 0) and (0, 0). One is dependent and one is zero, yet the call
    // warns once, not once per column.
    ZMatrix q = ZOrthonormalize::compute(mat(2, 3, {1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(cap.file, "ZOrthonormalize");
    EXPECT_EQ(q(0, 0), 1.0);
    EXPECT_EQ(q(1, 0), 0.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(q(i, 1), 0.0);
        EXPECT_EQ(q(i, 2), 0.0);
    }
    // A zero column in front does not spoil the next one: (1, 1) is still normalised. The count
    // reaches 2 because the capture carries on from the first call.
    ZMatrix z = ZOrthonormalize::compute(mat(2, 2, {0, 1, 0, 1}));
    EXPECT_EQ(cap.count, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(z.inq_data()[i]));
    EXPECT_NEAR(z(0, 1), std::sqrt(0.5), 1e-15);
}

TEST(ZOrthonormalizeTest, EmptyMatrix)
{
    ZMatrix q = ZOrthonormalize::compute(ZMatrix(3, 0));
    EXPECT_EQ(q.inq_rows(), 3);
    EXPECT_EQ(q.inq_cols(), 0);
}

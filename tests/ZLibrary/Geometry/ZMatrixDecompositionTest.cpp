// The inverse, pseudo-inverse and eigen-decomposition members of ZMatrix.
#include "ZLibrary/Geometry/ZMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::max_diff;
using mattest::random_matrix;
using mattest::random_symmetric;
using mattest::same_bits;
using mattest::to_eigen;

namespace {

// Answers inq_abort from a script: true from call number `abort_at` on.
class ScriptedPanel : public ZStatusPanel
{
public:
    explicit ScriptedPanel(int abort_at) : abort_at(abort_at) {}
    bool inq_abort() override { return ++calls >= abort_at; }
    void show_progress(double f) override { progress.push_back(f); }

    int abort_at;
    int calls = 0;
    std::vector<double> progress;
};

}  // namespace

TEST(ZMatrixInverseTest, InverseOfRandomMatricesAgreesWithEigen)
{
    for (int n : {1, 2, 4, 16, 50}) {
        ZMatrix a = random_matrix(n, n, 900 + unsigned(n));
        ZMatrix inv;
        ASSERT_TRUE(a.inq_inverse(&inv));
        mattest::EMat ref = to_eigen(a).inverse();
        double scale = ref.cwiseAbs().maxCoeff();
        EXPECT_LT(max_diff(inv, ref), 1e-10 * scale) << n;
        ZMatrix b(a);
        ASSERT_TRUE(b.invert());
        EXPECT_TRUE(same_bits(b, inv));
    }
}

TEST(ZMatrixInverseTest, NonSquareFailsAndLeavesOutput)
{
    ZMatrix a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZMatrix out = mat(1, 1, {7});
    EXPECT_FALSE(a.inq_inverse(&out));
    EXPECT_TRUE(same_bits(out, mat(1, 1, {7})));
    EXPECT_FALSE(a.invert());
    EXPECT_TRUE(same_bits(a, mat(2, 3, {1, 2, 3, 4, 5, 6})));
}

// A singular matrix is reported as inverted: the entries come out huge.
TEST(ZMatrixInverseTest, SingularMatrixReportsSuccessWithHugeEntries)
{
    ZMatrix a = mat(2, 2, {1, 2, 2, 4});
    ZMatrix inv;
    EXPECT_TRUE(a.inq_inverse(&inv));
    ASSERT_EQ(inv.inq_rows(), 2);
    double biggest = 0.0;
    for (int i = 0; i < 4; ++i)
        biggest = std::fmax(biggest, std::fabs(inv.inq_data()[i]));
    EXPECT_GT(biggest, 1e19);
    EXPECT_TRUE(a.invert());
    EXPECT_GT(std::fabs(a(0, 0)) + std::fabs(a(1, 1)), 1e19);

    ZMatrix zero(3, 3);
    EXPECT_TRUE(zero.invert());
    double zmax = 0.0;
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(std::isfinite(zero.inq_data()[i]));
        zmax = std::fmax(zmax, std::fabs(zero.inq_data()[i]));
    }
    EXPECT_GE(zmax, 1e20);
}

TEST(ZMatrixPseudoInverseTest, ColumnOfOnes)
{
    ZMatrix a = mat(3, 1, {1, 1, 1});
    ZMatrix p;
    ASSERT_TRUE(a.inq_pseudo_inverse(&p));
    ASSERT_EQ(p.inq_rows(), 1);
    ASSERT_EQ(p.inq_cols(), 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(p(0, j), 1.0 / 3.0, 1e-15);

    ZMatrix row = mat(1, 3, {1, 1, 1});
    ZMatrix q;
    ASSERT_TRUE(row.inq_pseudo_inverse(&q));
    ASSERT_EQ(q.inq_rows(), 3);
    ASSERT_EQ(q.inq_cols(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(q(i, 0), 1.0 / 3.0, 1e-15);
}

TEST(ZMatrixPseudoInverseTest, RankDeficientFails)
{
    ZMatrix zeros(3, 1);
    ZMatrix p = mat(1, 1, {5});
    EXPECT_FALSE(zeros.inq_pseudo_inverse(&p));
    EXPECT_TRUE(same_bits(p, mat(1, 1, {5})));
    ZMatrix dependent = mat(3, 2, {1, 2, 1, 2, 1, 2});
    EXPECT_FALSE(dependent.pseudo_invert());
    EXPECT_TRUE(same_bits(dependent, mat(3, 2, {1, 2, 1, 2, 1, 2})));
}

TEST(ZMatrixPseudoInverseTest, SquareUsesInverse)
{
    ZMatrix a = random_matrix(5, 5, 8);
    ZMatrix p, inv;
    ASSERT_TRUE(a.inq_pseudo_inverse(&p));
    ASSERT_TRUE(a.inq_inverse(&inv));
    EXPECT_TRUE(same_bits(p, inv));
}

TEST(ZMatrixPseudoInverseTest, TallAndWideAgreeWithEigen)
{
    struct Case
    {
        int rows, cols;
    };
    for (Case c : {Case{10, 4}, Case{4, 10}, Case{60, 7}, Case{7, 60}, Case{30, 29}}) {
        ZMatrix a = random_matrix(c.rows, c.cols, unsigned(c.rows * 100 + c.cols));
        ZMatrix p;
        ASSERT_TRUE(a.inq_pseudo_inverse(&p));
        mattest::EMat ref = to_eigen(a).completeOrthogonalDecomposition().pseudoInverse();
        EXPECT_LT(max_diff(p, ref), 1e-9) << c.rows << "x" << c.cols;
        ZMatrix b(a);
        ASSERT_TRUE(b.pseudo_invert());
        EXPECT_TRUE(same_bits(b, p));
    }
}

TEST(ZMatrixPseudoInverseTest, AbortLeavesOutputAndReportsSuccess)
{
    ZMatrix a = random_matrix(6, 3, 1);
    for (int abort_at : {1, 2}) {
        ScriptedPanel panel(abort_at);
        ZMatrix p = mat(1, 1, {5});
        EXPECT_TRUE(a.inq_pseudo_inverse(&p, &panel));
        EXPECT_TRUE(same_bits(p, mat(1, 1, {5})));
        EXPECT_EQ(panel.calls, abort_at);
    }
    ScriptedPanel never(100);
    ZMatrix p;
    EXPECT_TRUE(a.inq_pseudo_inverse(&p, &never));
    EXPECT_EQ(never.calls, 2);
    EXPECT_EQ(p.inq_rows(), 3);
}

TEST(ZMatrixPseudoInverseTest, OrthogonalColumns)
{
    ZMatrix a = mat(2, 2, {1, 0, 0, 2});
    ZMatrix out;
    a.inq_pseudo_inverse_orthogonal(&out, -1);
    EXPECT_TRUE(same_bits(out, mat(2, 2, {1, 0, 0, 0.5})));
    a.inq_pseudo_inverse_orthogonal(&out, 1);
    EXPECT_TRUE(same_bits(out, mat(1, 2, {1, 0})));
    a.inq_pseudo_inverse_orthogonal(&out, 0);
    EXPECT_EQ(out.inq_rows(), 0);
    EXPECT_EQ(out.inq_cols(), 2);

    // A column too short against column 0 gives a zero row.
    ZMatrix b = mat(3, 3, {2, 0, 1e-6, 0, 3, 0, 0, 0, 0});
    b.inq_pseudo_inverse_orthogonal(&out);
    ASSERT_EQ(out.inq_rows(), 3);
    ASSERT_EQ(out.inq_cols(), 3);
    EXPECT_TRUE(same_bits(out, mat(3, 3, {0.5, 0, 0, 0, 1.0 / 3.0, 0, 0, 0, 0})));

    // The product with the columns is the identity.
    ZMatrix q = mat(3, 2, {1, 1, 1, -1, 1, 0});
    q.inq_pseudo_inverse_orthogonal(&out);
    EXPECT_LT(max_diff(out * q, mattest::EMat::Identity(2, 2)), 1e-15);
}

TEST(ZMatrixPseudoInverseTest, OrthogonalWithTooManyColumnsIsClipped)
{
    GeomWarnCapture cap;
    ZMatrix a = mat(2, 2, {1, 0, 0, 2});
    ZMatrix out;
    a.inq_pseudo_inverse_orthogonal(&out, 5);
    EXPECT_EQ(cap.count, 1);
    EXPECT_TRUE(same_bits(out, mat(2, 2, {1, 0, 0, 0.5})));
}

TEST(ZMatrixEigenTest, DiagonalIsSortedDescending)
{
    ZMatrix a = mat(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
    ZMatrix v;
    ZVector values;
    a.inq_eigenvectors_of_symmetric(&v, &values);
    ASSERT_EQ(values.inq_size(), 3);
    EXPECT_EQ(values[0], 3.0);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], 1.0);
    ASSERT_EQ(v.inq_rows(), 3);
    ASSERT_EQ(v.inq_cols(), 3);
    EXPECT_EQ(std::fabs(v(1, 0)), 1.0);
    EXPECT_EQ(std::fabs(v(2, 1)), 1.0);
    EXPECT_EQ(std::fabs(v(0, 2)), 1.0);
    EXPECT_EQ(std::fabs(v(0, 0)) + std::fabs(v(2, 0)), 0.0);
}

TEST(ZMatrixEigenTest, EmptyChangesNothing)
{
    ZMatrix v = mat(1, 1, {4});
    ZVector values{9};
    ZMatrix().inq_eigenvectors_of_symmetric(&v, &values);
    EXPECT_TRUE(same_bits(v, mat(1, 1, {4})));
    EXPECT_EQ(values[0], 9.0);
}

TEST(ZMatrixEigenTest, RandomSymmetricAgreesWithEigen)
{
    for (int n : {2, 5, 20, 64, 150}) {
        ZMatrix a = random_symmetric(n, 1234 + unsigned(n));
        ZMatrix v;
        ZVector values;
        a.inq_eigenvectors_of_symmetric(&v, &values);
        Eigen::SelfAdjointEigenSolver<mattest::EMat> ref(to_eigen(a));
        ASSERT_EQ(values.inq_size(), n);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(values[k], ref.eigenvalues()(n - 1 - k), 1e-12) << n;
            if (k > 0) {
                EXPECT_GE(values[k - 1], values[k]);
            }
            // Same eigenvector up to sign (the values are distinct).
            ZVector vk = v.inq_col(k);
            Eigen::VectorXd rk = ref.eigenvectors().col(n - 1 - k);
            double dot = std::fabs(to_eigen(vk).dot(rk));
            EXPECT_NEAR(dot, 1.0, 1e-9) << n << " " << k;
        }
    }
}

TEST(ZMatrixEigenTest, IndefiniteAndSingular)
{
    // Eigenvalues 3 and -1.
    ZMatrix a = mat(2, 2, {1, 2, 2, 1});
    ZMatrix v;
    ZVector values;
    a.inq_eigenvectors_of_symmetric(&v, &values);
    EXPECT_NEAR(values[0], 3.0, 1e-15);
    EXPECT_NEAR(values[1], -1.0, 1e-15);
    EXPECT_NEAR(std::fabs(v(0, 0)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(v(0, 1) * v(1, 1), -0.5, 1e-15);

    ZMatrix s = mat(3, 3, {2, -1, 1, -1, 2, 1, 1, 1, 2});  // eigenvalues 3, 3, 0
    s.inq_eigenvectors_of_symmetric(&v, &values);
    EXPECT_NEAR(values[0], 3.0, 1e-14);
    EXPECT_NEAR(values[1], 3.0, 1e-14);
    EXPECT_NEAR(values[2], 0.0, 1e-14);
    ZMatrix rebuilt(3, 3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rebuilt(i, j) += values[k] * v(i, k) * v(j, k);
    EXPECT_LT(max_diff(rebuilt, s), 1e-14);
}

TEST(ZMatrixEigenTest, NonConvergencePropagates)
{
    double nan = std::numeric_limits<double>::quiet_NaN();
    ZMatrix a = mat(2, 2, {nan, 1, 1, 0});
    ZMatrix v;
    ZVector values;
    bool thrown = false;
    try {
        a.inq_eigenvectors_of_symmetric(&v, &values);
    } catch (ZException const& e) {
        thrown = geomtest::is_exception(e, "ZMATH", 3);
    }
    EXPECT_TRUE(thrown);
}

TEST(ZMatrixEigenTest, PanelProgressAndAbort)
{
    ZMatrix a = random_symmetric(6, 3);
    ZMatrix full_v;
    ZVector full_values;
    a.inq_eigenvectors_of_symmetric(&full_v, &full_values);

    ScriptedPanel never(100);
    ZMatrix v;
    ZVector values;
    a.inq_eigenvectors_of_symmetric(&v, &values, &never);
    EXPECT_EQ(never.calls, 2);
    ASSERT_EQ(never.progress.size(), 1u);
    EXPECT_EQ(never.progress[0], 0.5);
    EXPECT_TRUE(same_bits(v, full_v));
    EXPECT_TRUE(same_bits(values, full_values));

    for (int abort_at : {1, 2}) {
        ScriptedPanel panel(abort_at);
        ZMatrix pv = mat(1, 1, {7});
        ZVector pvalues{7};
        a.inq_eigenvectors_of_symmetric(&pv, &pvalues, &panel);
        EXPECT_TRUE(same_bits(pv, mat(1, 1, {7})));
        EXPECT_EQ(pvalues.inq_size(), 1);
    }
}

TEST(ZMatrixEigenTest, NonSquareIsReported)
{
    GeomWarnCapture cap;
    ZMatrix v;
    ZVector values;
    mat(2, 3, {1, 2, 3, 4, 5, 6}).inq_eigenvectors_of_symmetric(&v, &values);
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(v.inq_rows(), 0);
}

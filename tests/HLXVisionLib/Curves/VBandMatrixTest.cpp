// The band factorisation against Eigen's dense LU of the same matrices:
// random bands of several widths (with rows that need exchanging), several
// right-hand sides on one factorisation, and the refusals.
#include "HLXVisionLib/Curves/VBandMatrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>

using HLXVisionLib::VBandMatrix;

namespace {

// A random n x n band; with zero_diagonal the main diagonal is left empty,
// so that no step can go without a row exchange.
Eigen::MatrixXd random_band(int n, int kl, int ku, bool zero_diagonal, std::mt19937* rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - kl); j <= std::min(n - 1, i + ku); ++j)
            if (!(zero_diagonal && i == j))
                a(i, j) = u(*rng);
    return a;
}

}  // namespace

TEST(VBandMatrix, SolvesAsEigensDenseLU)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct Case {
        int n, kl, ku;
        bool zero_diagonal;
    };
    const Case cases[] = {{1, 0, 0, false}, {5, 1, 1, false}, {40, 4, 5, false}, {40, 4, 5, true},
                          {33, 0, 3, false}, {33, 3, 0, false}, {60, 2, 7, true}, {12, 11, 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.kl << " " << c.ku << " " << c.zero_diagonal);
        // Well-conditioned draws only, so that the residual says something.
        Eigen::MatrixXd a;
        for (int draw = 0; draw < 100; ++draw) {
            a = random_band(c.n, c.kl, c.ku, c.zero_diagonal && c.n > 1, &rng);
            const Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(a).singularValues();
            if (sv(sv.size() - 1) > 1e-4 * sv(0))
                break;
        }
        VBandMatrix m(c.n, c.kl, c.ku);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                if (a(i, j) != 0.0) {
                    // Split in two to check that entries at one place sum.
                    ASSERT_TRUE(m.add(i, j, 0.25 * a(i, j)));
                    ASSERT_TRUE(m.add(i, j, 0.75 * a(i, j)));
                }
        ASSERT_TRUE(m.factorise());
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
        for (int r = 0; r < 3; ++r) {
            Eigen::VectorXd b(c.n);
            for (int i = 0; i < c.n; ++i)
                b(i) = u(rng);
            const Eigen::VectorXd expected = lu.solve(b);
            Eigen::VectorXd x = b;
            ASSERT_TRUE(m.solve(x.data()));
            EXPECT_LE((x - expected).norm(), 1e-9 * std::max(1.0, expected.norm()));
            EXPECT_LE((a * x - b).norm(), 1e-9 * std::max(1.0, b.norm()));
        }
    }
}

TEST(VBandMatrix, RefusesEntriesOutsideTheBandAndSingularOrUnfactorisedSystems)
{
    VBandMatrix m(4, 1, 2);
    EXPECT_TRUE(m.inq_in_band(1, 0));
    EXPECT_TRUE(m.inq_in_band(0, 2));
    EXPECT_FALSE(m.inq_in_band(2, 0));
    EXPECT_FALSE(m.inq_in_band(0, 3));
    EXPECT_FALSE(m.inq_in_band(4, 4));
    EXPECT_FALSE(m.inq_in_band(-1, 0));
    EXPECT_FALSE(m.add(2, 0, 1.0));
    EXPECT_EQ(m.inq(2, 0), 0.0);
    double b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(m.solve(b));

    // Row 2 all zero: singular in exact arithmetic.
    const double rows[4][4] = {{2, 1, 0, 0}, {1, 3, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 5}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (rows[i][j] != 0.0) {
                ASSERT_TRUE(m.add(i, j, rows[i][j]));
            }
        }
    EXPECT_FALSE(m.factorise());
    EXPECT_FALSE(m.inq_factorised());

    VBandMatrix nan(2, 0, 0);
    nan.add(0, 0, 1.0);
    nan.add(1, 1, std::nan(""));
    EXPECT_FALSE(nan.factorise());

    VBandMatrix ok(2, 0, 0);
    ok.add(0, 0, 2.0);
    ok.add(1, 1, 4.0);
    ASSERT_TRUE(ok.factorise());
    EXPECT_FALSE(ok.add(0, 0, 1.0));
    double y[2] = {2, 2};
    ASSERT_TRUE(ok.solve(y));
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 0.5);
}

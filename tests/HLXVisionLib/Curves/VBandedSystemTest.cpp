// The banded system with entries outside its band against Eigen's dense LU
// of the same system: equations in a shuffled order, border columns from
// none to many, factors reused for new right-hand sides, and the refusals.
#include "HLXVisionLib/Curves/VBandedSystem.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using HLXVisionLib::VBandedSystem;

namespace {

struct Built {
    std::vector<VBandedSystem::Entry> entries;
    std::vector<int> band_rows;
    Eigen::MatrixXd dense;
};

// A random system banded (kl, ku) in a shuffled equation order, with
// `border` random entries outside the band.
Built random_system(int n, int kl, int ku, int border, std::mt19937* rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Built out;
    out.band_rows.resize(static_cast<size_t>(n));
    std::iota(out.band_rows.begin(), out.band_rows.end(), 0);
    std::shuffle(out.band_rows.begin(), out.band_rows.end(), *rng);
    std::vector<int> equation_of(static_cast<size_t>(n));
    for (int e = 0; e < n; ++e)
        equation_of[static_cast<size_t>(out.band_rows[static_cast<size_t>(e)])] = e;
    out.dense = Eigen::MatrixXd::Zero(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = std::max(0, r - kl); c <= std::min(n - 1, r + ku); ++c) {
            const double v = (r == c ? 3.0 : 0.0) + u(*rng);
            const int e = equation_of[static_cast<size_t>(r)];
            out.entries.push_back({e, c, v});
            out.dense(e, c) += v;
        }
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int k = 0; k < border; ++k) {
        const int e = pick(*rng), c = pick(*rng);
        const double v = 0.5 * u(*rng);
        out.entries.push_back({e, c, v});
        out.dense(e, c) += v;
    }
    return out;
}

}  // namespace

TEST(VBandedSystem, SolvesAsEigensDenseLUWithAndWithoutBorder)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int borders[] = {0, 1, 3, 20};
    for (int border : borders) {
        SCOPED_TRACE(border);
        const Built s = random_system(48, 4, 5, border, &rng);
        VBandedSystem solver;
        ASSERT_TRUE(solver.factorise(48, 4, 5, s.entries, s.band_rows));
        EXPECT_LE(solver.inq_no_border_columns(), border);
        if (border > 0) {
            EXPECT_GT(solver.inq_no_border_columns(), 0);
        }
        EXPECT_TRUE(solver.inq_same_system(s.entries, s.band_rows));
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(s.dense);
        for (int r = 0; r < 3; ++r) {
            std::vector<double> b(48);
            for (double& v : b)
                v = u(rng);
            const Eigen::VectorXd expected = lu.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), 48));
            std::vector<double> x;
            ASSERT_TRUE(solver.solve(b, &x));
            const Eigen::Map<const Eigen::VectorXd> xm(x.data(), 48);
            EXPECT_LE((xm - expected).norm(), 1e-9 * std::max(1.0, expected.norm()));
        }
    }
}

TEST(VBandedSystem, AnotherSystemIsNotTheSameAndBadInputIsRefused)
{
    std::mt19937 rng(5);
    const Built s = random_system(10, 1, 1, 2, &rng);
    VBandedSystem solver;
    std::vector<double> x;
    EXPECT_FALSE(solver.solve(std::vector<double>(10, 1.0), &x));
    ASSERT_TRUE(solver.factorise(10, 1, 1, s.entries, s.band_rows));
    std::vector<VBandedSystem::Entry> changed = s.entries;
    changed[3].value += 1e-12;
    EXPECT_FALSE(solver.inq_same_system(changed, s.band_rows));
    std::vector<int> rows = s.band_rows;
    std::swap(rows[0], rows[1]);
    EXPECT_FALSE(solver.inq_same_system(s.entries, rows));
    EXPECT_FALSE(solver.solve(std::vector<double>(9, 1.0), &x));

    // Equation orders that are not permutations, entries outside the system.
    std::vector<int> twice = s.band_rows;
    twice[0] = twice[1];
    EXPECT_FALSE(solver.factorise(10, 1, 1, s.entries, twice));
    EXPECT_FALSE(solver.inq_factorised());
    std::vector<VBandedSystem::Entry> outside = s.entries;
    outside.push_back({0, 10, 1.0});
    EXPECT_FALSE(solver.factorise(10, 1, 1, outside, s.band_rows));

    // A border that makes the system singular: the band alone is the
    // identity, and entries outside it make the last equation the first.
    std::vector<VBandedSystem::Entry> diag;
    for (int i = 0; i < 6; ++i)
        diag.push_back({i, i, 1.0});
    diag.push_back({0, 5, 1.0});
    diag.push_back({5, 0, 1.0});
    std::vector<int> identity(6);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_FALSE(solver.factorise(6, 0, 0, diag, identity));
}

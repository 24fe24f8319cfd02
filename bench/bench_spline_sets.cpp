// The body model refits a curve set after every edit: four curves of 100
// segments under one smooth joint prior, with 0, 8 or 25 placed points per
// curve, beside Eigen's SparseLU with COLAMD ordering factorising and
// solving the same triplets (the conditioning block computed once, outside
// the timed loop, with Eigen's LU).
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseLU>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

constexpr int curves = 4;
constexpr int segments_per_curve = 100;
// A curve of 100 segments has 101 knots, numbered through all curves: position 101 is the first
// knot of the second curve. That makes 404 positions and 1600 polynomial coefficients.
constexpr int positions = curves * (segments_per_curve + 1);
constexpr int unknowns = 4 * curves * segments_per_curve;
// Each placed point lies this fraction of a segment past its knot, so the knot's own value stays
// unknown.
constexpr double placed_offset = 0.37;

struct Problem {
    Eigen::VectorXd mean;
    Eigen::MatrixXd cov;
    std::vector<int> placed;  // constrained positions, ascending
    std::vector<double> values;
};

Problem make_problem(int per_curve)
{
    Problem p;
    p.mean.resize(positions);
    p.cov.resize(positions, positions);
    for (int j = 0; j < positions; ++j) {
        p.mean[j] = 40 + 15 * std::sin(0.05 * j) + 3 * std::cos(0.31 * j);
        // A smooth kernel with a length of 3 knots. The extra 0.45 on the diagonal keeps the
        // matrix well away from singular. Distance is taken on the joint numbering, so the end of
        // one curve and the start of the next are correlated too.
        for (int k = 0; k < positions; ++k)
            p.cov(j, k) = 9 * ((j == k ? 0.05 : 0.0) + std::exp(-(j - k) * (j - k) / 18.0));
    }
    for (int c = 0; c < curves; ++c)
        for (int i = 0; i < per_curve; ++i) {
            // Spreads the points from knot 2 to knot 98, so the offset never runs past a curve's
            // end. Eight points fall on 2, 15, 29 and so on up to 98; 25 points on every fourth
            // knot. The max avoids a division by zero for a single point.
            const int j = 2 + i * (segments_per_curve - 4) / std::max(1, per_curve - 1);
            p.placed.push_back(c * (segments_per_curve + 1) + j);
            p.values.push_back(p.mean[p.placed.back()] + 6 * std::sin(1.3 * i + c));
        }
    return p;
}

// Copies element by element because the target is filled row by row while Eigen's matrices are
// stored by columns by default. A vector becomes a one-column array.
VArray to_array(const Eigen::MatrixXd& m)
{
    VArray a(static_cast<unsigned int>(m.rows()), static_cast<unsigned int>(m.cols()));
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.cols(); ++c)
            a.inq_data_ptr()[r * m.cols() + c] = m(r, c);
    return a;
}

VCubicSplineMultCurve1DGauss make_set(const Problem& p)
{
    VCubicSplineMultCurve1DGauss set(std::vector<int>(curves, segments_per_curve),
                                     VProbModelMVarGauss(to_array(p.mean), to_array(p.cov)));
    for (size_t i = 0; i < p.placed.size(); ++i)
        set.set_constraint(p.placed[i] + placed_offset, p.values[i], 0, 0, 0.0);
    return set;
}

void BM_SplineSetCalculate(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<int>(state.range(0)));
    VCubicSplineMultCurve1DGauss set = make_set(p);
    const VArray mean = to_array(p.mean);
    for (auto _ : state) {
        // Hands over the same mean before each calculation, so its cost is part of the measured
        // refit.
        set.set_mean(mean);
        benchmark::DoNotOptimize(set.calculate_splines());
    }
}

using Triplets = std::vector<Eigen::Triplet<double>>;

// The fitting system entry for entry: one row per position (the curve's
// value there; free knots minus the conditioning weights of the constrained
// knots), then per curve the natural ends and the continuity rows.
Triplets set_triplets(const Problem& p, Eigen::VectorXd* rhs)
{
    std::vector<bool> known(positions, false);
    for (int j : p.placed)
        known[static_cast<size_t>(j)] = true;
    std::vector<int> free_positions;
    for (int j = 0; j < positions; ++j)
        if (!known[static_cast<size_t>(j)])
            free_positions.push_back(j);
    const int nk = static_cast<int>(p.placed.size());
    const int nu = static_cast<int>(free_positions.size());
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(nu, nk);
    if (nk > 0) {
        Eigen::MatrixXd s_uk(nu, nk), s_kk(nk, nk);
        for (int a = 0; a < nu; ++a)
            for (int b = 0; b < nk; ++b)
                s_uk(a, b) = p.cov(free_positions[a], p.placed[b]);
        for (int a = 0; a < nk; ++a)
            for (int b = 0; b < nk; ++b)
                s_kk(a, b) = p.cov(p.placed[a], p.placed[b]);
        // Solves for the weights s_uk * inverse(s_kk) without forming the inverse: the transposed
        // system is solved and the result transposed back. With no placed points g has no columns
        // and this is skipped.
        g = s_kk.transpose().partialPivLu().solve(s_uk.transpose()).transpose();
    }
    // A knot belongs to the segment it starts, except a curve's last knot, which ends the segment
    // before it: positions 99 and 100 both give segment 99, and 101 gives segment 100.
    auto segment_of = [](int j) {
        const int c = j / (segments_per_curve + 1);
        const int in_curve = j % (segments_per_curve + 1);
        return c * segments_per_curve + std::min(in_curve, segments_per_curve - 1);
    };
    Triplets t;
    *rhs = Eigen::VectorXd::Zero(unknowns);
    int free_row = 0;
    size_t next_known = 0;
    for (int j = 0; j < positions; ++j) {
        const int col = 4 * segment_of(j);
        const bool end = j % (segments_per_curve + 1) == segments_per_curve;
        // The cubic at 0.37 into the segment must equal the placed value. Taking the values in
        // sequence works only because p.placed is ascending, as this loop is.
        if (known[static_cast<size_t>(j)]) {
            const double f = placed_offset;
            t.emplace_back(j, col, f * f * f);
            t.emplace_back(j, col + 1, f * f);
            t.emplace_back(j, col + 2, f);
            t.emplace_back(j, col + 3, 1.0);
            (*rhs)[j] = p.values[next_known++];
            continue;
        }
        // At the end of a segment the parameter is 1 and the value is the sum of all four
        // coefficients; at its start it is the constant alone.
        if (end)
            for (int l = 0; l < 4; ++l)
                t.emplace_back(j, col + l, 1.0);
        else
            t.emplace_back(j, col + 3, 1.0);
        // The row says that the knot equals its prior mean given the constrained knots: x_j -
        // sum(c * x_b) = mean_j - sum(c * mean_b). The x_b are unknowns too, and their constant
        // coefficients stand for them because no placed point sits on a curve's last knot.
        double base = p.mean[j];
        for (int b = 0; b < nk; ++b) {
            const double c = g(free_row, b);
            base -= c * p.mean[p.placed[b]];
            t.emplace_back(j, 4 * segment_of(p.placed[b]) + 3, -c);
        }
        (*rhs)[j] = base;
        // Counts free knots only, in the order of free_positions, so it stays in step with the
        // rows of g.
        ++free_row;
    }
    // Each curve adds 1 + 3 * 99 + 1 = 299 rows, so 404 + 4 * 299 = 1600 rows match the unknowns
    // and the system is square.
    int row = positions;
    for (int c = 0; c < curves; ++c) {
        const int o = 4 * c * segments_per_curve;
        t.emplace_back(row++, o + 1, 2.0);
        for (int s = 0; s + 1 < segments_per_curve; ++s) {
            const int a = o + 4 * s;
            // Value, slope and curvature at the end of segment s equal those at the start of the
            // next, whose coefficients begin at a + 4. The increment sits on the last entry of
            // each row, so the order of these lines matters.
            for (int l = 0; l < 4; ++l)
                t.emplace_back(row, a + l, 1.0);
            t.emplace_back(row++, a + 7, -1.0);
            t.emplace_back(row, a, 3.0);
            t.emplace_back(row, a + 1, 2.0);
            t.emplace_back(row, a + 2, 1.0);
            t.emplace_back(row++, a + 6, -1.0);
            t.emplace_back(row, a, 6.0);
            t.emplace_back(row, a + 1, 2.0);
            t.emplace_back(row++, a + 5, -2.0);
        }
        const int last = o + 4 * (segments_per_curve - 1);
        t.emplace_back(row, last, 6.0);
        t.emplace_back(row++, last + 1, 2.0);
    }
    return t;
}

void BM_EigenSparseLUSameTriplets(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<int>(state.range(0)));
    Eigen::VectorXd rhs;
    const Triplets triplets = set_triplets(p, &rhs);

    // The same system as the set's: its solution is the set's fit.
    VCubicSplineMultCurve1DGauss set = make_set(p);
    {
        // Checks once, before the timed loop, that both sides solve the same problem, by comparing
        // the values at all 404 knots.
        Eigen::SparseMatrix<double> a(unknowns, unknowns);
        a.setFromTriplets(triplets.begin(), triplets.end());
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        lu.compute(a);
        const Eigen::VectorXd x = lu.solve(rhs);
        auto knot = [&x](int j) {
            const int c = j / (segments_per_curve + 1);
            const int in_curve = j % (segments_per_curve + 1);
            const int seg = c * segments_per_curve + std::min(in_curve, segments_per_curve - 1);
            return in_curve == segments_per_curve ? x.segment(4 * seg, 4).sum() : x[4 * seg + 3];
        };
        double worst = 0.0;
        for (int j = 0; j < positions; ++j)
            worst = std::max(worst, std::fabs(set.inq_curve_value(j, false) - knot(j)));
        if (!(worst < 1e-6))
            state.SkipWithError("the triplets do not give the set's fit");
    }
    for (auto _ : state) {
        Eigen::SparseMatrix<double> a(unknowns, unknowns);
        a.setFromTriplets(triplets.begin(), triplets.end());
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        lu.analyzePattern(a);
        lu.factorize(a);
        const Eigen::VectorXd x = lu.solve(rhs);
        benchmark::DoNotOptimize(x.data());
    }
}

// The prior's share of a fit: the conditioning matrix of the constrained
// positions.
void BM_PriorConditionalProduct(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<int>(state.range(0)));
    const VProbModelMVarGauss prior(to_array(p.mean), to_array(p.cov));
    // One entry per position, set to 1 where a point is placed; the loop leaves the other entries
    // as constructed.
    VArray flags(positions, 1);
    for (int j : p.placed)
        flags.inq_data_ptr()[j] = 1.0;
    for (auto _ : state) {
        const VArray c = prior.inq_conditional_product_matrix(flags);
        benchmark::DoNotOptimize(c.inq_data_ptr());
    }
}

}  // namespace

// The argument counts points per curve, so the fits have 0, 32 or 100 constrained positions out of
// 404.
BENCHMARK(BM_SplineSetCalculate)->Arg(0)->Arg(8)->Arg(25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenSparseLUSameTriplets)->Arg(0)->Arg(8)->Arg(25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PriorConditionalProduct)->Arg(0)->Arg(8)->Arg(25)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

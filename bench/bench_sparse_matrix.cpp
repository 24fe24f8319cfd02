// The sparse matrix's direct solve beside Eigen's SparseLU (COLAMD ordering)
// called straight on the same triplets, for systems shaped like the natural
// spline fits of 20, 60 and 200 values (three unknowns per segment, a band
// with the continuity couplings), open and closed (corner couplings).
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Optimisation/VSparseMatrix.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

struct System {
    VSparseMatrix matrix;
    VArray rhs;
};

// Segment k has unknowns a_k, b_k, c_k at 3k .. 3k + 2; the rows tie each
// segment's end value, slope and curvature to the next one's start.
System spline_like(int points, bool closed)
{
    const int segments = closed ? points : points - 1;
    const int n = 3 * segments;
    System s{VSparseMatrix(static_cast<unsigned int>(n)), VArray(static_cast<unsigned int>(n), 1)};
    for (int k = 0; k < segments; ++k) {
        const int r = 3 * k;
        const int next = (k + 1) % segments;
        const bool last = !closed && k == segments - 1;
        // value: a + b + c = y_{k+1} - y_k
        s.matrix.set(r, r, 1.0);
        s.matrix.set(r, r + 1, 1.0);
        s.matrix.set(r, r + 2, 1.0);
        s.rhs.inq_data_ptr()[r] = std::sin(0.3 * k);
        // slope: 3a + 2b + c - c_next = 0 (natural end: 6a + 2b = 0)
        s.matrix.set(r + 1, r, last ? 6.0 : 3.0);
        s.matrix.set(r + 1, r + 1, 2.0);
        if (!last) {
            s.matrix.set(r + 1, r + 2, 1.0);
            s.matrix.set(r + 1, 3 * next + 2, -1.0);
        }
        // curvature: 6a + 2b - 2b_next = 0 (natural start: b_0 = 0)
        if (!closed && k == 0) {
            s.matrix.set(r + 2, 1, 1.0);
        } else {
            const int prev = (k + segments - 1) % segments;
            s.matrix.set(r + 2, 3 * prev, 6.0);
            s.matrix.set(r + 2, 3 * prev + 1, 2.0);
            s.matrix.set(r + 2, r + 1, -2.0);
        }
        for (int d = 0; d < 3; ++d)
            s.matrix.add(r + d, r + d, 1e-10);
    }
    return s;
}

void BM_VSparseMatrixSolve(benchmark::State& state)
{
    const System s = spline_like(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        VArray x = s.matrix.solve_equations(s.rhs, true);
        benchmark::DoNotOptimize(x.inq_data_ptr());
    }
}

void BM_EigenSparseLU(benchmark::State& state)
{
    const System s = spline_like(static_cast<int>(state.range(0)), state.range(1) != 0);
    const int n = s.matrix.inq_no_rows();
    std::vector<Eigen::Triplet<double>> triplets;
    for (unsigned int k = 0; k < s.matrix.inq_no_entries(); ++k)
        triplets.emplace_back(s.matrix.inq_row_index(k), s.matrix.inq_col_index(k), s.matrix.inq_val(k));
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(s.rhs.inq_data_ptr(), n);
    for (auto _ : state) {
        Eigen::SparseMatrix<double> a(n, n);
        a.setFromTriplets(triplets.begin(), triplets.end());
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        lu.compute(a);
        Eigen::VectorXd x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
}

}  // namespace

BENCHMARK(BM_VSparseMatrixSolve)->ArgsProduct({{20, 60, 200}, {0, 1}});
BENCHMARK(BM_EigenSparseLU)->ArgsProduct({{20, 60, 200}, {0, 1}});

BENCHMARK_MAIN();

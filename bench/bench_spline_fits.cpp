// The body model refits its outline curves on every slider move: plane
// spline fits through 20, 60 and 200 points, open and closed, beside
// Eigen's SparseLU with COLAMD ordering factorising and solving the same
// triplets (one system per coordinate, as the fit solves them).
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseLU>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Points around a closed, wavy outline. The start is not repeated at the end: 20 points lie 18
// degrees apart and the last is at 342, so a closed fit adds the joining segment itself.
std::vector<VPoint2D> outline(int n)
{
    std::vector<VPoint2D> p;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        p.emplace_back(500 + 300 * std::cos(a) + 20 * std::sin(5 * a), 600 + 420 * std::sin(a));
    }
    return p;
}

using Triplets = std::vector<Eigen::Triplet<double>>;

// The interpolation system of the fits, entry for entry, with the 1e-10
// regularisation on the diagonal.
Triplets spline_triplets(int n, bool closed, int* unknowns)
{
    Triplets t;
    // Segment k is a cubic with a, b, c in columns 3k to 3k + 2; its constant is the known start
    // point and is no unknown. Rows 0 to n - 1 hold the values, the next n the slopes and the last
    // n the curvatures. The wrap of next joins the ends: for n = 20, slope row 39 ties columns 57
    // to 59 to column 2.
    if (closed) {
        *unknowns = 3 * n;
        for (int k = 0; k < n; ++k) {
            const int next = (k + 1) % n;
            t.emplace_back(k, 3 * k, 1.0);
            t.emplace_back(k, 3 * k + 1, 1.0);
            t.emplace_back(k, 3 * k + 2, 1.0);
            t.emplace_back(n + k, 3 * k, 3.0);
            t.emplace_back(n + k, 3 * k + 1, 2.0);
            t.emplace_back(n + k, 3 * k + 2, 1.0);
            t.emplace_back(n + k, 3 * next + 2, -1.0);
            t.emplace_back(2 * n + k, 3 * k, 6.0);
            t.emplace_back(2 * n + k, 3 * k + 1, 2.0);
            t.emplace_back(2 * n + k, 3 * next + 1, -2.0);
        }
    } else {
        // The natural start makes b of segment 0 zero, so that column is left out. For n = 20
        // there are 19 segments and 56 unknowns: rows 0 to 18 are values, 19 to 36 slopes, 37 to
        // 54 curvatures and 55 the natural end.
        const int m = n - 1;
        *unknowns = 3 * m - 1;
        auto ia = [](int k) { return k == 0 ? 0 : 3 * k - 1; };
        // Not valid for k = 0, where it would give the column of a; hence the k > 0 and m > 1
        // guards below.
        auto ib = [](int k) { return 3 * k; };
        auto ic = [](int k) { return k == 0 ? 1 : 3 * k + 1; };
        for (int k = 0; k < m; ++k) {
            t.emplace_back(k, ia(k), 1.0);
            if (k > 0)
                t.emplace_back(k, ib(k), 1.0);
            t.emplace_back(k, ic(k), 1.0);
        }
        for (int k = 0; k + 1 < m; ++k) {
            t.emplace_back(m + k, ia(k), 3.0);
            if (k > 0)
                t.emplace_back(m + k, ib(k), 2.0);
            t.emplace_back(m + k, ic(k), 1.0);
            t.emplace_back(m + k, ic(k + 1), -1.0);
            t.emplace_back(2 * m - 1 + k, ia(k), 6.0);
            if (k > 0)
                t.emplace_back(2 * m - 1 + k, ib(k), 2.0);
            t.emplace_back(2 * m - 1 + k, ib(k + 1), -2.0);
        }
        t.emplace_back(3 * m - 2, ia(m - 1), 6.0);
        if (m > 1)
            t.emplace_back(3 * m - 2, ib(m - 1), 2.0);
    }
    // setFromTriplets sums entries at the same place, so this adds to a diagonal entry already
    // there and creates the ones that are absent.
    for (int i = 0; i < *unknowns; ++i)
        t.emplace_back(i, i, 1e-10);
    return t;
}

void BM_SplineCurve2DFit(benchmark::State& state)
{
    const std::vector<VPoint2D> points = outline(static_cast<int>(state.range(0)));
    const bool closed = state.range(1) != 0;
    for (auto _ : state) {
        // The constructor does the fit, so building the curve is the work being timed.
        const VCubicSplineCurve2D c(points, closed);
        benchmark::DoNotOptimize(c.inq_no_segments());
    }
    state.SetLabel(closed ? "closed" : "open");
}

void BM_EigenSparseLUSameTriplets(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool closed = state.range(1) != 0;
    const std::vector<VPoint2D> points = outline(n);
    int unknowns = 0;
    const Triplets triplets = spline_triplets(n, closed, &unknowns);
    const int m = closed ? n : n - 1;
    // Only the first m rows, the value rows, have a right side; the slope, curvature and natural
    // end rows stay zero.
    Eigen::VectorXd rhs_x = Eigen::VectorXd::Zero(unknowns), rhs_y = Eigen::VectorXd::Zero(unknowns);
    for (int k = 0; k < m; ++k) {
        const VPoint2D& a = points[static_cast<size_t>(k)];
        const VPoint2D& b = points[static_cast<size_t>((k + 1) % n)];
        rhs_x[k] = b.x - a.x;
        rhs_y[k] = b.y - a.y;
    }
    for (auto _ : state) {
        // The matrix is the same for x and y but is built and factorised for each. Sharing one
        // factorisation would no longer match the work described at the top.
        for (const Eigen::VectorXd* rhs : {&rhs_x, &rhs_y}) {
            Eigen::SparseMatrix<double> A(unknowns, unknowns);
            A.setFromTriplets(triplets.begin(), triplets.end());
            Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
            lu.analyzePattern(A);
            lu.factorize(A);
            const Eigen::VectorXd x = lu.solve(*rhs);
            benchmark::DoNotOptimize(x.data());
        }
    }
    state.SetLabel(closed ? "closed" : "open");
}

}  // namespace

// The first argument is the number of points, the second is 1 for a closed curve.
BENCHMARK(BM_SplineCurve2DFit)->ArgsProduct({{20, 60, 200}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenSparseLUSameTriplets)->ArgsProduct({{20, 60, 200}, {0, 1}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

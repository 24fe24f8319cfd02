// Triangulation of a photograph's worth of points: 10^4 random points
// inserted into the constrained Delaunay triangulation beside
// cv::Subdiv2D::insert of the same points, then 10^3 random constraints.
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

const double side = 4000.0;

// The generator is seeded afresh on every call, so equal n and seed give equal points: both
// insertion benchmarks ask for seed 1 and get the same 10000.
std::vector<VPoint2D> random_points(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    // The margin of 1 keeps the points strictly inside the corners handed to both triangulations.
    std::uniform_real_distribution<double> u(1.0, side - 1.0);
    std::vector<VPoint2D> p(n);
    for (VPoint2D& q : p)
        q = VPoint2D(u(rng), u(rng));
    return p;
}

void BM_ConstrainedDelaunayPoints(benchmark::State& state)
{
    const std::vector<VPoint2D> pts = random_points(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) {
        // The last corner sits at side + 1, which keeps the four corners off a common circle: the
        // one through the other three is centred on (2000, 2000), and (0, 4001) lies just outside
        // it. Construction and destruction both count in each timed pass.
        VConstrainedDelaunay cd(VPoint2D(0, 0), VPoint2D(side, 0), VPoint2D(side, side), VPoint2D(0, side + 1));
        for (const VPoint2D& p : pts)
            cd.insert_point(p);
        benchmark::DoNotOptimize(cd.inq_no_edges());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConstrainedDelaunayPoints)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Subdiv2DInsert(benchmark::State& state)
{
    const std::vector<VPoint2D> pts = random_points(static_cast<size_t>(state.range(0)), 1);
    std::vector<cv::Point2f> cvp;
    for (const VPoint2D& p : pts)
        cvp.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    for (auto _ : state) {
        // The 4001 x 4002 rectangle holds the same corners, up to y = 4001; insert raises an error
        // for a point outside it.
        cv::Subdiv2D sd(cv::Rect(0, 0, static_cast<int>(side) + 1, static_cast<int>(side) + 2));
        for (const cv::Point2f& p : cvp)
            sd.insert(p);
        benchmark::DoNotOptimize(&sd);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Subdiv2DInsert)->Arg(10000)->Unit(benchmark::kMillisecond);

// The constraints alone, inserted into a copy of the point triangulation
// built outside the timing.
void BM_ConstrainedDelaunayConstraints(benchmark::State& state)
{
    const std::vector<VPoint2D> pts = random_points(10000, 1);
    // Each constraint uses two consecutive points, so 1000 constraints take 2000 ends.
    const std::vector<VPoint2D> ends = random_points(2 * static_cast<size_t>(state.range(0)), 2);
    for (auto _ : state) {
        // insert_edge changes the triangulation, so each pass starts from a fresh one.
        state.PauseTiming();
        auto cd = std::make_unique<VConstrainedDelaunay>(VPoint2D(0, 0), VPoint2D(side, 0), VPoint2D(side, side),
                                                         VPoint2D(0, side + 1));
        for (const VPoint2D& p : pts)
            cd->insert_point(p);
        state.ResumeTiming();
        for (size_t k = 0; k + 1 < ends.size(); k += 2)
            cd->insert_edge(ends[k], ends[k + 1]);
        benchmark::DoNotOptimize(cd->inq_no_edges());
        // Holding the triangulation by pointer lets it be destroyed here, while the clock is
        // stopped.
        state.PauseTiming();
        cd.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConstrainedDelaunayConstraints)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

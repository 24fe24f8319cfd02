// Crossing searches between plane Bezier segments and curves, which halve
// both pieces level after level and compare the halves' boxes: the speed of
// the split and box steps decides them.
//
// Rows: two S-shaped 300-unit segments crossing three times; a 2,000-unit
// segment against itself (every pair of pieces coincident: the search runs
// to its budget of comparisons); two closed eight-segment curves of a
// body's outline size crossing each other; and de Casteljau's general
// split of the same segment, the path the segment split once took.
#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

const VBezier2D s_curve(VPoint2D(0, 0), VPoint2D(150, 400), VPoint2D(150, -400), VPoint2D(300, 0));
const VBezier2D s_across(VPoint2D(0, 30), VPoint2D(100, -250), VPoint2D(200, 250), VPoint2D(300, -30));
const VBezier2D s_long(VPoint2D(0, 0), VPoint2D(600, 900), VPoint2D(1400, -900), VPoint2D(2000, 0));

// A closed curve through n points on an ellipse whose radius waves.
VBezierCurve2D outline(double cx, double cy, double rx, double ry, double wave, int n)
{
    std::vector<VPoint2D> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 1 + wave * std::sin(3 * a);
        points.emplace_back(cx + rx * r * std::cos(a), cy + ry * r * std::sin(a));
    }
    return VBezierCurve2D(points, true);
}

void BM_CrossingSegments(benchmark::State& state)
{
    for (auto _ : state) {
        VPoint2DVec hits = s_curve.inq_intersections(s_across);
        benchmark::DoNotOptimize(hits);
    }
}

void BM_CoincidentSegments(benchmark::State& state)
{
    for (auto _ : state) {
        VPoint2DVec hits = s_long.inq_intersections(s_long);
        benchmark::DoNotOptimize(hits);
    }
}

void BM_CrossingOutlines(benchmark::State& state)
{
    const VBezierCurve2D a = outline(400, 600, 150, 500, 0.1, 8), b = outline(460, 640, 170, 460, -0.08, 8);
    for (auto _ : state) {
        VPoint2DVec hits = a.inq_intersections(b);
        benchmark::DoNotOptimize(hits);
    }
}

void BM_SegmentSplit(benchmark::State& state)
{
    VBezier2D first, second;
    double t = 0.5;
    for (auto _ : state) {
        s_curve.split(t, &first, &second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
}

void BM_DeCasteljauSplit(benchmark::State& state)
{
    const VPoint2DVec points(s_curve.p0, s_curve.p1, s_curve.p2, s_curve.p3);
    for (auto _ : state) {
        VPoint2DVec left, right;
        VPoint2D mid = deCasteljau(0.5, points, &left, &right);
        benchmark::DoNotOptimize(mid);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
}

}  // namespace

BENCHMARK(BM_CrossingSegments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoincidentSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingOutlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentSplit)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DeCasteljauSplit)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();

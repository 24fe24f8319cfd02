// Signed distances of 10^4 seeded points to a 500-point star against
// cv::pointPolygonTest with distances on the same polygon; Melkman's hull of
// a 10^5-point star polygon against cv::convexHull of its points.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"

using namespace HLXVisionLib;

namespace {

// Star-shaped outline around (1000, 1000) with radii from 200 to 1000, so its coordinates stay
// within 0 to 2000. The same n and seed give the same polygon, which is how each pair of
// benchmarks gets equal input.
VContour star(int n, unsigned int seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(200, 1000), unit(0, 2 * M_PI);
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles)
        a = unit(rng);
    // Points taken in order of angle go once round the centre, so the outline does not cross
    // itself. Melkman's method needs such a simple polygon; unsorted angles would break that.
    std::sort(angles.begin(), angles.end());
    std::vector<VPoint2D> p;
    for (double a : angles) {
        const double r = radius(rng);
        p.push_back(VPoint2D(1000 + r * std::cos(a), 1000 + r * std::sin(a)));
    }
    return VContour(p, true);
}

std::vector<cv::Point2f> cv_points(const VContour& c)
{
    std::vector<cv::Point2f> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.emplace_back(static_cast<float>(c.inq_points()[i].x), static_cast<float>(c.inq_points()[i].y));
    return out;
}

// The probe square, 0 to 2000 both ways, covers the whole star, so points fall inside as well as
// outside it.
VPoint2DVec probes()
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> coord(0, 2000);
    VPoint2DVec p;
    for (int i = 0; i < 10000; ++i)
        p.push_back(VPoint2D(coord(rng), coord(rng)));
    return p;
}

void BM_ContourSignedDist(benchmark::State& state)
{
    const VContour c = star(500, 1);
    const VPoint2DVec p = probes();
    for (auto _ : state) {
        VArray d = c.inq_dist(p, false);
        benchmark::DoNotOptimize(d.inq_data_ptr());
    }
}
BENCHMARK(BM_ContourSignedDist)->Unit(benchmark::kMillisecond);

void BM_CvPointPolygonTest(benchmark::State& state)
{
    const std::vector<cv::Point2f> c = cv_points(star(500, 1));
    const VPoint2DVec p = probes();
    // Allocated once before the loop, so the timing covers the tests and the narrowing of each
    // probe to float.
    std::vector<double> d(p.inq_no_points());
    for (auto _ : state) {
        // OpenCV's distance is positive inside and negative outside; the minus turns this round,
        // so a point 3 outside is stored as 3.
        for (unsigned int i = 0; i < p.inq_no_points(); ++i)
            d[i] = -cv::pointPolygonTest(c, cv::Point2f(static_cast<float>(p[i].x), static_cast<float>(p[i].y)), true);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_CvPointPolygonTest)->Unit(benchmark::kMillisecond);

void BM_ContourMelkmanHull(benchmark::State& state)
{
    const VContour c = star(100000, 2);
    for (auto _ : state) {
        VContour h = c.inq_convex_hull();
        benchmark::DoNotOptimize(h.inq_no_points());
    }
}
BENCHMARK(BM_ContourMelkmanHull)->Unit(benchmark::kMillisecond);

void BM_CvConvexHull(benchmark::State& state)
{
    const std::vector<cv::Point2f> c = cv_points(star(100000, 2));
    for (auto _ : state) {
        std::vector<cv::Point2f> h;
        // The last two arguments ask for counter-clockwise order and for hull points instead of
        // indices.
        cv::convexHull(c, h, false, true);
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_CvConvexHull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

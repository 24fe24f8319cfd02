// Polygon queries of many small outlines, the pattern of overlap-heavy code:
// 64 seeded star polygons of 40 points scattered over a 2000 x 2000 field.
// Point-inside tests of 4096 points one by one and as one batch, every pair
// tested for overlap, and every polygon's area, through VContour (one
// preparation per call) and through polygons prepared once
// (VPreparedPolygon); beside them Boost.Geometry's covered_by, intersects and
// area on polygons converted beforehand (boost::geometry::correct), the peer
// floor of the same work.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"

using namespace HLXVisionLib;

namespace {

using BPoint = boost::geometry::model::d2::point_xy<double>;
using BPolygon = boost::geometry::model::polygon<BPoint>;

// Each outline takes 40 steps of 9 degrees round its centre, with every radius between 0.6 r and
// r, so it never crosses itself. With centres from 100 to 1900 and r up to 120, a point can lie up
// to 20 outside the 0 to 2000 field. The fixed seed gives every benchmark the same 64 outlines.
std::vector<VContour> stars()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> centre(100.0, 1900.0), radius(20.0, 120.0), wobble(0.6, 1.0);
    std::vector<VContour> out;
    for (int k = 0; k < 64; ++k) {
        const double cx = centre(rng), cy = centre(rng), r = radius(rng);
        // The contour is made closed, so the edge from the last point, at 351 degrees, back to the
        // first is implied and no point is repeated.
        VContour c(true);
        for (int i = 0; i < 40; ++i) {
            const double a = 2.0 * M_PI * i / 40.0, s = r * wobble(rng);
            c.add_point(VPoint2D(cx + s * std::cos(a), cy + s * std::sin(a)));
        }
        out.push_back(c);
    }
    return out;
}

VPoint2DVec probes()
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> u(0.0, 2000.0);
    VPoint2DVec out;
    for (int i = 0; i < 4096; ++i)
        out.push_back(VPoint2D(u(rng), u(rng)));
    return out;
}

// Copies each outline into a Boost polygon before any timing starts, so the Boost benchmarks
// measure only the queries.
std::vector<BPolygon> to_boost(const std::vector<VContour>& cs)
{
    std::vector<BPolygon> out;
    for (const VContour& c : cs) {
        BPolygon p;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            boost::geometry::append(p.outer(), BPoint(c.inq_point(i).x, c.inq_point(i).y));
        // Boost's default polygon expects a clockwise ring whose first point is repeated at the
        // end. The stars run counter-clockwise and open, so this reverses them and closes each to
        // 41 points; without it their areas would come out negative and the predicates would be
        // unreliable.
        boost::geometry::correct(p);
        out.push_back(p);
    }
    return out;
}

// Takes every eighth probe, 512 of the 4096, which makes 64 x 512 = 32768 tests an iteration. The
// batch benchmarks make 262144, so compare times per test, not per iteration.
void BM_ContourPointInside_OneByOne(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    const VPoint2DVec p = probes();
    for (auto _ : state) {
        unsigned int n = 0;
        for (const VContour& c : cs)
            for (unsigned int i = 0; i < p.inq_no_points(); i += 8)
                n += c.inq_point_inside(p[i]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ContourPointInside_OneByOne)->Unit(benchmark::kMillisecond);

// Hands all 4096 probes to each outline in one call, so whatever the call sets up for an outline
// is shared by all of them.
void BM_ContourPointsInside_Batch(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    const VPoint2DVec p = probes();
    for (auto _ : state) {
        unsigned int n = 0;
        for (const VContour& c : cs)
            n += c.inq_no_points_inside(p);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ContourPointsInside_Batch)->Unit(benchmark::kMillisecond);

void BM_PreparedPointInside_OneByOne(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    const VPoint2DVec p = probes();
    for (auto _ : state) {
        unsigned int n = 0;
        for (const VContour& c : cs) {
            // Built inside the timed loop, so each iteration pays for 64 preparations, each spread
            // over 512 queries. Moving it out would time the queries alone.
            const VPreparedPolygon prepared(c);
            for (unsigned int i = 0; i < p.inq_no_points(); i += 8)
                n += prepared.inq_point_inside(p[i]);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PreparedPointInside_OneByOne)->Unit(benchmark::kMillisecond);

void BM_BoostCoveredBy_Batch(benchmark::State& state)
{
    const std::vector<BPolygon> bs = to_boost(stars());
    const VPoint2DVec p = probes();
    for (auto _ : state) {
        unsigned int n = 0;
        for (const BPolygon& b : bs)
            for (unsigned int i = 0; i < p.inq_no_points(); ++i)
                n += boost::geometry::covered_by(p[i].to_boost_point(), b);
        // covered_by also counts points on the boundary, which within would leave out. This loop
        // visits every probe, as the batch benchmark does.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BoostCoveredBy_Batch)->Unit(benchmark::kMillisecond);

void BM_ContourPolygonsOverlap_AllPairs(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    for (auto _ : state) {
        unsigned int n = 0;
        for (size_t i = 0; i < cs.size(); ++i)
            for (size_t j = i + 1; j < cs.size(); ++j)
                n += cs[i].inq_polygons_overlap(cs[j]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ContourPolygonsOverlap_AllPairs)->Unit(benchmark::kMillisecond);

void BM_PreparedPolygonsOverlap_AllPairs(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    for (auto _ : state) {
        // Constructs one prepared polygon from each contour within the timing; each then serves in
        // 63 pairs.
        std::vector<VPreparedPolygon> ps(cs.begin(), cs.end());
        unsigned int n = 0;
        for (size_t i = 0; i < ps.size(); ++i)
            for (size_t j = i + 1; j < ps.size(); ++j)
                n += ps[i].inq_polygons_overlap(ps[j]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PreparedPolygonsOverlap_AllPairs)->Unit(benchmark::kMillisecond);

void BM_BoostIntersects_AllPairs(benchmark::State& state)
{
    const std::vector<BPolygon> bs = to_boost(stars());
    for (auto _ : state) {
        unsigned int n = 0;
        for (size_t i = 0; i < bs.size(); ++i)
            for (size_t j = i + 1; j < bs.size(); ++j)
                n += boost::geometry::intersects(bs[i], bs[j]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BoostIntersects_AllPairs)->Unit(benchmark::kMillisecond);

void BM_ContourArea(benchmark::State& state)
{
    const std::vector<VContour> cs = stars();
    for (auto _ : state) {
        double a = 0.0;
        for (const VContour& c : cs)
            a += c.inq_area();
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ContourArea)->Unit(benchmark::kMicrosecond);

void BM_BoostArea(benchmark::State& state)
{
    const std::vector<BPolygon> bs = to_boost(stars());
    for (auto _ : state) {
        double a = 0.0;
        for (const BPolygon& b : bs)
            a += boost::geometry::area(b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_BoostArea)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

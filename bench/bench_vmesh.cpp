// The triangle mesh beside its peers in the same run: building a mesh over a
// 24-megapixel frame with a 40 x 27 grid and 10^4 seeded points and fetching
// its first triangles, beside cv::Subdiv2D on the same points; sampling
// three layers of vertex data over a 1000 x 1000 frame, beside cv::remap of
// a same-size three-channel image; and the exact overlap area of two turned
// rectangles, beside Boost.Geometry's polygon intersection.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

// Boost 1.74 rescales coordinates to integers inside its overlays unless
// told not to, which costs about 1e-8 of an area; the reference is taken
// in plain double arithmetic.
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Times three mesh and geometry tasks, each next to a library peer fed with equivalent work. Fixed
// seeds make the generated points and rectangles repeat, so both sides of the triangulation and
// overlap pairs see the same geometry. Inputs are prepared before the timed loops, while
// triangulations and results are produced inside them. The frame size here serves the
// triangulation pair; the sampling pair uses its own 1000 x 1000 frame.
const double frame_w = 6000, frame_h = 4000;

// Only interior grid nodes are emitted, since both loops start at 1 and stop before gx and gy. A
// 40 x 27 grid therefore gives 39 * 26 = 1014 points, and 10000 random ones bring the total to
// 11014. The random points stay at least one unit inside the border.
std::vector<VPoint2D> mesh_points(double w, double h, int gx, int gy, int n, unsigned seed)
{
    std::vector<VPoint2D> p;
    for (int i = 1; i < gy; ++i)
        for (int j = 1; j < gx; ++j)
            p.emplace_back(j * w / gx, i * h / gy);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(1, w - 1), uy(1, h - 1);
    for (int k = 0; k < n; ++k)
        p.emplace_back(ux(rng), uy(rng));
    return p;
}

void BM_VMeshBuildAndRefresh(benchmark::State& state)
{
    const std::vector<VPoint2D> pts = mesh_points(frame_w, frame_h, 40, 27, 10000, 5);
    for (auto _ : state) {
        VMesh m(VRect(VPoint2D(frame_w / 2, frame_h / 2), frame_w, frame_h, 0));
        m.add(pts);
        // Asking for the triangle count inside the loop makes any triangulation put off until the
        // first query part of the measured time.
        benchmark::DoNotOptimize(m.inq_no_triangles(true));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_VMeshBuildAndRefresh)->Unit(benchmark::kMillisecond);

void BM_Subdiv2DBuildAndList(benchmark::State& state)
{
    const std::vector<VPoint2D> pts = mesh_points(frame_w, frame_h, 40, 27, 10000, 5);
    // The random and grid points all lie inside the frame, so its four corners are inserted too,
    // to make the triangulation span the whole frame.
    std::vector<cv::Point2f> cvp = {{0, 0}, {6000, 0}, {6000, 4000}, {0, 4000}};
    for (const VPoint2D& p : pts)
        cvp.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    for (auto _ : state) {
        // Subdiv2D rejects points on the right or bottom edge of its rectangle, so 6001 x 4001 is
        // needed to admit the corner (6000, 4000).
        cv::Subdiv2D sd(cv::Rect(0, 0, 6001, 4001));
        sd.insert(cvp);
        std::vector<cv::Vec6f> tris;
        sd.getTriangleList(tris);
        benchmark::DoNotOptimize(tris.data());
    }
    // The four added corners are left out of the count, which keeps the item rate on the same base
    // as the mesh benchmark.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_Subdiv2DBuildAndList)->Unit(benchmark::kMillisecond);

void BM_VMeshInterpolateVertexData(benchmark::State& state)
{
    VMesh m(VRect(VPoint2D(500, 500), 1000, 1000, 0));
    m.add(mesh_points(1000, 1000, 20, 20, 400, 7));
    // Read after the points are added, so that the data gets one column for each vertex the mesh
    // reports.
    const unsigned n = m.inq_no_vertices();
    VArray data(3, n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (unsigned k = 0; k < 3 * n; ++k)
        data.inq_data_ptr()[k] = u(rng);
    for (auto _ : state) {
        const VArray out = m.inq_interpolate_data_at_vertices(data, 1.0);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
// Rates and iteration counts follow wall-clock time, because the main thread's CPU time would miss
// work done on other threads.
BENCHMARK(BM_VMeshInterpolateVertexData)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvRemapSameSize(benchmark::State& state)
{
    cv::Mat image(1000, 1000, CV_64FC3), mx(1000, 1000, CV_32FC1), my(1000, 1000, CV_32FC1);
    cv::randu(image, -1, 1);
    for (int i = 0; i < 1000; ++i)
        for (int j = 0; j < 1000; ++j) {
            // Fractional offsets put every sample between pixels, so the bilinear blend has real
            // work to do; output (0, 0) reads from x = 0.37, y = 0.61.
            mx.at<float>(i, j) = j + 0.37f;
            my.at<float>(i, j) = i + 0.61f;
        }
    cv::Mat out;
    for (auto _ : state) {
        // The first call allocates out and later calls reuse it, as its size and type stay the
        // same.
        cv::remap(image, out, mx, my, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CvRemapSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// Centres can lie up to 40 apart on each axis and sides can be as short as 5, so pairs may overlap
// or be disjoint.
std::vector<std::pair<VRect, VRect>> rect_pairs()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(-20, 20), size(5, 40), ang(-3, 3);
    std::vector<std::pair<VRect, VRect>> out;
    for (int k = 0; k < 64; ++k)
        out.emplace_back(VRect(VPoint2D(pos(rng), pos(rng)), size(rng), size(rng), ang(rng)),
                         VRect(VPoint2D(pos(rng), pos(rng)), size(rng), size(rng), ang(rng)));
    return out;
}

void BM_VRectIntersectionArea(benchmark::State& state)
{
    const std::vector<std::pair<VRect, VRect>> pairs = rect_pairs();
    size_t k = 0;
    for (auto _ : state) {
        // The index wraps after 64 pairs, so the reported time is an average over the mixed set,
        // not the cost of one shape.
        const std::pair<VRect, VRect>& p = pairs[k++ % pairs.size()];
        benchmark::DoNotOptimize(p.first.inq_intersection_area(p.second));
    }
}
BENCHMARK(BM_VRectIntersectionArea);

void BM_BoostPolygonIntersectionArea(benchmark::State& state)
{
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<double>;
    using BPolygon = bg::model::polygon<BPoint>;
    auto polygon = [](const VRect& r) {
        BPolygon p;
        for (const VPoint2D& c : r.inq_corners())
            bg::append(p.outer(), BPoint(c.x, c.y));
        bg::append(p.outer(), BPoint(r.inq_corner1().x, r.inq_corner1().y));
        // Boost's default polygon is closed and clockwise; correct reverses a ring that runs the
        // other way, which would otherwise yield a negative area.
        bg::correct(p);
        return p;
    };
    std::vector<std::pair<BPolygon, BPolygon>> pairs;
    for (const std::pair<VRect, VRect>& p : rect_pairs())
        pairs.emplace_back(polygon(p.first), polygon(p.second));
    size_t k = 0;
    for (auto _ : state) {
        const std::pair<BPolygon, BPolygon>& p = pairs[k++ % pairs.size()];
        // intersection appends to its output, so a new vector is needed for each pair; a disjoint
        // pair leaves it empty and the area at 0.
        std::vector<BPolygon> out;
        bg::intersection(p.first, p.second, out);
        double a = 0;
        for (const BPolygon& q : out)
            a += bg::area(q);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_BoostPolygonIntersectionArea);

}  // namespace

BENCHMARK_MAIN();

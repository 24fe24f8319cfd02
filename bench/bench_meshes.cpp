// Image meshes beside their peer in the same run: the piecewise-affine warp
// of a 24-megapixel photograph (6000 x 4000, three layers) through the image
// mesh pair (a 40-point grid along the shorter side, its inner vertices
// pushed along a smooth field), beside cv::remap of the equivalent dense
// map on the same picture held interleaved, and beside the colour-map warp
// of VWarpImage (the picture and result copied to and from interleaved
// pixel maps around the rasteriser) that the pair's warp drew through
// before it went from plane to plane. Argument 1: one thread (OpenMP and
// OpenCV), 0: all cores. The mesh build and vertex-data sampling have
// their own benchmarks in bench_vmesh.
#include "HLXVisionLib/Geometry/VImageMeshes.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include "bench_thread_team.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

const unsigned frame_w = 6000, frame_h = 4000;

VPoint2D displaced(const VPoint2D& p)
{
    const double s = std::sin(M_PI * p.x / frame_w) * std::sin(M_PI * p.y / frame_h);
    return VPoint2D(p.x + 60 * s * std::cos(p.y / 500), p.y + 45 * s * std::sin(p.x / 700));
}

// A photograph-like picture: smooth shading with fine noise.
cv::Mat picture()
{
    cv::Mat bgr(frame_h, frame_w, CV_8UC3);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (unsigned r = 0; r < frame_h; ++r) {
        cv::Vec3b* row = bgr.ptr<cv::Vec3b>(static_cast<int>(r));
        for (unsigned c = 0; c < frame_w; ++c)
            for (int l = 0; l < 3; ++l)
                row[c][l] = cv::saturate_cast<uchar>(128 + 90 * std::sin(0.003 * c + l) * std::cos(0.004 * r - l) +
                                                     noise(rng));
    }
    return bgr;
}

VImageMeshes moved_meshes()
{
    VImageMeshes m;
    m.create_meshes(VRect(VPoint2D(0, 0), VPoint2D(frame_w, frame_h)), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    for (unsigned i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = displaced(moved[i]);
    m.set_mesh_points_after(moved);
    return m;
}

// The dense inverse map of the pair, for remap: every output pixel centre
// inside an "after" triangle carried to the "before" triangle of the same
// index (-1 where none covers it).
void dense_inverse_map(const VImageMeshes& m, int rows, int cols, cv::Mat* mapx, cv::Mat* mapy)
{
    *mapx = cv::Mat(rows, cols, CV_32F, cv::Scalar(-1));
    *mapy = cv::Mat(rows, cols, CV_32F, cv::Scalar(-1));
    const VMesh& after = m.inq_mesh_after();
    const VPoint2DVec& a = m.inq_mesh_points_final();
    const VPoint2DVec& b = m.inq_mesh_points_before();
    for (unsigned t = 0; t < after.inq_no_triangles(); ++t) {
        const VMeshTriangle& tri = after.inq_mesh_triangle(t);
        const VPoint2D &p0 = a[tri.i0], &p1 = a[tri.i1], &p2 = a[tri.i2];
        const double d = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
        if (d == 0)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({p0.x, p1.x, p2.x}) - 0.5)));
        const int x1 = std::min(cols - 1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({p0.y, p1.y, p2.y}) - 0.5)));
        const int y1 = std::min(rows - 1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
        for (int r = y0; r <= y1; ++r)
            for (int c = x0; c <= x1; ++c) {
                const double px = c + 0.5, py = r + 0.5;
                const double l1 = ((px - p0.x) * (p2.y - p0.y) - (py - p0.y) * (p2.x - p0.x)) / d;
                const double l2 = ((p1.x - p0.x) * (py - p0.y) - (p1.y - p0.y) * (px - p0.x)) / d;
                const double l0 = 1 - l1 - l2;
                if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                    continue;
                const VPoint2D &q0 = b[tri.i0], &q1 = b[tri.i1], &q2 = b[tri.i2];
                mapx->at<float>(r, c) = static_cast<float>(l0 * q0.x + l1 * q1.x + l2 * q2.x - 0.5);
                mapy->at<float>(r, c) = static_cast<float>(l0 * q0.y + l1 * q1.y + l2 * q2.y - 0.5);
            }
    }
}

void BM_VImageMeshesWarpImage(benchmark::State& state)
{
    const VImage photo(picture(), true);
    const VImageMeshes m = moved_meshes();
    const benchteam::Team team(state);
    for (auto _ : state) {
        const VImage out = m.warp_image(photo);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_w) * frame_h);
}
BENCHMARK(BM_VImageMeshesWarpImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same warp repeated into one image, as remap below reuses its result.
void BM_VImageMeshesWarpImageInto(benchmark::State& state)
{
    const VImage photo(picture(), true);
    const VImageMeshes m = moved_meshes();
    const benchteam::Team team(state);
    VImage out;
    for (auto _ : state) {
        m.warp_image(photo, &out);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_w) * frame_h);
}
BENCHMARK(BM_VImageMeshesWarpImageInto)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMapMeshWarp(benchmark::State& state)
{
    const VImage photo(picture(), true);
    const VImageMeshes m = moved_meshes();
    const benchteam::Team team(state);
    for (auto _ : state) {
        const VImage out =
            VWarpImage::non_linear_warp(photo, m.inq_mesh_before(), m.inq_mesh_points_final(), photo.inq_rect());
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_w) * frame_h);
}
BENCHMARK(BM_ColourMapMeshWarp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvRemapDenseMap(benchmark::State& state)
{
    const cv::Mat bgr = picture();
    const VImageMeshes m = moved_meshes();
    cv::Mat mapx, mapy;
    dense_inverse_map(m, frame_h, frame_w, &mapx, &mapy);
    const benchteam::Team team(state);
    cv::Mat out;
    for (auto _ : state) {
        cv::remap(bgr, out, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_w) * frame_h);
}
BENCHMARK(BM_CvRemapDenseMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

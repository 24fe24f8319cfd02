// Mesh warp of a 24-megapixel photograph (6000 x 4000, 8-bit colour) through
// a mesh of 40 points on the short side (60 x 40 points, 4,602 triangles)
// with bilinear sampling, single-threaded and in parallel horizontal bands,
// beside OpenCV's cv::remap (bilinear) of the same displacement field
// sampled at every pixel. Also the refresh of a 24-megapixel pyramid after a
// 512 x 512 edit.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

const int W = 6000;
const int H = 4000;
const int NY = 40;  // points on the short side
const int NX = 60;

// The displacement of a slider move: destination point p samples the source
// at p + d(p); zero on the picture's border.
void displacement(double x, double y, double* dx, double* dy)
{
    const double sx = std::sin(3.141592653589793 * x / W);
    const double sy = std::sin(3.141592653589793 * y / H);
    *dx = 45.0 * sx * sy * std::sin(2.0 * 3.141592653589793 * x / W + 0.7);
    *dy = 30.0 * sx * sy * std::cos(2.0 * 3.141592653589793 * y / H);
}

struct Scene
{
    ZGeneralPixelMap photo;
    ZIntVector source_points;
    ZIntVector dest_points;
    ZIntVector triangles;
    cv::Mat map_x, map_y;

    Scene() : photo(W, H, zpf_bgra8)
    {
        // A smooth picture with some texture, opaque.
        uint32_t s = 12345;
        for (int y = 0; y < H; ++y) {
            unsigned char* row = photo.inq_row(y);
            for (int x = 0; x < W; ++x) {
                s = s * 1664525u + 1013904223u;
                const unsigned n = (s >> 24) & 15u;
                row[4 * x + 0] = (unsigned char)((x / 7 + n) & 255);
                row[4 * x + 1] = (unsigned char)((y / 5 + n) & 255);
                row[4 * x + 2] = (unsigned char)(((x + y) / 11) & 255);
                row[4 * x + 3] = 255;
            }
        }
        // Regular destination grid, displaced source points (1/256 pixel).
        source_points = ZIntVector(2 * NX * NY);
        dest_points = ZIntVector(2 * NX * NY);
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) {
                const double x = double(W) * i / (NX - 1);
                const double y = double(H) * j / (NY - 1);
                double dx, dy;
                displacement(x, y, &dx, &dy);
                const int k = j * NX + i;
                dest_points[2 * k] = int(std::ceil(x * 256.0 - 0.5));
                dest_points[2 * k + 1] = int(std::ceil(y * 256.0 - 0.5));
                source_points[2 * k] = int(std::ceil((x + dx) * 256.0 - 0.5));
                source_points[2 * k + 1] = int(std::ceil((y + dy) * 256.0 - 0.5));
            }
        std::vector<int> t;
        for (int j = 0; j + 1 < NY; ++j)
            for (int i = 0; i + 1 < NX; ++i) {
                const int p = j * NX + i;
                t.insert(t.end(), {p, p + 1, p + NX + 1, p, p + NX + 1, p + NX});
            }
        triangles = ZIntVector(int(t.size()), t.data());
        // The same field per pixel for cv::remap, whose pixel centres are at
        // integer positions: destination pixel (x, y) has its centre at
        // (x + 0.5, y + 0.5).
        map_x.create(H, W, CV_32FC1);
        map_y.create(H, W, CV_32FC1);
        for (int y = 0; y < H; ++y) {
            float* mx = map_x.ptr<float>(y);
            float* my = map_y.ptr<float>(y);
            for (int x = 0; x < W; ++x) {
                double dx, dy;
                displacement(x + 0.5, y + 0.5, &dx, &dy);
                mx[x] = float(x + dx);
                my[x] = float(y + dy);
            }
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The destination split into horizontal bands, one clipped warp per band on
// OpenMP threads; four bands per thread balance the load.
void warp_bands(ZGeneralPixelMap& dst, const Scene& s, int threads)
{
    ZMipMap mip(&s.photo, false, false);
    const int bands = 4 * threads;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int b = 0; b < bands; ++b) {
        const ZIntRect clip(ZIntVector2(0, int(int64_t(H) * b / bands)),
                            ZIntVector2(W, int(int64_t(H) * (b + 1) / bands)));
        dst.warp(&mip, s.source_points, s.dest_points, s.triangles, clip);
    }
}

// Single-threaded warp; flags 1 is the default alpha-weighted bilinear
// renderer, 9 the straight one (interpolates alpha like a colour, as remap).
void BM_MeshWarp(benchmark::State& state)
{
    Scene& s = scene();
    ZGeneralPixelMap dst(W, H, zpf_bgra8);
    dst.clear();
    dst.set_flags(int(state.range(0)));
    ZMipMap mip(&s.photo, false, false);
    for (auto _ : state) {
        dst.warp(&mip, s.source_points, s.dest_points, s.triangles, ZGeneralPixelMap::zwinding_all);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_MeshWarp)->ArgName("flags")->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MeshWarpBands(benchmark::State& state)
{
    Scene& s = scene();
    ZGeneralPixelMap dst(W, H, zpf_bgra8);
    dst.clear();
    dst.set_flags(int(state.range(0)));
    const int threads = omp_get_max_threads();
    for (auto _ : state) {
        warp_bands(dst, s, threads);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_MeshWarpBands)->ArgName("flags")->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CvRemap(benchmark::State& state)
{
    Scene& s = scene();
    cv::Mat src(H, W, CV_8UC4, s.photo.inq_data(), size_t(s.photo.inq_bytes_per_row()));
    cv::Mat dst(H, W, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const int saved = cv::getNumThreads();
    const bool single = state.range(0) == 1;
    if (single)
        cv::setNumThreads(1);
    for (auto _ : state) {
        cv::remap(src, dst, s.map_x, s.map_y, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(saved);
    state.counters["threads"] = single ? 1 : cv::getNumThreads();
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_CvRemap)->ArgName("single")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Refresh of every level of a complete 24-megapixel pyramid after an edit
// of 512 x 512 pixels.
void BM_MipMapUpdate512(benchmark::State& state)
{
    Scene& s = scene();
    ZGeneralPixelMap photo(s.photo);
    ZMipMap mip(&photo, true, false);
    mip.ensure_all_levels();
    const ZIntRect edit(ZIntVector2(2011, 1377), 512, 512);
    for (int y = edit.y0; y < edit.y1; ++y)
        for (int x = edit.x0; x < edit.x1; ++x)
            photo.inq_pixel(x, y)[1] ^= 0x5A;
    for (auto _ : state) {
        mip.update(edit);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_MipMapUpdate512)->Unit(benchmark::kMicrosecond)->UseRealTime();

// For scale: building every level of the pyramid from scratch.
void BM_MipMapBuildAll(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        ZMipMap mip(&s.photo, true, false);
        mip.ensure_all_levels();
        benchmark::DoNotOptimize(mip.inq_pixmap(1)->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_MipMapBuildAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

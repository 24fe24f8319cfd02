// Compositing on a 24-megapixel photograph (6000 x 4000): a source laid
// over the picture through a grey mask, and a source laid over it with a
// constant opacity, beside the closest OpenCV operations on the same data
// (cv::blendLinear with per-pixel weights, cv::addWeighted with a constant
// weight). The pixel-map composites run on the calling thread; OpenCV is
// timed on one thread and on its default thread count.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_pixel_pattern.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

// The map's bytes as a matrix over the same memory.
cv::Mat as_mat(ZGeneralPixelMap& m, int type)
{
    return cv::Mat(m.height, m.width, type, m.data, std::size_t(m.bytes_per_row));
}

struct Scene
{
    ZGeneralPixelMap dst;
    ZGeneralPixelMap src;
    ZGeneralPixelMap mask;
    Scene(zpixelformat_t colour, zpixelformat_t grey)
        : dst(k_w, k_h, colour), src(k_w, k_h, colour), mask(k_w, k_h, grey)
    {
        fill_pattern(dst, 1);
        fill_pattern(src, 2);
        fill_pattern(mask, 3);
    }
};

void BM_CompositeThroughMask_bgra8(benchmark::State& state)
{
    Scene s(zpf_bgra8, zpf_y8);
    for (auto _ : state) {
        s.dst.composite_through_mask(&s.src, &s.mask, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_CompositeThroughMask_bgra16(benchmark::State& state)
{
    Scene s(zpf_bgra16, zpf_y16);
    for (auto _ : state) {
        s.dst.composite_through_mask(&s.src, &s.mask, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

// Per-pixel weights m / 255 and 1 - m / 255, made once outside the timing.
void run_blend_linear(benchmark::State& state, int threads)
{
    Scene s(zpf_bgra8, zpf_y8);
    cv::Mat m8 = as_mat(s.mask, CV_8UC1);
    cv::Mat w_src, w_dst;
    m8.convertTo(w_src, CV_32F, 1.0 / 255.0);
    w_dst = 1.0f - w_src;
    cv::Mat src = as_mat(s.src, CV_8UC4);
    cv::Mat dst = as_mat(s.dst, CV_8UC4);
    const int before = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    for (auto _ : state) {
        cv::blendLinear(src, dst, w_src, w_dst, dst);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_BlendLinear_bgra8_1thread(benchmark::State& s) { run_blend_linear(s, 1); }
void BM_OpenCV_BlendLinear_bgra8(benchmark::State& s) { run_blend_linear(s, 0); }

// Constant opacity: an opaque destination, so every pixel takes the blend
// towards the source at the source's alpha times the opacity.
void BM_Composite_Opacity_bgra8(benchmark::State& state)
{
    Scene s(zpf_bgra8, zpf_y8);
    s.dst.fill_opaque();
    for (auto _ : state) {
        s.dst.composite(&s.src, 0.5);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void run_add_weighted(benchmark::State& state, int threads)
{
    Scene s(zpf_bgra8, zpf_y8);
    cv::Mat src = as_mat(s.src, CV_8UC4);
    cv::Mat dst = as_mat(s.dst, CV_8UC4);
    const int before = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    for (auto _ : state) {
        cv::addWeighted(src, 0.5, dst, 0.5, 0.0, dst);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_AddWeighted_bgra8_1thread(benchmark::State& s) { run_add_weighted(s, 1); }
void BM_OpenCV_AddWeighted_bgra8(benchmark::State& s) { run_add_weighted(s, 0); }

}  // namespace

BENCHMARK(BM_CompositeThroughMask_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BlendLinear_bgra8_1thread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BlendLinear_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeThroughMask_bgra16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite_Opacity_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_AddWeighted_bgra8_1thread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_AddWeighted_bgra8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

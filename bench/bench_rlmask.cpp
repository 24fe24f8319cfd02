// Run-length masks on a 24-megapixel photograph (6000 x 4000): the mask of
// the non-transparent pixels of a cut-out, composites through a full and a
// sparse mask (the cost should follow the inside length, not the map size),
// masked pixels out to a sample vector, and the similarity test and opaque
// box of the same picture. OpenCV's masked copy (cv::Mat::copyTo with an
// 8-bit mask, which visits every pixel) runs beside the composites.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>

#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_pixel_pattern.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

// A cut-out: opaque inside a centred ellipse, transparent around it.
void cut_out(ZGeneralPixelMap& m)
{
    const double cx = m.width / 2.0, cy = m.height / 2.0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const double dx = (x - cx) / cx, dy = (y - cy) / cy;
            m.inq_pixel(x, y)[3] = dx * dx + dy * dy <= 0.8 ? 255 : 0;
        }
}

// Inside: one row in every `every` rows.
ZRunLengthMask striped(int every)
{
    ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
    m.clear();
    for (int y = 0; y < k_h; y += every)
        for (int x = 0; x < k_w; ++x)
            m.inq_pixel(x, y)[3] = 255;
    ZRunLengthMask mask;
    m.get_composite_mask(&mask);
    return mask;
}

cv::Mat as_mat(ZGeneralPixelMap& m, int type)
{
    return cv::Mat(m.height, m.width, type, m.data, std::size_t(m.bytes_per_row));
}

void BM_NonTransparentMask(benchmark::State& state)
{
    ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
    fill_pattern(m, 1);
    cut_out(m);
    ZRunLengthMask mask;
    for (auto _ : state) {
        m.get_composite_mask(&mask);
        benchmark::DoNotOptimize(mask.inq_runs().inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_NonTransparentMask)->Unit(benchmark::kMillisecond);

// Argument: one inside row in every n rows (1: the whole map).
// A source of the format composited over a destination through the striped
// mask of the benchmark's argument.
void run_mask_composite(benchmark::State& state, zpixelformat_t f, uint32_t dst_seed, uint32_t src_seed)
{
    ZGeneralPixelMap dst(k_w, k_h, f), src(k_w, k_h, f);
    fill_pattern(dst, dst_seed);
    fill_pattern(src, src_seed);
    const ZRunLengthMask mask = striped(int(state.range(0)));
    for (auto _ : state) {
        dst.mask_composite(&src, mask);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mask.inq_inside_length()));
}

void BM_MaskComposite_bgra8(benchmark::State& state) { run_mask_composite(state, zpf_bgra8, 2, 3); }
BENCHMARK(BM_MaskComposite_bgra8)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MaskComposite_bgra16(benchmark::State& state) { run_mask_composite(state, zpf_bgra16, 4, 5); }
BENCHMARK(BM_MaskComposite_bgra16)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_OpenCV_CopyToMask(benchmark::State& state)
{
    ZGeneralPixelMap dst(k_w, k_h, zpf_bgra8), src(k_w, k_h, zpf_bgra8);
    fill_pattern(dst, 2);
    fill_pattern(src, 3);
    cv::Mat mask(k_h, k_w, CV_8UC1, cv::Scalar(0));
    const int every = int(state.range(0));
    for (int y = 0; y < k_h; y += every)
        mask.row(y).setTo(255);
    cv::Mat d = as_mat(dst, CV_8UC4), s = as_mat(src, CV_8UC4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        s.copyTo(d, mask);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * int64_t(cv::countNonZero(mask)));
}
BENCHMARK(BM_OpenCV_CopyToMask)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CopySamplesFromImage(benchmark::State& state)
{
    ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
    fill_pattern(m, 6);
    cut_out(m);
    ZRunLengthMask mask;
    m.get_composite_mask(&mask);
    ZShortVectorN samples;
    for (auto _ : state) {
        m.copy_samples_from_image(&samples, 4, mask);
        benchmark::DoNotOptimize(samples.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mask.inq_inside_length()));
}
BENCHMARK(BM_CopySamplesFromImage)->Unit(benchmark::kMillisecond);

void BM_IsSimilar_bgra8(benchmark::State& state)
{
    ZGeneralPixelMap a(k_w, k_h, zpf_bgra8);
    fill_pattern(a, 7);
    ZGeneralPixelMap b(a);
    b.convert_rgba_to_y8();
    for (auto _ : state)
        benchmark::DoNotOptimize(a.is_similar(b, 0.99));
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_IsSimilar_bgra8)->Unit(benchmark::kMillisecond);

void BM_OpaqueBox(benchmark::State& state)
{
    ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
    fill_pattern(m, 8);
    cut_out(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.inq_opaque_box(0.5));
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_OpaqueBox)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

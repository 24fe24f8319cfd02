// Preview stretch of a 24-megapixel photograph (6000 x 4000, zpf_bgra8) to a
// 2,048-pixel preview (2048 x 1365), side by side with cv::resize on the
// same memory.
//
// Ours: the nearest-pixel stretch straight from the photograph, and the
// pyramid stretch (mip level 1 built from 2 x 2 means, then the nearest-
// pixel pass), which is what the previews use. OpenCV: nearest, exact
// nearest, area (the quality match of the pyramid stretch) and bilinear, on
// its default thread pool and on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

const int k_src_w = 6000, k_src_h = 4000;
const int k_dst_w = 2048, k_dst_h = 1365;

// One photograph for every benchmark: a smooth pattern with some noise.
const ZGeneralPixelMap& photo()
{
    static ZGeneralPixelMap* m = [] {
        ZGeneralPixelMap* p = new ZGeneralPixelMap(k_src_w, k_src_h, zpf_bgra8);
        std::uint64_t s = 0x9E3779B97F4A7C15ull;
        for (int y = 0; y < k_src_h; ++y) {
            unsigned char* row = p->inq_row(y);
            for (int x = 0; x < k_src_w; ++x) {
                s = s * 6364136223846793005ull + 1442695040888963407ull;
                const unsigned noise = unsigned(s >> 60);
                row[4 * x + 0] = (unsigned char)((x / 24 + noise) & 0xFF);
                row[4 * x + 1] = (unsigned char)((y / 16 + noise) & 0xFF);
                row[4 * x + 2] = (unsigned char)(((x + y) / 40 + noise) & 0xFF);
                row[4 * x + 3] = 255;
            }
        }
        return p;
    }();
    return *m;
}

cv::Mat as_mat(const ZGeneralPixelMap& m)
{
    return cv::Mat(m.height, m.width, CV_8UC4, const_cast<unsigned char*>(m.data),
                   size_t(m.bytes_per_row));
}

void set_rate(benchmark::State& state)
{
    state.counters["src_MPix/s"] = benchmark::Counter(
        double(k_src_w) * k_src_h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StretchCopyNearest(benchmark::State& state)
{
    const ZGeneralPixelMap& src = photo();
    ZGeneralPixelMap dst(k_dst_w, k_dst_h, zpf_bgra8);
    for (auto _ : state) {
        dst.stretch_copy(&src);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    set_rate(state);
}
BENCHMARK(BM_StretchCopyNearest)->Unit(benchmark::kMillisecond);

void BM_StretchCopyMip(benchmark::State& state)
{
    const ZGeneralPixelMap& src = photo();
    ZGeneralPixelMap dst(k_dst_w, k_dst_h, zpf_bgra8);
    for (auto _ : state) {
        dst.stretch_copy_mip(&src, false);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    set_rate(state);
}
BENCHMARK(BM_StretchCopyMip)->Unit(benchmark::kMillisecond);

void BM_CvResize(benchmark::State& state)
{
    const int interpolation = int(state.range(0));
    const int threads = int(state.range(1));
    const int saved = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    cv::Mat in = as_mat(photo());
    cv::Mat out(k_dst_h, k_dst_w, CV_8UC4);
    for (auto _ : state) {
        cv::resize(in, out, cv::Size(k_dst_w, k_dst_h), 0, 0, interpolation);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(saved);
    set_rate(state);
}
// range(0): interpolation; range(1): threads (0: OpenCV's default pool).
BENCHMARK(BM_CvResize)
    ->ArgNames({"interp", "threads"})
    ->Args({cv::INTER_NEAREST, 1})
    ->Args({cv::INTER_NEAREST_EXACT, 1})
    ->Args({cv::INTER_AREA, 1})
    ->Args({cv::INTER_LINEAR, 1})
    ->Args({cv::INTER_NEAREST, 0})
    ->Args({cv::INTER_AREA, 0})
    ->Args({cv::INTER_LINEAR, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

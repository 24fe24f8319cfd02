// Blurs of a 24-megapixel photograph (6000 x 4000, zpf_bgra8): the
// separable integer Gaussian at three radii beside cv::GaussianBlur of the
// same kernel width and sigma (r / sqrt(3)) on the same pixels, OpenCV both
// with its default thread pool and on one thread (our blurs run on the
// calling thread), and the alpha-aware smart blur at one radius.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMapBlur.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

// Smooth picture with noise and a few transparent blocks, so that the smart
// blur meets both kinds of pixel.
const ZGeneralPixelMap& picture()
{
    static ZGeneralPixelMap m = [] {
        ZGeneralPixelMap p(k_w, k_h, zpf_bgra8);
        uint32_t s = 12345;
        for (int y = 0; y < k_h; ++y) {
            unsigned char* row = p.inq_row(y);
            for (int x = 0; x < k_w; ++x) {
                s = s * 1103515245u + 12345u;
                unsigned n = s >> 28;
                row[4 * x + 0] = (unsigned char)((x / 7 + n) & 255);
                row[4 * x + 1] = (unsigned char)((y / 5 + n) & 255);
                row[4 * x + 2] = (unsigned char)(((x + y) / 11 + n) & 255);
                row[4 * x + 3] = ((x / 500 + y / 500) % 7 == 0) ? 0 : 255;
            }
        }
        return p;
    }();
    return m;
}

cv::Mat as_mat()
{
    const ZGeneralPixelMap& p = picture();
    cv::Mat m(k_h, k_w, CV_8UC4);
    for (int y = 0; y < k_h; ++y)
        std::memcpy(m.ptr(y), p.inq_row(y), size_t(k_w) * 4);
    return m;
}

// Blurs a fresh copy of the picture by the benchmark's radius each round;
// the copying is not timed.
template <class BlurOnce>
void run_blur(benchmark::State& state, BlurOnce blur_once)
{
    const double r = double(state.range(0));
    ZGeneralPixelMap m(picture());
    ZPixelMapBlur blur(&m);
    for (auto _ : state) {
        state.PauseTiming();
        m.copy(&picture());
        state.ResumeTiming();
        blur_once(blur, r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_Gaussian(benchmark::State& state)
{
    run_blur(state, [](ZPixelMapBlur& blur, double r) { blur.smart_blur_ignore_alpha(r); });
}

void run_opencv(benchmark::State& state, int threads)
{
    const double r = double(state.range(0));
    const int c = int(std::ceil(r));
    const int before = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    cv::Mat src = as_mat(), dst;
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(2 * c + 1, 2 * c + 1), r / std::sqrt(3.0),
                         r / std::sqrt(3.0), cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_Gaussian(benchmark::State& state) { run_opencv(state, 0); }
void BM_OpenCV_Gaussian_1thread(benchmark::State& state) { run_opencv(state, 1); }

void BM_SmartBlur(benchmark::State& state)
{
    run_blur(state, [](ZPixelMapBlur& blur, double r) { blur.smart_blur(r); });
}

}  // namespace

BENCHMARK(BM_Gaussian)->Arg(2)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Gaussian)->Arg(2)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Gaussian_1thread)->Arg(2)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmartBlur)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

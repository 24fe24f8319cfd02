// The three-box approximate Gaussian of an 8-bit plane (3000 x 2000) at
// sigmas 2, 8 and 32 beside cv::GaussianBlur of the same sigma on the same
// pixels (its own kernel size, replicated borders, its thread pool; ours
// runs its passes on OpenMP's threads), and the exact blur through
// VGaussianBlur at the same sigmas, and one horizontal and one vertical
// box pass alone. The approximation's cost should not grow with sigma.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

#include "HLXVisionLib/Processing/VGaussianBlur.h"

namespace {

const int k_rows = 2000;
const int k_cols = 3000;

const std::vector<unsigned char>& plane()
{
    static const std::vector<unsigned char> p = [] {
        std::vector<unsigned char> v(size_t(k_rows) * k_cols);
        uint32_t s = 2024;
        for (int y = 0; y < k_rows; ++y)
            for (int x = 0; x < k_cols; ++x) {
                s = s * 1103515245u + 12345u;
                v[size_t(y) * k_cols + x] = (unsigned char)(((x / 9 + y / 13) & 255) ^ (s >> 29));
            }
        return v;
    }();
    return p;
}

void BM_BlurApprox(benchmark::State& state)
{
    const int sigma = int(state.range(0));
    std::vector<unsigned char> src(plane().size()), dst(plane().size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(src.data(), plane().data(), src.size());
        state.ResumeTiming();
        HLXVisionLib::VGaussianBlur::blur_approx(dst.data(), src.data(), k_rows, k_cols, sigma);
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_OpenCV_GaussianBlur(benchmark::State& state)
{
    const double sigma = double(state.range(0));
    const cv::Mat src(k_rows, k_cols, CV_8U, const_cast<unsigned char*>(plane().data()));
    cv::Mat dst;
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_VGaussianBlur_plane(benchmark::State& state)
{
    const double sigma = double(state.range(0));
    std::vector<unsigned char> buf(plane().size());
    const HLXVisionLib::VGaussianBlur blur;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data(), plane().data(), buf.size());
        state.ResumeTiming();
        blur.apply(buf.data(), k_rows, k_cols, sigma);
        benchmark::DoNotOptimize(buf.data());
    }
}

// One box pass alone, rows or columns, radius 8.
void BM_BoxPass(benchmark::State& state)
{
    std::vector<unsigned char> dst(plane().size());
    for (auto _ : state) {
        if (state.range(0) == 0)
            HLXVisionLib::VGaussianBlur::blur_approx_internal_h(dst.data(), plane().data(), k_rows, k_cols, 8);
        else
            HLXVisionLib::VGaussianBlur::blur_approx_internal_v(dst.data(), plane().data(), k_rows, k_cols, 8);
        benchmark::DoNotOptimize(dst.data());
    }
}

}  // namespace

BENCHMARK(BM_BoxPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurApprox)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GaussianBlur)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VGaussianBlur_plane)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

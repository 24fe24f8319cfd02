// Rectangle copies between pixel formats on a 24-megapixel photograph
// (6000 x 4000), beside OpenCV doing the same amount of work: a plain copy,
// colour to grey and 8 to 16 bits and back.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Times whole-picture conversions, with source and destination prepared before each timed loop so
// that only the copy is measured. The pixel-map benchmarks share run_copy and differ in their two
// formats; the OpenCV ones fill a matrix through random_mat or cv::randu and convert it into a
// matrix allocated beforehand. All of them report pixels per second.
const int k_w = 6000;
const int k_h = 4000;

void fill_pattern(ZGeneralPixelMap& m)
{
    // The fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
    // the top byte is taken because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (int y = 0; y < m.height; ++y) {
        unsigned char* row = m.inq_row(y);
        // Counting bytes rather than pixels lets one loop fill 8-bit, 16-bit and grey maps alike.
        for (int i = 0; i < m.inq_row_bytes(); ++i) {
            x = x * 1103515245u + 12345u;
            row[i] = (unsigned char)(x >> 24);
        }
    }
}

void run_copy(benchmark::State& state, zpixelformat_t from, zpixelformat_t to)
{
    ZGeneralPixelMap src(k_w, k_h, from);
    fill_pattern(src);
    ZGeneralPixelMap dst(k_w, k_h, to);
    for (auto _ : state) {
        dst.copy(&src);
        // Makes the compiler treat memory as read here, so the writes to dst cannot be dropped.
        benchmark::ClobberMemory();
    }
    // The count needs 64 bits: at 24,000,000 pixels a pass, 90 iterations already exceed the range
    // of a 32-bit int.
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_Copy_Same_bgra8(benchmark::State& s) { run_copy(s, zpf_bgra8, zpf_bgra8); }
void BM_Copy_bgra8_to_y8(benchmark::State& s) { run_copy(s, zpf_bgra8, zpf_y8); }
void BM_Copy_bgra8_to_bgra16(benchmark::State& s) { run_copy(s, zpf_bgra8, zpf_bgra16); }
void BM_Copy_bgra16_to_bgra8(benchmark::State& s) { run_copy(s, zpf_bgra16, zpf_bgra8); }
void BM_Copy_y8_to_bgra8(benchmark::State& s) { run_copy(s, zpf_y8, zpf_bgra8); }

cv::Mat random_mat(int type)
{
    cv::Mat m(k_h, k_w, type);
    // The upper bound is exclusive, so samples run from 0 to 254.
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    return m;
}

void BM_OpenCV_Copy_bgra8(benchmark::State& state)
{
    cv::Mat src = random_mat(CV_8UC4), dst(k_h, k_w, CV_8UC4);
    for (auto _ : state) {
        src.copyTo(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_bgra8_to_grey(benchmark::State& state)
{
    cv::Mat src = random_mat(CV_8UC4), dst(k_h, k_w, CV_8UC1);
    for (auto _ : state) {
        // dst already has the right size and type, so OpenCV reuses its buffer and no allocation
        // is timed.
        cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

// The pixel-map copies run on the calling thread only; this is OpenCV on one
// thread for a like-for-like figure.
void BM_OpenCV_bgra8_to_grey_1thread(benchmark::State& state)
{
    cv::Mat src = random_mat(CV_8UC4), dst(k_h, k_w, CV_8UC1);
    // The thread count is global to OpenCV, so it is saved here and put back after the loop;
    // otherwise the OpenCV benchmarks that follow would also run on one thread.
    int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_bgra8_to_16(benchmark::State& state)
{
    cv::Mat src = random_mat(CV_8UC4), dst(k_h, k_w, CV_16UC4);
    for (auto _ : state) {
        // 257 is 65535 / 255, so 255 becomes 65535 and 128 becomes 32896.
        src.convertTo(dst, CV_16U, 257.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_OpenCV_16_to_bgra8(benchmark::State& state)
{
    cv::Mat src(k_h, k_w, CV_16UC4), dst(k_h, k_w, CV_8UC4);
    cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(65535));
    for (auto _ : state) {
        // The result is rounded and saturated: 1000 gives 3.9 and becomes 4, while 65534 rounds to
        // 256 and is held at 255.
        src.convertTo(dst, CV_8U, 1.0 / 256.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

}  // namespace

BENCHMARK(BM_Copy_Same_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Copy_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_bgra8_to_y8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_bgra8_to_grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_bgra8_to_grey_1thread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_bgra8_to_bgra16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_bgra8_to_16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_bgra16_to_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_16_to_bgra8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_y8_to_bgra8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

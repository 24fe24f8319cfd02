// The typed 2-D convolution on a 4000 x 3000 plane, 3 x 3 and 5 x 5
// kernels, for byte -> byte, double -> double and byte -> double, beside
// cv::filter2D of the flipped kernel with a zero border on the same plane
// and output depth, OpenCV on one thread (the convolution runs on the
// calling thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"
#include "bench/bench_photo.h"

using namespace HLXVisionLib;

namespace {

const int k_w = 4000;
const int k_h = 3000;

const cv::Mat& grey_plane()
{
    // The static is filled on the first call and shared afterwards. Both benchmarks first reach it
    // before their timed loops, so making the picture is not measured.
    static cv::Mat g = [] {
        cv::Mat colour = textured_photo(k_h, k_w), grey;
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
        return grey;
    }();
    return g;
}

const VImage& byte_image()
{
    static VImage im = [] {
        VImage v(k_h, k_w);
        // One flat copy of 4000 * 3000 = 12,000,000 bytes, which relies on both buffers holding
        // their rows without padding.
        std::memcpy(v.inq_data_ptr(), grey_plane().data, static_cast<size_t>(k_w) * k_h);
        return v;
    }();
    return im;
}

const VArray& double_image()
{
    static VArray a = [] {
        VArray v(k_h, k_w);
        const unsigned char* p = grey_plane().data;
        for (size_t i = 0, n = static_cast<size_t>(k_w) * k_h; i < n; ++i)
            v.inq_data_ptr()[i] = p[i];
        return v;
    }();
    return a;
}

const double* kernel(int size)
{
    // Any size other than 3 selects the 5 x 5 table, and callers read size * size values from it,
    // so only 3 and 5 may be passed.
    return size == 3 ? VPreProcConvolver::FILTER_SOBELX_3x3 : VPreProcConvolver::FILTER_GAUSSIAN_5x5;
}

// 0 byte -> byte, 1 double -> double, 2 byte -> double.
void BM_Convolve(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
    // The casts give both branches one type, so the reference binds to the shared static plane and
    // nothing is copied.
    const VArrayBase& in = kind == 1 ? static_cast<const VArrayBase&>(double_image())
                                     : static_cast<const VArrayBase&>(byte_image());
    VImage out_bytes(k_h, k_w);
    VArray out_doubles(k_h, k_w);
    VArrayBase* out = kind == 0 ? static_cast<VArrayBase*>(&out_bytes) : static_cast<VArrayBase*>(&out_doubles);
    for (auto _ : state) {
        VPreProcConvolver::convolve_raw_kernel(in, out, kernel(size), size, size);
        benchmark::ClobberMemory();
    }
    // Items are output pixels. The 64-bit iteration count comes first to keep the product out of
    // int, which 12,000,000 pixels would overflow at the 179th iteration.
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
}

void BM_Filter2D(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
    cv::setNumThreads(1);
    cv::Mat k(size, size, CV_64F);
    for (int i = 0; i < size * size; ++i)
        k.at<double>(i / size, i % size) = kernel(size)[i];
    // filter2D correlates, so turning the kernel about both axes makes it a convolution: in the 3
    // x 3 case the entry at (0, 2) moves to (2, 0).
    cv::flip(k, k, -1);
    cv::Mat src;
    if (kind == 1)
        grey_plane().convertTo(src, CV_64F);
    else
        src = grey_plane();
    // Kind 2 keeps the byte source and changes just the output depth to double.
    const int depth = kind == 0 ? CV_8U : CV_64F;
    cv::Mat dst(k_h, k_w, depth);
    for (auto _ : state) {
        cv::filter2D(src, dst, depth, k, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
    // The thread count is process-wide; a negative value restores OpenCV's default for whatever
    // runs next.
    cv::setNumThreads(-1);
}

}  // namespace

// The first list is the kernel size and the second the kind, giving six runs in the same order as
// the OpenCV ones below.
BENCHMARK(BM_Convolve)->ArgsProduct({{3, 5}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter2D)->ArgsProduct({{3, 5}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

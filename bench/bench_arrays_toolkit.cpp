// The array toolkit beside its peers on the same data in the same run: peak
// finding in 19 score maps of 368 x 368 against cv::dilate plus a compare;
// 10^6 clamped bilinear samples against cv::remap; the integral image of
// 4000 x 3000 against cv::integral; the sort index and the percentiles of
// 10^6 values against std::sort and std::nth_element.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

using HLXVisionLib::VArray;

namespace {

// Times the array's search, sampling, summing and ordering methods against OpenCV and the standard
// library. Input comes from this fill with uniform values, reproducible by seed, and is kept in
// function-local statics, so that both sides of a pair read the same numbers. The OpenCV
// benchmarks wrap that memory in matrix headers without copying and must only read it. Two of them
// also change OpenCV's global thread count and put it back after the loop.
VArray filled(unsigned int rows, unsigned int cols, unsigned int seed)
{
    VArray a;
    a.create(rows, cols, 1);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = u(gen);
    return a;
}

// Smooth score maps with a few dozen peaks each.
const std::vector<VArray>& score_maps()
{
    static const std::vector<VArray> maps = [] {
        std::vector<VArray> m;
        for (unsigned int k = 0; k < 19; ++k) {
            const VArray noise = filled(368, 368, 100 + k);
            cv::Mat src(368, 368, CV_64F, const_cast<double*>(noise.inq_data_ptr()));
            cv::Mat blurred;
            // With size (0, 0) the kernel size follows from sigma 4. The blur narrows the noise's
            // spread from about 0.29 to about 0.02 around its mean of 0.5, which puts the
            // benchmarks' threshold of 0.5 in mid-range.
            cv::GaussianBlur(src, blurred, cv::Size(0, 0), 4.0);
            m.emplace_back(blurred.ptr<double>(0), 368u, 368u);
        }
        return m;
    }();
    return maps;
}

void BM_Maxima_Ours(benchmark::State& state)
{
    const std::vector<VArray>& maps = score_maps();
    for (auto _ : state)
        for (const VArray& m : maps) {
            HLXVisionLib::VPoint2DVec p = m.inq_maxima(0.5);
            benchmark::DoNotOptimize(p);
        }
}
BENCHMARK(BM_Maxima_Ours)->Unit(benchmark::kMillisecond);

void BM_Maxima_OpenCvDilateCompare(benchmark::State& state)
{
    const std::vector<VArray>& maps = score_maps();
    cv::Mat kernel = cv::Mat::ones(3, 3, CV_8U);
    // With the centre left out, the dilation gives the largest of the eight neighbours. A pixel of
    // 0.52 among neighbours up to 0.51 is then a peak; with the centre set, no pixel could exceed
    // its own dilation.
    kernel.at<unsigned char>(1, 1) = 0;
    const int threads = cv::getNumThreads();
    // The argument is 1 or -1; a negative count makes OpenCV go back to its default.
    cv::setNumThreads(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const VArray& m : maps) {
            cv::Mat src(368, 368, CV_64F, const_cast<double*>(m.inq_data_ptr()));
            cv::Mat dil, peaks, above;
            cv::dilate(src, dil, kernel);
            // Strictly greater, so equal neighbours rule each other out. The masks hold 255 or 0,
            // and the bitwise AND keeps pixels set in both.
            cv::compare(src, dil, peaks, cv::CMP_GT);
            cv::compare(src, 0.5, above, cv::CMP_GT);
            cv::bitwise_and(peaks, above, peaks);
            std::vector<cv::Point> loc;
            cv::findNonZero(peaks, loc);
            benchmark::DoNotOptimize(loc);
        }
    cv::setNumThreads(threads);
}
// One thread, as our search runs, and OpenCV's default thread count.
BENCHMARK(BM_Maxima_OpenCvDilateCompare)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

const VArray& sample_map()
{
    static const VArray a = filled(368, 368, 7);
    return a;
}

const std::vector<float>& sample_points(int axis)
{
    static const std::vector<std::vector<float>> pts = [] {
        std::vector<std::vector<float>> p(2, std::vector<float>(1000000));
        std::mt19937 gen(3);
        // Valid pixel indices run from 0 to 367, so about 5 percent of the points have a
        // coordinate outside and need clamping.
        std::uniform_real_distribution<float> u(-5.0f, 372.0f);
        for (int i = 0; i < 1000000; ++i) {
            p[0][i] = u(gen);
            p[1][i] = u(gen);
        }
        return p;
    }();
    return pts[axis];
}

void BM_BilinClip_Ours(benchmark::State& state)
{
    const VArray& a = sample_map();
    const std::vector<float>& xs = sample_points(0);
    const std::vector<float>& ys = sample_points(1);
    std::vector<double> out(xs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); ++i)
            out[i] = a.inq_bilin_clip(ys[i], xs[i], 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BilinClip_Ours)->Unit(benchmark::kMillisecond);

void BM_BilinClip_OpenCvRemap(benchmark::State& state)
{
    const VArray& a = sample_map();
    cv::Mat src(368, 368, CV_64F, const_cast<double*>(a.inq_data_ptr()));
    // cv::remap takes maps of fewer than 32767 columns: the same 10^6
    // points as 1000 x 1000 maps.
    const cv::Mat mx(1000, 1000, CV_32F, const_cast<float*>(sample_points(0).data()));
    // Both maps view the static vectors, point i at row i / 1000 and column i % 1000: point 2500
    // sits at row 2, column 500.
    const cv::Mat my(1000, 1000, CV_32F, const_cast<float*>(sample_points(1).data()));
    cv::Mat out;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cv::remap(src, out, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(threads);
}
// One thread, as our samples are read, and OpenCV's default thread count.
BENCHMARK(BM_BilinClip_OpenCvRemap)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

const VArray& big_image()
{
    static const VArray a = filled(3000, 4000, 9);
    return a;
}

void BM_IntegralImage_Ours(benchmark::State& state)
{
    const VArray& a = big_image();
    for (auto _ : state) {
        VArray ii = a.inq_integral_image();
        benchmark::DoNotOptimize(ii.inq_data_ptr());
    }
}
BENCHMARK(BM_IntegralImage_Ours)->Unit(benchmark::kMillisecond);

void BM_IntegralImage_OpenCv(benchmark::State& state)
{
    const VArray& a = big_image();
    cv::Mat src(3000, 4000, CV_64F, const_cast<double*>(a.inq_data_ptr()));
    for (auto _ : state) {
        cv::Mat sum;
        // The result is one row and one column larger than the source, 3001 x 4001, with zeros in
        // the first of each.
        cv::integral(src, sum, CV_64F);
        benchmark::DoNotOptimize(sum.data);
    }
}
BENCHMARK(BM_IntegralImage_OpenCv)->Unit(benchmark::kMillisecond);

const VArray& million()
{
    static const VArray a = filled(1, 1000000, 11);
    return a;
}

void BM_SortIndex_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        VArray idx = million().inq_sort_index();
        benchmark::DoNotOptimize(idx.inq_data_ptr());
    }
}
BENCHMARK(BM_SortIndex_Ours)->Unit(benchmark::kMillisecond);

void BM_SortIndex_StdSort(benchmark::State& state)
{
    const double* v = million().inq_data_ptr();
    for (auto _ : state) {
        std::vector<unsigned int> idx(1000000);
        std::iota(idx.begin(), idx.end(), 0u);
        // Only the indices move; the shared values stay as they are. Equal values may end up in
        // any order, as std::sort isn't stable.
        std::sort(idx.begin(), idx.end(), [v](unsigned int a, unsigned int b) { return v[a] < v[b]; });
        benchmark::DoNotOptimize(idx.data());
    }
}
BENCHMARK(BM_SortIndex_StdSort)->Unit(benchmark::kMillisecond);

void BM_Percentiles_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        VArray p = million().inq_percentiles(1);
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}
BENCHMARK(BM_Percentiles_Ours)->Unit(benchmark::kMillisecond);

void BM_Percentiles_StdNthElement(benchmark::State& state)
{
    const double* v = million().inq_data_ptr();
    for (auto _ : state) {
        // nth_element reorders its range, so each pass works on a new copy, whose cost is part of
        // the time.
        std::vector<double> s(v, v + 1000000);
        std::vector<double> out(101);
        // Ascending order statistics, each nth_element on the part above
        // the previous one.
        auto begin = s.begin();
        for (size_t p = 0; p <= 100; ++p) {
            // Multiplying before dividing keeps the ranks spread over the whole range: p = 50
            // gives 49,999,950 / 100 = 499,999 and p = 100 gives 999,999, the last element.
            auto nth = s.begin() + static_cast<long>(p * 999999 / 100);
            std::nth_element(begin, nth, s.end());
            out[p] = *nth;
            // Nothing from nth on is smaller than *nth, and the next rank is higher, so the next
            // search can leave out all that lies below.
            begin = nth;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Percentiles_StdNthElement)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

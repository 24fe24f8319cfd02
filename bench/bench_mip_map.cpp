// The whole pyramid of a 24-megapixel (6000 x 4000) layer, as a project
// builds it for its pictures and skin layers, in the formats it has there
// (8-bit grey, 16-bit grey, 8-bit and 16-bit colour), beside OpenCV's area
// resize halving the same layer level by level. Each on one thread and on
// all cores (threads 0).
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

const int kW = 6000, kH = 4000;
const zpixelformat_t kFormats[] = {zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16};

int cv_type(zpixelformat_t f)
{
    switch (f) {
    case zpf_y8: return CV_8UC1;
    case zpf_y16: return CV_16UC1;
    case zpf_bgra8: return CV_8UC4;
    default: return CV_16UC4;
    }
}

// One noisy layer of each format, kept for the whole run.
const cv::Mat& layer(zpixelformat_t f)
{
    static std::map<int, cv::Mat> layers;
    cv::Mat& m = layers[int(f)];
    if (m.empty()) {
        m.create(kH, kW, cv_type(f));
        cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(CV_MAT_DEPTH(cv_type(f)) == CV_8U ? 256 : 65536));
    }
    return m;
}

void use_threads(int threads)
{
    const int n = threads > 0 ? threads : omp_get_num_procs();
    omp_set_num_threads(n);
    cv::setNumThreads(n);
}

void BM_MipMapAllLevels(benchmark::State& state)
{
    const zpixelformat_t f = kFormats[state.range(0)];
    use_threads(int(state.range(1)));
    cv::Mat& m = const_cast<cv::Mat&>(layer(f));
    ZGeneralPixelMap src;
    src.wrap(kW, kH, m.data, int(m.step[0]), f, false);
    for (auto _ : state) {
        ZMipMap mip(&src, true, false);
        mip.ensure_all_levels();
        benchmark::DoNotOptimize(mip.inq_pixmap(1)->inq_row(0));
    }
    state.counters["format"] = double(f);
}

void BM_OpenCVAreaHalvings(benchmark::State& state)
{
    const zpixelformat_t f = kFormats[state.range(0)];
    use_threads(int(state.range(1)));
    const cv::Mat& m = layer(f);
    for (auto _ : state) {
        cv::Mat level = m;
        while (level.cols >= 2 && level.rows >= 2) {
            cv::Mat half;
            cv::resize(level, half, cv::Size((level.cols + 1) / 2, (level.rows + 1) / 2), 0, 0, cv::INTER_AREA);
            level = half;
        }
        benchmark::DoNotOptimize(level.data);
    }
    state.counters["format"] = double(f);
}

}  // namespace

BENCHMARK(BM_MipMapAllLevels)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVAreaHalvings)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

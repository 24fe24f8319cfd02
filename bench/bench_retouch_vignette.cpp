// The vignette over a 24-megapixel BGRA8 picture (6000 x 4000) on the
// calling thread, prepared once per run as a render does, beside OpenCV
// blending the same picture with a precomputed weight map: cv::multiply by
// the inverse weights and cv::addWeighted with the precomputed colour term
// (OpenCV on one thread too).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "Beautifier/Engine/VignetteRenderer.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

const int k_w = 6000, k_h = 4000;

void fill_picture(unsigned char* data, std::size_t bytes)
{
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        s = s * 1664525u + 1013904223u;
        data[i] = static_cast<unsigned char>(s >> 24);
    }
}

void BM_Vignette(benchmark::State& state)
{
    ZGeneralPixelMap map(k_w, k_h, zpf_bgra8);
    fill_picture(map.inq_data(), std::size_t(map.inq_bytes_per_row()) * k_h);
    VignetteRenderer v;
    const ZIntRect all = map.inq_irect();
    for (auto _ : state) {
        v.prepare(0.8, 0.5, 0.6, ZF_Pixel(0.1, 0.05, 0.0, 1), k_w, k_h, 0, 0, 0, 0);
        v.render(&map, all, all);
        benchmark::DoNotOptimize(map.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_w) * k_h);
}

void BM_OpenCvWeightMap(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    cv::Mat img(k_h, k_w, CV_8UC4);
    fill_picture(img.data, img.total() * img.elemSize());
    // The same weights as the vignette draws, as maps.
    VignetteRenderer v;
    v.prepare(0.8, 0.5, 0.6, ZF_Pixel(0.1, 0.05, 0.0, 1), k_w, k_h, 0, 0, 0, 0);
    cv::Mat inverse(k_h, k_w, CV_8UC4), colour(k_h, k_w, CV_8UC4);
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            const int t = v.inq_table_entry(v.inq_index(x, y));
            inverse.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(255 - t), uchar(255 - t), uchar(255 - t), 255);
            colour.at<cv::Vec4b>(y, x) = cv::Vec4b(0, uchar(t * 12 / 255), uchar(t * 25 / 255), 0);
        }
    cv::Mat scaled, out;
    for (auto _ : state) {
        cv::multiply(img, inverse, scaled, 1.0 / 255);
        cv::addWeighted(scaled, 1, colour, 1, 0, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_w) * k_h);
    cv::setNumThreads(threads);
}

}  // namespace

BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvWeightMap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

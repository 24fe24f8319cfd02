// Region-cropped masks in a 24-megapixel map (6000 x 4000), each beside its
// OpenCV peer doing the same work in the same run:
//   add of two 2000 x 2000 ROIs (offset by 500 x 300)  against cv::add over
//                                                        the union on ROI matrices
//   -= of the same two                                 against cv::subtract on
//                                                        the overlap's ROI matrices
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>

#include <cstdint>

using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const int k_w = 6000, k_h = 4000, k_roi = 2000;
const int k_ax = 1000, k_ay = 800, k_bx = 1500, k_by = 1100;

VRect box(double x0, double y0, double w, double h)
{
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), w, h, 0);
    return r;
}

VCharCompressedArray mask_at(int x, int y, int seed)
{
    cv::Mat noise(k_roi, k_roi, CV_8UC1);
    cv::setRNGSeed(seed);
    cv::randu(noise, 0, 256);
    VImage crop(noise, false);
    return VCharCompressedArray(crop, box(x, y, k_roi, k_roi), VRect(k_w, k_h));
}

cv::Mat full_at(int x, int y, int seed)
{
    cv::Mat full = cv::Mat::zeros(k_h, k_w, CV_8UC1);
    cv::Mat noise(k_roi, k_roi, CV_8UC1);
    cv::setRNGSeed(seed);
    cv::randu(noise, 0, 256);
    noise.copyTo(full(cv::Rect(x, y, k_roi, k_roi)));
    return full;
}

void BM_mask_add(benchmark::State& state)
{
    VCharCompressedArray a = mask_at(k_ax, k_ay, 1);
    const VCharCompressedArray b = mask_at(k_bx, k_by, 2);
    for (auto _ : state) {
        a.add(b, true);
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_roi + k_bx - k_ax) * (k_roi + k_by - k_ay));
}
BENCHMARK(BM_mask_add)->Unit(benchmark::kMillisecond);

void BM_cv_add_roi(benchmark::State& state)
{
    const cv::Mat a = full_at(k_ax, k_ay, 1), b = full_at(k_bx, k_by, 2);
    const cv::Rect u(k_ax, k_ay, k_roi + k_bx - k_ax, k_roi + k_by - k_ay);
    for (auto _ : state) {
        cv::Mat sum;
        cv::add(a(u), b(u), sum);
        benchmark::DoNotOptimize(sum.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(u.area()));
}
BENCHMARK(BM_cv_add_roi)->Unit(benchmark::kMillisecond);

void BM_mask_subtract(benchmark::State& state)
{
    VCharCompressedArray a = mask_at(k_ax, k_ay, 1);
    const VCharCompressedArray b = mask_at(k_bx, k_by, 2);
    for (auto _ : state) {
        a -= b;
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_roi - (k_bx - k_ax)) * (k_roi - (k_by - k_ay)));
}
BENCHMARK(BM_mask_subtract)->Unit(benchmark::kMillisecond);

void BM_cv_subtract_roi(benchmark::State& state)
{
    cv::Mat a = full_at(k_ax, k_ay, 1);
    const cv::Mat b = full_at(k_bx, k_by, 2);
    const cv::Rect i(k_bx, k_by, k_roi - (k_bx - k_ax), k_roi - (k_by - k_ay));
    for (auto _ : state) {
        cv::Mat roi = a(i);
        cv::subtract(roi, b(i), roi);
        benchmark::DoNotOptimize(a.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(i.area()));
}
BENCHMARK(BM_cv_subtract_roi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

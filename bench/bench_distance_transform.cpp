// Distance transforms of horse.png's silhouette scaled to 4000 x 3000: the
// exact city-block map, with its arg-mins, and the signed map beside
// cv::distanceTransform (DIST_L1, 3) and cv::distanceTransformWithLabels
// (pixel labels), and the object form's Euclidean map beside
// cv::distanceTransform (DIST_L2, 5) alone (the difference is the object's
// conversions). OpenCV on one thread, as our transforms run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"

using namespace HLXVisionLib;

namespace {

// Width and height. Array and image constructors here take rows first, so k_h comes before k_w
// there, while cv::Size and cv::Point take the width or x first.
const int k_w = 4000;
const int k_h = 3000;

// 1 inside the horse, 0 outside; a drawn ellipse without the sample.
const cv::Mat& silhouette()
{
    // Built once, so the benchmarks all measure the same mask.
    static cv::Mat m = [] {
        const std::string folder = KY_SKIMAGE_SAMPLES;
        cv::Mat grey = folder.empty() ? cv::Mat() : cv::imread(folder + "/horse.png", cv::IMREAD_GRAYSCALE);
        cv::Mat big, mask;
        // imread returns an empty matrix when it cannot read the file, so an unset folder and a
        // missing picture both lead to the ellipse: half axes 1333 and 750, turned by 20 degrees,
        // filled with 1 because the thickness is negative.
        if (grey.empty()) {
            mask = cv::Mat::zeros(k_h, k_w, CV_8U);
            cv::ellipse(mask, cv::Point(k_w / 2, k_h / 2), cv::Size(k_w / 3, k_h / 4), 20, 0, 360, 1, -1);
            return mask;
        }
        cv::resize(grey, big, cv::Size(k_w, k_h), 0, 0, cv::INTER_LINEAR);
        // Interpolation leaves greys along the outline, so the threshold comes after the scaling.
        // The comparison gives 255 for values up to 127 and 0 from 128 on; the division turns 255
        // into 1.
        mask = big < 128;
        mask /= 255;
        return mask;
    }();
    return m;
}

const VImage& mask_image()
{
    static VImage im = [] {
        VImage v(k_h, k_w);
        // Copies the mask as a single block of 12,000,000 bytes, which needs rows without padding
        // on both sides. OpenCV allocates such a matrix continuously.
        std::memcpy(v.inq_data_ptr(), silhouette().data, static_cast<size_t>(k_w) * k_h);
        return v;
    }();
    return im;
}

void BM_CityBlock(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VDistanceTransform::calculate_L1_distance_transform(mask_image(), 0));
}

void BM_CityBlockArgMin(benchmark::State& state)
{
    // Allocated once outside the loop, so the difference from BM_CityBlock is the cost of filling
    // it.
    VArrayInt arg_min(k_h, k_w);
    for (auto _ : state)
        benchmark::DoNotOptimize(VDistanceTransform::calculate_L1_distance_transform(mask_image(), 0, &arg_min));
}

void BM_SignedCityBlock(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VDistanceTransform::signed_L1_distance_transform(mask_image()));
}

void BM_SignedCityBlockNearest(benchmark::State& state)
{
    VArrayInt nearest(k_h, k_w);
    for (auto _ : state)
        benchmark::DoNotOptimize(VDistanceTransform::signed_L1_distance_transform(mask_image(), &nearest));
}

void BM_OpenCV_L1(benchmark::State& state)
{
    // The thread count is global to OpenCV. It is set to one before timing, and -1 afterwards
    // restores the default for whatever runs next.
    cv::setNumThreads(1);
    cv::Mat dst;
    for (auto _ : state) {
        cv::distanceTransform(silhouette(), dst, cv::DIST_L1, 3, CV_32F);
        // Makes the compiler treat the result as read, so the writes to dst cannot be dropped.
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

void BM_OpenCV_L1_Labels(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::Mat dst, labels;
    for (auto _ : state) {
        // Pixel labels give each zero pixel a label of its own, so the label map names the nearest
        // zero pixel, much as an arg-min does.
        cv::distanceTransform(silhouette(), dst, labels, cv::DIST_L1, 3, cv::DIST_LABEL_PIXEL);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

void BM_ObjectFormL2(benchmark::State& state)
{
    cv::setNumThreads(1);
    // One object serves all iterations, so its construction is not timed.
    VDistanceTransform dt;
    for (auto _ : state) {
        dt.calculate_distance_transform(mask_image());
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

void BM_OpenCV_L2_5(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::Mat dst;
    for (auto _ : state) {
        // With a 5 x 5 mask OpenCV approximates the Euclidean distance from local steps instead of
        // computing it exactly.
        cv::distanceTransform(silhouette(), dst, cv::DIST_L2, 5, CV_32F);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

}  // namespace

// UseRealTime makes wall-clock time, not the main thread's CPU time, decide the number of
// iterations, so work on other threads would count too.
BENCHMARK(BM_CityBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CityBlockArgMin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignedCityBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignedCityBlockNearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_L1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_L1_Labels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjectFormL2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_L2_5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

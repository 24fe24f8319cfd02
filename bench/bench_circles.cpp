// Circle painting and iteration over a 1000 x 1000 one-layer image, each
// beside its OpenCV peer doing the same work in the same run:
//   VCircle::paint_circle, radius 200              against cv::circle, FILLED
//   VCircle::add_circle, radius 200                against cv::add of a filled
//                                                    circle mask (saturating)
//   VCircleIterator::inq_all_indices, radius 200   against cv::findNonZero of
//                                                    the filled circle
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VCircleIterator.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

using HLXVisionLib::VArrayInt;
using HLXVisionLib::VCircle;
using HLXVisionLib::VCircleIterator;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

// The circle covers columns 300 to 700 and rows 280 to 680, wholly inside the image, so neither
// side has to clip. The peer's cut-out box relies on this too, since OpenCV refuses a box that
// leaves the matrix.
const int k_size = 1000;
const int k_radius = 200;
const int k_cx = 500, k_cy = 480;

void BM_PaintCircle(benchmark::State& state)
{
    VImage image(k_size, k_size);
    const VCircle c(VPoint2D(k_cx, k_cy), k_radius);
    // A new value for each iteration, so the image really changes. After 255 the unsigned char
    // wraps to 0, which is harmless to the timing.
    unsigned char v = 1;
    for (auto _ : state) {
        c.paint_circle(&image, v++);
        benchmark::DoNotOptimize(image.inq_data_ptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintCircle);

void BM_OpenCVCircleFilled(benchmark::State& state)
{
    cv::Mat image = cv::Mat::zeros(k_size, k_size, CV_8UC1);
    unsigned char v = 1;
    for (auto _ : state) {
        cv::circle(image, cv::Point(k_cx, k_cy), k_radius, cv::Scalar(v++), cv::FILLED, cv::LINE_8);
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCVCircleFilled);

void BM_AddCircle(benchmark::State& state)
{
    VImage image(k_size, k_size);
    const VCircle c(VPoint2D(k_cx, k_cy), k_radius);
    for (auto _ : state) {
        c.add_circle(&image, 3);
        benchmark::DoNotOptimize(image.inq_data_ptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddCircle);

void BM_OpenCVAddCircleMask(benchmark::State& state)
{
    cv::Mat image = cv::Mat::zeros(k_size, k_size, CV_8UC1);
    cv::Mat mask = cv::Mat::zeros(k_size, k_size, CV_8UC1);
    // Drawn once before the loop, so the peer times the addition alone and not the search for the
    // circle's edge.
    cv::circle(mask, cv::Point(k_cx, k_cy), k_radius, cv::Scalar(3), cv::FILLED, cv::LINE_8);
    // The extra 1 takes in both end pixels: 2 * 200 + 1 = 401 columns, 300 to 700.
    const cv::Rect box(k_cx - k_radius, k_cy - k_radius, 2 * k_radius + 1, 2 * k_radius + 1);
    for (auto _ : state) {
        cv::Mat roi = image(box);
        // roi is a header onto the pixels of image, so the sum lands in the image itself. Inside
        // the circle the value climbs by 3 up to 255 after 85 iterations and stays there, with the
        // same work per pixel.
        cv::add(roi, mask(box), roi);
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCVAddCircleMask);

void BM_CircleIndices(benchmark::State& state)
{
    const VCircle c(VPoint2D(k_cx, k_cy), k_radius);
    for (auto _ : state) {
        // The result is made and released within the iteration, so its memory is part of the time.
        const VArrayInt indices = VCircleIterator::inq_all_indices(k_size, k_size, c);
        benchmark::DoNotOptimize(indices.inq_data_ptr());
    }
}
BENCHMARK(BM_CircleIndices);

void BM_OpenCVFindNonZeroCircle(benchmark::State& state)
{
    cv::Mat mask = cv::Mat::zeros(k_size, k_size, CV_8UC1);
    cv::circle(mask, cv::Point(k_cx, k_cy), k_radius, cv::Scalar(1), cv::FILLED, cv::LINE_8);
    for (auto _ : state) {
        // Declared inside the loop so that the peer, too, pays for fresh storage each time. A
        // vector kept outside would reuse its capacity.
        std::vector<cv::Point> points;
        cv::findNonZero(mask, points);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_OpenCVFindNonZeroCircle);

}  // namespace

BENCHMARK_MAIN();

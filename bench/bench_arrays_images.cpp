// Array and picture conversions and the double array's image operations
// beside OpenCV on the same data in the same run: a 4000 x 3000 x 3 double
// picture into an 8-bit pixel map (rows flipped) and back, against
// cv::merge, convertTo and cv::flip; resizing, free rotation and quarter
// turns of the same floats against cv::warpAffine and cv::rotate; and the
// float array's sum of two 368 x 368 x 19 heat-map tensors against
// Eigen::ArrayXf.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;

namespace {

// Times the array library and OpenCV or Eigen in pairs, both sides on the same values. The picture
// is filled once from a fixed seed and shared as a const reference, while the tensors are rebuilt
// from their seeds for each benchmark. Input is prepared before the timed loop; inside it one
// operation repeats, and its result's pointer goes to DoNotOptimize, so that the compiler can't
// drop the work.
const unsigned int k_rows = 3000;
const unsigned int k_cols = 4000;

// Values on the byte scale, some beyond it (clamped by both sides).
const VArray& picture()
{
    // Built on the first call and kept until the program ends: 3000 x 4000 x 3 = 36 million
    // doubles, 288 MB. Callers take the reference before their timed loop, so the fill isn't
    // measured.
    static const VArray a = [] {
        VArray p;
        p.create(k_rows, k_cols, 3);
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-20.0, 275.0);
        for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
            p.inq_data_ptr()[i] = u(gen);
        return p;
    }();
    return a;
}

// The same picture's layers as OpenCV planes, blue first.
std::vector<cv::Mat> planes_of(const VArray& a)
{
    const size_t plane = size_t(a.inq_no_rows()) * a.inq_no_cols();
    std::vector<cv::Mat> planes;
    // The matrices are headers over the array's own memory, so the array must outlive them. Layers
    // lie 12 million elements apart: l = 2 starts at element 24 million. The index is signed
    // because the loop ends at -1.
    for (int l = 2; l >= 0; --l)
        planes.emplace_back(static_cast<int>(a.inq_no_rows()), static_cast<int>(a.inq_no_cols()), CV_64F,
                            const_cast<double*>(a.inq_data_ptr()) + l * plane);
    return planes;
}

void BM_ToPixelMap_Ours(benchmark::State& state)
{
    const VArray& a = picture();
    for (auto _ : state) {
        ZGeneralPixelMap map = a.to_z_general_pixel_map(false, true);
        benchmark::DoNotOptimize(map.inq_row(0));
    }
}
BENCHMARK(BM_ToPixelMap_Ours)->Unit(benchmark::kMillisecond);

void BM_ToPixelMap_OpenCV(benchmark::State& state)
{
    const std::vector<cv::Mat> planes = planes_of(picture());
    // cv::merge wants equal size and depth, so the constant alpha is a plane of doubles too;
    // filling it here keeps that out of the timing.
    const cv::Mat alpha(static_cast<int>(k_rows), static_cast<int>(k_cols), CV_64F, cv::Scalar(255));
    for (auto _ : state) {
        cv::Mat merged, bytes, flipped;
        cv::merge(std::vector<cv::Mat>{planes[0], planes[1], planes[2], alpha}, merged);
        merged.convertTo(bytes, CV_8U);
        cv::flip(bytes, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
}
BENCHMARK(BM_ToPixelMap_OpenCV)->Unit(benchmark::kMillisecond);

void BM_FromPixelMap_Ours(benchmark::State& state)
{
    const ZGeneralPixelMap map = picture().to_z_general_pixel_map(false, true);
    VArray back;
    for (auto _ : state) {
        back.from_z_general_pixel_map(map, true);
        benchmark::DoNotOptimize(back.inq_data_ptr());
    }
}
BENCHMARK(BM_FromPixelMap_Ours)->Unit(benchmark::kMillisecond);

void BM_FromPixelMap_OpenCV(benchmark::State& state)
{
    const ZGeneralPixelMap map = picture().to_z_general_pixel_map(false, true);
    // Wraps the map's bytes without a copy. The map's own row size is passed as the step, so any
    // padding at the row ends is skipped; the map must outlive this header.
    const cv::Mat bgra(static_cast<int>(k_rows), static_cast<int>(k_cols), CV_8UC4,
                       const_cast<unsigned char*>(map.inq_row(0)), static_cast<size_t>(map.inq_row_bytes()));
    for (auto _ : state) {
        cv::Mat flipped, doubles;
        cv::flip(bgra, flipped, 0);
        flipped.convertTo(doubles, CV_64F);
        std::vector<cv::Mat> planes;
        cv::split(doubles, planes);
        benchmark::DoNotOptimize(planes[2].data);
    }
}
BENCHMARK(BM_FromPixelMap_OpenCV)->Unit(benchmark::kMillisecond);

// The image operations, on the picture's floats.
const cv::Mat& picture_floats()
{
    static const cv::Mat m = picture().to_cv_mat_float();
    return m;
}

void BM_Resize_Ours(benchmark::State& state)
{
    const VArray& a = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(a.inq_resize(0.5).inq_data_ptr());
}
BENCHMARK(BM_Resize_Ours)->Unit(benchmark::kMillisecond);

void BM_Resize_OpenCV(benchmark::State& state)
{
    const cv::Mat& f = picture_floats();
    // Forward map from source to target: (4000, 3000) goes to (2000, 1500). warpAffine inverts it
    // itself, as WARP_INVERSE_MAP isn't set.
    const cv::Matx23d m(0.5, 0, 0, 0, 0.5, 0);
    const cv::Size size(HLXVisionLib::VCeil(k_cols * 0.5), HLXVisionLib::VCeil(k_rows * 0.5));
    for (auto _ : state) {
        cv::Mat out;
        cv::warpAffine(f, out, m, size, cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Resize_OpenCV)->Unit(benchmark::kMillisecond);

void BM_Rotate_Ours(benchmark::State& state)
{
    const VArray& a = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(a.inq_rotate(0.3, HLXVisionLib::V_CLIP_EXTERNAL).inq_data_ptr());
}
BENCHMARK(BM_Rotate_Ours)->Unit(benchmark::kMillisecond);

void BM_Rotate_OpenCV(benchmark::State& state)
{
    const cv::Mat& f = picture_floats();
    // The same enclosing frame: the rotated corners' extent.
    cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(k_cols * 0.5f, k_rows * 0.5f), -0.3 * 180 / M_PI, 1);
    // For an angle between 0 and 90 degrees both terms are positive and add up to the extent:
    // 3821.3 + 886.6 gives w = 4708, and 1182.1 + 2866.0 gives h = 4049.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const int w = static_cast<int>(std::ceil(k_cols * c + k_rows * s)), h = static_cast<int>(std::ceil(k_cols * s + k_rows * c));
    // The matrix turns about the picture's centre (2000, 1500); adding half the growth, 354 and
    // 524.5, moves that point to the new frame's centre. The cast keeps the subtraction out of
    // unsigned arithmetic and the halves intact.
    r.at<double>(0, 2) += (w - static_cast<double>(k_cols)) / 2;
    r.at<double>(1, 2) += (h - static_cast<double>(k_rows)) / 2;
    for (auto _ : state) {
        cv::Mat out;
        cv::warpAffine(f, out, r, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Rotate_OpenCV)->Unit(benchmark::kMillisecond);

void BM_RotateFast_Ours(benchmark::State& state)
{
    const VArray& a = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(a.inq_rotate_fast(90).inq_data_ptr());
}
BENCHMARK(BM_RotateFast_Ours)->Unit(benchmark::kMillisecond);

void BM_RotateFast_OpenCV(benchmark::State& state)
{
    const cv::Mat& f = picture_floats();
    for (auto _ : state) {
        cv::Mat out;
        // A quarter turn only moves pixels, without interpolation, and swaps the sides: the result
        // is 3000 wide and 4000 high.
        cv::rotate(f, out, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_RotateFast_OpenCV)->Unit(benchmark::kMillisecond);

// Float tensors of the pose network's heat-map size.
const unsigned int k_side = 368;
const unsigned int k_maps = 19;

VArrayF tensor(unsigned int seed)
{
    VArrayF t(k_side, k_side, k_maps);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (unsigned int i = 0; i < t.inq_no_elements(); ++i)
        t.inq_data_ptr()[i] = u(gen);
    return t;
}

void BM_FloatSum_Ours(benchmark::State& state)
{
    const VArrayF a = tensor(1), b = tensor(2);
    for (auto _ : state) {
        VArrayF c = a + b;
        benchmark::DoNotOptimize(c.inq_data_ptr());
    }
}
BENCHMARK(BM_FloatSum_Ours)->Unit(benchmark::kMicrosecond);

void BM_FloatSum_Eigen(benchmark::State& state)
{
    const VArrayF a = tensor(1), b = tensor(2);
    // Views on the tensors' memory without a copy, valid only while a and b live. A plain Map
    // assumes no alignment, so it suits any float pointer.
    const Eigen::Map<const Eigen::ArrayXf> ea(a.inq_data_ptr(), a.inq_no_elements());
    const Eigen::Map<const Eigen::ArrayXf> eb(b.inq_data_ptr(), b.inq_no_elements());
    for (auto _ : state) {
        // ea + eb is only an expression; assigning it to an ArrayXf allocates the result and runs
        // the sum. With auto nothing would be added up.
        Eigen::ArrayXf c = ea + eb;
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_FloatSum_Eigen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

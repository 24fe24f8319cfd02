// The vision image's conversions on a 24-megapixel RGB photograph (OpenCV's
// messi5.jpg scaled to 6000 x 4000), each beside its OpenCV peer doing the
// same work on the interleaved matrix in the same run:
//   VImage(cv::Mat, true)        against cv::split into blue, green, red planes
//   to_cv_mat_uchar(true)        against cv::merge of the three planes
//   VImage(ZGeneralPixelMap)     against cv::flip and cv::cvtColor(BGRA to RGB)
//   rotate_fast(90)              against cv::rotate (ROTATE_90_CLOCKWISE)
//   inq_fast_resize to 1024 px   against cv::resize (INTER_LINEAR), and
//                                against cv::resize of each layer alone;
//                                to 256 px, to half its size and a
//                                1500 px copy to 2000 px
//   inq_resize to 1024 px        against cv::warpAffine with the same matrix
//   inq_resize_mip_map to 1024   against cv::resize (INTER_AREA)
// The bilinear resizes and their peers run at one thread (argument 1,
// OpenMP and OpenCV) and on all cores (argument 0).
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include "bench_thread_team.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using HLXVisionLib::VImage;

namespace {

const int k_w = 6000;
const int k_h = 4000;

// The photograph as OpenCV's blue, green, red matrix; a noise picture when
// the sample is not installed.
const cv::Mat& photograph()
{
    static const cv::Mat bgr = [] {
        cv::Mat small;
#ifdef KY_OPENCV_SAMPLES
        const std::string folder = KY_OPENCV_SAMPLES;
        if (!folder.empty())
            small = cv::imread(folder + "/messi5.jpg", cv::IMREAD_COLOR);
#endif
        if (small.empty()) {
            small = cv::Mat(342, 548, CV_8UC3);
            cv::randu(small, 0, 256);
        }
        cv::Mat big;
        cv::resize(small, big, cv::Size(k_w, k_h), 0, 0, cv::INTER_LINEAR);
        return big;
    }();
    return bgr;
}

void set_counters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
    state.SetBytesProcessed(state.iterations() * int64_t(k_w) * k_h * 3);
}

void BM_VImage_from_cv_mat(benchmark::State& state)
{
    const cv::Mat& bgr = photograph();
    VImage image;
    for (auto _ : state) {
        image.from_cv_mat(bgr, true);
        benchmark::DoNotOptimize(image.inq_data_ptr());
        benchmark::ClobberMemory();
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_from_cv_mat)->Unit(benchmark::kMillisecond);

void BM_OpenCV_split(benchmark::State& state)
{
    const cv::Mat& bgr = photograph();
    std::vector<cv::Mat> planes(3);
    for (auto _ : state) {
        cv::split(bgr, planes);
        benchmark::ClobberMemory();
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_split)->Unit(benchmark::kMillisecond);

void BM_VImage_to_cv_mat_uchar(benchmark::State& state)
{
    const VImage image(photograph(), true);
    for (auto _ : state) {
        cv::Mat out = image.to_cv_mat_uchar(true);
        benchmark::DoNotOptimize(out.data);
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_to_cv_mat_uchar)->Unit(benchmark::kMillisecond);

void BM_OpenCV_merge(benchmark::State& state)
{
    std::vector<cv::Mat> planes;
    cv::split(photograph(), planes);
    for (auto _ : state) {
        cv::Mat out;
        cv::merge(planes, out);
        benchmark::DoNotOptimize(out.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_merge)->Unit(benchmark::kMillisecond);

// The photograph as a bottom-up blue, green, red, alpha pixel map.
const ZGeneralPixelMap& pixel_map()
{
    static const ZGeneralPixelMap map = [] {
        cv::Mat bgra;
        cv::cvtColor(photograph(), bgra, cv::COLOR_BGR2BGRA);
        ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
        for (int y = 0; y < k_h; ++y)
            std::memcpy(m.inq_row(k_h - 1 - y), bgra.ptr(y), size_t(k_w) * 4);
        return m;
    }();
    return map;
}

void BM_VImage_from_pixel_map(benchmark::State& state)
{
    const ZGeneralPixelMap& map = pixel_map();
    for (auto _ : state) {
        VImage image(map);
        benchmark::DoNotOptimize(image.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_from_pixel_map)->Unit(benchmark::kMillisecond);

void BM_OpenCV_flip_cvtColor(benchmark::State& state)
{
    const ZGeneralPixelMap& map = pixel_map();
    const cv::Mat wrapped(k_h, k_w, CV_8UC4, const_cast<unsigned char*>(map.inq_data()), map.inq_bytes_per_row());
    for (auto _ : state) {
        cv::Mat flipped, rgb;
        cv::flip(wrapped, flipped, 0);
        cv::cvtColor(flipped, rgb, cv::COLOR_BGRA2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_flip_cvtColor)->Unit(benchmark::kMillisecond);

// 1024 columns and the rows that keep the aspect.
const double k_small_w = 1024;
const double k_small_h = 1024.0 * k_h / k_w;

void BM_VImage_inq_fast_resize(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage small = image.inq_fast_resize(k_small_w, k_small_h);
        benchmark::DoNotOptimize(small.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_inq_fast_resize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCV_resize_linear(benchmark::State& state)
{
    const benchteam::Team team(state);
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat small;
        cv::resize(bgr, small, cv::Size(int(k_small_w), int(k_small_h)), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(small.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_resize_linear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// cv::resize of each layer on its own, wrapped without copies, one layer a
// thread when the team is open: the fast resize's earlier way (the same
// bytes), whose OpenCV loops each ran on one thread.
void BM_OpenCV_resize_linear_per_layer(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(photograph(), true);
    const std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    const int threads = state.range(0) == 1 ? 1 : omp_get_max_threads();
    for (auto _ : state) {
        VImage small(static_cast<unsigned int>(k_small_h), static_cast<unsigned int>(k_small_w), 3);
        std::vector<cv::Mat> out = small.to_cv_mat_uchar_vec();
#pragma omp parallel for schedule(static, 1) num_threads(threads) if (threads > 1)
        for (int l = 0; l < 3; ++l)
            cv::resize(planes[size_t(l)], out[size_t(l)], out[size_t(l)].size(), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(small.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_resize_linear_per_layer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A thumbnail 256 columns wide (a shrink by 23) and an enlargement of a
// 1500-column picture to 2000.
const double k_thumb_w = 256;
const double k_thumb_h = 256.0 * k_h / k_w;

void BM_VImage_inq_fast_resize_thumbnail(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage small = image.inq_fast_resize(k_thumb_w, k_thumb_h);
        benchmark::DoNotOptimize(small.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_inq_fast_resize_thumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCV_resize_linear_thumbnail(benchmark::State& state)
{
    const benchteam::Team team(state);
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat small;
        cv::resize(bgr, small, cv::Size(int(k_thumb_w), int(k_thumb_h)), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(small.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_resize_linear_thumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// An exact halving, 3000 x 2000 (OpenCV's 2 x 2 average).
void BM_VImage_inq_fast_resize_halve(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage half = image.inq_fast_resize(k_w / 2, k_h / 2);
        benchmark::DoNotOptimize(half.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_inq_fast_resize_halve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCV_resize_linear_halve(benchmark::State& state)
{
    const benchteam::Team team(state);
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat half;
        cv::resize(bgr, half, cv::Size(k_w / 2, k_h / 2), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(half.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_resize_linear_halve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The photograph at 1500 x 1000 as the source of the enlargement.
const cv::Mat& medium_photograph()
{
    static const cv::Mat medium = [] {
        cv::Mat m;
        cv::resize(photograph(), m, cv::Size(1500, 1000), 0, 0, cv::INTER_AREA);
        return m;
    }();
    return medium;
}

void BM_VImage_inq_fast_resize_enlarge(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(medium_photograph(), true);
    for (auto _ : state) {
        VImage large = image.inq_fast_resize(2000, 1333);
        benchmark::DoNotOptimize(large.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2000) * 1333);
}
BENCHMARK(BM_VImage_inq_fast_resize_enlarge)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCV_resize_linear_enlarge(benchmark::State& state)
{
    const benchteam::Team team(state);
    const cv::Mat& bgr = medium_photograph();
    for (auto _ : state) {
        cv::Mat large;
        cv::resize(bgr, large, cv::Size(2000, 1333), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(large.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2000) * 1333);
}
BENCHMARK(BM_OpenCV_resize_linear_enlarge)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_VImage_inq_resize_mip_map(benchmark::State& state)
{
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage small = image.inq_resize_mip_map(int(k_small_w), int(k_small_h));
        benchmark::DoNotOptimize(small.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_inq_resize_mip_map)->Unit(benchmark::kMillisecond);

void BM_OpenCV_resize_area(benchmark::State& state)
{
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat small;
        cv::resize(bgr, small, cv::Size(int(k_small_w), int(k_small_h)), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(small.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_resize_area)->Unit(benchmark::kMillisecond);

void BM_VImage_rotate_fast_90(benchmark::State& state)
{
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage turned = image.inq_rotate_fast(90);
        benchmark::DoNotOptimize(turned.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_rotate_fast_90)->Unit(benchmark::kMillisecond);

// The same work as inq_rotate_fast on a copy: the copy, then the turn.
void BM_OpenCV_copy_rotate_90(benchmark::State& state)
{
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat copy = bgr.clone(), turned;
        cv::rotate(copy, turned, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(turned.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_copy_rotate_90)->Unit(benchmark::kMillisecond);

void BM_OpenCV_rotate_90(benchmark::State& state)
{
    const cv::Mat& bgr = photograph();
    for (auto _ : state) {
        cv::Mat turned;
        cv::rotate(bgr, turned, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(turned.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_rotate_90)->Unit(benchmark::kMillisecond);

void BM_VImage_inq_resize(benchmark::State& state)
{
    const benchteam::Team team(state);
    const VImage image(photograph(), true);
    for (auto _ : state) {
        VImage small = image.inq_resize(k_small_w, k_small_h);
        benchmark::DoNotOptimize(small.inq_data_ptr());
    }
    set_counters(state);
}
BENCHMARK(BM_VImage_inq_resize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_OpenCV_warpAffine(benchmark::State& state)
{
    const benchteam::Team team(state);
    const cv::Mat& bgr = photograph();
    const cv::Mat m = (cv::Mat_<double>(2, 3) << k_small_w / k_w, 0, 0, 0, k_small_h / k_h, 0);
    const cv::Size size(int(std::ceil(k_small_w)), int(std::ceil(k_small_h)));
    for (auto _ : state) {
        cv::Mat small;
        cv::warpAffine(bgr, small, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(small.data);
    }
    set_counters(state);
}
BENCHMARK(BM_OpenCV_warpAffine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

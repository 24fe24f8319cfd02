// The retouch blurs beside OpenCV, each on one thread (first argument 1)
// and on all cores (0):
// - the fixed-cost blur of a 24-megapixel photograph (6000 x 4000,
//   zpf_bgra8 and zpf_bgra16) at radius 2, 10, 50 and 200, beside
//   cv::GaussianBlur at the sigma of our kernel (its interpolation
//   Gaussian over one cell's box, about 0.53 radius): our cost should not
//   grow with the radius;
// - the masked modes on 4000 x 3000 with a zpf_y8 mask, beside
//   cv::GaussianBlur followed by cv::blendLinear through the mask;
// - the smart blur with spots over a 2000 x 2000 face region at radius 5 to
//   40, beside cv::ximgproc::guidedFilter and cv::bilateralFilter.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "Beautifier/PixelOps/BlurInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_thread_team.h"

namespace {

// A photograph-like picture: smooth gradients with grain and a few edges.
ZGeneralPixelMap make_picture(int w, int h, zpixelformat_t format)
{
    ZGeneralPixelMap p(w, h, zpf_bgra8);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = p.inq_row(y);
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const unsigned n = s >> 28;
            const bool edge = ((x / 300) + (y / 200)) % 3 == 0;
            row[4 * x + 0] = (unsigned char)(((edge ? 60 : 150) + x / 60 + n) & 255);
            row[4 * x + 1] = (unsigned char)(((edge ? 80 : 120) + y / 40 + n) & 255);
            row[4 * x + 2] = (unsigned char)(((edge ? 200 : 170) + (x + y) / 90 + n) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return format == zpf_bgra8 ? p : ZGeneralPixelMap(p, format);
}

// A soft disc mask covering about half of the picture.
ZGeneralPixelMap make_mask(int w, int h)
{
    ZGeneralPixelMap m(w, h, zpf_y8);
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            m.inq_row(y)[x] = (unsigned char)(d < r ? 255 : d < 1.3 * r ? 255 * (1.3 * r - d) / (0.3 * r) : 0);
        }
    return m;
}

cv::Mat as_mat(const ZGeneralPixelMap& p)
{
    const int type = p.inq_pixelformat() == zpf_y8 ? CV_8UC1 : p.inq_bytes_per_sample() == 2 ? CV_16UC4 : CV_8UC4;
    cv::Mat m(p.inq_height(), p.inq_width(), type);
    for (int y = 0; y < p.inq_height(); ++y)
        std::memcpy(m.ptr(y), p.inq_row(y), std::size_t(p.inq_width()) * std::size_t(p.inq_bytes_per_pixel()));
    return m;
}

// The sigma of the blur's own kernel for a radius.
double kernel_sigma(double radius)
{
    const double s = radius / 2.05;
    const double o = std::ceil(s);
    return std::sqrt(9.0 * s * s / 8.0 + (o * o - 1.0) / 12.0);
}

const ZGeneralPixelMap& photo(bool wide)
{
    static const ZGeneralPixelMap p8 = make_picture(6000, 4000, zpf_bgra8);
    static const ZGeneralPixelMap p16(p8, zpf_bgra16);
    return wide ? p16 : p8;
}

// Arguments: threads (1 one, 0 all), radius, 16 bits (0 or 1).
void BM_RetouchBlur(benchmark::State& state)
{
    benchteam::Team team(state);
    const ZGeneralPixelMap& src = photo(state.range(2) != 0);
    ZGeneralPixelMap m(src);
    for (auto _ : state) {
        B3PixelMapBlur(&m).blur(int(state.range(1)), false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.inq_width()) * src.inq_height());
}

void BM_OpenCV_GaussianBlur(benchmark::State& state)
{
    benchteam::Team team(state);
    const cv::Mat src = as_mat(photo(state.range(2) != 0));
    cv::Mat dst;
    const double sigma = kernel_sigma(double(state.range(1)));
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.cols) * src.rows);
}

const ZGeneralPixelMap& photo_12mp()
{
    static const ZGeneralPixelMap p = make_picture(4000, 3000, zpf_bgra8);
    return p;
}

const ZGeneralPixelMap& mask_12mp()
{
    static const ZGeneralPixelMap m = make_mask(4000, 3000);
    return m;
}

// Arguments: threads, mask mode, radius.
void BM_RetouchMaskedBlur(benchmark::State& state)
{
    benchteam::Team team(state);
    const ZGeneralPixelMap& src = photo_12mp();
    const ZGeneralPixelMap& mask = mask_12mp();
    ZGeneralPixelMap dst(src);
    ZGeneralPixelMap coverage(src.inq_width(), src.inq_height(), zpf_y8);
    std::unique_ptr<BlurInternal> op = BlurInternal::s_create(zpf_bgra8);
    op->set_masked(true);
    op->set_mask_mode(int(state.range(1)));
    op->set_radius(double(state.range(2)));
    for (auto _ : state) {
        op->typed_apply(&src, src.inq_irect(), &mask, mask.inq_irect(), &dst,
                        op->inq_radius() / BlurInternal::s_sample_factor, ZIntVector2(0, 0), &coverage, -1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.inq_width()) * src.inq_height());
}

// cv::GaussianBlur, then cv::blendLinear of the blurred and the original
// picture through the mask (weights as floats, made once).
void BM_OpenCV_GaussianBlend(benchmark::State& state)
{
    benchteam::Team team(state);
    const cv::Mat src = as_mat(photo_12mp());
    cv::Mat mask8 = as_mat(mask_12mp()), w1, w2;
    mask8.convertTo(w1, CV_32F, 1.0 / 255.0);
    w2 = 1.0 - w1;
    cv::Mat blurred, out;
    const double sigma = kernel_sigma(double(state.range(2)));
    for (auto _ : state) {
        cv::GaussianBlur(src, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
        cv::blendLinear(blurred, src, w1, w2, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.cols) * src.rows);
}

const ZGeneralPixelMap& face_region()
{
    static const ZGeneralPixelMap p = make_picture(2000, 2000, zpf_bgra8);
    return p;
}

const ZGeneralPixelMap& face_mask()
{
    static const ZGeneralPixelMap m = make_mask(2000, 2000);
    return m;
}

// Arguments: threads, radius. The smart blur does not fork: one thread
// either way.
void BM_RetouchSmartBlur(benchmark::State& state)
{
    benchteam::Team team(state);
    const ZGeneralPixelMap& src = face_region();
    const ZGeneralPixelMap& mask = face_mask();
    ZGeneralPixelMap dst(src);
    for (auto _ : state) {
        B3PixelMapBlur(&dst).clipped_smart_blur(double(state.range(1)), 40, &src, src.inq_irect(), &mask,
                                                ZIntVector2(0, 0), ZIntVector2(0, 0), false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.inq_width()) * src.inq_height());
}

// An OpenCV filter of the face region (as BGR) at the benchmark's radius.
template <class Filter>
void run_face_filter(benchmark::State& state, Filter filter)
{
    benchteam::Team team(state);
    cv::Mat bgr;
    cv::cvtColor(as_mat(face_region()), bgr, cv::COLOR_BGRA2BGR);
    cv::Mat out;
    const int r = int(state.range(1));
    for (auto _ : state) {
        filter(bgr, out, r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bgr.cols) * bgr.rows);
}

void BM_OpenCV_GuidedFilter(benchmark::State& state)
{
    run_face_filter(state, [](const cv::Mat& in, cv::Mat& out, int r) {
        cv::ximgproc::guidedFilter(in, in, out, r, 0.02 * 255 * 255);
    });
}

void BM_OpenCV_BilateralFilter(benchmark::State& state)
{
    run_face_filter(state,
                    [](const cv::Mat& in, cv::Mat& out, int r) { cv::bilateralFilter(in, out, 2 * r + 1, 30.0, r / 2.0); });
}

void blur_args(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 0})
        for (int wide : {0, 1})
            for (int radius : {2, 10, 50, 200})
                b->Args({threads, radius, wide});
}

void masked_args(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 0})
        for (int mode : {0, 1, 2, 3, 4})
            b->Args({threads, mode, 10});
}

void smart_args(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 0})
        for (int radius : {5, 10, 20, 40})
            b->Args({threads, radius});
}

}  // namespace

BENCHMARK(BM_RetouchBlur)->Apply(blur_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GaussianBlur)->Apply(blur_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetouchMaskedBlur)->Apply(masked_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GaussianBlend)->Args({1, 0, 10})->Args({0, 0, 10})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetouchSmartBlur)->Apply(smart_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GuidedFilter)->Apply(smart_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BilateralFilter)->Apply(smart_args)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

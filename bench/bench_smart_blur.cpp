// The skin engine's smart blur of a 24-megapixel photograph (6000 x 4000,
// BGRA, 8 and 16 bits) at radius 10 and 40, in row bands on every core as
// the skin code runs it, beside OpenCV's edge-preserving filters on the same
// picture (cv::bilateralFilter at radius 10 only, cv::ximgproc::guidedFilter)
// and cv::GaussianBlur as the floor; and a 200 x 200 brush update of a
// region inside the photograph.
#include <benchmark/benchmark.h>

#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "BodySculpting/Manipulation/SmartBlurInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

// Built once on the first call and then shared by reference. The benchmarks fetch it before their
// timed loops, so building it is not measured, and the fixed seed gives every run the same pixels.
const ZGeneralPixelMap& picture8()
{
    static ZGeneralPixelMap m = [] {
        ZGeneralPixelMap p(k_w, k_h, zpf_bgra8);
        uint32_t s = 12345;
        for (int y = 0; y < k_h; ++y) {
            unsigned char* row = p.inq_row(y);
            for (int x = 0; x < k_w; ++x) {
                s = s * 1103515245u + 12345u;
                // The top four bits of the state, a noise of 0 to 15. The brightest tile sample is
                // 200 + 15 = 215, so the blob branch needs no mask.
                const unsigned n = s >> 28;
                // Tiles of 300 x 200 pixels, every third one along a row or column flat but for
                // the noise. The others hold ramps that wrap at 256 (x / 7 falls back to 0 at x =
                // 1792), so the filters meet sharp edges as well as smooth areas.
                const bool blob = ((x / 300) + (y / 200)) % 3 == 0;
                row[4 * x + 0] = static_cast<unsigned char>(blob ? 200 + n : (x / 7 + n) & 255);
                row[4 * x + 1] = static_cast<unsigned char>(blob ? 150 + n : (y / 5 + n) & 255);
                row[4 * x + 2] = static_cast<unsigned char>(blob ? 120 + n : ((x + y) / 11 + n) & 255);
                row[4 * x + 3] = 255;
            }
        }
        return p;
    }();
    return m;
}

// Converted from picture8, so both depths show the same scene.
const ZGeneralPixelMap& picture16()
{
    static ZGeneralPixelMap m(picture8(), zpf_bgra16);
    return m;
}

// Runs one shared op over horizontal bands of the region in parallel. In each call here dst has
// the size of region, not necessarily that of src.
template <typename Sample, typename Acc>
void smart_blur_banded(const ZGeneralPixelMap& src, ZGeneralPixelMap* dst, double radius, const ZIntRect& region)
{
    BodySculpting::SmartBlurInternalTyped<Sample, Acc> op(3, radius);
    const int n = std::min(64, omp_get_max_threads());
    const int h = region.y1 - region.y0;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        // Each band ends where the next begins, so no row is missed or done twice whatever the
        // remainder: 200 rows in 64 bands start at 0, 3, 6, 9, 12 and so on.
        const int top = region.y0 + h * i / n, bottom = region.y0 + h * (i + 1) / n;
        ZIntRect band(ZIntVector2(region.x0, top), region.x1 - region.x0, bottom - top);
        ZIntRect rects[2] = {band, band};
        ZGeneralPixelMap* in[2] = {const_cast<ZGeneralPixelMap*>(&src), nullptr};
        ZGeneralPixelMap* out[1] = {dst};
        // The band's corner counted from the region's corner: with the brush region at (2900,
        // 1900), a band starting at row 1903 gets (0, 3), a place inside the 200 x 200 dst.
        ZIntVector2 o(band.x0 - region.x0, band.y0 - region.y0), o2(0, 0);
        op.apply(in, rects, out, o, o2, i);
    }
}

void BM_SmartBlur8(benchmark::State& state)
{
    const ZGeneralPixelMap& src = picture8();
    ZGeneralPixelMap dst(k_w, k_h, zpf_bgra8);
    for (auto _ : state)
        smart_blur_banded<unsigned char, unsigned int>(src, &dst, double(state.range(0)), src.inq_irect());
    benchmark::DoNotOptimize(dst.inq_row(0)[0]);
}
// Wall time is the measure because the bands run on OpenMP threads, whose work the main thread's
// CPU time would leave out.
BENCHMARK(BM_SmartBlur8)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmartBlur16(benchmark::State& state)
{
    const ZGeneralPixelMap& src = picture16();
    ZGeneralPixelMap dst(k_w, k_h, zpf_bgra16);
    for (auto _ : state)
        smart_blur_banded<unsigned short, unsigned long long>(src, &dst, double(state.range(0)), src.inq_irect());
    benchmark::DoNotOptimize(dst.inq_row(0)[0]);
}
BENCHMARK(BM_SmartBlur16)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 200 x 200 brush update in the middle of the photograph.
void BM_SmartBlurBrush200(benchmark::State& state)
{
    const ZGeneralPixelMap& src = picture8();
    ZGeneralPixelMap dst(200, 200, zpf_bgra8);
    // Crosses the tile borders at x = 3000 and y = 2000, so the brush covers edges, and lies far
    // enough inside the picture for radius 40 to find neighbours on every side.
    const ZIntRect region(ZIntVector2(2900, 1900), 200, 200);
    for (auto _ : state)
        smart_blur_banded<unsigned char, unsigned int>(src, &dst, double(state.range(0)), region);
    benchmark::DoNotOptimize(dst.inq_row(0)[0]);
}
BENCHMARK(BM_SmartBlurBrush200)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drops the alpha channel because cv::bilateralFilter takes one or three channels only.
cv::Mat bgr8()
{
    const ZGeneralPixelMap& p = picture8();
    cv::Mat m(k_h, k_w, CV_8UC4);
    for (int y = 0; y < k_h; ++y)
        std::memcpy(m.ptr(y), p.inq_row(y), size_t(k_w) * 4);
    cv::Mat bgr;
    cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

void BM_CvBilateral(benchmark::State& state)
{
    const cv::Mat src = bgr8();
    cv::Mat dst;
    const int r = static_cast<int>(state.range(0));
    for (auto _ : state)
        cv::bilateralFilter(src, dst, 2 * r + 1, 0.2 * 255, r);
}
BENCHMARK(BM_CvBilateral)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvGuidedFilter(benchmark::State& state)
{
    const cv::Mat src = bgr8();
    cv::Mat dst;
    const int r = static_cast<int>(state.range(0));
    // The regularisation is in squared intensity units, so it is the square of the bilateral
    // filter's colour sigma: 51 * 51 = 2601.
    for (auto _ : state)
        cv::ximgproc::guidedFilter(src, src, dst, r, (0.2 * 255) * (0.2 * 255));
}
BENCHMARK(BM_CvGuidedFilter)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvGaussianBlur(benchmark::State& state)
{
    const ZGeneralPixelMap& p = picture8();
    // Wraps the picture's memory without a copy. With no step given, OpenCV takes the rows to be
    // 24000 bytes apart, so this relies on rows without padding.
    cv::Mat src(k_h, k_w, CV_8UC4, const_cast<unsigned char*>(p.inq_row(0)));
    cv::Mat dst;
    const int r = static_cast<int>(state.range(0));
    for (auto _ : state)
        cv::GaussianBlur(src, dst, cv::Size(2 * r + 1, 2 * r + 1), r / 1.7320508);  // the kernel exp(-1.5 j^2 / r^2)
}
BENCHMARK(BM_CvGaussianBlur)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Colour conversion of a 24-megapixel photograph (6000 x 4000, zpf_bgra8)
// from Adobe RGB to sRGB: our converter run row by row over the map, beside
// one direct LittleCMS call over the same buffer with the same intent and
// flags; the round trip of the same map through a QImage; and the
// error-diffusing HSV conversion and its way back beside OpenCV's, on one
// thread and on all cores.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>


#include <QByteArray>
#include <QFile>
#include <QImage>

#include <cstdint>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZICCColorConvert.h"
#include "ZLibrary/Image/ZPixelMapHSVConverter.h"
#include "ZLibrary/Image/ZQImageFuncs.h"
#include "bench/bench_thread_team.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

ZICC load_profile(const char* path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ZICC();
    return ZICC(ZData(f.readAll()));
}

const ZICC& adobe()
{
    static ZICC p = load_profile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    return p;
}

const ZICC& srgb()
{
    static ZICC p = load_profile("/usr/share/color/icc/colord/sRGB.icc");
    return p;
}

void fill_pattern(ZGeneralPixelMap& m)
{
    uint32_t x = 12345;
    for (int y = 0; y < m.inq_height(); ++y) {
        unsigned char* row = m.inq_row(y);
        for (int i = 0; i < m.inq_row_bytes(); ++i) {
            x = x * 1103515245u + 12345u;
            row[i] = (unsigned char)(x >> 24);
        }
    }
}

// One map for every benchmark; each conversion runs over the result of the
// previous one, which keeps the content varied.
ZGeneralPixelMap& photo()
{
    static ZGeneralPixelMap m = [] {
        ZGeneralPixelMap p(k_w, k_h, zpf_bgra8);
        fill_pattern(p);
        return p;
    }();
    return m;
}

void BM_RowConverter_AdobeToSrgb(benchmark::State& state)
{
    if (adobe().inq_is_null() || srgb().inq_is_null()) {
        state.SkipWithError("colour profiles not installed");
        return;
    }
    ZGeneralPixelMap& m = photo();
    ZICCColorConvert c(adobe(), srgb());
    for (auto _ : state) {
        for (int y = 0; y < m.inq_height(); ++y)
            c.convert_bgra8(m.inq_row(y), m.inq_width());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_RowConverter_AdobeToSrgb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectLcms_AdobeToSrgb(benchmark::State& state)
{
    if (adobe().inq_is_null() || srgb().inq_is_null()) {
        state.SkipWithError("colour profiles not installed");
        return;
    }
    ZGeneralPixelMap& m = photo();
    cmsHPROFILE in = cmsOpenProfileFromMem(adobe().inq_data().inq_data(),
                                           cmsUInt32Number(adobe().inq_data().inq_nbytes()));
    cmsHPROFILE out = cmsOpenProfileFromMem(srgb().inq_data().inq_data(),
                                            cmsUInt32Number(srgb().inq_data().inq_nbytes()));
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    for (auto _ : state) {
        cmsDoTransform(t, m.inq_data(), m.inq_data(), cmsUInt32Number(int64_t(k_w) * k_h));
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_DirectLcms_AdobeToSrgb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QImageRoundTrip(benchmark::State& state)
{
    ZGeneralPixelMap& m = photo();
    for (auto _ : state) {
        QImage img = ZQImageFuncs::toQImage(m);
        ZGeneralPixelMap back(img);
        benchmark::DoNotOptimize(back.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_QImageRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference for the round trip: OpenCV flipping the same buffer twice.
void BM_OpenCVFlipTwice(benchmark::State& state)
{
    ZGeneralPixelMap& m = photo();
    cv::Mat src(k_h, k_w, CV_8UC4, m.inq_data(), size_t(m.inq_bytes_per_row())), a, b;
    for (auto _ : state) {
        cv::flip(src, a, 0);
        cv::flip(a, b, 0);
        benchmark::DoNotOptimize(b.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_OpenCVFlipTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flipped copy alone, into an image that already exists (no page
// faults of a fresh allocation), beside one OpenCV flip into an existing
// matrix.
void BM_CopyIntoExistingImage(benchmark::State& state)
{
    ZGeneralPixelMap& m = photo();
    QImage img(k_w, k_h, QImage::Format_ARGB32);
    for (auto _ : state) {
        ZQImageFuncs::copy(m, img);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_CopyIntoExistingImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVFlipOnce(benchmark::State& state)
{
    ZGeneralPixelMap& m = photo();
    cv::Mat src(k_h, k_w, CV_8UC4, m.inq_data(), size_t(m.inq_bytes_per_row()));
    cv::Mat dst(k_h, k_w, CV_8UC4);
    for (auto _ : state) {
        cv::flip(src, dst, 0);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_OpenCVFlipOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// The HSV conversions both ways beside OpenCV's (COLOR_RGB2HSV_FULL and
// back, on the same pixels as three-channel colour), each on one thread
// (argument 1) and on all cores (0).
void BM_HSV_RgbToHsv(benchmark::State& state)
{
    benchteam::Team team(state);
    ZGeneralPixelMap& m = photo();
    ZGeneralPixelMap dst(k_w, k_h, zpf_bgra8);
    for (auto _ : state) {
        ZPixelMapHSVConverter::rgb_to_hsv(&m, &dst, m.inq_irect(), ZIntVector2(0, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_HSV_RgbToHsv)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photograph widened x 257 to 16 bits into the HSV layout with a
// 16-bit value (OpenCV converts 8-bit and float colour to HSV only).
void BM_HSV_RgbToHsv16(benchmark::State& state)
{
    benchteam::Team team(state);
    static const ZGeneralPixelMap wide = [] {
        ZGeneralPixelMap w(photo());
        w.convert_to_16bps();
        return w;
    }();
    ZGeneralPixelMap dst(k_w, k_h, zpf_bgrx8);
    for (auto _ : state) {
        ZPixelMapHSVConverter::rgb_to_hsv(&wide, &dst, wide.inq_irect(), ZIntVector2(0, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_HSV_RgbToHsv16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photograph as three-channel colour for OpenCV.
cv::Mat photo_three_channel()
{
    ZGeneralPixelMap& m = photo();
    const cv::Mat src(k_h, k_w, CV_8UC4, m.inq_data(), size_t(m.inq_bytes_per_row()));
    cv::Mat rgb;
    cv::cvtColor(src, rgb, cv::COLOR_BGRA2BGR);
    return rgb;
}

void BM_HSV_OpenCV_RgbToHsv(benchmark::State& state)
{
    benchteam::Team team(state);
    const cv::Mat rgb = photo_three_channel();
    cv::Mat hsv;
    for (auto _ : state) {
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);
        benchmark::DoNotOptimize(hsv.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_HSV_OpenCV_RgbToHsv)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HSV_HsvToRgb(benchmark::State& state)
{
    benchteam::Team team(state);
    ZGeneralPixelMap& m = photo();
    ZGeneralPixelMap hsv(k_w, k_h, zpf_bgra8), out(k_w, k_h, zpf_bgra8);
    ZPixelMapHSVConverter::rgb_to_hsv(&m, &hsv, m.inq_irect(), ZIntVector2(0, 0));
    ZPixelMapHSVConverter::ensure_cache_thread_safe();
    for (auto _ : state) {
        ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &out, m.inq_irect(), ZIntVector2(0, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_HSV_HsvToRgb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HSV_OpenCV_HsvToRgb(benchmark::State& state)
{
    benchteam::Team team(state);
    cv::Mat hsv, back;
    cv::cvtColor(photo_three_channel(), hsv, cv::COLOR_RGB2HSV_FULL);
    for (auto _ : state) {
        cv::cvtColor(hsv, back, cv::COLOR_HSV2RGB_FULL);
        benchmark::DoNotOptimize(back.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_HSV_OpenCV_HsvToRgb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

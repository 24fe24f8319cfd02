// Colour to hue, saturation and value and back: single colours, the older
// map, the error-diffusing region conversion, the value channel and the
// shared table. Cross-checked against OpenCV's HSV conversion where the
// scales can be compared.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPixelMapAttrs.h"
#include "ZLibrary/Image/ZPixelMapHSVConverter.h"

using imgtest::WarnCapture;

namespace {

// Hue on our 252-step circle against OpenCV's full-range 256-step hue, in
// degrees, the shorter way round.
double hue_gap_degrees(double ours252, double cv256)
{
    double a = ours252 * 360.0 / 252.0, b = cv256 * 360.0 / 256.0;
    double g = std::fabs(a - b);
    return std::min(g, 360.0 - g);
}

ZGeneralPixelMap random_bgra8(int w, int h, unsigned seed)
{
    ZGeneralPixelMap m(w, h, zpf_bgra8);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            m.inq_row(y)[x] = static_cast<unsigned char>(rng() & 0xFF);
    return m;
}

void set_px8(ZGeneralPixelMap& m, int x, int y, int s0, int s1, int s2, int s3 = 0)
{
    unsigned char* p = m.inq_pixel(x, y);
    p[0] = static_cast<unsigned char>(s0);
    p[1] = static_cast<unsigned char>(s1);
    p[2] = static_cast<unsigned char>(s2);
    p[3] = static_cast<unsigned char>(s3);
}

ZIntRect whole(const ZGeneralPixelMap& m) { return m.inq_irect(); }

}  // namespace

// --- single colours --------------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, SingleColourKnownValues)
{
    struct Case
    {
        int a, b, c;  // blue role, green role, red role
        int h, s, v;
    } cases[] = {
        {0, 0, 255, 252, 255, 255},   // red role alone: 252, not 0
        {0, 255, 0, 84, 255, 255},
        {255, 0, 0, 168, 255, 255},
        {0, 255, 255, 42, 255, 255},
        {255, 255, 0, 126, 255, 255},
        {255, 0, 255, 210, 255, 255},
        {0, 0, 0, 0, 0, 0},
        {77, 77, 77, 0, 0, 77},
        {200, 200, 200, 0, 0, 200},
        {0, 64, 128, 42 - 21, 255, 128},      // 42 * 1 - (128 - 64) * 42 / 128
        // m is the green role (50): 42 * 5 - ((100 - 200) * 42) / 150 = 210 + 28
        {100, 50, 200, 238, 191, 200},
    };
    for (const Case& k : cases) {
        int h = -1, s = -1, v = -1;
        ZPixelMapHSVConverter::rgb_to_hsv(k.a, k.b, k.c, h, s, v);
        EXPECT_EQ(h, k.h) << k.a << "," << k.b << "," << k.c;
        EXPECT_EQ(s, k.s) << k.a << "," << k.b << "," << k.c;
        EXPECT_EQ(v, k.v) << k.a << "," << k.b << "," << k.c;
    }
}

TEST(ZPixelMapHSVConverterTest, SingleColourAgreesWithOpenCV)
{
    std::mt19937 rng(17);
    const int n = 4000;
    cv::Mat bgr(1, n, CV_8UC3), hsv;
    std::vector<int> a(n), b(n), c(n);
    for (int i = 0; i < n; ++i) {
        a[size_t(i)] = int(rng() & 0xFF);
        b[size_t(i)] = int(rng() & 0xFF);
        c[size_t(i)] = int(rng() & 0xFF);
        bgr.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar(a[size_t(i)]), uchar(b[size_t(i)]), uchar(c[size_t(i)]));
    }
    // first argument blue, third red, as OpenCV's BGR order
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
    for (int i = 0; i < n; ++i) {
        int h, s, v;
        ZPixelMapHSVConverter::rgb_to_hsv(a[size_t(i)], b[size_t(i)], c[size_t(i)], h, s, v);
        cv::Vec3b e = hsv.at<cv::Vec3b>(0, i);
        ASSERT_EQ(v, e[2]) << i;
        ASSERT_NEAR(s, e[1], 1) << i;  // we truncate, OpenCV rounds
        if (s > 0)
            ASSERT_LE(hue_gap_degrees(h, e[0]), 2.5) << i << ": " << h << " vs " << int(e[0]);
        else
            ASSERT_EQ(h, 0);
    }
}

// --- the older map ---------------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, OlderMapRoundTrip)
{
    ZPixelMap m(ZPixelMapAttrs(4, 1, true));
    const unsigned char px[4][4] = {
        {0, 0, 255, 9},    // byte 2 is the red role
        {0, 255, 0, 9},
        {255, 255, 255, 9},
        {40, 40, 40, 9},
    };
    for (int i = 0; i < 4; ++i)
        std::memcpy(m.inq_row(0) + i * 4, px[i], 4);
    ZPixelMapHSVConverter::rgb_to_hsv(&m);
    const unsigned char* r = m.inq_row(0);
    EXPECT_EQ(r[0], 252);  // red role alone
    EXPECT_EQ(r[1], 255);
    EXPECT_EQ(r[2], 255);
    EXPECT_EQ(r[3], 9);
    EXPECT_EQ(r[4], 84);
    EXPECT_EQ(r[8 + 0], 0);
    EXPECT_EQ(r[8 + 1], 0);
    EXPECT_EQ(r[8 + 2], 255);
    EXPECT_EQ(r[12 + 1], 0);

    ZPixelMapHSVConverter::hsv_to_rgb(&m);
    // value shifts by 8 bits, so full value comes back as 254
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 254);
    EXPECT_EQ(r[4 + 1], 254);
    EXPECT_EQ(r[4 + 2], 0);
    EXPECT_EQ(r[8 + 0], 254);
    EXPECT_EQ(r[8 + 1], 254);
    EXPECT_EQ(r[8 + 2], 254);
    EXPECT_EQ(r[3], 9);
}

TEST(ZPixelMapHSVConverterTest, OlderMapWithoutStorageIsIgnored)
{
    ZPixelMap empty;
    ZPixelMapHSVConverter::rgb_to_hsv(&empty);
    ZPixelMapHSVConverter::hsv_to_rgb(&empty);
    ZPixelMapHSVConverter::rgb_to_hsv(static_cast<ZPixelMap*>(nullptr));
    EXPECT_FALSE(empty.inq_has_storage());
}

// --- the table -------------------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, TableEntries)
{
    struct Case
    {
        int h, s;
        int r, g, b;
    } cases[] = {
        {0, 255, 255, 0, 0},    {42, 255, 255, 255, 0}, {84, 255, 0, 255, 0},
        {126, 255, 0, 255, 255}, {168, 255, 0, 0, 255}, {210, 255, 255, 0, 255},
        {252, 255, 255, 0, 0},  {255, 255, 255, 18, 0},  // 252..255 wrap to the start
        {21, 255, 255, 128, 0}, {0, 0, 255, 255, 255},  {100, 0, 255, 255, 255},
        {0, 128, 255, 127, 127},
    };
    for (const Case& k : cases) {
        const unsigned char* e = ZPixelMapHSVConverter::inq_cache_entry(k.h, k.s);
        EXPECT_EQ(e[0], k.r) << k.h << "," << k.s;
        EXPECT_EQ(e[1], k.g) << k.h << "," << k.s;
        EXPECT_EQ(e[2], k.b) << k.h << "," << k.s;
    }
}

TEST(ZPixelMapHSVConverterTest, TableBuiltConcurrentlyIsComplete)
{
    std::vector<std::thread> threads;
    std::vector<const unsigned char*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] {
            if (i % 2)
                ZPixelMapHSVConverter::ensure_cache_thread_safe();
            else
                ZPixelMapHSVConverter::ensure_cache();
            seen[size_t(i)] = ZPixelMapHSVConverter::inq_cache_entry(0, 0);
        });
    for (auto& t : threads)
        t.join();
    for (const unsigned char* p : seen)
        EXPECT_EQ(p, seen[0]);  // one table for everyone
    for (int h = 0; h < 256; h += 7) {
        const unsigned char* e = ZPixelMapHSVConverter::inq_cache_entry(h, 0);
        EXPECT_EQ(e[0] & e[1] & e[2], 255) << h;
    }
}

// --- region conversion to HSV ---------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, RegionKnownPixels)
{
    ZGeneralPixelMap src(4, 1, zpf_bgra8), dst(4, 1, zpf_bgra8);
    dst.clear();
    set_px8(src, 0, 0, 200, 100, 100, 7);  // sample 0 is the red role; d / M = 0.5
    set_px8(src, 1, 0, 90, 90, 90, 7);     // grey
    set_px8(src, 2, 0, 0, 255, 0, 7);      // green role
    set_px8(src, 3, 0, 0, 0, 255, 7);      // blue role
    for (int x = 0; x < 4; ++x)
        dst.inq_pixel(x, 0)[3] = 0x5A;
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, whole(src), ZIntVector2(0, 0));
    const unsigned char* p = dst.inq_row(0);
    EXPECT_EQ(p[0], 0);    // red role hue 252 wraps to 0
    EXPECT_EQ(p[1], 128);  // 256 * 0.5 with no error yet
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 0x5A);  // fourth byte never written
    EXPECT_EQ(p[4 + 0], 0);
    EXPECT_EQ(p[4 + 1], 0);
    EXPECT_EQ(p[4 + 2], 90);
    EXPECT_EQ(p[8 + 0], 84);
    EXPECT_EQ(p[8 + 1], 255);  // fully saturated: 255
    EXPECT_EQ(p[12 + 0], 168);
    EXPECT_EQ(p[12 + 1], 255);
    EXPECT_EQ(p[12 + 2], 255);
}

TEST(ZPixelMapHSVConverterTest, RegionHueNeverReaches252AndMeansArePreserved)
{
    // A flat patch whose exact hue is just under a full circle (251.7) and
    // whose saturation has a fraction: diffusion must keep every byte below
    // 252 and keep the patch means close to the exact values.
    const int w = 64, h = 64;
    ZGeneralPixelMap src(w, h, zpf_bgra8), dst(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set_px8(src, x, y, 250, 0, 2);  // red with a touch of blue
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, whole(src), ZIntVector2(0, 0));
    // exact: m is green, hue = 6 - 2 / 250 sixths = 251.664; sat 256 (clamped)
    double exact_hue = (6.0 - 2.0 / 250.0) * 42.0;
    double sum_unwrapped = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int hb = dst.inq_pixel(x, y)[0];
            ASSERT_LE(hb, 251);
            // a wrapped hue is small; count it as a full circle further
            sum_unwrapped += hb < 126 ? hb + 252 : hb;
            ASSERT_EQ(dst.inq_pixel(x, y)[1], 255);
        }
    EXPECT_NEAR(sum_unwrapped / (w * h), exact_hue, 0.05);

    // a saturation of 0.3 * 256 = 76.8: bytes 76 and 77 averaging 76.8
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set_px8(src, x, y, 250, 175, 175);
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, whole(src), ZIntVector2(0, 0));
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = dst.inq_pixel(x, y)[1];
            ASSERT_TRUE(s == 76 || s == 77) << s;
            sum += s;
        }
    EXPECT_NEAR(sum / (w * h), 256.0 * 75.0 / 250.0, 0.02);
}

TEST(ZPixelMapHSVConverterTest, RegionAgreesWithOpenCV)
{
    ZGeneralPixelMap src = random_bgra8(40, 30, 3), dst(40, 30, zpf_bgra8);
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, whole(src), ZIntVector2(0, 0));
    // our sample 0 is the red role: hand the map to OpenCV as RGBA
    for (int y = 0; y < 30; ++y) {
        cv::Mat row(1, 40, CV_8UC4, src.inq_row(y)), rgb, hsv;
        cv::cvtColor(row, rgb, cv::COLOR_RGBA2RGB);
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);
        for (int x = 0; x < 40; ++x) {
            cv::Vec3b e = hsv.at<cv::Vec3b>(0, x);
            const unsigned char* p = dst.inq_pixel(x, y);
            ASSERT_EQ(p[2], e[2]) << x << "," << y;
            // saturation on a 256 scale with diffused error, OpenCV's on 255
            ASSERT_NEAR(p[1], std::min(255.0, e[1] * 256.0 / 255.0), 2.5) << x << "," << y;
            if (e[1] > 30) {  // hue is meaningful only with some saturation
                ASSERT_LE(hue_gap_degrees(p[0], e[0]), 4.0) << x << "," << y;
            }
        }
    }
}

TEST(ZPixelMapHSVConverterTest, RegionFromSixteenBitsIntoBothLayouts)
{
    ZGeneralPixelMap src(2, 1, zpf_bgra16), d8(2, 1, zpf_bgra8), dx(2, 1, zpf_bgrx8);
    uint16_t* s = src.inq_row_as<uint16_t>(0);
    const uint16_t v[8] = {0xABCD, 0x1234, 0x1234, 0, 0x0101, 0x0101, 0x0101, 0};
    std::memcpy(s, v, sizeof v);
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &d8, whole(src), ZIntVector2(0, 0));
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dx, whole(src), ZIntVector2(0, 0));
    EXPECT_EQ(d8.inq_pixel(0, 0)[2], 0xAB);
    uint16_t v16;
    std::memcpy(&v16, dx.inq_pixel(0, 0) + 2, 2);
    EXPECT_EQ(v16, 0xABCD);
    EXPECT_EQ(d8.inq_pixel(0, 0)[0], 0);  // red role alone, wrapped
    EXPECT_EQ(dx.inq_pixel(0, 0)[0], 0);
    // 256 * (0xABCD - 0x1234) / 0xABCD = 228.8: byte 228
    EXPECT_EQ(d8.inq_pixel(0, 0)[1], 228);
    EXPECT_EQ(dx.inq_pixel(0, 0)[1], 228);
    std::memcpy(&v16, dx.inq_pixel(1, 0) + 2, 2);
    EXPECT_EQ(v16, 0x0101);
    EXPECT_EQ(d8.inq_pixel(1, 0)[2], 0x01);
}

TEST(ZPixelMapHSVConverterTest, RegionOtherPairsDoNothing)
{
    struct Case
    {
        zpixelformat_t src, dst;
    } cases[] = {
        {zpf_bgra8, zpf_bgrx8}, {zpf_bgra8, zpf_bgra16}, {zpf_y8, zpf_bgra8},
        {zpf_bgra16, zpf_bgra16}, {zpf_bgrx8, zpf_bgra8},
    };
    for (const Case& k : cases) {
        ZGeneralPixelMap s(3, 3, k.src), d(3, 3, k.dst);
        s.clear();
        std::memset(s.inq_data(), 0x40, size_t(s.inq_bytes_per_row() * 3));
        std::memset(d.inq_data(), 0x77, size_t(d.inq_bytes_per_row() * 3));
        WarnCapture w;
        ZPixelMapHSVConverter::rgb_to_hsv(&s, &d, whole(s), ZIntVector2(0, 0));
        EXPECT_EQ(w.count(), 0);
        for (int i = 0; i < d.inq_bytes_per_row() * 3; ++i)
            ASSERT_EQ(d.inq_data()[i], 0x77) << int(k.src) << "->" << int(k.dst);
    }
}

TEST(ZPixelMapHSVConverterTest, RegionGoesToItsPlaceAndStaysInsideBothMaps)
{
    ZGeneralPixelMap src = random_bgra8(6, 5, 8), dst(4, 4, zpf_bgra8);
    std::memset(dst.inq_data(), 0x33, size_t(dst.inq_bytes_per_row() * 4));
    // source (2..4, 1..2) to dst (1, 2): the part that fits
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, ZIntRect(ZIntVector2(2, 1), ZIntVector2(5, 3)),
                                      ZIntVector2(1, 2));
    ZGeneralPixelMap ref(6, 5, zpf_bgra8);
    ref.clear();
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &ref, ZIntRect(ZIntVector2(2, 1), ZIntVector2(5, 3)),
                                      ZIntVector2(2, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 3;
            const unsigned char* p = dst.inq_pixel(x, y);
            if (!inside) {
                EXPECT_EQ(p[0], 0x33) << x << "," << y;
                continue;
            }
            EXPECT_EQ(p[2], ref.inq_pixel(x + 1, y - 1)[2]) << x << "," << y;
        }
    // rectangles reaching far outside either map are cut, not overrun
    ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, ZIntRect(ZIntVector2(-10, -10), ZIntVector2(100, 100)),
                                      ZIntVector2(-3, 50));
    ZPixelMapHSVConverter::hsv_to_rgb(&dst, &src, ZIntRect(ZIntVector2(-10, -10), ZIntVector2(100, 100)),
                                      ZIntVector2(2, 2));
    ZGeneralPixelMap grey(4, 4, zpf_y8);
    ZPixelMapHSVConverter::rgb_to_v(&src, &grey, ZIntRect(ZIntVector2(0, 0), ZIntVector2(100, 100)),
                                    ZIntVector2(0, 0));
    SUCCEED();
}

TEST(ZPixelMapHSVConverterTest, InPlaceConversionRoundTrips)
{
    ZGeneralPixelMap m = random_bgra8(50, 20, 12);
    ZGeneralPixelMap orig(m);
    ZPixelMapHSVConverter::rgb_to_hsv(&m, &m, whole(m), ZIntVector2(0, 0));
    ZPixelMapHSVConverter::hsv_to_rgb(&m, &m, whole(m), ZIntVector2(0, 0));
    int worst = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            const unsigned char* a = m.inq_pixel(x, y);
            const unsigned char* b = orig.inq_pixel(x, y);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
            ASSERT_EQ(a[3], b[3]);
        }
    // 252 hue steps, diffused hue and saturation: a few levels at most
    EXPECT_LE(worst, 12);
    EXPECT_GT(worst, 0);
}

// --- value channel ----------------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, ValueChannel)
{
    ZGeneralPixelMap src(3, 1, zpf_bgra8), grey(3, 1, zpf_y8);
    set_px8(src, 0, 0, 10, 20, 30, 255);
    set_px8(src, 1, 0, 99, 20, 30, 255);
    set_px8(src, 2, 0, 0, 0, 0, 255);
    ZPixelMapHSVConverter::rgb_to_v(&src, &grey, whole(src), ZIntVector2(0, 0));
    EXPECT_EQ(grey.inq_row(0)[0], 30);
    EXPECT_EQ(grey.inq_row(0)[1], 99);
    EXPECT_EQ(grey.inq_row(0)[2], 0);

    ZGeneralPixelMap s16(2, 1, zpf_bgra16), g16(2, 1, zpf_y16);
    const uint16_t v[8] = {1, 60000, 3, 65535, 500, 400, 300, 0};
    std::memcpy(s16.inq_row(0), v, sizeof v);
    ZPixelMapHSVConverter::rgb_to_v(&s16, &g16, whole(s16), ZIntVector2(0, 0));
    EXPECT_EQ(g16.inq_row_as<uint16_t>(0)[0], 60000);
    EXPECT_EQ(g16.inq_row_as<uint16_t>(0)[1], 500);
}

TEST(ZPixelMapHSVConverterTest, ValueChannelOtherPairsWarnOnce)
{
    struct Case
    {
        zpixelformat_t src, dst;
    } cases[] = {
        {zpf_bgra8, zpf_y16}, {zpf_bgra8, zpf_bgra8}, {zpf_bgra16, zpf_y8}, {zpf_y8, zpf_y8},
    };
    for (const Case& k : cases) {
        ZGeneralPixelMap s(2, 2, k.src), d(2, 2, k.dst);
        std::memset(s.inq_data(), 0x40, size_t(s.inq_bytes_per_row() * 2));
        std::memset(d.inq_data(), 0x11, size_t(d.inq_bytes_per_row() * 2));
        WarnCapture w;
        ZPixelMapHSVConverter::rgb_to_v(&s, &d, whole(s), ZIntVector2(0, 0));
        EXPECT_EQ(w.count(), 1);
        EXPECT_TRUE(w.has("rgb_to_v: pixel format not supported", "ZPixelMapHSVConverter", 514));
        for (int i = 0; i < d.inq_bytes_per_row() * 2; ++i)
            ASSERT_EQ(d.inq_data()[i], 0x11);
    }
}

// --- back to colour -----------------------------------------------------------------

TEST(ZPixelMapHSVConverterTest, BackToColourFromEightBitHSV)
{
    ZGeneralPixelMap hsv(4, 1, zpf_bgra8), out(4, 1, zpf_bgra8);
    set_px8(hsv, 0, 0, 17, 0, 200);   // no saturation: grey v exactly
    set_px8(hsv, 1, 0, 0, 255, 255);  // red role
    set_px8(hsv, 2, 0, 84, 255, 100); // green role at value 100
    set_px8(hsv, 3, 0, 0, 0, 1);
    for (int x = 0; x < 4; ++x)
        out.inq_pixel(x, 0)[3] = 0x42;
    ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &out, whole(hsv), ZIntVector2(0, 0));
    const unsigned char* p = out.inq_row(0);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 0x42);
    EXPECT_EQ(p[4 + 0], 255);
    EXPECT_EQ(p[4 + 1], 0);
    EXPECT_EQ(p[4 + 2], 0);
    EXPECT_EQ(p[8 + 0], 0);
    EXPECT_EQ(p[8 + 1], 100);
    EXPECT_EQ(p[12 + 0], 1);

    for (int v = 0; v < 256; ++v) {
        set_px8(hsv, 0, 0, v % 252, 0, v);
        ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &out, ZIntRect(ZIntVector2(0, 0), 1, 1), ZIntVector2(0, 0));
        ASSERT_EQ(out.inq_row(0)[0], v);
        ASSERT_EQ(out.inq_row(0)[2], v);
    }
}

TEST(ZPixelMapHSVConverterTest, BackToColourFromSixteenBitValue)
{
    ZGeneralPixelMap hsv(2, 1, zpf_bgrx8), o16(2, 1, zpf_bgra16), o8(2, 1, zpf_bgra8);
    const uint16_t v0 = 0xFFFF, v1 = 0x8000;
    unsigned char* p = hsv.inq_row(0);
    p[0] = 0; p[1] = 0; std::memcpy(p + 2, &v0, 2);
    p[4] = 168; p[5] = 255; std::memcpy(p + 6, &v1, 2);
    o16.clear();
    o8.clear();
    ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &o16, whole(hsv), ZIntVector2(0, 0));
    ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &o8, whole(hsv), ZIntVector2(0, 0));
    const uint16_t* q = o16.inq_row_as<uint16_t>(0);
    EXPECT_EQ(q[0], 65535);
    EXPECT_EQ(q[1], 65535);
    EXPECT_EQ(q[2], 65535);
    EXPECT_EQ(q[3], 0);  // never written
    EXPECT_EQ(q[4 + 0], 0);
    EXPECT_EQ(q[4 + 2], (255u * 0x8000 + 128) / 255);
    // into eight bits: (c * v + 32768) / 65535
    EXPECT_EQ(o8.inq_row(0)[0], (255u * 0xFFFF + 32768) / 65535);
    EXPECT_EQ(o8.inq_row(0)[4 + 2], (255u * 0x8000 + 32768) / 65535);
    EXPECT_EQ(o8.inq_row(0)[4 + 0], 0);
}

TEST(ZPixelMapHSVConverterTest, BackToColourRefusesNarrowMaps)
{
    ZGeneralPixelMap hsv(4, 2, zpf_bgra8), grey(4, 2, zpf_y8);
    hsv.clear();
    grey.clear();
    WarnCapture w;
    ZPixelMapHSVConverter::hsv_to_rgb(&hsv, &grey, whole(hsv), ZIntVector2(0, 0));
    ZPixelMapHSVConverter::hsv_to_rgb(&grey, &hsv, whole(grey), ZIntVector2(0, 0));
    EXPECT_EQ(w.count(), 2);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(grey.inq_data()[i], 0);
}

// --- the region conversion against a plain reference ---------------------------------

namespace {

// The error-diffusing conversion written out plainly, with ordinary 64-bit
// divisions, for 8-bit sources into zpf_bgra8.
void reference_rgb_to_hsv8(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst)
{
    const int w = src.inq_width();
    const int64_t one = int64_t(1) << 20;
    std::vector<int64_t> hue(size_t(w) + 0), sat(size_t(w) + 0);
    std::vector<int64_t> hc(size_t(w) + 2, 0), hn(size_t(w) + 2, 0), sc(size_t(w) + 2, 0),
        sn(size_t(w) + 2, 0);
    for (int y = 0; y < src.inq_height(); ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = src.inq_pixel(x, y);
            int64_t R = p[0], G = p[1], B = p[2];
            int64_t M = std::max(R, std::max(G, B)), m = std::min(R, std::min(G, B)), d = M - m;
            dst.inq_pixel(x, y)[2] = static_cast<unsigned char>(M);
            if (d == 0) {
                hue[size_t(x)] = sat[size_t(x)] = 0;
                continue;
            }
            int64_t base = m == R ? 3 : m == G ? 5 : 1;
            int64_t num = m == R ? G - B : m == G ? B - R : R - G;
            hue[size_t(x)] = (base * one - (num * one) / d) * 42;
            sat[size_t(x)] = (d * one) / M;
        }
        std::fill(hn.begin(), hn.end(), 0);
        std::fill(sn.begin(), sn.end(), 0);
        int64_t carry = 0;
        for (int x = 0; x < w; ++x) {
            int64_t sum = carry + hue[size_t(x)] + hc[size_t(x) + 1];
            int64_t b = sum >> 20;
            if (sum >= 252 * one)
                b -= 252;
            dst.inq_pixel(x, y)[0] = static_cast<unsigned char>(b);
            int64_t e = sum & (one - 1);
            carry = 7 * e / 16;
            hn[size_t(x)] += 3 * e / 16;
            hn[size_t(x) + 1] += 5 * e / 16;
            hn[size_t(x) + 2] += e / 16;
        }
        carry = 0;
        for (int x = 0; x < w; ++x) {
            int64_t sum = carry + sat[size_t(x)] + sc[size_t(x) + 1];
            int64_t b = sum >= one ? 255 : sum < 0 ? 0 : sum >> 12;
            dst.inq_pixel(x, y)[1] = static_cast<unsigned char>(b);
            int64_t e = sum & 0xFFF;
            carry = 7 * e / 16;
            sn[size_t(x)] += 3 * e / 16;
            sn[size_t(x) + 1] += 5 * e / 16;
            sn[size_t(x) + 2] += e / 16;
        }
        std::swap(hc, hn);
        std::swap(sc, sn);
    }
}

}  // namespace

TEST(ZPixelMapHSVConverterTest, RegionMatchesPlainReference)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        ZGeneralPixelMap src = random_bgra8(97, 41, seed);
        if (seed == 3u)  // low-contrast colours: small d, long error chains
            for (int y = 0; y < 41; ++y)
                for (int x = 0; x < 97 * 4; ++x)
                    src.inq_row(y)[x] = static_cast<unsigned char>(120 + src.inq_row(y)[x] % 5);
        ZGeneralPixelMap got(97, 41, zpf_bgra8), want(97, 41, zpf_bgra8);
        got.clear();
        want.clear();
        ZPixelMapHSVConverter::rgb_to_hsv(&src, &got, whole(src), ZIntVector2(0, 0));
        reference_rgb_to_hsv8(src, want);
        for (int y = 0; y < 41; ++y)
            ASSERT_EQ(std::memcmp(got.inq_row(y), want.inq_row(y), 97 * 4), 0) << "seed " << seed << " row " << y;
    }
}

// --- the region conversion on the thread team ---------------------------------------

namespace {

// The conversion as the plain loop of its definition, for every supported
// pair and any place: value and entries pixel by pixel (each pixel read
// before anything later is written), then the hue pass and the saturation
// pass, with ordinary 64-bit divisions. value_mode: 0 the byte M of an
// 8-bit source, 1 the byte M >> 8, 2 M as a 16-bit value.
void reference_rgb_to_hsv(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& r,
                          const ZIntVector2& o, int value_mode)
{
    const int w = r.x1 - r.x0;
    const int64_t one = int64_t(1) << 20;
    std::vector<int64_t> hue(static_cast<size_t>(w)), sat(static_cast<size_t>(w));
    std::vector<int64_t> hc(size_t(w) + 2, 0), hn(size_t(w) + 2, 0), sc(size_t(w) + 2, 0),
        sn(size_t(w) + 2, 0);
    for (int y = r.y0; y < r.y1; ++y) {
        unsigned char* drow = dst.inq_pixel(o.x, o.y + (y - r.y0));
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = src.inq_pixel(r.x0 + x, y);
            int64_t R, G, B;
            if (value_mode == 0) {
                R = p[0];
                G = p[1];
                B = p[2];
            } else {
                uint16_t s[3];
                std::memcpy(s, p, sizeof(s));
                R = s[0];
                G = s[1];
                B = s[2];
            }
            int64_t M = std::max(R, std::max(G, B)), m = std::min(R, std::min(G, B)), d = M - m;
            unsigned char* dp = drow + 4 * x;
            if (value_mode == 0) {
                dp[2] = static_cast<unsigned char>(M);
            } else if (value_mode == 1) {
                dp[2] = static_cast<unsigned char>(M >> 8);
            } else {
                const uint16_t v = static_cast<uint16_t>(M);
                std::memcpy(dp + 2, &v, 2);
            }
            if (d == 0) {
                hue[size_t(x)] = sat[size_t(x)] = 0;
                continue;
            }
            int64_t base = m == R ? 3 : m == G ? 5 : 1;
            int64_t num = m == R ? G - B : m == G ? B - R : R - G;
            hue[size_t(x)] = (base * one - (num * one) / d) * 42;
            sat[size_t(x)] = (d * one) / M;
        }
        std::fill(hn.begin(), hn.end(), 0);
        std::fill(sn.begin(), sn.end(), 0);
        int64_t carry = 0;
        for (int x = 0; x < w; ++x) {
            int64_t sum = carry + hue[size_t(x)] + hc[size_t(x) + 1];
            int64_t b = sum >> 20;
            if (sum >= 252 * one)
                b -= 252;
            drow[4 * x] = static_cast<unsigned char>(b);
            int64_t e = sum & (one - 1);
            carry = 7 * e / 16;
            hn[size_t(x)] += 3 * e / 16;
            hn[size_t(x) + 1] += 5 * e / 16;
            hn[size_t(x) + 2] += e / 16;
        }
        carry = 0;
        for (int x = 0; x < w; ++x) {
            int64_t sum = carry + sat[size_t(x)] + sc[size_t(x) + 1];
            int64_t b = sum >= one ? 255 : sum < 0 ? 0 : sum >> 12;
            drow[4 * x + 1] = static_cast<unsigned char>(b);
            int64_t e = sum & 0xFFF;
            carry = 7 * e / 16;
            sn[size_t(x)] += 3 * e / 16;
            sn[size_t(x) + 1] += 5 * e / 16;
            sn[size_t(x) + 2] += e / 16;
        }
        std::swap(hc, hn);
        std::swap(sc, sn);
    }
}

// Random samples, a share of them grey, nearly grey or of one component
// 0 (zero distance, long error chains, saturation clamped).
ZGeneralPixelMap random_colours(int w, int h, zpixelformat_t f, unsigned seed)
{
    ZGeneralPixelMap m(w, h, f);
    std::mt19937 rng(seed);
    const bool wide = f == zpf_bgra16;
    const uint32_t top = wide ? 65535u : 255u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c[4];
            const unsigned kind = rng() % 8;
            for (uint32_t& v : c)
                v = rng() % (top + 1);
            if (kind == 0)
                c[1] = c[2] = c[0];
            else if (kind == 1)
                c[1] = std::min(top, c[0] + 1), c[2] = c[0];
            else if (kind == 2)
                c[rng() % 3] = 0;
            else if (kind == 3)
                c[0] = c[1] = top;
            unsigned char* p = m.inq_pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                if (wide) {
                    const uint16_t v = static_cast<uint16_t>(c[k]);
                    std::memcpy(p + 2 * k, &v, 2);
                } else {
                    p[k] = static_cast<unsigned char>(c[k]);
                }
            }
        }
    return m;
}

bool same_rows(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y),
                        size_t(a.inq_width()) * size_t(a.inq_bytes_per_pixel())) != 0)
            return false;
    return true;
}

template <class F> void on_threads(int n, F f)
{
    const int before = omp_get_max_threads();
    omp_set_num_threads(n);
    f();
    omp_set_num_threads(before);
}

// convert and reference (src, dst, rect, at) on the same map, in place and
// one pixel to the right and one row down, on any team size.
template <class Convert, class Reference>
void expect_onto_own_map_matches(const ZGeneralPixelMap& orig, Convert convert, Reference reference)
{
    const ZIntRect inner(ZIntVector2(0, 0), orig.inq_width() - 1, orig.inq_height() - 1);
    for (int threads : {1, 2, 8})
        on_threads(threads, [&] {
            ZGeneralPixelMap got(orig), want(orig);
            convert(&got, &got, whole(got), ZIntVector2(0, 0));
            reference(want, want, whole(want), ZIntVector2(0, 0));
            EXPECT_TRUE(same_rows(got, want)) << "in place on " << threads;

            ZGeneralPixelMap got2(orig), want2(orig);
            convert(&got2, &got2, inner, ZIntVector2(1, 1));
            reference(want2, want2, inner, ZIntVector2(1, 1));
            EXPECT_TRUE(same_rows(got2, want2)) << "shifted on " << threads;
        });
}

// A random w x h source of format sf converted into a destination of
// format df that starts with random bytes, on each team size, against the
// plain loop.
void expect_team_matches_plain_loop(int w, int h, zpixelformat_t sf, zpixelformat_t df, int value_mode,
                                    unsigned* seed, std::initializer_list<int> teams)
{
    const ZGeneralPixelMap src = random_colours(w, h, sf, (*seed)++);
    // The fourth byte of an 8-bit destination is kept as it was.
    const ZGeneralPixelMap before = random_colours(w, h, df, (*seed)++);
    ZGeneralPixelMap want(before);
    reference_rgb_to_hsv(src, want, whole(src), ZIntVector2(0, 0), value_mode);
    for (int threads : teams)
        on_threads(threads, [&] {
            ZGeneralPixelMap got(before);
            ZPixelMapHSVConverter::rgb_to_hsv(&src, &got, whole(src), ZIntVector2(0, 0));
            EXPECT_TRUE(same_rows(got, want)) << w << "x" << h << " mode " << value_mode << " on " << threads;
        });
}

}  // namespace

// Shapes of one row, one column, odd widths, narrow and tall, wide, below
// and above 2^16 pixels. Every supported pair, at 1, 2, 3 and 8 threads.
TEST(ZPixelMapHSVConverterTest, RegionOnTheThreadTeamMatchesPlainLoop)
{
    struct Shape
    {
        int w, h;
    };
    const Shape shapes[] = {{1, 1},     {1, 70000}, {70001, 1}, {7, 13},   {129, 600},  {257, 300}, {5, 20000},
                            {333, 211}, {128, 513}, {600, 120}, {1031, 67}, {2049, 33}, {769, 90}};
    struct Pair
    {
        zpixelformat_t sf, df;
        int value_mode;
    };
    const Pair pairs[] = {{zpf_bgra8, zpf_bgra8, 0}, {zpf_bgra16, zpf_bgra8, 1},
                          {zpf_bgra16, zpf_bgrx8, 2}};
    unsigned seed = 40;
    for (Shape sh : shapes)
        for (Pair pr : pairs) {
            if (pr.sf == zpf_bgra16 && (long long)sh.w * sh.h > 100000)
                continue;
            expect_team_matches_plain_loop(sh.w, sh.h, pr.sf, pr.df, pr.value_mode, &seed, {1, 2, 3, 8});
        }
}

// In place, pixel for pixel, and onto the same map one pixel to the right
// and one row down (there each row reads what the previous ones wrote):
// both as the plain loop does them, on any team size.
TEST(ZPixelMapHSVConverterTest, RegionOntoItsOwnMapMatchesPlainLoop)
{
    expect_onto_own_map_matches(
        random_colours(301, 260, zpf_bgra8, 77),
        [](const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZIntRect& r, const ZIntVector2& o) {
            ZPixelMapHSVConverter::rgb_to_hsv(src, dst, r, o);
        },
        [](const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& r, const ZIntVector2& o) {
            reference_rgb_to_hsv(src, dst, r, o, 0);
        });
}

// --- the region conversion in groups of rows, against Python loops -----------------------

// Rows are converted eight at a time, each row of a group a few pixels
// behind the one above, with the rows past the last whole group one by
// one. Narrow widths (down to one pixel, so that the rows of a group
// overlap in time more than they run side by side), heights just short of,
// at and past whole groups, and a subrectangle put elsewhere in a larger
// map: hue and saturation against the diffusion written out as plain
// Python loops (tests/Beautifier/PixelOps/hsv_reference.py), for the 8-bit
// picture and the picture widened x 257 into both 16-bit layouts, and the
// value against the largest sample; the bytes around the rectangle and the
// fourth byte of each pixel stay as they were. On 1, 2, 7 threads and the
// whole team.
TEST(ZPixelMapHSVConverterTest, RegionInGroupsOfRowsMatchesPythonLoops)
{
    struct Shape
    {
        int w, h;
    };
    const Shape shapes[] = {{1, 9}, {2, 16}, {5, 17}, {23, 15}, {24, 8}, {25, 25}, {61, 33}, {203, 42}};
    const int all = omp_get_max_threads();
    unsigned seed = 900;
    for (Shape sh : shapes) {
        const ZGeneralPixelMap src = random_colours(sh.w, sh.h, zpf_bgra8, seed++);
        std::vector<unsigned char> input;
        imagingtest::append_i32(&input, sh.w);
        imagingtest::append_i32(&input, sh.h);
        const std::vector<unsigned char> px = imagingtest::bytes_of(src);
        input.insert(input.end(), px.begin(), px.end());
        std::string error;
        const std::vector<unsigned char> ref =
            imagingtest::run_reference("tests/Beautifier/PixelOps/hsv_reference.py", input, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        ASSERT_EQ(ref.size(), size_t(sh.w) * size_t(sh.h) * 7);
        ZGeneralPixelMap wide(src);
        wide.convert_to_16bps();
        // The rectangle goes to (3, 2) of a map two pixels and rows larger
        // on every side, filled with random bytes first.
        const int mw = sh.w + 4, mh = sh.h + 4;
        for (int threads : {1, 2, 7, all})
            on_threads(threads, [&] {
                struct Case
                {
                    const ZGeneralPixelMap* from;
                    zpixelformat_t df;
                    int hue_byte, value_mode;
                };
                const Case cases[] = {{&src, zpf_bgra8, 3, 0}, {&wide, zpf_bgra8, 5, 1}, {&wide, zpf_bgrx8, 5, 2}};
                for (const Case& c : cases) {
                    const ZGeneralPixelMap before = random_colours(mw, mh, zpf_bgra8, seed++);
                    ZGeneralPixelMap got(mw, mh, c.df);
                    for (int y = 0; y < mh; ++y)
                        std::memcpy(got.inq_row(y), before.inq_row(y), size_t(mw) * 4);
                    ZPixelMapHSVConverter::rgb_to_hsv(c.from, &got, whole(*c.from), ZIntVector2(3, 2));
                    int off = 0, outside = 0;
                    for (int y = 0; y < mh; ++y)
                        for (int x = 0; x < mw; ++x) {
                            const unsigned char* g = got.inq_pixel(x, y);
                            const unsigned char* b = before.inq_pixel(x, y);
                            const int sx = x - 3, sy = y - 2;
                            if (sx < 0 || sy < 0 || sx >= sh.w || sy >= sh.h) {
                                outside += std::memcmp(g, b, 4) != 0;
                                continue;
                            }
                            const unsigned char* r = &ref[(size_t(sy) * size_t(sh.w) + size_t(sx)) * 7];
                            const unsigned char* s = src.inq_pixel(sx, sy);
                            const int big = std::max({s[0], s[1], s[2]});
                            bool value_ok;
                            if (c.value_mode == 2) {
                                uint16_t v;
                                std::memcpy(&v, g + 2, 2);
                                value_ok = v == big * 257;
                            } else {
                                value_ok = g[2] == big && g[3] == b[3];
                            }
                            off += g[0] != r[c.hue_byte] || g[1] != r[c.hue_byte + 1] || !value_ok;
                        }
                    EXPECT_EQ(off, 0) << sh.w << "x" << sh.h << " value mode " << c.value_mode << " on "
                                      << threads;
                    EXPECT_EQ(outside, 0) << sh.w << "x" << sh.h << " value mode " << c.value_mode;
                }
            });
    }
}

// A picture of 1.2 million pixels (past every size at which work might go
// to the team), of each supported pair, gives the plain loop's bytes on 1,
// 2, 7 threads and the whole team.
TEST(ZPixelMapHSVConverterTest, LargeRegionGivesTheSameBytesOnAnyTeam)
{
    const int all = omp_get_max_threads();
    unsigned seed = 950;
    expect_team_matches_plain_loop(1501, 803, zpf_bgra8, zpf_bgra8, 0, &seed, {1, 2, 7, all});
    expect_team_matches_plain_loop(1201, 1003, zpf_bgra16, zpf_bgrx8, 2, &seed, {1, 2, 7, all});
    expect_team_matches_plain_loop(1201, 1003, zpf_bgra16, zpf_bgra8, 1, &seed, {1, 7});
}

// --- the way back against a plain loop ---------------------------------------------

namespace {

// Component k (0 the red role, 1 green, 2 blue) of hue h (252 steps round,
// 252..255 from the start again) and saturation s at full value, on the
// hexcone, as a byte rounded to nearest.
int full_value_component(int h, int s, int k)
{
    double x = h / 252.0 * 6.0;
    if (x >= 6.0)
        x -= 6.0;
    const int sector = int(std::floor(x));
    const double f = x - sector, sat = s / 255.0;
    const double p = 1.0 - sat, q = 1.0 - f * sat, u = 1.0 - (1.0 - f) * sat;
    const double rgb[6][3] = {{1, u, p}, {q, 1, p}, {p, 1, u}, {p, q, 1}, {u, p, 1}, {1, p, q}};
    return int(std::trunc(rgb[sector][k] * 255.0 + 0.5));
}

// Pixel by pixel in order (each pixel read before anything later is
// written): an 8-bit HSV source (zpf_bgra8) gives (c v + 128) / 255 into
// the first three bytes of a four-byte step; a 16-bit-value source gives
// (c v + 128) / 255 into 16-bit samples, or (c v + 32768) / 65535 into
// bytes.
void reference_hsv_to_rgb(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& r,
                          const ZIntVector2& o)
{
    const bool src8 = src.inq_pixelformat() == zpf_bgra8;
    const bool dst16 = dst.inq_pixelformat() == zpf_bgra16;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned char* s = src.inq_pixel(x, y);
            const int h = s[0], sat = s[1];
            uint32_t v;
            if (src8) {
                v = s[2];
            } else {
                uint16_t v16;
                std::memcpy(&v16, s + 2, 2);
                v = v16;
            }
            unsigned char* d = dst.inq_pixel(o.x + (x - r.x0), o.y + (y - r.y0));
            for (int k = 0; k < 3; ++k) {
                const uint32_t c = uint32_t(full_value_component(h, sat, k));
                if (src8) {
                    // four-byte steps whatever the destination
                    dst.inq_row(o.y + (y - r.y0))[4 * (o.x + (x - r.x0)) + k] =
                        static_cast<unsigned char>((c * v + 128) / 255);
                } else if (dst16) {
                    const uint16_t out = static_cast<uint16_t>((c * v + 128) / 255);
                    std::memcpy(d + 2 * k, &out, 2);
                } else {
                    d[k] = static_cast<unsigned char>((c * v + 32768) / 65535);
                }
            }
        }
}

// Random HSV pixels: hue 0..255 (the top four steps wrap), saturation and
// value of every level, a share grey, full or black.
ZGeneralPixelMap random_hsv(int w, int h, zpixelformat_t f, unsigned seed)
{
    ZGeneralPixelMap m(w, h, f);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = m.inq_pixel(x, y);
            const unsigned kind = rng() % 6;
            p[0] = static_cast<unsigned char>(rng());
            p[1] = static_cast<unsigned char>(kind == 0 ? 0 : kind == 1 ? 255 : rng());
            p[2] = static_cast<unsigned char>(kind == 2 ? 0 : rng());
            p[3] = static_cast<unsigned char>(kind == 3 ? 255 : rng());
        }
    return m;
}

}  // namespace

// The way back, 8 at a time and split over the team from 2^16 pixels,
// equals the plain loop: shapes of one row or column, odd widths short of
// and past eight, and large ones; every layout; 1, 2 and 8 threads; the
// fourth byte of each destination pixel as it was.
TEST(ZPixelMapHSVConverterTest, BackToColourOnTheThreadTeamMatchesPlainLoop)
{
    struct Shape
    {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {7, 13}, {9, 3}, {17, 1}, {333, 211}, {70001, 1}, {1, 70000}};
    struct Pair
    {
        zpixelformat_t sf, df;
    };
    const Pair pairs[] = {{zpf_bgra8, zpf_bgra8}, {zpf_bgrx8, zpf_bgra16}, {zpf_bgrx8, zpf_bgra8},
                          {zpf_bgra8, zpf_bgra16}};
    unsigned seed = 500;
    for (Shape sh : shapes)
        for (Pair pr : pairs) {
            const ZGeneralPixelMap src = random_hsv(sh.w, sh.h, pr.sf, seed++);
            const ZGeneralPixelMap before = random_colours(sh.w, sh.h, pr.df, seed++);
            ZGeneralPixelMap want(before);
            reference_hsv_to_rgb(src, want, whole(src), ZIntVector2(0, 0));
            for (int threads : {1, 2, 8})
                on_threads(threads, [&] {
                    ZGeneralPixelMap got(before);
                    ZPixelMapHSVConverter::hsv_to_rgb(&src, &got, whole(src), ZIntVector2(0, 0));
                    EXPECT_TRUE(same_rows(got, want)) << sh.w << "x" << sh.h << " formats " << pr.sf << "->"
                                                      << pr.df << " on " << threads;
                });
        }
}

// In place, and onto the same map one pixel to the right and one row down
// (each row then reads what the rows before wrote), on any team size.
TEST(ZPixelMapHSVConverterTest, BackToColourOntoItsOwnMapMatchesPlainLoop)
{
    expect_onto_own_map_matches(
        random_hsv(301, 260, zpf_bgra8, 91),
        [](const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZIntRect& r, const ZIntVector2& o) {
            ZPixelMapHSVConverter::hsv_to_rgb(src, dst, r, o);
        },
        reference_hsv_to_rgb);
}

#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ImagingCore/BrightenInternal.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using imagingtest::bytes_of;

// A BGR picture as a BGRA map (map row y = picture row y), 8 bits or
// widened x 257.
ZGeneralPixelMap bgra_of(const cv::Mat& bgr, bool wide)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 4; ++c) {
                const int v = c < 3 ? p[c] : (x * 3 + y) & 255;
                if (wide)
                    reinterpret_cast<std::uint16_t*>(m.inq_pixel(x, y))[c] = std::uint16_t(v * 257);
                else
                    m.inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
            }
        }
    return m;
}

cv::Mat astronaut_bgr()
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    return path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
}

const double kTone[14] = {0.2, 0.3, 0.25, -0.2, 0.3, -0.1, 0.4, 1.05, 0.97, 1.1, 0.2, -0.1, 0.15, 0.1};
const double kOther[14] = {-0.3, 0.1, 0.5, 0.2, -0.3, 0.1, -0.2, 0.9, 1.0, 1.2, 0.0, 0.1, -0.2, 0.3};

// The tone mapping is the tone operation with the mapped values, pivots
// (low bytes, as levels of the image's depth) and the doubled mask, over
// the area at its own place.
TEST(B3PixelOpsToneMapping, AppliesTheMappedToneOperation)
{
    const cv::Mat bgr = astronaut_bgr();
    if (bgr.empty())
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const cv::Mat crop = bgr(cv::Rect(150, 60, 160, 120)).clone();
    for (bool wide : {false, true})
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "16 bits" : "8 bits") + (masked ? ", masked" : ""));
            ZGeneralPixelMap ours = bgra_of(crop, wide), expected = ours;
            ZGeneralPixelMap mask(crop.cols, crop.rows, zpf_y8);
            for (int y = 0; y < crop.rows; ++y)
                for (int x = 0; x < crop.cols; ++x)
                    *mask.inq_pixel(x, y) = static_cast<unsigned char>((x * 2) % 256);
            B3PixelOps ops(false);
            const ZIntRect frame(ZIntVector2(1000, 2000), crop.cols, crop.rows);
            const ZIntRect rect(ZIntVector2(1010, 2005), 120, 100);
            ops.tone_mapping(&ours, masked ? &mask : nullptr, rect, frame, kTone, 179 + 256, 128, 102, true, 0);
            std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(wide, 3);
            double p[24];
            B3PixelOps::s_tone_parameters(kTone, p);
            EXPECT_EQ(p[16], 1.0);
            EXPECT_EQ(p[17], 0.5);
            EXPECT_EQ(p[19], kTone[10]);
            // Pivots are 8-bit levels, x 257 for the 16-bit tables.
            const int k = wide ? 257 : 1;
            op->set_pivots(179 * k, 128 * k, 102 * k);
            op->set_parameters(p);
            op->set_doubled_mask(true);
            op->set_masked(masked);
            ZGeneralPixelMap* inputs[2] = {&expected, &mask};
            ZIntRect rects[2] = {ZIntRect(ZIntVector2(10, 5), 120, 100), ZIntRect(ZIntVector2(10, 5), 120, 100)};
            ZGeneralPixelMap* outputs[2] = {&expected, nullptr};
            ZIntVector2 offset(10, 5), second(10, 5);
            op->apply(inputs, rects, outputs, offset, second, 0);
            EXPECT_EQ(bytes_of(ours), bytes_of(expected));
            EXPECT_NE(bytes_of(ours), bytes_of(bgra_of(crop, wide)));
        }
}

// A second call without rebuild and with other values gives the first
// result; with rebuild and the same values nothing is built again; bands
// on four threads, all asking to rebuild, build once and give one call's
// result; switching between 8 and 16 bits makes the operation anew.
TEST(B3PixelOpsToneMapping, CachedOperation)
{
    const cv::Mat bgr = astronaut_bgr();
    if (bgr.empty())
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const cv::Mat crop = bgr(cv::Rect(100, 40, 240, 200)).clone();
    const ZIntRect all(ZIntVector2(0, 0), crop.cols, crop.rows);
    B3PixelOps ops(false);
    ZGeneralPixelMap first = bgra_of(crop, false), second = first;
    ops.tone_mapping(&first, nullptr, all, all, kTone, 179, 128, 102, true, 0);
    EXPECT_EQ(ops.inq_no_tone_builds(), 1);
    ops.tone_mapping(&second, nullptr, all, all, kOther, 10, 20, 30, false, 0);
    EXPECT_EQ(bytes_of(second), bytes_of(first));
    EXPECT_EQ(ops.inq_no_tone_builds(), 1);

    ZGeneralPixelMap again = bgra_of(crop, false);
    ops.tone_mapping(&again, nullptr, all, all, kTone, 179, 128, 102, true, 0);
    EXPECT_EQ(ops.inq_no_tone_builds(), 1) << "the same values are not built again";
    EXPECT_EQ(bytes_of(again), bytes_of(first));

    // Bands on threads with new values, every band asking to rebuild.
    ZGeneralPixelMap banded = bgra_of(crop, false), whole = banded;
    B3PixelOps fresh(false);
    fresh.tone_mapping(&whole, nullptr, all, all, kOther, 90, 100, 110, true, 0);
    std::vector<std::thread> bands;
    for (int b = 0; b < 4; ++b)
        bands.emplace_back([&, b] {
            const ZIntRect band(ZIntVector2(0, b * crop.rows / 4), crop.cols, crop.rows / 4);
            ops.tone_mapping(&banded, nullptr, band, all, kOther, 90, 100, 110, true, 0);
        });
    for (std::thread& t : bands)
        t.join();
    EXPECT_EQ(ops.inq_no_tone_builds(), 2);
    EXPECT_EQ(bytes_of(banded), bytes_of(whole));

    // A 16-bit image after the 8-bit ones: the 16-bit tables.
    ZGeneralPixelMap wide = bgra_of(crop, true), wide_expected = wide;
    ops.tone_mapping(&wide, nullptr, all, all, kOther, 90, 100, 110, false, 0);
    EXPECT_EQ(ops.inq_no_tone_builds(), 3);
    B3PixelOps other(false);
    other.tone_mapping(&wide_expected, nullptr, all, all, kOther, 90, 100, 110, true, 0);
    EXPECT_EQ(bytes_of(wide), bytes_of(wide_expected));
    // The 16-bit result widens the 8-bit one within 2 x 257.
    int worst = 0;
    for (int y = 0; y < crop.rows; ++y)
        for (int x = 0; x < crop.cols; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(reinterpret_cast<const std::uint16_t*>(wide.inq_pixel(x, y))[c]) -
                                                 257 * whole.inq_pixel(x, y)[c]));
    std::cout << "tone mapping: worst difference from 257 x the 8-bit result " << worst << "\n";
    EXPECT_LE(worst, 2 * 257);
}

// The sharpness: 2 for a rectangle under 20 pixels and for an image without
// edges of more than 31 levels; on astronaut.png the measured edge width
// never falls as a Gaussian blur of sigma 0.5, 1, 2, 4 widens the edges;
// the 16-bit widened picture measures the same.
TEST(B3PixelOpsToneMapping, Sharpness)
{
    ZGeneralPixelMap flat(100, 80, zpf_bgra8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            unsigned char* p = flat.inq_pixel(x, y);
            p[0] = 50, p[1] = static_cast<unsigned char>(100 + (x + y) % 30), p[2] = 70, p[3] = 255;
        }
    ZIntRect r(ZIntVector2(0, 0), 100, 80);
    EXPECT_EQ(B3PixelOps::inq_sharpness(&flat, r), 2);
    ZIntRect narrow(ZIntVector2(3, 3), 19, 19);
    const cv::Mat bgr = astronaut_bgr();
    if (bgr.empty())
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const ZGeneralPixelMap pic = bgra_of(bgr, false);
    EXPECT_EQ(B3PixelOps::inq_sharpness(&pic, narrow), 2);
    ZIntRect beyond(ZIntVector2(400, 400), 500, 500);
    B3PixelOps::inq_sharpness(&pic, beyond);
    EXPECT_EQ(beyond, ZIntRect(ZIntVector2(400, 400), 112, 112)) << "cut to the image";
    std::vector<int> widths;
    for (double sigma : {0.0, 0.5, 1.0, 2.0, 4.0}) {
        cv::Mat blurred = bgr;
        if (sigma > 0)
            cv::GaussianBlur(bgr, blurred, cv::Size(0, 0), sigma);
        const ZGeneralPixelMap m = bgra_of(blurred, false), m16 = bgra_of(blurred, true);
        ZIntRect all(ZIntVector2(0, 0), bgr.cols, bgr.rows), all16 = all;
        widths.push_back(B3PixelOps::inq_sharpness(&m, all));
        EXPECT_EQ(B3PixelOps::inq_sharpness(&m16, all16), widths.back()) << sigma;
        std::cout << "sharpness at sigma " << sigma << ": " << widths.back() << "\n";
    }
    for (size_t k = 1; k < widths.size(); ++k)
        EXPECT_GE(widths[k], widths[k - 1]) << "edges do not get narrower with more blur";
    EXPECT_GT(widths.back(), widths.front());
}

// Grease: amount 0 changes nothing; a pixel of mask 127 or more whose
// saturation lies 32 or more below the limit takes the skin colour scaled
// to its brightest sample entirely; mask 0 and red 0 are left alone.
TEST(B3PixelOpsToneMapping, ReduceGrease)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        const int k = wide ? 257 : 1;
        ZGeneralPixelMap img(4, 1, wide ? zpf_bgra16 : zpf_bgra8), mask(4, 1, zpf_y8);
        // Shiny pixels: (200, 205, 210), saturation 9 (on the 8-bit scale).
        const int masks[4] = {255, 127, 0, 60};
        for (int x = 0; x < 4; ++x) {
            const int bgr[4] = {200, 205, x == 3 ? 210 : 210, 255};
            for (int c = 0; c < 4; ++c) {
                if (wide)
                    reinterpret_cast<std::uint16_t*>(img.inq_pixel(x, 0))[c] = std::uint16_t(bgr[c] * k);
                else
                    img.inq_pixel(x, 0)[c] = static_cast<unsigned char>(bgr[c]);
            }
            *mask.inq_pixel(x, 0) = static_cast<unsigned char>(masks[x]);
        }
        const std::vector<unsigned char> before = bytes_of(img);
        const int skin[3] = {120, 150, 200};
        B3PixelOps ops(false);
        const ZIntRect all(ZIntVector2(0, 0), 4, 1);
        ops.reduce_grease(&img, &mask, 0.0, 80.0, skin, all, all);
        EXPECT_EQ(bytes_of(img), before);
        ops.reduce_grease(&img, &mask, 1.0, 80.0, skin, all, all);  // limit 80: 71 below
        auto at = [&](int x, int c) {
            return wide ? int(reinterpret_cast<const std::uint16_t*>(img.inq_pixel(x, 0))[c]) : int(img.inq_pixel(x, 0)[c]);
        };
        const int mx = 210 * k;
        for (int x : {0, 1}) {
            EXPECT_EQ(at(x, 0), 120 * mx / 200) << x;
            EXPECT_EQ(at(x, 1), 150 * mx / 200) << x;
            EXPECT_EQ(at(x, 2), mx) << x;
        }
        EXPECT_EQ(at(2, 0), 200 * k) << "mask 0";
        // Mask 60: k = 60 32 / 127 = 15 of 32.
        EXPECT_EQ(at(3, 0), (200 * k * 17 + (120 * mx / 200) * 15) / 32);
    }
}

TEST(B3PixelOpsToneMapping, BadInput)
{
    HLXVisionLib::VQuietWarnings quiet;
    B3PixelOps ops(false);
    ZGeneralPixelMap grey(30, 30, zpf_y8);
    ZIntRect r(ZIntVector2(0, 0), 30, 30);
    EXPECT_EQ(B3PixelOps::inq_sharpness(&grey, r), 2);
    EXPECT_EQ(B3PixelOps::inq_sharpness(nullptr, r), 2);
    const std::vector<unsigned char> before = bytes_of(grey);
    ops.tone_mapping(&grey, nullptr, r, r, kTone, 0, 0, 0, true, 0);
    EXPECT_EQ(bytes_of(grey), before);
    ZGeneralPixelMap img(30, 30, zpf_bgra8);
    for (int y = 0; y < 30; ++y)
        std::memset(img.inq_row(y), 100, 120);
    const double bad[14] = {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity(), 1e300, 1e300, 1e300,
                            std::nan(""), 1e300, 0, 0, 0, 0, 0};
    ops.tone_mapping(&img, nullptr, r, r, bad, 1 << 30, -5, 300, true, 0);
    const int skin[3] = {1, 2, 0};
    ops.reduce_grease(&img, &grey, 1.0, 1e300, skin, r, r);  // red 0: nothing
    const int skin2[3] = {100, 120, 150};
    ops.reduce_grease(&img, &grey, std::nan(""), 1e300, skin2, r, r);
    ops.reduce_grease(&img, nullptr, 1.0, 50.0, skin2, r, r);
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace

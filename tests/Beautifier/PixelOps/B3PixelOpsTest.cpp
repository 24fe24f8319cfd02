#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

ZIntRect rect_of(int x0, int y0, int x1, int y1) { return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1)); }

// A grey map whose pixel (x, y) holds (x + 3 y) mod 251 + 1 (never 0).
ZGeneralPixelMap ramp(int w, int h)
{
    ZGeneralPixelMap m(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.inq_row(y)[x] = static_cast<unsigned char>((x + 3 * y) % 251 + 1);
    return m;
}

int ramp_at(int x, int y) { return (x + 3 * y) % 251 + 1; }

// astronaut.png as read by the image reader (zpf_bgra8); null when the
// picture is not installed.
std::unique_ptr<ZGeneralPixelMap> astronaut()
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return nullptr;
    ZImageReader reader(ZFileLocation(QString::fromStdString(path), false));
    std::unique_ptr<ZGeneralPixelMap> map(reader.read_image_general_no_exceptions(0, 0));
    if (map && map->inq_pixelformat() != zpf_bgra8)
        map->convert_bps_if_needed(zpf_bgra8);
    return map;
}

TEST(B3PixelOps, CalcSourceDest)
{
    struct Case
    {
        ZIntRect rect, frame;
        bool src_full;
        ZIntVector2 offset;
        ZIntRect src_rect;
    };
    const Case cases[] = {
        {rect_of(10, 20, 30, 40), rect_of(5, 8, 100, 100), false, ZIntVector2(5, 12), rect_of(5, 12, 25, 32)},
        {rect_of(10, 20, 30, 40), rect_of(5, 8, 100, 100), true, ZIntVector2(5, 12), rect_of(10, 20, 30, 40)},
        {rect_of(0, 0, 4, 4), rect_of(0, 0, 4, 4), false, ZIntVector2(0, 0), rect_of(0, 0, 4, 4)},
        {rect_of(-3, 2, 1, 9), rect_of(-7, -1, 9, 9), false, ZIntVector2(4, 3), rect_of(4, 3, 8, 10)},
    };
    for (const Case& c : cases) {
        ZIntVector2 offset(-99, -99);
        ZIntRect src_rect;
        B3PixelOps::calc_source_dest(offset, src_rect, c.rect, c.frame, c.src_full);
        EXPECT_EQ(offset.x, c.offset.x);
        EXPECT_EQ(offset.y, c.offset.y);
        EXPECT_EQ(src_rect, c.src_rect);
    }
}

TEST(B3PixelOps, EnsureCompatibleMakesKeepsOrReformats)
{
    const ZGeneralPixelMap src(30, 20, zpf_bgra8);
    ZGeneralPixelMap* dst = nullptr;
    EXPECT_TRUE(B3PixelOps::ensure_compatible(&src, dst, false, ZIntRect()));
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->inq_width(), 30);
    EXPECT_EQ(dst->inq_height(), 20);
    EXPECT_EQ(dst->inq_pixelformat(), zpf_bgra8);
    std::memset(dst->inq_data(), 0x5A, size_t(30 * 20 * 4));
    const unsigned char* pixels = dst->inq_data();
    ZGeneralPixelMap* same = dst;
    EXPECT_FALSE(B3PixelOps::ensure_compatible(&src, dst, false, ZIntRect()));
    EXPECT_EQ(dst, same);
    EXPECT_EQ(dst->inq_data(), pixels);
    EXPECT_EQ(bytes_of(*dst), std::vector<unsigned char>(size_t(30 * 20 * 4), 0x5A));
    // The rectangle's size; another format.
    EXPECT_TRUE(B3PixelOps::ensure_compatible(&src, dst, true, rect_of(3, 4, 13, 9)));
    EXPECT_EQ(dst, same);
    EXPECT_EQ(dst->inq_width(), 10);
    EXPECT_EQ(dst->inq_height(), 5);
    EXPECT_FALSE(B3PixelOps::ensure_compatible(&src, dst, true, rect_of(0, 0, 10, 5)));
    EXPECT_TRUE(B3PixelOps::ensure_compatible(&src, dst, true, rect_of(0, 0, 10, 5), zpf_y16));
    EXPECT_EQ(dst->inq_pixelformat(), zpf_y16);
    EXPECT_FALSE(B3PixelOps::ensure_compatible(nullptr, dst, true, rect_of(0, 0, 10, 5), zpf_y16));
    delete dst;
    // Nothing to take the size from.
    HLXVisionLib::VQuietWarnings quiet;
    ZGeneralPixelMap* none = nullptr;
    EXPECT_FALSE(B3PixelOps::ensure_compatible(nullptr, none, false, ZIntRect()));
    EXPECT_FALSE(B3PixelOps::ensure_compatible(nullptr, none, false, ZIntRect(), zpf_y8));
    EXPECT_FALSE(B3PixelOps::ensure_compatible(&src, none, true, rect_of(5, 5, 0, 0)));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(quiet.inq_count(), 3u);
}

// copy reads the source in local coordinates, or in image coordinates with
// src_full; the area lands at rect - frame in the destination.
TEST(B3PixelOps, CopyFromLocalOrImageCoordinates)
{
    B3PixelOps ops(false);
    const ZIntRect frame = rect_of(10, 20, 50, 60);
    const ZIntRect rect = rect_of(15, 22, 25, 30);
    const ZGeneralPixelMap src = ramp(60, 70);
    for (bool full : {false, true}) {
        ZGeneralPixelMap* dst = new ZGeneralPixelMap(40, 40, zpf_y8);
        dst->fill(static_cast<unsigned char>(0));
        ops.copy(&src, dst, full, rect, frame);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool in = x >= 5 && x < 15 && y >= 2 && y < 10;
                const int sx = full ? x + 10 : x, sy = full ? y + 20 : y;
                ASSERT_EQ(int(dst->inq_row(y)[x]), in ? ramp_at(sx, sy) : 0) << full << " " << x << ", " << y;
            }
        delete dst;
    }
}

TEST(B3PixelOps, ValueAndColourOfAnEmptyAreaWriteNothing)
{
    B3PixelOps ops(false);
    ZGeneralPixelMap src(8, 8, zpf_bgra8);
    src.fill(Z8_Pixel_tag(200, 100, 50, 255));
    ZGeneralPixelMap* v = new ZGeneralPixelMap(8, 8, zpf_y8);
    v->fill(static_cast<unsigned char>(7));
    ZGeneralPixelMap* rgb = new ZGeneralPixelMap(8, 8, zpf_bgra8);
    rgb->fill(Z8_Pixel_tag(1, 2, 3, 4));
    const std::vector<unsigned char> v_before = bytes_of(*v), rgb_before = bytes_of(*rgb);
    for (const ZIntRect& r : {ZIntRect(), rect_of(2, 2, 2, 6), rect_of(6, 6, 2, 2)}) {
        ops.to_v(&src, v, false, r, rect_of(0, 0, 8, 8));
        ops.to_rgb(&src, rgb, false, r, rect_of(0, 0, 8, 8));
    }
    EXPECT_EQ(bytes_of(*v), v_before);
    EXPECT_EQ(bytes_of(*rgb), rgb_before);
    // A real area does write.
    ops.to_v(&src, v, false, rect_of(2, 2, 4, 4), rect_of(0, 0, 8, 8));
    EXPECT_EQ(v->inq_row(2)[2], 200);
    EXPECT_EQ(v->inq_row(0)[0], 7);
    delete v;
    delete rgb;
}

// Pure colours by their role in the converter (sample 0 the red role,
// sample 2 the blue role): red 0, green 84, blue 168, in both layouts.
TEST(B3PixelOps, HsvOfPureColours)
{
    B3PixelOps ops(false);
    ZGeneralPixelMap src8(3, 1, zpf_bgra8), src16(3, 1, zpf_bgra16);
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 4; ++s) {
            src8.inq_pixel(i, 0)[s] = s == i ? 255 : 0;
            const std::uint16_t v = s == i ? 65535 : 0;
            std::memcpy(src16.inq_pixel(i, 0) + 2 * s, &v, 2);
        }
    ZGeneralPixelMap* h8 = new ZGeneralPixelMap(3, 1, zpf_bgra8);
    ZGeneralPixelMap* h16 = new ZGeneralPixelMap(3, 1, zpf_bgrx8);
    ops.to_hsv(&src8, h8, false, rect_of(0, 0, 3, 1), rect_of(0, 0, 3, 1));
    ops.to_hsv(&src16, h16, false, rect_of(0, 0, 3, 1), rect_of(0, 0, 3, 1));
    const int hues[3] = {0, 84, 168};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h8->inq_pixel(i, 0)[0], hues[i]);
        EXPECT_EQ(h8->inq_pixel(i, 0)[1], 255);
        EXPECT_EQ(h8->inq_pixel(i, 0)[2], 255);
        EXPECT_EQ(h16->inq_pixel(i, 0)[0], hues[i]);
        EXPECT_EQ(h16->inq_pixel(i, 0)[1], 255);
        std::uint16_t v;
        std::memcpy(&v, h16->inq_pixel(i, 0) + 2, 2);
        EXPECT_EQ(v, 65535);
    }
    delete h8;
    delete h16;
}

int hue_distance(int a, int b)
{
    const int d = std::abs(a - b) % 252;
    return std::min(d, 252 - d);
}

// astronaut.png to HSV: the value as numpy computes it, hue within 1 of
// OpenCV's full-circle hue rescaled to 252 steps. The picture widened x 257
// into the 16-bit layout gives the value x 257 exactly and hue and
// saturation within 2 of the 8-bit conversion, into the 8-bit layout the
// same value. The converter diffuses the error of hue and saturation from
// 8-bit pictures too, on a saturation scale of 256 d / M: its hue and
// saturation bytes equal the diffusion written out as plain Python loops,
// for the 8-bit picture and the widened one; how far its saturation lies
// from numpy's truncated (max - min) 255 / max is recorded, not held.
TEST(B3PixelOps, HsvAgainstNumpyAndOpenCV)
{
    std::unique_ptr<ZGeneralPixelMap> pic = astronaut();
    if (!pic)
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    // A 160 x 120 crop with the face and the flag.
    const ZIntRect crop = rect_of(140, 300, 300, 420);
    ZGeneralPixelMap src(160, 120, zpf_bgra8);
    src.copy_rect(pic.get(), crop, ZIntVector2(0, 0), false);
    const int w = 160, h = 120;
    std::vector<unsigned char> input;
    append_i32(&input, w);
    append_i32(&input, h);
    const std::vector<unsigned char> px = bytes_of(src);
    input.insert(input.end(), px.begin(), px.end());
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/hsv_reference.py", input, &error);
    if (ref.empty())
        KYTEST_REQUIRE(false, error);
    ASSERT_EQ(ref.size(), size_t(w * h * 7));

    B3PixelOps ops(false);
    // The map covers the frame; the whole frame is converted.
    const ZIntRect frame = rect_of(1000, 2000, 1000 + w, 2000 + h);
    ZGeneralPixelMap* hsv8 = new ZGeneralPixelMap(w, h, zpf_bgra8);
    ops.to_hsv(&src, hsv8, false, frame, frame);
    ZGeneralPixelMap wide(src);
    wide.convert_to_16bps();
    ZGeneralPixelMap* hsv16 = new ZGeneralPixelMap(w, h, zpf_bgrx8);
    ZGeneralPixelMap* hsv16to8 = new ZGeneralPixelMap(w, h, zpf_bgra8);
    ops.to_hsv(&wide, hsv16, false, frame, frame);
    ops.to_hsv(&wide, hsv16to8, false, frame, frame);
    int value_off = 0, sat_off = 0, sat_worst = 0, hue_off = 0, wide_off = 0, diffused_off = 0;
    double sat_signed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* r = &ref[size_t((y * w + x) * 7)];
            const unsigned char* p = hsv8->inq_pixel(x, y);
            value_off += p[2] != r[0];
            sat_off += p[1] != r[1];
            sat_worst = std::max(sat_worst, std::abs(int(p[1]) - int(r[1])));
            // The unrounded quotient, from the source pixel.
            const unsigned char* sp = src.inq_pixel(x, y);
            const int mx = std::max({sp[0], sp[1], sp[2]}), mn = std::min({sp[0], sp[1], sp[2]});
            sat_signed += p[1] - (mx > 0 ? (mx - mn) * 255.0 / mx : 0.0);
            hue_off += r[1] > 0 && hue_distance(p[0], r[2]) > 1;
            const unsigned char* q = hsv16->inq_pixel(x, y);
            std::uint16_t v16;
            std::memcpy(&v16, q + 2, 2);
            const unsigned char* q8 = hsv16to8->inq_pixel(x, y);
            wide_off += v16 != p[2] * 257 || hue_distance(q[0], p[0]) > 2 || std::abs(q[1] - p[1]) > 2 ||
                        q8[2] != p[2] || hue_distance(q8[0], p[0]) > 2 || std::abs(q8[1] - p[1]) > 2;
            diffused_off += p[0] != r[3] || p[1] != r[4] || q[0] != r[5] || q[1] != r[6] || q8[0] != r[5] ||
                            q8[1] != r[6];
        }
    RecordProperty("saturation_differing_from_numpy", sat_off);
    RecordProperty("saturation_largest_difference", sat_worst);
    RecordProperty("saturation_mean_bias", std::to_string(sat_signed / (w * h)));
    std::printf("HSV: saturation differs from numpy's at %d of %d pixels, by up to %d, mean bias %+.4f\n",
                sat_off, w * h, sat_worst, sat_signed / (w * h));
    EXPECT_EQ(value_off, 0);
    EXPECT_EQ(hue_off, 0);
    EXPECT_EQ(wide_off, 0);
    EXPECT_EQ(diffused_off, 0);
    delete hsv8;
    delete hsv16;
    delete hsv16to8;
}

TEST(B3PixelOps, SpotThreshold)
{
    struct Case
    {
        float level;
        int expected;
    };
    const Case cases[] = {{1.0f, 1}, {0.0f, 16001}, {0.25f, 9001}, {0.5f, 4001}, {2.0f, 16001},
                          {1e30f, std::numeric_limits<int>::max()}, {std::nanf(""), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(B3PixelOps::s_spot_threshold(c.level), c.expected) << c.level;
}

// The blur wrappers hand the blur object the rectangle pair, the mask at the
// source's place, the spot threshold and the fast-mode flag: the same bytes
// as the blur object called with them directly, and a blurred area that
// differs from the source.
TEST(B3PixelOps, BlurWrappersCallTheBlurObject)
{
    const int w = 48, h = 40;
    ZGeneralPixelMap colour(w, h, zpf_bgra8), grey(w, h, zpf_y8), mask(w, h, zpf_y8);
    imagingtest::draw_picture(&colour, 31);
    imagingtest::draw_picture(&grey, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.inq_row(y)[x] = static_cast<unsigned char>(x < 30 ? 255 : 90);
    const ZIntRect frame = rect_of(200, 100, 200 + w, 100 + h);
    const ZIntRect rect = rect_of(204, 106, 236, 130);
    for (bool fast : {false, true}) {
        B3PixelOps ops(fast);
        // Spots: the source covers the frame (src_full false).
        ZGeneralPixelMap* ours = new ZGeneralPixelMap(w, h, zpf_bgra8);
        ZGeneralPixelMap direct(w, h, zpf_bgra8);
        ours->fill(Z8_Pixel_tag(0, 0, 0, 0));
        direct.fill(Z8_Pixel_tag(0, 0, 0, 0));
        ops.blur_with_spots(&colour, ours, false, &mask, 6.0, 0.25f, rect, frame);
        B3PixelMapBlur(&direct).clipped_smart_blur(6.0, 9001, &colour, rect_of(4, 6, 36, 30), &mask, ZIntVector2(4, 6),
                                                   ZIntVector2(4, 6), fast);
        EXPECT_EQ(bytes_of(*ours), bytes_of(direct)) << "with spots, fast " << fast;
        EXPECT_NE(std::memcmp(ours->inq_pixel(10, 10), colour.inq_pixel(10, 10), 3), 0) << "blurred";
        delete ours;
        // Without spots: a source covering the image (src_full true).
        ZGeneralPixelMap whole(300, 200, zpf_y8);
        whole.fill(static_cast<unsigned char>(0));
        whole.copy_rect(&grey, rect_of(0, 0, w, h), ZIntVector2(200, 100), false);
        ZGeneralPixelMap whole_mask(300, 200, zpf_y8);
        whole_mask.fill(static_cast<unsigned char>(0));
        whole_mask.copy_rect(&mask, rect_of(0, 0, w, h), ZIntVector2(200, 100), false);
        ZGeneralPixelMap* ours1 = new ZGeneralPixelMap(w, h, zpf_y8);
        ZGeneralPixelMap direct1(w, h, zpf_y8);
        ours1->fill(static_cast<unsigned char>(0));
        direct1.fill(static_cast<unsigned char>(0));
        ops.blur(&whole, ours1, true, &whole_mask, 9.0, rect, frame);
        B3PixelMapBlur(&direct1).clipped_smart_blur_no_spot(9.0, &whole, rect, &whole_mask, ZIntVector2(204, 106),
                                                            ZIntVector2(4, 6), fast);
        EXPECT_EQ(bytes_of(*ours1), bytes_of(direct1)) << "without spots, fast " << fast;
        EXPECT_NE(bytes_of(*ours1), std::vector<unsigned char>(size_t(w * h), 0)) << "something was written";
        delete ours1;
        // The mask blur in place.
        ZGeneralPixelMap m1(mask), m2(mask);
        ops.blurmask(&m1, 5.0, 3);
        B3PixelMapBlur(&m2).blur_mask(5.0, 3, fast);
        EXPECT_EQ(bytes_of(m1), bytes_of(m2));
        EXPECT_NE(bytes_of(m1), bytes_of(mask)) << "the mask's step was blurred";
    }
}

// Radii of 0, below 0 or not finite, and spot levels that are not a number,
// blur nothing and break nothing; a huge finite radius flattens the mask
// blur's map to one level within the map's range and leaves the smart blurs
// (whose lookup it would outgrow) alone.
TEST(B3PixelOps, BlurWrappersRefuseBadRadii)
{
    B3PixelOps ops(false);
    const int w = 24, h = 20;
    ZGeneralPixelMap colour(w, h, zpf_bgra8), grey(w, h, zpf_y8), mask(w, h, zpf_y8);
    imagingtest::draw_picture(&colour, 41);
    imagingtest::draw_picture(&grey, 42);
    mask.fill(static_cast<unsigned char>(255));
    const ZIntRect all = rect_of(0, 0, w, h);
    HLXVisionLib::VQuietWarnings quiet;
    for (double r : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        ZGeneralPixelMap* dst = new ZGeneralPixelMap(w, h, zpf_bgra8);
        dst->fill(Z8_Pixel_tag(5, 6, 7, 8));
        const std::vector<unsigned char> before = bytes_of(*dst);
        ops.blur_with_spots(&colour, dst, false, &mask, r, 0.5f, all, all);
        EXPECT_EQ(bytes_of(*dst), before) << r;
        ZGeneralPixelMap* g = new ZGeneralPixelMap(w, h, zpf_y8);
        g->fill(static_cast<unsigned char>(3));
        ops.blur(&grey, g, false, &mask, r, all, all);
        EXPECT_EQ(bytes_of(*g), std::vector<unsigned char>(size_t(w * h), 3)) << r;
        ZGeneralPixelMap m(grey);
        ops.blurmask(&m, r, -1);
        if (r == 1e300) {
            const std::vector<unsigned char> in = bytes_of(grey), out = bytes_of(m);
            const auto range = std::minmax_element(in.begin(), in.end());
            for (unsigned char v : out) {
                ASSERT_EQ(v, out[0]) << "flat";
                ASSERT_GE(v, *range.first);
                ASSERT_LE(v, *range.second);
            }
        } else {
            EXPECT_EQ(bytes_of(m), bytes_of(grey)) << r;
        }
        delete dst;
        delete g;
    }
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(w, h, zpf_bgra8);
    dst->fill(Z8_Pixel_tag(5, 6, 7, 8));
    const std::vector<unsigned char> before = bytes_of(*dst);
    const unsigned long base = quiet.inq_count();
    ops.blur_with_spots(&colour, dst, false, &mask, 4.0, std::nanf(""), all, all);
    ops.blur_with_spots(&colour, dst, false, nullptr, 4.0, 0.5f, all, all);
    ops.blur(&grey, dst, false, nullptr, 4.0, all, all);
    ops.blurmask(nullptr, 4.0, -1);
    EXPECT_EQ(quiet.inq_count() - base, 4u);
    EXPECT_EQ(bytes_of(*dst), before);
    delete dst;
}

// Without the warp the destination area is filled and the background
// copied; a level below halves the copy (each pixel the top-left one of its
// 2 x 2 block), a level above doubles it.
TEST(B3PixelOps, WarpWithoutMeshFillsAndCopies)
{
    B3PixelOps ops(false);
    const ZGeneralPixelMap src = ramp(64, 64);
    const ZVector none;
    const ZIntVector no_triangles;
    struct Case
    {
        int src_level, dst_level;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}}) {
        ZGeneralPixelMap* dst = new ZGeneralPixelMap(40, 40, zpf_y8);
        dst->fill(static_cast<unsigned char>(0));
        // rect and frame on dst's level; the source covers the frame too.
        const ZIntRect frame = rect_of(0, 0, 40, 40);
        const ZIntRect rect = rect_of(4, 6, 20, 18);
        ops.warp(&src, none, dst, none, false, no_triangles, rect, frame, c.src_level, c.dst_level, false, true,
                 false, nullptr, ZIntVector2(0, 0), ZIntRect(), 9, Z8_Pixel_tag());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                int expected = 0;
                if (x >= 4 && x < 20 && y >= 6 && y < 18) {
                    if (c.dst_level > c.src_level)
                        expected = ramp_at(2 * x, 2 * y);
                    else if (c.dst_level < c.src_level)
                        expected = ramp_at(x / 2, y / 2);
                    else
                        expected = ramp_at(x, y);
                }
                ASSERT_EQ(int(dst->inq_row(y)[x]), expected)
                    << "levels " << c.src_level << " " << c.dst_level << " at " << x << ", " << y;
            }
        delete dst;
    }
    // Without the background the area keeps the fill.
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(40, 40, zpf_y8);
    dst->fill(static_cast<unsigned char>(0));
    ops.warp(&src, none, dst, none, false, no_triangles, rect_of(4, 6, 20, 18), rect_of(0, 0, 40, 40), 0, 0, false,
             false, false, nullptr, ZIntVector2(0, 0), ZIntRect(), 9, Z8_Pixel_tag());
    EXPECT_EQ(dst->inq_row(6)[4], 9);
    EXPECT_EQ(dst->inq_row(17)[19], 9);
    EXPECT_EQ(dst->inq_row(18)[19], 0);
    delete dst;
    // A colour destination takes the colour only when it is not transparent.
    ZGeneralPixelMap csrc(8, 8, zpf_bgra8);
    csrc.fill(Z8_Pixel_tag(10, 20, 30, 255));
    for (int alpha : {0, 200}) {
        ZGeneralPixelMap* cdst = new ZGeneralPixelMap(8, 8, zpf_bgra8);
        cdst->fill(Z8_Pixel_tag(1, 1, 1, 1));
        ops.warp(&csrc, none, cdst, none, false, no_triangles, rect_of(0, 0, 4, 4), rect_of(0, 0, 8, 8), 0, 0, false,
                 false, false, nullptr, ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag(90, 80, 70, std::uint8_t(alpha)));
        const unsigned char* p = cdst->inq_pixel(1, 1);
        EXPECT_EQ(p[2], alpha ? 90 : 1);
        EXPECT_EQ(p[3], alpha ? 200 : 1);
        delete cdst;
    }
}

// In fast mode a warp copies no background but still refreshes the refresh
// rectangle, moved by delta, from the source or the full-resolution source.
TEST(B3PixelOps, FastWarpRefreshesOnlyTheRefreshRectangle)
{
    const ZGeneralPixelMap src = ramp(64, 64);
    const ZGeneralPixelMap full = ramp(128, 128);
    const ZVector none;
    const ZIntVector no_triangles;
    const ZIntRect frame = rect_of(8, 4, 48, 44);
    const ZIntRect rect = rect_of(8, 4, 48, 44);
    struct Case
    {
        bool fast;
        ZIntVector2 delta;
        bool alt;
        int dst_level;
    };
    const Case cases[] = {
        {true, ZIntVector2(0, 0), false, 0},
        {true, ZIntVector2(3, -2), false, 0},
        {false, ZIntVector2(0, 0), false, 0},
        {true, ZIntVector2(0, 0), true, 1},
    };
    for (const Case& c : cases) {
        B3PixelOps ops(c.fast);
        ZGeneralPixelMap* dst = new ZGeneralPixelMap(40, 40, zpf_y8);
        dst->fill(static_cast<unsigned char>(0));
        // Image coordinates at full resolution: at level 1 it covers (10, 8)
        // to (20, 14) of the level.
        const ZIntRect refresh = c.dst_level ? rect_of(20, 16, 40, 28) : rect_of(12, 10, 22, 16);
        ops.warp(&src, none, dst, none, true, no_triangles, rect, frame, 0, c.dst_level, true, true, false,
                 c.alt ? &full : nullptr, c.delta, refresh, 5, Z8_Pixel_tag());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Image position of this destination pixel.
                const int ix = x + 8, iy = y + 4;
                int expected = ramp_at(ix, iy);  // the background (src covers the image)
                if (c.fast) {
                    expected = 5;
                    const int rx = ix - c.delta.x, ry = iy - c.delta.y;
                    if (rx >= 12 && rx < 22 && ry >= 10 && ry < 16 && !c.alt)
                        expected = ramp_at(rx, ry);
                    if (c.alt && ix >= 10 && ix < 20 && iy >= 8 && iy < 14)
                        expected = ramp_at(2 * ix, 2 * iy);
                }
                ASSERT_EQ(int(dst->inq_row(y)[x]), expected) << "case " << (&c - cases) << " at " << x << ", " << y;
            }
        delete dst;
    }
}

// The mesh warp against cv2.remap with the piecewise-affine map of the same
// triangles: 306 points of a grid over astronaut.png moved smoothly (the
// border fixed), bilinear sampling, compared one pixel or more inside the
// triangles. cv2.remap weighs neighbours in steps of 1/32 pixel, which on
// this picture alone strays up to about 3 levels from exact interpolation:
// its largest difference is recorded, and the largest difference is held
// against exact bilinear sampling of the same map.
TEST(B3PixelOps, MeshWarpAgainstRemap)
{
    std::unique_ptr<ZGeneralPixelMap> pic = astronaut();
    if (!pic)
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const int w = pic->inq_width(), h = pic->inq_height();
    const int cols = 18, rows = 17;
    ZVector from(2 * cols * rows), to(2 * cols * rows);
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int k = j * cols + i;
            const double x = double(w) * i / (cols - 1), y = double(h) * j / (rows - 1);
            const double bump = std::sin(pi * x / w) * std::sin(pi * y / h);
            const double dx = 7.0 * bump * std::sin(2 * pi * y / h), dy = 5.0 * bump * std::cos(3 * pi * x / w);
            from[2 * k] = x, from[2 * k + 1] = y;
            to[2 * k] = std::round((x + dx) * 256) / 256, to[2 * k + 1] = std::round((y + dy) * 256) / 256;
        }
    ZIntVector tri(6 * (cols - 1) * (rows - 1));
    int t = 0;
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            const int a = j * cols + i, b = a + 1, c = a + cols, d = c + 1;
            for (int v : {a, b, d, a, d, c})
                tri[t++] = v;
        }
    B3PixelOps ops(false);
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(w, h, zpf_bgra8);
    dst->fill(Z8_Pixel_tag(0, 0, 0, 255));
    const ZIntRect all = rect_of(0, 0, w, h);
    ops.warp(pic.get(), from, dst, to, true, tri, all, all, 0, 0, true, false, false, nullptr, ZIntVector2(0, 0),
             ZIntRect(), 0, Z8_Pixel_tag());

    std::vector<unsigned char> input;
    for (int v : {w, h, cols * rows, t / 3})
        append_i32(&input, v);
    for (const ZVector* p : {&from, &to})
        for (int i = 0; i < p->inq_size(); ++i)
            append_f64(&input, (*p)[i]);
    for (int i = 0; i < t; ++i)
        append_i32(&input, tri[i]);
    const std::vector<unsigned char> px = bytes_of(*pic);
    input.insert(input.end(), px.begin(), px.end());
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/warp_reference.py", input, &error);
    if (ref.empty())
        KYTEST_REQUIRE(false, error);
    ASSERT_EQ(ref.size(), size_t(w * h * 9));
    // Against cv2.remap and against exact bilinear sampling of the same map.
    double sum[2] = {0, 0};
    int worst[2] = {0, 0};
    long count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!ref[size_t(w * h * 8 + y * w + x)])
                continue;
            for (int c = 0; c < 3; ++c) {
                ++count;
                for (int k = 0; k < 2; ++k) {
                    const int d = std::abs(int(dst->inq_pixel(x, y)[c]) -
                                           int(ref[size_t(k * w * h * 4 + (y * w + x) * 4 + c)]));
                    sum[k] += d;
                    worst[k] = std::max(worst[k], d);
                }
            }
        }
    ASSERT_GT(count, long(w * h * 3) * 9 / 10);
    RecordProperty("remap_mean_difference", std::to_string(sum[0] / double(count)));
    RecordProperty("remap_largest_difference", worst[0]);
    RecordProperty("exact_mean_difference", std::to_string(sum[1] / double(count)));
    RecordProperty("exact_largest_difference", worst[1]);
    EXPECT_LE(sum[0] / double(count), 0.5) << "against cv2.remap";
    EXPECT_LE(sum[1] / double(count), 0.5) << "against exact bilinear";
    EXPECT_LE(worst[1], 2) << "against exact bilinear";
    std::printf("mesh warp: against cv2.remap mean %.3f largest %d; against exact bilinear mean %.3f largest %d\n",
                sum[0] / double(count), worst[0], sum[1] / double(count), worst[1]);
    // The warp moved the picture: it is not the source.
    EXPECT_NE(bytes_of(*dst), px);
    delete dst;
}

// Band render threads run the operations at once on disjoint bands of one
// working map: four bands of the HSV conversion and of the mesh warp, each on
// its own thread, give the bytes of one call over the whole area.
TEST(B3PixelOps, BandsOnThreadsEqualOneCall)
{
    const int w = 96, h = 80;
    ZGeneralPixelMap src(w, h, zpf_bgra8);
    imagingtest::draw_picture(&src, 21);
    const ZIntRect frame = rect_of(0, 0, w, h);
    // A 4 x 4 grid of points, the inner ones moved.
    ZVector from(32), to(32);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int k = j * 4 + i;
            from[2 * k] = w * i / 3.0, from[2 * k + 1] = h * j / 3.0;
            const bool inner = i == 1 || i == 2 ? (j == 1 || j == 2) : false;
            to[2 * k] = from[2 * k] + (inner ? 4.25 : 0), to[2 * k + 1] = from[2 * k + 1] + (inner ? -3.5 : 0);
        }
    ZIntVector tri(54);
    int t = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int a = j * 4 + i, b = a + 1, c = a + 4, d = c + 1;
            for (int v : {a, b, d, a, d, c})
                tri[t++] = v;
        }
    B3PixelOps ops(false);
    auto run = [&](ZGeneralPixelMap* hsv, ZGeneralPixelMap* warped, const ZIntRect& band) {
        ops.to_hsv(&src, hsv, false, band, frame);
        ops.warp(&src, from, warped, to, false, tri, band, frame, 0, 0, true, true, false, nullptr, ZIntVector2(0, 0),
                 ZIntRect(), 0, Z8_Pixel_tag());
    };
    ZGeneralPixelMap* hsv_whole = new ZGeneralPixelMap(w, h, zpf_bgra8);
    ZGeneralPixelMap* warp_whole = new ZGeneralPixelMap(w, h, zpf_bgra8);
    run(hsv_whole, warp_whole, frame);
    ZGeneralPixelMap* hsv_bands = new ZGeneralPixelMap(w, h, zpf_bgra8);
    ZGeneralPixelMap* warp_bands = new ZGeneralPixelMap(w, h, zpf_bgra8);
    std::vector<std::thread> threads;
    for (int b = 0; b < 4; ++b)
        threads.emplace_back(run, hsv_bands, warp_bands, rect_of(0, b * h / 4, w, (b + 1) * h / 4));
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(bytes_of(*warp_bands), bytes_of(*warp_whole));
    // The hue and saturation are error-diffused along rows and down the
    // area, so a band starts its diffusion afresh: compare the values, and
    // hue and saturation within the diffusion's step.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* a = hsv_whole->inq_pixel(x, y);
            const unsigned char* b = hsv_bands->inq_pixel(x, y);
            ASSERT_EQ(a[2], b[2]) << x << ", " << y;
            ASSERT_LE(hue_distance(a[0], b[0]), 1) << x << ", " << y;
            ASSERT_LE(std::abs(int(a[1]) - int(b[1])), 1) << x << ", " << y;
        }
    delete hsv_whole;
    delete warp_whole;
    delete hsv_bands;
    delete warp_bands;
}

// The overlay by hand from its formula: A = 128, C = (128, 64, 255) for
// blue 0.5, green 0.25, red 1, alpha 0.5.
TEST(B3PixelOps, MaskOverlay)
{
    B3PixelOps ops(false);
    const ZRGBColour colour(1.0, 0.25, 0.5, 0.5);
    struct Case
    {
        bool wide, mask16, half;
        int m;  // the mask sample in 8 bits
        int expected[3];  // blue, green, red
    };
    const Case cases[] = {
        {false, false, false, 200, {110, 116, 221}}, {false, false, true, 200, {114, 107, 227}},
        {false, false, true, 128, {114, 107, 227}},  {false, false, false, 255, {113, 107, 227}},
        {false, true, false, 200, {110, 116, 221}},  {true, true, false, 200, {28460, 29891, 56921}},
    };
    const ZIntRect frame = rect_of(100, 100, 110, 110);
    for (const Case& c : cases) {
        const zpixelformat_t f = c.wide ? zpf_bgra16 : zpf_bgra8;
        ZGeneralPixelMap src(10, 10, f), dst(10, 10, f), mask(10, 10, c.mask16 ? zpf_y16 : zpf_y8);
        const int scale = c.wide ? 257 : 1;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                for (int s = 0; s < 4; ++s) {
                    const int sv = (s == 3 ? 77 : 100 + 50 * s) * scale, dv = 3 * scale;
                    if (c.wide) {
                        const std::uint16_t a = std::uint16_t(sv), b = std::uint16_t(dv);
                        std::memcpy(src.inq_pixel(x, y) + 2 * s, &a, 2);
                        std::memcpy(dst.inq_pixel(x, y) + 2 * s, &b, 2);
                    } else {
                        src.inq_pixel(x, y)[s] = std::uint8_t(sv);
                        dst.inq_pixel(x, y)[s] = std::uint8_t(dv);
                    }
                }
                if (c.mask16) {
                    const std::uint16_t mv = std::uint16_t(c.m * 257);
                    std::memcpy(mask.inq_pixel(x, y), &mv, 2);
                } else {
                    mask.inq_pixel(x, y)[0] = std::uint8_t(c.m);
                }
            }
        ops.show_mask(&src, &dst, &mask, colour, c.half, frame, rect_of(102, 103, 105, 108));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in = x >= 2 && x < 5 && y >= 3 && y < 8;
                for (int s = 0; s < 4; ++s) {
                    int got;
                    if (c.wide) {
                        std::uint16_t v;
                        std::memcpy(&v, dst.inq_pixel(x, y) + 2 * s, 2);
                        got = v;
                    } else {
                        got = dst.inq_pixel(x, y)[s];
                    }
                    const int expected = in && s < 3 ? c.expected[s] : 3 * scale;
                    ASSERT_EQ(got, expected) << "case " << (&c - cases) << " at " << x << ", " << y << " sample " << s;
                }
            }
    }
}

// An overlay of alpha 0 leaves the destination equal to the source, exactly.
TEST(B3PixelOps, MaskOverlayOfAlphaZeroCopiesTheSource)
{
    B3PixelOps ops(false);
    for (int kind = 0; kind < 3; ++kind) {
        const zpixelformat_t f = kind == 2 ? zpf_bgra16 : zpf_bgra8;
        ZGeneralPixelMap src(17, 13, f), dst(17, 13, f), mask(17, 13, kind == 0 ? zpf_y8 : zpf_y16);
        imagingtest::draw_picture(&src, 4);
        imagingtest::draw_picture(&mask, 5);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x)
                for (int s = 0; s < 3 * src.inq_bytes_per_sample(); ++s)
                    dst.inq_pixel(x, y)[s] = 0;
        ops.show_mask(&src, &dst, &mask, ZRGBColour(0.9, 0.1, 0.4, 0.0), kind == 1, rect_of(0, 0, 17, 13),
                      rect_of(0, 0, 17, 13));
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(std::memcmp(dst.inq_pixel(x, y), src.inq_pixel(x, y), size_t(3 * src.inq_bytes_per_sample())), 0)
                    << kind << " at " << x << ", " << y;
    }
}

// A fresh restore mask (full) restores nothing; brushed to 0 it brings the
// unmodified photograph back, inside the area only.
TEST(B3PixelOps, RestoreMaskedAreas)
{
    B3PixelOps ops(false);
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        const zpixelformat_t mf = f == zpf_bgra8 ? zpf_y8 : zpf_y16;
        ZGeneralPixelMap dst(20, 16, f), unmodified(20, 16, f), mask(20, 16, mf);
        imagingtest::draw_picture(&dst, 1);
        imagingtest::draw_picture(&unmodified, 2);
        mask.fill(static_cast<unsigned char>(255));
        const std::vector<unsigned char> retouched = bytes_of(dst);
        const ZIntRect frame = rect_of(40, 30, 60, 46);
        ops.restore_masked_areas(&dst, &mask, &unmodified, rect_of(40, 30, 60, 46), frame);
        EXPECT_EQ(bytes_of(dst), retouched) << "a full mask keeps the retouch";
        // Brush a square of the mask to 0.
        mask.fill_rect(static_cast<unsigned char>(0), rect_of(3, 2, 12, 10));
        ops.restore_masked_areas(&dst, &mask, &unmodified, rect_of(45, 33, 70, 50), frame);
        const ZGeneralPixelMap before_map = [&] {
            ZGeneralPixelMap m(20, 16, f);
            imagingtest::draw_picture(&m, 1);
            return m;
        }();
        const int bps = dst.inq_bytes_per_sample();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool restored = x >= 5 && x < 12 && y >= 3 && y < 10;
                const ZGeneralPixelMap& want = restored ? unmodified : before_map;
                ASSERT_EQ(std::memcmp(dst.inq_pixel(x, y), want.inq_pixel(x, y), size_t(3 * bps)), 0)
                    << f << " at " << x << ", " << y;
            }
    }
}

TEST(B3PixelOps, CopyChannelToTheSamePlace)
{
    B3PixelOps ops(false);
    ZGeneralPixelMap src(12, 10, zpf_bgra8);
    imagingtest::draw_picture(&src, 9);
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(12, 10, zpf_bgra8);
    dst->fill(Z8_Pixel_tag(0, 0, 0, 0));
    ops.copy_channel(&src, dst, rect_of(23, 32, 28, 36), rect_of(20, 30, 32, 40), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 3 && x < 8 && y >= 2 && y < 6;
            for (int s = 0; s < 4; ++s)
                ASSERT_EQ(int(dst->inq_pixel(x, y)[s]), in && s == 1 ? int(src.inq_pixel(x, y)[1]) : 0)
                    << x << ", " << y << " sample " << s;
        }
    delete dst;
}

TEST(B3PixelOps, TablesSlotsAndLocks)
{
    B3PixelOps ops(true);
    EXPECT_TRUE(ops.inq_fast_mode());
    EXPECT_FALSE(B3PixelOps(false).inq_fast_mode());
    for (int i = 0; i < 3; ++i) {
        const unsigned short* t = ops.inq_hair_table(i);
        ASSERT_NE(t, nullptr);
        for (int k = 0; k < 65536; ++k)
            ASSERT_EQ(t[k], 0) << i << " " << k;
    }
    EXPECT_EQ(ops.inq_hair_table(3), nullptr);
    EXPECT_EQ(ops.inq_hair_table(-1), nullptr);
    EXPECT_NE(ops.inq_hair_table(0), ops.inq_hair_table(1));
    EXPECT_FALSE(ops.inq_tone_operation(0));
    EXPECT_FALSE(ops.inq_tone_operation(1));
    EXPECT_NE(&ops.inq_tone_operation(0), &ops.inq_tone_operation(1));
    // A cached operation is deleted with the object (the leak check sees it).
    ops.inq_tone_operation(1).reset(new PMOInternal());
    // Three separate locks: holding one leaves the others free.
    std::lock_guard<std::mutex> a(ops.inq_image_value_lock());
    EXPECT_TRUE(ops.inq_tone_lock().try_lock());
    EXPECT_TRUE(ops.inq_hair_value_lock().try_lock());
    ops.inq_tone_lock().unlock();
    ops.inq_hair_value_lock().unlock();
    EXPECT_FALSE(ops.inq_image_value_lock().try_lock());
}

// Bad input: missing maps, null, inverted and outside rectangles, levels out
// of range, points that are not finite: nothing is written outside, nothing
// breaks, the misuse is reported.
TEST(B3PixelOps, BadInputWritesNothing)
{
    B3PixelOps ops(false);
    HLXVisionLib::VQuietWarnings quiet;
    ZGeneralPixelMap src(16, 16, zpf_bgra8);
    imagingtest::draw_picture(&src, 3);
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(16, 16, zpf_bgra8);
    dst->fill(Z8_Pixel_tag(1, 2, 3, 4));
    const std::vector<unsigned char> before = bytes_of(*dst);
    ZGeneralPixelMap* null_map = nullptr;
    const ZIntRect frame = rect_of(0, 0, 16, 16);
    const ZVector none;
    const ZIntVector no_triangles;
    ZGeneralPixelMap mask(16, 16, zpf_y8);
    mask.fill(static_cast<unsigned char>(0));
    const unsigned long base = quiet.inq_count();
    ops.copy(nullptr, dst, false, frame, frame);
    ops.copy(&src, null_map, false, frame, frame);
    ops.to_hsv(nullptr, dst, false, frame, frame);
    ops.to_v(&src, null_map, false, frame, frame);
    ops.to_rgb(nullptr, dst, false, frame, frame);
    ops.warp(nullptr, none, dst, none, false, no_triangles, frame, frame, 0, 0, true, true, false, nullptr,
             ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
    ops.warp(&src, none, dst, none, false, no_triangles, frame, frame, 9, 0, true, true, false, nullptr,
             ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
    ops.warp(&src, none, dst, none, false, no_triangles, frame, frame, 0, -1, true, true, false, nullptr,
             ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
    ops.show_mask(&src, dst, nullptr, ZRGBColour(1, 1, 1, 1), false, frame, frame);
    ops.show_mask(&src, dst, &src, ZRGBColour(1, 1, 1, 1), false, frame, frame);
    ops.restore_masked_areas(dst, nullptr, &src, frame, frame);
    ops.copy_channel(nullptr, dst, frame, frame, 1);
    EXPECT_EQ(quiet.inq_count() - base, 12u);
    // Null, inverted, outside rectangles.
    for (const ZIntRect& r : {ZIntRect(), rect_of(10, 10, 2, 2), rect_of(500, 500, 600, 600),
                              rect_of(-600, -600, -500, -500), rect_of(5, 5, 5, 9)}) {
        ops.copy(&src, dst, false, r, frame);
        ops.to_v(&src, dst, false, r, frame);
        ops.show_mask(&src, dst, &mask, ZRGBColour(1, 1, 1, 1), false, frame, r);
        ops.restore_masked_areas(dst, &mask, &src, r, frame);
        ops.copy_channel(&src, dst, r, frame, 1);
        ops.warp(&src, none, dst, none, false, no_triangles, r, frame, 0, 0, false, true, false, nullptr,
                 ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag(9, 9, 9, 9));
    }
    EXPECT_EQ(bytes_of(*dst), before);
    // Points that are not finite: the fill and copy happen, the mesh is refused.
    ZVector bad(6);
    bad[0] = 0, bad[1] = 0, bad[2] = std::nan(""), bad[3] = 1e300, bad[4] = 5, bad[5] = 5;
    const ZIntVector one_triangle{0, 1, 2};
    const unsigned long before_warp = quiet.inq_count();
    ops.warp(&src, bad, dst, bad, false, one_triangle, frame, frame, 0, 0, true, true, false, nullptr,
             ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
    EXPECT_EQ(quiet.inq_count() - before_warp, 1u);
    EXPECT_EQ(bytes_of(*dst), bytes_of(src));
    // An extreme frame does not overflow.
    ZIntVector2 offset;
    ZIntRect src_rect;
    B3PixelOps::calc_source_dest(offset, src_rect, rect_of(2147483000, 0, 2147483600, 10),
                                 rect_of(-2147483000, 0, 0, 10), false);
    delete dst;
}

}  // namespace

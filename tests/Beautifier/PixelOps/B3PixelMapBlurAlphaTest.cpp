#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "tests/Beautifier/PixelOps/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using blurtest::bytes_of;
using blurtest::constant_map;
using blurtest::make_mask;
using blurtest::sample;
using imagingtest::append_f64;
using imagingtest::append_i32;

// Alpha in patches: transparent, below a quarter, half and opaque.
void paint_alpha(ZGeneralPixelMap* m)
{
    for (int y = 0; y < m->inq_height(); ++y)
        for (int x = 0; x < m->inq_width(); ++x) {
            const int patch = ((x / 13) + 2 * (y / 11)) % 5;
            const int a8 = patch == 0 ? 0 : patch == 1 ? 40 : patch == 2 ? 128 : 255;
            if (m->inq_bytes_per_sample() == 2)
                m->inq_row_as<std::uint16_t>(y)[x * 4 + 3] = static_cast<std::uint16_t>(a8 * 257);
            else
                m->inq_row(y)[x * 4 + 3] = static_cast<unsigned char>(a8);
        }
}

struct LinearCase
{
    int bytes;
    double radius;
    int cx, cy, cw, ch;
    int ax0, ay0, ax1, ay1;
    bool separate;
};

const LinearCase kLinear[] = {
    {1, 3, 200, 60, 100, 100, 0, 0, 100, 100, false},   {1, 10, 200, 60, 100, 100, 0, 0, 100, 100, false},
    {1, 40, 200, 60, 100, 100, 0, 0, 100, 100, false},  {1, 10, 120, 220, 64, 56, 7, 5, 55, 49, true},
    {2, 10, 300, 100, 64, 56, 0, 0, 64, 56, false},     {2, 40, 300, 100, 64, 56, 4, 9, 60, 50, true},
    {2, 3, 300, 100, 64, 56, 0, 0, 64, 56, false},      {1, 1, 10, 10, 30, 20, 0, 0, 30, 20, false},
};

struct SinglePoint
{
    int x, y;
};

struct SingleCase
{
    int bytes;
    int layout;  // 1 one sample, 4 four bytes
    double width;
};

const SingleCase kSingle[] = {{1, 1, 3.7, }, {1, 4, 3.7}, {1, 4, 10.0}, {1, 1, 10.0},
                              {2, 1, 3.7},   {2, 4, 5.2}, {2, 4, 10.0}, {2, 1, 2.0}};

// The source of a single-average case: astronaut's colour bytes as the
// 8-bit layouts; for 16 bits a zpf_y16 grey or the zpf_bgrx8 bytes with a
// 16-bit value made from bytes 2 and 3.
ZGeneralPixelMap single_source(const ZGeneralPixelMap& part, const SingleCase& c)
{
    if (c.bytes == 1)
        return c.layout == 1 ? ZGeneralPixelMap(part, zpf_y8) : ZGeneralPixelMap(part);
    if (c.layout == 1) {
        ZGeneralPixelMap g(part, zpf_y16);
        blurtest::add_low_bits(&g, 3);
        return g;
    }
    ZGeneralPixelMap hsv(part.inq_width(), part.inq_height(), zpf_bgrx8);
    for (int y = 0; y < part.inq_height(); ++y)
        std::memcpy(hsv.inq_row(y), part.inq_row(y), std::size_t(part.inq_width()) * 4);
    return hsv;
}

// The alpha-weighted blur and the single-pixel average against the plain
// loops of the reference, on astronaut crops, bit for bit.
TEST(B3PixelMapBlurAlpha, EqualsPlainLoopReferenceOnAstronautCrops)
{
    ZGeneralPixelMap picture;
    if (!blurtest::load_bgra8(KY_SKIMAGE_SAMPLES, "astronaut.png", &picture))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) not found");
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    for (const LinearCase& c : kLinear) {
        ZGeneralPixelMap src = blurtest::converted(blurtest::crop(picture, c.cx, c.cy, c.cw, c.ch),
                                                   ZGeneralPixelMap::rgba_pixelformat(c.bytes));
        if (c.bytes == 2)
            blurtest::add_low_bits(&src, 5);
        paint_alpha(&src);
        const ZIntRect area(ZIntVector2(c.ax0, c.ay0), c.ax1 - c.ax0, c.ay1 - c.ay0);
        ZGeneralPixelMap dst = c.separate ? constant_map(c.ax1 - c.ax0 + 5, c.ay1 - c.ay0 + 3, src.inq_pixelformat(), 2)
                                          : ZGeneralPixelMap(src);
        const ZIntVector2 off = c.separate ? ZIntVector2(3, 2) : ZIntVector2(c.ax0, c.ay0);
        for (int v : {0, src.inq_width(), src.inq_height(), c.bytes, area.x0, area.y0, area.x1, area.y1,
                      dst.inq_width(), dst.inq_height(), off.x, off.y})
            append_i32(&input, v);
        append_f64(&input, c.radius);
        for (const ZGeneralPixelMap* m : {&src, &dst}) {
            const std::vector<unsigned char> b = bytes_of(*m);
            input.insert(input.end(), b.begin(), b.end());
        }
        B3PixelMapBlur(&dst).clipped_smart_linear_blur(c.radius, &src, area, off, 0);
        ours.push_back(bytes_of(dst));
    }
    const ZGeneralPixelMap part = blurtest::crop(picture, 150, 180, 60, 50);
    for (const SingleCase& c : kSingle) {
        const ZGeneralPixelMap src = single_source(part, c);
        const ZGeneralPixelMap mask = c.bytes == 1 ? make_mask(58, 50, 1, blurtest::mk_disc)
                                                   : make_mask(58, 50, 2, blurtest::mk_stripes);
        std::vector<SinglePoint> points;
        for (int y = 0; y < 50; y += 3)
            for (int x = 0; x < 60; x += 4)
                points.push_back({x, y});
        points.push_back({59, 49});
        points.push_back({30, 49});
        for (int v : {1, src.inq_width(), src.inq_height(), c.bytes, c.layout, mask.inq_width(), mask.inq_height(),
                      int(points.size())})
            append_i32(&input, v);
        append_f64(&input, c.width);
        const std::vector<unsigned char> sb = bytes_of(src), mb = bytes_of(mask);
        input.insert(input.end(), sb.begin(), sb.end());
        input.insert(input.end(), mb.begin(), mb.end());
        unsigned int* table = nullptr;
        std::vector<unsigned char> got;
        for (const SinglePoint& p : points) {
            append_i32(&input, p.x);
            append_i32(&input, p.y);
            int out[3] = {-7, -7, -7};
            if (c.bytes == 1)
                B3PixelMapBlur::smart_blur_single8(c.width, &src, &mask, p.x, p.y, table, out);
            else
                B3PixelMapBlur::smart_blur_single16(c.width, &src, &mask, p.x, p.y, table, out);
            for (int v : out)
                append_i32(&got, v);
        }
        B3PixelMapBlur::release_single_table(table);
        EXPECT_EQ(table, nullptr);
        ours.push_back(got);
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/alpha_blur_reference.py", input, &error);
    if (ref.empty())
        KYTEST_REQUIRE(false, error);
    blurtest::expect_equal_to_reference(ours, ref, [](std::size_t i) { return "case " + std::to_string(i); });
}

// A fully transparent area keeps the source's colours and alpha.
TEST(B3PixelMapBlurAlpha, TransparentAreaCopiesTheSource)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap src(40, 30, f);
        imagingtest::draw_picture(&src, 12);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                if (f == zpf_bgra8)
                    src.inq_row(y)[x * 4 + 3] = 0;
                else
                    src.inq_row_as<std::uint16_t>(y)[x * 4 + 3] = 0;
            }
        ZGeneralPixelMap dst = constant_map(40, 30, f, 77);
        B3PixelMapBlur(&dst).clipped_smart_linear_blur(9, &src, src.inq_irect(), ZIntVector2(0, 0), 0);
        EXPECT_EQ(bytes_of(dst), bytes_of(src)) << f;
    }
}

// At a pixel within c of the border the raw samples come back; the table
// is filled once and reused; a table of another width is refused.
TEST(B3PixelMapBlurAlpha, SingleAverageBorderAndTable)
{
    ZGeneralPixelMap src(30, 30, zpf_bgra8);
    imagingtest::draw_picture(&src, 7);
    const ZGeneralPixelMap mask = constant_map(30, 30, zpf_y8, 100);
    unsigned int* table = nullptr;
    int out[3] = {-1, -1, -1};
    for (SinglePoint p : {SinglePoint{4, 15}, SinglePoint{15, 4}, SinglePoint{26, 15}, SinglePoint{15, 29}}) {
        B3PixelMapBlur::smart_blur_single8(3.5, &src, &mask, p.x, p.y, table, out);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(out[s], sample(src, p.x, p.y, s)) << p.x << "," << p.y;
    }
    ASSERT_NE(table, nullptr);
    const unsigned int* first = table;
    B3PixelMapBlur::smart_blur_single8(3.5, &src, &mask, 15, 15, table, out);
    EXPECT_EQ(table, first);
    // A flat source averages to itself; out[0] is not written for the
    // four-byte layout.
    const ZGeneralPixelMap flat = constant_map(30, 30, zpf_bgra8, 140);
    out[0] = -1;
    B3PixelMapBlur::smart_blur_single8(3.5, &flat, &mask, 15, 15, table, out);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 140);
    EXPECT_EQ(out[2], 140);
    // Another width with this table: refused, zeros.
    B3PixelMapBlur::smart_blur_single8(9.0, &flat, &mask, 15, 15, table, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    B3PixelMapBlur::release_single_table(table);
    // Outside the source, a width that is not a number, a mask of the
    // other width: zeros and no table.
    for (int k = 0; k < 3; ++k) {
        unsigned int* t = nullptr;
        int o[3] = {5, 5, 5};
        const ZGeneralPixelMap mask16(mask, zpf_y16);
        if (k == 0)
            B3PixelMapBlur::smart_blur_single8(3.5, &src, &mask, 30, -1, t, o);
        else if (k == 1)
            B3PixelMapBlur::smart_blur_single8(std::numeric_limits<double>::quiet_NaN(), &src, &mask, 15, 15, t, o);
        else
            B3PixelMapBlur::smart_blur_single8(3.5, &src, &mask16, 15, 15, t, o);
        EXPECT_EQ(t, nullptr) << k;
        EXPECT_EQ(o[0] + o[1] + o[2], 0) << k;
    }
}

// Bad calls of the alpha-weighted blur change nothing.
TEST(B3PixelMapBlurAlpha, BadCallsChangeNothing)
{
    ZGeneralPixelMap src(30, 20, zpf_bgra8);
    imagingtest::draw_picture(&src, 3);
    const ZGeneralPixelMap dst0 = constant_map(30, 20, zpf_bgra8, 1);
    const ZGeneralPixelMap grey(src, zpf_y8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad
    {
        const char* what;
        double radius;
        const ZGeneralPixelMap* source;
        ZIntRect area;
        ZIntVector2 offset;
    };
    const ZIntRect whole = src.inq_irect();
    for (const Bad& b : {Bad{"radius 0", 0, &src, whole, ZIntVector2(0, 0)},
                         Bad{"radius not a number", nan, &src, whole, ZIntVector2(0, 0)},
                         Bad{"negative radius", -2, &src, whole, ZIntVector2(0, 0)},
                         Bad{"grey source", 5, &grey, whole, ZIntVector2(0, 0)},
                         Bad{"null source", 5, nullptr, whole, ZIntVector2(0, 0)},
                         Bad{"area outside", 5, &src, ZIntRect(ZIntVector2(10, 0), 30, 20), ZIntVector2(0, 0)},
                         Bad{"inverted area", 5, &src, ZIntRect(ZIntVector2(9, 9), ZIntVector2(2, 2)), ZIntVector2(0, 0)},
                         Bad{"offset outside", 5, &src, whole, ZIntVector2(1, 0)}}) {
        ZGeneralPixelMap dst(dst0);
        B3PixelMapBlur(&dst).clipped_smart_linear_blur(b.radius, b.source, b.area, b.offset, 0);
        EXPECT_EQ(bytes_of(dst), bytes_of(dst0)) << b.what;
    }
    // 1e300: the cell is the map's side; a flat opaque map stays flat.
    ZGeneralPixelMap flat = constant_map(30, 20, zpf_bgra8, 200);
    ZGeneralPixelMap out(flat);
    B3PixelMapBlur(&out).clipped_smart_linear_blur(1e300, &flat, whole, ZIntVector2(0, 0), 0);
    EXPECT_EQ(bytes_of(out), bytes_of(flat));
}

}  // namespace

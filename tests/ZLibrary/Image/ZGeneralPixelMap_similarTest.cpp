// Similarity test, opaque box, scaled addition, point markers and soft discs
// on the general pixel map.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace {

using imgtest::bytes_of;
using imgtest::scramble;

// Builds an 8-bit grey map from values listed row by row, starting at map row 0. The vector must
// hold at least w * h values, and each is cut to a byte by the cast.
ZGeneralPixelMap grey_map(int w, int h, std::vector<int> const& v)
{
    ZGeneralPixelMap m(w, h, zpf_y8);
    for (int i = 0; i < w * h; ++i)
        m.inq_pixel(i % w, i / w)[0] = (unsigned char)v[size_t(i)];
    return m;
}

// Flattens a rectangle into five numbers so that a failed comparison prints all of them. The first
// is 1 for an empty rectangle; x1 and y1 are exclusive, so the single pixel (5, 7) reads 0, 5, 7,
// 6, 8.
std::vector<int> rect_of(ZIntRect const& r)
{
    return {r.empty_flag ? 1 : 0, r.x0, r.y0, r.x1, r.y1};
}

// ---- is_similar -----------------------------------------------------------------

TEST(ZGeneralPixelMapSimilar, MapIsSimilarToItselfAndNotToItsInverse)
{
    // These are the formats the comparison serves; SizesFormatsAndFlatPictures below checks that
    // others are refused.
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(int(f));
        ZGeneralPixelMap m(13, 9, f);
        scramble(m, 7 + unsigned(f));
        EXPECT_TRUE(m.is_similar(m, 0.99));
        // The threshold stays a hair under 1 because a correlation computed in floating point may
        // come out slightly below 1 even for identical pixels.
        EXPECT_TRUE(m.is_similar(ZGeneralPixelMap(m), 1.0 - 1e-9));
        ZGeneralPixelMap inv(m);
        inv.invert();
        EXPECT_FALSE(m.is_similar(inv, 0.01));
        // Inverting turns every deviation from the mean round, so the correlation is -1. It
        // therefore fails at -0.9 and passes only once the threshold drops just below -1.
        EXPECT_FALSE(m.is_similar(inv, -0.9));
        EXPECT_TRUE(m.is_similar(inv, -1.0 - 1e-9));
    }
}

TEST(ZGeneralPixelMapSimilar, CorrelationIsComparedWithTheThreshold)
{
    // Deviations (-1.5, -0.5, 0.5, 1.5) against (-1.5, 0.5, -0.5, 1.5):
    // r = 4 / 5.
    ZGeneralPixelMap a = grey_map(2, 2, {10, 11, 12, 13});
    // The mean is 101.5. The products of the deviations sum to 2.25 - 0.25 - 0.25 + 2.25 = 4, and
    // each map's squares sum to 5, so r = 4 / sqrt(5 * 5) = 0.8, which the thresholds 0.79 and
    // 0.81 bracket.
    ZGeneralPixelMap b = grey_map(2, 2, {100, 102, 101, 103});
    EXPECT_TRUE(a.is_similar(b, 0.79));
    EXPECT_FALSE(a.is_similar(b, 0.81));
    EXPECT_TRUE(b.is_similar(a, 0.79));
    // Every ordered comparison with NaN is false, and the answer must come out as not similar.
    EXPECT_FALSE(a.is_similar(b, std::numeric_limits<double>::quiet_NaN()));
    // A scaled and shifted copy correlates fully.
    ZGeneralPixelMap c = grey_map(2, 2, {1, 21, 41, 61});
    // The deviations of c are -30, -10, 10 and 30, twenty times those of a; scale and offset
    // cancel out of the correlation.
    EXPECT_TRUE(a.is_similar(c, 0.999999));
}

TEST(ZGeneralPixelMapSimilar, ColourIsComparedThroughItsGreyLevel)
{
    ZGeneralPixelMap colour(11, 7, zpf_bgra8);
    scramble(colour, 3);
    ZGeneralPixelMap grey(colour);
    // The conversion works in place and changes the format, so it is done on a copy and colour
    // stays available for the comparisons.
    grey.convert_rgba_to_y();
    ASSERT_EQ(grey.pixelformat, zpf_y8);
    EXPECT_TRUE(colour.is_similar(grey, 0.99));
    EXPECT_TRUE(grey.is_similar(colour, 0.99));

    ZGeneralPixelMap wide(colour);
    wide.convert_to_16bps();
    EXPECT_TRUE(wide.is_similar(grey, 0.99));

    // Only the grey level matters: swapping blue into red changes it.
    ZGeneralPixelMap swapped(colour);
    for (int y = 0; y < swapped.height; ++y)
        for (int x = 0; x < swapped.width; ++x) {
            unsigned char* p = swapped.inq_pixel(x, y);
            std::swap(p[0], p[2]);
            p[1] = 0;
        }
    EXPECT_FALSE(colour.is_similar(swapped, 0.99));

    // The maps compared are left as they were.
    ZGeneralPixelMap before(colour);
    // The result is dropped on purpose: this call is made only to see whether comparing a colour
    // map with a grey one converts or alters the colour map itself.
    colour.is_similar(grey, 0.5);
    EXPECT_EQ(colour.pixelformat, zpf_bgra8);
    EXPECT_EQ(bytes_of(colour), bytes_of(before));
}

TEST(ZGeneralPixelMapSimilar, SixteenBitMapsCompareByTheirHighByte)
{
    // The high bytes of both maps run 1, 2, 3, 4 and correlate fully. Taken as whole 16-bit values
    // the same samples would reach only about 0.71, so the check fails if the low bytes take part.
    ZGeneralPixelMap a(4, 1, zpf_y16), b(4, 1, zpf_y16);
    const uint16_t av[4] = {0x0100, 0x02FF, 0x0300, 0x0480};
    // Low bytes that disagree with a's; the high bytes correlate fully.
    const uint16_t bv[4] = {0x01FF, 0x0200, 0x03FF, 0x0400};
    std::memcpy(a.inq_row(0), av, 8);
    std::memcpy(b.inq_row(0), bv, 8);
    EXPECT_TRUE(a.is_similar(b, 0.999999));
    ZGeneralPixelMap low(4, 1, zpf_y16);
    const uint16_t lv[4] = {0x0104, 0x0103, 0x0102, 0x0101};  // flat high byte
    std::memcpy(low.inq_row(0), lv, 8);
    // All four high bytes are 1, so there is no variance to correlate with. No correlation can lie
    // below -1, so a false at a threshold of -2 means the pair was refused, not that it scored
    // low.
    EXPECT_FALSE(a.is_similar(low, -2.0));
}

TEST(ZGeneralPixelMapSimilar, SizesFormatsAndFlatPictures)
{
    // Both maps hold 20 pixels but in different shapes, so a check of the pixel count alone would
    // let them through.
    ZGeneralPixelMap a(5, 4, zpf_y8), b(4, 5, zpf_y8);
    scramble(a, 1);
    scramble(b, 1);
    EXPECT_FALSE(a.is_similar(b, -2.0));

    ZGeneralPixelMap e1(0, 3, zpf_y8), e2(0, 3, zpf_bgra8), e3(3, 0, zpf_y8);
    // Two empty maps of equal size count as similar even when their formats differ. A 0 x 3 and a
    // 3 x 0 map both hold no pixels, yet their sizes differ and they are not similar.
    EXPECT_TRUE(e1.is_similar(e2, 0.99));
    EXPECT_FALSE(e1.is_similar(e3, 0.99));
    EXPECT_TRUE(ZGeneralPixelMap().is_similar(ZGeneralPixelMap(), 0.99));

    for (zpixelformat_t f : {zpf_bgrx8, zpf_rgb16, zpf_yf, zpf_bgrad}) {
        SCOPED_TRACE(int(f));
        ZGeneralPixelMap odd(5, 4, f);
        scramble(odd, 2);
        EXPECT_FALSE(odd.is_similar(odd, -2.0));
        EXPECT_FALSE(a.is_similar(odd, -2.0));
        ZGeneralPixelMap odd_empty(0, 0, f);
        // The format check outranks the rule for empty maps: an empty map of a format that is not
        // served is not even similar to itself.
        EXPECT_FALSE(odd_empty.is_similar(odd_empty, -2.0));
    }

    ZGeneralPixelMap flat(5, 4, zpf_y8);
    flat.fill((unsigned char)77);
    // A flat picture has zero variance, which would make the correlation 0 / 0. The answer is
    // false whichever side is flat, and even for the map against itself.
    EXPECT_FALSE(flat.is_similar(flat, -2.0));
    EXPECT_FALSE(a.is_similar(flat, -2.0));
    EXPECT_FALSE(flat.is_similar(a, -2.0));
}

TEST(ZGeneralPixelMapSimilar, WrapsAreReadWithTheirStride)
{
    ZGeneralPixelMap big(9, 6, zpf_y8);
    scramble(big, 17);
    ZGeneralPixelMap part(&big, ZIntRect(ZIntVector2(2, 1), ZIntVector2(7, 5)));
    ZGeneralPixelMap copy(part);
    // The test proves something only if the two strides differ; with equal strides, code that
    // assumed packed rows would pass as well.
    ASSERT_NE(part.bytes_per_row, copy.bytes_per_row);
    EXPECT_TRUE(part.is_similar(copy, 0.999999));
    // Same size and same source, but one column further right. In scrambled pixels neighbouring
    // columns are unrelated, so reading from the wrong start column would show up like this.
    ZGeneralPixelMap other(&big, ZIntRect(ZIntVector2(3, 1), ZIntVector2(8, 5)));
    EXPECT_FALSE(part.is_similar(other, 0.9));
}

// ---- inq_opaque_box -------------------------------------------------------------

TEST(ZGeneralPixelMapSimilar, OpaqueBoxOfASinglePixel)
{
    ZGeneralPixelMap m(12, 10, zpf_bgra8);
    m.clear();
    // An alpha of 1 is enough at threshold 0, because a pixel counts when its alpha is strictly
    // greater than the scaled threshold.
    m.inq_pixel(5, 7)[3] = 1;
    m.inq_pixel(2, 3)[0] = 255;  // colour without alpha does not count
    EXPECT_EQ(rect_of(m.inq_opaque_box(0.0)), (std::vector<int>{0, 5, 7, 6, 8}));
    EXPECT_FALSE(m.inq_opaque_box(0.0).inq_is_empty());
}

TEST(ZGeneralPixelMapSimilar, OpaqueBoxSpansEveryCountingPixel)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> pixels;  // x, y, value
        // The cases follow from comparing alpha with 255 * threshold cut towards zero. 0.5 gives
        // 127, so 128 counts and 127 does not; -0.003 gives 0, so alpha 0 still does not count;
        // 1.0 gives 255, which no byte exceeds. The products for 1e300 and -1e300 fit no int, so
        // they need limiting before any cast.
        double threshold;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"Corners", {{0, 0, 9}, {11, 9, 9}}, 0.0, {0, 0, 0, 12, 10}},
        {"Diagonal", {{3, 8, 200}, {9, 2, 200}, {6, 5, 200}}, 0.0, {0, 3, 2, 10, 9}},
        {"LeftColumnOnly", {{0, 4, 50}, {0, 6, 50}}, 0.0, {0, 0, 4, 1, 7}},
        {"LastColumnOnly", {{11, 1, 50}}, 0.0, {0, 11, 1, 12, 2}},
        {"HalfCounts128", {{4, 4, 127}, {6, 6, 128}}, 0.5, {0, 6, 6, 7, 7}},
        {"HalfIgnores127", {{4, 4, 127}}, 0.5, {1, 0, 0, 0, 0}},
        {"FullThresholdCountsNothing", {{4, 4, 255}}, 1.0, {1, 0, 0, 0, 0}},
        {"NegativeCountsEverything", {}, -0.5, {0, 0, 0, 12, 10}},
        {"SmallNegativeTruncatesToZero", {{1, 2, 1}}, -0.003, {0, 1, 2, 2, 3}},
        {"HugeThreshold", {{4, 4, 255}}, 1e300, {1, 0, 0, 0, 0}},
        {"HugeNegative", {}, -1e300, {0, 0, 0, 12, 10}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(12, 10, zpf_bgra8);
        // The colours are scrambled while alpha is zeroed, so a box that looked at colour bytes
        // would spread over the whole map.
        scramble(m, 5);
        m.fill_alpha(0);
        for (auto const& p : c.pixels)
            m.inq_pixel(p[0], p[1])[3] = (unsigned char)p[2];
        EXPECT_EQ(rect_of(m.inq_opaque_box(c.threshold)), c.expected);
    }
}

TEST(ZGeneralPixelMapSimilar, OpaqueBoxTestsTheFirstByteOfOtherFormats)
{
    ZGeneralPixelMap g(6, 5, zpf_y8);
    g.clear();
    g.inq_pixel(1, 2)[0] = 3;
    g.inq_pixel(4, 3)[0] = 3;
    EXPECT_EQ(rect_of(g.inq_opaque_box(0.0)), (std::vector<int>{0, 1, 2, 5, 4}));

    ZGeneralPixelMap g16(6, 5, zpf_y16);
    g16.clear();
    // Only the byte stored first is tested. On a little-endian machine 0x0001 stores 1 first and
    // counts, while 0xFF00 stores 0 first and does not, although it is the far brighter sample.
    imgtest::set_sample(g16, 2, 1, 0, 0x0001);  // low byte, stored first
    imgtest::set_sample(g16, 5, 4, 0, 0xFF00);  // high byte only: not counted
    EXPECT_EQ(rect_of(g16.inq_opaque_box(0.0)), (std::vector<int>{0, 2, 1, 3, 2}));

    std::vector<unsigned char> storage;
    imgtest::Pic pic(4, std::vector<imgtest::Px>(3, imgtest::Px{0}));
    pic[0][2] = imgtest::Px{90};  // top picture row = map row 3
    // Each row is followed by five padding bytes of 0xFF. They would count as opaque if the scan
    // ran over the end of a row or used the wrong stride. The map uses storage as its memory, so
    // the vector has to outlive it.
    ZGeneralPixelMap wrap = imgtest::make_strided(zpf_y8, pic, storage, 5, 0xFF);
    EXPECT_EQ(rect_of(wrap.inq_opaque_box(0.0)), (std::vector<int>{0, 2, 3, 3, 4}));
}

TEST(ZGeneralPixelMapSimilar, OpaqueBoxOfEmptyOrTransparentMaps)
{
    ZGeneralPixelMap t(8, 8, zpf_bgra8);
    scramble(t, 4);
    t.fill_alpha(0);
    EXPECT_EQ(rect_of(t.inq_opaque_box(0.0)), (std::vector<int>{1, 0, 0, 0, 0}));
    // A threshold of -1 makes every pixel count, so an empty box here comes from the map having no
    // pixels and not from the threshold.
    EXPECT_EQ(rect_of(ZGeneralPixelMap().inq_opaque_box(-1.0)), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(rect_of(ZGeneralPixelMap(0, 4, zpf_y8).inq_opaque_box(-1.0)),
              (std::vector<int>{1, 0, 0, 0, 0}));
    imgtest::WarnCapture warn;
    t.fill_alpha(255);
    // All alphas are 255 at this point, so the empty box is the answer to the NaN threshold alone,
    // and it comes with one warning.
    EXPECT_EQ(rect_of(t.inq_opaque_box(std::numeric_limits<double>::quiet_NaN())),
              (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(warn.count(), 1);
}

// ---- add_scaled -----------------------------------------------------------------

TEST(ZGeneralPixelMapSimilar, AddScaledWrapsWithoutClamping)
{
    struct Case
    {
        int factor;
        int mine, other, expected;
    };
    // The result is mine + other * factor / 255 modulo 256, with the division cut towards zero.
    // 200 + 100 = 300 wraps to 44; -128 * 100 / 255 gives -50, not -51, so 100 becomes 50. In the
    // last case the product does not fit 32 bits: 5 + 2147483647 has the low byte 4.
    const std::vector<Case> cases = {
        {255, 200, 100, 44},  {255, 0, 255, 255},  {-255, 10, 20, 246}, {-255, 200, 50, 150},
        {128, 100, 100, 150}, {-128, 100, 100, 50}, {0, 9, 255, 9},      {1, 7, 254, 7},
        {1, 7, 255, 8},       {-1, 7, 255, 6},      {1000, 0, 51, 200},  {510, 100, 200, 244},
        {2147483647, 5, 255, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.mine) + " " +
                     std::to_string(c.other));
        ZGeneralPixelMap m = grey_map(1, 1, {c.mine});
        ZGeneralPixelMap o = grey_map(1, 1, {c.other});
        m.add_scaled(&o, c.factor);
        EXPECT_EQ(int(m.inq_pixel(0, 0)[0]), c.expected);
    }
}

TEST(ZGeneralPixelMapSimilar, AddScaledReadsTheOtherMapAtTheSamePixel)
{
    ZGeneralPixelMap m(3, 2, zpf_y8);
    m.clear();
    ZGeneralPixelMap big(5, 4, zpf_y8);
    scramble(big, 8);
    // The other map may be larger and is read at the same x and y without scaling. Factor 255 on a
    // cleared map amounts to a plain copy, so any shift or wrong stride shows directly.
    m.add_scaled(&big, 255);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(m.inq_pixel(x, y)[0], big.inq_pixel(x, y)[0]);
}

TEST(ZGeneralPixelMapSimilar, AddScaledChecksBothMaps)
{
    ZGeneralPixelMap m(3, 2, zpf_y8);
    scramble(m, 1);
    const std::vector<unsigned char> before = bytes_of(m);
    imgtest::WarnCapture warn;
    ZGeneralPixelMap small(3, 1, zpf_y8), narrow(2, 2, zpf_y8), colour(3, 2, zpf_bgra8);
    small.clear();
    narrow.clear();
    colour.clear();
    // One call for each reason to refuse: too few rows, too few columns, a map that is not grey,
    // and null. Each must warn once and leave m untouched.
    m.add_scaled(&small, 255);
    m.add_scaled(&narrow, 255);
    m.add_scaled(&colour, 255);
    m.add_scaled(nullptr, 255);
    EXPECT_EQ(warn.count(), 4);
    EXPECT_EQ(bytes_of(m), before);

    // This map not grey: nothing, silently.
    ZGeneralPixelMap c(3, 2, zpf_bgra8);
    scramble(c, 2);
    const std::vector<unsigned char> cbefore = bytes_of(c);
    ZGeneralPixelMap g(3, 2, zpf_y8);
    scramble(g, 3);
    c.add_scaled(&g, 255);
    EXPECT_EQ(bytes_of(c), cbefore);
    EXPECT_EQ(warn.count(), 4);
}

// ---- draw_points ----------------------------------------------------------------

// The painted pixels: alpha set to 255 by paint_rect on a cleared map.
std::vector<std::string> painted(ZGeneralPixelMap const& m)
{
    std::vector<std::string> rows;
    for (int y = 0; y < m.height; ++y) {
        std::string r;
        for (int x = 0; x < m.width; ++x) {
            const unsigned char* p = m.inq_pixel(x, y);
            // '.' is a pixel never painted, 'C' one with some red, 'k' one painted without red. A
            // blue marker therefore reads as 'k', just like the black outline.
            r += p[3] == 0 ? '.' : (p[2] != 0 ? 'C' : 'k');
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(ZGeneralPixelMapSimilar, DrawPointsSquaresWithAndWithoutOutline)
{
    struct Case
    {
        const char* name;
        int size;
        std::vector<std::string> rows;  // map rows from row 0
    };
    const Z8_Pixel_tag red(200, 0, 0, 255);
    // With h = (size + 1) / 2 the marker covers columns x - h to x + h - 1, and rows likewise.
    // Size 5 gives h = 3, so around (3, 4) it takes columns 0 to 5 and rows 1 to 6, of which row 6
    // is clipped. From h = 2 on, the outer ring is outline.
    const std::vector<Case> cases = {
        {"Size1", 1, {"......", "......", "......", "..CC..", "..CC..", "......"}},
        {"Size2", 2, {"......", "......", "......", "..CC..", "..CC..", "......"}},
        {"Size3", 3, {"......", "......", ".kkkk.", ".kCCk.", ".kCCk.", ".kkkk."}},
        {"Size4", 4, {"......", "......", ".kkkk.", ".kCCk.", ".kCCk.", ".kkkk."}},
        {"Size5", 5, {"......", "kkkkkk", "kCCCCk", "kCCCCk", "kCCCCk", "kCCCCk"}},
        {"Size0", 0, {"......", "......", "......", "......", "......", "......"}},
        {"Negative", -7, {"......", "......", "......", "......", "......", "......"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(6, 6, zpf_bgra8);
        m.clear();
        // (3.5, 4.99) in 1/256 pixel: pixel (3, 4).
        m.draw_points(ZIntVector{3 * 256 + 128, 4 * 256 + 255}, red, c.size);
        EXPECT_EQ(painted(m), c.rows);
    }
}

TEST(ZGeneralPixelMapSimilar, DrawPointsColoursFollowThePaintRule)
{
    ZGeneralPixelMap m(8, 8, zpf_bgra8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            unsigned char* p = m.inq_pixel(x, y);
            p[0] = 40;
            p[1] = 80;
            p[2] = 120;
            p[3] = 0;
        }
    struct Case
    {
        // The outline strength is 4a - 765, not below 0. Alpha 128 gives 0, so the ring keeps its
        // colour but still gets alpha 255; 192 gives 3, so blue 40 becomes 40 * 253 / 256 = 39.
        // The inner pixel then takes 10 * 192 / 256 + 39 * 64 / 256 = 7 + 9 = 16.
        int alpha;
        std::vector<int> outline;  // blue, green, red, alpha of an outline pixel
        std::vector<int> inner;
    };
    // Outline: black with alpha max(0, 4a - 765) over the whole marker;
    // inner: colour * a / 256 + old * (256 - a) / 256 over what the outline
    // left.
    const std::vector<Case> cases = {
        {255, {0, 0, 0, 255}, {10 * 255 / 256 + 40 / 256, 20 * 255 / 256 + 80 / 256,
                               30 * 255 / 256 + 120 / 256, 255}},
        {128, {40, 80, 120, 255}, {10 * 128 / 256 + 40 * 128 / 256, 20 * 128 / 256 + 80 * 128 / 256,
                                   30 * 128 / 256 + 120 * 128 / 256, 255}},
        {192, {40 * 253 / 256, 80 * 253 / 256, 120 * 253 / 256, 255},
         {10 * 192 / 256 + (40 * 253 / 256) * 64 / 256, 20 * 192 / 256 + (80 * 253 / 256) * 64 / 256,
          30 * 192 / 256 + (120 * 253 / 256) * 64 / 256, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.alpha);
        ZGeneralPixelMap t(m);
        // The pixel value takes red first while the map stores blue first, hence 10 as the blue of
        // the expected inner pixel. Size 3 at (4, 4) covers columns and rows 2 to 5, so (2, 2) is
        // outline, (3, 4) is inner and (1, 1) is outside.
        t.draw_points(ZIntVector{4 * 256, 4 * 256}, Z8_Pixel_tag(30, 20, 10, uint8_t(c.alpha)), 3);
        const unsigned char* o = t.inq_pixel(2, 2);
        const unsigned char* i = t.inq_pixel(3, 4);
        EXPECT_EQ((std::vector<int>{o[0], o[1], o[2], o[3]}), c.outline);
        EXPECT_EQ((std::vector<int>{i[0], i[1], i[2], i[3]}), c.inner);
        const unsigned char* out = t.inq_pixel(1, 1);
        EXPECT_EQ(int(out[3]), 0);
    }
}

TEST(ZGeneralPixelMapSimilar, DrawPointsInOrderClippedAndIgnoringAnOddEntry)
{
    const Z8_Pixel_tag red(200, 0, 0, 255), blue(0, 0, 200, 255);
    ZGeneralPixelMap m(6, 4, zpf_bgra8);
    m.clear();
    // Two overlapping 2 x 2 squares, then one at (-1/256, -1/256): pixel
    // (-1, -1) (the shift rounds down), whose square (-2, -2)-(0, 0) misses
    // the map; a lone last entry is not a point. Then a blue square over the
    // second red one.
    m.draw_points(ZIntVector{2 * 256, 2 * 256, 3 * 256, 2 * 256, -1, -1, 5 * 256}, red, 1);
    m.draw_points(ZIntVector{3 * 256, 2 * 256}, blue, 2);
    const std::vector<std::string> rows = painted(m);
    // The red squares cover columns 1 to 2 and 2 to 3 of rows 1 and 2. The blue one repaints
    // columns 2 and 3, leaving red only in column 1.
    EXPECT_EQ(rows, (std::vector<std::string>{"......", ".Ckk..", ".Ckk..", "......"}));
    EXPECT_EQ(int(m.inq_pixel(2, 1)[0]), 199);  // blue 200 * 255 / 256

    ZGeneralPixelMap before(m);
    m.draw_points(ZIntVector{2 * 256}, red, 9);
    m.draw_points(ZIntVector(), red, 9);
    EXPECT_EQ(bytes_of(m), bytes_of(before));

    // Far outside or huge: clipped, no overflow.
    m.draw_points(ZIntVector{INT32_MAX, INT32_MIN}, red, 5);
    EXPECT_EQ(bytes_of(m), bytes_of(before));
    // INT32_MAX + 1 does not fit an int, so the half size and the corners must be worked out
    // without wrapping. The outline ring then lies far outside and the map shows only the inner
    // colour.
    m.draw_points(ZIntVector{0, 0}, red, INT32_MAX);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_NE(int(m.inq_pixel(x, y)[2]), 0);

    // Grey maps are not painted.
    ZGeneralPixelMap g(4, 4, zpf_y8);
    g.clear();
    g.draw_points(ZIntVector{256, 256}, red, 3);
    EXPECT_EQ(bytes_of(g), std::vector<unsigned char>(16, 0));
}

// ---- soft discs -----------------------------------------------------------------

TEST(ZGeneralPixelMapSimilar, SoftCircleFadesBetweenHalfRadiusAndRadius)
{
    ZGeneralPixelMap m(9, 9, zpf_y8);
    m.clear();
    // The radius is half the height in whole numbers, 9 / 2 = 4, which also puts the centre at (4,
    // 4). The weight is 2 * (1 - distance / radius), limited to 1, and the blended value is cut to
    // an integer: 127.5 becomes 127.
    m.soft_circle8(255, ZIntRect(ZIntVector2(0, 0), 9, 9));
    auto at = [&](int x, int y) { return int(m.inq_pixel(x, y)[0]); };
    EXPECT_EQ(at(4, 4), 255);
    EXPECT_EQ(at(4, 1), 127);  // distance 3: f = 0.5
    EXPECT_EQ(at(7, 4), 127);
    EXPECT_EQ(at(4, 2), 255);  // distance 2 = half the radius
    EXPECT_EQ(at(5, 2), int(255 * (2 * (1 - std::sqrt(5.0) / 4))));
    EXPECT_EQ(at(4, 0), 0);    // distance 4: nothing
    for (int c : {0, 8})
        for (int r : {0, 8})
            EXPECT_EQ(at(c, r), 0);
    // Symmetric about the centre.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(at(x, y), at(8 - x, y));
            // The mirror in x together with the swap of x and y also gives the mirror in y, so two
            // checks cover all the symmetries of the square.
            EXPECT_EQ(at(x, y), at(y, x));
        }
}

TEST(ZGeneralPixelMapSimilar, SoftCircleBlendsTowardsTheValueInsideItsRectangle)
{
    ZGeneralPixelMap m(12, 10, zpf_y8);
    m.fill((unsigned char)100);
    // Nine rows from (2, 1) put the centre at (6, 5). The rectangle reaches the last map row, so
    // in y only row 0 lies outside it.
    const ZIntRect rect(ZIntVector2(2, 1), 9, 9);
    m.soft_circle8(200, rect);
    EXPECT_EQ(int(m.inq_pixel(6, 5)[0]), 200);
    EXPECT_EQ(int(m.inq_pixel(6, 2)[0]), 150);  // (int)(0.5 * 100 + 0.5 * 200)
    EXPECT_EQ(int(m.inq_pixel(9, 5)[0]), 150);
    // Outside the rectangle nothing changes.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            if (x < 2 || x >= 11 || y < 1) {
                EXPECT_EQ(int(m.inq_pixel(x, y)[0]), 100) << x << "," << y;
            }
    // Darker value: the blend goes down.
    m.fill((unsigned char)100);
    m.soft_circle8(0, rect);
    EXPECT_EQ(int(m.inq_pixel(6, 5)[0]), 0);
    EXPECT_EQ(int(m.inq_pixel(6, 2)[0]), 50);
}

TEST(ZGeneralPixelMapSimilar, SoftCircleSixteenBitAndWideRectangles)
{
    ZGeneralPixelMap m(9, 9, zpf_y16);
    m.clear();
    m.soft_circle16(65535, ZIntRect(ZIntVector2(0, 0), 9, 9));
    EXPECT_EQ(imgtest::sample(m, 4, 4, 0), 65535u);
    EXPECT_EQ(imgtest::sample(m, 4, 1, 0), 32767u);
    EXPECT_EQ(imgtest::sample(m, 0, 0, 0), 0u);

    // A rectangle wider than tall keeps the centre at radius columns from
    // its left; the extra columns lie beyond the disc.
    ZGeneralPixelMap w(14, 5, zpf_y8);
    w.clear();
    w.soft_circle8(255, ZIntRect(ZIntVector2(0, 0), 14, 5));
    EXPECT_EQ(int(w.inq_pixel(2, 2)[0]), 255);
    for (int x = 5; x < 14; ++x)
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(int(w.inq_pixel(x, y)[0]), 0);

    // An even height: radius 5 in a 10-row rectangle, centre at offset 5.
    ZGeneralPixelMap e(10, 10, zpf_y8);
    e.clear();
    e.soft_circle8(255, ZIntRect(ZIntVector2(0, 0), 10, 10));
    EXPECT_EQ(int(e.inq_pixel(5, 5)[0]), 255);
    // The expected value repeats the formula in doubles on purpose: 1 - 4.0 / 5 falls just below
    // 0.2, so 255 times the weight is cut to 101 and a literal 102 would fail.
    EXPECT_EQ(int(e.inq_pixel(5, 9)[0]), int(255 * (2 * (1 - 4.0 / 5))));
    EXPECT_EQ(int(e.inq_pixel(5, 0)[0]), 0);
}

TEST(ZGeneralPixelMapSimilar, SoftCircleChecksItsRectangle)
{
    ZGeneralPixelMap m(8, 8, zpf_y8);
    scramble(m, 6);
    const std::vector<unsigned char> before = bytes_of(m);
    struct Case
    {
        const char* name;
        ZIntRect rect;
        int warnings;
    };
    // A rectangle reaching outside the map is reported and nothing is drawn, not even the part
    // inside. One row would give radius 1 / 2 = 0 and a division by it, so it is reported too.
    // Rectangles without area, including the one with y1 below y0, are skipped without a warning.
    const std::vector<Case> cases = {
        {"RightOutside", ZIntRect(ZIntVector2(2, 2), 7, 5), 1},
        {"TopOutside", ZIntRect(ZIntVector2(0, 4), 5, 5), 1},
        {"NegativeLeft", ZIntRect(ZIntVector2(-1, 0), 5, 5), 1},
        {"NegativeTop", ZIntRect(ZIntVector2(0, -3), 5, 5), 1},
        {"OneRow", ZIntRect(ZIntVector2(0, 0), 5, 1), 1},
        {"NoRows", ZIntRect(ZIntVector2(0, 0), 5, 0), 0},
        {"UpsideDown", ZIntRect(ZIntVector2(0, 5), ZIntVector2(5, 0)), 0},
        {"Null", ZIntRect(), 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        imgtest::WarnCapture warn;
        m.soft_circle8(255, c.rect);
        m.soft_circle8(0, c.rect);
        // The count is per call, and each case makes two calls, with a bright and a dark value, so
        // that a disc drawn by mistake could not hide in pixels already at that value.
        EXPECT_EQ(warn.count(), 2 * c.warnings);
        EXPECT_EQ(bytes_of(m), before);
    }
    // Formats the disc does not serve are left alone.
    imgtest::WarnCapture warn;
    m.soft_circle16(65535, ZIntRect(ZIntVector2(0, 0), 5, 5));
    ZGeneralPixelMap m16(8, 8, zpf_y16);
    scramble(m16, 9);
    const std::vector<unsigned char> before16 = bytes_of(m16);
    m16.soft_circle8(255, ZIntRect(ZIntVector2(0, 0), 5, 5));
    EXPECT_EQ(bytes_of(m), before);
    EXPECT_EQ(bytes_of(m16), before16);
    EXPECT_EQ(warn.count(), 0);
}

}  // namespace

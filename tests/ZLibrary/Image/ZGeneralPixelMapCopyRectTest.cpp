// Rectangle copies between maps: the clipping rule and the row conversions.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::Pic;
using imgtest::Px;
using imgtest::grey;
using imgtest::make_map;
using imgtest::matches;

namespace {

using imgtest::numbered;
using imgtest::rect;

using imgtest::filled;

// Converts one pixel from one format to another through copy_rect.
Px convert(zpixelformat_t from, Px in, zpixelformat_t to)
{
    ZGeneralPixelMap s = make_map(from, Pic{{in}});
    ZGeneralPixelMap d(1, 1, to);
    // Zeros have to be in place before the copy: for a pair of formats that is not converted
    // copy_rect leaves the destination alone, and the table recognises that outcome by samples of
    // 0.
    d.clear();
    d.copy_rect(&s, s.inq_irect(), ZIntVector2(0, 0), false);
    return imgtest::picture(d)[0][0];
}

}  // namespace

// ---- Conversions ------------------------------------------------------------

struct ConvCase
{
    zpixelformat_t from;
    Px in;
    zpixelformat_t to;
    Px out;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ConvCase, here the global one. Without it a failing case would be printed as a dump of bytes.
void PrintTo(ConvCase const& c, std::ostream* os)
{
    auto px = [os](Px const& p) {
        *os << '(';
        for (size_t i = 0; i < p.size(); ++i)
            *os << (i ? "," : "") << p[i];
        *os << ')';
    };
    *os << "format " << int(c.from) << ' ';
    px(c.in);
    *os << " -> format " << int(c.to) << ' ';
    px(c.out);
}

class CopyRectConversion : public ::testing::TestWithParam<ConvCase>
{
};

TEST_P(CopyRectConversion, OnePixel)
{
    ConvCase const& c = GetParam();
    EXPECT_EQ(c.out, convert(c.from, c.in, c.to));
}

// Blue 255 shows the two grey forms: 25 * 255 = 6375 is the 16-bit value as it stands, and 6375 >>
// 8 = 24 is the 8-bit one. White from 8-bit colour therefore ends at 256 * 255 = 65280, while
// 16-bit colour shifts its sum, 25 * 65535 >> 8 = 6399 for blue, and does reach 65535 for white.
// Between depths a sample goes up by the factor 257 (128 gives 32896) and comes down as its high
// byte (0x12FF gives 0x12), without rounding.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyRectConversion,
    ::testing::Values(
        // Colour to grey: (25 B + 154 G + 77 R) >> 8 and the 16-bit forms.
        ConvCase{zpf_bgra8, {255, 0, 0, 255}, zpf_y8, {24}},
        ConvCase{zpf_bgra8, {0, 255, 0, 255}, zpf_y8, {153}},
        ConvCase{zpf_bgra8, {0, 0, 255, 255}, zpf_y8, {76}},
        ConvCase{zpf_bgra8, {255, 255, 255, 0}, zpf_y8, {255}},
        ConvCase{zpf_bgra8, {255, 0, 0, 255}, zpf_y16, {6375}},
        ConvCase{zpf_bgra8, {0, 255, 0, 255}, zpf_y16, {39270}},
        ConvCase{zpf_bgra8, {0, 0, 255, 255}, zpf_y16, {19635}},
        ConvCase{zpf_bgra8, {255, 255, 255, 255}, zpf_y16, {65280}},
        ConvCase{zpf_bgra16, {65535, 0, 0, 1}, zpf_y8, {24}},
        ConvCase{zpf_bgra16, {0, 65535, 0, 1}, zpf_y8, {153}},
        ConvCase{zpf_bgra16, {65535, 65535, 65535, 0}, zpf_y8, {255}},
        ConvCase{zpf_bgra16, {65535, 0, 0, 1}, zpf_y16, {6399}},
        ConvCase{zpf_bgra16, {0, 0, 65535, 1}, zpf_y16, {19711}},
        ConvCase{zpf_bgra16, {65535, 65535, 65535, 1}, zpf_y16, {65535}},
        // Grey to grey.
        ConvCase{zpf_y16, {0x12FF}, zpf_y8, {0x12}},
        ConvCase{zpf_y8, {0x80}, zpf_y16, {0x8080}},
        ConvCase{zpf_y8, {255}, zpf_y16, {65535}},
        // Grey to colour: alpha full scale.
        ConvCase{zpf_y8, {0x42}, zpf_bgra8, {0x42, 0x42, 0x42, 255}},
        ConvCase{zpf_y8, {0x42}, zpf_bgra16, {0x4242, 0x4242, 0x4242, 65535}},
        ConvCase{zpf_y16, {0xABCD}, zpf_bgra8, {0xAB, 0xAB, 0xAB, 255}},
        ConvCase{zpf_y16, {0xABCD}, zpf_bgra16, {0xABCD, 0xABCD, 0xABCD, 65535}},
        // Colour depth, alpha included.
        ConvCase{zpf_bgra8, {1, 2, 3, 128}, zpf_bgra16, {257, 514, 771, 32896}},
        ConvCase{zpf_bgra16, {257, 0x12FF, 0xFF00, 32896}, zpf_bgra8, {1, 0x12, 0xFF, 128}},
        // Same format: bytes unchanged, the unused byte of bgrx8 too.
        ConvCase{zpf_bgrx8, {1, 2, 3, 4}, zpf_bgrx8, {1, 2, 3, 4}},
        ConvCase{zpf_rgb16, {0xBEEF}, zpf_rgb16, {0xBEEF}},
        ConvCase{zpf_bgrad, {1, 2, 3, 0xFFFFFFFFFFFFFFFFull}, zpf_bgrad,
                 {1, 2, 3, 0xFFFFFFFFFFFFFFFFull}},
        ConvCase{zpf_bgraf, {7, 8, 9, 10}, zpf_bgraf, {7, 8, 9, 10}},
        ConvCase{zpf_yf, {0x3F800000}, zpf_yf, {0x3F800000}},
        ConvCase{zpf_yd, {0x4000000000000000ull}, zpf_yd, {0x4000000000000000ull}},
        // Pairs that are not converted write nothing (destination stays 0).
        ConvCase{zpf_bgrx8, {1, 2, 3, 4}, zpf_bgra8, {0, 0, 0, 0}},
        ConvCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgrx8, {0, 0, 0, 0}},
        ConvCase{zpf_y8, {9}, zpf_rgb16, {0}},
        ConvCase{zpf_rgb16, {0xFFFF}, zpf_y16, {0}},
        ConvCase{zpf_yf, {0x3F800000}, zpf_yd, {0}},
        ConvCase{zpf_bgraf, {1, 2, 3, 4}, zpf_bgra8, {0, 0, 0, 0}},
        ConvCase{zpf_bgra16, {1, 2, 3, 4}, zpf_bgrad, {0, 0, 0, 0}}));

// Widening multiplies a sample by 257, which repeats the byte: 200 is 0xC8 and becomes 0xC8C8.
// Narrowing keeps the high byte, 0xC8 again, so an 8-bit value survives the round trip. The
// samples include both ends of the range and the two middle values, 127 and 128.
TEST(ZGeneralPixelMapCopyRect, EightToSixteenAndBackIsLossless)
{
    Pic p{{Px{0, 1, 127, 128}, Px{200, 254, 255, 3}}};
    ZGeneralPixelMap a = make_map(zpf_bgra8, p);
    ZGeneralPixelMap wide(a, zpf_bgra16);
    ZGeneralPixelMap back(wide, zpf_bgra8);
    EXPECT_TRUE(matches(back, p));
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{0, 1, 128, 255}}));
    ZGeneralPixelMap g16(g, zpf_y16);
    // The wide map is checked on its own, because an error that cancels out on the way back would
    // pass the round trip.
    EXPECT_TRUE(matches(g16, grey({{0, 257, 32896, 65535}})));
    ZGeneralPixelMap g8(g16, zpf_y8);
    EXPECT_TRUE(matches(g8, grey({{0, 1, 128, 255}})));
}

TEST(ZGeneralPixelMapCopyRect, ConversionCoversEveryPixelOfEveryRow)
{
    // A 5 x 3 colour map to grey: each pixel computed from its own source.
    Pic p;
    Pic expect;
    for (int r = 0; r < 3; ++r) {
        std::vector<Px> row, erow;
        for (int x = 0; x < 5; ++x) {
            unsigned b = 40 * x, g = 30 * r + 5, rd = 255 - 20 * x;
            row.push_back(Px{b, g, rd, 255});
            // The weights add up to 256, so the shifted sum cannot exceed 255. For x = 4 and r = 2
            // the samples are 160, 65 and 175: 4000 + 10010 + 13475 = 27485, and 27485 >> 8 = 107.
            erow.push_back(Px{(25 * b + 154 * g + 77 * rd) >> 8});
        }
        p.push_back(row);
        expect.push_back(erow);
    }
    ZGeneralPixelMap c = make_map(zpf_bgra8, p);
    ZGeneralPixelMap y(c, zpf_y8);
    EXPECT_TRUE(matches(y, expect));
}

// ---- Placement, clipping and flipping -------------------------------------------

TEST(ZGeneralPixelMapCopyRect, NegativeOffsetCutsLeadingRowsAndColumns)
{
    // numbered gives the pixel in column x and row y the value 10 * y + x + 1, with row 0 at the
    // bottom, so a copied value tells where it came from. Ten by ten ends at 100, which fits a
    // byte, and no value is 0, the content of the destination.
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(10, 10));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(10, 10, Px{0}));
    // The offset is where the lower left corner of the rectangle would land. At (-3, -4) three
    // columns and four rows fall outside, so source pixel (3, 4), value 44, is the one that
    // arrives at (0, 0).
    dst.copy_rect(&src, src.inq_irect(), ZIntVector2(-3, -4), false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            int expect = (x <= 6 && y <= 5) ? 10 * (y + 4) + (x + 3) + 1 : 0;
            EXPECT_EQ(expect, dst.inq_pixel(x, y)[0]) << x << "," << y;
        }
}

TEST(ZGeneralPixelMapCopyRect, RectangleIsPlacedAtTheOffset)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(4, 4));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(5, 3, Px{0}));
    // This rect takes left, bottom, right and top, the last two exclusive: columns 1 and 2, rows 2
    // and 3. Pixel (1, 2), value 22, lands on (2, 1); pictures list the top row first, so that is
    // the second line from below.
    dst.copy_rect(&src, rect(1, 2, 3, 4), ZIntVector2(2, 1), false);
    EXPECT_TRUE(matches(dst, grey({{0, 0, 32, 33, 0}, {0, 0, 22, 23, 0}, {0, 0, 0, 0, 0}})));
}

TEST(ZGeneralPixelMapCopyRect, RectangleReachingOutsideTheSourceIsCut)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(3, 3));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(4, 4, Px{0}));
    // Left and bottom edges outside: the offset moves with the cut.
    dst.copy_rect(&src, rect(-1, -2, 2, 2), ZIntVector2(0, 0), false);
    // One column and two rows are cut at the low edges, which leaves the rectangle (0, 0, 2, 2)
    // and the offset (1, 2). Had the offset stayed at (0, 0), value 1 would sit in the corner.
    EXPECT_TRUE(matches(dst, grey({{0, 11, 12, 0}, {0, 1, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})));
    ZGeneralPixelMap dst2 = make_map(zpf_y8, filled(4, 4, Px{0}));
    // Right and top edges outside.
    dst2.copy_rect(&src, rect(1, 1, 9, 9), ZIntVector2(0, 0), false);
    // Cutting the high edges to (1, 1, 3, 3) leaves the lower left corner in place, so the offset
    // does not move and 12 lands on (0, 0).
    EXPECT_TRUE(matches(dst2, grey({{0, 0, 0, 0}, {0, 0, 0, 0}, {22, 23, 0, 0}, {12, 13, 0, 0}})));
}

TEST(ZGeneralPixelMapCopyRect, DestinationEdgesCutTheCopy)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(4, 4));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(3, 3, Px{0}));
    dst.copy_rect(&src, src.inq_irect(), ZIntVector2(2, 1), false);
    EXPECT_TRUE(matches(dst, grey({{0, 0, 11}, {0, 0, 1}, {0, 0, 0}})));
}

TEST(ZGeneralPixelMapCopyRect, NothingLeftWritesNothing)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(3, 3));
    struct Case
    {
        ZIntRect r;
        ZIntVector2 off;
    } cases[] = {
        {rect(3, 0, 5, 2), ZIntVector2(0, 0)},     // right of the source
        {rect(0, 3, 2, 5), ZIntVector2(0, 0)},     // above the source
        {rect(-4, 0, -1, 2), ZIntVector2(0, 0)},   // left of the source
        {rect(0, 0, 3, 3), ZIntVector2(4, 0)},     // offset at the width
        {rect(0, 0, 3, 3), ZIntVector2(0, 4)},     // offset at the height
        {rect(0, 0, 3, 3), ZIntVector2(9, 9)},     // beyond both
        {rect(0, 0, 3, 3), ZIntVector2(-3, 0)},    // shifted off the left
        {rect(2, 2, 1, 1), ZIntVector2(0, 0)},     // reversed rectangle
        {rect(1, 1, 1, 2), ZIntVector2(0, 0)},     // no width
    };
    for (auto const& c : cases) {
        // The 3 x 3 source holds 1 to 3, 11 to 13 and 21 to 23, so a single pixel written over
        // these 7s would show.
        ZGeneralPixelMap dst = make_map(zpf_y8, filled(4, 4, Px{7}));
        dst.copy_rect(&src, c.r, c.off, false);
        EXPECT_TRUE(matches(dst, filled(4, 4, Px{7})));
    }
}

TEST(ZGeneralPixelMapCopyRect, EmptyFlagOfTheRectangleIsNotConsulted)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(2, 2));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 2, Px{0}));
    ZIntRect r = rect(0, 0, 2, 2);
    // Only the edges decide what is copied. The flag is set against edges that describe a full 2 x
    // 2 area, and the copy still takes place, so a caller that means an empty rectangle has to
    // make its edges empty.
    r.empty_flag = true;
    dst.copy_rect(&src, r, ZIntVector2(0, 0), false);
    EXPECT_TRUE(matches(dst, numbered(2, 2)));
}

TEST(ZGeneralPixelMapCopyRect, FlipReversesTheRows)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 4, Px{0}));
    dst.copy_rect(&src, src.inq_irect(), ZIntVector2(0, 0), true);
    EXPECT_TRUE(matches(dst, grey({{7, 8}, {5, 6}, {3, 4}, {1, 2}})));
    // Into a part of a larger map, converting on the way: source rows 1
    // (value 5) and 2 (value 3) land on destination rows 2 and 1.
    ZGeneralPixelMap big = make_map(zpf_bgra8, filled(3, 4, Px{0, 0, 0, 0}));
    // The flip happens among the rows that are copied, not across the whole destination: rows 1
    // and 2 trade places, while rows 0 and 3 and the other columns stay 0.
    big.copy_rect(&src, rect(0, 1, 1, 3), ZIntVector2(1, 1), true);
    EXPECT_TRUE(matches(big, Pic{{Px{0, 0, 0, 0}, Px{0, 0, 0, 0}, Px{0, 0, 0, 0}},
                                 {Px{0, 0, 0, 0}, Px{5, 5, 5, 255}, Px{0, 0, 0, 0}},
                                 {Px{0, 0, 0, 0}, Px{3, 3, 3, 255}, Px{0, 0, 0, 0}},
                                 {Px{0, 0, 0, 0}, Px{0, 0, 0, 0}, Px{0, 0, 0, 0}}}));
}

TEST(ZGeneralPixelMapCopyRect, WorksThroughForeignStridesAndLeavesPadding)
{
    std::vector<unsigned char> s_store, d_store;
    ZGeneralPixelMap src = imgtest::make_strided(zpf_bgra8, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}},
                                                                {Px{9, 10, 11, 12}, Px{13, 14, 15, 16}}},
                                                 s_store, 5);
    ZGeneralPixelMap dst = imgtest::make_strided(zpf_bgra16, filled(3, 2, Px{0, 0, 0, 0}), d_store,
                                                 3, 0xEE);
    // Source and destination differ in pixel size and in row padding, so the copy has to step
    // through each map by that map's own bytes_per_row. Steps of width times pixel size would go
    // wrong from the second row on.
    dst.copy_rect(&src, src.inq_irect(), ZIntVector2(1, 0), false);
    EXPECT_TRUE(matches(dst, Pic{{Px{0, 0, 0, 0}, Px{257, 514, 771, 1028}, Px{1285, 1542, 1799, 2056}},
                                 {Px{0, 0, 0, 0}, Px{2313, 2570, 2827, 3084},
                                  Px{3341, 3598, 3855, 4112}}}));
    // Three bgra16 pixels take 3 * 8 = 24 bytes, so the padding starts at byte 24. It was preset
    // to 0xEE and has to keep that value.
    for (int y = 0; y < 2; ++y)
        for (int i = 24; i < dst.bytes_per_row; ++i)
            EXPECT_EQ(0xEE, dst.inq_row(y)[i]);
}

TEST(ZGeneralPixelMapCopyRect, SubRectangleWrapsOnBothSides)
{
    ZGeneralPixelMap src_parent = make_map(zpf_y8, numbered(6, 6));
    ZGeneralPixelMap src(&src_parent, rect(2, 2, 5, 5));
    ZGeneralPixelMap dst_parent = make_map(zpf_y8, filled(6, 6, Px{0}));
    ZGeneralPixelMap dst(&dst_parent, rect(1, 1, 3, 4));
    // Source wrap 3 x 3, destination wrap 2 x 3: the copy is cut to 2 columns.
    dst.copy_rect(&src, src.inq_irect(), ZIntVector2(0, 0), false);
    // Looking at the parent and not at the wrap also shows that nothing outside columns 1 and 2
    // and rows 1 to 3 was written.
    EXPECT_TRUE(matches(dst_parent, grey({{0, 0, 0, 0, 0, 0},
                                          {0, 0, 0, 0, 0, 0},
                                          {0, 43, 44, 0, 0, 0},
                                          {0, 33, 34, 0, 0, 0},
                                          {0, 23, 24, 0, 0, 0},
                                          {0, 0, 0, 0, 0, 0}})));
}

TEST(ZGeneralPixelMapCopyRect, CopyKeepsTheDestinationsSizeAndFormat)
{
    ZGeneralPixelMap src = make_map(zpf_bgra8, filled(4, 4, Px{0, 255, 0, 255}));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 3, Px{1}));
    unsigned char* before = dst.data;
    // copy starts at (0, 0) and takes the area both maps share, here 2 x 3 of the 4 x 4 source.
    // Pure green becomes 154 * 255 >> 8 = 153. The destination keeps its buffer, so a pointer into
    // its data stays valid.
    dst.copy(&src);
    EXPECT_EQ(before, dst.data);
    EXPECT_EQ(2, dst.width);
    EXPECT_EQ(3, dst.height);
    EXPECT_EQ(zpf_y8, dst.pixelformat);
    EXPECT_TRUE(matches(dst, filled(2, 3, Px{153})));
    ZGeneralPixelMap small = make_map(zpf_y8, grey({{9}}));
    dst.copy(&small);
    EXPECT_TRUE(matches(dst, grey({{153, 153}, {153, 153}, {9, 153}})));
}

TEST(ZGeneralPixelMapCopyRect, CopyWithinOneBufferMovesLikeMemmove)
{
    // Upwards and to the right inside the same map.
    ZGeneralPixelMap m = make_map(zpf_y8, numbered(4, 4));
    // Row 0 goes to row 1, row 1 to row 2 and row 2 to row 3. Done in that order, row 1 would be
    // read after it was overwritten, and row 2 would end as 21, 11, 1, 2 instead of 21, 11, 12,
    // 13. The upper rows have to be moved first.
    m.copy_rect(&m, rect(0, 0, 3, 3), ZIntVector2(1, 1), false);
    EXPECT_TRUE(matches(m, grey({{31, 21, 22, 23}, {21, 11, 12, 13}, {11, 1, 2, 3}, {1, 2, 3, 4}})));
    // Downwards and to the left.
    ZGeneralPixelMap n = make_map(zpf_y8, numbered(4, 4));
    // Here the order has to be the opposite one: row 1 must reach row 0 before row 2 is written
    // over it. A copy with one fixed direction would pass only one of the two halves.
    n.copy_rect(&n, rect(1, 1, 4, 4), ZIntVector2(0, 0), false);
    EXPECT_TRUE(matches(n, grey({{31, 32, 33, 34}, {32, 33, 34, 24}, {22, 23, 24, 14}, {12, 13, 14, 4}})));
    // A map copied onto itself is unchanged.
    ZGeneralPixelMap o = make_map(zpf_bgra8, filled(3, 2, Px{1, 2, 3, 4}));
    o.copy(&o);
    EXPECT_TRUE(matches(o, filled(3, 2, Px{1, 2, 3, 4})));
}

TEST(ZGeneralPixelMapCopyRect, ZeroSizedMapsCopyNothing)
{
    ZGeneralPixelMap null_map;
    ZGeneralPixelMap zero(0, 5, zpf_bgra8);
    ZGeneralPixelMap m = make_map(zpf_y8, grey({{1, 2}}));
    m.copy(&null_map);
    m.copy(&zero);
    m.copy_rect(&zero, rect(0, 0, 5, 5), ZIntVector2(0, 0), true);
    EXPECT_TRUE(matches(m, grey({{1, 2}})));
    null_map.copy(&m);
    zero.copy(&m);
    // The source is 2 x 1, so the cut moves the offset from (-1, -1) to (4, 4), and a map without
    // any size has no room there. The null data pointer must not be touched on the way.
    null_map.copy_rect(&m, rect(-5, -5, 5, 5), ZIntVector2(-1, -1), false);
    EXPECT_EQ(nullptr, null_map.data);
    m.copy(nullptr);
    EXPECT_TRUE(matches(m, grey({{1, 2}})));
}

// ---- The clipping rule itself ----------------------------------------------------

struct ClipCase
{
    int sw, sh, dw, dh;
    ZIntRect r;
    ZIntVector2 off;
    // The source is clipped as if scaled by b / a, its size rounded down: 10 columns with a = 3
    // and b = 1 count as 3. A zero in either one makes the call return false.
    int a, b;
    bool ok;
    ZIntRect r_out;
    ZIntVector2 off_out;
};

void PrintTo(ClipCase const& c, std::ostream* os)
{
    *os << "src " << c.sw << "x" << c.sh << " dst " << c.dw << "x" << c.dh << " rect (" << c.r.x0
        << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1 << ") offset (" << c.off.x << ","
        << c.off.y << ") scale " << c.b << "/" << c.a;
}

class ClipCopyRect : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipCopyRect, RewritesRectangleAndOffset)
{
    ClipCase const& c = GetParam();
    imgtest::WarnCapture cap;
    ZGeneralPixelMap s(c.sw, c.sh, zpf_y8), d(c.dw, c.dh, zpf_y8);
    // clip_copy_rect rewrites its rectangle and offset in place, so it gets copies; the parameter
    // itself is const.
    ZIntRect r = c.r;
    ZIntVector2 off = c.off;
    bool ok = ZGeneralPixelMap::clip_copy_rect(&s, &d, r, off, c.a, c.b);
    ASSERT_EQ(c.ok, ok);
    if (ok) {
        EXPECT_EQ(c.r_out, r);
        EXPECT_FALSE(r.empty_flag);
        EXPECT_EQ(c.off_out, off);
    }
}

// In the second case the cut takes 2 columns and 1 row, and the offset grows from (1, 1) to (3,
// 2). In the third, a 5 x 5 destination entered at (1, 2) has room for 4 columns and 3 rows, so
// the rectangle ends at (6, 5). With a scale the rectangle is in scaled pixels: at 1/3 the source
// is 3 wide, so a left edge of 3 already leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Rule, ClipCopyRect,
    ::testing::Values(
        ClipCase{10, 10, 10, 10, rect(0, 0, 10, 10), ZIntVector2(-3, -4), 1, 1, true,
                 rect(3, 4, 10, 10), ZIntVector2(0, 0)},
        ClipCase{10, 10, 10, 10, rect(-2, -1, 4, 4), ZIntVector2(1, 1), 1, 1, true,
                 rect(0, 0, 4, 4), ZIntVector2(3, 2)},
        ClipCase{10, 10, 5, 5, rect(2, 2, 9, 9), ZIntVector2(1, 2), 1, 1, true,
                 rect(2, 2, 6, 5), ZIntVector2(1, 2)},
        ClipCase{10, 10, 10, 10, rect(0, 0, 10, 10), ZIntVector2(10, 0), 1, 1, false, {}, {}},
        ClipCase{10, 10, 10, 10, rect(10, 0, 12, 2), ZIntVector2(0, 0), 1, 1, false, {}, {}},
        // Scaled source: 10 x 6 source seen at 2/1 is 20 x 12, at 1/3 is 3 x 2.
        ClipCase{10, 6, 30, 30, rect(0, 0, 30, 30), ZIntVector2(0, 0), 1, 2, true,
                 rect(0, 0, 20, 12), ZIntVector2(0, 0)},
        ClipCase{10, 6, 30, 30, rect(0, 0, 30, 30), ZIntVector2(0, 0), 3, 1, true,
                 rect(0, 0, 3, 2), ZIntVector2(0, 0)},
        ClipCase{10, 6, 30, 30, rect(3, 0, 30, 30), ZIntVector2(0, 0), 3, 1, false, {}, {}},
        // A divisor of zero is refused rather than divided by.
        ClipCase{10, 6, 30, 30, rect(0, 0, 3, 3), ZIntVector2(0, 0), 0, 1, false, {}, {}}));

TEST(ZGeneralPixelMapCopyRect, ClipWithoutScaleIsReportedAndRefused)
{
    imgtest::WarnCapture cap;
    ZGeneralPixelMap s(2, 2, zpf_y8), d(2, 2, zpf_y8);
    ZIntRect r = rect(0, 0, 2, 2);
    ZIntVector2 off(0, 0);
    EXPECT_FALSE(ZGeneralPixelMap::clip_copy_rect(&s, &d, r, off, 1, 0));
    // The count is read before the call with a null source, so the test leaves open whether that
    // one is reported; it fixes only the false result.
    EXPECT_EQ(1, cap.count());
    EXPECT_FALSE(ZGeneralPixelMap::clip_copy_rect(nullptr, &d, r, off, 1, 1));
}

// ---- Random placements against a pixel-by-pixel reference ------------------------

namespace {

// The copy as the sum of its pixels: source pixel (sx, sy) of the rectangle
// that lies in the source goes to (ox + sx - left, oy + sy - top) when that
// lies in the destination; with flip the rows that take part are reversed.
void reference_copy(ZGeneralPixelMap const& src, ZGeneralPixelMap& dst, ZIntRect const& r,
                    ZIntVector2 const& off, bool flip)
{
    auto in_dst = [&](int x, int y) { return x >= 0 && y >= 0 && x < dst.width && y < dst.height; };
    // A first pass finds the lowest and highest source row with at least one pixel that lands in
    // the destination. The flip needs both, because it mirrors the rows that survive the clipping,
    // not the rows of the full rectangle. If no pixel lands, the start values stay, and the second
    // pass skips each pixel before using them.
    int row_lo = INT32_MAX, row_hi = INT32_MIN;
    for (int sy = std::max(r.y0, 0); sy < std::min(r.y1, src.height); ++sy)
        for (int sx = std::max(r.x0, 0); sx < std::min(r.x1, src.width); ++sx)
            if (in_dst(off.x + sx - r.x0, off.y + sy - r.y0)) {
                row_lo = std::min(row_lo, sy);
                row_hi = std::max(row_hi, sy);
            }
    for (int sy = std::max(r.y0, 0); sy < std::min(r.y1, src.height); ++sy)
        for (int sx = std::max(r.x0, 0); sx < std::min(r.x1, src.width); ++sx) {
            int dx = off.x + sx - r.x0;
            int dy = off.y + sy - r.y0;
            if (!in_dst(dx, dy))
                continue;
            // With rows 1 to 3 taking part, row 1 goes where row 3 would have gone and row 2
            // stays. The mirrored row lies in the same range, so it is inside the destination and
            // needs no second check.
            if (flip)
                dy = off.y + (row_lo + row_hi - sy) - r.y0;
            // Raw bytes are moved, so both maps must have the same format; the conversions are
            // left to the table above.
            std::memcpy(dst.inq_pixel(dx, dy), src.inq_pixel(sx, sy), size_t(src.bytes_per_pixel));
        }
}

}  // namespace

TEST(ZGeneralPixelMapCopyRect, RandomPlacementsMatchThePixelRule)
{
    // The seed is fixed, so a failing round comes up again when the same program is run once more.
    uint32_t seed = 2024;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat with short periods, so they are shifted
        // out before the remainder is taken. The result lies between lo and hi, both included, and
        // lo must not exceed hi.
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (int round = 0; round < 3000; ++round) {
        zpixelformat_t f = (round % 3 == 0) ? zpf_y8 : (round % 3 == 1) ? zpf_bgra8 : zpf_bgra16;
        int sw = next(0, 6), sh = next(0, 6), dw = next(0, 6), dh = next(0, 6);
        Pic sp, dp;
        int n = f == zpf_y8 ? 1 : 4;
        for (int y = 0; y < sh; ++y) {
            std::vector<Px> row;
            for (int x = 0; x < sw; ++x) {
                Px px;
                // Source samples start at 1 while the destination is filled with 0, so a pixel
                // that was wrongly left out cannot look like a copied one.
                for (int i = 0; i < n; ++i)
                    px.push_back(uint64_t(next(1, 250)));
                row.push_back(px);
            }
            sp.push_back(row);
        }
        for (int y = 0; y < dh; ++y)
            dp.push_back(std::vector<Px>(size_t(dw), Px(size_t(n), 0)));
        std::vector<unsigned char> s_store, d_store;
        ZGeneralPixelMap src = imgtest::make_strided(f, sp, s_store, next(0, 5));
        ZGeneralPixelMap dst = imgtest::make_strided(f, dp, d_store, next(0, 5), 0xEE);
        ZGeneralPixelMap expect = make_map(f, dp);
        // The edges are drawn independently, so left may exceed right and bottom may exceed top.
        // Both sides have to treat such a rectangle as empty; in the reference the loops then do
        // not run.
        ZIntRect r = rect(next(-3, 8), next(-3, 8), next(-3, 9), next(-3, 9));
        ZIntVector2 off(next(-5, 7), next(-5, 7));
        bool flip = next(0, 1) == 1;
        reference_copy(src, expect, r, off, flip);
        dst.copy_rect(&src, r, off, flip);
        ASSERT_TRUE(matches(dst, imgtest::picture(expect)))
            << "round " << round << " rect (" << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1
            << ") offset (" << off.x << "," << off.y << ") flip " << flip;
        for (int y = 0; y < dst.height; ++y)
            for (int i = dst.inq_row_bytes(); i < dst.bytes_per_row; ++i)
                ASSERT_EQ(0xEE, dst.inq_row(y)[i]) << "padding written, round " << round;
    }
}

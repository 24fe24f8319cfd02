// Region, channel and scaled copies of the general pixel map.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cstring>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::Pic;
using imgtest::Px;
using imgtest::WarnCapture;
using imgtest::grey;
using imgtest::make_map;
using imgtest::make_strided;
using imgtest::matches;
using imgtest::picture;
using imgtest::sample;
using imgtest::set_sample;

namespace {

using imgtest::numbered;
using imgtest::rect;

using imgtest::filled;

// Value of map position (x, y), sample i, in a picture.
uint64_t at(Pic const& p, int x, int y, int i = 0)
{
    // Pictures list the top row first, map row 0 is the bottom one. With three rows, y = 0 reads
    // p[2] and y = 2 reads p[0]. There is no range check, and a y beyond the last row would wrap
    // the unsigned index to a huge value.
    return p[p.size() - 1 - size_t(y)][size_t(x)][size_t(i)];
}
void put(Pic& p, int x, int y, Px v)
{
    // The whole pixel is replaced, so v must carry all samples of the format, including those that
    // should stay as they were.
    p[p.size() - 1 - size_t(y)][size_t(x)] = v;
}

// Storage must be the vector the map was built on, and pad the fill byte it was built with. A byte
// changed to the same value as the fill would go unnoticed.
bool padding_intact(std::vector<unsigned char> const& storage, ZGeneralPixelMap const& m,
                    unsigned char pad = 0xEE)
{
    // The bytes from here up to bytes_per_row belong to no pixel. For a map without padding the
    // inner loop does not run, and the last byte is the only one checked.
    int row = m.width * m.bytes_per_pixel;
    for (int y = 0; y < m.height; ++y)
        for (int b = row; b < m.bytes_per_row; ++b)
            if (storage[size_t(y) * size_t(m.bytes_per_row) + size_t(b)] != pad)
                return false;
    return storage.back() == pad;
}

}  // namespace

// ---- Copy inside one map -------------------------------------------------------------

struct InMapCase
{
    // The upper bounds x1 and y1 are exclusive, and off is where the corner (x0, y0) goes. Both
    // are given before any clipping.
    ZIntRect r;
    ZIntVector2 off;
};

void PrintTo(InMapCase const& c, std::ostream* os)
{
    *os << "rect (" << c.r.x0 << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1 << ") to ("
        << c.off.x << "," << c.off.y << ")";
}

class CopyInsideMap : public ::testing::TestWithParam<InMapCase>
{
};

// The result must be the former content of the (clipped) area at the new
// place, whatever the overlap: compare with a copy taken before.
TEST_P(CopyInsideMap, MovesTheFormerContent)
{
    // The expected picture is built pixel by pixel without looking at the overlap, so the table
    // can add any rectangle and offset without a hand-made result.
    InMapCase const& c = GetParam();
    const int w = 8, h = 7;
    Pic before = numbered(w, h);
    ZGeneralPixelMap m = make_map(zpf_y8, before);
    m.copy_rect(c.r, c.off);
    // Values are read from before and written to expect, so a pixel already replaced is never used
    // as a source.
    Pic expect = before;
    for (int y = c.r.y0; y < c.r.y1; ++y)
        for (int x = c.r.x0; x < c.r.x1; ++x) {
            int dx = c.off.x + x - c.r.x0, dy = c.off.y + y - c.r.y0;
            // A pixel moves only if both its old and its new place lie in the map. Cutting the
            // source must not shift the rest: for the rectangle from (-3, -2) placed at (4, 4),
            // pixel (0, 0) lands on (4 + 3, 4 + 2) = (7, 6), and it is the only one that fits.
            if (x >= 0 && y >= 0 && x < w && y < h && dx >= 0 && dy >= 0 && dx < w && dy < h)
                put(expect, dx, dy, Px{at(before, x, y)});
        }
    EXPECT_TRUE(matches(m, expect));
}

// The overlapping cases differ in direction because the walk must suit it. Moving (1,1)-(5,5) to
// (2,2) from the low end would overwrite (2,2) before it was read, so (3,3) would receive the
// value of (1,1). Moving the same area to (0,0) has the reverse problem when walked from the high
// end.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyInsideMap,
    ::testing::Values(InMapCase{rect(1, 1, 5, 5), ZIntVector2(2, 2)},   // right and up
                      InMapCase{rect(1, 1, 5, 5), ZIntVector2(0, 0)},   // left and down
                      InMapCase{rect(1, 2, 5, 6), ZIntVector2(2, 1)},   // right, down
                      InMapCase{rect(2, 1, 6, 5), ZIntVector2(1, 2)},   // left, up
                      InMapCase{rect(0, 0, 8, 6), ZIntVector2(0, 1)},   // whole rows up
                      InMapCase{rect(0, 0, 7, 7), ZIntVector2(1, 0)},   // whole columns right
                      InMapCase{rect(2, 2, 4, 4), ZIntVector2(2, 2)},   // onto itself
                      InMapCase{rect(0, 0, 4, 4), ZIntVector2(6, 5)},   // cut at the far edges
                      InMapCase{rect(3, 3, 8, 7), ZIntVector2(-2, -1)}, // cut at the near edges
                      InMapCase{rect(-3, -2, 3, 3), ZIntVector2(4, 4)}, // rect outside the map
                      InMapCase{rect(0, 0, 3, 3), ZIntVector2(9, 0)})); // nowhere to go

TEST(ZGeneralPixelMapCopy, InsideMapWorksOnColourAndStridedMaps)
{
    std::vector<unsigned char> store;
    Pic before = numbered(6, 5, 4);
    ZGeneralPixelMap m = make_strided(zpf_bgra8, before, store);
    // The shift by one pixel is four bytes here, and source and destination overlap both within
    // rows and between them. The padding must survive as well, so rows cannot be moved as one
    // block.
    m.copy_rect(rect(0, 0, 4, 4), ZIntVector2(1, 1));
    Pic expect = before;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            put(expect, x + 1, y + 1,
                Px{at(before, x, y, 0), at(before, x, y, 1), at(before, x, y, 2), at(before, x, y, 3)});
    EXPECT_TRUE(matches(m, expect));
    EXPECT_TRUE(padding_intact(store, m));
}

// ---- Whole-map copies ----------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, CopyOffsetWithNegativeOffsetCutsLeadingRowsAndColumns)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(10, 10));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(10, 10, Px{0}));
    dst.copy_offset(&src, ZIntVector2(-3, -2));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // In this 10 x 10 picture position (x, y) holds 10 * y + x + 1. Destination (0, 0)
            // takes source (3, 2), which is 24, and (6, 7) takes the last pixel, 100. The three
            // columns and two rows beyond that have no source and keep their 0.
            int expect = (x <= 6 && y <= 7) ? 10 * (y + 2) + (x + 3) + 1 : 0;
            EXPECT_EQ(expect, dst.inq_pixel(x, y)[0]) << x << "," << y;
        }
}

TEST(ZGeneralPixelMapCopy, CopyOffsetConvertsAndCutsAtTheFarEdge)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{1, 2}, {3, 4}}));
    ZGeneralPixelMap dst = make_map(zpf_y16, filled(3, 3, Px{0}));
    // Widening multiplies by 257, so 1 becomes 257 and 255 would become 65535, the full range.
    // Source column 1 would land on column 3, outside the 3 x 3 map.
    dst.copy_offset(&src, ZIntVector2(2, 1));
    // Only source column 0 fits; rows 0 and 1 land on rows 1 and 2.
    EXPECT_TRUE(matches(dst, grey({{0, 0, 257}, {0, 0, 3 * 257}, {0, 0, 0}})));
}

TEST(ZGeneralPixelMapCopy, CopyAndInvertReversesTheRows)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{1, 2}, {3, 4}, {5, 6}}));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 3, Px{0}));
    // Source row y goes to row 2 - y, so the bottom row (5, 6) ends up on top.
    dst.copy_and_invert(&src);
    EXPECT_TRUE(matches(dst, grey({{5, 6}, {3, 4}, {1, 2}})));
    // A taller destination: the reversed source occupies rows 0-2.
    ZGeneralPixelMap tall = make_map(zpf_y8, filled(2, 4, Px{9}));
    // The reversal follows the source's height, not the destination's. The extra top row is not
    // written and keeps its 9s.
    tall.copy_and_invert(&src);
    EXPECT_TRUE(matches(tall, grey({{9, 9}, {5, 6}, {3, 4}, {1, 2}})));
}

// ---- Swap ---------------------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, SwapRectExchangesTheAreas)
{
    Pic pa = numbered(4, 3, 1, 100);
    Pic pb = numbered(5, 4, 1, 0);
    ZGeneralPixelMap a = make_map(zpf_y8, pa);
    ZGeneralPixelMap b = make_map(zpf_y8, pb);
    // Rect of a (1,0)-(3,2) with b's area at (2,1).
    b.swap_rect(&a, rect(1, 0, 3, 2), ZIntVector2(2, 1));
    // Both results are built from the untouched pa and pb. Reading from ea or eb would return
    // values that have already been exchanged.
    Pic ea = pa, eb = pb;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            put(ea, 1 + x, y, Px{at(pb, 2 + x, 1 + y)});
            put(eb, 2 + x, 1 + y, Px{at(pa, 1 + x, y)});
        }
    EXPECT_TRUE(matches(a, ea));
    EXPECT_TRUE(matches(b, eb));
}

TEST(ZGeneralPixelMapCopy, SwapRectIsClippedAndNeedsOneFormat)
{
    Pic pa = numbered(3, 3, 1, 100);
    Pic pb = numbered(3, 3, 1, 0);
    ZGeneralPixelMap a = make_map(zpf_y8, pa);
    ZGeneralPixelMap b = make_map(zpf_y8, pb);
    // The clipping has to hold on both sides: of the nine pixels named in a, only (0, 0) has a
    // partner, (2, 2) in b. The other eight must stay although they lie inside the rectangle.
    b.swap_rect(&a, rect(0, 0, 3, 3), ZIntVector2(2, 2));  // only one pixel overlaps
    Pic ea = pa, eb = pb;
    put(ea, 0, 0, Px{at(pb, 2, 2)});
    put(eb, 2, 2, Px{at(pa, 0, 0)});
    EXPECT_TRUE(matches(a, ea));
    EXPECT_TRUE(matches(b, eb));

    ZGeneralPixelMap c = make_map(zpf_y16, pa);
    ZGeneralPixelMap d = make_map(zpf_y8, pb);
    // One map has two bytes per pixel and the other has one, so a raw exchange is impossible. Both
    // maps must come through unchanged, not just the one called.
    d.swap_rect(&c, rect(0, 0, 3, 3), ZIntVector2(0, 0));
    EXPECT_TRUE(matches(c, pa));
    EXPECT_TRUE(matches(d, pb));
}

TEST(ZGeneralPixelMapCopy, SwapRectOnSixteenBitStridedWraps)
{
    std::vector<unsigned char> sa, sb;
    Pic pa = numbered(3, 2, 4, 1000);
    Pic pb = numbered(3, 2, 4, 5000);
    // The strides differ, so each map has to be walked with its own row step. Swapping whole rows
    // including the padding would be caught by the two checks at the end.
    ZGeneralPixelMap a = make_strided(zpf_bgra16, pa, sa, 5);
    ZGeneralPixelMap b = make_strided(zpf_bgra16, pb, sb, 3);
    b.swap_rect(&a, a.inq_irect(), ZIntVector2(0, 0));
    EXPECT_TRUE(matches(a, pb));
    EXPECT_TRUE(matches(b, pa));
    EXPECT_TRUE(padding_intact(sa, a));
    EXPECT_TRUE(padding_intact(sb, b));
}

// ---- One channel ---------------------------------------------------------------------

struct OneChanCase
{
    // A channel number is the index of a sample within the pixel, from 0 to 3, in the order in
    // which the pictures list them.
    zpixelformat_t format;
    int chan;
    std::vector<bool> copied;  // which of the four samples take the source's
};

void PrintTo(OneChanCase const& c, std::ostream* os)
{
    *os << "format " << int(c.format) << " chan " << c.chan;
}

class CopyOneChannel : public ::testing::TestWithParam<OneChanCase>
{
};

TEST_P(CopyOneChannel, CopiesOnlyThatChannel)
{
    OneChanCase const& c = GetParam();
    Pic ps = numbered(3, 3, 4, 1);
    Pic pd = filled(3, 3, Px{7, 7, 7, 7});
    ZGeneralPixelMap src = make_map(c.format, ps);
    ZGeneralPixelMap dst = make_map(c.format, pd);
    // Destination (0, 0) takes its channel from source (1, 1). Column 2 and row 2 lie outside the
    // 2 x 2 area and must keep all their 7s.
    dst.copy_rect_one_chan(&src, rect(1, 1, 3, 3), ZIntVector2(0, 0), c.chan);
    Pic expect = pd;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            Px px{7, 7, 7, 7};
            for (int i = 0; i < 4; ++i)
                if (c.copied[size_t(i)])
                    px[size_t(i)] = at(ps, x + 1, y + 1, i);
            put(expect, x, y, px);
        }
    EXPECT_TRUE(matches(dst, expect));
}

// The pair in zpf_bgrx8 is one-sided: channel 2 brings the fourth byte along, but channel 3 does
// not touch red. The floating-point formats leave the destination as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyOneChannel,
    ::testing::Values(OneChanCase{zpf_bgra8, 0, {true, false, false, false}},
                      OneChanCase{zpf_bgra8, 3, {false, false, false, true}},
                      OneChanCase{zpf_bgra16, 1, {false, true, false, false}},
                      OneChanCase{zpf_bgra16, 3, {false, false, false, true}},
                      OneChanCase{zpf_bgrx8, 1, {false, true, false, false}},
                      // Red and the fourth byte go together.
                      OneChanCase{zpf_bgrx8, 2, {false, false, true, true}},
                      OneChanCase{zpf_bgrx8, 3, {false, false, false, true}},
                      // Formats without addressable channels: nothing.
                      OneChanCase{zpf_bgraf, 0, {false, false, false, false}},
                      OneChanCase{zpf_bgrad, 2, {false, false, false, false}}));

TEST(ZGeneralPixelMapCopy, OneChannelIgnoresGreyAndRejectsOtherLayouts)
{
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{1, 2}}));
    ZGeneralPixelMap g2 = make_map(zpf_y8, grey({{5, 6}}));
    g2.copy_rect_one_chan(&g, g.inq_irect(), ZIntVector2(0, 0), 0);
    EXPECT_TRUE(matches(g2, grey({{5, 6}})));

    // The capture begins after the grey pair, so the count of 2 covers the mismatched layouts and
    // the channel number 4, which is one past the last.
    WarnCapture w;
    Pic pd = filled(2, 1, Px{7, 7, 7, 7});
    ZGeneralPixelMap dst = make_map(zpf_bgra8, pd);
    // A one-byte source would be read past its pixels.
    dst.copy_rect_one_chan(&g, g.inq_irect(), ZIntVector2(0, 0), 3);
    EXPECT_TRUE(matches(dst, pd));
    ZGeneralPixelMap src = make_map(zpf_bgra8, filled(2, 1, Px{1, 2, 3, 4}));
    dst.copy_rect_one_chan(&src, src.inq_irect(), ZIntVector2(0, 0), 4);
    EXPECT_TRUE(matches(dst, pd));
    EXPECT_EQ(2, w.count());
}

// ---- Integer scaling --------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, ScaleDownTakesTheTopLeftSampleOfEachBlock)
{
    struct Case
    {
        zpixelformat_t f;
        uint64_t base;
    } cases[] = {{zpf_y8, 0}, {zpf_y16, 40000}};
    for (auto const& c : cases) {
        // Integer division drops what does not fill a block: 7 / 2 = 3, so source column 6 is
        // never sampled. The rectangle of 9 x 9 passed below is cut to these 3 x 3 blocks.
        Pic ps = numbered(7, 6, 1, c.base);  // shrunk by 2: 3 x 3
        ZGeneralPixelMap src = make_map(c.f, ps);
        ZGeneralPixelMap dst = make_map(c.f, filled(4, 4, Px{0}));
        dst.copy_rect_scale_down(&src, rect(0, 0, 9, 9), ZIntVector2(1, 0), 2);
        Pic expect = filled(4, 4, Px{0});
        // Block (j, i) is represented by the pixel with its lowest x and lowest y, (2 * j, 2 * i),
        // not by an average. Column 0 and row 3 of the destination lie outside the placed area and
        // stay 0.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                put(expect, 1 + j, i, Px{at(ps, 2 * j, 2 * i)});
        EXPECT_TRUE(matches(dst, expect)) << "format " << c.f;
    }
}

TEST(ZGeneralPixelMapCopy, ScaleDownRectangleIsInShrunkCoordinates)
{
    Pic ps = numbered(9, 9);
    ZGeneralPixelMap src = make_map(zpf_y8, ps);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 2, Px{0}));
    // Shrunk by 3 the source is 3 x 3; rect (1, 1)-(3, 3) samples (3, 3),
    // (6, 3), (3, 6), (6, 6).
    dst.copy_rect_scale_down(&src, rect(1, 1, 3, 3), ZIntVector2(0, 0), 3);
    EXPECT_TRUE(matches(dst, grey({{at(ps, 3, 6), at(ps, 6, 6)}, {at(ps, 3, 3), at(ps, 6, 3)}})));
    // With a negative offset the leading block row and column are cut.
    ZGeneralPixelMap dst2 = make_map(zpf_y8, filled(2, 2, Px{0}));
    // The offset counts destination pixels, so -1 drops one block, or three source pixels, on each
    // axis. Block (1, 1) then lands on (0, 0), which gives the same picture as the rectangle
    // starting at (1, 1) above.
    dst2.copy_rect_scale_down(&src, rect(0, 0, 3, 3), ZIntVector2(-1, -1), 3);
    EXPECT_TRUE(matches(dst2, grey({{at(ps, 3, 6), at(ps, 6, 6)}, {at(ps, 3, 3), at(ps, 6, 3)}})));
}

TEST(ZGeneralPixelMapCopy, ScaleDownIntoColour)
{
    Pic ps = {{Px{0x1234, 0xABCD, 0xFF00, 0x0101}, Px{1, 2, 3, 4}},
              {Px{0x5600, 0x7800, 0x9A00, 0xBC00}, Px{5, 6, 7, 8}}};
    ZGeneralPixelMap src16 = make_map(zpf_bgra16, ps);
    ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(1, 1, Px{9, 9, 9, 77}));
    // Reducing 16 bits to 8 takes the high byte, 0x5600 to 0x56, and leaves the destination's
    // alpha at 77 although the source has 0xBC00 there.
    dst.copy_rect_scale_down(&src16, rect(0, 0, 1, 1), ZIntVector2(0, 0), 2);
    // Map pixel (0, 0) is the bottom-left; its high bytes, alpha kept.
    EXPECT_TRUE(matches(dst, Pic{{Px{0x56, 0x78, 0x9A, 77}}}));

    ZGeneralPixelMap src8 = make_map(zpf_bgra8, Pic{{Px{1, 2, 3, 4}, Px{0, 0, 0, 0}},
                                                     {Px{5, 6, 7, 8}, Px{0, 0, 0, 0}}});
    // With equal 8-bit layouts the whole pixel is copied, so alpha becomes 8 this time. The
    // destination still holds the result of the step before.
    dst.copy_rect_scale_down(&src8, rect(0, 0, 1, 1), ZIntVector2(0, 0), 2);
    EXPECT_TRUE(matches(dst, Pic{{Px{5, 6, 7, 8}}}));

    // A grey source is not copied into colour, without a word.
    WarnCapture w;
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{1, 1}, {1, 1}}));
    dst.copy_rect_scale_down(&g, rect(0, 0, 1, 1), ZIntVector2(0, 0), 2);
    EXPECT_TRUE(matches(dst, Pic{{Px{5, 6, 7, 8}}}));
    EXPECT_EQ(0, w.count());
}

TEST(ZGeneralPixelMapCopy, ScaleDownWarnsForUnsupportedFormats)
{
    for (zpixelformat_t f : {zpf_rgb16, zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad}) {
        // A new capture for each format starts the count at zero, so one format's warning cannot
        // stand in for another's.
        WarnCapture w;
        Pic p = filled(2, 2, Px(size_t(imgtest::sample_count(f)), 3));
        ZGeneralPixelMap src = make_map(f, p);
        Pic pd = filled(1, 1, Px(size_t(imgtest::sample_count(f)), 0));
        ZGeneralPixelMap dst = make_map(f, pd);
        dst.copy_rect_scale_down(&src, rect(0, 0, 1, 1), ZIntVector2(0, 0), 2);
        EXPECT_TRUE(matches(dst, pd)) << "format " << f;
        // A fatal check is needed here because the lines below index the first report, which does
        // not exist if nothing was captured.
        ASSERT_EQ(1, w.count()) << "format " << f;
        EXPECT_EQ("pixel format not supported", w.reports[0].text);
        EXPECT_EQ("ZGeneralPixelMap", w.reports[0].source);
    }
}

TEST(ZGeneralPixelMapCopy, ScaleUpRunsStartAtTheFirstColumnAndRow)
{
    Pic ps = numbered(3, 3);
    ZGeneralPixelMap src = make_map(zpf_y8, ps);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(6, 5, Px{0}));
    // Enlarged by 3 the source is 9 x 9; rect starts at (1, 2).
    dst.copy_rect_scale_up(&src, rect(1, 2, 7, 7), ZIntVector2(0, 0), 3);
    Pic expect = filled(6, 5, Px{0});
    // The start and the step are divided separately: 1 / 3 and 2 / 3 are both 0, so the source
    // column is j / 3 and the first run is three columns long. Dividing the sum, (1 + j) / 3,
    // would end the first run after two columns.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 6; ++j)
            put(expect, j, i, Px{at(ps, 1 / 3 + j / 3, 2 / 3 + i / 3)});
    EXPECT_TRUE(matches(dst, expect));
    // The first three columns are equal.
    EXPECT_EQ(dst.inq_pixel(0, 0)[0], dst.inq_pixel(2, 0)[0]);
    EXPECT_NE(dst.inq_pixel(2, 0)[0], dst.inq_pixel(3, 0)[0]);
}

TEST(ZGeneralPixelMapCopy, ScaleUpSixteenBitAndClipped)
{
    Pic ps = grey({{60000, 2}, {3, 40000}});
    ZGeneralPixelMap src = make_map(zpf_y16, ps);
    ZGeneralPixelMap dst = make_map(zpf_y16, filled(3, 3, Px{0}));
    // 4 x 4 enlarged source, placed at (1, 1): cut to 2 x 2.
    dst.copy_rect_scale_up(&src, rect(0, 0, 4, 4), ZIntVector2(1, 1), 2);
    EXPECT_TRUE(matches(dst, grey({{0, 3, 3}, {0, 3, 3}, {0, 0, 0}})));
}

TEST(ZGeneralPixelMapCopy, ScaleUpWarnsForColour)
{
    WarnCapture w;
    Pic p = filled(2, 2, Px{1, 2, 3, 4});
    ZGeneralPixelMap src = make_map(zpf_bgra8, p);
    Pic pd = filled(4, 4, Px{0, 0, 0, 0});
    ZGeneralPixelMap dst = make_map(zpf_bgra8, pd);
    // Unlike copy_rect_scale_down, which accepts this colour format, enlarging refuses it with a
    // warning and leaves the destination alone.
    dst.copy_rect_scale_up(&src, rect(0, 0, 4, 4), ZIntVector2(0, 0), 2);
    EXPECT_TRUE(matches(dst, pd));
    ASSERT_EQ(1, w.count());
    EXPECT_EQ("pixel format not supported", w.reports[0].text);
}

TEST(ZGeneralPixelMapCopy, ScaleFactorBelowOneCopiesNothing)
{
    WarnCapture w;
    Pic ps = numbered(2, 2);
    ZGeneralPixelMap src = make_map(zpf_y8, ps);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 2, Px{0}));
    // Enlarged coordinates are divided by the factor, so 0 has no meaning there. Both 0 and -1 are
    // refused before anything is written, with one warning each.
    dst.copy_rect_scale_up(&src, rect(0, 0, 2, 2), ZIntVector2(0, 0), 0);
    dst.copy_rect_scale_down(&src, rect(0, 0, 2, 2), ZIntVector2(0, 0), -1);
    EXPECT_TRUE(matches(dst, filled(2, 2, Px{0})));
    EXPECT_EQ(2, w.count());
}

// ---- Channel extraction and insertion -------------------------------------------

TEST(ZGeneralPixelMapCopy, ChannelExtraction)
{
    Pic p8 = numbered(3, 2, 4);
    for (zpixelformat_t sf : {zpf_bgra8, zpf_bgrx8})
        for (int chan = 0; chan < 4; ++chan) {
            ZGeneralPixelMap src = make_map(sf, p8);
            ZGeneralPixelMap dst = make_map(zpf_y8, filled(3, 2, Px{0}));
            // The direction follows from the formats: a grey map called with a colour source
            // receives one channel, while a colour map called with a grey source has one channel
            // replaced.
            dst.copy_channel_from(&src, chan);
            Pic expect = filled(3, 2, Px{0});
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    put(expect, x, y, Px{at(p8, x, y, chan)});
            EXPECT_TRUE(matches(dst, expect)) << sf << " chan " << chan;
        }
    Pic p16 = numbered(3, 2, 4, 30000);
    ZGeneralPixelMap src16 = make_map(zpf_bgra16, p16);
    ZGeneralPixelMap dst16 = make_map(zpf_y16, filled(3, 2, Px{0}));
    dst16.copy_channel_from(&src16, 2);
    Pic expect16 = filled(3, 2, Px{0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            put(expect16, x, y, Px{at(p16, x, y, 2)});
    EXPECT_TRUE(matches(dst16, expect16));
}

TEST(ZGeneralPixelMapCopy, ChannelInsertion)
{
    // The grey values go into the chosen sample unchanged, since both sides have the same depth.
    // The three other samples must keep their old values, which is why they differ from each
    // other.
    Pic g = numbered(3, 2, 1, 40);
    ZGeneralPixelMap src8 = make_map(zpf_y8, g);
    ZGeneralPixelMap dst8 = make_map(zpf_bgra8, filled(3, 2, Px{1, 2, 3, 4}));
    dst8.copy_channel_from(&src8, 1);
    Pic expect8 = filled(3, 2, Px{1, 2, 3, 4});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            put(expect8, x, y, Px{1, at(g, x, y), 3, 4});
    EXPECT_TRUE(matches(dst8, expect8));

    Pic g16 = numbered(3, 2, 1, 50000);
    ZGeneralPixelMap src16 = make_map(zpf_y16, g16);
    ZGeneralPixelMap dst16 = make_map(zpf_bgra16, filled(3, 2, Px{1, 2, 3, 4}));
    dst16.copy_channel_from(&src16, 3);
    Pic expect16 = filled(3, 2, Px{1, 2, 3, 4});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            put(expect16, x, y, Px{1, 2, 3, at(g16, x, y)});
    EXPECT_TRUE(matches(dst16, expect16));
}

TEST(ZGeneralPixelMapCopy, ChannelCopyChecksSourceSizeLayoutAndChannel)
{
    WarnCapture w;
    Pic pd = filled(3, 3, Px{0});
    ZGeneralPixelMap dst = make_map(zpf_y8, pd);
    ZGeneralPixelMap small = make_map(zpf_bgra8, filled(3, 2, Px{9, 9, 9, 9}));
    // The source is one row short; the next two calls fail for the pair of grey maps and for
    // channel 5. The 9s in all three sources would show up in the zero-filled destination if
    // anything were copied.
    dst.copy_channel_from(&small, 0);
    ZGeneralPixelMap grey8 = make_map(zpf_y8, filled(3, 3, Px{9}));
    dst.copy_channel_from(&grey8, 0);
    ZGeneralPixelMap right = make_map(zpf_bgra8, filled(3, 3, Px{9, 9, 9, 9}));
    dst.copy_channel_from(&right, 5);
    EXPECT_TRUE(matches(dst, pd));
    EXPECT_EQ(3, w.count());
    // A larger source is fine: the map's own area is read.
    ZGeneralPixelMap large = make_map(zpf_bgra8, filled(5, 4, Px{1, 2, 3, 4}));
    dst.copy_channel_from(&large, 2);
    EXPECT_TRUE(matches(dst, filled(3, 3, Px{3})));
    EXPECT_EQ(3, w.count());
}

TEST(ZGeneralPixelMapCopy, ChannelInsertionInsideARectangleIsCut)
{
    Pic g = numbered(3, 3, 1, 100);
    ZGeneralPixelMap src = make_map(zpf_y8, g);
    ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(4, 4, Px{0, 0, 0, 0}));
    // The rectangle is cut by both maps: the 4 x 4 destination limits it to columns 1 to 3 and
    // rows 0 to 1, and the 3 x 3 source then removes column 3. Source pixels are read at the same
    // coordinates as they are written, not counted from the rectangle's corner.
    dst.copy_channel_from(&src, 2, rect(1, -1, 9, 2));
    Pic expect = filled(4, 4, Px{0, 0, 0, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 1; x < 3; ++x)
            put(expect, x, y, Px{0, 0, at(g, x, y), 0});
    EXPECT_TRUE(matches(dst, expect));

    Pic g16 = numbered(2, 2, 1, 60000);
    ZGeneralPixelMap src16 = make_map(zpf_y16, g16);
    ZGeneralPixelMap dst16 = make_map(zpf_bgra16, filled(2, 2, Px{5, 5, 5, 5}));
    dst16.copy_channel_from(&src16, 0, rect(0, 1, 2, 2));
    EXPECT_TRUE(matches(dst16, Pic{{Px{at(g16, 0, 1), 5, 5, 5}, Px{at(g16, 1, 1), 5, 5, 5}},
                                   {Px{5, 5, 5, 5}, Px{5, 5, 5, 5}}}));
}

// ---- Alpha copies -----------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, CopyAlphaBetweenGreyAndColour)
{
    // Alpha is sample 3. Each block below covers one of the four pairs, with grey and colour of
    // equal depth, so values pass through without scaling.
    Pic c8 = numbered(2, 2, 4);
    Pic c16 = numbered(2, 2, 4, 20000);
    {
        ZGeneralPixelMap src = make_map(zpf_bgra8, c8);
        ZGeneralPixelMap dst = make_map(zpf_y8, filled(2, 2, Px{0}));
        dst.copy_alpha(&src);
        EXPECT_TRUE(matches(dst, grey({{at(c8, 0, 1, 3), at(c8, 1, 1, 3)},
                                       {at(c8, 0, 0, 3), at(c8, 1, 0, 3)}})));
    }
    {
        ZGeneralPixelMap src = make_map(zpf_bgra16, c16);
        ZGeneralPixelMap dst = make_map(zpf_y16, filled(2, 2, Px{0}));
        dst.copy_alpha(&src);
        EXPECT_TRUE(matches(dst, grey({{at(c16, 0, 1, 3), at(c16, 1, 1, 3)},
                                       {at(c16, 0, 0, 3), at(c16, 1, 0, 3)}})));
    }
    {
        ZGeneralPixelMap src = make_map(zpf_y8, grey({{1, 2}, {3, 4}}));
        ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(2, 2, Px{7, 8, 9, 10}));
        dst.copy_alpha(&src);
        EXPECT_TRUE(matches(dst, Pic{{Px{7, 8, 9, 1}, Px{7, 8, 9, 2}},
                                     {Px{7, 8, 9, 3}, Px{7, 8, 9, 4}}}));
    }
    {
        ZGeneralPixelMap src = make_map(zpf_y16, grey({{1000, 2000}, {3000, 65535}}));
        ZGeneralPixelMap dst = make_map(zpf_bgra16, filled(2, 2, Px{7, 8, 9, 10}));
        dst.copy_alpha(&src);
        EXPECT_TRUE(matches(dst, Pic{{Px{7, 8, 9, 1000}, Px{7, 8, 9, 2000}},
                                     {Px{7, 8, 9, 3000}, Px{7, 8, 9, 65535}}}));
    }
}

TEST(ZGeneralPixelMapCopy, CopyAlphaNeedsOneSizeAndAMatchingPair)
{
    Pic pd = filled(2, 2, Px{7, 8, 9, 10});
    ZGeneralPixelMap dst = make_map(zpf_bgra8, pd);
    // The source is larger than needed and still not used. This is stricter than
    // copy_channel_from, which reads its own area from a larger map.
    ZGeneralPixelMap wide = make_map(zpf_y8, filled(3, 2, Px{1}));
    dst.copy_alpha(&wide);
    // A 16-bit grey map does not pair with an 8-bit colour map; no conversion of depth takes
    // place.
    ZGeneralPixelMap deep = make_map(zpf_y16, filled(2, 2, Px{1}));
    dst.copy_alpha(&deep);
    EXPECT_TRUE(matches(dst, pd));
}

// ---- Tiling -------------------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, TileRepeatsTheSourceAndCutsTheLastTiles)
{
    Pic ps = numbered(3, 3);
    ZGeneralPixelMap src = make_map(zpf_y8, ps);
    std::vector<unsigned char> store;
    ZGeneralPixelMap dst = make_strided(zpf_y8, filled(7, 5, Px{0}), store);
    dst.tile(&src);
    Pic expect = filled(7, 5, Px{0});
    // Tiling starts at (0, 0), the bottom-left corner. Seven columns hold two full tiles and one
    // column of a third; five rows hold one full tile and two rows of the next.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            put(expect, x, y, Px{at(ps, x % 3, y % 3)});
    EXPECT_TRUE(matches(dst, expect));
    EXPECT_TRUE(padding_intact(store, dst));
}

TEST(ZGeneralPixelMapCopy, TileConvertsAndIgnoresAnEmptySource)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{0x12}}));
    ZGeneralPixelMap dst = make_map(zpf_bgra16, filled(2, 1, Px{0, 0, 0, 0}));
    // Grey 0x12 times 257 is 0x1212, repeated in blue, green and red, and alpha is set to its
    // maximum rather than kept at 0.
    dst.tile(&src);
    EXPECT_TRUE(matches(dst, Pic{{Px{0x1212, 0x1212, 0x1212, 65535}, Px{0x1212, 0x1212, 0x1212, 65535}}}));
    ZGeneralPixelMap none;
    dst.tile(&none);
    dst.tile(nullptr);
    EXPECT_TRUE(matches(dst, Pic{{Px{0x1212, 0x1212, 0x1212, 65535}, Px{0x1212, 0x1212, 0x1212, 65535}}}));
}

// ---- Sub-rectangle wraps ------------------------------------------------------------

TEST(ZGeneralPixelMapCopy, OperationsStayInsideASubRectangleWrap)
{
    Pic outer = filled(6, 6, Px{200});
    ZGeneralPixelMap big = make_map(zpf_y8, outer);
    // The wrap shares big's pixels and covers a 3 x 3 area of it, so a write outside its own
    // bounds would still land in valid memory of big. Only a comparison of values can reveal it.
    ZGeneralPixelMap part(&big, rect(1, 1, 4, 4));
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(5, 5));
    // Each of the three calls asks for more than fits: a 5 x 5 tile, an enlarged source of 10 x 10
    // and a move by (1, 1) that pushes a row and a column out.
    part.tile(&src);
    part.copy_rect_scale_up(&src, rect(0, 0, 9, 9), ZIntVector2(-1, -1), 2);
    part.copy_rect(rect(0, 0, 3, 3), ZIntVector2(1, 1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Only the frame around the wrap is checked. The numbered source stays far below 200,
            // so a stray write would change the value.
            if (x < 1 || y < 1 || x >= 4 || y >= 4) {
                EXPECT_EQ(200, big.inq_pixel(x, y)[0]) << x << "," << y;
            }
        }
}

// Compositing of maps and colours onto the general pixel map: straight
// alpha with an opacity, through grey masks, and the 8-bit translucent over.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/PixelOpsTestSupport.h"

using imgtest::Pic;
using imgtest::grey;
using imgtest::make_map;
using imgtest::matches;

namespace {

// With this bit set, a partly transparent source is mixed in as if the destination were opaque,
// and the stored destination alpha stays as it was. A source pixel of full alpha at full opacity
// is still copied whole, alpha included.
const int k_opaque_bit = ZGeneralPixelMap::flag_colour_only;

// ---- Map over map ----------------------------------------------------------------

struct MapCase
{
    // The name becomes the suffix of the generated test name, so it must be unique in the table
    // and made of letters and digits only.
    const char* name;
    zpixelformat_t dst_format;
    Pic dst;
    zpixelformat_t src_format;
    Pic src;
    // Values outside 0 to 1 are allowed here: a negative one acts as zero and 7.0 acts as one.
    double opacity;
    // Passed to set_flags on the destination before compositing; the source map's flags are left
    // as make_map set them.
    int flags;
    Pic expected;
};

std::vector<MapCase> map_cases()
{
    // Serves both as destination and as the expected picture of cases that must change nothing. In
    // the lerp cases the weights add up to 255 but the shift divides by 256, so 100 blended with
    // 100 gives 25500 >> 8 = 99, not 100.
    const Pic d100 = Pic{{{100, 100, 100, 255}}};
    return {
        {"OpacityRoundsToZero", zpf_bgra8, d100, zpf_bgra8, Pic{{{200, 0, 0, 255}}}, 0.001, 1,
         d100},
        {"NegativeOpacity", zpf_bgra8, d100, zpf_bgra8, Pic{{{200, 0, 0, 255}}}, -1.0, 1, d100},
        {"FullOpaqueSourceCopies", zpf_bgra8, Pic{{{1, 2, 3, 40}}}, zpf_bgra8,
         Pic{{{9, 8, 7, 255}}}, 1.0, 1, Pic{{{9, 8, 7, 255}}}},
        {"OpacityAboveOneIsFull", zpf_bgra8, Pic{{{1, 2, 3, 40}}}, zpf_bgra8,
         Pic{{{9, 8, 7, 255}}}, 7.0, 1, Pic{{{9, 8, 7, 255}}}},
        // A transparent destination takes even a transparent source whole.
        {"OntoTransparentCopies", zpf_bgra8, Pic{{{1, 2, 3, 0}}}, zpf_bgra8,
         Pic{{{10, 20, 30, 0}}}, 1.0, 1, Pic{{{10, 20, 30, 0}}}},
        {"TransparentSourceOverOpaque", zpf_bgra8, d100, zpf_bgra8, Pic{{{10, 20, 30, 0}}}, 1.0,
         1, d100},
        // Lerp towards an opaque destination, shifted by 8.
        {"HalfOverOpaque", zpf_bgra8, d100, zpf_bgra8, Pic{{{200, 100, 50, 128}}}, 1.0, 1,
         Pic{{{(100 * 127 + 200 * 128) >> 8, (100 * 127 + 100 * 128) >> 8,
               (100 * 127 + 50 * 128) >> 8, 255}}}},
        // Over: outA = 255 - 127 * 127 / 255 = 192, w = 128 * 127 / 255 = 63.
        {"HalfOverHalf", zpf_bgra8, Pic{{{100, 100, 100, 128}}}, zpf_bgra8,
         Pic{{{200, 100, 50, 128}}}, 1.0, 1,
         Pic{{{(100 * 63 + 200 * 128) / 192, (100 * 63 + 100 * 128) / 192,
               (100 * 63 + 50 * 128) / 192, 192}}}},
        // 0.998 gives k = 255: an opaque source is blended with x = 254.
        {"AlmostFullOpacityBlends", zpf_bgra8, d100, zpf_bgra8, Pic{{{200, 100, 50, 255}}},
         0.998, 1,
         Pic{{{(100 * 1 + 200 * 254) >> 8, (100 * 1 + 100 * 254) >> 8,
               (100 * 1 + 50 * 254) >> 8, 255}}}},
        // k = 128 over a transparent destination: x = 100, outA = 100, w = 0.
        {"HalfOpacityOntoTransparent", zpf_bgra8, Pic{{{0, 0, 0, 0}}}, zpf_bgra8,
         Pic{{{10, 20, 30, 200}}}, 0.5, 1, Pic{{{10, 20, 30, 100}}}},
        {"PartialOpacityTransparentSource", zpf_bgra8, Pic{{{5, 5, 5, 0}}}, zpf_bgra8,
         Pic{{{10, 20, 30, 1}}}, 0.5, 1, Pic{{{5, 5, 5, 0}}}},
        {"PartialOpacityOver", zpf_bgra8, Pic{{{100, 100, 100, 128}}}, zpf_bgra8,
         Pic{{{200, 100, 50, 255}}}, 0.75, 1,
         // x = 255 * 192 >> 8 = 191; outA = 255 - 127 * 64 / 255 = 224;
         // w = 128 * 64 / 255 = 32.
         Pic{{{(100 * 32 + 200 * 191) / 224, (100 * 32 + 100 * 191) / 224,
               (100 * 32 + 50 * 191) / 224, 224}}}},
        // The opaque bit: the destination's alpha is never read.
        {"OpaqueBitLerpsAndKeepsAlpha", zpf_bgra8, Pic{{{100, 100, 100, 100}}}, zpf_bgra8,
         Pic{{{200, 100, 50, 128}}}, 1.0, k_opaque_bit,
         Pic{{{(100 * 127 + 200 * 128) >> 8, (100 * 127 + 100 * 128) >> 8,
               (100 * 127 + 50 * 128) >> 8, 100}}}},
        {"OpaqueBitCopiesOpaqueSource", zpf_bgra8, Pic{{{9, 9, 9, 7}}}, zpf_bgra8,
         Pic{{{1, 2, 3, 255}}}, 1.0, k_opaque_bit | 1, Pic{{{1, 2, 3, 255}}}},
        {"OpaqueBitSkipsTransparentSource", zpf_bgra8, Pic{{{9, 9, 9, 0}}}, zpf_bgra8,
         Pic{{{1, 2, 3, 0}}}, 1.0, k_opaque_bit, Pic{{{9, 9, 9, 0}}}},
        {"OpaqueBitPartialOpacity", zpf_bgra8, Pic{{{100, 100, 100, 0}}}, zpf_bgra8,
         Pic{{{200, 200, 200, 255}}}, 0.5, k_opaque_bit,
         Pic{{{(100 * 128 + 200 * 127) >> 8, (100 * 128 + 200 * 127) >> 8,
               (100 * 128 + 200 * 127) >> 8, 0}}}},
        // 16-bit: w = 21689, outA = 51690, colour 59998.
        {"Over16", zpf_bgra16, Pic{{{60000, 60000, 60000, 40000}}}, zpf_bgra16,
         Pic{{{60000, 60000, 60000, 30000}}}, 1.0, 1, Pic{{{59998, 59998, 59998, 51690}}}},
        // 16-bit lerp shifts by 16: 29999, where an exact blend gives 30000.
        {"Lerp16", zpf_bgra16, Pic{{{10000, 0, 65535, 65535}}}, zpf_bgra16,
         Pic{{{50000, 65535, 0, 32768}}}, 1.0, 1,
         Pic{{{29999, 32767, 32766, 65535}}}},
        {"Partial16", zpf_bgra16, Pic{{{10000, 10000, 10000, 65535}}}, zpf_bgra16,
         Pic{{{50000, 50000, 50000, 65535}}}, 0.5, 1,
         // x = 65535 * 128 >> 8 = 32767.
         Pic{{{(10000u * 32768u + 50000u * 32767u) >> 16, (10000u * 32768u + 50000u * 32767u) >> 16,
               (10000u * 32768u + 50000u * 32767u) >> 16, 65535}}}},
        {"Copy16", zpf_bgra16, Pic{{{1, 1, 1, 0}}}, zpf_bgra16, Pic{{{7, 8, 9, 3}}}, 1.0, 1,
         Pic{{{7, 8, 9, 3}}}},
        // 8-bit source on a 16-bit map: samples widened by 257.
        {"Mixed8On16Copies", zpf_bgra16, Pic{{{5, 5, 5, 5}}}, zpf_bgra8, Pic{{{1, 2, 3, 255}}},
         1.0, 1, Pic{{{257, 514, 771, 65535}}}},
        {"Mixed8On16OntoTransparent", zpf_bgra16, Pic{{{5, 5, 5, 0}}}, zpf_bgra8,
         Pic{{{1, 2, 3, 0}}}, 1.0, 1, Pic{{{257, 514, 771, 0}}}},
        {"Mixed8On16Lerp", zpf_bgra16, Pic{{{25700, 25700, 25700, 65535}}}, zpf_bgra8,
         Pic{{{200, 100, 50, 128}}}, 1.0, 1,
         Pic{{{(25700 * 127 + 200 * 257 * 128) >> 8, (25700 * 127 + 100 * 257 * 128) >> 8,
               (25700 * 127 + 50 * 257 * 128) >> 8, 65535}}}},
        {"Mixed8On16OpaqueBit", zpf_bgra16, Pic{{{25700, 25700, 25700, 9}}}, zpf_bgra8,
         Pic{{{200, 100, 50, 128}}}, 1.0, k_opaque_bit,
         Pic{{{(25700 * 127 + 200 * 257 * 128) >> 8, (25700 * 127 + 100 * 257 * 128) >> 8,
               (25700 * 127 + 50 * 257 * 128) >> 8, 9}}}},
        // Over a transparent 16-bit destination the result is the widened
        // source colour, with alpha x * 257.
        {"Mixed8On16OverTransparent", zpf_bgra16, Pic{{{0, 0, 0, 0}}}, zpf_bgra8,
         Pic{{{10, 20, 30, 200}}}, 0.5, 1, Pic{{{2570, 5140, 7710, 25700}}}},
        {"Mixed8On16OverHalf", zpf_bgra16, Pic{{{25700, 25700, 25700, 32896}}}, zpf_bgra8,
         Pic{{{200, 200, 200, 128}}}, 1.0, 1,
         // outA = 65535 - 32639 * 127 / 255 = 49280; w = 32896 * 127 / 255
         // = 16383; colour (25700 w + 51400 * 128 * 257) / outA.
         Pic{{{(25700ull * 16383 + 51400ull * 128 * 257) / 49280,
               (25700ull * 16383 + 51400ull * 128 * 257) / 49280,
               (25700ull * 16383 + 51400ull * 128 * 257) / 49280, 49280}}}},
        // Formats without alpha: nothing, without a word.
        {"Y16PairDoesNothing", zpf_y16, grey({{5}}), zpf_y16, grey({{9}}), 1.0, 1, grey({{5}})},
        {"Bgrx8PairDoesNothing", zpf_bgrx8, Pic{{{1, 2, 3, 4}}}, zpf_bgrx8, Pic{{{9, 9, 9, 9}}},
         1.0, 1, Pic{{{1, 2, 3, 4}}}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MapCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.name;
}

class MapCompositeTest : public ::testing::TestWithParam<MapCase>
{
};

// One source map is shared by all layouts of a case, which works because compositing only reads
// it.
TEST_P(MapCompositeTest, OnEveryLayout)
{
    const MapCase& c = GetParam();
    // Created before the first composite so that no report is missed. The table includes format
    // pairs that are skipped, and those must be silent too.
    imgtest::WarnCapture warn;
    ZGeneralPixelMap src = make_map(c.src_format, c.src);
    opstest::expect_on_layouts(
        c.dst_format, c.dst,
        [&](ZGeneralPixelMap& m) {
            // The flags are set inside the callback because they belong to the map being written,
            // and each layout brings its own map.
            m.set_flags(c.flags);
            m.composite(&src, c.opacity);
        },
        c.expected);
    EXPECT_EQ(warn.count(), 0);
}

// Runs the same table with the source laid out by make_strided, so that code which assumes tightly
// packed source rows would read wrong samples.
TEST_P(MapCompositeTest, FromAStridedSource)
{
    const MapCase& c = GetParam();
    // Declared before the map so that it is destroyed after it; the buffer is handed to
    // make_strided and has to last as long as the source is read.
    std::vector<unsigned char> storage;
    ZGeneralPixelMap src = imgtest::make_strided(c.src_format, c.src, storage, 3);
    ZGeneralPixelMap dst = make_map(c.dst_format, c.dst);
    dst.set_flags(c.flags);
    // The offset form at the origin must give the same results as the plain composite used in the
    // test above.
    dst.composite_offset(&src, ZIntVector2(0, 0), c.opacity);
    EXPECT_TRUE(matches(dst, c.expected));
    // The source must come out of the operation unchanged.
    EXPECT_TRUE(matches(src, c.src));
}

INSTANTIATE_TEST_SUITE_P(Cases, MapCompositeTest, ::testing::ValuesIn(map_cases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) {
                             return std::string(i.param.name);
                         });

// A pair that cannot be composited is reported once and leaves the destination alone. Equal
// formats are no guarantee, as the bgraf pair shows, and depth matters in one direction only: an
// 8-bit source on a 16-bit map works, a 16-bit source on an 8-bit map does not.
TEST(CompositeTest, UnsupportedPairsWarn)
{
    const struct
    {
        zpixelformat_t dst;
        zpixelformat_t src;
        const char* text;
    } cases[] = {
        {zpf_y8, zpf_bgra8, "Unsupported image types"},
        {zpf_bgra8, zpf_bgra16, "Unsupported image types"},
        {zpf_bgra8, zpf_y8, "Unsupported image types"},
        {zpf_bgraf, zpf_bgraf, "Unsupported image types"},
        {zpf_bgra16, zpf_bgrx8, "Unsupported image types"},
    };
    for (const auto& c : cases) {
        // A new capture for each pair makes the count below refer to that pair alone.
        imgtest::WarnCapture warn;
        // Different pattern seeds keep the two pictures apart, so that a stray copy from source to
        // destination would show.
        Pic d = opstest::pattern(c.dst, 2, 2, 1);
        Pic s = opstest::pattern(c.src, 2, 2, 2);
        ZGeneralPixelMap dst = make_map(c.dst, d);
        ZGeneralPixelMap src = make_map(c.src, s);
        dst.composite(&src, 1.0);
        EXPECT_EQ(warn.count(), 1) << c.dst << " " << c.src;
        // Stops the test before reports[0] is read from an empty list; the EXPECT above only
        // records the failure and goes on.
        ASSERT_GE(warn.count(), 1);
        EXPECT_EQ(warn.reports[0].text, c.text);
        EXPECT_TRUE(matches(dst, d));
    }
}

TEST(CompositeTest, IllegalFormatWarns)
{
    imgtest::WarnCapture warn;
    unsigned char a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    ZGeneralPixelMap dst, src;
    dst.wrap(1, 1, a, 4, zpf_bgra8, false);
    src.wrap(1, 1, b, 4, zpf_bgra8, false);
    // The field is overwritten after wrap, so size, row length and data stay valid and composite
    // itself has to notice the bad value. Both maps get the same one, which keeps them an equal
    // pair.
    dst.pixelformat = src.pixelformat = zpixelformat_t(12);
    dst.composite(&src, 1.0);
    EXPECT_TRUE(warn.has("Illegal pixel type", "ZGeneralPixelMap", 3310));
    // The first destination byte still holds its own 1 rather than the source's 5.
    EXPECT_EQ(a[0], 1);
}

// With offset (-1, -2), destination pixel (x, y) takes source pixel (x + 1, y + 2). Source columns
// 1 and 2 and row 2 are all that remain, so two pixels are written: (0, 0) gets 10 * 1 + 2 = 12
// and (1, 0) gets 22.
TEST(CompositeTest, NegativeOffsetCutsLeadingRowsAndColumns)
{
    // Source values 10 * column + row (map coordinates); transparent
    // destination, so composited pixels become copies.
    ZGeneralPixelMap src(3, 3, zpf_bgra8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = src.inq_pixel(x, y);
            p[0] = p[1] = p[2] = (unsigned char)(10 * x + y);
            p[3] = 255;
        }
    ZGeneralPixelMap dst(3, 3, zpf_bgra8);
    // The untouched pixels are recognised by alpha 0, so the map must be cleared before anything
    // is composited.
    dst.clear();
    dst.composite_offset(&src, ZIntVector2(-1, -2), 1.0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = dst.inq_pixel(x, y);
            if (x < 2 && y < 1)
                EXPECT_EQ(p[0], 10 * (x + 1) + (y + 2)) << x << "," << y;
            else
                EXPECT_EQ(p[3], 0) << x << "," << y;
        }
}

TEST(CompositeTest, RectangleAndOffsetPlaceTheSourceArea)
{
    // Picture rows are listed from the top while map rows count from the bottom, so the row with
    // 1, 2, 3 is map row 1.
    Pic s = Pic{{{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}},
                {{4, 4, 4, 255}, {5, 5, 5, 255}, {6, 6, 6, 255}}};
    ZGeneralPixelMap src = make_map(zpf_bgra8, s);
    // Source columns 1-2 of map row 1 (the top picture row) to (2, 0).
    const Pic z = Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    // z[0] is a row of four transparent pixels, used here twice to make a map of 4 by 2.
    ZGeneralPixelMap dst = make_map(zpf_bgra8, Pic{z[0], z[0]});
    // The rectangle is given as origin, width and height and reaches far past the source. It is
    // cut to the two columns and one row that exist there before the offset places it.
    dst.composite_rect(&src, ZIntRect(ZIntVector2(1, 1), 5, 5), ZIntVector2(2, 0), 1.0);
    EXPECT_TRUE(matches(dst, Pic{z[0], {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 255}, {3, 3, 3, 255}}}));
}

// The first four offsets put the source exactly against one edge of the 3 by 2 map: at 3 it starts
// one column past the end, at -3 it ends just before column 0. The last one is near the smallest
// int, where careless sums of offset and size would overflow.
TEST(CompositeTest, OffsetOutsideTheMapDoesNothing)
{
    Pic d = opstest::pattern(zpf_bgra8, 3, 2);
    ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
    ZGeneralPixelMap src = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, 3, 2, 9));
    for (ZIntVector2 o : {ZIntVector2(3, 0), ZIntVector2(0, 2), ZIntVector2(-3, 0),
                          ZIntVector2(0, -2), ZIntVector2(-2147483647, 5)}) {
        dst.composite_offset(&src, o, 1.0);
        EXPECT_TRUE(matches(dst, d));
    }
}

TEST(CompositeTest, NullSourceWarns)
{
    imgtest::WarnCapture warn;
    Pic d = opstest::pattern(zpf_bgra8, 1, 1);
    ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
    // The cast names the map overload, since composite also accepts a colour.
    dst.composite(static_cast<const ZGeneralPixelMap*>(nullptr), 1.0);
    EXPECT_EQ(warn.count(), 1);
    EXPECT_TRUE(matches(dst, d));
}

// Over every pair of alphas: a fully transparent source never changes a
// pixel, alpha never falls and equal colours never brighten.
TEST(CompositeTest, SweepOfAlphasStaysInRange)
{
    // The column is the source alpha and the row the destination alpha, so one map of 256 by 256
    // holds every pair.
    const int n = 256;
    ZGeneralPixelMap src(n, n, zpf_bgra8), dst(n, n, zpf_bgra8);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            unsigned char* s = src.inq_pixel(x, y);
            unsigned char* d = dst.inq_pixel(x, y);
            // Blue and red are opposite extremes in the two maps, while green is 128 in both,
            // which is what the brightness check below relies on.
            s[0] = 255, s[1] = 128, s[2] = 0, s[3] = (unsigned char)x;
            d[0] = 0, d[1] = 128, d[2] = 255, d[3] = (unsigned char)y;
        }
    for (double opacity : {1.0, 0.6}) {
        // Each opacity starts from a fresh copy, because compositing changes the map in place and
        // dst is still needed for comparison.
        ZGeneralPixelMap out(dst);
        out.composite(&src, opacity);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const unsigned char* o = out.inq_pixel(x, y);
                // Row 0 is left out of the exact comparison: there the destination is transparent
                // too, and at full opacity it takes the colour of even a transparent source. Those
                // pixels still go through the two range checks below.
                if (x == 0 && y != 0) {
                    EXPECT_EQ(std::memcmp(o, dst.inq_pixel(x, y), 4), 0);
                    continue;
                }
                // Alpha never falls; a blend of two equal greens never
                // rises above them.
                EXPECT_GE(o[3], y) << x << "," << y;
                EXPECT_LE(o[1], 128) << x << "," << y;
            }
    }
}

// Rows with runs of opaque source pixels of every length among transparent
// and partial ones, composited at once, equal the pixels composited one by
// one (each pixel's result depends on that pixel alone), 8 and 16 bits, onto
// destinations with transparent, opaque and partial pixels, marked opaque
// or not, at full and partial opacity, cut at both ends by the rectangle.
TEST(CompositeTest, RunsOfOpaquePixelsEqualPixelByPixel)
{
    // The groups of run plus separator start at x = 0, 2, 5, 9, 14, 20, 27, 35, 44 and 54, so a
    // row of 61 holds full runs of one to nine pixels and the beginning of a run of ten.
    const int w = 61, h = 4;
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16})
        for (int flags : {1, 1 | k_opaque_bit})
            for (double opacity : {1.0, 0.6}) {
                // The largest sample value, used both as full alpha and as the mask for random
                // samples.
                const uint32_t M = f == zpf_bgra16 ? 65535u : 255u;
                ZGeneralPixelMap src(w, h, f), dst(w, h, f);
                // Restarted with the same seed for each combination, which keeps failures
                // repeatable.
                uint32_t r = 99;
                // A linear congruential generator that relies on unsigned wraparound. The shift
                // drops the lowest bits, which repeat after very short periods in a generator of
                // this kind.
                auto next = [&] { return r = r * 1103515245u + 12345u, (r >> 8) & M; };
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Runs of opaque pixels 1, 2, 3 ... long between
                        // single other pixels.
                        int k = x, len = 1;
                        // Removes whole groups of len opaque pixels plus one separator, each group
                        // one longer than the last. For x = 7 it goes from k = 7 to 5 to 2 with
                        // len = 3, so the pixel is the third of a run of three.
                        while (k >= len + 1)
                            k -= len + 1, ++len;
                        // The separators are fully transparent where x + y is a multiple of 3 and
                        // random elsewhere, so runs end at both kinds of pixel.
                        const uint32_t sa = k < len ? M : (x + y) % 3 == 0 ? 0 : next();
                        // Destination alphas go round in fours: transparent, opaque and two random
                        // ones. The start shifts by two from row to row, so the same run meets
                        // different destinations.
                        const uint32_t da = (x + 2 * y) % 4 == 0 ? 0 : (x + 2 * y) % 4 == 1 ? M : next();
                        for (int c = 0; c < 4; ++c) {
                            imgtest::set_sample(src, x, y, c, c == 3 ? sa : next());
                            imgtest::set_sample(dst, x, y, c, c == 3 ? da : next());
                        }
                    }
                // Covers x = 2 to 57. It begins on the run of two and ends four pixels into the
                // run that starts at 54, so the end of a run is set by the rectangle and not by an
                // alpha.
                const ZIntRect rect(ZIntVector2(2, 0), w - 5, h);
                ZGeneralPixelMap whole(dst), single(dst);
                whole.set_flags(flags);
                single.set_flags(flags);
                // The offset equals the rectangle's origin, so each source pixel lands on its own
                // coordinates, just as in the single-pixel calls below.
                whole.composite_rect(&src, rect, ZIntVector2(2, 0), opacity);
                // A rectangle of one pixel leaves no neighbours to form a run with, which makes
                // this map the reference for the one composited at once.
                for (int y = 0; y < h; ++y)
                    for (int x = rect.x0; x < rect.x1; ++x)
                        single.composite_rect(&src, ZIntRect(ZIntVector2(x, y), 1, 1), ZIntVector2(x, y), opacity);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(imgtest::sample(whole, x, y, c), imgtest::sample(single, x, y, c))
                                << (f == zpf_bgra16 ? "16" : "8") << " bits, flags " << flags << ", opacity "
                                << opacity << ", pixel " << x << "," << y << " sample " << c;
            }
}

// ---- Colour over a rectangle ---------------------------------------------------------

struct ColourCase
{
    const char* name;
    zpixelformat_t format;
    Pic dst;
    // Components are given in the order red, green, blue, alpha, whereas the pictures list blue
    // first.
    ZRGBColour colour;
    double opacity;
    Pic expected;
};

// At full opacity the colour is written as it is, its own alpha included, with no blending. Below
// that the weight A comes from opacity times colour alpha, colour is (c * A + d * K) >> 8 and
// alpha is 255 - K * (255 - dA) / 255. The destination alpha has no part in the colour, unlike in
// the map cases.
std::vector<ColourCase> colour_cases()
{
    // Opacity 0.999, alpha 0.5: a = 0.4995, A = 127; C = (0, 127, 255).
    const unsigned A = 127, K = 255 - A;
    // With K = 128, red over 100 gives (255 * 127 + 100 * 128) >> 8 = 176 and blue gives 50. A
    // destination alpha of 100 rises to 255 - 128 * 155 / 255 = 178.
    return {
        {"FullOpacityWritesTheColour", zpf_bgra8, Pic{{{100, 100, 100, 255}}},
         ZRGBColour(1.0, 0.5, 0.0, 0.5), 1.0, Pic{{{0, 127, 255, 127}}}},
        {"AlmostFullOpacityBlends", zpf_bgra8, Pic{{{100, 100, 100, 255}}},
         ZRGBColour(1.0, 0.5, 0.0, 0.5), 0.999,
         Pic{{{(0 * A + 100 * K) >> 8, (127 * A + 100 * K) >> 8, (255 * A + 100 * K) >> 8,
               255 - (K * 0) / 255}}}},
        {"BlendRaisesAlpha", zpf_bgra8, Pic{{{100, 100, 100, 100}}},
         ZRGBColour(1.0, 0.5, 0.0, 0.5), 0.999,
         Pic{{{(0 * A + 100 * K) >> 8, (127 * A + 100 * K) >> 8, (255 * A + 100 * K) >> 8,
               255 - (K * 155) / 255}}}},
        {"Colour16", zpf_bgra16, Pic{{{10000, 10000, 10000, 0}}},
         ZRGBColour(0.0, 0.0, 1.0, 1.0), 0.5,
         // A = 32767 (65535 * 0.5 rounded half down).
         Pic{{{(65535u * 32767u + 10000u * 32768u) >> 16, (10000u * 32768u) >> 16,
               (10000u * 32768u) >> 16, 65535 - (32768u * 65535u) / 65535u}}}},
        {"TransparentColourDoesNothing", zpf_bgra8, Pic{{{1, 2, 3, 4}}},
         ZRGBColour(1.0, 1.0, 1.0, 0.0), 0.5, Pic{{{1, 2, 3, 4}}}},
        {"ZeroOpacityDoesNothing", zpf_bgra8, Pic{{{1, 2, 3, 4}}}, ZRGBColour(1.0), 0.0,
         Pic{{{1, 2, 3, 4}}}},
        {"GreyMapDoesNothing", zpf_y8, grey({{7}}), ZRGBColour(1.0), 1.0, grey({{7}})},
        {"Bgrx8DoesNothing", zpf_bgrx8, Pic{{{1, 2, 3, 4}}}, ZRGBColour(1.0), 0.5,
         Pic{{{1, 2, 3, 4}}}},
        // Components outside 0..1 are held to the sample range.
        {"OutOfRangeComponents", zpf_bgra8, Pic{{{100, 100, 100, 255}}},
         ZRGBColour(2.0, -1.0, 0.5, 0.5), 0.999,
         Pic{{{(127 * A + 100 * K) >> 8, (0 * A + 100 * K) >> 8, (255 * A + 100 * K) >> 8,
               255}}}},
    };
}

// Overload for the colour table, needed in this namespace for the same reason as the one for
// MapCase.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColourCompositeTest : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(ColourCompositeTest, OnEveryLayout)
{
    const ColourCase& c = GetParam();
    // Grey and bgrx8 maps are in the table as well, so this also requires that a colour on such a
    // map is ignored without a report.
    imgtest::WarnCapture warn;
    opstest::expect_on_layouts(
        c.format, c.dst, [&](ZGeneralPixelMap& m) { m.composite(c.colour, c.opacity); },
        c.expected);
    EXPECT_EQ(warn.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourCompositeTest, ::testing::ValuesIn(colour_cases()),
                         [](const ::testing::TestParamInfo<ColourCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(CompositeTest, ColourRectangleIsClipped)
{
    Pic d = Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    ZGeneralPixelMap m = make_map(zpf_bgra8, d);
    // The rectangle spans columns 1 to 9 and rows -5 to 0. Only pixel (1, 0) of it lies on the
    // map, which is the right end of the lower picture row.
    m.composite_rect(ZRGBColour(1.0, 1.0, 1.0, 1.0), ZIntRect(ZIntVector2(1, -5), 9, 6), 0.5);
    // A = 127 on white: colour (255 * 127) >> 8 = 126, alpha 255 - 128 * 255 / 255.
    EXPECT_TRUE(matches(m, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {126, 126, 126, 127}}}));
}

// ---- Through a mask --------------------------------------------------------------------

TEST(CompositeTest, MapThroughMask8)
{
    // The source alpha is 0 and the destination alpha 50, so the expected pictures show that the
    // mask alone sets the weight: the source's alpha is ignored and the destination's is kept.
    Pic d = Pic{{{100, 100, 100, 50}, {100, 100, 100, 50}, {100, 100, 100, 50}}};
    Pic s = Pic{{{200, 0, 255, 0}, {200, 0, 255, 0}, {200, 0, 255, 0}}};
    ZGeneralPixelMap src = make_map(zpf_bgra8, s);
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{0, 255, 128}}));
    // The mask blend divides by 255 instead of shifting, so a mask value of 255 gives the source
    // colour exactly. For 128 the first sample is (200 * 128 + 100 * 127) / 255 = 150.
    const Pic plain = Pic{{{100, 100, 100, 50}, {200, 0, 255, 50},
                           {(200 * 128 + 100 * 127) / 255, (100 * 127) / 255,
                            (255 * 128 + 100 * 127) / 255, 50}}};
    // Inverting uses 255 - m as the weight. The first two pixels change places, and the third gets
    // 127 instead of 128.
    const Pic inverted = Pic{{{200, 0, 255, 50}, {100, 100, 100, 50},
                              {(200 * 127 + 100 * 128) / 255, (100 * 128) / 255,
                               (255 * 127 + 100 * 128) / 255, 50}}};
    opstest::expect_on_layouts(
        zpf_bgra8, d, [&](ZGeneralPixelMap& m) { m.composite_through_mask(&src, &mask, false); },
        plain);
    opstest::expect_on_layouts(
        zpf_bgra8, d, [&](ZGeneralPixelMap& m) { m.composite_through_mask(&src, &mask, true); },
        inverted);
}

TEST(CompositeTest, MapThroughMask16)
{
    Pic d = Pic{{{10000, 10000, 10000, 7}, {10000, 10000, 10000, 7}}};
    Pic s = Pic{{{60000, 0, 65535, 9}, {60000, 0, 65535, 9}}};
    ZGeneralPixelMap src = make_map(zpf_bgra16, s);
    ZGeneralPixelMap mask = make_map(zpf_y16, grey({{65535, 1000}}));
    // The same rule with 65535 as the full weight. A mask of 1000 gives (60000 * 1000 + 10000 *
    // 64535) / 65535 = 10762 in the first sample, and the destination alpha 7 stays.
    const Pic expected = Pic{{{60000, 0, 65535, 7},
                              {(60000ull * 1000 + 10000ull * 64535) / 65535,
                               (10000ull * 64535) / 65535,
                               (65535ull * 1000 + 10000ull * 64535) / 65535, 7}}};
    opstest::expect_on_layouts(
        zpf_bgra16, d,
        [&](ZGeneralPixelMap& m) { m.composite_through_mask(&src, &mask, false); }, expected);
}

// Every 8-bit mask value, both ways round, against the blend rule written
// out: (s * m + d * (255 - m)) / 255, alpha left alone.
TEST(CompositeTest, MapThroughMaskForEveryMaskValue)
{
    // The maps are one row of 256 pixels, so the column index is also the mask value.
    const int n = 256;
    Pic s = opstest::pattern(zpf_bgra8, n, 1, 11);
    Pic d = opstest::pattern(zpf_bgra8, n, 1, 12);
    std::vector<uint64_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back(uint64_t(i));
    ZGeneralPixelMap src = make_map(zpf_bgra8, s);
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({values}));
    for (bool invert : {false, true}) {
        ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
        dst.composite_through_mask(&src, &mask, invert);
        // Reading the whole map back as a picture lets the loop below use the same
        // [row][column][channel] indexing for source, destination and result.
        Pic got = imgtest::picture(dst);
        for (int i = 0; i < n; ++i) {
            // The inversion is applied to the mask value, after which one formula serves both
            // directions.
            const uint64_t m = invert ? 255 - i : i;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[0][i][c], (s[0][i][c] * m + d[0][i][c] * (255 - m)) / 255)
                    << "mask " << i << " channel " << c << " invert " << invert;
            EXPECT_EQ(got[0][i][3], d[0][i][3]);
        }
    }
}

TEST(CompositeTest, MapThroughMask16ForSpreadMaskValues)
{
    // The fixed values are the ends of the range and the neighbourhood of the byte and half-way
    // boundaries, where a shortcut for the division by 65535 would most likely be off by one.
    std::vector<uint64_t> values = {0, 1, 2, 255, 256, 32767, 32768, 65279, 65534, 65535};
    // Adds 16 evenly spaced values, as testing all 65536 is not attempted here.
    for (uint64_t v = 3; v < 65535; v += 4099)
        values.push_back(v);
    // Taken after the loop, because the pictures must be as wide as the finished list.
    const int n = int(values.size());
    Pic s = opstest::pattern(zpf_bgra16, n, 1, 13);
    Pic d = opstest::pattern(zpf_bgra16, n, 1, 14);
    ZGeneralPixelMap src = make_map(zpf_bgra16, s);
    ZGeneralPixelMap mask = make_map(zpf_y16, grey({values}));
    for (bool invert : {false, true}) {
        ZGeneralPixelMap dst = make_map(zpf_bgra16, d);
        dst.composite_through_mask(&src, &mask, invert);
        Pic got = imgtest::picture(dst);
        for (int i = 0; i < n; ++i) {
            // The 64-bit type carries over into the products below; 65535 * 65535 would not fit a
            // signed 32-bit int.
            const uint64_t m = invert ? 65535 - values[i] : values[i];
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[0][i][c], (s[0][i][c] * m + d[0][i][c] * (65535 - m)) / 65535)
                    << "mask " << values[i] << " channel " << c << " invert " << invert;
            EXPECT_EQ(got[0][i][3], d[0][i][3]);
        }
    }
}

TEST(CompositeTest, MapThroughMaskMixedDepths)
{
    // An 8-bit mask on the 16-bit path counts x 257; an 8-bit source is
    // widened the same way.
    ZGeneralPixelMap dst = make_map(zpf_bgra16, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}}});
    ZGeneralPixelMap src = make_map(zpf_bgra8, Pic{{{200, 100, 50, 0}, {200, 100, 50, 0}}});
    // Mask value 51 widens to 51 * 257 = 13107, exactly a fifth of 65535, so the second pixel
    // becomes 10280, 5140, 2570.
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 51}}));
    dst.composite_through_mask(&src, &mask, false);
    EXPECT_TRUE(matches(dst, Pic{{{51400, 25700, 12850, 0},
                                  {51400u * 13107u / 65535u, 25700u * 13107u / 65535u,
                                   12850u * 13107u / 65535u, 0}}}));
}

TEST(CompositeTest, MapThroughMaskWithOffset)
{
    ZGeneralPixelMap dst = make_map(zpf_bgra8, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    ZGeneralPixelMap src = make_map(zpf_bgra8, Pic{{{1, 1, 1, 1}, {2, 2, 2, 2}}});
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 255}}));
    // The offset moves source and mask together. Source pixel 0 lands in column 2, pixel 1 falls
    // off the right edge, and the alpha of the pixel written stays 0.
    dst.composite_through_mask(&src, &mask, ZIntVector2(2, 0), false);
    EXPECT_TRUE(matches(dst, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}}}));
}

// A mask of the wrong size, a mask that is not grey and a grey source each make the call a silent
// no-op. A caller gets no report in these cases, unlike with an unsupported destination format.
TEST(CompositeTest, MaskCompositesThatDoNothing)
{
    Pic d = opstest::pattern(zpf_bgra8, 2, 2);
    ZGeneralPixelMap src = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, 2, 2, 5));
    // The single sample is 255, so if the mask were used despite its size, at least one pixel
    // would change.
    ZGeneralPixelMap mask_small = make_map(zpf_y8, grey({{255}}));
    ZGeneralPixelMap mask_colour = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, 2, 2, 6));
    ZGeneralPixelMap grey_src = make_map(zpf_y8, grey({{1, 2}, {3, 4}}));
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 255}, {255, 255}}));
    imgtest::WarnCapture warn;
    ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
    dst.composite_through_mask(&src, &mask_small, false);
    dst.composite_through_mask(&src, &mask_colour, false);
    dst.composite_through_mask(&grey_src, &mask, false);
    // In the colour form there is no source map, so the mask is measured against the destination.
    dst.composite_through_mask(ZRGBColour(1.0), &mask_small, false);
    dst.composite_through_mask(ZRGBColour(1.0), &mask_colour, false);
    EXPECT_EQ(warn.count(), 0);
    EXPECT_TRUE(matches(dst, d));
}

// Source and mask are valid here, so the grey destination is the only reason for the reports.
TEST(CompositeTest, MaskCompositesOntoOtherFormatsWarn)
{
    imgtest::WarnCapture warn;
    Pic d = grey({{1, 2}});
    ZGeneralPixelMap dst = make_map(zpf_y8, d);
    ZGeneralPixelMap src = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, 2, 1));
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 255}}));
    dst.composite_through_mask(&src, &mask, false);
    dst.composite_through_mask(ZRGBColour(1.0), &mask, false);
    EXPECT_EQ(warn.count(), 2);
    // The map form and the colour form report under different numbers, which tells apart which of
    // the two calls was refused.
    EXPECT_TRUE(warn.has("Unsupported image type", "ZGeneralPixelMap", 3440));
    EXPECT_TRUE(warn.has("Unsupported image type", "ZGeneralPixelMap", 3460));
    EXPECT_TRUE(matches(dst, d));
}

// The weight is computed first, w = m * A / 255, and truncated before the blend (c * w + d * (255
// - w)) / 255 truncates again. The destination alpha 9 is kept throughout. With full alpha and
// mask 100, red becomes (25500 + 15500) / 255 = 160.
TEST(CompositeTest, ColourThroughMask)
{
    // C = (B 0, G 127, R 255), A = 255: w = m.
    Pic d = Pic{{{100, 100, 100, 9}, {100, 100, 100, 9}, {100, 100, 100, 9}}};
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{0, 255, 100}}));
    const ZRGBColour colour(1.0, 0.5, 0.0, 1.0);
    opstest::expect_on_layouts(
        zpf_bgra8, d,
        [&](ZGeneralPixelMap& m) { m.composite_through_mask(colour, &mask, false); },
        Pic{{{100, 100, 100, 9}, {0, 127, 255, 9},
             {(100 * 155) / 255, (127 * 100 + 100 * 155) / 255, (255 * 100 + 100 * 155) / 255,
              9}}});
    // Half alpha: w = m * 127 / 255, inverted mask.
    const ZRGBColour half(1.0, 0.5, 0.0, 0.5);
    // The inverted mask values are 255, 0 and 155. They give weights of 127, 0 and 155 * 127 / 255
    // = 77, so the middle pixel stays as it was.
    const unsigned w0 = 255 * 127 / 255, w2 = 155 * 127 / 255;
    opstest::expect_on_layouts(
        zpf_bgra8, d,
        [&](ZGeneralPixelMap& m) { m.composite_through_mask(half, &mask, true); },
        Pic{{{(100 * (255 - w0)) / 255, (127 * w0 + 100 * (255 - w0)) / 255,
              (255 * w0 + 100 * (255 - w0)) / 255, 9},
             {100, 100, 100, 9},
             {(100 * (255 - w2)) / 255, (127 * w2 + 100 * (255 - w2)) / 255,
              (255 * w2 + 100 * (255 - w2)) / 255, 9}}});
}

TEST(CompositeTest, ColourThroughMask16)
{
    ZGeneralPixelMap dst = make_map(zpf_bgra16, Pic{{{1000, 1000, 1000, 5}}});
    ZGeneralPixelMap mask = make_map(zpf_y16, grey({{30000}}));
    // Blue is the only component set and it is the first sample in memory: it becomes 30542, while
    // green and red fall from 1000 to 542.
    dst.composite_through_mask(ZRGBColour(0.0, 0.0, 1.0, 1.0), &mask, false);
    EXPECT_TRUE(matches(dst, Pic{{{(65535ull * 30000 + 1000ull * 35535) / 65535,
                                   (1000ull * 35535) / 65535, (1000ull * 35535) / 65535, 5}}}));
}

TEST(CompositeTest, ColourThroughMaskWithOffsetIsClipped)
{
    ZGeneralPixelMap dst = make_map(zpf_bgra8, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    // Only the first sample lets colour through, so its position after the shift is easy to
    // follow.
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 0, 0}}));
    // Shifted left by one, the set sample falls off the map and the other two are zero, so nothing
    // may change. The second call can therefore reuse the same map.
    dst.composite_through_mask(ZRGBColour(1.0), &mask, ZIntVector2(-1, 0), false);
    EXPECT_TRUE(matches(dst, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}));
    dst.composite_through_mask(ZRGBColour(1.0), &mask, ZIntVector2(1, 0), false);
    EXPECT_TRUE(matches(dst, Pic{{{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}}}));
}

// ---- Translucent over ------------------------------------------------------------------

TEST(CompositeTest, TranslucentOver)
{
    // The four pixels are the four kinds of input: a transparent source keeps the destination, a
    // transparent destination takes the source, two partial alphas blend, and an opaque source
    // replaces.
    Pic d = Pic{{{1, 2, 3, 200}, {5, 5, 5, 0}, {100, 100, 100, 128}, {7, 7, 7, 9}}};
    Pic s = Pic{{{9, 9, 9, 0}, {10, 20, 30, 40}, {200, 100, 50, 128}, {4, 4, 4, 255}}};
    ZGeneralPixelMap src = make_map(zpf_bgra8, s);
    const unsigned outA = 255 - (127 * 127) / 255;  // 192
    // In the blended pixel the destination's share is divided by 255 once, after all factors are
    // multiplied: 127 * 100 * 128 / 255 = 6374. The first sample is then (6374 + 25600) / 192 =
    // 166.
    Pic expected = Pic{{{1, 2, 3, 200},
                        {10, 20, 30, 40},
                        {((127 * 100 * 128) / 255 + 200 * 128) / outA,
                         ((127 * 100 * 128) / 255 + 100 * 128) / outA,
                         ((127 * 100 * 128) / 255 + 50 * 128) / outA, outA},
                        {4, 4, 4, 255}}};
    opstest::expect_on_layouts(
        zpf_bgra8, d, [&](ZGeneralPixelMap& m) { m.composite_transulcent(&src); }, expected);
}

// Here a wrong format, a wrong size or a null source throws, whereas the other composites warn or
// do nothing.
TEST(CompositeTest, TranslucentOverRejectsOtherFormatsAndSizes)
{
    ZGeneralPixelMap a16(2, 2, zpf_bgra16), b16(2, 2, zpf_bgra16);
    ZGeneralPixelMap a(2, 2, zpf_bgra8), b(3, 2, zpf_bgra8);
    a16.clear(), b16.clear(), a.clear(), b.clear();
    const std::string text =
        "composite_transulcent not implemented for non 8888 or different sized images";
    // Written out as a try block because the message text is checked too, which EXPECT_THROW
    // cannot do.
    try {
        a16.composite_transulcent(&b16);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    // The formats agree here and only the widths differ, 2 against 3.
    EXPECT_THROW(a.composite_transulcent(&b), std::runtime_error);
    EXPECT_THROW(a.composite_transulcent(nullptr), std::runtime_error);
    // The offset form keeps the formats of its views: a 16-bit map throws
    // even when nothing overlaps.
    EXPECT_THROW(a16.composite_transulcent(&b16, ZIntVector2(50, 50)), std::runtime_error);
}

TEST(CompositeTest, TranslucentOverWithOffset)
{
    Pic d = opstest::pattern(zpf_bgra8, 3, 2, 4);
    ZGeneralPixelMap src = make_map(zpf_bgra8, Pic{{{1, 2, 3, 255}, {4, 5, 6, 255}},
                                                   {{7, 8, 9, 255}, {10, 11, 12, 255}}});
    {
        ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
        // An offset that leaves no overlap is not an error in this form when the formats are
        // right; the map just stays as it was.
        dst.composite_transulcent(&src, ZIntVector2(5, 0));
        EXPECT_TRUE(matches(dst, d));
        dst.composite_transulcent(&src, ZIntVector2(-2, -2));
        EXPECT_TRUE(matches(dst, d));
    }
    {
        // Placed at (2, -1): the source's top map row (row 1, the first
        // picture row) lands on the map's bottom row, its first column in
        // the last column.
        ZGeneralPixelMap dst = make_map(zpf_bgra8, d);
        dst.composite_transulcent(&src, ZIntVector2(2, -1));
        Pic e = d;
        // Pictures are indexed by row from the top, then column, so this is map pixel (2, 0). The
        // source is opaque and replaces the pattern there completely.
        e[1][2] = imgtest::Px{1, 2, 3, 255};
        EXPECT_TRUE(matches(dst, e));
    }
}

}  // namespace

namespace {

// Rectangles and offsets from everywhere, extreme values included, on a
// sub-rectangle wrap inside a framed parent: no operation may touch the
// frame (and the sanitiser sees every stray access).
TEST(CompositeTest, WildRectanglesAndOffsetsStayInsideTheMap)
{
    // A fixed seed makes the sequence of rectangles and offsets the same in each run.
    imgtest::ExtremeInts pick(99);
    imgtest::WarnCapture warn;
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap parent(9, 8, f);
        // Uses the row length in bytes rather than width times pixel size, so any padding at the
        // end of a row is filled as well.
        const std::size_t total = std::size_t(parent.bytes_per_row) * 8;
        std::memset(parent.data, 0x3C, total);
        // The inner map works on the parent's own memory, columns 2 to 6 and rows 2 to 5. A write
        // past its edge would therefore land in the frame, where the final loop finds it.
        ZGeneralPixelMap inner(&parent, ZIntRect(ZIntVector2(2, 2), 5, 4));
        // Half alpha gives the blending paths partly transparent destinations to work on at the
        // start.
        inner.fill(ZRGBColour(0.2, 0.4, 0.6, 0.5));
        ZGeneralPixelMap src = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, 4, 3, 2));
        ZGeneralPixelMap src_same = make_map(f, opstest::pattern(f, 4, 3, 3));
        // Each mask has the size its call requires, 4 by 3 like the source for the map form and 5
        // by 4 like the inner map for the colour form. With another size the calls would return
        // without touching a pixel and the test would prove nothing.
        ZGeneralPixelMap mask = make_map(zpf_y8, opstest::pattern(zpf_y8, 4, 3, 4));
        ZGeneralPixelMap full_mask = make_map(zpf_y8, opstest::pattern(zpf_y8, 5, 4, 5));
        for (int i = 0; i < 400; ++i) {
            // The two corners are drawn independently, so the rectangle may be reversed, empty or
            // far larger than any map.
            const ZIntRect r(ZIntVector2(pick(), pick()), ZIntVector2(pick(), pick()));
            const ZIntVector2 o(pick(), pick());
            // The opacities differ between the calls so that both the blending and the
            // full-opacity paths meet the same extreme coordinates.
            inner.composite_rect(&src, r, o, 0.7);
            inner.composite_rect(&src_same, r, o, 1.0);
            inner.composite_offset(&src_same, o, 0.3);
            inner.composite_rect(ZRGBColour(0.9, 0.1, 0.5, 0.5), r, 0.6);
            inner.composite_rect(ZRGBColour(0.9, 0.1, 0.5, 0.5), r, 1.0);
            // Alternates plain and inverted masks from round to round.
            inner.composite_through_mask(&src_same, &mask, o, (i & 1) != 0);
            inner.composite_through_mask(ZRGBColour(0.5), &full_mask, o, (i & 1) != 0);
            if (f == zpf_bgra8)
                inner.composite_transulcent(&src_same, o);
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x) {
                if (x >= 2 && x < 7 && y >= 2 && y < 6)
                    continue;
                // Checks all bytes of a frame pixel, alpha included, against the fill value.
                EXPECT_TRUE(opstest::all_bytes(parent.inq_pixel(x, y),
                                               std::size_t(parent.bytes_per_pixel), 0x3C))
                    << "format " << f << " frame pixel " << x << "," << y;
            }
    }
    // Clipping everything away is a normal outcome, so none of the calls may report anything.
    EXPECT_EQ(warn.count(), 0);
}

}  // namespace

// Comparison and per-sample arithmetic of the general pixel map.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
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
using imgtest::sample;
using imgtest::set_sample;

namespace {

using imgtest::filled;

// A picture is a list of rows and a row a list of pixels, so the outer braces give one row and the
// inner ones its single pixel.
Pic one(Px v) { return Pic{{v}}; }

}  // namespace

// ---- is_same_as ----------------------------------------------------------------------

struct SameCase
{
    // Each side has its own format and one pixel value, which the test spreads over a whole map.
    // The pixel lists as many samples as its format has: one for the grey formats, four for the
    // colour ones.
    zpixelformat_t fa;
    Px a;
    zpixelformat_t fb;
    Px b;
    int tolerance;
    bool same;
};

// GoogleTest finds this overload through the parameter's type and prints it beside a failing case.
// Without it the report would show the raw bytes of the struct.
void PrintTo(SameCase const& c, std::ostream* os)
{
    *os << "format " << int(c.fa) << " vs " << int(c.fb) << " tolerance " << c.tolerance;
}

class IsSameAs : public ::testing::TestWithParam<SameCase>
{
};

TEST_P(IsSameAs, ComparesInEightBitUnits)
{
    SameCase const& c = GetParam();
    // Both maps are uniform and of one size, so the result depends on formats, sample values and
    // tolerance alone.
    ZGeneralPixelMap a = make_map(c.fa, filled(3, 2, c.a));
    ZGeneralPixelMap b = make_map(c.fb, filled(3, 2, c.b));
    EXPECT_EQ(c.same, a.is_same_as(&b, c.tolerance));
}

// The 16-bit limits come from the truncating division: 11 * 257 - 1 = 2826 gives 10 and equals the
// grey 10, while 2827 gives 11. Likewise 1027 / 257 is still 3, but 1028 is 4 * 257. Two 16-bit
// colour maps are not divided first: 1000 and 1001 would both become 3, yet they differ at
// tolerance 0. At tolerance 1 the limit is 257, so 1257 passes against 1000 and 1258 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, IsSameAs,
    ::testing::Values(
        SameCase{zpf_y8, {10}, zpf_y8, {12}, 2, true},
        SameCase{zpf_y8, {10}, zpf_y8, {13}, 2, false},
        SameCase{zpf_y8, {10}, zpf_y8, {7}, 2, false},
        // 16-bit sides divided by 257, truncating.
        SameCase{zpf_y8, {10}, zpf_y16, {11 * 257 - 1}, 0, true},
        SameCase{zpf_y8, {10}, zpf_y16, {11 * 257}, 0, false},
        SameCase{zpf_y16, {256}, zpf_y16, {513}, 1, true},  // 0 against 1
        SameCase{zpf_y16, {256}, zpf_y16, {514}, 1, false},
        SameCase{zpf_y16, {257 * 200}, zpf_y8, {201}, 1, true},
        SameCase{zpf_y16, {257 * 200 - 1}, zpf_y8, {201}, 1, false},
        // Colour: blue, green and red; alpha never.
        SameCase{zpf_bgra8, {1, 2, 3, 0}, zpf_bgra8, {1, 2, 3, 255}, 0, true},
        SameCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgra8, {1, 2, 4, 4}, 0, false},
        SameCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgra8, {1, 5, 3, 4}, 2, false},
        SameCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgra16, {257, 514, 771, 0}, 0, true},
        SameCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgra16, {257, 514, 770, 0}, 0, false},
        SameCase{zpf_bgra16, {257, 514, 1027, 9}, zpf_bgra8, {1, 2, 3, 4}, 0, true},
        SameCase{zpf_bgra16, {257, 514, 1028, 9}, zpf_bgra8, {1, 2, 3, 4}, 0, false},
        // Two 16-bit colour maps: full depth against tolerance x 257.
        SameCase{zpf_bgra16, {1000, 1000, 1000, 0}, zpf_bgra16, {1257, 743, 1000, 1}, 1, true},
        SameCase{zpf_bgra16, {1000, 1000, 1000, 0}, zpf_bgra16, {1258, 1000, 1000, 0}, 1, false},
        SameCase{zpf_bgra16, {1000, 1000, 1000, 0}, zpf_bgra16, {1001, 1000, 1000, 0}, 0, false},
        // Pairs that are not compared count as the same.
        SameCase{zpf_y8, {0}, zpf_bgra8, {255, 255, 255, 255}, 0, true},
        SameCase{zpf_bgrx8, {0, 0, 0, 0}, zpf_bgrx8, {9, 9, 9, 9}, 0, true},
        SameCase{zpf_bgraf, {0, 0, 0, 0}, zpf_bgraf, {9, 9, 9, 9}, 0, true}));

TEST(ZGeneralPixelMapArith, IsSameAsNeedsOneSize)
{
    // Both maps hold six pixels of value 1, and tolerance 255 covers the largest 8-bit difference.
    // The false result can therefore come only from 3 x 2 against 2 x 3, not from the samples or
    // the pixel count.
    ZGeneralPixelMap a = make_map(zpf_y8, filled(3, 2, Px{1}));
    ZGeneralPixelMap b = make_map(zpf_y8, filled(2, 3, Px{1}));
    EXPECT_FALSE(a.is_same_as(&b, 255));
    EXPECT_FALSE(a.is_same_as(nullptr, 255));
    // With no rows there is nothing to differ, so two 4 x 0 maps are the same even though their
    // formats are not.
    ZGeneralPixelMap e1(4, 0, zpf_y8), e2(4, 0, zpf_bgra16);
    EXPECT_TRUE(e1.is_same_as(&e2, 0));
}

TEST(ZGeneralPixelMapArith, IsSameAsReadsEveryRowOfStridedMaps)
{
    // The vectors are declared before the maps because they hold the pixels the maps work on, and
    // so must live at least as long. Different strides and fill bytes mean that a comparison which
    // ran into the padding, or used one map's row step for both, would find differences.
    std::vector<unsigned char> sa, sb;
    Pic p = filled(4, 3, Px{10, 20, 30, 40});
    ZGeneralPixelMap a = make_strided(zpf_bgra8, p, sa, 5, 0x11);
    ZGeneralPixelMap b = make_strided(zpf_bgra8, p, sb, 3, 0x99);
    EXPECT_TRUE(a.is_same_as(&b, 0));
    // This is the last column of the last row, and only its green goes from 20 to 21. A walk that
    // stopped early would still report equality at tolerance 0; at tolerance 1 the change is
    // allowed.
    set_sample(b, 3, 2, 1, 21);
    EXPECT_FALSE(a.is_same_as(&b, 0));
    EXPECT_TRUE(a.is_same_as(&b, 1));
}

// ---- is_mostly_same_as -------------------------------------------------------------

TEST(ZGeneralPixelMapArith, MostlySameAllowsOneMoreThanTheFraction)
{
    // Each changed pixel lies 3 eight-bit units from its base in one sample, written as 3 * 257 in
    // the 16-bit formats. It thus counts as differing at tolerance 2 and as equal at tolerance 3.
    struct Case
    {
        zpixelformat_t f;
        Px base, changed;
    } cases[] = {{zpf_y8, {100}, {103}},
                 {zpf_y16, {100 * 257}, {103 * 257}},
                 {zpf_bgra8, {1, 100, 3, 0}, {1, 103, 3, 0}},
                 {zpf_bgra16, {1, 25700, 3, 0}, {1, 25700 + 3 * 257, 3, 0}}};
    for (auto const& c : cases)
        for (int differing : {5, 6, 7}) {
            // The maps are built afresh for each count, since the loop below writes into b and
            // earlier changes would otherwise add up.
            ZGeneralPixelMap a = make_map(c.f, filled(10, 10, c.base));
            ZGeneralPixelMap b = make_map(c.f, filled(10, 10, c.base));
            // The steps 7 and 3 have no common factor with 10, so the positions do not repeat
            // within ten steps: (0,0), (7,3), (4,6), (1,9) and so on. That makes the number of
            // changed pixels exactly the loop count. Of 100 pixels, the fraction 0.05 gives the 5
            // on which the limit of six rests.
            for (int i = 0; i < differing; ++i)
                for (size_t s = 0; s < c.changed.size(); ++s)
                    set_sample(b, (7 * i) % 10, (3 * i) % 10, int(s), c.changed[s]);
            // n = 5: six differing pixels still pass, seven do not.
            EXPECT_EQ(differing <= 6, a.is_mostly_same_as(&b, 2, 0.05))
                << "format " << c.f << ", " << differing << " differing";
            // Within the tolerance nothing differs.
            EXPECT_TRUE(a.is_mostly_same_as(&b, 3, 0.0)) << "format " << c.f;
        }
}

TEST(ZGeneralPixelMapArith, MostlySameNeedsOneSizeAndFormat)
{
    // In 8-bit units 257 is 1, the value in a, so is_same_as would accept this pair by its own
    // rule. Here the format alone decides: a fraction of 1.0 would forgive all nine pixels, yet
    // the answer is false.
    ZGeneralPixelMap a = make_map(zpf_y8, filled(3, 3, Px{1}));
    ZGeneralPixelMap b = make_map(zpf_y16, filled(3, 3, Px{257}));
    EXPECT_FALSE(a.is_mostly_same_as(&b, 0, 1.0));
    ZGeneralPixelMap c = make_map(zpf_y8, filled(3, 2, Px{1}));
    EXPECT_FALSE(a.is_mostly_same_as(&c, 0, 1.0));
    // Alpha is not compared; other formats are not compared at all.
    ZGeneralPixelMap d = make_map(zpf_bgra8, filled(2, 2, Px{1, 2, 3, 0}));
    ZGeneralPixelMap e = make_map(zpf_bgra8, filled(2, 2, Px{1, 2, 3, 255}));
    EXPECT_TRUE(d.is_mostly_same_as(&e, 0, 0.0));
    ZGeneralPixelMap f = make_map(zpf_bgrx8, filled(2, 2, Px{0, 0, 0, 0}));
    ZGeneralPixelMap g = make_map(zpf_bgrx8, filled(2, 2, Px{9, 9, 9, 9}));
    EXPECT_TRUE(f.is_mostly_same_as(&g, 0, 0.0));
    // A fraction that is not a number allows no differing pixel at all.
    ZGeneralPixelMap h = make_map(zpf_y8, filled(3, 3, Px{9}));
    // All nine pixels differ here, 1 against 9.
    EXPECT_FALSE(a.is_mostly_same_as(&h, 0, NAN));
}

// ---- Mean squared difference -----------------------------------------------------------

TEST(ZGeneralPixelMapArith, MeanSquaredDifference)
{
    // The sum of squared differences is divided by the pixel count. Against b each of the six
    // pixels is off by 1, giving 6 / 6 = 1. Against c only two differ, by 10 and by 195, giving
    // 38125 / 6, which has no exact binary value and so is compared with a small allowance.
    ZGeneralPixelMap a = make_map(zpf_y8, grey({{10, 20, 30}, {40, 50, 60}}));
    EXPECT_EQ(0.0, a.inq_ms_diff(&a));
    ZGeneralPixelMap b = make_map(zpf_y8, grey({{11, 21, 31}, {41, 51, 61}}));
    EXPECT_EQ(1.0, a.inq_ms_diff(&b));
    ZGeneralPixelMap c = make_map(zpf_y8, grey({{0, 20, 30}, {40, 50, 255}}));
    EXPECT_DOUBLE_EQ((100.0 + 195.0 * 195.0) / 6.0, a.inq_ms_diff(&c));
    // Other formats give 0.
    ZGeneralPixelMap g16 = make_map(zpf_y16, grey({{0}}));
    // The two samples are 9999 apart and the result is still 0, so a caller cannot take 0 as proof
    // of equality without knowing the format.
    ZGeneralPixelMap h16 = make_map(zpf_y16, grey({{9999}}));
    EXPECT_EQ(0.0, g16.inq_ms_diff(&h16));
}

TEST(ZGeneralPixelMapArith, MeanSquaredDifferenceOfEmptyOrMismatchedMaps)
{
    ZGeneralPixelMap e1(0, 5, zpf_y8), e2(0, 5, zpf_y8);
    // Dividing a zero sum by zero pixels would give NaN, and NaN compares false with everything,
    // which would mislead a caller testing against a limit. Empty maps must give a plain 0.
    const double d = e1.inq_ms_diff(&e2);
    EXPECT_FALSE(std::isnan(d));
    EXPECT_EQ(0.0, d);
    // The capture starts after the empty pair, so the count of 2 belongs to the two mismatches
    // below: one of size, one of format.
    WarnCapture w;
    ZGeneralPixelMap a = make_map(zpf_y8, grey({{10, 20}}));
    ZGeneralPixelMap small = make_map(zpf_y8, grey({{10}}));
    EXPECT_EQ(0.0, a.inq_ms_diff(&small));
    ZGeneralPixelMap colour = make_map(zpf_bgra8, filled(2, 1, Px{0, 0, 0, 0}));
    EXPECT_EQ(0.0, a.inq_ms_diff(&colour));
    EXPECT_EQ(2, w.count());
}

// ---- scale_values -------------------------------------------------------------------

struct ScaleCase
{
    // The expected pixel is written out rather than computed, so rounding and capping are fixed by
    // the table and not by a second copy of the formula.
    zpixelformat_t f;
    double factor;
    Px in, out;
};

void PrintTo(ScaleCase const& c, std::ostream* os)
{
    *os << "format " << int(c.f) << " factor " << c.factor;
}

class ScaleValues : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScaleValues, TruncatesAndCaps)
{
    ScaleCase const& c = GetParam();
    std::vector<unsigned char> store;
    ZGeneralPixelMap m = make_strided(c.f, filled(3, 2, c.in), store);
    m.scale_values(c.factor);
    EXPECT_TRUE(matches(m, filled(3, 2, c.out)));
    // This is the first byte after the pixels of row 0. It must keep its fill value, which shows
    // that scaling stops at the width and does not run on to the next row's start.
    EXPECT_EQ(0xEE, store[size_t(m.width * m.bytes_per_pixel)]);
}

// Results are cut, not rounded: 201 * 0.5 = 100.5 gives 100 and 255 * 0.999 = 254.7 gives 254.
// Above the range they stop at the maximum, so 200 * 2 gives 255. Alpha is left alone, as 77 shows
// under factor 1.5. With 1e300 the product fits no integer type, and converting such a double is
// undefined, so the cap has to come before the conversion.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleValues,
    ::testing::Values(ScaleCase{zpf_y8, 2.0, {100}, {200}}, ScaleCase{zpf_y8, 2.0, {200}, {255}},
                      ScaleCase{zpf_y8, 0.5, {201}, {100}}, ScaleCase{zpf_y8, 0.999, {255}, {254}},
                      ScaleCase{zpf_bgra8, 1.5, {10, 100, 200, 77}, {15, 150, 255, 77}},
                      ScaleCase{zpf_y16, 2.0, {40000}, {65535}},
                      ScaleCase{zpf_y16, 0.3, {1001}, {300}},
                      // Not a served format: unchanged.
                      ScaleCase{zpf_bgra16, 2.0, {10, 20, 30, 40}, {10, 20, 30, 40}},
                      ScaleCase{zpf_bgrx8, 2.0, {10, 20, 30, 40}, {10, 20, 30, 40}},
                      // A negative factor gives 0, not a wrapped value.
                      ScaleCase{zpf_y8, -1.0, {100}, {0}},
                      ScaleCase{zpf_y16, 1e300, {2}, {65535}}));

// ---- multiply_values ----------------------------------------------------------------

TEST(ZGeneralPixelMapArith, MultiplyByTheMasksFirstSample)
{
    ZGeneralPixelMap a = make_map(zpf_y8, grey({{200, 255, 7}}));
    // The third mask pixel has 0 in its first sample and 255 in the others. The 7 it meets must
    // become 0; taking any other sample would leave it at 7.
    ZGeneralPixelMap m8 = make_map(zpf_bgra8, Pic{{Px{128, 0, 0, 0}, Px{255, 0, 0, 0}, Px{0, 255, 255, 255}}});
    a.multiply_values(&m8);
    EXPECT_TRUE(matches(a, grey({{100, 255, 0}})));  // 200 * 128 / 255 = 100.4

    ZGeneralPixelMap b = make_map(zpf_y16, grey({{65535, 1000}}));
    ZGeneralPixelMap mb = make_map(zpf_bgra8, Pic{{Px{1, 9, 9, 9}, Px{254, 9, 9, 9}}});
    b.multiply_values(&mb);
    EXPECT_TRUE(matches(b, grey({{257, 996}})));  // 1000 * 254 / 255 = 996.08

    // With a 16-bit mask the divisor is 65535: 40000 * 65534 / 65535 = 39999.4, cut to 39999. That
    // product is about 2.6 thousand million, beyond a signed 32-bit integer, so the arithmetic
    // needs an unsigned or wider type.
    ZGeneralPixelMap c = make_map(zpf_y16, grey({{65535, 40000}}));
    ZGeneralPixelMap mc = make_map(zpf_bgra16, Pic{{Px{32768, 0, 0, 0}, Px{65534, 0, 0, 0}}});
    c.multiply_values(&mc);
    EXPECT_TRUE(matches(c, grey({{32768, 39999}})));

    // Other pairs: unchanged.
    Pic p = grey({{200}});
    // Both masks are all zero, so if either pair were served the 200 would turn into 0.
    ZGeneralPixelMap d = make_map(zpf_y8, p);
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{0}}));
    d.multiply_values(&g);
    ZGeneralPixelMap m16 = make_map(zpf_bgra16, one(Px{0, 0, 0, 0}));
    d.multiply_values(&m16);
    EXPECT_TRUE(matches(d, p));
}

TEST(ZGeneralPixelMapArith, MultiplyChecksTheMaskSize)
{
    // The masks are one column or one row short and filled with 0, so even a partial
    // multiplication before the size check would show in the picture. Each refusal gives one
    // warning.
    WarnCapture w;
    Pic p = grey({{200, 100}, {50, 25}});
    ZGeneralPixelMap a = make_map(zpf_y8, p);
    ZGeneralPixelMap narrow = make_map(zpf_bgra8, filled(1, 2, Px{0, 0, 0, 0}));
    a.multiply_values(&narrow);
    ZGeneralPixelMap shallow = make_map(zpf_bgra8, filled(2, 1, Px{0, 0, 0, 0}));
    a.multiply_values(&shallow);
    EXPECT_TRUE(matches(a, p));
    EXPECT_EQ(2, w.count());
    // A larger mask is read at the map's own coordinates.
    ZGeneralPixelMap large = make_map(zpf_bgra8, filled(3, 3, Px{0, 0, 0, 0}));
    a.multiply_values(&large);
    EXPECT_TRUE(matches(a, grey({{0, 0}, {0, 0}})));
}

// ---- Wrapping sums and differences -------------------------------------------------

struct CombineCase
{
    // Sum is a + b and diff is a - b, taken modulo 256 or 65536 for each sample on its own.
    zpixelformat_t f;
    Px a, b, sum, diff;
};

void PrintTo(CombineCase const& c, std::ostream* os) { *os << "format " << int(c.f); }

class WrappingArithmetic : public ::testing::TestWithParam<CombineCase>
{
};

TEST_P(WrappingArithmetic, EverySampleWraps)
{
    // A row takes 37, 148, 74 or 296 bytes in the four formats of the table. None is a multiple of
    // 16, so 5, 4, 10 or 8 bytes are left after the last full block.
    CombineCase const& c = GetParam();
    // 37 pixels per row: the 16-byte blocks and the remainder both run.
    ZGeneralPixelMap b = make_map(c.f, filled(37, 3, c.b));
    ZGeneralPixelMap s = make_map(c.f, filled(37, 3, c.a));
    s.add(&b);
    EXPECT_TRUE(matches(s, filled(37, 3, c.sum)));
    std::vector<unsigned char> store;
    ZGeneralPixelMap d = make_strided(c.f, filled(37, 3, c.a), store, 5);
    d.subtract(&b);
    EXPECT_TRUE(matches(d, filled(37, 3, c.diff)));
    EXPECT_EQ(0xEE, store[size_t(d.width * d.bytes_per_pixel)]);
}

// Grey: 200 + 100 = 300 wraps to 44, and 100 - 200 = -100 wraps to 156. The colour rows also show
// that no carry or borrow crosses into the next sample: 128 + 128 gives 0 and the following 255 +
// 1 gives 0, not 1. Alpha takes part, unlike in scale_values.
INSTANTIATE_TEST_SUITE_P(
    Table, WrappingArithmetic,
    ::testing::Values(CombineCase{zpf_y8, {200}, {100}, {44}, {100}},
                      CombineCase{zpf_y8, {100}, {200}, {44}, {156}},
                      CombineCase{zpf_bgra8, {1, 250, 128, 255}, {2, 10, 128, 1}, {3, 4, 0, 0},
                                  {255, 240, 0, 254}},
                      CombineCase{zpf_y16, {60000}, {10000}, {4464}, {50000}},
                      CombineCase{zpf_bgra16, {1, 65535, 300, 0}, {2, 1, 200, 1},
                                  {3, 0, 500, 1}, {65535, 65534, 100, 65535}}));

TEST(ZGeneralPixelMapArith, AddReadsTheOtherMapFromTheOffset)
{
    // other is 5 x 4, this 3 x 3, offset (3, 2): 2 columns, 2 rows overlap.
    Pic po;
    // Pictures list the top row first while map row 0 is the bottom one, hence 3 - r. Map position
    // (x, y) then holds 10 * y + x, so a value names its own place.
    for (int r = 0; r < 4; ++r) {
        std::vector<Px> row;
        for (int x = 0; x < 5; ++x)
            row.push_back(Px{uint64_t(10 * (3 - r) + x)});
        po.push_back(row);
    }
    ZGeneralPixelMap other = make_map(zpf_y8, po);
    ZGeneralPixelMap m = make_map(zpf_y8, filled(3, 3, Px{100}));
    // Pixel (0, 0) of m meets pixel (3, 2) of other, which holds 23, and becomes 123; (1, 1) meets
    // (4, 3) and becomes 134. Subtracting at the same offset must undo this exactly.
    m.add(&other, ZIntVector2(3, 2));
    EXPECT_TRUE(matches(m, grey({{100, 100, 100}, {133, 134, 100}, {123, 124, 100}})));
    m.subtract(&other, ZIntVector2(3, 2));
    EXPECT_TRUE(matches(m, filled(3, 3, Px{100})));
}

TEST(ZGeneralPixelMapArith, AddOfDifferentFormatsOrUnservedFormatsChangesNothing)
{
    Pic p = grey({{200, 1}});
    ZGeneralPixelMap a = make_map(zpf_y8, p);
    ZGeneralPixelMap b = make_map(zpf_y16, grey({{100, 1}}));
    a.add(&b);
    a.subtract(&b);
    EXPECT_TRUE(matches(a, p));
    Pic pf = filled(2, 1, Px{1, 2, 3, 4});
    ZGeneralPixelMap f = make_map(zpf_bgraf, pf);
    ZGeneralPixelMap g = make_map(zpf_bgraf, pf);
    f.add(&g);
    EXPECT_TRUE(matches(f, pf));
    // Created only now, so the single warning counted belongs to the negative offset and not to
    // the format mismatches above.
    WarnCapture w;
    a.add(&a, ZIntVector2(-1, 0));
    EXPECT_TRUE(matches(a, p));
    EXPECT_EQ(1, w.count());
}

TEST(ZGeneralPixelMapArith, AddOfAWrapOfItselfWalksSampleBySample)
{
    // this row = this row + the same row one pixel on: each sample gets the
    // old value of its right neighbour (not yet changed when it is read).
    std::vector<uint64_t> vals;
    for (int x = 0; x < 40; ++x)
        vals.push_back(uint64_t(x * 3));
    ZGeneralPixelMap m = make_map(zpf_y8, grey({vals}));
    // The view shares m's pixels instead of copying them, so source and destination overlap, one
    // byte apart. Column 39 has no partner at offset 1 and keeps its 117.
    ZGeneralPixelMap view(&m, ZIntRect(ZIntVector2(0, 0), 40, 1));
    m.add(&view, ZIntVector2(1, 0));
    std::vector<uint64_t> expect = vals;
    for (int x = 0; x < 39; ++x)
        expect[size_t(x)] = (vals[size_t(x)] + vals[size_t(x + 1)]) & 0xFF;
    EXPECT_TRUE(matches(m, grey({expect})));

    // The other way round, a wrap starting one pixel later combined with
    // the map itself: sample x + 1 gets the already updated sample x.
    ZGeneralPixelMap n = make_map(zpf_y8, grey({vals}));
    ZGeneralPixelMap later(&n, ZIntRect(ZIntVector2(1, 0), 39, 1));
    // Each step reads the result of the one before, so the row becomes a running sum: 0, 3, 9, 18
    // and so on, with 273 wrapping to 17 at x = 13. Adding a whole block at once would read old
    // neighbours and give 15 instead of 18 at x = 3.
    later.add(&n);
    std::vector<uint64_t> e2 = vals;
    for (int x = 1; x < 40; ++x)
        e2[size_t(x)] = (e2[size_t(x)] + e2[size_t(x - 1)]) & 0xFF;
    EXPECT_TRUE(matches(n, grey({e2})));
}

// ---- Saturating sums and differences -----------------------------------------------

TEST(ZGeneralPixelMapArith, SaturatedSumAndDifference)
{
    for (zpixelformat_t f : {zpf_y8, zpf_bgra8}) {
        int n = imgtest::sample_count(f);
        // Rows of 21 pixels take 21 or 84 bytes, neither a multiple of 16. All samples of the
        // pixel are set and checked, so alpha saturates too.
        ZGeneralPixelMap a = make_map(f, filled(21, 2, Px(size_t(n), 200)));
        ZGeneralPixelMap b = make_map(f, filled(21, 2, Px(size_t(n), 100)));
        a.add_offset_saturated(&b, ZIntVector2(0, 0));
        EXPECT_TRUE(matches(a, filled(21, 2, Px(size_t(n), 255)))) << f;
        ZGeneralPixelMap c = make_map(f, filled(21, 2, Px(size_t(n), 100)));
        ZGeneralPixelMap d = make_map(f, filled(21, 2, Px(size_t(n), 200)));
        c.sub_offset_saturated(&d, ZIntVector2(0, 0));
        EXPECT_TRUE(matches(c, filled(21, 2, Px(size_t(n), 0)))) << f;
        ZGeneralPixelMap e = make_map(f, filled(21, 2, Px(size_t(n), 100)));
        ZGeneralPixelMap g = make_map(f, filled(21, 2, Px(size_t(n), 30)));
        e.add_offset_saturated(&g, ZIntVector2(0, 0));
        EXPECT_TRUE(matches(e, filled(21, 2, Px(size_t(n), 130)))) << f;
        // From 130, two subtractions of 30 give 70. Away from the limits, saturated arithmetic is
        // plain arithmetic.
        e.sub_offset_saturated(&g, ZIntVector2(0, 0));
        e.sub_offset_saturated(&g, ZIntVector2(0, 0));
        EXPECT_TRUE(matches(e, filled(21, 2, Px(size_t(n), 70)))) << f;
    }
}

TEST(ZGeneralPixelMapArith, SaturatedPlacesTheOtherMapAtTheOffset)
{
    ZGeneralPixelMap m = make_map(zpf_y8, filled(4, 3, Px{10}));
    ZGeneralPixelMap o = make_map(zpf_y8, grey({{1, 2, 3}, {4, 5, 6}}));
    // The offset means the opposite of the one in add: here it says where other is placed in this
    // map, there where reading starts in other.
    m.add_offset_saturated(&o, ZIntVector2(2, 1));
    // Other's row 0 (4 5 6) lands on row 1 from column 2, cut at column 3.
    EXPECT_TRUE(matches(m, grey({{10, 10, 11, 12}, {10, 10, 14, 15}, {10, 10, 10, 10}})));
    // Negative components count as 0.
    ZGeneralPixelMap a = make_map(zpf_y8, filled(2, 2, Px{10}));
    ZGeneralPixelMap b = make_map(zpf_y8, filled(2, 2, Px{10}));
    // If (-3, -3) were used as it stands, the 3 x 2 map would lie wholly outside and a would stay
    // at 10. The result equal to b's shows that it was treated as (0, 0).
    a.add_offset_saturated(&o, ZIntVector2(-3, -3));
    b.add_offset_saturated(&o, ZIntVector2(0, 0));
    EXPECT_TRUE(matches(a, imgtest::picture(b)));
    EXPECT_TRUE(matches(a, grey({{11, 12}, {14, 15}})));
    // Other formats, or different ones: nothing.
    Pic p16 = grey({{100}});
    ZGeneralPixelMap s16 = make_map(zpf_y16, p16);
    // Adding the map to itself would give 200 if this format were served.
    s16.add_offset_saturated(&s16, ZIntVector2(0, 0));
    EXPECT_TRUE(matches(s16, p16));
    Pic p8 = grey({{100}});
    ZGeneralPixelMap s8 = make_map(zpf_y8, p8);
    ZGeneralPixelMap c8 = make_map(zpf_bgra8, one(Px{1, 1, 1, 1}));
    s8.add_offset_saturated(&c8, ZIntVector2(0, 0));
    EXPECT_TRUE(matches(s8, p8));
}

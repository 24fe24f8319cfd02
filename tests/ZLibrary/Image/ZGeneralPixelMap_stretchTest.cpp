// Stretch copies and mean reductions of the general pixel map.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZMipMap.h"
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

using imgtest::filled;
using imgtest::rect;

// A map of random samples (every sample of every pixel, alpha included).
ZGeneralPixelMap random_map(zpixelformat_t f, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    const uint64_t max = imgtest::sample_bytes(f) == 2 ? 65535 : 255;
    // The standard fixes the output of mt19937 but not that of the distribution, so the pixels may
    // differ between libraries. Tests must derive their expected values from the map and never
    // write them down as numbers.
    std::uniform_int_distribution<uint64_t> d(0, max);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < imgtest::sample_count(f); ++i)
                set_sample(m, x, y, i, d(rng));
    return m;
}

// Source index under the centre of destination pixel i of n.
int centre(int i, int n, int sn)
{
    // The centre (i + 0.5) * sn / n is kept in integers by doubling both sides, and the division
    // rounds down. For 4 pixels onto 2 it gives 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3. The 64-bit
    // product keeps large sizes from overflowing.
    return int((2 * int64_t(i) + 1) * sn / (2 * int64_t(n)));
}

bool same_pixels(ZGeneralPixelMap const& a, ZGeneralPixelMap const& b)
{
    // Samples are compared, not memory, so maps with different row padding can still be equal.
    return picture(a) == picture(b);
}

// Reference box mean of one block, both edge rules.
uint64_t block_mean(ZGeneralPixelMap const& s, int bx, int by, int f, int c, bool inside_only)
{
    uint64_t sum = 0, n = 0;
    for (int k = 0; k < f; ++k)
        for (int l = 0; l < f; ++l) {
            int x = bx + l, y = by + k;
            // With inside_only, positions outside the source are left out and n shrinks to match.
            // Otherwise they are read one block back, which needs a source at least f wide and
            // high, or x - f could fall below 0.
            if (inside_only) {
                if (x >= s.width || y >= s.height)
                    continue;
            } else {
                // For a source 5 wide and f = 2, the block at 4 covers columns 4 and 5; column 5
                // is read as 3, so n stays f * f.
                if (x >= s.width)
                    x -= f;
                if (y >= s.height)
                    y -= f;
            }
            sum += sample(s, x, y, c);
            ++n;
        }
    // Adding n / 2 first rounds exact halves up when n is even.
    return (sum + n / 2) / n;
}

}  // namespace

// ---- Nearest pixel ------------------------------------------------------------------

TEST(ZGeneralPixelMapStretch, NearestTakesThePixelUnderTheCentre)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{10, 11, 12, 13}}));
    ZGeneralPixelMap two = make_map(zpf_y8, filled(2, 1, Px{0}));
    // Four pixels onto two take indices 1 and 3, which lie under the destination centres, rather
    // than 0 and 2.
    two.stretch_copy(&src);
    EXPECT_TRUE(matches(two, grey({{11, 13}})));
    ZGeneralPixelMap eight = make_map(zpf_y8, filled(8, 1, Px{0}));
    eight.stretch_copy(&src);
    EXPECT_TRUE(matches(eight, grey({{10, 10, 11, 11, 12, 12, 13, 13}})));
    // Rows alike: a 4-row column onto 2 rows takes rows 1 and 3.
    ZGeneralPixelMap col = make_map(zpf_y8, grey({{4}, {3}, {2}, {1}}));  // map rows 0..3 = 1..4
    ZGeneralPixelMap col2 = make_map(zpf_y8, filled(1, 2, Px{0}));
    // The picture lists its top row first while map rows count from the bottom, so map rows 1 and
    // 3 with values 2 and 4 are expected as 4 above 2.
    col2.stretch_copy(&col);
    EXPECT_TRUE(matches(col2, grey({{4}, {2}})));
}

TEST(ZGeneralPixelMapStretch, NearestMatchesTheCentreRuleForManySizes)
{
    // Each entry is source width and height, then destination width and height. The list mixes
    // shrinking and enlarging, also in opposite directions on the two axes, with a single source
    // pixel, equal sizes and nearly equal sizes, where rounding of the centres is most likely to
    // slip.
    const int sizes[][4] = {{7, 5, 3, 2},   {3, 2, 7, 5},    {100, 37, 13, 91}, {13, 91, 100, 37},
                            {1, 1, 9, 4},   {640, 3, 17, 1}, {5, 5, 5, 5},      {1000, 2, 999, 3}};
    for (auto const& s : sizes) {
        ZGeneralPixelMap src = random_map(zpf_bgra8, s[0], s[1], unsigned(s[0] * 31 + s[2]));
        std::vector<unsigned char> store;
        // Five extra bytes per row make the stride differ from 4 * width. They hold 0xEE, and the
        // loop at the end checks that none of them was written.
        ZGeneralPixelMap dst = make_strided(zpf_bgra8, filled(s[2], s[3], Px{0, 0, 0, 0}), store, 5);
        dst.stretch_copy(&src);
        bool ok = true;
        for (int y = 0; y < s[3] && ok; ++y)
            for (int x = 0; x < s[2] && ok; ++x)
                ok = std::memcmp(dst.inq_pixel(x, y),
                                 src.inq_pixel(centre(x, s[2], s[0]), centre(y, s[3], s[1])), 4) == 0;
        EXPECT_TRUE(ok) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
        for (int y = 0; y < s[3]; ++y)
            for (int b = 4 * s[2]; b < dst.bytes_per_row; ++b)
                ASSERT_EQ(0xEE, store[size_t(y * dst.bytes_per_row + b)]);
    }
}

TEST(ZGeneralPixelMapStretch, NearestAgreesWithOpenCVsExactNearest)
{
    ZGeneralPixelMap src = random_map(zpf_y8, 301, 207, 5);
    ZGeneralPixelMap dst(128, 90, zpf_y8);
    dst.stretch_copy(&src);
    // The Mat headers use the maps' own memory with their stride, so no pixels are copied. Both
    // sides hand over rows in map order, so the bottom-up row order does not disturb the
    // comparison.
    cv::Mat in(src.height, src.width, CV_8UC1, src.data, size_t(src.bytes_per_row));
    cv::Mat out;
    // INTER_NEAREST_EXACT samples under pixel centres, as the centre rule does. Plain
    // INTER_NEAREST scales the index without the half-pixel shift and would pick other pixels.
    cv::resize(in, out, cv::Size(dst.width, dst.height), 0, 0, cv::INTER_NEAREST_EXACT);
    cv::Mat ours(dst.height, dst.width, CV_8UC1, dst.data, size_t(dst.bytes_per_row));
    EXPECT_EQ(0, cv::countNonZero(ours != out));
}

// One conversion: in fills a 2 x 2 source, and out is what each pixel of a 3 x 3 destination that
// started at zero must hold afterwards.
struct StretchFormatCase
{
    zpixelformat_t from;
    Px in;
    zpixelformat_t to;
    Px out;
};

// GoogleTest finds this function by argument type and uses it to name the parameter in its output;
// without it the raw bytes of the struct would be printed.
void PrintTo(StretchFormatCase const& c, std::ostream* os)
{
    *os << "format " << int(c.from) << " -> " << int(c.to);
}

class StretchFormats : public ::testing::TestWithParam<StretchFormatCase>
{
};

TEST_P(StretchFormats, ConvertsByTimes257AndDividesBy257)
{
    StretchFormatCase const& c = GetParam();
    ZGeneralPixelMap src = make_map(c.from, filled(2, 2, c.in));
    Px zero(size_t(imgtest::sample_count(c.to)), 0);
    ZGeneralPixelMap dst = make_map(c.to, filled(3, 3, zero));
    // Multiplying by 257 takes 255 to exactly 65535 and 3 to 771. The way back divides and cuts,
    // so 256 becomes 0, 257 becomes 1 and 514 becomes 2. Pairs that are not served leave the zeros
    // in place.
    dst.stretch_copy(&src);
    EXPECT_TRUE(matches(dst, filled(3, 3, c.out)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StretchFormats,
    ::testing::Values(
        StretchFormatCase{zpf_y8, {200}, zpf_y8, {200}},
        StretchFormatCase{zpf_y8, {255}, zpf_y16, {65535}},
        StretchFormatCase{zpf_y8, {3}, zpf_y16, {771}},
        StretchFormatCase{zpf_y16, {12345}, zpf_y16, {12345}},
        // Division by 257, not the high byte: 0x80FF / 257 = 128, 0x8000 / 257 = 127.
        StretchFormatCase{zpf_y16, {0x8000}, zpf_y8, {127}},
        StretchFormatCase{zpf_y16, {0x80FF}, zpf_y8, {128}},
        StretchFormatCase{zpf_bgra8, {1, 2, 3, 4}, zpf_bgra8, {1, 2, 3, 4}},
        StretchFormatCase{zpf_bgra8, {1, 128, 255, 0}, zpf_bgra16, {257, 32896, 65535, 0}},
        StretchFormatCase{zpf_bgra16, {1, 2, 3, 4}, zpf_bgra16, {1, 2, 3, 4}},
        StretchFormatCase{zpf_bgra16, {65535, 256, 257, 514}, zpf_bgra8, {255, 0, 1, 2}},
        // Pairs not served leave the destination as it was.
        StretchFormatCase{zpf_y8, {200}, zpf_bgra8, {0, 0, 0, 0}},
        StretchFormatCase{zpf_bgra8, {1, 2, 3, 4}, zpf_y8, {0}},
        StretchFormatCase{zpf_bgrx8, {1, 2, 3, 4}, zpf_bgrx8, {0, 0, 0, 0}},
        StretchFormatCase{zpf_y16, {9}, zpf_bgra16, {0, 0, 0, 0}}));

TEST(ZGeneralPixelMapStretch, NearestFromAnEmptySourceChangesNothing)
{
    WarnCapture w;
    Pic p = grey({{1, 2}});
    ZGeneralPixelMap dst = make_map(zpf_y8, p);
    ZGeneralPixelMap empty(0, 3, zpf_y8);
    dst.stretch_copy(&empty);
    dst.stretch_copy(nullptr);
    EXPECT_TRUE(matches(dst, p));
    // The empty source and the null source together give a single warning, and after both calls
    // the destination still holds its own pixels.
    EXPECT_EQ(1, w.count());
    // An empty destination is nothing to do.
    ZGeneralPixelMap none(0, 0, zpf_y8);
    ZGeneralPixelMap src = make_map(zpf_y8, p);
    none.stretch_copy(&src);
}

// ---- Through the pyramid -------------------------------------------------------------

TEST(ZGeneralPixelMapStretch, MipStretchPicksTheLevelByHeight)
{
    ZGeneralPixelMap src = random_map(zpf_bgra8, 120, 1000, 11);
    struct Case
    {
        // The level is the smallest one that still has at least h rows. Of 1000, 500, 250 and 125
        // rows, 100 rows take level 3 and 200 take level 2; 500 is met exactly by level 1, while
        // 501 falls back to level 0. Width plays no part: at level 3 the source is only 15 wide,
        // yet 30 columns are drawn from it.
        int w, h, level;
    } cases[] = {{30, 100, 3}, {60, 200, 2}, {120, 1000, 0}, {50, 501, 0}, {50, 500, 1}};
    for (auto const& c : cases) {
        ZGeneralPixelMap got(c.w, c.h, zpf_bgra8);
        got.stretch_copy_mip(&src, false);
        ZMipMap mip(&src, true, false);
        ZGeneralPixelMap expect(c.w, c.h, zpf_bgra8);
        expect.stretch_copy(mip.inq_pixmap(c.level));
        EXPECT_TRUE(same_pixels(got, expect)) << c.h << " rows, level " << c.level;
        ZGeneralPixelMap other(c.w, c.h, zpf_bgra8);
        // The next level down must give a different picture; otherwise equality with the expected
        // level would not prove which one was used.
        other.stretch_copy(mip.inq_pixmap(c.level + 1));
        EXPECT_FALSE(same_pixels(got, other)) << c.h << " rows, level " << c.level + 1;
        EXPECT_EQ(1, got.inq_flags());
    }
}

TEST(ZGeneralPixelMapStretch, MipStretchFromAnExistingPyramid)
{
    ZGeneralPixelMap src = random_map(zpf_y16, 90, 1000, 12);
    ZMipMap mip(&src, true, false);
    ZGeneralPixelMap got(20, 200, zpf_y16);
    got.stretch_copy_mip(&mip);
    ZGeneralPixelMap expect(20, 200, zpf_y16);
    // 200 rows from 1000 take level 2 with its 250 rows, the same choice as when the pyramid is
    // built inside the call.
    expect.stretch_copy(mip.inq_pixmap(2));
    EXPECT_TRUE(same_pixels(got, expect));
    ZMipMap* none = nullptr;
    // The typed null pointer selects the overload that takes a pyramid. The call must leave the
    // earlier result in place.
    got.stretch_copy_mip(none);
    EXPECT_TRUE(same_pixels(got, expect));
}

TEST(ZGeneralPixelMapStretch, EnlargingWarpsBilinearlyWithTheFlagsWordSet)
{
    // A uniform source enlarged stays uniform; with the colour-only flag the
    // destination keeps its alpha, with the straight flag alpha is written.
    ZGeneralPixelMap src = make_map(zpf_bgra8, filled(10, 15, Px{40, 80, 120, 200}));
    ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(20, 22, Px{0, 0, 0, 7}));
    // 22 rows are more than the 15 of the source, so this call enlarges and leaves its flags word
    // behind: 5 when alpha is kept, 9 when the second argument asks for alpha to be written.
    dst.stretch_copy_mip(&src, false);
    EXPECT_EQ(5, dst.inq_flags());
    EXPECT_TRUE(matches(dst, filled(20, 22, Px{40, 80, 120, 7})));

    ZGeneralPixelMap dst2 = make_map(zpf_bgra8, filled(20, 22, Px{0, 0, 0, 7}));
    dst2.stretch_copy_mip(&src, true);
    EXPECT_EQ(9, dst2.inq_flags());
    EXPECT_TRUE(matches(dst2, filled(20, 22, Px{40, 80, 120, 200})));

    ZMipMap mip(&src, true, false);
    // One row more than the source, 16 against 15, is enough to switch from nearest copying to the
    // warp. The overload for a ready pyramid has no alpha argument and keeps the destination's
    // alpha.
    ZGeneralPixelMap dst3 = make_map(zpf_bgra8, filled(20, 16, Px{0, 0, 0, 7}));
    dst3.stretch_copy_mip(&mip);
    EXPECT_EQ(5, dst3.inq_flags());
    EXPECT_TRUE(matches(dst3, filled(20, 16, Px{40, 80, 120, 7})));
}

TEST(ZGeneralPixelMapStretch, EnlargingAGradientInterpolates)
{
    // Two columns 0 and 200 enlarged to 8 columns: the values rise from
    // left to right and stay within the source's range.
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{0, 200}, {0, 200}}));
    // The fill value 77 matters: an untouched map would pass the rising check, because equal
    // neighbours are allowed, but it fails the check that the last column exceeds 100.
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(8, 4, Px{77}));
    dst.stretch_copy_mip(&src, false);
    for (int y = 0; y < 4; ++y) {
        for (int x = 1; x < 8; ++x)
            EXPECT_LE(dst.inq_pixel(x - 1, y)[0], dst.inq_pixel(x, y)[0]) << x << "," << y;
        EXPECT_LT(dst.inq_pixel(0, y)[0], 100);
        EXPECT_GT(dst.inq_pixel(7, y)[0], 100);
    }
}

TEST(ZGeneralPixelMapStretch, StretchRectMapsOneRectangleOntoAnother)
{
    ZGeneralPixelMap src = make_map(zpf_y8, filled(8, 8, Px{0}));
    // Source rectangle (2, 2)-(6, 6) is 90, the rest 0.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            set_sample(src, x, y, 0, 90);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(10, 10, Px{5}));
    // Flags have to be set before the call, as the stretch samples by them. Bilinear sampling
    // could mix the 90 of the source rectangle with the zeros around it along the border and spoil
    // the exact comparison.
    dst.set_flags(0);  // nearest sampling
    // The 4 x 4 source rectangle goes onto 8 x 4 pixels, doubled in x and unscaled in y. Both
    // rectangles exclude their far edge, so column 9 and row 7 must keep the 5.
    dst.stretch_copy_rect(&src, rect(2, 2, 6, 6), rect(1, 3, 9, 7));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 3 && y < 7;
            EXPECT_EQ(inside ? 90 : 5, dst.inq_pixel(x, y)[0]) << x << "," << y;
        }
}

// Whole grey maps stretched onto whole maps of their format have a drawing
// of their own when enlarging with bilinear sampling: every case gives the
// bytes of the warp's general triangle path for the same corners and
// triangles (sampling the level the warp picks), for both depths, even and
// uneven ratios, one-pixel rows and columns, sources with long runs of one
// value (drawn as runs), nearest sampling, and shrinking.
TEST(ZGeneralPixelMapStretch, WholeGreyStretchMatchesTheWarp)
{
    struct Case
    {
        zpixelformat_t f;
        int sw, sh, dw, dh;
        bool runs;
        int flags;
    };
    const Case cases[] = {
        {zpf_y8, 7, 5, 7, 5, false, 1},         {zpf_y8, 13, 9, 100, 71, false, 1},
        {zpf_y8, 125, 84, 1000, 667, true, 1},  {zpf_y16, 33, 20, 257, 161, true, 1},
        {zpf_y16, 1, 9, 40, 30, false, 1},      {zpf_y8, 9, 1, 30, 40, false, 1},
        {zpf_y8, 1, 1, 5, 6, false, 1},         {zpf_y8, 64, 64, 300, 64, true, 1},
        {zpf_y16, 50, 3, 51, 700, true, 1},     {zpf_y8, 40, 30, 97, 61, true, 0},
        {zpf_y8, 300, 200, 70, 41, true, 1},    {zpf_y16, 90, 80, 91, 20, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " x " << c.sh << " onto " << c.dw << " x " << c.dh << " format "
                                        << int(c.f) << " flags " << c.flags);
        ZGeneralPixelMap src = random_map(c.f, c.sw, c.sh, unsigned(c.sw * 17 + c.dw));
        if (c.runs) {
            // Squares of one value, about a third of them holding random
            // samples.
            std::mt19937 rng(unsigned(c.dh));
            const uint64_t top = c.f == zpf_y8 ? 255 : 65535;
            for (int by = 0; by < c.sh; by += 8)
                for (int bx = 0; bx < c.sw; bx += 8) {
                    if (rng() % 3 == 0)
                        continue;
                    // About half of the constant squares take the highest value and the others a
                    // random one, so runs at the limit of the sample range occur next to ordinary
                    // ones.
                    const uint64_t v = rng() % 2 ? top : rng() % (top + 1);
                    for (int y = by; y < std::min(by + 8, c.sh); ++y)
                        for (int x = bx; x < std::min(bx + 8, c.sw); ++x)
                            set_sample(src, x, y, 0, v);
                }
        }
        // The destination starts as noise, and want is a copy of it. A pixel skipped by one of the
        // two drawings then differs from the other instead of matching by chance.
        ZGeneralPixelMap got = random_map(c.f, c.dw, c.dh, 5u);
        got.set_flags(c.flags);
        ZGeneralPixelMap want(got);
        want.set_flags(c.flags);  // a copy starts with flags 1
        const ZGeneralPixelMap before(got);
        got.stretch_copy_rect(&src, src.inq_irect(), got.inq_irect());
        // Corners are given in 1/256 pixel, as x, y pairs going round the rectangle from (0, 0).
        // The source and destination lists must use the same order, since corner k of one is
        // mapped to corner k of the other.
        const ZIntVector sp{0, 0, c.sw * 256, 0, c.sw * 256, c.sh * 256, 0, c.sh * 256};
        const ZIntVector dp{0, 0, c.dw * 256, 0, c.dw * 256, c.dh * 256, 0, c.dh * 256};
        ZMipMap levels(&src, true, false);
        // The index list cuts the quad into triangles 0-1-2 and 2-3-0, which share the diagonal
        // between corners 0 and 2. Another split could change rounding along the diagonal and with
        // it the bytes compared.
        want.warp(&levels, sp, dp, ZIntVector{0, 1, 2, 2, 3, 0}, ZGeneralPixelMap::zwinding_all);
        EXPECT_TRUE(same_pixels(got, want));
        // Equality with the warp would also hold if neither call drew anything, so the result must
        // differ from the starting noise as well.
        EXPECT_FALSE(same_pixels(got, before));
    }
}

// The same with rows that are not packed: padding of an even and an odd
// number of bytes after each row of source and destination (16-bit samples
// then lie unaligned, and the warp draws them). The padding is never
// written.
TEST(ZGeneralPixelMapStretch, WholeGreyStretchOfPaddedRowsMatchesTheWarp)
{
    struct Case
    {
        zpixelformat_t f;
        int extra;
    };
    const Case cases[] = {{zpf_y8, 3}, {zpf_y16, 6}, {zpf_y16, 7}, {zpf_y8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.f) << " padding " << c.extra);
        std::vector<unsigned char> src_bytes, got_bytes, want_bytes;
        // A 16-bit row of 23 samples takes 46 bytes. With 7 bytes of padding the stride is 53, so
        // every second row starts one byte off the alignment of the row before; with 6 the stride
        // stays even.
        ZGeneralPixelMap src = make_strided(c.f, picture(random_map(c.f, 23, 17, 3u)), src_bytes, c.extra);
        const Pic start = picture(random_map(c.f, 150, 90, 4u));
        ZGeneralPixelMap got = make_strided(c.f, start, got_bytes, c.extra);
        // Both destinations start from the same picture but own separate byte vectors. The vectors
        // are declared before the maps that use them, so they are destroyed after them.
        ZGeneralPixelMap want = make_strided(c.f, start, want_bytes, c.extra);
        got.stretch_copy_rect(&src, src.inq_irect(), got.inq_irect());
        const ZIntVector sp{0, 0, 23 * 256, 0, 23 * 256, 17 * 256, 0, 17 * 256};
        const ZIntVector dp{0, 0, 150 * 256, 0, 150 * 256, 90 * 256, 0, 90 * 256};
        want.warp(&src, sp, dp, ZIntVector{0, 1, 2, 2, 3, 0}, ZGeneralPixelMap::zwinding_all);
        EXPECT_EQ(picture(got), picture(want));
        EXPECT_NE(picture(got), start);
        const int row = 150 * imgtest::sample_bytes(c.f);
        int written = 0;
        // The padding of row y starts after y full strides plus the packed row length. The bytes
        // changed from 0xEE are counted, so a failure tells how far the overrun goes instead of
        // reporting each byte.
        for (int y = 0; y < 90; ++y)
            for (int k = 0; k < c.extra; ++k)
                written += got_bytes[std::size_t(y) * std::size_t(row + c.extra) + std::size_t(row + k)] != 0xEE;
        EXPECT_EQ(written, 0);
    }
}

// A map whose every byte is random, quickly (sizes of half a megapixel).
ZGeneralPixelMap noise_bytes(zpixelformat_t f, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = m.inq_row(y);
        // Each 32-bit draw supplies one byte from its top bits, without a distribution object.
        // That is quicker than random_map and depends only on the seed, as the output of mt19937
        // is fixed by the standard.
        for (int k = 0; k < m.inq_row_bytes(); ++k)
            row[k] = static_cast<unsigned char>(rng() >> 24);
    }
    return m;
}

bool same_rows(ZGeneralPixelMap const& a, ZGeneralPixelMap const& b)
{
    // The row lengths must agree before memcmp runs, because it reads the row bytes of a from both
    // maps.
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() || a.inq_row_bytes() != b.inq_row_bytes())
        return false;
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y), std::size_t(a.inq_row_bytes())) != 0)
            return false;
    return true;
}

// Rectangle stretches onto maps of half a megapixel and more (drawn in row
// bands on the threads) give the bytes of one warp of the same corners and
// triangles, at one, three and eight threads: colour formats at both
// depths and across them, each flag rule, parts of the source onto parts
// of the destination reaching outside it, flipped destinations, rows that
// are not packed, a mild reduction, and one past the bands' twofold area.
TEST(ZGeneralPixelMapStretch, RectangleStretchOnTheThreadsMatchesOneWarp)
{
    struct Case
    {
        zpixelformat_t sf, df;
        int sw, sh, dw, dh;
        // A null rectangle stands for the whole map and is replaced by the real one at the top of
        // the loop. A destination rectangle may have x0 above x1 or y0 above y1, which mirrors the
        // picture along that axis.
        ZIntRect from, to;  // null: the whole map
        int flags;
        int padding;  // bytes after each destination row
    };
    const ZIntRect whole;
    // 800 x 640 is 512000 pixels, about half a megapixel. The source of 900 x 700 holds about 1.2
    // pixels for each destination pixel, and the one of 1200 x 1000 about 2.3, so the two lie on
    // either side of the twofold limit.
    const Case cases[] = {
        {zpf_bgra16, zpf_bgra16, 300, 200, 800, 640, whole, whole, 5, 0},
        {zpf_bgra8, zpf_bgra8, 301, 213, 811, 650, whole, whole, 9, 0},
        {zpf_bgra8, zpf_bgra16, 250, 170, 800, 640, whole, whole, 5, 0},
        {zpf_bgra16, zpf_bgra8, 333, 250, 805, 641, whole, whole, 1, 0},
        {zpf_bgra8, zpf_bgra8, 300, 200, 800, 640, rect(17, 9, 260, 190), rect(-31, 45, 790, 700), 5, 0},
        {zpf_y16, zpf_y16, 210, 160, 800, 640, rect(3, 4, 200, 150), rect(10, 20, 780, 600), 1, 0},
        {zpf_bgra8, zpf_bgra8, 300, 200, 800, 640, whole, whole, 0, 0},
        {zpf_bgra8, zpf_bgra8, 200, 150, 800, 640, whole, rect(0, 640, 800, 0), 5, 0},
        {zpf_bgra16, zpf_bgra16, 200, 150, 800, 640, whole, rect(790, 5, 3, 633), 9, 0},
        {zpf_bgra8, zpf_bgra8, 900, 700, 800, 640, whole, whole, 5, 0},
        {zpf_bgra8, zpf_bgra8, 1200, 1000, 800, 640, whole, whole, 5, 0},
        {zpf_bgra16, zpf_bgra16, 300, 200, 800, 640, whole, whole, 5, 6},
        {zpf_y8, zpf_y8, 300, 200, 800, 640, rect(0, 0, 299, 200), whole, 1, 3},
    };
    // The OpenMP thread count outlives the test, so it is remembered here and put back after the
    // last case.
    const int before = omp_get_max_threads();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " x " << c.sh << " onto " << c.dw << " x " << c.dh << " formats "
                                        << int(c.sf) << " " << int(c.df) << " flags " << c.flags << " padding "
                                        << c.padding);
        const ZGeneralPixelMap src = noise_bytes(c.sf, c.sw, c.sh, unsigned(c.sw * 31 + c.dh));
        const ZIntRect from = c.from.inq_is_null() ? src.inq_irect() : c.from;
        const ZIntRect to = c.to.inq_is_null() ? rect(0, 0, c.dw, c.dh) : c.to;
        const ZGeneralPixelMap start = noise_bytes(c.df, c.dw, c.dh, 7u);
        const Pic start_pic = c.padding ? picture(start) : Pic();
        // Gives each run a new destination with the same starting pixels. With padding the map
        // uses the caller's vector as its memory, so that vector must live as long as the map;
        // without padding the vector stays empty.
        auto fresh = [&](std::vector<unsigned char>* storage) {
            if (c.padding)
                return make_strided(c.df, start_pic, *storage, c.padding);
            return ZGeneralPixelMap(start);
        };
        std::vector<unsigned char> want_bytes;
        ZGeneralPixelMap want = fresh(&want_bytes);
        // The flags are set on each map after it is made, because a copy starts with flags 1
        // whatever its source had.
        want.set_flags(c.flags);
        ZMipMap levels(&src, true, false);
        // The corners go round from (x0, y0) in both lists. When the destination rectangle is
        // reversed, its corners simply change sides, and the warp draws the mirrored picture
        // without a special case.
        const ZIntVector sp{from.x0 * 256, from.y0 * 256, from.x1 * 256, from.y0 * 256,
                            from.x1 * 256, from.y1 * 256, from.x0 * 256, from.y1 * 256};
        const ZIntVector dp{to.x0 * 256, to.y0 * 256, to.x1 * 256, to.y0 * 256,
                            to.x1 * 256, to.y1 * 256, to.x0 * 256, to.y1 * 256};
        want.warp(&levels, sp, dp, ZIntVector{0, 1, 2, 2, 3, 0}, ZGeneralPixelMap::zwinding_all);
        // Checks the reference before it is used: a warp that drew nothing would make every
        // comparison below pass for a stretch that also draws nothing.
        ASSERT_FALSE(same_rows(want, start));
        // One thread gives the result without any sharing of work, three does not divide the 640
        // rows evenly, and eight does. The bytes must not depend on where the bands are cut.
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            omp_set_num_threads(threads);
            std::vector<unsigned char> got_bytes;
            ZGeneralPixelMap got = fresh(&got_bytes);
            got.set_flags(c.flags);
            got.stretch_copy_rect(&src, from, to);
            EXPECT_TRUE(same_rows(got, want));
            if (c.padding) {
                // The packed row length is worked out from width and pixel size, so the padding is
                // found without relying on the stride of the map.
                const int row = got.inq_width() * got.inq_bytes_per_pixel();
                int written = 0;
                for (int y = 0; y < got.inq_height(); ++y)
                    for (int k = 0; k < c.padding; ++k)
                        written += got_bytes[std::size_t(y) * std::size_t(row + c.padding) + std::size_t(row + k)] !=
                                   0xEE;
                EXPECT_EQ(written, 0);
            }
        }
    }
    omp_set_num_threads(before);
}

// The smoothed layer's form: a half-size 16-bit level enlarged through the
// pyramid onto a layer that keeps its alpha, at one, three and eight
// threads, against one warp of level 0.
TEST(ZGeneralPixelMapStretch, MipStretchOfAHalfLevelOnTheThreadsMatchesOneWarp)
{
    const ZGeneralPixelMap half = noise_bytes(zpf_bgra16, 450, 301, 91u);
    const ZGeneralPixelMap start = noise_bytes(zpf_bgra16, 900, 602, 92u);
    ZGeneralPixelMap want(start);
    // The reference is drawn with the flags set by hand, bilinear and colour only, which is what
    // the call with false as second argument has to match.
    want.set_flags(ZGeneralPixelMap::flag_bilinear | ZGeneralPixelMap::flag_colour_only);
    ZMipMap levels(&half, true, false);
    want.warp(&levels, ZIntVector{0, 0, 450 * 256, 0, 450 * 256, 301 * 256, 0, 301 * 256},
              ZIntVector{0, 0, 900 * 256, 0, 900 * 256, 602 * 256, 0, 602 * 256}, ZIntVector{0, 1, 2, 2, 3, 0},
              ZGeneralPixelMap::zwinding_all);
    const int before = omp_get_max_threads();
    for (const int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        // Every thread count starts again from the untouched layer. Drawing onto the previous
        // result would hide pixels that a band failed to write.
        ZGeneralPixelMap got(start);
        got.stretch_copy_mip(&half, false);
        EXPECT_TRUE(same_rows(got, want)) << threads << " threads";
        // The layer's alpha is kept.
        for (int y = 0; y < 602; y += 97)
            for (int x = 0; x < 900; x += 89)
                ASSERT_EQ(0, std::memcmp(got.inq_pixel(x, y) + 6, start.inq_pixel(x, y) + 6, 2)) << x << ", " << y;
    }
    omp_set_num_threads(before);
}

// ---- Aspect-keeping variants ---------------------------------------------------------

TEST(ZGeneralPixelMapStretch, MaintainAspectUsesTheCentredPart)
{
    // Each source pixel holds its column (wide source) or row (tall source).
    ZGeneralPixelMap wide(400, 100, zpf_y16);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            set_sample(wide, x, y, 0, uint64_t(x));
    // Sixteen bits are needed because the column and row numbers stored as samples run up to 399.
    ZGeneralPixelMap dst(100, 100, zpf_y16);
    // The source is as tall as the destination, so the scale is 1 and the middle 100 of the 400
    // columns are used. They start at (400 - 100) / 2 = 150, hence 150 + x.
    dst.stretch_copy_maintain_aspect(&wide);
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(uint64_t(150 + x), sample(dst, x, y, 0)) << x << "," << y;

    ZGeneralPixelMap tall(100, 400, zpf_y16);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 100; ++x)
            set_sample(tall, x, y, 0, uint64_t(y));
    // The same with the axes exchanged: rows 150 to 249 are used. The destination still holds the
    // columns of the first call, so pixels left over from it would show.
    dst.stretch_copy_maintain_aspect(&tall);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; x += 9)
            ASSERT_EQ(uint64_t(150 + y), sample(dst, x, y, 0)) << x << "," << y;
}

TEST(ZGeneralPixelMapStretch, MaintainAspectPadWritesOnlyTheCentredBand)
{
    ZGeneralPixelMap src = random_map(zpf_y8, 400, 100, 21);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(100, 100, Px{7}));
    // Samples of 100 and more, so that no mean in the band can be 7.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            set_sample(src, x, y, 0, 100 + sample(src, x, y, 0) % 156);
    // Fitting 400 x 100 into a width of 100 leaves 25 rows. They start at (100 - 25) / 2 = 37 and
    // end at row 61; the rest must keep the 7.
    dst.stretch_copy_maintain_aspect_pad(&src, false);
    ZMipMap mip(&src, true, false);
    ZGeneralPixelMap band(100, 25, zpf_y8);
    // Level 2 of the source is 100 x 25, exactly the size of the band, so the nearest copy takes
    // it over pixel for pixel.
    band.stretch_copy(mip.inq_pixmap(2));
    for (int y = 0; y < 100; ++y) {
        int written = 0;
        for (int x = 0; x < 100; ++x)
            written += sample(dst, x, y, 0) != 7;
        if (y >= 37 && y <= 61) {
            EXPECT_EQ(100, written) << "row " << y;
            EXPECT_EQ(0, std::memcmp(dst.inq_row(y), band.inq_row(y - 37), 100)) << "row " << y;
        } else {
            EXPECT_EQ(0, written) << "row " << y;
        }
    }
    EXPECT_EQ(1, dst.inq_flags());

    // A tall source: the band is a column range.
    ZGeneralPixelMap tall = make_map(zpf_y8, filled(50, 200, Px{9}));
    ZGeneralPixelMap dst2 = make_map(zpf_y8, filled(100, 100, Px{7}));
    // 50 x 200 into 100 rows gives 25 columns, again starting at 37. The source is uniformly 9, so
    // one row is enough to see the limits of the band.
    dst2.stretch_copy_maintain_aspect_pad(&tall, false);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(x >= 37 && x < 62 ? 9u : 7u, sample(dst2, x, 50, 0)) << x;
}

// ---- Block reductions ---------------------------------------------------------------

TEST(ZGeneralPixelMapStretch, MeanReduceReadsEdgeBlocksOneBlockBack)
{
    // 5 x 5 by 2 into 3 x 3: the last column of blocks reads columns 4 and
    // 3, the last row of blocks rows 4 and 3.
    Pic p;
    for (int r = 0; r < 5; ++r) {
        std::vector<Px> row;
        // Every row is the same, so the picture isolates the column rule: had column 5 been left
        // out, the last block would average to 51 instead of 76.
        for (int x = 0; x < 5; ++x)
            row.push_back(Px{uint64_t(x == 3 ? 100 : x == 4 ? 51 : 0)});
        p.push_back(row);
    }
    ZGeneralPixelMap src = make_map(zpf_y8, p);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(3, 3, Px{0}));
    dst.mean_reduce(&src, rect(0, 0, 5, 5), 2);
    // Columns 2-3: (2 * 100 + 2) / 4 = 50; columns 4 and 3: (2 * (51 + 100) + 2) / 4 = 76.
    EXPECT_TRUE(matches(dst, grey({{0, 50, 76}, {0, 50, 76}, {0, 50, 76}})));
}

TEST(ZGeneralPixelMapStretch, MeanReduceOfASourceSmallerThanTheFactor)
{
    ZGeneralPixelMap src = make_map(zpf_y8, grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}));
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(1, 1, Px{0}));
    // The source is smaller than the factor in both directions, so only the nine positions inside
    // it count. The sum 46 is divided by 9, not 16, giving 50 / 9 = 5.
    dst.mean_reduce(&src, rect(0, 0, 3, 3), 4);
    EXPECT_TRUE(matches(dst, grey({{(46 + 4) / 9}})));
    // 16 bits: a half rounds up.
    ZGeneralPixelMap s16 = make_map(zpf_y16, grey({{65535, 65534}}));
    ZGeneralPixelMap d16 = make_map(zpf_y16, filled(1, 1, Px{0}));
    d16.mean_reduce(&s16, rect(0, 0, 2, 1), 3);
    EXPECT_TRUE(matches(d16, grey({{65535}})));  // (131069 + 1) / 2
}

// The reduced rectangle runs from (left, top) to (sw, sh), and dw and dh are its size divided by
// factor, rounded up. From column 2 of 17 by 4, 15 columns give 4 blocks.
struct ReduceCase
{
    zpixelformat_t f;
    int sw, sh, factor, left, top, dw, dh;
};

void PrintTo(ReduceCase const& c, std::ostream* os)
{
    *os << "format " << int(c.f) << " " << c.sw << "x" << c.sh << " by " << c.factor << " from ("
        << c.left << "," << c.top << ")";
}

class MeanReduce : public ::testing::TestWithParam<ReduceCase>
{
};

TEST_P(MeanReduce, MatchesTheBlockMeans)
{
    ReduceCase const& c = GetParam();
    ZGeneralPixelMap src = random_map(c.f, c.sw, c.sh, unsigned(c.sw * 7 + c.factor));
    // One short side is enough to change the rule for both directions: a source 3 wide and 7 high
    // reduced by 4 leaves out the positions below its last row too, instead of reading them one
    // block back.
    const bool inside_only = c.sw < c.factor || c.sh < c.factor;
    const int n = imgtest::sample_count(c.f);
    for (bool with_alpha : {false, true}) {
        if (with_alpha && n == 1)
            continue;
        ZGeneralPixelMap dst = random_map(c.f, c.dw, c.dh, 99);
        ZGeneralPixelMap before = dst;
        if (with_alpha)
            dst.mean_reduce_alpha(&src, rect(c.left, c.top, c.sw, c.sh), c.factor);
        else
            dst.mean_reduce(&src, rect(c.left, c.top, c.sw, c.sh), c.factor);
        bool ok = true;
        for (int i = 0; i < c.dh && ok; ++i)
            for (int j = 0; j < c.dw && ok; ++j)
                for (int s = 0; s < n && ok; ++s) {
                    // Grey samples and the three colours are averaged by both calls. The fourth
                    // sample is averaged only by the alpha variant; the plain one must leave the
                    // random alpha that was in the destination before.
                    const bool averaged = n == 1 || s < 3 || with_alpha;
                    const uint64_t want =
                        averaged ? block_mean(src, c.left + c.factor * j, c.top + c.factor * i,
                                              c.factor, s, inside_only)
                                 : sample(before, j, i, s);
                    // The flag ends all the loops after the first wrong sample, so a broken
                    // reduction prints one message instead of one for each sample.
                    ok = want == sample(dst, j, i, s);
                    EXPECT_EQ(want, sample(dst, j, i, s))
                        << "pixel " << j << "," << i << " sample " << s << (with_alpha ? " alpha" : "");
                }
    }
}

// The table covers edge blocks, rectangles that do not start at (0, 0) and sources narrower than
// the factor. The last entry has factor 1, where every block is a single pixel and the reduction
// becomes a copy.
INSTANTIATE_TEST_SUITE_P(
    Table, MeanReduce,
    ::testing::Values(ReduceCase{zpf_y8, 5, 5, 2, 0, 0, 3, 3},
                      ReduceCase{zpf_y8, 17, 11, 3, 0, 0, 6, 4},
                      ReduceCase{zpf_y8, 17, 11, 4, 2, 1, 4, 3},
                      ReduceCase{zpf_y16, 13, 9, 4, 0, 0, 4, 3},
                      ReduceCase{zpf_y16, 3, 7, 4, 0, 0, 1, 2},
                      ReduceCase{zpf_bgra8, 10, 7, 3, 1, 0, 3, 3},
                      ReduceCase{zpf_bgra8, 2, 9, 5, 0, 0, 1, 2},
                      ReduceCase{zpf_bgra16, 3, 3, 4, 0, 0, 1, 1},
                      ReduceCase{zpf_bgra16, 9, 9, 2, 0, 0, 5, 5},
                      ReduceCase{zpf_bgra16, 16, 12, 1, 3, 2, 13, 10}));

TEST(ZGeneralPixelMapStretch, MeanReduceAlphaAveragesAlphaNotRed)
{
    // Red and alpha hold very different values, so a mix-up of the two shows at once. Red averages
    // to 480004 / 9 = 53333 and alpha to 18004 / 9 = 2000.
    Pic p = filled(3, 3, Px{0, 0, 60000, 1000});
    p[0][0] = Px{0, 0, 0, 10000};
    ZGeneralPixelMap src = make_map(zpf_bgra16, p);
    ZGeneralPixelMap dst = make_map(zpf_bgra16, filled(1, 1, Px{0, 0, 0, 5}));
    dst.mean_reduce_alpha(&src, rect(0, 0, 3, 3), 4);
    EXPECT_TRUE(matches(dst, Pic{{Px{0, 0, (8 * 60000 + 4) / 9, (8 * 1000 + 10000 + 4) / 9}}}));
    // The plain reduction keeps the destination's alpha.
    dst.mean_reduce(&src, rect(0, 0, 3, 3), 4);
    EXPECT_EQ((8u * 1000 + 10000 + 4) / 9, sample(dst, 0, 0, 3));
    // Grey maps have no alpha reduction.
    Pic g = grey({{9}});
    ZGeneralPixelMap y = make_map(zpf_y8, g);
    ZGeneralPixelMap ys = make_map(zpf_y8, grey({{200, 200}, {200, 200}}));
    y.mean_reduce_alpha(&ys, rect(0, 0, 2, 2), 2);
    EXPECT_TRUE(matches(y, g));
}

TEST(ZGeneralPixelMapStretch, MeanReduceAgreesWithOpenCVsAreaResize)
{
    struct Case
    {
        zpixelformat_t f;
        int cvtype;
        int factor;
    } cases[] = {{zpf_y8, CV_8UC1, 2},   {zpf_y8, CV_8UC1, 3},   {zpf_y8, CV_8UC1, 4},
                 {zpf_y16, CV_16UC1, 2}, {zpf_y16, CV_16UC1, 5}, {zpf_bgra8, CV_8UC4, 2},
                 {zpf_bgra8, CV_8UC4, 3}, {zpf_bgra16, CV_16UC4, 4}};
    for (auto const& c : cases) {
        const int dw = 37, dh = 23;
        ZGeneralPixelMap src = random_map(c.f, dw * c.factor, dh * c.factor, unsigned(c.factor * 13 + c.f));
        ZGeneralPixelMap dst(dw, dh, c.f);
        // OpenCV averages all four channels, so colour maps need the variant that includes alpha.
        // On a grey map this call does nothing, which is why the plain reduction follows for those
        // formats.
        dst.mean_reduce_alpha(&src, src.inq_irect(), c.factor);
        if (c.f == zpf_y8 || c.f == zpf_y16)
            dst.mean_reduce(&src, src.inq_irect(), c.factor);
        cv::Mat in(src.height, src.width, c.cvtype, src.data, size_t(src.bytes_per_row));
        cv::Mat out;
        cv::resize(in, out, cv::Size(dw, dh), 0, 0, cv::INTER_AREA);
        cv::Mat ours(dh, dw, c.cvtype, dst.data, size_t(dst.bytes_per_row));
        cv::Mat diff;
        cv::absdiff(ours, out, diff);
        double worst = 0;
        // minMaxLoc without a mask, like countNonZero below, works on single-channel data, so the
        // channels are laid side by side as one wide channel first.
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        // OpenCV rounds exact halves to even (or truncates a float mean);
        // ours rounds halves up: at most one level apart, and only there.
        EXPECT_LE(worst, 1.0) << "format " << c.f << " factor " << c.factor;
        const int differing = cv::countNonZero(diff.reshape(1));
        // At factor 2 about one block in four has a mean ending in exactly one half, and rounding
        // to even moves about half of those. That is near one sample in eight, well under the
        // quarter allowed here.
        EXPECT_LT(differing, int(diff.total() * diff.channels()) / 4)
            << "format " << c.f << " factor " << c.factor;
    }
}

TEST(ZGeneralPixelMapStretch, MaskedReductionWeightsByTheMask)
{
    // One 2 x 2 block: colours weighted by the mask, alpha the mean mask.
    ZGeneralPixelMap src = make_map(zpf_bgra8, Pic{{Px{100, 0, 0, 9}, Px{200, 0, 0, 9}},
                                                   {Px{0, 50, 0, 9}, Px{0, 0, 255, 9}}});
    // The mask sits at (1, 0) of a larger map.
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{0, 255, 85}, {0, 0, 170}}));
    ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(1, 1, Px{1, 1, 1, 1}));
    // The two rectangles are matched corner to corner, so mask column 1 belongs to source column
    // 0. The zeros in mask column 0 would enter the sum if the offset were ignored.
    dst.mean_reduce_masked(&src, rect(0, 0, 2, 2), &mask, rect(1, 0, 3, 2), 2);
    // W = 255 + 85 + 0 + 170 = 510.
    const uint64_t W = 510;
    // Blue is (25500 + 17000 + 255) / 510 = 83. Green has weight 0 and vanishes, red gives 85, and
    // alpha is the mean mask, (510 + 2) / 4 = 128. The source's alpha of 9 is not used.
    const uint64_t b = (100 * 255 + 200 * 85 + W / 2) / W;
    const uint64_t g = (50 * 0 + W / 2) / W;
    const uint64_t r = (255 * 170 + W / 2) / W;
    EXPECT_TRUE(matches(dst, Pic{{Px{b, g, r, (W + 2) / 4}}}));

    ZGeneralPixelMap zero = make_map(zpf_y8, filled(2, 2, Px{0}));
    dst.mean_reduce_masked(&src, rect(0, 0, 2, 2), &zero, rect(0, 0, 2, 2), 2);
    // With a mask of zeros the weight sum is 0, and dividing by it has to be avoided. The pixel
    // becomes fully zero instead of keeping its old value.
    EXPECT_TRUE(matches(dst, Pic{{Px{0, 0, 0, 0}}}));
}

TEST(ZGeneralPixelMapStretch, MaskedReductionAgreesWithAReferenceAtTheEdges)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        const int sw = 11, sh = 7, fac = 3;
        ZGeneralPixelMap src = random_map(f, sw, sh, 3);
        // The mask has the same depth as the colours: an 8-bit mask for 8-bit colour and a 16-bit
        // mask for 16-bit colour.
        ZGeneralPixelMap mask = random_map(f == zpf_bgra8 ? zpf_y8 : zpf_y16, sw, sh, 4);
        ZGeneralPixelMap dst(4, 3, f);
        dst.mean_reduce_masked(&src, src.inq_irect(), &mask, mask.inq_irect(), fac);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                uint64_t W = 0, s[3] = {0, 0, 0};
                for (int k = 0; k < fac; ++k)
                    for (int l = 0; l < fac; ++l) {
                        int x = fac * j + l, y = fac * i + k;
                        // In the last block column x reaches 11 and is read at 8; in the last
                        // block row, rows 7 and 8 are read at 4 and 5. Source and mask use the
                        // shifted position together, so each colour keeps its own weight.
                        if (x >= sw)
                            x -= fac;
                        if (y >= sh)
                            y -= fac;
                        const uint64_t m = sample(mask, x, y, 0);
                        W += m;
                        for (int c = 0; c < 3; ++c)
                            s[c] += sample(src, x, y, c) * m;
                    }
                // Guards the division by W in the reference itself: a block whose mask samples
                // were all 0 would have no mean to compare with.
                ASSERT_GT(W, 0u);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ((s[c] + W / 2) / W, sample(dst, j, i, c)) << f << " " << j << "," << i;
                EXPECT_EQ((W + 4) / 9, sample(dst, j, i, 3)) << f << " " << j << "," << i;
            }
    }
}

TEST(ZGeneralPixelMapStretch, MaskedReductionChecksTheMaskCoversTheBlocks)
{
    WarnCapture w;
    ZGeneralPixelMap src = make_map(zpf_bgra8, filled(4, 4, Px{9, 9, 9, 9}));
    Pic pd = filled(2, 2, Px{1, 1, 1, 1});
    ZGeneralPixelMap dst = make_map(zpf_bgra8, pd);
    ZGeneralPixelMap small = make_map(zpf_y8, filled(3, 4, Px{255}));
    // Four refusals, one warning each: a mask map one column too narrow, a rectangle that covers
    // only three columns of a large enough mask, a rectangle starting outside the mask, and no
    // mask at all.
    dst.mean_reduce_masked(&src, src.inq_irect(), &small, small.inq_irect(), 2);
    ZGeneralPixelMap full = make_map(zpf_y8, filled(4, 4, Px{255}));
    dst.mean_reduce_masked(&src, src.inq_irect(), &full, rect(1, 0, 4, 4), 2);
    dst.mean_reduce_masked(&src, src.inq_irect(), &full, rect(-1, 0, 4, 4), 2);
    dst.mean_reduce_masked(&src, src.inq_irect(), nullptr, rect(0, 0, 4, 4), 2);
    EXPECT_TRUE(matches(dst, pd));
    EXPECT_EQ(4, w.count());
    dst.mean_reduce_masked(&src, src.inq_irect(), &full, full.inq_irect(), 2);
    // The last call shows that only the mask arguments were at fault before. Equal weights leave
    // the colours at 9, and alpha becomes the mean mask of 255 rather than the source's 9.
    EXPECT_TRUE(matches(dst, filled(2, 2, Px{9, 9, 9, 255})));
}

TEST(ZGeneralPixelMapStretch, MeanReduce2WritesAtTheOffset)
{
    ZGeneralPixelMap src = random_map(zpf_y8, 9, 6, 8);
    ZGeneralPixelMap dst = make_map(zpf_y8, filled(8, 6, Px{3}));
    // Rect (2, 1)-(9, 6) by 2: 4 x 3 blocks, written from (7 / 2, 2 / 2) =
    // (3, 1).
    dst.mean_reduce2(&src, rect(2, 1, 9, 6), 2, ZIntVector2(7, 2));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Turns a destination pixel back into its block number by taking off the offset (3,
            // 1). Pixels whose number falls outside the 4 x 3 blocks must still hold the 3 they
            // were filled with.
            const int j = x - 3, i = y - 1;
            const uint64_t want = (j >= 0 && j < 4 && i >= 0 && i < 3)
                                      ? block_mean(src, 2 + 2 * j, 1 + 2 * i, 2, 0, false)
                                      : 3;
            EXPECT_EQ(want, sample(dst, x, y, 0)) << x << "," << y;
        }
}

TEST(ZGeneralPixelMapStretch, MeanReduce2UsesTheEdgeRuleAndStaysInsideThisMap)
{
    // A source smaller than the factor: every position counts, those past
    // the edge read one block back and kept inside the source.
    ZGeneralPixelMap src = make_map(zpf_bgra8, filled(3, 3, Px{30, 60, 90, 120}));
    ZGeneralPixelMap dst = make_map(zpf_bgra8, filled(2, 2, Px{1, 1, 1, 1}));
    dst.mean_reduce2(&src, rect(0, 0, 3, 3), 4, ZIntVector2(4, 4));
    // The offset (4, 4) divided by 4 puts the single block at (1, 1), in the top row of the
    // picture. Its alpha stays 1, as in the plain reduction.
    EXPECT_TRUE(matches(dst, Pic{{Px{1, 1, 1, 1}, Px{30, 60, 90, 1}}, {Px{1, 1, 1, 1}, Px{1, 1, 1, 1}}}));
    // Blocks landing outside this map are skipped.
    ZGeneralPixelMap src2 = random_map(zpf_y16, 12, 12, 1);
    ZGeneralPixelMap dst2 = make_map(zpf_y16, filled(2, 2, Px{5}));
    // The offset (-3, 3) divided by 3 is (-1, 1), so block column 0 falls on column -1 and is
    // skipped. Row 0 lies below all the blocks and keeps its 5.
    dst2.mean_reduce2(&src2, src2.inq_irect(), 3, ZIntVector2(-3, 3));
    // Block (1, 0) lands on (0, 1), block (2, 0) on (1, 1); blocks of the
    // row i = 1 on row 2 (outside).
    EXPECT_EQ(block_mean(src2, 3, 0, 3, 0, false), sample(dst2, 0, 1, 0));
    EXPECT_EQ(block_mean(src2, 6, 0, 3, 0, false), sample(dst2, 1, 1, 0));
    EXPECT_EQ(5u, sample(dst2, 0, 0, 0));
    EXPECT_EQ(5u, sample(dst2, 1, 0, 0));
}

TEST(ZGeneralPixelMapStretch, ReductionsRejectBadArguments)
{
    WarnCapture w;
    ZGeneralPixelMap src = make_map(zpf_y8, filled(4, 4, Px{8}));
    Pic pd = filled(2, 2, Px{1});
    ZGeneralPixelMap dst = make_map(zpf_y8, pd);
    // A factor of 0 would divide by zero, and the three rectangles after it start left of the
    // source, at row 4 just past its last row, and at column 5 beyond its last column. Each call
    // warns once and writes nothing.
    dst.mean_reduce(&src, rect(0, 0, 4, 4), 0);
    dst.mean_reduce(&src, rect(-1, 0, 4, 4), 2);
    dst.mean_reduce(&src, rect(0, 4, 4, 8), 2);
    dst.mean_reduce2(&src, rect(5, 0, 9, 4), 2, ZIntVector2(0, 0));
    EXPECT_TRUE(matches(dst, pd));
    EXPECT_EQ(4, w.count());
    // Different formats or unserved ones: nothing, without a word.
    ZGeneralPixelMap s16 = make_map(zpf_y16, filled(4, 4, Px{8}));
    // Unlike bad numbers, a format mismatch or a format that is not served is passed over in
    // silence, so the count stays at 4.
    dst.mean_reduce(&s16, rect(0, 0, 4, 4), 2);
    ZGeneralPixelMap x8 = make_map(zpf_bgrx8, filled(4, 4, Px{8, 8, 8, 8}));
    ZGeneralPixelMap xd = make_map(zpf_bgrx8, filled(2, 2, Px{1, 1, 1, 1}));
    xd.mean_reduce(&x8, rect(0, 0, 4, 4), 2);
    EXPECT_TRUE(matches(dst, pd));
    EXPECT_TRUE(matches(xd, filled(2, 2, Px{1, 1, 1, 1})));
    EXPECT_EQ(4, w.count());
    // A map with more blocks than the source covers: the extra pixels are
    // left, and the call is reported.
    ZGeneralPixelMap big = make_map(zpf_y8, filled(3, 2, Px{1}));
    // 4 x 4 by 2 gives 2 x 2 blocks for a map 3 pixels wide. Unlike the refused calls above, this
    // one does its work first: the two covered columns become 8, and the fifth warning reports the
    // rest.
    big.mean_reduce(&src, rect(0, 0, 4, 4), 2);
    EXPECT_TRUE(matches(big, grey({{8, 8, 1}, {8, 8, 1}})));
    EXPECT_EQ(5, w.count());
}

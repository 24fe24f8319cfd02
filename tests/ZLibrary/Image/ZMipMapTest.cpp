/*
 * Checks the ZMipMap picture pyramid by comparing its levels with slow per-pixel reductions
 * written here. A test fills a source map, asks for levels singly or in order, perhaps edits the
 * source and calls update or invalidate, and then compares. reference_reduce covers integer
 * samples at larger block factors, while plain_half covers only halvings but checks ten formats
 * byte for byte. The order of requests matters: a level is reduced from the highest valid level
 * below it and each integer reduction rounds up, so a reference has to start from the same level
 * as the pyramid did. Level 0 is the caller's own map, not a copy, so edits to the source are seen
 * by the next update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

#include <opencv2/imgproc.hpp>

using imgtest::sample;
using imgtest::set_sample;

namespace {

int channels_of(zpixelformat_t f) { return imgtest::sample_count(f); }

// Fills every sample with a reproducible pseudo-random value of its width.
void fill_random(ZGeneralPixelMap& m, unsigned seed)
{
    // The generator is consumed by row, then column, then channel, so the same seed, size and
    // format give the same picture. Tests pass a second seed to stand for a changed source.
    std::mt19937 rng(seed);
    const int n = channels_of(m.pixelformat);
    // Samples wider than one byte get 16 random bits, so the full range is covered for one-byte
    // and two-byte samples only.
    const uint64_t mask = imgtest::sample_bytes(m.pixelformat) == 1 ? 0xFFu : 0xFFFFu;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int i = 0; i < n; ++i)
                set_sample(m, x, y, i, rng() & mask);
}

// Straightforward reduction of src by the block factor s, sampling every
// max(1, s / 8)-th column and row of each block, mean rounded up.
ZGeneralPixelMap reference_reduce(const ZGeneralPixelMap& src, int s, int w, int h)
{
    // The caller passes the level size, which must be the source size divided by s and rounded up.
    // With a larger w or h a block would start outside src, count would stay 0 and the division
    // below would fail.
    ZGeneralPixelMap out(w, h, src.pixelformat);
    out.clear();
    // Past a factor of 8 the step grows so that a whole block still gives 8 x 8 samples for powers
    // of two: s = 16 steps by 2, s = 128 steps by 16.
    const int step = s > 8 ? s / 8 : 1;
    const int n = channels_of(src.pixelformat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < n; ++i) {
                uint64_t sum = 0, count = 0;
                // The bounds against src.height and src.width cut the last block short, and count
                // then divides by the samples really read instead of s * s.
                for (int yy = y * s; yy < (y + 1) * s && yy < src.height; yy += step)
                    for (int xx = x * s; xx < (x + 1) * s && xx < src.width; xx += step) {
                        sum += sample(src, xx, yy, i);
                        ++count;
                    }
                // Adding count - 1 before the integer division rounds up: a sum of 41 over 4
                // samples gives 44 / 4 = 11, where plain division gives 10.
                set_sample(out, x, y, i, (sum + count - 1) / count);
            }
    return out;
}

bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    // Comparing the shapes first keeps the loop from reading b outside its bounds, and lets the
    // channel count of a serve for both maps.
    if (a.width != b.width || a.height != b.height || a.pixelformat != b.pixelformat)
        return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int i = 0; i < channels_of(a.pixelformat); ++i)
                if (sample(a, x, y, i) != sample(b, x, y, i))
                    return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape of the pyramid
// ---------------------------------------------------------------------------

struct LevelShapeCase
{
    // The sizes start with level 0, and their number is the level count the pyramid must report.
    int w, h;
    bool build_levels;
    std::vector<std::pair<int, int>> sizes;
};

class MipMapShape : public ::testing::TestWithParam<LevelShapeCase>
{
};

TEST_P(MipMapShape, LevelCountAndSizes)
{
    const LevelShapeCase& c = GetParam();
    ZGeneralPixelMap src(c.w, c.h, zpf_y8);
    src.clear();
    ZMipMap mip(&src, c.build_levels, false);
    ASSERT_EQ(mip.inq_no_levels(), int(c.sizes.size()));
    EXPECT_EQ(mip.inq_width(), c.w);
    EXPECT_EQ(mip.inq_height(), c.h);
    EXPECT_EQ(mip.inq_irect(), ZIntRect(ZIntVector2(0, 0), c.w, c.h));
    for (int i = 0; i < int(c.sizes.size()); ++i) {
        const ZGeneralPixelMap* m = mip.inq_pixmap(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->width, c.sizes[size_t(i)].first) << "level " << i;
        EXPECT_EQ(m->height, c.sizes[size_t(i)].second) << "level " << i;
        EXPECT_EQ(m->pixelformat, zpf_y8);
        // Level 0 is the caller's map and may be laid out in any way. The levels above it are
        // allocated by the pyramid, with rows packed without padding, which for this one-byte
        // format means as many bytes as pixels.
        if (i > 0) {
            EXPECT_TRUE(m->owns_data);
            EXPECT_EQ(m->bytes_per_row, m->width);
        }
    }
    // Pointer equality shows that the pyramid refers to the source directly instead of copying it.
    EXPECT_EQ(mip.inq_pixmap(0), &src);
}

// Each side is halved and rounded up, and the pyramid ends as soon as either side is 1. So 5 x 5
// goes through 3 x 3 and 2 x 2 to 1 x 1, while 8 x 2 ends at 4 x 1, and 1 x 9 has no level but its
// own. An empty source still counts as one level.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MipMapShape,
    ::testing::Values(
        LevelShapeCase{5, 5, true, {{5, 5}, {3, 3}, {2, 2}, {1, 1}}},
        LevelShapeCase{8, 2, true, {{8, 2}, {4, 1}}},
        LevelShapeCase{2, 4, true, {{2, 4}, {1, 2}}},
        LevelShapeCase{5, 3, true, {{5, 3}, {3, 2}, {2, 1}}},
        LevelShapeCase{1000, 600, true,
                       {{1000, 600}, {500, 300}, {250, 150}, {125, 75}, {63, 38}, {32, 19},
                        {16, 10}, {8, 5}, {4, 3}, {2, 2}, {1, 1}}},
        LevelShapeCase{1, 9, true, {{1, 9}}},
        LevelShapeCase{9, 1, true, {{9, 1}}},
        LevelShapeCase{0, 0, true, {{0, 0}}},
        LevelShapeCase{64, 64, false, {{64, 64}}}));

TEST(MipMap, LevelRequestsAreClamped)
{
    ZGeneralPixelMap src(5, 5, zpf_y8);
    src.clear();
    ZMipMap mip(&src, true, false);
    EXPECT_EQ(mip.inq_pixmap(-3), &src);
    const ZGeneralPixelMap* last = mip.inq_pixmap(99);
    // A 5 x 5 source has levels 0 to 3, so a request for 99 ends at level 3, just as negative
    // requests end at level 0.
    EXPECT_EQ(last, mip.inq_pixmap(3));
    EXPECT_EQ(last->width, 1);
    EXPECT_EQ(mip.inq_pixmap_non_const(-1), &src);
}

TEST(MipMap, WithoutLevelsEveryRequestIsTheSource)
{
    ZGeneralPixelMap src(16, 16, zpf_y8);
    fill_random(src, 3);
    ZGeneralPixelMap before(src);
    ZMipMap mip(&src, false, false);
    // With level building off, a request past the end gives the source itself, so callers need no
    // separate path for a pyramid with one level.
    for (int level : {0, 1, 4, 50, -2})
        EXPECT_EQ(mip.inq_pixmap(level), &src);
    // These three calls must do nothing here: there is no level to refresh or build, and even a 16
    // x 16 source gets no 1 x 1 level appended.
    mip.update(src.inq_irect());
    mip.ensure_all_levels();
    mip.ensure_one_by_one_level();
    EXPECT_EQ(mip.inq_no_levels(), 1);
    EXPECT_TRUE(same_pixels(src, before));
}

TEST(MipMap, LevelsAreCreatedOnDemand)
{
    ZGeneralPixelMap src(32, 32, zpf_y8);
    fill_random(src, 4);
    ZMipMap mip(&src, true, false);
    // Merely asking for the level count or the state flags must not build anything; the request
    // through inq_pixmap does that.
    for (int i = 1; i < mip.inq_no_levels(); ++i) {
        EXPECT_FALSE(mip.inq_level_created(i));
        EXPECT_FALSE(mip.inq_level_valid(i));
    }
    EXPECT_TRUE(mip.inq_level_valid(0));
    mip.inq_pixmap(2);
    EXPECT_TRUE(mip.inq_level_valid(2));
    // Level 2 was reduced straight from level 0 in blocks of 4, so the level it skipped has no
    // storage yet.
    EXPECT_FALSE(mip.inq_level_created(1));
    // An update leaves levels that do not exist alone.
    mip.update(src.inq_irect());
    EXPECT_FALSE(mip.inq_level_created(1));
    EXPECT_FALSE(mip.inq_level_created(3));
}

// ---------------------------------------------------------------------------
// Reduction rule
// ---------------------------------------------------------------------------

struct BlockCase
{
    // The four values are summed, so their places in the block do not affect the result.
    unsigned a, b, c, d;  // the 2 x 2 block, top row first
    unsigned expected;
};

class MipMapGreyBlock : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(MipMapGreyBlock, MeanRoundedUp)
{
    const BlockCase& k = GetParam();
    // The same small numbers run in both grey widths, since the rounding must not depend on the
    // sample size.
    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap src = imgtest::make_map(f, imgtest::grey({{k.a, k.b}, {k.c, k.d}}));
        ZMipMap mip(&src, true, false);
        // A 2 x 2 source has just one level above it, a single pixel, which is the block mean
        // under test.
        ASSERT_EQ(mip.inq_no_levels(), 2);
        EXPECT_TRUE(imgtest::matches(*mip.inq_pixmap(1), imgtest::grey({{k.expected}})));
    }
}

// The sums that do not divide by 4 show the rounding: 43 gives (43 + 3) / 4 = 11, 41 also gives
// 11, and a lone 1 among zeros gives 1 instead of vanishing. The blocks of equal values show that
// an exact mean is not pushed up.
INSTANTIATE_TEST_SUITE_P(Blocks, MipMapGreyBlock,
                         ::testing::Values(BlockCase{10, 11, 11, 11, 11},
                                           BlockCase{10, 10, 10, 11, 11},
                                           BlockCase{0, 0, 0, 1, 1},
                                           BlockCase{255, 255, 255, 255, 255},
                                           BlockCase{0, 0, 0, 0, 0},
                                           BlockCase{1, 2, 3, 4, 3}));

TEST(MipMap, SixteenBitBlockMean)
{
    // The sum is 262139, far past 16 bits, so it needs a wider accumulator. Rounded up it is
    // 262142 / 4 = 65535, which still fits the sample.
    ZGeneralPixelMap src =
        imgtest::make_map(zpf_y16, imgtest::grey({{65535, 65535}, {65535, 65534}}));
    ZMipMap mip(&src, true, false);
    EXPECT_TRUE(imgtest::matches(*mip.inq_pixmap(1), imgtest::grey({{65535}})));
}

TEST(MipMap, ColourChannelsAndAlphaAveragedAlike)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        const uint64_t full = f == zpf_bgra8 ? 255 : 65535;
        // Only one of the four pixels is opaque. Alpha becomes (255 + 3) / 4 = 64 in 8 bits and
        // (65535 + 3) / 4 = 16384 in 16 bits, while the equal colour values stay at full.
        imgtest::Pic pic = {{{full, full, full, 0}, {full, full, full, 0}},
                            {{full, full, full, 0}, {full, full, full, full}}};
        ZGeneralPixelMap src = imgtest::make_map(f, pic);
        ZMipMap mip(&src, true, false);
        const uint64_t alpha = f == zpf_bgra8 ? 64 : 16384;  // rounded up from a quarter
        EXPECT_TRUE(imgtest::matches(*mip.inq_pixmap(1), imgtest::Pic{{{full, full, full, alpha}}}));
    }
    // Each of the four channels on its own.
    imgtest::Pic pic = {{{1, 10, 100, 200}, {2, 20, 101, 201}},
                        {{3, 30, 102, 202}, {4, 41, 103, 203}}};
    ZGeneralPixelMap src = imgtest::make_map(zpf_bgra8, pic);
    ZMipMap mip(&src, true, false);
    EXPECT_TRUE(imgtest::matches(*mip.inq_pixmap(1), imgtest::Pic{{{3, 26, 102, 202}}}));
}

TEST(MipMap, OddSizeClipsTheLastBlock)
{
    // 5 x 3 source: pixel (2, 0) of level 1 covers column 4, rows 0 and 1.
    ZGeneralPixelMap src(5, 3, zpf_y16);
    src.clear();
    set_sample(src, 4, 0, 0, 1000);
    set_sample(src, 4, 1, 0, 1003);
    set_sample(src, 4, 2, 0, 60000);  // belongs to pixel (2, 1)
    ZMipMap mip(&src, true, false);
    const ZGeneralPixelMap* l1 = mip.inq_pixmap(1);
    ASSERT_EQ(l1->width, 3);
    ASSERT_EQ(l1->height, 2);
    // Only two source pixels lie in this block, so the divisor is 2 and not 4: (1000 + 1003 + 1) /
    // 2 = 1002.
    EXPECT_EQ(sample(*l1, 2, 0, 0), 1002u);
    // The corner block holds a single source pixel, whose value must come through unchanged.
    EXPECT_EQ(sample(*l1, 2, 1, 0), 60000u);
    EXPECT_EQ(sample(*l1, 0, 0, 0), 0u);
    // Level 2 (2 x 1) from level 1: column 1 holds level-1 column 2 only.
    const ZGeneralPixelMap* l2 = mip.inq_pixmap(2);
    ASSERT_EQ(l2->width, 2);
    ASSERT_EQ(l2->height, 1);
    EXPECT_EQ(sample(*l2, 1, 0, 0), (1002u + 60000u + 1u) / 2u);
}

TEST(MipMap, CoarseLevelFirstSubsamplesLevelZero)
{
    // Level 4 of a 64 x 64 map asked for first: blocks of 16, every second
    // pixel. Odd columns and rows hold 255 so that reading them would show.
    ZGeneralPixelMap src(64, 64, zpf_y8);
    // The marker value 255 lies above the 0 to 99 used at even positions, so reading odd columns
    // or rows would raise the mean.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            set_sample(src, x, y, 0, (x % 2 || y % 2) ? 255u : unsigned((x * 7 + y * 3) % 100));
    ZMipMap mip(&src, true, false);
    const ZGeneralPixelMap* l4 = mip.inq_pixmap(4);
    ASSERT_EQ(l4->width, 4);
    EXPECT_FALSE(mip.inq_level_created(1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned sum = 0;
            for (int yy = y * 16; yy < y * 16 + 16; yy += 2)
                for (int xx = x * 16; xx < x * 16 + 16; xx += 2)
                    sum += unsigned((xx * 7 + yy * 3) % 100);
            // Each 16 x 16 block gives 8 x 8 samples, hence the division by 64 with 63 added to
            // round up.
            EXPECT_EQ(sample(*l4, x, y, 0), (sum + 63) / 64) << x << "," << y;
        }
    EXPECT_TRUE(same_pixels(*l4, reference_reduce(src, 16, 4, 4)));
}

TEST(MipMap, LevelsBuiltInOrderMatchReferenceInEveryFormat)
{
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16}) {
        // Tall enough for the threaded row loop.
        ZGeneralPixelMap src(203, 157, f);
        fill_random(src, 11 + unsigned(f));
        ZMipMap mip(&src, true, false);
        // Building in order makes each level a halving of the one just below. Asking for a high
        // level first would reduce it from further down and give other values through the
        // different rounding.
        mip.ensure_all_levels();
        for (int i = 1; i < mip.inq_no_levels(); ++i) {
            // The reference starts from the pyramid's own level below, so an error in one level is
            // reported there and does not make all the later ones fail too.
            const ZGeneralPixelMap* below = mip.inq_pixmap(i - 1);
            const ZGeneralPixelMap* level = mip.inq_pixmap(i);
            EXPECT_TRUE(same_pixels(*level, reference_reduce(*below, 2, level->width, level->height)))
                << "format " << int(f) << " level " << i;
        }
    }
}

TEST(MipMap, LazyLevelsComeFromTheHighestValidLevelBelow)
{
    ZGeneralPixelMap src(100, 90, zpf_bgra8);
    fill_random(src, 21);
    ZMipMap mip(&src, true, false);
    // Level 2 first (from level 0, blocks of 4), then level 5 (from level 2,
    // blocks of 8).
    const ZGeneralPixelMap* l2 = mip.inq_pixmap(2);
    EXPECT_TRUE(same_pixels(*l2, reference_reduce(src, 4, 25, 23)));
    const ZGeneralPixelMap* l5 = mip.inq_pixmap(5);
    // The factor is 1 << (5 - 2) = 8, taken from level 2 and not from the source. A direct
    // reduction by 32 would sample and round differently, so comparing with src here would be
    // wrong.
    EXPECT_TRUE(same_pixels(*l5, reference_reduce(*l2, 8, l5->width, l5->height)));
}

TEST(MipMap, AfterInvalidateNoStaleLevelIsUsed)
{
    ZGeneralPixelMap src(40, 40, zpf_y8);
    fill_random(src, 5);
    ZMipMap mip(&src, true, false);
    mip.ensure_all_levels();
    fill_random(src, 6);
    // Invalidating clears the valid state but keeps the storage, which is why level 2 is still
    // created and no longer valid.
    mip.invalidate();
    EXPECT_FALSE(mip.inq_level_valid(2));
    EXPECT_TRUE(mip.inq_level_created(2));
    const ZGeneralPixelMap* l3 = mip.inq_pixmap(3);
    // Level 3 has to go back to the source in blocks of 8, since levels 1 and 2 still hold the old
    // picture. The request then makes only level 3 valid again and leaves level 2 as it was.
    EXPECT_TRUE(same_pixels(*l3, reference_reduce(src, 8, 5, 5)));
    EXPECT_FALSE(mip.inq_level_valid(2));
}

// ---------------------------------------------------------------------------
// Updates of a changed rectangle
// ---------------------------------------------------------------------------

TEST(MipMap, SinglePixelUpdateTouchesOnlyItsAncestors)
{
    ZGeneralPixelMap src(16, 16, zpf_y8);
    src.clear();
    ZMipMap mip(&src, true, false);
    mip.ensure_all_levels();
    ASSERT_EQ(mip.inq_no_levels(), 5);
    // Sentinels in every level pixel, so that any refresh shows.
    for (int i = 1; i < 5; ++i) {
        // Writing through this pointer leaves the levels valid, so the pyramid keeps the sentinels
        // until an update replaces them.
        ZGeneralPixelMap* m = mip.inq_pixmap_non_const(i);
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x)
                set_sample(*m, x, y, 0, 77);
    }
    set_sample(src, 4, 4, 0, 200);
    mip.update(ZIntRect(ZIntVector2(4, 4), 1, 1));
    // The pixel's ancestor on level i is at 4 >> i in both directions, so one array serves for x
    // and y.
    const int expect_x[5] = {4, 2, 1, 0, 0};
    for (int i = 1; i < 5; ++i) {
        const ZGeneralPixelMap* m = mip.inq_pixmap(i);
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x) {
                const bool refreshed = x == expect_x[i] && y == expect_x[i];
                if (!refreshed) {
                    EXPECT_EQ(sample(*m, x, y, 0), 77u) << "level " << i << " " << x << "," << y;
                }
            }
    }
    EXPECT_EQ(sample(*mip.inq_pixmap(1), 2, 2, 0), 50u);  // (0 + 0 + 0 + 200 + 3) / 4
    // Level 2 from level 1: 50 and three sentinels.
    EXPECT_EQ(sample(*mip.inq_pixmap(2), 1, 1, 0), (50u + 3 * 77u + 3u) / 4u);
    // Each level is refreshed from the already refreshed level below, so the order must run
    // upwards: 50 leads to 284 / 4 = 71 on level 2, and 71 to 305 / 4 = 76 on level 3.
    EXPECT_EQ(sample(*mip.inq_pixmap(3), 0, 0, 0), ((50u + 3 * 77u + 3u) / 4u + 3 * 77u + 3u) / 4u);
}

TEST(MipMap, WholeUpdateOfOddSizedSourceRefreshesEveryPixel)
{
    for (zpixelformat_t f : {zpf_y8, zpf_bgra16}) {
        // Both sides are odd, so the last column and row come from clipped blocks, which a
        // rectangle halved by rounding down at its far edge would miss.
        ZGeneralPixelMap src(77, 45, f);
        fill_random(src, 31);
        ZMipMap mip(&src, true, false);
        mip.ensure_all_levels();
        fill_random(src, 32);
        mip.update(src.inq_irect());
        // A second pyramid over the same source, built in the same order, gives the expected
        // result of the update.
        ZMipMap fresh(&src, true, false);
        fresh.ensure_all_levels();
        for (int i = 1; i < mip.inq_no_levels(); ++i)
            EXPECT_TRUE(same_pixels(*mip.inq_pixmap(i), *fresh.inq_pixmap(i)))
                << "format " << int(f) << " level " << i;
    }
}

TEST(MipMap, RectangleUpdateMatchesRebuild)
{
    ZGeneralPixelMap src(300, 200, zpf_bgra8);
    fill_random(src, 41);
    ZMipMap mip(&src, true, false);
    mip.ensure_all_levels();
    // Edit a block that is not aligned to any level's grid.
    const ZIntRect edit(ZIntVector2(37, 91), 101, 77);
    std::mt19937 rng(9);
    for (int y = edit.y0; y < edit.y1; ++y)
        for (int x = edit.x0; x < edit.x1; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(src, x, y, i, rng() & 0xFF);
    mip.update(edit);
    ZMipMap fresh(&src, true, false);
    fresh.ensure_all_levels();
    for (int i = 1; i < mip.inq_no_levels(); ++i)
        EXPECT_TRUE(same_pixels(*mip.inq_pixmap(i), *fresh.inq_pixmap(i))) << "level " << i;
}

TEST(MipMap, UpdatePartlyOutsideIsClipped)
{
    ZGeneralPixelMap src(20, 20, zpf_y8);
    fill_random(src, 51);
    ZMipMap mip(&src, true, false);
    mip.ensure_all_levels();
    fill_random(src, 52);
    // This constructor takes two corners, unlike the one with a corner and a size used elsewhere.
    // The negative corner must be clipped before it is turned into level coordinates.
    mip.update(ZIntRect(ZIntVector2(-100, -100), ZIntVector2(1000, 1000)));
    ZMipMap fresh(&src, true, false);
    fresh.ensure_all_levels();
    for (int i = 1; i < mip.inq_no_levels(); ++i)
        EXPECT_TRUE(same_pixels(*mip.inq_pixmap(i), *fresh.inq_pixmap(i)));
    // Wholly outside, reversed and null rectangles change nothing.
    ZGeneralPixelMap l1(*mip.inq_pixmap(1));
    // The source changes without a matching update, so level 1 is now out of date on purpose. Any
    // pixel refreshed by the three calls below would then almost surely differ from the saved
    // copy.
    fill_random(src, 53);
    mip.update(ZIntRect(ZIntVector2(30, 30), 5, 5));
    mip.update(ZIntRect(ZIntVector2(10, 10), ZIntVector2(5, 5)));
    mip.update(ZIntRect());
    EXPECT_TRUE(same_pixels(*mip.inq_pixmap(1), l1));
}

// ---------------------------------------------------------------------------
// Allocate-only pyramids and explicit building
// ---------------------------------------------------------------------------

TEST(MipMap, AllocateOnlyLevelsHoldWhatTheCallerWrote)
{
    ZGeneralPixelMap src(8, 8, zpf_y8);
    fill_random(src, 61);
    // With the third argument set, a requested level gets its storage and counts as valid at once,
    // but nothing is reduced into it. The caller is expected to fill it.
    ZMipMap mip(&src, true, true);
    ZGeneralPixelMap* l1 = mip.inq_pixmap_non_const(1);
    ASSERT_EQ(l1->width, 4);
    EXPECT_TRUE(mip.inq_level_valid(1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            set_sample(*l1, x, y, 0, 9);
    EXPECT_EQ(sample(*mip.inq_pixmap(1), 3, 3, 0), 9u);
    // An explicit create_level does the reduction even in this mode and overwrites the caller's
    // pixels, without switching the mode off.
    mip.create_level(1);
    EXPECT_TRUE(mip.inq_allocate_only());
    EXPECT_TRUE(same_pixels(*mip.inq_pixmap(1), reference_reduce(src, 2, 4, 4)));
    // Updates recompute created levels in allocate-only mode too.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            set_sample(*l1, x, y, 0, 9);
    mip.update(src.inq_irect());
    EXPECT_TRUE(same_pixels(*mip.inq_pixmap(1), reference_reduce(src, 2, 4, 4)));
}

TEST(MipMap, CreateLevelRebuildsAValidLevel)
{
    ZGeneralPixelMap src(8, 8, zpf_y8);
    fill_random(src, 71);
    ZMipMap mip(&src, true, false);
    // This makes level 1 valid with the old picture. Another plain request would return it as it
    // is, whereas create_level must reduce the new source.
    mip.inq_pixmap(1);
    fill_random(src, 72);
    mip.create_level(1);
    EXPECT_TRUE(same_pixels(*mip.inq_pixmap(1), reference_reduce(src, 2, 4, 4)));
    ZGeneralPixelMap before(src);
    // An 8 x 8 source has levels 0 to 3. Level 0 is the source and must not be written, and the
    // indices 7 and -1 are ignored, not clamped to a real level.
    mip.create_level(0);
    mip.create_level(7);
    mip.create_level(-1);
    EXPECT_TRUE(same_pixels(src, before));
}

TEST(MipMap, FindMipForWidthUsesNominalWidths)
{
    ZGeneralPixelMap src(1000, 600, zpf_y8);
    src.clear();
    ZMipMap mip(&src, true, false);
    // The choice is the coarsest level whose nominal width, 1000 / 2^level, is at least the wanted
    // one. Width 249 gives level 2 (250), since level 3 has 125. Width 1 gives level 9, because
    // 1000 / 1024 is below 1 although level 10 is really one pixel wide. A width of 0 takes the
    // last level, and one beyond the source takes level 0.
    struct { int width, level; } cases[] = {
        {500, 1}, {501, 0}, {250, 2}, {249, 2}, {1, 9}, {0, 10}, {2000, 0}, {125, 3}, {124, 3}};
    for (auto const& c : cases) {
        EXPECT_EQ(mip.inq_mip_for_width(c.width), c.level) << c.width;
        EXPECT_EQ(mip.find_mip_for_width(c.width), mip.inq_pixmap(c.level));
        EXPECT_TRUE(mip.inq_level_valid(c.level));
    }
}

TEST(MipMap, OneByOneLevelIsAppendedWithThePictureMean)
{
    ZGeneralPixelMap src = imgtest::make_map(
        zpf_y8, imgtest::grey({{0, 10, 20, 30, 40, 50, 60, 70}, {1, 11, 21, 31, 41, 51, 61, 71}}));
    ZMipMap mip(&src, true, false);
    // The 8 x 2 source stops at 4 x 1 because one side has reached 1.
    ASSERT_EQ(mip.inq_no_levels(), 2);
    mip.ensure_one_by_one_level();
    ASSERT_EQ(mip.inq_no_levels(), 3);
    // This last step is no halving: one pixel covers all four columns of level 1. The pointer is
    // kept across the update below, which must therefore refresh the level in place.
    const ZGeneralPixelMap* one = mip.inq_pixmap(2);
    ASSERT_EQ(one->width, 1);
    ASSERT_EQ(one->height, 1);
    // Mean of the four level-1 pixels 6, 26, 46, 66 (each rounded up).
    EXPECT_EQ(sample(*one, 0, 0, 0), (6u + 26u + 46u + 66u + 3u) / 4u);
    // A change in the last column still reaches it.
    set_sample(src, 7, 0, 0, 255);
    mip.update(ZIntRect(ZIntVector2(7, 0), 1, 1));
    // Row 0 is the bottom row, the second list above, so the edit replaced 71 and the 70 above it
    // stays. The block gives 449 / 4 = 112, and the last level then gives 193 / 4 = 48.
    const unsigned l1_last = (60u + 70u + 61u + 255u + 3u) / 4u;
    EXPECT_EQ(sample(*mip.inq_pixmap(1), 3, 0, 0), l1_last);
    EXPECT_EQ(sample(*one, 0, 0, 0), (6u + 26u + 46u + l1_last + 3u) / 4u);
    // Already 1 x 1 at the end: nothing more is added.
    mip.ensure_one_by_one_level();
    EXPECT_EQ(mip.inq_no_levels(), 3);
    ZGeneralPixelMap sq(4, 4, zpf_y8);
    sq.clear();
    ZMipMap m2(&sq, true, false);
    m2.ensure_one_by_one_level();
    // A square 4 x 4 source already ends at 1 x 1 with its three levels, so the call appends
    // nothing.
    EXPECT_EQ(m2.inq_no_levels(), 3);
}

// ---------------------------------------------------------------------------
// Sources held in other ways, and the other formats
// ---------------------------------------------------------------------------

TEST(MipMap, SharedSourceIsKeptAlive)
{
    std::weak_ptr<const ZGeneralPixelMap> watch;
    {
        std::shared_ptr<ZGeneralPixelMap> src = std::make_shared<ZGeneralPixelMap>(6, 6, zpf_y8);
        fill_random(*src, 81);
        // The copy keeps the expected pixels, since the test gives up its own pointer to the
        // source before it compares.
        ZGeneralPixelMap copy(*src);
        watch = src;
        ZMipMap mip(std::shared_ptr<const ZGeneralPixelMap>(src), true, false);
        // From here on the pyramid holds the only owning reference. The weak pointer watches the
        // source without keeping it alive, so it must expire when the pyramid goes out of scope.
        src.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_TRUE(same_pixels(*mip.inq_pixmap(0), copy));
        EXPECT_TRUE(same_pixels(*mip.inq_pixmap(1), reference_reduce(copy, 2, 3, 3)));
    }
    EXPECT_TRUE(watch.expired());
}

TEST(MipMap, OlderPixelMapIsWrapped)
{
    ZPixelMap old(ZPixelMapAttrs(4, 2, true));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            old.inq_row(y)[x] = (unsigned char)(x * 10 + y);
    ZMipMap mip(&old, true, false);
    const ZGeneralPixelMap* l0 = mip.inq_pixmap(0);
    ASSERT_EQ(l0->pixelformat, zpf_bgra8);
    // Wrapping shares the pixel memory of the older map, so that map must outlive the pyramid.
    EXPECT_EQ(l0->inq_data(), old.inq_data());
    const ZGeneralPixelMap* l1 = mip.inq_pixmap(1);
    ASSERT_EQ(l1->width, 2);
    // Pixel 0 of level 1, blue: bytes 0 and 4 of both rows.
    EXPECT_EQ(sample(*l1, 0, 0, 0), (0u + 40u + 1u + 41u + 3u) / 4u);
}

TEST(MipMap, OtherFormatsAreReducedToo)
{
    // 8-bit colour without alpha: like the four-byte colour format.
    ZGeneralPixelMap bgrx(2, 2, zpf_bgrx8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int i = 0; i < 4; ++i)
                bgrx.inq_pixel(x, y)[i] = (unsigned char)(10 * (x + 2 * y) + i);
    ZMipMap m1(&bgrx, true, false);
    EXPECT_EQ(m1.inq_pixmap(1)->inq_pixel(0, 0)[0], 15);  // (0 + 10 + 20 + 30 + 3) / 4
    EXPECT_EQ(m1.inq_pixmap(1)->inq_pixel(0, 0)[2], 17);

    // Floating grey: the plain mean.
    ZGeneralPixelMap yf(2, 2, zpf_yf);
    const float v[4] = {0.5f, 1.0f, 1.5f, 3.0f};
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<float*>(yf.inq_row(i / 2))[i % 2] = v[i];
    ZMipMap m2(&yf, true, false);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(m2.inq_pixmap(1)->inq_row(0))[0], 1.5f);

    // Packed colour words: an even area stays the same word.
    ZGeneralPixelMap rgb(4, 4, zpf_rgb16);
    // The word is compared after a reduction from 4 x 4 straight to 1 x 1. Averaging has to be
    // done on the unpacked colours, and packing equal colours again must give back the same word.
    const uint16_t word = zrgb16_pack(200, 100, 50);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint16_t*>(rgb.inq_row(y))[x] = word;
    ZMipMap m3(&rgb, true, false);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(m3.inq_pixmap(2)->inq_row(0))[0], word);
}

// Grey levels have a reduction of their own (the sampled rows of a block row
// added column by column first): the reference's rounded-up means for
// blocks of 2 to 128 (every step-th sample past 8), built from level 0 or
// from a level between, on sizes that do not halve evenly, serially and on
// threads, and the same as the colour reduction of the same samples.
TEST(MipMap, GreyLevelsMatchTheReferenceAndTheColourReduction)
{
    struct Case
    {
        // The level named by from is requested before level, which fixes the block factor at 1 <<
        // (level - from): 2 to 6 gives blocks of 16, 0 to 7 gives blocks of 128.
        zpixelformat_t f;
        int w, h, from, level;
    };
    const Case cases[] = {
        {zpf_y8, 203, 157, 0, 1},  {zpf_y8, 203, 157, 0, 3},  {zpf_y16, 203, 157, 0, 4}, {zpf_y8, 1000, 130, 0, 7},
        {zpf_y16, 517, 300, 2, 6}, {zpf_y8, 77, 1201, 1, 5},  {zpf_y16, 3, 200, 0, 1},   {zpf_y8, 1500, 1100, 0, 3},
        {zpf_y16, 1030, 700, 0, 2}, {zpf_y8, 2, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " format " << int(c.f) << " level " << c.level
                                        << " from " << c.from);
        ZGeneralPixelMap src(c.w, c.h, c.f);
        fill_random(src, unsigned(c.w * 31 + c.h));
        ZMipMap mip(&src, true, false);
        // The chosen level must exist, since a request past the end would be clamped and compare
        // some other level.
        ASSERT_LT(c.level, mip.inq_no_levels());
        const ZGeneralPixelMap* from = mip.inq_pixmap(c.from);
        const ZGeneralPixelMap* level = mip.inq_pixmap(c.level);
        EXPECT_TRUE(same_pixels(*level, reference_reduce(*from, 1 << (c.level - c.from), level->width,
                                                         level->height)));
        // The grey samples in all four channels of a colour map.
        const zpixelformat_t colour = c.f == zpf_y8 ? zpf_bgra8 : zpf_bgra16;
        ZGeneralPixelMap wide(c.w, c.h, colour);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int i = 0; i < 4; ++i)
                    set_sample(wide, x, y, i, sample(src, x, y, 0));
        ZMipMap colours(&wide, true, false);
        // The colour pyramid has to build the same level in between as the grey one. Otherwise it
        // would reduce from level 0 and could differ through rounding alone.
        colours.inq_pixmap(c.from);
        const ZGeneralPixelMap* other = colours.inq_pixmap(c.level);
        // Differences are counted and checked once, so a broken reduction gives one failure per
        // case and not one per pixel.
        int differ = 0;
        for (int y = 0; y < level->height; ++y)
            for (int x = 0; x < level->width; ++x)
                differ += sample(*level, x, y, 0) != sample(*other, x, y, 2);
        EXPECT_EQ(differ, 0);
    }
}

// A rectangle update of a grey pyramid refreshes the blocks it touches as a
// rebuild makes them, also where the rectangle starts inside a block.
TEST(MipMap, GreyRectangleUpdateMatchesRebuild)
{
    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap src(300, 700, f);
        fill_random(src, 43);
        ZMipMap mip(&src, true, false);
        // Only levels 2 and 6 are created, so level 6 depends on level 2 in blocks of 16 and the
        // update must follow the same path, skipping the levels that do not exist.
        mip.inq_pixmap(2);
        mip.inq_pixmap(6);
        const ZIntRect edit(ZIntVector2(37, 91), 201, 377);
        std::mt19937 rng(19);
        for (int y = edit.y0; y < edit.y1; ++y)
            for (int x = edit.x0; x < edit.x1; ++x)
                set_sample(src, x, y, 0, rng() & (f == zpf_y8 ? 0xFFu : 0xFFFFu));
        mip.update(edit);
        ZMipMap fresh(&src, true, false);
        for (int i : {2, 6}) {
            // The fresh pyramid must build level 6 from level 2 as well. For level 2 the extra
            // request is for level 0, which builds nothing.
            fresh.inq_pixmap(i == 6 ? 2 : 0);
            EXPECT_TRUE(same_pixels(*mip.inq_pixmap(i), *fresh.inq_pixmap(i))) << "format " << int(f) << " level " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Halvings in every format against the plain block rule
// ---------------------------------------------------------------------------

namespace {

// Random bytes in every sample; floating samples get finite values of
// mixed sign and size (some of them negative zero).
void fill_any(ZGeneralPixelMap& m, unsigned seed)
{
    std::mt19937 rng(seed);
    const int bpp = m.bytes_per_pixel;
    for (int y = 0; y < m.height; ++y) {
        unsigned char* row = m.inq_row(y);
        if (m.pixelformat == zpf_yf || m.pixelformat == zpf_bgraf) {
            // Random bytes could form NaN or infinity, whose means cannot be compared usefully, so
            // real numbers are drawn instead. The scale runs from 2^-20 to 2^19, and with such
            // mixed sizes a change in the order of addition can change the result.
            std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
            for (int i = 0; i < m.width * bpp / 4; ++i) {
                // A sum that starts from 0.0 turns a block of negative zeros into positive zero. A
                // reduction that started from its first sample would keep the sign, and the byte
                // comparison would show it.
                float v = rng() % 9 == 0 ? -0.0f : u(rng) * std::ldexp(1.0f, int(rng() % 40) - 20);
                // The rows may start at unaligned addresses, where storing through a float pointer
                // is not allowed, so the value is copied as bytes.
                std::memcpy(row + 4 * i, &v, 4);
            }
        } else if (m.pixelformat == zpf_yd || m.pixelformat == zpf_bgrad) {
            std::uniform_real_distribution<double> u(-1000.0, 1000.0);
            for (int i = 0; i < m.width * bpp / 8; ++i) {
                double v = rng() % 9 == 0 ? -0.0 : u(rng) * std::ldexp(1.0, int(rng() % 80) - 40);
                std::memcpy(row + 8 * i, &v, 8);
            }
        } else {
            for (int i = 0; i < m.width * bpp; ++i)
                row[i] = static_cast<unsigned char>(rng());
        }
    }
}

// One sample of the block rule: the values of the block's pixels (columns
// outer, rows inner) added from zero, integers rounded up, floating
// samples as the double mean converted back.
template <class T> void block_mean_float(const std::vector<const unsigned char*>& px, int i, unsigned char* out)
{
    // Floating addition depends on order, so the pixels are added exactly in the order of px. The
    // sum is kept in double for float samples too and converted once at the end.
    double acc = 0.0;
    for (const unsigned char* p : px) {
        T v;
        std::memcpy(&v, p + i * sizeof(T), sizeof(T));
        acc += double(v);
    }
    const T m = T(acc / double(px.size()));
    std::memcpy(out + i * sizeof(T), &m, sizeof(T));
}

// The halving of src by the plain rule, one pixel at a time.
ZGeneralPixelMap plain_half(const ZGeneralPixelMap& src)
{
    const int w = (src.width + 1) / 2, h = (src.height + 1) / 2;
    ZGeneralPixelMap out(w, h, src.pixelformat);
    out.clear();
    const zpixelformat_t f = src.pixelformat;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<const unsigned char*> px;
            // A block holds 4, 2 or 1 pixels depending on whether it is cut by the right or upper
            // end of an odd-sized source. For a width of 5 the last column of blocks reads column
            // 4 only.
            for (int c = 2 * x; c < 2 * x + 2 && c < src.width; ++c)
                for (int r = 2 * y; r < 2 * y + 2 && r < src.height; ++r)
                    px.push_back(src.inq_pixel(c, r));
            const uint64_t n = px.size();
            unsigned char* o = out.inq_pixel(x, y);
            if (f == zpf_rgb16) {
                uint64_t red = 0, green = 0, blue = 0;
                for (const unsigned char* p : px) {
                    uint16_t word;
                    std::memcpy(&word, p, 2);
                    red += zrgb16_red(word);
                    green += zrgb16_green(word);
                    blue += zrgb16_blue(word);
                }
                // The three colours are averaged apart, because adding whole words would carry
                // from one colour's bits into the next.
                const uint16_t word = zrgb16_pack(unsigned((red + n - 1) / n), unsigned((green + n - 1) / n),
                                                  unsigned((blue + n - 1) / n));
                std::memcpy(o, &word, 2);
            } else if (f == zpf_yf || f == zpf_bgraf) {
                for (int i = 0; i < channels_of(f); ++i)
                    block_mean_float<float>(px, i, o);
            } else if (f == zpf_yd || f == zpf_bgrad) {
                for (int i = 0; i < channels_of(f); ++i)
                    block_mean_float<double>(px, i, o);
            } else {
                // bgrx8's fourth byte is averaged like the others.
                const int sb = imgtest::sample_bytes(f);
                // The channel count comes from the pixel size and not from channels_of, so that
                // every byte of the pixel is covered.
                for (int i = 0; i < src.bytes_per_pixel / sb; ++i) {
                    uint64_t sum = 0;
                    for (const unsigned char* p : px) {
                        uint64_t v = 0;
                        // Copying sb bytes to the start of a zeroed 64-bit value yields the sample
                        // on a little-endian machine, and the store below relies on the same byte
                        // order. The rounded mean never exceeds the largest sample, so the bytes
                        // left out are zero.
                        std::memcpy(&v, p + i * sb, size_t(sb));
                        sum += v;
                    }
                    const uint64_t m = (sum + n - 1) / n;
                    std::memcpy(o + i * sb, &m, size_t(sb));
                }
            }
        }
    return out;
}

// Byte equality of the pixels (padding excluded); the first differing pixel
// in the message.
::testing::AssertionResult same_bytes(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.width != b.width || a.height != b.height || a.pixelformat != b.pixelformat)
        return ::testing::AssertionFailure() << "shapes differ";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.inq_pixel(x, y), b.inq_pixel(x, y), size_t(a.bytes_per_pixel)) != 0)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Every level of a pyramid built in order (each the halving of the one
// below) holds the plain rule's bytes: every format, sizes odd and even in
// either direction (a last column or row of half blocks, widths that leave
// a short tail after the vector steps), level 0 packed or with padded,
// unaligned rows.
TEST(MipMap, HalvingsMatchThePlainRuleInEveryFormat)
{
    const zpixelformat_t formats[] = {zpf_y8,  zpf_y16, zpf_rgb16, zpf_bgra8,  zpf_bgra16,
                                      zpf_bgrx8, zpf_yf, zpf_yd,   zpf_bgraf, zpf_bgrad};
    const std::pair<int, int> sizes[] = {{2, 2},  {3, 2},   {2, 3},  {5, 5},    {33, 2},  {64, 64},
                                         {67, 9}, {131, 5}, {2, 77}, {203, 157}};
    for (zpixelformat_t f : formats)
        for (const auto& size : sizes)
            for (int extra : {0, 7}) {
                SCOPED_TRACE(testing::Message() << "format " << int(f) << " " << size.first << " x " << size.second
                                                << " padding " << extra);
                const int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(f);
                // The storage is declared before the map and the pyramid, so it is still there
                // when they are destroyed.
                std::vector<unsigned char> storage(size_t(size.first * bpp + extra) * size_t(size.second) + 1);
                ZGeneralPixelMap src;
                // With 7 extra bytes the row stride is odd for each format with an even pixel
                // size, so row 1 starts at an address unsuited to wider loads. With 0 the rows
                // follow each other directly.
                src.wrap(size.first, size.second, storage.data(), size.first * bpp + extra, f, false);
                fill_any(src, unsigned(size.first * 131 + size.second + int(f)));
                ZMipMap mip(&src, true, false);
                mip.ensure_all_levels();
                // Without a second level the loop below would run zero times and the test would
                // pass without checking anything.
                ASSERT_GE(mip.inq_no_levels(), 2);
                for (int i = 1; i < mip.inq_no_levels(); ++i)
                    ASSERT_TRUE(same_bytes(*mip.inq_pixmap(i), plain_half(*mip.inq_pixmap(i - 1)))) << "level " << i;
            }
}

// Halvings large enough to run on threads, in the formats of a picture's
// layers, and a rectangle update in them.
TEST(MipMap, ThreadedHalvingsAndUpdatesMatchThePlainRule)
{
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgra16}) {
        SCOPED_TRACE(testing::Message() << "format " << int(f));
        ZGeneralPixelMap src(1031, 1030, f);
        fill_any(src, 5 + unsigned(f));
        ZMipMap mip(&src, true, false);
        mip.ensure_all_levels();
        EXPECT_TRUE(same_bytes(*mip.inq_pixmap(1), plain_half(src)));
        const ZIntRect edit(ZIntVector2(101, 33), 333, 501);
        std::mt19937 rng(3);
        // The edit overwrites raw bytes, so the column bounds are scaled by the pixel size to
        // cover whole pixels of each format.
        for (int y = edit.y0; y < edit.y1; ++y)
            for (int b = edit.x0 * src.bytes_per_pixel; b < edit.x1 * src.bytes_per_pixel; ++b)
                src.inq_row(y)[b] = static_cast<unsigned char>(rng());
        mip.update(edit);
        EXPECT_TRUE(same_bytes(*mip.inq_pixmap(1), plain_half(src)));
        // Level 2 is compared with the halving of the updated level 1, which fails if the update
        // stopped at level 1 or ran in the wrong order.
        EXPECT_TRUE(same_bytes(*mip.inq_pixmap(2), plain_half(*mip.inq_pixmap(1))));
    }
}

// cv::resize's area rule halves to the nearest ((s + 2) / 4 of a block sum
// s) where the pyramid rounds up ((s + 3) / 4): the two agree except on
// blocks with s % 4 == 1, where the pyramid is one higher.
TEST(MipMap, HalvingAgreesWithOpenCvAreaResize)
{
    for (int depth : {CV_8U, CV_16U})
        for (int layers : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " layers " << layers);
            const int w = 246, h = 170;
            cv::Mat pic(h, w, CV_MAKETYPE(depth, layers));
            // The upper bound of cv::randu is exclusive, so 256 and 65536 let the largest sample
            // values occur.
            cv::randu(pic, cv::Scalar::all(0), cv::Scalar::all(depth == CV_8U ? 256 : 65536));
            const zpixelformat_t f = depth == CV_8U ? (layers == 1 ? zpf_y8 : zpf_bgra8)
                                                    : (layers == 1 ? zpf_y16 : zpf_bgra16);
            ZGeneralPixelMap src(w, h, f);
            // Row 0 of the map is the picture's bottom row; the height is even.
            for (int y = 0; y < h; ++y)
                std::memcpy(src.inq_row(h - 1 - y), pic.ptr(y), size_t(src.inq_row_bytes()));
            cv::Mat half;
            cv::resize(pic, half, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
            ZMipMap mip(&src, true, false);
            const ZGeneralPixelMap* level = mip.inq_pixmap(1);
            ASSERT_EQ(level->width, half.cols);
            ASSERT_EQ(level->height, half.rows);
            int agree = 0, above = 0, other = 0;
            for (int y = 0; y < half.rows; ++y)
                for (int x = 0; x < half.cols; ++x)
                    for (int i = 0; i < layers; ++i) {
                        // Signed 64-bit values are used for both results, and the level's row is
                        // flipped back to match the picture's row order.
                        const int64_t ours = int64_t(sample(*level, x, half.rows - 1 - y, i));
                        const int64_t theirs = depth == CV_8U ? int64_t(half.ptr<uint8_t>(y)[x * layers + i])
                                                              : int64_t(half.ptr<uint16_t>(y)[x * layers + i]);
                        int64_t s = 0;
                        for (int r = 2 * y; r < 2 * y + 2; ++r)
                            for (int c = 2 * x; c < 2 * x + 2; ++c)
                                s += depth == CV_8U ? int64_t(pic.ptr<uint8_t>(r)[c * layers + i])
                                                    : int64_t(pic.ptr<uint16_t>(r)[c * layers + i]);
                        // For s = 5 the two rules give 7 / 4 = 1 and 8 / 4 = 2, so the pyramid is
                        // one higher. For s = 4, 6 or 7 both give the same, namely 1, 2 and 2.
                        if (s % 4 == 1)
                            above += ours == theirs + 1;
                        else
                            agree += ours == theirs;
                        other += (s % 4 == 1) ? ours != theirs + 1 : ours != theirs;
                    }
            EXPECT_EQ(other, 0);
            // Both kinds of block must really have occurred, or a zero count of mismatches would
            // say nothing about one of the two rules.
            EXPECT_GT(agree, 0);
            EXPECT_GT(above, 0);
        }
}

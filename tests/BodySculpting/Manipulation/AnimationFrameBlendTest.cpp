// The before/after frame blend: its bytes against the pixel map's own three
// calls (alpha 255 * t, composite of the unedited frame at 1 - t, alpha 255)
// on noise frames at 8 and 16 bits, on one thread and on the team, with and
// without the destination's colour-only flag and with unedited pixels that
// are not opaque; the two ends of the cycle, the blend rule on a few levels
// worked by hand, and frames it cannot blend.
#include "BodySculpting/Manipulation/AnimationFrameBlend.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using BodySculpting::AnimationFrameBlend;

namespace {

struct ThreadsGuard
{
    int threads = omp_get_max_threads();
    ~ThreadsGuard() { omp_set_num_threads(threads); }
};

// A map of noise; every alpha 255 unless holes is set, which makes one row in
// seven hold translucent and transparent pixels.
ZGeneralPixelMap noise_map(int w, int h, zpixelformat_t format, unsigned seed, bool holes)
{
    ZGeneralPixelMap map(w, h, format);
    cv::Mat bytes(h, map.inq_row_bytes(), CV_8UC1, map.inq_data(), static_cast<size_t>(map.inq_bytes_per_row()));
    cv::RNG rng(seed);
    rng.fill(bytes, cv::RNG::UNIFORM, 0, 256);
    map.fill_alpha(255);
    if (holes)
        for (int y = 0; y < h; y += 7)
            for (int x = y % 5; x < w; x += 3) {
                const unsigned char a = static_cast<unsigned char>((x * 37 + y) % 255);
                if (format == zpf_bgra8) {
                    map.inq_pixel(x, y)[3] = a;
                } else {
                    const std::uint16_t a16 = static_cast<std::uint16_t>(a * 251u);
                    std::memcpy(map.inq_pixel(x, y) + 6, &a16, 2);
                }
            }
    return map;
}

// Rows' pixel bytes equal (padding left out).
bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b, int* first_row = nullptr)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() ||
        a.inq_pixelformat() != b.inq_pixelformat())
        return false;
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y), static_cast<size_t>(a.inq_row_bytes())) != 0) {
            if (first_row)
                *first_row = y;
            return false;
        }
    return true;
}

// The frame of t by the three whole-map calls.
void three_calls(ZGeneralPixelMap* after, const ZGeneralPixelMap* before, double t)
{
    after->fill_alpha(static_cast<unsigned char>(255.0 * t));
    after->composite(before, 1.0 - t);
    after->fill_alpha(255);
}

}  // namespace

TEST(AnimationFrameBlend, EqualsTheThreeMapCalls)
{
    ThreadsGuard guard;
    struct Case
    {
        const char* what;
        int w, h;
        zpixelformat_t format;
        bool colour_only;
        bool holes;
        int threads;  // 0: the whole team
    };
    // 1100 x 1000 is above the thread policy's threshold for the team.
    const std::vector<Case> cases = {
        {"8 bit, one thread", 301, 97, zpf_bgra8, false, false, 1},
        {"8 bit, team", 1100, 1000, zpf_bgra8, false, false, 0},
        {"8 bit, team, not all opaque", 1100, 1000, zpf_bgra8, false, true, 0},
        {"8 bit, colour only", 257, 63, zpf_bgra8, true, false, 1},
        {"8 bit, colour only, not all opaque", 257, 63, zpf_bgra8, true, true, 1},
        {"16 bit, one thread", 131, 75, zpf_bgra16, false, false, 1},
        {"16 bit, team, not all opaque", 700, 500, zpf_bgra16, false, true, 0},
        {"16 bit, colour only", 129, 40, zpf_bgra16, true, true, 1},
    };
    const double values[] = {0.0, 0.001, 0.137, 0.5, 0.7071, 0.996, 0.999, 1.0};
    for (const Case& c : cases) {
        omp_set_num_threads(c.threads > 0 ? c.threads : guard.threads);
        const ZGeneralPixelMap after = noise_map(c.w, c.h, c.format, 11, false);
        const ZGeneralPixelMap before = noise_map(c.w, c.h, c.format, 12, c.holes);
        for (double t : values) {
            SCOPED_TRACE(::testing::Message() << c.what << ", t " << t);
            ZGeneralPixelMap expected(after), blended(after);
            if (c.colour_only) {
                expected.set_flags(expected.inq_flags() | ZGeneralPixelMap::flag_colour_only);
                blended.set_flags(expected.inq_flags());
            }
            three_calls(&expected, &before, t);
            AnimationFrameBlend::blend(&blended, &before, t);
            int row = -1;
            EXPECT_TRUE(same_pixels(blended, expected, &row)) << "first differing row " << row;
        }
    }
}

TEST(AnimationFrameBlend, EndsOfTheCycleAndLevelsByHand)
{
    // t = 0 shows the unedited frame, t = 1 the edited one, both opaque.
    const ZGeneralPixelMap after = noise_map(64, 32, zpf_bgra8, 3, false);
    ZGeneralPixelMap before = noise_map(64, 32, zpf_bgra8, 4, false);
    ZGeneralPixelMap at0(after), at1(after);
    AnimationFrameBlend::blend(&at0, &before, 0.0);
    AnimationFrameBlend::blend(&at1, &before, 1.0);
    EXPECT_TRUE(same_pixels(at0, before));
    EXPECT_TRUE(same_pixels(at1, after));

    // Straight-alpha "over" of an opaque unedited level s (weight x = 255 *
    // k / 256, k the opacity in 256ths, rounded) on an edited level d of
    // alpha a: alpha out A = 255 - (255 - a)(255 - x) / 255, colour
    // (d * (a (255 - x) / 255) + s x) / A, all divisions truncated.
    // t = 0.5: a = 127, k = 128, x = 127, A = 191, weight of d 63.
    struct Level
    {
        double t;
        int d, s, out;
    };
    const Level levels[] = {{0.5, 200, 100, 132}, {0.5, 0, 255, 169}, {0.5, 255, 0, 84},
                            // t = 0.25: a = 63, k = 192, x = 191, A = 207, weight 15.
                            {0.25, 100, 200, 191}};
    for (const Level& l : levels) {
        SCOPED_TRACE(::testing::Message() << "t " << l.t << ", d " << l.d << ", s " << l.s);
        ZGeneralPixelMap e(3, 1, zpf_bgra8), u(3, 1, zpf_bgra8);
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = e.inq_pixel(x, 0);
            unsigned char* q = u.inq_pixel(x, 0);
            p[0] = p[1] = p[2] = static_cast<unsigned char>(l.d);
            q[0] = q[1] = q[2] = static_cast<unsigned char>(l.s);
            p[3] = q[3] = 255;
        }
        AnimationFrameBlend::blend(&e, &u, l.t);
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(e.inq_pixel(x, 0)[c], l.out) << x << " " << c;
        EXPECT_EQ(e.inq_pixel(0, 0)[3], 255);
    }
}

TEST(AnimationFrameBlend, TableHoldsEveryPairOfLevels)
{
    // The table for alpha 127 and opacity 0.5 against the rule above.
    AnimationFrameBlend::Table table;
    AnimationFrameBlend::s_make_table(&table, 127, 0.5, 1);
    int wrong = 0;
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d)
            wrong += table[static_cast<size_t>(s) * 256 + static_cast<size_t>(d)] != (d * 63 + s * 127) / 191;
    EXPECT_EQ(wrong, 0);
    // A colour-only destination keeps its alpha: the colour is the plain
    // mix (d (255 - x) + s x) / 256.
    AnimationFrameBlend::s_make_table(&table, 127, 0.5, 1 | ZGeneralPixelMap::flag_colour_only);
    wrong = 0;
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d)
            wrong += table[static_cast<size_t>(s) * 256 + static_cast<size_t>(d)] != (d * 128 + s * 127) >> 8;
    EXPECT_EQ(wrong, 0);
}

TEST(AnimationFrameBlend, ValuesOutsideTheCycleAndFramesItCannotBlend)
{
    const ZGeneralPixelMap after = noise_map(40, 30, zpf_bgra8, 5, false);
    const ZGeneralPixelMap before = noise_map(40, 30, zpf_bgra8, 6, false);
    struct Held
    {
        double t, as;
        size_t warnings;
    };
    const Held held[] = {{-0.5, 0.0, 0}, {1.75, 1.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0.0, 1},
                         {std::numeric_limits<double>::infinity(), 1.0, 0}};
    for (const Held& h : held) {
        SCOPED_TRACE(::testing::Message() << "t " << h.t);
        ZGeneralPixelMap blended(after), expected(after);
        visiontest::Messages messages;
        AnimationFrameBlend::blend(&blended, &before, h.t);
        three_calls(&expected, &before, h.as);
        EXPECT_TRUE(same_pixels(blended, expected));
        EXPECT_EQ(messages.count(), h.warnings);
    }

    // Frames of other sizes or formats go through the three calls.
    const ZGeneralPixelMap smaller = noise_map(25, 12, zpf_bgra8, 7, true);
    const ZGeneralPixelMap deeper = noise_map(40, 30, zpf_bgra16, 8, false);
    ZGeneralPixelMap grey(40, 30, zpf_y8);
    grey.fill(static_cast<unsigned char>(9));
    const ZGeneralPixelMap* others[] = {&smaller, &deeper};
    for (const ZGeneralPixelMap* other : others) {
        ZGeneralPixelMap blended(after), expected(after);
        AnimationFrameBlend::blend(&blended, other, 0.4);
        three_calls(&expected, other, 0.4);
        EXPECT_TRUE(same_pixels(blended, expected));
    }
    ZGeneralPixelMap grey_copy(grey), grey_expected(grey);
    {
        visiontest::Messages quiet;
        AnimationFrameBlend::blend(&grey_copy, &grey, 0.4);
        three_calls(&grey_expected, &grey, 0.4);
    }
    EXPECT_TRUE(same_pixels(grey_copy, grey_expected));

    // No frame: one warning, nothing touched.
    ZGeneralPixelMap untouched(after);
    visiontest::Messages messages;
    AnimationFrameBlend::blend(nullptr, &before, 0.5);
    AnimationFrameBlend::blend(&untouched, nullptr, 0.5);
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(same_pixels(untouched, after));
}

/*
 * Tests the swatch adjustment and two tone curves, mostly through properties such as range, order
 * and expected gain. Swatches are flat runs of shorts, three per swatch in the order blue, green,
 * red, with levels 0 to 255. A typical test takes a neutral Params, sets the few values it is
 * about, calls run and compares the result with the input, another run or a formula. Many
 * comparisons allow about one level for rounding.
 */
#include "ImagingCore/ManualSwatchEditor.h"

#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The nineteen parameters, neutral unless a test changes them.
struct Params
{
    double gamma = 1, levels_strength = 0, exposure = 0, highlight_slope = 0, shadow_slope = 0, deep_shadow_tilt = 0;
    int anchor_mode = 1;
    double contrast = 0, black_stretch = 0, shaped_equalise = 0, saturation_boost = 0, saturation = 0,
           random_blend = 0, auto_white_balance = 0, temperature = 0, tint = 0, equalise = 0, highlight_whiten = 0,
           whiten_fraction = 0;

    // Hands the fields over by position. All but one are doubles, so two swapped arguments would
    // still compile; keep the order equal to that of adjust_swatches.
    ZShortVectorN run(const ZShortVectorN& s) const
    {
        return ManualSwatchEditor::adjust_swatches(s, gamma, levels_strength, exposure, highlight_slope, shadow_slope,
                                                   deep_shadow_tilt, anchor_mode, contrast, black_stretch,
                                                   shaped_equalise, saturation_boost, saturation, random_blend,
                                                   auto_white_balance, temperature, tint, equalise, highlight_whiten,
                                                   whiten_fraction);
    }
};

// lo and hi are both included: 5 to 60 gives 5 + rng() % 56. The output of mt19937 is fixed by the
// standard and no library distribution is used, so a seed gives the same swatches on each
// platform.
ZShortVectorN random_swatches(unsigned seed, int n, int lo = 0, int hi = 255)
{
    std::mt19937 rng(seed);
    ZShortVectorN v(3 * n);
    for (int i = 0; i < 3 * n; ++i)
        v[i] = static_cast<short>(lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
    return v;
}

int max_difference(const ZShortVectorN& a, const ZShortVectorN& b)
{
    int d = 0;
    for (int i = 0; i < a.inq_size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Weights green 0.6, red 0.3 and blue 0.1. They add up to 1, so a grey swatch has its own level as
// luminance.
double luminance(const ZShortVectorN& s, int k)
{
    return 0.6 * s[3 * k + 1] + 0.3 * s[3 * k + 2] + 0.1 * s[3 * k];
}

TEST(ManualSwatchEditor, SCurveCheckValues)
{
    // The rows lie on 2x^2 up to 0.5 and on 1 - 2(1 - x)^2 above: 0.25 gives 2 * 0.0625 = 0.125,
    // and 0.9 gives 1 - 2 * 0.01 = 0.98.
    const double table[][2] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}, {0.1, 0.02}, {0.9, 0.98}};
    for (const auto& row : table)
        EXPECT_NEAR(super_adapt(row[0]), row[1], 1e-12) << row[0];
}

TEST(ManualSwatchEditor, HighlightRollOff)
{
    // With a brightest value of 1 nothing needs compressing, and x must come back exactly. The
    // bound lies a little above 1 because repeated adding of 0.05 can overshoot it.
    for (double x = 0; x <= 1.0001; x += 0.05)
        EXPECT_EQ(ManualSwatchEditor::highlight_smooth(x, 1.0, 0.4, 0.4), x);
    for (const double b : {1.2, 2.0, 5.0}) {
        SCOPED_TRACE(b);
        for (double x = 0; x <= 0.8; x += 0.05)
            EXPECT_EQ(ManualSwatchEditor::highlight_smooth(x, b, 0.4, 0.4), x);
        EXPECT_NEAR(ManualSwatchEditor::highlight_smooth(0.8 + 1e-9, b, 0.4, 0.4), 0.8, 1e-6) << "continuous at the knee";
        double last = 0.8;
        // Above the knee, 0.8..b is squeezed into 0.8..1: each result lies below its x, yet none
        // falls under the one before, so bright tones keep their order.
        for (double x = 0.82; x <= b; x += 0.02) {
            const double y = ManualSwatchEditor::highlight_smooth(x, b, 0.4, 0.4);
            EXPECT_LT(y, x);
            EXPECT_GE(y, last) << "rising";
            last = y;
        }
        EXPECT_NEAR(ManualSwatchEditor::highlight_smooth(b, b, 0.4, 0.4), 1.0, 1e-12) << "the brightest lands on 1";
    }
}

TEST(ManualSwatchEditor, NeutralParametersKeepTheSwatches)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        const ZShortVectorN s = random_swatches(seed, 40);
        const ZShortVectorN out = Params().run(s);
        ASSERT_EQ(out.inq_size(), s.inq_size());
        EXPECT_LE(max_difference(out, s), 1) << seed;
    }
    ZShortVectorN white(30);
    white.fill(255);
    EXPECT_EQ(Params().run(white), white);
}

TEST(ManualSwatchEditor, ExposureTemperatureAndTintInStops)
{
    // Dark swatches stay below the highlight curve, so the gains act alone.
    const ZShortVectorN s = random_swatches(4, 30, 5, 60);
    // The factors are powers of two: half a stop warmer multiplies red by 2^0.5 and divides blue
    // by it, so at level 40 red becomes about 56.6 and blue about 28.3.
    struct Case
    {
        const char* name;
        double exposure, temperature, tint;
        double factor[3];  // blue, green, red
    } cases[] = {
        {"exposure +1", 1, 0, 0, {2, 2, 2}},
        {"exposure -1", -1, 0, 0, {0.5, 0.5, 0.5}},
        {"warmer", 0, 0.5, 0, {std::pow(2, -0.5), 1, std::pow(2, 0.5)}},
        {"greener", 0, 0, 0.5, {std::pow(2, -0.5), std::pow(2, 0.5), std::pow(2, -0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.exposure = c.exposure;
        p.temperature = c.temperature;
        p.tint = c.tint;
        const ZShortVectorN out = p.run(s);
        for (int i = 0; i < s.inq_size(); ++i)
            ASSERT_NEAR(out[i], s[i] * c.factor[i % 3], 1.01) << i;
    }
}

TEST(ManualSwatchEditor, WeightsAboveOneAreShared)
{
    const ZShortVectorN s = random_swatches(6, 24);
    // Three weights of 1 add up to 3 and must act like a third each. Both runs include the random
    // blend, so the comparison also relies on it repeating itself.
    Params full, thirds;
    full.random_blend = full.equalise = full.shaped_equalise = 1;
    thirds.random_blend = thirds.equalise = thirds.shaped_equalise = 1.0 / 3.0;
    const ZShortVectorN a = full.run(s), b = thirds.run(s);
    EXPECT_LE(max_difference(a, b), 1);
    EXPECT_GT(max_difference(a, s), 1) << "the blend changes the swatches";
}

TEST(ManualSwatchEditor, RandomBlendIsReproducible)
{
    const ZShortVectorN s = random_swatches(9, 32);
    Params p;
    p.random_blend = 0.6;
    const ZShortVectorN a = p.run(s), b = p.run(s);
    EXPECT_EQ(a, b);
    EXPECT_GT(max_difference(a, s), 10);
}

TEST(ManualSwatchEditor, AnchorsOtherThanOneAndTwoAreTheMiddle)
{
    const ZShortVectorN s = random_swatches(10, 20);
    Params p;
    p.contrast = 0.5;
    p.anchor_mode = 0;
    const ZShortVectorN middle = p.run(s);
    for (const int mode : {3, -1, 7}) {
        p.anchor_mode = mode;
        EXPECT_EQ(p.run(s), middle) << mode;
    }
    p.anchor_mode = 1;
    EXPECT_NE(p.run(s), middle) << "the channel means anchor elsewhere";
    // More contrast around 0.5 spreads levels away from the middle.
    double spread_in = 0, spread_out = 0;
    // Sums the distances from 128, the level of 0.5 on the 256 scale; single values may move
    // either way as long as the total grows.
    for (int i = 0; i < s.inq_size(); ++i) {
        spread_in += std::abs(s[i] - 128);
        spread_out += std::abs(middle[i] - 128);
    }
    EXPECT_GT(spread_out, spread_in);
}

TEST(ManualSwatchEditor, SaturationScalesTheHsvSaturation)
{
    const ZShortVectorN s = random_swatches(12, 20, 20, 200);
    Params p;
    p.saturation = -1;
    // Saturation -1 removes all colour. Since the HSV value is kept, channels 40, 100, 160 all
    // become 160 and not their average.
    const ZShortVectorN grey = p.run(s);
    for (int k = 0; k < 20; ++k) {
        EXPECT_LE(std::abs(grey[3 * k] - grey[3 * k + 1]), 1) << k;
        EXPECT_LE(std::abs(grey[3 * k + 2] - grey[3 * k + 1]), 1) << k;
        // The HSV value, the largest channel, stays.
        EXPECT_NEAR(grey[3 * k + 1], std::max({s[3 * k], s[3 * k + 1], s[3 * k + 2]}), 1) << k;
    }
}

TEST(ManualSwatchEditor, WhiteningOfTheBrightest)
{
    // 20 swatches of distinct luminance, all below the highlight curves.
    ZShortVectorN s(60);
    // 7 and 20 share no factor, so k * 7 % 20 takes each value from 0 to 19 once: grey levels 10,
    // 13 and so on to 67, without ties and not in index order.
    for (int k = 0; k < 20; ++k) {
        s[3 * k] = static_cast<short>(10 + 3 * ((k * 7) % 20));
        s[3 * k + 1] = static_cast<short>(10 + 3 * ((k * 7) % 20));
        s[3 * k + 2] = static_cast<short>(10 + 3 * ((k * 7) % 20));
    }
    std::vector<int> by_brightness(20);
    for (int k = 0; k < 20; ++k)
        by_brightness[static_cast<size_t>(k)] = k;
    std::sort(by_brightness.begin(), by_brightness.end(),
              [&](int a, int b) { return luminance(s, a) > luminance(s, b); });

    Params p;
    p.highlight_whiten = 1;
    p.whiten_fraction = 0;
    EXPECT_LE(max_difference(p.run(s), s), 1) << "no share, no whitening";

    p.whiten_fraction = 1;
    const ZShortVectorN out = p.run(s);
    // The brightest is white; then each one a fifteenth less; the last five stay.
    for (int j = 0; j < 20; ++j) {
        const int k = by_brightness[static_cast<size_t>(j)];
        // The rank sets the blend towards white: j = 3 has level 58 and w = 0.8, giving 58 * 0.2 +
        // 256 * 0.8 = 216.4. For j = 0 the formula reaches 256, one above the largest level, hence
        // the 1 taken off below.
        const double w = j < 15 ? 1.0 - j / 15.0 : 0.0;
        for (int h = 0; h < 3; ++h)
            EXPECT_NEAR(out[3 * k + h], (s[3 * k + h] / 256.0 * (1 - w) + w) * 256.0 - (j == 0 ? 1 : 0), 1.01)
                << "rank " << j;
    }

    p.whiten_fraction = 3;  // more than there are: stops at the darkest
    const ZShortVectorN all = p.run(s);
    for (int k = 0; k < 20; ++k)
        EXPECT_GE(all[3 * k], s[3 * k]);
}

TEST(ManualSwatchEditor, EqualisationSpreadsBunchedLuminances)
{
    // Luminances bunched in the shadows come out spread over more levels.
    const ZShortVectorN s = random_swatches(14, 60, 20, 70);
    Params p;
    p.equalise = 1;
    const ZShortVectorN out = p.run(s);
    double lo_in = 1e9, hi_in = 0, lo_out = 1e9, hi_out = 0;
    for (int k = 0; k < 60; ++k) {
        lo_in = std::min(lo_in, luminance(s, k));
        hi_in = std::max(hi_in, luminance(s, k));
        lo_out = std::min(lo_out, luminance(out, k));
        hi_out = std::max(hi_out, luminance(out, k));
    }
    EXPECT_GT(hi_out - lo_out, hi_in - lo_in);
    for (int i = 0; i < out.inq_size(); ++i)
        ASSERT_TRUE(out[i] >= 0 && out[i] <= 255);
}

TEST(ManualSwatchEditor, ExtremeParametersStayInRange)
{
    const ZShortVectorN s = random_swatches(15, 50);
    Params p;
    p.gamma = 2.2;
    p.levels_strength = 1;
    p.exposure = 3;
    p.highlight_slope = 2;
    p.shadow_slope = -3;
    p.deep_shadow_tilt = 2;
    p.anchor_mode = 2;
    p.contrast = 1.5;
    p.black_stretch = 1;
    p.shaped_equalise = -2;
    p.saturation_boost = 4;
    p.saturation = 3;
    p.auto_white_balance = 1;
    p.highlight_whiten = 2;
    p.whiten_fraction = 1;
    const ZShortVectorN out = p.run(s);
    ASSERT_EQ(out.inq_size(), s.inq_size());
    for (int i = 0; i < out.inq_size(); ++i)
        ASSERT_TRUE(out[i] >= 0 && out[i] <= 255) << i;
    // All black is the degenerate case: channel means, brightest value and saturation are all 0,
    // so a ratio with one of them as divisor would have no finite result.
    ZShortVectorN black(30);
    black.fill(0);
    const ZShortVectorN dark = p.run(black);
    for (int i = 0; i < dark.inq_size(); ++i)
        ASSERT_TRUE(dark[i] >= 0 && dark[i] <= 255) << i;
}

TEST(ManualSwatchEditor, UnusableInputComesBackUnchanged)
{
    Params p;
    // A stop of exposure would change ordinary swatches, so an unchanged result is not just the
    // effect of neutral parameters.
    p.exposure = 1;
    // Empty, and seven values: not whole swatches.
    const ZShortVectorN cases[] = {ZShortVectorN(), ZShortVectorN(random_swatches(1, 3), 0, 7)};
    for (const ZShortVectorN& s : cases)
        EXPECT_EQ(p.run(s), s);
    // These are whole swatches, so a gamma of 0 or below is what must make the call return them
    // untouched.
    const ZShortVectorN s = random_swatches(2, 5);
    p.gamma = 0;
    EXPECT_EQ(p.run(s), s);
    p.gamma = -1;
    EXPECT_EQ(p.run(s), s);
}

}  // namespace

// Tests of the whole-map blurs of ZPixelMapBlur: kernel check values, the
// edge-cut windows, alpha handling, tap steps, the bilateral and mask blurs,
// against a straightforward per-pixel model and against OpenCV.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPixelMapBlur.h"
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::sample;
using imgtest::set_sample;

namespace {

// ---------------------------------------------------------------------------
// Reference model: one output at a time, 64-bit sums, no shortcuts.
// ---------------------------------------------------------------------------

struct RefParams
{
    double scale;       // S before the exponential
    // The model advances by this from the low end of the clipped window. In the case table -1 and
    // -2 stand for the two radius-dependent step formulas and are replaced before use.
    int step;           // tap step
    bool skip_alpha;    // smart_blur: transparent pixels and taps left out
    bool round;         // mask blurs
    // Samples from this index up are passed through unchanged, which is how alpha survives when
    // lanes is 3 and samples is 4.
    int lanes;          // samples written per pixel
    int samples;        // samples per pixel
    // It is also the numerator of the weight factor, so a tap of equal colour keeps its full
    // weight.
    int bilateral_s;    // > 0: bilateral colour term
};

// The truncation is part of the result and has to match the weights of the blur. For d = 1, r =
// 1.5 and S = 4500000 the exponent is -0.6667 and the weight 2310377.
uint64_t ref_weight(int d, double r, double S)
{
    return uint64_t(std::trunc(std::exp(-1.5 * double(d) * double(d) / (r * r)) * S));
}

// Samples as a flat vector, row 0 first.
typedef std::vector<uint64_t> Plane;

// Sample i of pixel (x, y) lands at (y * width + x) * n + i, without row padding; ref_pass and
// plane_equal rely on this order.
Plane to_plane(ZGeneralPixelMap const& m, int n)
{
    Plane p;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int i = 0; i < n; ++i)
                p.push_back(sample(m, x, y, i));
    return p;
}

// One direction of the separable blur. It reads from in and writes to a copy, so results already
// written do not feed later pixels, and samples that are not written keep their input value.
Plane ref_pass(Plane const& in, int W, int H, double r, RefParams const& P, bool vertical)
{
    const int c = int(std::ceil(r));
    const int n = P.samples;
    Plane out = in;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto at = [&](int xx, int yy, int i) { return in[size_t((yy * W + xx) * n + i)]; };
            if (P.skip_alpha && at(x, y, 3) == 0)
                continue;
            int pos = vertical ? y : x;
            int size = vertical ? H : W;
            // The window is cut at the border instead of repeating edge pixels. Since ws adds up
            // just the taps that were read, the result is still a true weighted mean there.
            int lo = std::max(0, pos - c), hi = std::min(size - 1, pos + c);
            uint64_t acc[4] = {0, 0, 0, 0}, ws = 0;
            // The steps count from lo, not from the centre. With c = 20 and step 5, position 51
            // reads 31, 36 and so on to 71 and meets itself, while position 7 starts at 0 and
            // reads 0, 5, 10 up to 25.
            for (int q = lo; q <= hi; q += P.step) {
                int tx = vertical ? x : q, ty = vertical ? q : y;
                if (P.skip_alpha && at(tx, ty, 3) == 0)
                    continue;
                uint64_t w = ref_weight(q - pos, r, P.scale);
                if (P.bilateral_s > 0) {
                    // The weight becomes w * s / (s + the squared colour differences). Dividing by
                    // 257 brings 16-bit samples to the scale 0 to 255: a difference of 2570 in one
                    // colour is 10, so with s = 40 the divisor is 140 and a weight of 1400 falls
                    // to 400.
                    long long d2 = P.bilateral_s;
                    for (int i = 0; i < 3; ++i) {
                        long long d = ((long long)at(tx, ty, i) - (long long)at(x, y, i)) / 257;
                        d2 += d * d;
                    }
                    w = uint64_t((long long)(w) * P.bilateral_s / d2);
                }
                ws += w;
                for (int i = 0; i < n; ++i)
                    acc[i] += w * at(tx, ty, i);
            }
            // With a step of 1 the window contains the centre tap, whose weight is the truncated
            // scale, and a transparent centre was skipped above. So ws is above 0 there as long as
            // the scale is at least 1.
            for (int i = 0; i < P.lanes; ++i)
                out[size_t((y * W + x) * n + i)] = (acc[i] + (P.round ? ws / 2 : 0)) / ws;
        }
    return out;
}

// The horizontal pass leaves whole numbers for the vertical one to read. Because fractions are
// lost in between, the order of the passes matters for exact equality.
Plane ref_blur(ZGeneralPixelMap const& m, double r, RefParams const& P)
{
    Plane p = to_plane(m, P.samples);
    p = ref_pass(p, m.width, m.height, r, P, false);
    return ref_pass(p, m.width, m.height, r, P, true);
}

ZGeneralPixelMap random_map(int w, int h, zpixelformat_t f, unsigned seed, int alpha_zero_pct = 0)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    m.clear();
    int n = imgtest::sample_count(f);
    uint64_t maxv = imgtest::sample_bytes(f) == 1 ? 255 : 65535;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < n; ++i) {
                uint64_t v = rng() % (maxv + 1);
                // A percentage of 100 clears all alpha samples, since rng() % 100 is below 100.
                // With 0 the extra draw is not made, yet a random alpha may still be 0 by chance.
                if (i == 3 && alpha_zero_pct > 0 && int(rng() % 100) < alpha_zero_pct)
                    v = 0;
                set_sample(m, x, y, i, v);
            }
    return m;
}

::testing::AssertionResult plane_equal(ZGeneralPixelMap const& m, Plane const& expected, int n)
{
    Plane got = to_plane(m, n);
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) {
            // For width 5 and 4 samples, index 30 is pixel 7, reported as (2, 1), sample 2.
            size_t px = i / size_t(n);
            return ::testing::AssertionFailure()
                   << "pixel (" << px % size_t(m.width) << ", " << px / size_t(m.width)
                   << ") sample " << i % size_t(n) << " is " << got[i] << ", expected "
                   << expected[i];
        }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Kernel check values
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurKernel, ImpulseThroughFiveTapsOfRadiusOnePointFive)
{
    // Weights 312,675 2,310,377 4,500,000 2,310,377 312,675 (sum 9,746,104).
    const uint64_t wsum = 9746104;
    const uint64_t wt[5] = {312675, 2310377, 4500000, 2310377, 312675};
    // The map is one row high, so the vertical pass sees a single tap and leaves the values of the
    // horizontal one unchanged.
    ZGeneralPixelMap m(9, 1, zpf_bgra8);
    m.clear();
    for (int x = 0; x < 9; ++x)
        set_sample(m, x, 0, 3, 255);
    set_sample(m, 4, 0, 2, 255);
    ZPixelMapBlur b(&m);
    b.smart_blur_ignore_alpha(1.5);
    for (int x = 0; x < 9; ++x) {
        int d = x - 4;
        // For x from 2 to 6 the five-tap windows lie inside the nine pixels, so the full weight
        // sum divides. One pixel from the centre 255 * 2310377 / 9746104 = 60.45 is truncated to
        // 60; two pixels away 8.18 becomes 8.
        uint64_t expect = (d >= -2 && d <= 2) ? 255 * wt[d + 2] / wsum : 0;
        EXPECT_EQ(sample(m, x, 0, 2), expect) << "x " << x;
        EXPECT_EQ(sample(m, x, 0, 0), 0u);
        EXPECT_EQ(sample(m, x, 0, 3), 255u);
    }
    EXPECT_EQ(sample(m, 4, 0, 2), 117u);
}

// Same impulse and radius as in the test above, so the centre value of 118 instead of 117 comes
// from the rounding.
TEST(ZPixelMapBlurKernel, MaskBlurRoundsToNearest)
{
    ZGeneralPixelMap m(9, 1, zpf_y8);
    m.clear();
    set_sample(m, 4, 0, 0, 255);
    ZPixelMapBlur b(&m);
    b.blur_mask(1.5);
    EXPECT_EQ(sample(m, 4, 0, 0), 118u);  // 117.74 rounded
    EXPECT_EQ(sample(m, 3, 0, 0), 60u);   // 60.45
    EXPECT_EQ(sample(m, 2, 0, 0), 8u);    // 8.18
    EXPECT_EQ(sample(m, 1, 0, 0), 0u);
}

// At radius 1 the offsets are -1 and 0 in both directions, so a pixel is mixed with its left and
// upper neighbours. The weights are 9000000 times exp(0), exp(-1.5) and exp(-3), truncated.
TEST(ZPixelMapBlurKernel, TwoDimensionalBlurOfRadiusOne)
{
    // out = (9e6 p(x,y) + 2008171 p(x-1,y) + 2008171 p(x,y-1) + 448083 p(x-1,y-1))
    //       div 13464425, edge pixels replicated.
    ZGeneralPixelMap m = random_map(7, 5, zpf_bgra8, 11);
    ZGeneralPixelMap orig(m);
    ZPixelMapBlur b(&m);
    b.blur(1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Clamping repeats the edge: at (0, 0) all four taps read the same pixel and the
            // result equals the input.
            int xm = std::max(0, x - 1), ym = std::max(0, y - 1);
            for (int i = 0; i < 3; ++i) {
                uint64_t v = 9000000 * sample(orig, x, y, i) + 2008171 * sample(orig, xm, y, i) +
                             2008171 * sample(orig, x, ym, i) + 448083 * sample(orig, xm, ym, i);
                EXPECT_EQ(sample(m, x, y, i), v / 13464425) << x << "," << y << " " << i;
            }
            EXPECT_EQ(sample(m, x, y, 3), sample(orig, x, y, 3));
        }
}

// ---------------------------------------------------------------------------
// Brute-force 2-D blurs
// ---------------------------------------------------------------------------

Plane ref_blur_2d(ZGeneralPixelMap const& m, int r, int lanes)
{
    Plane in = to_plane(m, 4), out = in;
    const int W = m.width, H = m.height;
    const double r2 = double(r) * r;
    // Edges are repeated and not cut, so the full window counts at each pixel and one divisor
    // serves the whole map.
    uint64_t total = 0;
    // The window is 2r by 2r and lopsided: it reaches r to the left and up, but r - 1 to the right
    // and down. For r = 2 that is 16 taps, the centre one weighing 2250000.
    for (int dy = -r; dy < r; ++dy)
        for (int dx = -r; dx < r; ++dx)
            total += uint64_t(std::exp(-1.5 * double(dx * dx + dy * dy) / r2) * 9000000.0 / r2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int i = 0; i < lanes; ++i) {
                uint64_t a = 0;
                for (int dy = -r; dy < r; ++dy)
                    for (int dx = -r; dx < r; ++dx) {
                        int xx = std::min(W - 1, std::max(0, x + dx));
                        int yy = std::min(H - 1, std::max(0, y + dy));
                        uint64_t w = uint64_t(std::exp(-1.5 * double(dx * dx + dy * dy) / r2) *
                                              9000000.0 / r2);
                        a += w * in[size_t((yy * W + xx) * 4 + i)];
                    }
                out[size_t((y * W + x) * 4 + i)] = a / total;
            }
    return out;
}

TEST(ZPixelMapBlur2D, MatchesModelForSeveralRadii)
{
    for (int r : {2, 3, 5}) {
        ZGeneralPixelMap m = random_map(13, 9, zpf_bgra8, 100 + unsigned(r));
        // Both models are taken before the blur, because m is overwritten. They differ in the
        // lanes: blur leaves alpha, blur_with_alpha averages it too.
        Plane keep = ref_blur_2d(m, r, 3), all = ref_blur_2d(m, r, 4);
        ZGeneralPixelMap m2(m);
        ZPixelMapBlur(&m).blur(r);
        EXPECT_TRUE(plane_equal(m, keep, 4)) << "blur r " << r;
        ZPixelMapBlur(&m2).blur_with_alpha(r);
        EXPECT_TRUE(plane_equal(m2, all, 4)) << "blur_with_alpha r " << r;
    }
}

TEST(ZPixelMapBlur2D, NothingForSmallRadiiOtherFormatsOrOnePixel)
{
    ZGeneralPixelMap m = random_map(6, 4, zpf_bgra8, 5);
    ZGeneralPixelMap orig(m);
    ZPixelMapBlur b(&m);
    b.blur(0);
    b.blur(-3);
    b.blur_with_alpha(0);
    EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4));

    ZGeneralPixelMap g = random_map(6, 4, zpf_y8, 6);
    ZGeneralPixelMap gorig(g);
    ZPixelMapBlur(&g).blur(2);
    EXPECT_TRUE(plane_equal(g, to_plane(gorig, 1), 1));

    // With repeated edges all taps of a one-pixel map read that pixel, so the mean is the pixel
    // itself at whatever radius.
    ZGeneralPixelMap one = random_map(1, 1, zpf_bgra8, 7);
    ZGeneralPixelMap oneorig(one);
    ZPixelMapBlur(&one).blur(1);
    ZPixelMapBlur(&one).blur(4);
    ZPixelMapBlur(&one).blur_with_alpha(3);
    EXPECT_TRUE(plane_equal(one, to_plane(oneorig, 4), 4));
}

TEST(ZPixelMapBlur2D, AbsurdRadiusWarnsAndKeepsMap)
{
    ZGeneralPixelMap m = random_map(3, 3, zpf_bgra8, 8);
    ZGeneralPixelMap orig(m);
    // The capture has to exist before the call whose warning it counts.
    imgtest::WarnCapture warn;
    ZPixelMapBlur(&m).blur(5000);
    EXPECT_EQ(warn.count(), 1);
    EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4));
}

// ---------------------------------------------------------------------------
// Separable blurs against the model
// ---------------------------------------------------------------------------

struct SepCase
{
    const char* name;
    zpixelformat_t format;
    std::function<void(ZPixelMapBlur&, double)> run;
    RefParams params;      // scale filled per radius below
    // Decides whether the scale loses its fraction: 35000 over c = 3 is 11666.67 as a double but
    // would be 11666 in integers, which can change truncated weights.
    bool int_scale;        // S = num div c, else num / c
    double scale_num;
    int alpha_zero_pct;
};

// Keeps roughly eight taps per window: for r = 20 the window has 41 positions and the step is 41 /
// 8 = 5. Up to c = 7 the step is 1.
int step_with_alpha(double r) { return std::max(1, (2 * int(std::ceil(r)) + 1) / 8); }
// The step stays 1 up to c = 31 and is 2 from c = 32 to 47.
int step_mask(double r) { return std::max(1, int(std::ceil(r)) / 16); }

class ZPixelMapBlurSeparable : public ::testing::TestWithParam<int>
{
};

std::vector<SepCase> separable_cases()
{
    // The inner braces fill RefParams in declaration order: scale, step, skip_alpha, round, lanes,
    // samples, bilateral_s. Reordering those fields would give the values other meanings.
    return {
        {"smart_blur", zpf_bgra8, [](ZPixelMapBlur& b, double r) { b.smart_blur(r); },
         {0, 1, true, false, 3, 4, 0}, true, 9000000, 30},
        {"smart_blur16", zpf_bgra16, [](ZPixelMapBlur& b, double r) { b.smart_blur(r); },
         {0, 1, true, false, 3, 4, 0}, false, 35000, 30},
        {"smart_blur_ignore_alpha", zpf_bgra8,
         [](ZPixelMapBlur& b, double r) { b.smart_blur_ignore_alpha(r); },
         {0, 1, false, false, 3, 4, 0}, true, 9000000, 30},
        {"smart_blur_ignore_alpha16", zpf_bgra16,
         [](ZPixelMapBlur& b, double r) { b.smart_blur_ignore_alpha(r); },
         {0, 1, false, false, 3, 4, 0}, false, 35000, 30},
        {"smart_blur_with_alpha", zpf_bgra8,
         [](ZPixelMapBlur& b, double r) { b.smart_blur_with_alpha(r); },
         {0, -1, false, false, 4, 4, 0}, true, 9000000, 0},
        {"smart_bilateral16", zpf_bgra16,
         [](ZPixelMapBlur& b, double r) { b.smart_bilateral16(r, 40); },
         {0, 1, false, false, 3, 4, 40}, true, 32000, 0},
        {"blur_mask8", zpf_y8, [](ZPixelMapBlur& b, double r) { b.blur_mask(r); },
         {0, -2, false, true, 1, 1, 0}, false, 9000000, 0},
        {"blur_mask16", zpf_y16, [](ZPixelMapBlur& b, double r) { b.blur_mask(r); },
         {0, -2, false, true, 1, 1, 0}, false, 35000, 0},
    };
}

TEST_P(ZPixelMapBlurSeparable, MatchesModel)
{
    // Copied by value because the vector returned by separable_cases() is gone at the end of the
    // statement.
    const SepCase cs = separable_cases()[size_t(GetParam())];
    struct Shape { int w, h; };
    // The shapes cover a single pixel, a single column and row, maps narrower than the window, and
    // a width of 101 that exceeds the 81 positions of radius 40.
    const Shape shapes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 4}, {23, 17}, {64, 9}, {101, 5}};
    const double radii[] = {0.4, 1.0, 1.5, 2.7, 6.0, 20.0, 40.0};
    unsigned seed = 1;
    // Both the processor-specific loops (where the processor has them) and
    // the portable ones.
    for (bool simd : {true, false}) {
    zblur::set_simd_enabled(simd);
    for (Shape sh : shapes)
        for (double r : radii) {
            ZGeneralPixelMap m = random_map(sh.w, sh.h, cs.format, seed++, cs.alpha_zero_pct);
            RefParams P = cs.params;
            int c = int(std::ceil(r));
            P.scale = cs.int_scale ? double(int(cs.scale_num) / c) : cs.scale_num / c;
            if (P.step == -1)
                P.step = step_with_alpha(r);
            else if (P.step == -2)
                P.step = step_mask(r);
            // The model reads m and must run before the blur changes it.
            Plane expected = ref_blur(m, r, P);
            ZPixelMapBlur b(&m);
            cs.run(b, r);
            EXPECT_TRUE(plane_equal(m, expected, P.samples))
                << cs.name << " " << sh.w << "x" << sh.h << " r " << r << " simd " << simd;
        }
    }
    zblur::set_simd_enabled(true);
}

// Range(0, 8) gives 0 to 7, one index for each entry of separable_cases(). A new entry is not run
// until the upper end is raised, and an index past the table would read beyond the vector.
INSTANTIATE_TEST_SUITE_P(AllMembers, ZPixelMapBlurSeparable, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(separable_cases()[size_t(info.param)].name);
                         });

// A weighted mean of equal samples v is v * ws / ws = v, and the ws / 2 added for rounding is too
// small to change it. This needs the divisor to be the sum of the taps read; a fixed one would
// darken pixels near the border.
TEST(ZPixelMapBlurSeparableEdges, ConstantMapStaysConstantUpToTheEdges)
{
    struct C { zpixelformat_t f; uint64_t v; std::function<void(ZPixelMapBlur&)> run; };
    const C cases[] = {
        {zpf_bgra8, 200, [](ZPixelMapBlur& b) { b.smart_blur(2.0); }},
        {zpf_bgra8, 201, [](ZPixelMapBlur& b) { b.smart_blur_ignore_alpha(2.0); }},
        {zpf_bgra8, 202, [](ZPixelMapBlur& b) { b.smart_blur_with_alpha(9.0); }},
        {zpf_bgra16, 60000, [](ZPixelMapBlur& b) { b.smart_blur(2.0); }},
        {zpf_bgra16, 60001, [](ZPixelMapBlur& b) { b.smart_blur_ignore_alpha(3.3); }},
        {zpf_bgra16, 60002, [](ZPixelMapBlur& b) { b.smart_bilateral16(2.0, 5); }},
        {zpf_y8, 255, [](ZPixelMapBlur& b) { b.blur_mask(7.5); }},
        {zpf_y16, 65535, [](ZPixelMapBlur& b) { b.blur_mask(40.0); }},
    };
    for (C const& cs : cases) {
        ZGeneralPixelMap m(11, 6, cs.f);
        int n = imgtest::sample_count(cs.f);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x)
                for (int i = 0; i < n; ++i)
                    set_sample(m, x, y, i, cs.v);
        ZPixelMapBlur b(&m);
        cs.run(b);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(sample(m, x, y, i), cs.v) << "format " << cs.f << " at " << x << ","
                                                        << y;
    }
}

TEST(ZPixelMapBlurSeparableEdges, FirstColumnUsesOnlyTheTapsPresent)
{
    // c = 2 at x = 0: taps 0, 1, 2 with weights 4.5e6, 2310377, 312675.
    ZGeneralPixelMap m(6, 1, zpf_bgra8);
    m.clear();
    const uint64_t v[6] = {10, 100, 250, 0, 0, 0};
    for (int x = 0; x < 6; ++x) {
        set_sample(m, x, 0, 1, v[x]);
        set_sample(m, x, 0, 3, 255);
    }
    ZPixelMapBlur(&m).smart_blur(2.0);
    // r = 2: weights trunc(exp(-1.5 d^2 / 4) * 4.5e6).
    uint64_t w0 = 4500000, w1 = uint64_t(std::exp(-0.375) * 4500000.0),
             w2 = uint64_t(std::exp(-1.5) * 4500000.0);
    // The quotient is about 605.3 million over 8.6 million, 70.4, so the expected sample is 70.
    // Dividing by the weight sum of a full window would give about 47.
    EXPECT_EQ(sample(m, 0, 0, 1), (w0 * 10 + w1 * 100 + w2 * 250) / (w0 + w1 + w2));
}

// ---------------------------------------------------------------------------
// Alpha handling of smart_blur
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurAlpha, TransparentMapUnchanged)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        // With 100 percent all alphas are 0 while the colours stay random, so a change to a
        // transparent pixel would be seen.
        ZGeneralPixelMap m = random_map(9, 8, f, 21, 100);
        ZGeneralPixelMap orig(m);
        ZPixelMapBlur(&m).smart_blur(3.0);
        EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4)) << f;
    }
}

TEST(ZPixelMapBlurAlpha, SingleOpaquePixelKeepsItsColourAndAlphaNeverChanges)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap m = random_map(9, 8, f, 22, 100);
        set_sample(m, 4, 3, 0, 17);
        set_sample(m, 4, 3, 1, 99);
        set_sample(m, 4, 3, 2, 201);
        // Alpha 1 is enough to count as present; just 0 is left out. The pixel then has itself as
        // its sole tap, and w * v / w is v.
        set_sample(m, 4, 3, 3, 1);
        ZGeneralPixelMap orig(m);
        ZPixelMapBlur(&m).smart_blur(2.5);
        EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4)) << f;
    }
    ZGeneralPixelMap m = random_map(12, 10, zpf_bgra8, 23, 40);
    ZGeneralPixelMap orig(m);
    ZPixelMapBlur(&m).smart_blur(4.0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(sample(m, x, y, 3), sample(orig, x, y, 3));
}

TEST(ZPixelMapBlurAlpha, TransparentNeighboursDoNotBleedIn)
{
    // Opaque grey 100 left half, transparent white right half.
    ZGeneralPixelMap m(10, 3, zpf_bgra8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(m, x, y, i, x < 5 ? (i == 3 ? 255 : 100) : (i == 3 ? 0 : 255));
    ZGeneralPixelMap ignore(m);
    ZPixelMapBlur(&m).smart_blur(3.0);
    ZPixelMapBlur(&ignore).smart_blur_ignore_alpha(3.0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(sample(m, x, 1, 1), 100u) << x;
    // At x = 4 the window reaches x = 7, and without the alpha test the white samples there pull
    // the mean above 100.
    EXPECT_GT(sample(ignore, 4, 1, 1), 100u);
}

// ---------------------------------------------------------------------------
// Tap steps
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurStep, WithAlphaReadsEveryFifthTapAtRadiusTwenty)
{
    ZGeneralPixelMap m(101, 1, zpf_bgra8);
    m.clear();
    for (int i = 0; i < 4; ++i)
        set_sample(m, 50, 0, i, 255);
    ZPixelMapBlur(&m).smart_blur_with_alpha(20.0);
    // Windows starting at x - 20 hit x = 50 only when x - 50 is a multiple of 5.
    for (int x = 31; x <= 69; ++x) {
        // The windows for x = 31 to 69 lie inside the map, so no clipping shifts the taps. The
        // remainder of a negative multiple of 5 is 0 in C++ too, so the test also holds left of
        // the centre.
        bool hit = (x - 50) % 5 == 0;
        EXPECT_EQ(sample(m, x, 0, 0) != 0, hit) << x;
        EXPECT_EQ(sample(m, x, 0, 3) != 0, hit) << x;
    }
    // Centre: w(0) over the nine weights of offsets -20, -15, ..., 20.
    uint64_t S = 9000000 / 20, sum = 0;
    for (int d = -20; d <= 20; d += 5)
        sum += uint64_t(std::exp(-1.5 * d * d / 400.0) * double(S));
    // The weights add up to about 2.48 million, so 255 * 450000 over that is 46.3 and the sample
    // is 46.
    EXPECT_EQ(sample(m, 50, 0, 2), 255 * S / sum);
}

TEST(ZPixelMapBlurStep, MaskBlurStepGrowsWithRadius)
{
    // c = 32: every second tap.
    ZGeneralPixelMap m(129, 1, zpf_y8);
    m.clear();
    set_sample(m, 64, 0, 0, 255);
    ZPixelMapBlur(&m).blur_mask(32.0);
    EXPECT_NE(sample(m, 64, 0, 0), 0u);
    // The window of x = 65 starts at 33 and reads odd positions, so it passes over 64; the one of
    // x = 66 starts at 34 and reads it.
    EXPECT_EQ(sample(m, 65, 0, 0), 0u);
    EXPECT_NE(sample(m, 66, 0, 0), 0u);
}

// ---------------------------------------------------------------------------
// Bilateral blur
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurBilateral, KeepsAColourStepSharperThanTheGaussian)
{
    ZGeneralPixelMap m(20, 4, zpf_bgra16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(m, x, y, i, i == 3 ? 65535 : (x < 10 ? 10000 : 50000));
    ZGeneralPixelMap g(m);
    // Across the step a colour difference of 40000 counts as 155, so the divisor is 3 * 155^2 + 10
    // = 72085. A tap on the other side keeps about 10 / 72085 of its weight, and the step hardly
    // shrinks.
    ZPixelMapBlur(&m).smart_bilateral16(4.0, 10);
    ZPixelMapBlur(&g).smart_blur_ignore_alpha16(4.0);
    long long step_b = (long long)sample(m, 10, 1, 0) - (long long)sample(m, 9, 1, 0);
    long long step_g = (long long)sample(g, 10, 1, 0) - (long long)sample(g, 9, 1, 0);
    EXPECT_GT(step_b, step_g);
    EXPECT_GT(step_b, 35000);
    EXPECT_EQ(sample(m, 0, 1, 3), 65535u);
}

// In the formula of ref_pass the colour term is where the divisor starts, so 0 with equal colours
// would divide by 0. Zero and a negative value are refused with one warning each.
TEST(ZPixelMapBlurBilateral, NonPositiveColourTermWarns)
{
    ZGeneralPixelMap m = random_map(5, 5, zpf_bgra16, 31);
    ZGeneralPixelMap orig(m);
    imgtest::WarnCapture warn;
    ZPixelMapBlur(&m).smart_bilateral16(2.0, 0);
    ZPixelMapBlur(&m).smart_bilateral16(2.0, -4);
    EXPECT_EQ(warn.count(), 2);
    EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4));
}

// ---------------------------------------------------------------------------
// Misuse and layouts
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurMisuse, BadRadiiWarnAndKeepTheMap)
{
    // NaN compares false with any bound, so a check written as r <= 0 alone would let it pass;
    // infinity and 1.0e8 try the upper end.
    const double bad[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1.0e8};
    for (double r : bad) {
        ZGeneralPixelMap m = random_map(6, 5, zpf_bgra8, 41);
        ZGeneralPixelMap y(6, 5, zpf_y8);
        y.clear();
        ZGeneralPixelMap orig(m);
        imgtest::WarnCapture warn;
        ZPixelMapBlur b(&m);
        b.smart_blur(r);
        b.smart_blur_ignore_alpha(r);
        b.smart_blur_with_alpha(r);
        ZPixelMapBlur(&y).blur_mask(r);
        // Four calls, four warnings: the refusal is reported by each call, and b can still be
        // called after it.
        EXPECT_EQ(warn.count(), 4) << r;
        EXPECT_TRUE(plane_equal(m, to_plane(orig, 4), 4)) << r;
    }
}

TEST(ZPixelMapBlurMisuse, LayoutsTheMemberCannotReadAreRefused)
{
    ZGeneralPixelMap g = random_map(6, 5, zpf_y8, 42);
    ZGeneralPixelMap gorig(g);
    imgtest::WarnCapture warn;
    ZPixelMapBlur bg(&g);
    bg.smart_blur(2.0);
    bg.smart_blur_ignore_alpha(2.0);
    bg.smart_blur16(2.0);
    bg.smart_bilateral16(2.0, 4);
    bg.blur_mask16(2.0);
    EXPECT_EQ(warn.count(), 5);
    EXPECT_TRUE(plane_equal(g, to_plane(gorig, 1), 1));

    // smart_blur_with_alpha serves zpf_bgra8 alone, silently.
    ZGeneralPixelMap c = random_map(6, 5, zpf_bgra16, 43);
    ZGeneralPixelMap corig(c);
    ZPixelMapBlur(&c).smart_blur_with_alpha(2.0);
    // Still the five warnings from above: the capture spans both parts, and this call adds none.
    EXPECT_EQ(warn.count(), 5);
    EXPECT_TRUE(plane_equal(c, to_plane(corig, 4), 4));

    // Null and empty maps: nothing.
    ZGeneralPixelMap empty;
    ZPixelMapBlur be(&empty);
    be.blur(2);
    be.smart_blur_with_alpha(2.0);
    be.blur_mask(2.0);
    // The cast names the pointer type, since the class is also built from a ZPixelMap pointer and
    // a bare nullptr could match either.
    ZPixelMapBlur bn(static_cast<ZGeneralPixelMap*>(nullptr));
    bn.blur_with_alpha(2);
    bn.smart_blur_with_alpha(2.0);
    bn.blur_mask(1.0);
}

TEST(ZPixelMapBlurMisuse, StridedMapKeepsItsPadding)
{
    imgtest::Pic pic;
    std::mt19937 rng(44);
    for (int r = 0; r < 7; ++r) {
        std::vector<imgtest::Px> row;
        for (int x = 0; x < 9; ++x)
            row.push_back({rng() % 256, rng() % 256, rng() % 256, 255});
        pic.push_back(row);
    }
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_bgra8, pic, storage, 5, 0xEE);
    ZGeneralPixelMap packed = imgtest::make_map(zpf_bgra8, pic);
    ZPixelMapBlur(&m).smart_blur(2.0);
    ZPixelMapBlur(&packed).smart_blur(2.0);
    // A blur that took a row to be width * 4 bytes long would read the wrong pixels in the strided
    // map and differ from the packed one.
    EXPECT_TRUE(imgtest::matches(m, imgtest::picture(packed)));
    // Nine pixels of four bytes end at byte 36 of a row; the five bytes after them must still hold
    // the filling.
    for (int y = 0; y < 7; ++y)
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(storage[size_t(y * m.bytes_per_row + 36 + i)], 0xEE);
}

TEST(ZPixelMapBlurConstruction, OlderMapIsBlurredInPlace)
{
    ZPixelMap old(ZPixelMapAttrs(8, 6, true));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int i = 0; i < 4; ++i)
                old.inq_row(y)[4 * x + i] = (unsigned char)(i == 3 ? 255 : (x * 30 + y * 7 + i) % 256);
    ZGeneralPixelMap copy(old);
    {
        // The blur object has a target map of its own that shares the pixel memory of the older
        // map: owns_target is set and the data pointers agree. The block ends its life before the
        // comparison below.
        ZPixelMapBlur b(&old);
        ASSERT_TRUE(b.owns_target);
        ASSERT_EQ(b.target->data, old.inq_data());
        b.smart_blur(1.5);
    }
    ZPixelMapBlur(&copy).smart_blur(1.5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(old.inq_row(y)[4 * x + i], copy.inq_row(y)[4 * x + i]);
}

// ---------------------------------------------------------------------------
// Against OpenCV
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurOpenCV, InteriorCloseToGaussianBlurOfTheSameSigma)
{
    // exp(-1.5 d^2 / r^2) is a Gaussian of sigma r / sqrt(3); away from the
    // edges the separable blur must agree with OpenCV's to rounding.
    const int W = 80, H = 60;
    for (double r : {2.0, 5.0, 9.0}) {
        ZGeneralPixelMap m = random_map(W, H, zpf_bgra8, 50 + unsigned(r));
        cv::Mat src(H, W, CV_8UC4);
        // Copied row by row since the strides of the two images need not agree, and before the
        // blur, which changes m.
        for (int y = 0; y < H; ++y)
            std::memcpy(src.ptr(y), m.inq_row(y), size_t(W) * 4);
        int c = int(std::ceil(r));
        cv::Mat dst;
        cv::GaussianBlur(src, dst, cv::Size(2 * c + 1, 2 * c + 1), r / std::sqrt(3.0),
                         r / std::sqrt(3.0), cv::BORDER_REPLICATE);
        ZPixelMapBlur(&m).smart_blur_ignore_alpha(r);
        int worst = 0;
        // Nearer than c pixels to the border the two differ in method: the blur cuts its window,
        // while OpenCV is told to repeat the edge.
        for (int y = c; y < H - c; ++y)
            for (int x = c; x < W - c; ++x)
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(int(m.inq_row(y)[4 * x + i]) -
                                                     int(dst.ptr(y)[4 * x + i])));
        // The blur drops the fraction in each of its two passes, so a sample can end nearly 2
        // below the exact value.
        EXPECT_LE(worst, 2) << "r " << r;
    }
}

TEST(ZPixelMapBlurOpenCV, TwoDimensionalBlurMatchesFilter2D)
{
    // The same weights through cv::filter2D (anchor r: offsets -r .. r-1,
    // edges replicated); OpenCV rounds where the blur truncates.
    const int W = 31, H = 23;
    for (int r : {1, 2, 4}) {
        ZGeneralPixelMap m = random_map(W, H, zpf_bgra8, 60 + unsigned(r));
        cv::Mat src(H, W, CV_8UC4);
        for (int y = 0; y < H; ++y)
            std::memcpy(src.ptr(y), m.inq_row(y), size_t(W) * 4);
        cv::Mat kern(2 * r, 2 * r, CV_64F);
        double total = 0;
        for (int dy = -r; dy < r; ++dy)
            for (int dx = -r; dx < r; ++dx) {
                double w = std::trunc(std::exp(-1.5 * double(dx * dx + dy * dy) / (r * r)) *
                                      9000000.0 / (r * r));
                kern.at<double>(dy + r, dx + r) = w;
                total += w;
            }
        // filter2D does not normalise, so the weights must add up to 1 beforehand; the blur
        // divides by its integer total instead.
        kern /= total;
        cv::Mat dst;
        // The anchor (r, r) puts offset 0 on the output pixel. filter2D correlates and does not
        // flip the kernel, which matters because the window is lopsided; -1 keeps the 8-bit depth.
        cv::filter2D(src, dst, -1, kern, cv::Point(r, r), 0, cv::BORDER_REPLICATE);
        ZGeneralPixelMap orig(m);
        ZPixelMapBlur(&m).blur_with_alpha(r);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int i = 0; i < 4; ++i) {
                    int ours = m.inq_row(y)[4 * x + i], theirs = dst.ptr(y)[4 * x + i];
                    // Truncation does not exceed rounding of the same mean, so the difference has
                    // one sign and is at most 1.
                    EXPECT_LE(ours, theirs) << x << "," << y;
                    worst = std::max(worst, theirs - ours);
                }
        EXPECT_LE(worst, 1) << "r " << r;
    }
}

}  // namespace

/*
 * Drives the warp renderers one destination row at a time and compares the resulting samples with
 * hand-computed numbers or with a plain evaluation of the same rules. Short tests go through
 * render_row, which turns a sample position and per-column steps into a left and a right edge in
 * 1/16384 pixel and hands them to a renderer. Two edge tests and a rounding test check the
 * fixed-point set-up directly. The long-span checks predict each column with span_positions and
 * reference_pixel, which repeat the set-up and the blending separately, so a change to the
 * rounding in render_row has to be carried over to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp_renderers.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::sample;
using imgtest::set_sample;
typedef ZGeneralPixelMap::WEdge WEdge;

namespace {

const int k_points[2] = {0, 0};

// Runs one row of a renderer over the destination's columns [x0, x1) with
// the sample position of column x0 at (u, v) pixels and the given per-pixel
// steps. The source may be null (flat-source triangles).
template <class R>
void render_row(ZGeneralPixelMap& dst, const ZGeneralPixelMap* src, double u, double v, int x0 = 0,
                int x1 = -1, double du = 1.0, double dv = 0.0, const ZIntRect* clip = nullptr,
                bool clipping = true)
{
    // A negative x1 stands for the full width, so callers that leave it out draw the whole row.
    if (x1 < 0)
        x1 = dst.width;
    // The mip map and set_clip need some map even when src is null. The one-pixel dummy serves
    // only there; the segment calls below still receive the null src, which is what the
    // missing-source test relies on.
    ZGeneralPixelMap dummy(1, 1, dst.pixelformat);
    ZMipMap mip(src ? src : &dummy, false, false);
    R r(&dst, &mip, k_points, k_points, 3);
    r.set_clip(src ? src : &dummy);
    if (clip)
        r.set_dest_clip(*clip);
    // Left edge through x0, right edge through x1 (pixel borders), so that
    // the first column's centre lies half a pixel right of the left edge.
    WEdge left, right;
    // Edge positions are in 1/16384 pixel, so the border of column 3 is 49152.
    left.x = int64_t(x0) * 16384;
    right.x = int64_t(x1) * 16384;
    // u belongs to the centre of column x0, but an edge holds the value at the column's left
    // border, half a step earlier. With u = 1.5 and du = 1 the edge gets 16384 (1.0), and half a
    // step further the first column samples at 24576 (1.5) again. Without the shift the whole row
    // would sample half a step too far along.
    left.u = std::llround((u - 0.5 * du) * 16384.0);
    left.v = std::llround((v - 0.5 * dv) * 16384.0);
    // The right edge is built from the already rounded left one plus the full run over the
    // columns, so the difference between the edges is a single rounded number. span_positions
    // depends on this exact form.
    right.u = left.u + std::llround(du * (x1 - x0) * 16384.0);
    right.v = left.v + std::llround(dv * (x1 - x0) * 16384.0);
    // The clipping variant accepts samples beyond the source. The other one is used by these tests
    // only for spans whose neighbours all lie inside it.
    if (clipping)
        r.render_segment_clip(0, 1, &left, &right, src);
    else
        r.render_segment(0, 1, &left, &right, src);
}

// Fills the map with one colour, given in the channel order blue, green, red, alpha. The vector
// must hold at least four values, because indices 0 to 3 are read whatever the format. On such a
// map the sampling position has no influence inside the level, which isolates the blending rules.
ZGeneralPixelMap colour_map(int w, int h, zpixelformat_t f, std::vector<uint64_t> bgra)
{
    ZGeneralPixelMap m(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(m, x, y, i, bgra[size_t(i)]);
    return m;
}

// Returns as many values as the format has channels, so a grey map gives a vector of one element
// and two pixels can be compared with a single EXPECT_EQ.
std::vector<uint64_t> pixel(const ZGeneralPixelMap& m, int x, int y)
{
    std::vector<uint64_t> p;
    for (int i = 0; i < imgtest::sample_count(m.pixelformat); ++i)
        p.push_back(sample(m, x, y, i));
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bilinear sampling positions and weights
// ---------------------------------------------------------------------------

TEST(WarpRenderers, PixelCentreReproducesThePixel)
{
    // The sample position minus half a pixel selects the upper-left of the interpolation: u = 1.5
    // gives 1.0, a fraction of zero, so one neighbour carries the full weight 16384 and (value *
    // 16384 + 8192) >> 14 returns the value unchanged. Random contents make a mix-up of neighbours
    // or channels visible.
    ZGeneralPixelMap g8(3, 3, zpf_y8);
    ZGeneralPixelMap c16(3, 3, zpf_bgra16);
    std::mt19937 rng(1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            set_sample(g8, x, y, 0, rng() & 0xFF);
            for (int i = 0; i < 4; ++i)
                set_sample(c16, x, y, i, rng() & 0xFFFF);
        }
    ZGeneralPixelMap d8(1, 1, zpf_y8);
    render_row<WRenderTriangleBilinSampleAlpha8>(d8, &g8, 1.5, 2.5);
    EXPECT_EQ(sample(d8, 0, 0, 0), sample(g8, 1, 2, 0));
    ZGeneralPixelMap d16(1, 1, zpf_bgra16);
    render_row<WRenderTriangleBilinSampleBGRZ16>(d16, &c16, 2.5, 0.5);
    EXPECT_EQ(pixel(d16, 0, 0), pixel(c16, 2, 0));
}

TEST(WarpRenderers, HalvesRoundUp)
{
    ZGeneralPixelMap src = imgtest::make_map(zpf_y8, imgtest::grey({{10, 11}}));
    ZGeneralPixelMap d(1, 1, zpf_y8);
    // Both weights are 8192, so the result is (10 * 8192 + 11 * 8192 + 8192) >> 14 = 180224 >> 14
    // = 11: adding 8192 before the shift sends an exact half upwards.
    render_row<WRenderTriangleBilinSampleAlpha8>(d, &src, 1.0, 0.5);  // fx = 8192, fy = 0
    EXPECT_EQ(sample(d, 0, 0, 0), 11u);
    // A quarter of the way: (10 * 12288 + 11 * 4096 + 8192) >> 14 = 10.
    render_row<WRenderTriangleBilinSampleAlpha8>(d, &src, 0.75, 0.5);
    EXPECT_EQ(sample(d, 0, 0, 0), 10u);
    // Both axes halfway in a 2 x 2 block 0, 0, 0, 255: weights 4096 each.
    ZGeneralPixelMap sq = imgtest::make_map(zpf_y8, imgtest::grey({{0, 255}, {0, 0}}));
    // All four weights are equal here, so it does not matter which corner of the block holds the
    // 255.
    render_row<WRenderTriangleBilinSampleAlpha8>(d, &sq, 1.0, 1.0);
    EXPECT_EQ(sample(d, 0, 0, 0), 64u);  // (255 * 4096 + 8192) >> 14
}

// The accepted range is half-open in both directions: a sample is drawn for 0 <= u < width and 0
// <= v < height, so u = 0.0 is drawn and u = 4.0 is not. Within the outer half pixel, one of the
// two neighbours would lie off the map and the border pixel takes its place.
TEST(WarpRenderers, SamplesBeyondHalfAPixelOutsideAreSkipped)
{
    ZGeneralPixelMap src(4, 5, zpf_y8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            set_sample(src, x, y, 0, unsigned(10 * x + y + 1));
    struct { double u, v; int expected; } cases[] = {
        {-0.3, 2.5, 99},   // p.x = -0.8 pixel: outside
        {0.2, 2.5, 3},     // p.x = -0.3: column 0 used for both columns
        {0.0, 2.5, 3},     // exactly half a pixel out: still inside
        {3.9, 2.5, 33},    // x0 = width - 1: column 3 for both
        {4.0, 2.5, 99},    // p.x = width - 0.5: outside
        {1.5, -0.1, 99},   // below
        {1.5, 0.1, 11},    // y0 = -1: row 0 for both
        {1.5, 4.99, 15},   // y0 = height - 1: row 4 for both
        {3.99, 4.99, 35},  // corner
        {-0.49, -0.49, 99},
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap d(1, 1, zpf_y8);
        set_sample(d, 0, 0, 0, 99);
        render_row<WRenderTriangleBilinSampleAlpha8>(d, &src, c.u, c.v);
        EXPECT_EQ(int(sample(d, 0, 0, 0)), c.expected) << c.u << "," << c.v;
    }
}

TEST(WarpRenderers, NearestSamplingUsesTheContainingPixel)
{
    ZGeneralPixelMap src(3, 2, zpf_bgra16);
    std::mt19937 rng(2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(src, x, y, i, rng() & 0xFFFF);
    // An x of -1 marks a position that must not be drawn; the destination then keeps its marker
    // value 7 in all channels.
    struct { double u, v; int x, y; } cases[] = {
        {0.0, 0.0, 0, 0}, {2.999, 1.999, 2, 1}, {1.5, 0.2, 1, 0}, {3.0, 0.5, -1, -1},
        {-0.001, 0.5, -1, -1}, {0.5, 2.0, -1, -1}, {0.5, -0.01, -1, -1},
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap d(1, 1, zpf_bgra16);
        for (int i = 0; i < 4; ++i)
            set_sample(d, 0, 0, i, 7);
        render_row<WRenderTrianglePointSample8bpp>(d, &src, c.u, c.v);
        if (c.x < 0)
            EXPECT_EQ(pixel(d, 0, 0), (std::vector<uint64_t>{7, 7, 7, 7})) << c.u << "," << c.v;
        else
            EXPECT_EQ(pixel(d, 0, 0), pixel(src, c.x, c.y)) << c.u << "," << c.v;
    }
}

// ---------------------------------------------------------------------------
// Grey depth conversions
// ---------------------------------------------------------------------------

TEST(WarpRenderers, GreyDepthConversions)
{
    // Going from 8 to 16 bits yields value * 256 + 128, the middle of the range that shares the
    // high byte: 255 gives 65280 + 128 = 65408 and 0 gives 128. Full scale therefore does not
    // become 65535, and black does not stay 0.
    ZGeneralPixelMap even8 = imgtest::make_map(zpf_y8, imgtest::grey({{255, 255}, {255, 255}}));
    ZGeneralPixelMap d16(1, 1, zpf_y16);
    render_row<WRenderTriangleBilinSampleAlpha8to16>(d16, &even8, 1.2, 0.7);
    EXPECT_EQ(sample(d16, 0, 0, 0), 65408u);
    ZGeneralPixelMap zero8 = imgtest::make_map(zpf_y8, imgtest::grey({{0}}));
    render_row<WRenderTriangleBilinSampleAlpha8to16>(d16, &zero8, 0.5, 0.5);
    EXPECT_EQ(sample(d16, 0, 0, 0), 128u);

    // Going back keeps the high byte and does not round: 256 * 77 + 128 gives 77, not 78. That
    // makes the two conversions exact inverses for 8-bit values, as 65408 >> 8 is 255 and 128 >> 8
    // is 0.
    struct { uint64_t in, out; } cases[] = {{65408, 255}, {65535, 255}, {128, 0}, {0, 0},
                                             {256 * 77 + 127, 77}, {256 * 77 + 128, 77}, {256 * 78, 78}};
    for (auto const& c : cases) {
        ZGeneralPixelMap s16 = imgtest::make_map(zpf_y16, imgtest::grey({{c.in, c.in}}));
        ZGeneralPixelMap d8(1, 1, zpf_y8);
        render_row<WRenderTriangleBilinSampleAlpha16to8>(d8, &s16, 1.0, 0.5);
        EXPECT_EQ(sample(d8, 0, 0, 0), c.out) << c.in;
    }
}

// ---------------------------------------------------------------------------
// Colour rules
// ---------------------------------------------------------------------------

TEST(WarpRenderers, AlphaWeightedOverTransparentAndOpaque)
{
    const ZGeneralPixelMap src = colour_map(2, 2, zpf_bgra8, {200, 100, 50, 128});
    // Over a destination alpha of 0 the source colour is taken unscaled. Otherwise the colour is
    // weighted by alpha and divided by 256, not 255: over black, 200 * 128 / 256 = 100. The two
    // renderers differ only in the alpha they store: one writes the sample's 128, the other the
    // larger of the two, so 255 stays 255 but 100 becomes 128.
    struct { std::vector<uint64_t> dest; bool comp; std::vector<uint64_t> expected; } cases[] = {
        {{0, 0, 0, 0}, false, {200, 100, 50, 128}},
        {{0, 0, 0, 0}, true, {200, 100, 50, 128}},
        {{0, 0, 0, 255}, false, {100, 50, 25, 128}},
        {{0, 0, 0, 255}, true, {100, 50, 25, 255}},
        {{0, 0, 0, 100}, true, {100, 50, 25, 128}},
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra8, c.dest);
        if (c.comp)
            render_row<WRenderTriangleBilinSampleBGRAComp8>(d, &src, 1.0, 1.0);
        else
            render_row<WRenderTriangleBilinSampleBGRA8>(d, &src, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), c.expected) << c.comp << " over alpha " << c.dest[3];
    }
}

TEST(WarpRenderers, AlphaWeightedMixesColoursByAlpha)
{
    // Two neighbours: opaque red and transparent blue, halfway. The colour of
    // a transparent neighbour does not count; over a transparent destination
    // the result is pure red at half alpha.
    ZGeneralPixelMap src(2, 1, zpf_bgra8);
    const uint64_t px[2][4] = {{0, 0, 255, 255}, {255, 0, 0, 0}};
    for (int x = 0; x < 2; ++x)
        for (int i = 0; i < 4; ++i)
            set_sample(src, x, 0, i, px[x][i]);
    ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra8, {0, 0, 0, 0});
    // The alpha sum is 8192 * 255, which rounds to 128. The red sum 8192 * 255 * 255 divided by
    // that alpha sum gives 255 again, so the edge of an opaque shape does not darken towards its
    // transparent neighbour.
    render_row<WRenderTriangleBilinSampleBGRA8>(d, &src, 1.0, 0.5);
    EXPECT_EQ(pixel(d, 0, 0), (std::vector<uint64_t>{0, 0, 255, 128}));
    // The straight renderer mixes the colours regardless of alpha.
    ZGeneralPixelMap z = colour_map(1, 1, zpf_bgra8, {0, 0, 0, 0});
    render_row<WRenderTriangleBilinSampleBGRZ8>(z, &src, 1.0, 0.5);
    EXPECT_EQ(pixel(z, 0, 0), (std::vector<uint64_t>{128, 0, 128, 128}));
    // Over a partly transparent green destination: laid over with its alpha,
    // (dk (255 - 128) 16384 + sum + 2^21) >> 22.
    ZGeneralPixelMap g = colour_map(1, 1, zpf_bgra8, {0, 200, 0, 60});
    render_row<WRenderTriangleBilinSampleBGRA8>(g, &src, 1.0, 0.5);
    // Green becomes 99 (200 * 127 / 256 = 99.2) and red 127 (255 * 255 / 512 = 127.002). The blue
    // of the transparent neighbour adds nothing, as its alpha factor is 0. The shift of 22
    // consists of 14 bits of weight and 8 of alpha.
    const uint64_t green = (200ull * 127 * 16384 + (1ull << 21)) >> 22;
    const uint64_t red = (8192ull * 255 * 255 + (1ull << 21)) >> 22;
    EXPECT_EQ(pixel(g, 0, 0), (std::vector<uint64_t>{0, green, red, 128}));
}

TEST(WarpRenderers, SixteenBitAlphaWeightedCases)
{
    // Multiplying by 257 spreads an 8-bit value over the full 16-bit range, so 255 would become
    // 65535. The shift in this depth is 30, from 14 bits of weight and 16 of alpha.
    const uint64_t a = 128 * 257;
    const std::vector<uint64_t> colour = {200 * 257, 100 * 257, 50 * 257, a};
    const ZGeneralPixelMap src = colour_map(2, 2, zpf_bgra16, colour);
    // Transparent destination: the colour itself.
    ZGeneralPixelMap t = colour_map(1, 1, zpf_bgra16, {0, 0, 0, 0});
    render_row<WRenderTriangleBilinSampleBGRA16>(t, &src, 1.0, 1.0);
    EXPECT_EQ(pixel(t, 0, 0), colour);
    // Opaque destination: (dk (M - U) 16384 + 16384 a k + 2^29) >> 30.
    for (bool comp : {false, true}) {
        ZGeneralPixelMap o = colour_map(1, 1, zpf_bgra16, {1000, 2000, 3000, 65535});
        if (comp)
            render_row<WRenderTriangleBilinSampleBGRAComp16>(o, &src, 1.0, 1.0);
        else
            render_row<WRenderTriangleBilinSampleBGRA16>(o, &src, 1.0, 1.0);
        const uint64_t d[3] = {1000, 2000, 3000};
        for (int i = 0; i < 3; ++i) {
            // For the first channel this is (1000 * 32639 + 32896 * 51400) / 65536 = 26298.4,
            // hence 26298. The weights drop out because the source is uniform and they add up to
            // 16384.
            const uint64_t expect =
                (d[i] * (65535 - a) * 16384 + 16384 * a * colour[size_t(i)] + (1ull << 29)) >> 30;
            EXPECT_EQ(sample(o, 0, 0, i), expect) << i;
            // That is the laid-over colour rounded to nearest.
            const double exact = (double(d[i]) * double(65535 - a) + double(a) * colour[size_t(i)]) /
                                 65536.0;
            EXPECT_LE(std::fabs(double(expect) - exact), 0.5 + 1e-9);
        }
        EXPECT_EQ(sample(o, 0, 0, 3), comp ? 65535u : a);
    }
}

// Whether a sample counts as opaque depends on the interpolated alpha after rounding to the
// channel's depth, not on all four neighbours being opaque.
TEST(WarpRenderers, OpaqueCaseIsDecidedOnTheRoundedAlpha)
{
    // Alphas 255, 255, 255 and 254 at (1, 1).
    ZGeneralPixelMap src = colour_map(2, 2, zpf_bgra8, {10, 20, 30, 255});
    set_sample(src, 1, 1, 3, 254);
    set_sample(src, 1, 1, 0, 250);
    // Close to (0, 0): the 254 neighbour weighs little, the sample is opaque
    // and the destination's colour does not show.
    ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra8, {0, 0, 200, 100});
    // The fractions are about 0.1 in both directions, so the 254 neighbour has roughly 1 % of the
    // weight and alpha is 254.99, rounded to 255. The colour is then stored as interpolated,
    // without the division by 256, and red stays at exactly 30.
    render_row<WRenderTriangleBilinSampleBGRA8>(d, &src, 0.6, 0.6);
    EXPECT_EQ(sample(d, 0, 0, 3), 255u);
    EXPECT_EQ(sample(d, 0, 0, 2), 30u);
    // Close to (1, 1): alpha 254, laid over the destination.
    ZGeneralPixelMap e = colour_map(1, 1, zpf_bgra8, {0, 0, 200, 100});
    // The fractions are now about 0.95, the neighbour weighs about 90 % and alpha is 254.1,
    // rounded to 254. Red becomes (200 * 1 + 30 * 254.1) / 256 = 30.6, stored as 31, so a trace of
    // the destination shows.
    render_row<WRenderTriangleBilinSampleBGRA8>(e, &src, 1.45, 1.45);
    EXPECT_EQ(sample(e, 0, 0, 3), 254u);
    EXPECT_GT(sample(e, 0, 0, 2), 30u);
}

// With a sample alpha of 0 the alpha-weighted renderers leave the whole pixel as it was, including
// its alpha, so several of them can be run on the same destination in turn. The straight renderers
// write all four channels regardless, which replaces the pixel by an invisible one.
TEST(WarpRenderers, TransparentSamples)
{
    const ZGeneralPixelMap src = colour_map(2, 2, zpf_bgra8, {9, 8, 7, 0});
    const std::vector<uint64_t> dest = {1, 2, 3, 200};
    {
        ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra8, dest);
        render_row<WRenderTriangleBilinSampleBGRA8>(d, &src, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), dest);
        render_row<WRenderTriangleBilinSampleBGRAComp8>(d, &src, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), dest);
    }
    {
        ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra8, dest);
        render_row<WRenderTriangleBilinSampleBGRZ8>(d, &src, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), (std::vector<uint64_t>{9, 8, 7, 0}));
    }
    const ZGeneralPixelMap src16 = colour_map(2, 2, zpf_bgra16, {9, 8, 7, 0});
    {
        ZGeneralPixelMap d = colour_map(1, 1, zpf_bgra16, dest);
        render_row<WRenderTriangleBilinSampleBGRA16>(d, &src16, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), dest);
        render_row<WRenderTriangleBilinSampleBGRAComp16>(d, &src16, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), dest);
        render_row<WRenderTriangleBilinSampleBGRZ16>(d, &src16, 1.0, 1.0);
        EXPECT_EQ(pixel(d, 0, 0), (std::vector<uint64_t>{9, 8, 7, 0}));
    }
}

// The destination alpha of 7 must survive each colour-only renderer, whatever the depths of source
// and destination. Depth changes follow the grey rules: 40 * 257 = 10280 has the high byte 40, and
// 40 becomes 40 * 256 + 128 = 10368.
TEST(WarpRenderers, ColourOnlyKeepsTheDestinationAlpha)
{
    const ZGeneralPixelMap src8 = colour_map(2, 2, zpf_bgra8, {40, 50, 60, 255});
    const ZGeneralPixelMap src16 = colour_map(2, 2, zpf_bgra16, {40 * 257, 50 * 257, 60 * 257, 65535});
    ZGeneralPixelMap d8 = colour_map(1, 1, zpf_bgra8, {1, 1, 1, 7});
    render_row<WRenderTriangleBilinSampleBGRX8>(d8, &src8, 1.3, 0.8);
    EXPECT_EQ(pixel(d8, 0, 0), (std::vector<uint64_t>{40, 50, 60, 7}));
    render_row<WRenderTriangleBilinSampleBGRX16to8>(d8, &src16, 1.3, 0.8);
    EXPECT_EQ(pixel(d8, 0, 0), (std::vector<uint64_t>{40, 50, 60, 7}));
    ZGeneralPixelMap d16 = colour_map(1, 1, zpf_bgra16, {1, 1, 1, 7});
    render_row<WRenderTriangleBilinSampleBGRX16>(d16, &src16, 1.3, 0.8);
    EXPECT_EQ(pixel(d16, 0, 0), (std::vector<uint64_t>{40 * 257, 50 * 257, 60 * 257, 7}));
    render_row<WRenderTriangleBilinSampleBGRX8to16>(d16, &src8, 1.3, 0.8);
    EXPECT_EQ(pixel(d16, 0, 0), (std::vector<uint64_t>{40 * 256 + 128, 50 * 256 + 128, 60 * 256 + 128, 7}));
    // This renderer also writes alpha, so the 7 is replaced by the converted 255, which is 65408.
    render_row<WRenderTriangleBilinSampleBGRZ8to16>(d16, &src8, 1.3, 0.8);
    EXPECT_EQ(pixel(d16, 0, 0),
              (std::vector<uint64_t>{40 * 256 + 128, 50 * 256 + 128, 60 * 256 + 128, 65408}));
}

// ---------------------------------------------------------------------------
// Spans: missing source, destination clip, row counts
// ---------------------------------------------------------------------------

TEST(WarpRenderers, MissingSourceClearsGreySpansOnly)
{
    ZGeneralPixelMap g(6, 1, zpf_y8);
    for (int x = 0; x < 6; ++x)
        set_sample(g, x, 0, 0, 50);
    // Only columns 1 to 3 belong to the span and are set to 0; columns 0 and 4 on either side show
    // that clearing respects the same half-open range as drawing.
    render_row<WRenderTriangleBilinSampleAlpha8>(g, nullptr, 0.5, 0.5, 1, 4);
    EXPECT_EQ(pixel(g, 0, 0)[0], 50u);
    for (int x = 1; x < 4; ++x)
        EXPECT_EQ(sample(g, x, 0, 0), 0u) << x;
    EXPECT_EQ(sample(g, 4, 0, 0), 50u);

    ZGeneralPixelMap g16(3, 1, zpf_y16);
    for (int x = 0; x < 3; ++x)
        set_sample(g16, x, 0, 0, 5000);
    render_row<WRenderTriangleBilinSampleAlpha8to16>(g16, nullptr, 0.5, 0.5);
    EXPECT_EQ(sample(g16, 2, 0, 0), 0u);

    // For colour maps a null source means the pixels stay as they are, in the interpolating and in
    // the point-sampling renderers alike.
    ZGeneralPixelMap c = colour_map(4, 1, zpf_bgra8, {1, 2, 3, 4});
    render_row<WRenderTriangleBilinSampleBGRA8>(c, nullptr, 0.5, 0.5);
    render_row<WRenderTriangleBilinSampleBGRZ8>(c, nullptr, 0.5, 0.5);
    render_row<WRenderTrianglePointSample4bpp>(c, nullptr, 0.5, 0.5);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixel(c, x, 0), (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(WarpRenderers, DestinationClipLimitsTheSpan)
{
    ZGeneralPixelMap src(10, 1, zpf_y8);
    for (int x = 0; x < 10; ++x)
        set_sample(src, x, 0, 0, unsigned(x + 1));
    ZGeneralPixelMap d(10, 1, zpf_y8);
    d.clear();
    // The clip's upper corner is exclusive, so columns 3, 4 and 5 are drawn. Column 3 must show 4,
    // the value of source column 3: cutting off the start of a span has to advance the sample
    // position by the skipped columns, or the picture would shift.
    const ZIntRect clip(ZIntVector2(3, 0), ZIntVector2(6, 1));
    render_row<WRenderTriangleBilinSampleAlpha8>(d, &src, 0.5, 0.5, 0, 10, 1.0, 0.0, &clip);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(sample(d, x, 0, 0), (x >= 3 && x < 6) ? unsigned(x + 1) : 0u) << x;
    // A clip beside the map lets nothing through, also for cleared spans.
    ZGeneralPixelMap e(10, 1, zpf_y8);
    for (int x = 0; x < 10; ++x)
        set_sample(e, x, 0, 0, 33);
    const ZIntRect away(ZIntVector2(20, 0), ZIntVector2(30, 1));
    render_row<WRenderTriangleBilinSampleAlpha8>(e, nullptr, 0.5, 0.5, 0, 10, 1.0, 0.0, &away);
    render_row<WRenderTriangleBilinSampleAlpha8>(e, &src, 0.5, 0.5, 0, 10, 1.0, 0.0, &away);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(sample(e, x, 0, 0), 33u);
}

// The two edges are in-out parameters: each drawn row moves them on by their steps, so that a
// following segment can continue from where they stand. A row count of zero or less must draw
// nothing and must not move them.
TEST(WarpRenderers, RowCountsAndEdgeStepping)
{
    ZGeneralPixelMap src(4, 4, zpf_y8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            set_sample(src, x, y, 0, unsigned(10 * y + x));
    ZMipMap mip(&src, false, false);
    ZGeneralPixelMap d(4, 4, zpf_y8);
    d.clear();
    WRenderTriangleBilinSampleAlpha8 r(&d, &mip, k_points, k_points, 3);
    r.set_clip(&src);
    // Identity edges over columns [0, 4) starting on row 1.
    WEdge left, right;
    left.x = 0;
    right.x = 4 * 16384;
    left.u = 0;
    right.u = 4 * 16384;
    // Row 1 samples at v = 1.5, the centre of source row 1, and the step of 16384 moves one source
    // row per destination row. Each destination pixel thus reads the source pixel at its own
    // position.
    left.v = right.v = 16384 + 8192;
    left.v_step = right.v_step = 16384;
    // Copies of the starting values, needed for the comparisons and for the second renderer below,
    // because drawing changes left and right.
    WEdge l0 = left, r0 = right;
    r.render_segment_clip(1, 0, &left, &right, &src);
    r.render_segment_clip(1, -2, &left, &right, &src);
    EXPECT_EQ(left.v, l0.v);  // untouched
    EXPECT_EQ(right.x, r0.x);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(sample(d, x, y, 0), 0u);
    r.render_segment_clip(1, 2, &left, &right, &src);
    EXPECT_EQ(left.v, l0.v + 2 * 16384);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(sample(d, x, y, 0), (y == 1 || y == 2) ? unsigned(10 * y + x) : 0u);
    // The unclipped twin gives the same for samples inside.
    ZGeneralPixelMap f(4, 4, zpf_y8);
    f.clear();
    WRenderTriangleBilinSampleAlpha8 rf(&f, &mip, k_points, k_points, 3);
    rf.set_clip(&src);
    // The span is narrowed to columns 1 and 2, and x and u are moved together so that the mapping
    // stays the identity. With rows 1 and 2 the neighbours reach at most column 3 and row 3, all
    // inside the 4 x 4 source, as the variant without clipping requires here.
    WEdge fl = l0, fr = r0;
    fl.x = 16384;
    fl.u = 16384;
    fr.x = 3 * 16384;
    fr.u = 3 * 16384;
    rf.render_segment(1, 2, &fl, &fr, &src);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            EXPECT_EQ(sample(f, x, y, 0), unsigned(10 * y + x));
}

// ---------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------

TEST(WarpEdge, RowsCoveredByTheCentreLineRule)
{
    typedef ZGeneralPixelMap::WPt WPt;
    // From y = 0.5 (exactly on row 0's centre line) to y = 3.5: rows 1 to 3.
    WEdge e(WPt(0, 8192), WPt(3 * 16384, 3 * 16384 + 8192), WPt(0, 0), WPt(16384, 0), 0, 100);
    EXPECT_EQ(e.first_row, 1);
    EXPECT_EQ(e.row_count, 3);
    EXPECT_EQ(e.x, 16384);       // one pixel along a 45-degree edge
    EXPECT_EQ(e.x_step, 16384);
    // Source x from 0 to 1 over three rows: a third of a pixel per row.
    EXPECT_EQ(e.u_step, 5461);   // rnd(16384 / 3)
    // The edge starts on row 0's centre line and row 1's is one pixel further, so the values at
    // the first row are exactly one step from the start.
    EXPECT_EQ(e.u, 5461);
    // Limited rows.
    WEdge lim(WPt(0, 8192), WPt(3 * 16384, 3 * 16384 + 8192), WPt(0, 0), WPt(16384, 0), 2, 3);
    EXPECT_EQ(lim.first_row, 2);
    EXPECT_EQ(lim.row_count, 1);
    EXPECT_EQ(lim.x, 2 * 16384);
    // No rows: every field zero.
    WEdge none(WPt(5, 100), WPt(9, 200), WPt(1, 1), WPt(2, 2), 0, 10);
    EXPECT_EQ(none.row_count, 0);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.u_step, 0);
    // Mip level: source values shifted right.
    WEdge m(WPt(0, 0), WPt(0, 4 * 16384), WPt(-16384, 0), WPt(-16384, 8 * 16384), 0, 10);
    m.set_mip_level(1);
    EXPECT_EQ(m.u, -8192);
    EXPECT_EQ(m.v_step, 16384);
    EXPECT_EQ(m.v, 8192);
}

// The area is the cross product of two sides in square pixels, so twice the triangle's area: legs
// of 4 and 4 give 16, with the sign telling the direction of travel. The outcode is a bit set, 1
// and 2 for x before and past the clip, 4 and 8 for y before and past it.
TEST(WarpEdge, AreaAndOutcodes)
{
    typedef ZGeneralPixelMap::WPt WPt;
    EXPECT_DOUBLE_EQ(WPt::inq_area(WPt(0, 0), WPt(4 * 16384, 0), WPt(0, 4 * 16384)), 16.0);
    EXPECT_DOUBLE_EQ(WPt::inq_area(WPt(0, 0), WPt(0, 4 * 16384), WPt(4 * 16384, 0)), -16.0);
    ZGeneralPixelMap d(10, 8, zpf_y8);
    ZGeneralPixelMap s(10, 8, zpf_y8);
    ZMipMap mip(&s, false, false);
    WRenderTriangleBilinSampleAlpha8 r(&d, &mip, k_points, k_points, 3);
    EXPECT_EQ(r.inq_doutcode(WPt(0, 0)), 0);
    EXPECT_EQ(r.inq_doutcode(WPt(-1, 0)), 1);
    // A point exactly on the far border already counts as outside, while one on the near border,
    // such as (0, 0), is inside.
    EXPECT_EQ(r.inq_doutcode(WPt(10 * 16384, 0)), 2);
    EXPECT_EQ(r.inq_doutcode(WPt(0, -1)), 4);
    EXPECT_EQ(r.inq_doutcode(WPt(0, 8 * 16384)), 8);
    // The requested clip is cut down to the map, 10 x 8 pixels, so it can reach beyond it on any
    // side.
    r.set_dest_clip(ZIntRect(ZIntVector2(-5, 2), ZIntVector2(3, 30)));
    EXPECT_EQ(r.dest_clip, ZIntRect(ZIntVector2(0, 2), ZIntVector2(3, 8)));
    EXPECT_TRUE(r.dest_clip_flag);
    // x = 3 lies on the clip's exclusive right border and y = 1 before its first row 2, so both
    // bits are set.
    EXPECT_EQ(r.inq_doutcode(WPt(3 * 16384, 16384)), 2 | 4);
    // A clip that misses the map collapses to an empty one at zero, not to a range whose left side
    // exceeds its right.
    r.set_dest_clip(ZIntRect(ZIntVector2(20, 20), ZIntVector2(30, 30)));
    EXPECT_EQ(r.clip_left, 0);
    EXPECT_EQ(r.clip_right, 0);
    EXPECT_EQ(r.clip_bottom, 0);
}

// Exact halves go towards minus infinity for either sign: 2.5 gives 2 and -2.5 gives -3. This
// differs from std::llround, which sends halves away from zero, so the two cannot be exchanged in
// the span set-up. NaN and values too large for 64 bits give 0.
TEST(WarpEdge, RoundingSendsHalvesDown)
{
    struct { double t; int64_t r; } cases[] = {
        {2.5, 2}, {2.5000001, 3}, {2.4999, 2}, {-2.5, -3}, {-2.4, -2}, {-2.6, -3}, {0.5, 0},
        {-0.5, -1}, {0.0, 0}, {-0.0, 0}, {1e15 + 0.5, int64_t(1e15)}, {-7.0, -7}, {7.0, 7},
    };
    for (auto const& c : cases)
        EXPECT_EQ(zwarp::rnd(c.t), c.r) << c.t;
    EXPECT_EQ(zwarp::rnd(std::nan("")), 0);
    EXPECT_EQ(zwarp::rnd(1e300), 0);
}

// ---------------------------------------------------------------------------
// Long spans against a plain evaluation of the rules
// ---------------------------------------------------------------------------

namespace {

// The interpolated sums of the four channels at (u, v) (fixed point), for a
// position whose neighbours lie inside the map.
void reference_sums(const ZGeneralPixelMap& s, uint32_t u, uint32_t v, uint64_t sums[4],
                    uint64_t w[4], int* x0, int* y0)
{
    // Subtracting half a pixel makes whole numbers fall on pixel centres. The remaining position
    // splits into the pixel index (upper bits) and a 14-bit fraction.
    const int32_t px = int32_t(u) - 8192, py = int32_t(v) - 8192;
    *x0 = px >> 14;
    *y0 = py >> 14;
    const uint64_t fx = uint64_t(px & 16383), fy = uint64_t(py & 16383);
    w[0] = ((16384 - fy) * (16384 - fx)) >> 14;
    w[1] = ((16384 - fy) * fx) >> 14;
    w[2] = ((16384 - fx) * fy) >> 14;
    // The first three weights are truncated and the last one takes what is left, so the sum is
    // exactly 16384 and a uniform area keeps its value. With both fractions at 1 the first is
    // 16382, the next two are 0 and the last becomes 2, where its own product would give 0.
    w[3] = 16384 - w[0] - w[1] - w[2];
    for (int c = 0; c < 4; ++c)
        sums[c] = w[0] * sample(s, *x0, *y0, c) + w[1] * sample(s, *x0 + 1, *y0, c) +
                  w[2] * sample(s, *x0, *y0 + 1, c) + w[3] * sample(s, *x0 + 1, *y0 + 1, c);
}

// The last two kinds share the colour rule and differ only in the stored alpha, and only for
// samples that are neither fully opaque nor fully transparent after rounding.
enum RuleKind { straight, colour_only, alpha_replace, alpha_keep_larger };

// Works out the expected pixel from the old one, d, which is passed by value and returned changed.
// The map must contain all four neighbours of (u, v), since reference_sums does no border
// handling.
std::vector<uint64_t> reference_pixel(RuleKind k, const ZGeneralPixelMap& s, uint32_t u, uint32_t v,
                                      std::vector<uint64_t> d)
{
    uint64_t I[4], w[4];
    int x0, y0;
    reference_sums(s, u, v, I, w, &x0, &y0);
    if (k == straight || k == colour_only) {
        for (int c = 0; c < (k == straight ? 4 : 3); ++c)
            d[size_t(c)] = (I[c] + 8192) >> 14;
        return d;
    }
    // Full scale and the shift of the alpha-weighted blend at the depth.
    const uint64_t M = s.pixelformat == zpf_bgra16 ? 65535 : 255;
    const int S = s.pixelformat == zpf_bgra16 ? 30 : 22;
    // P is the exact alpha sum, U its rounded value. The case is chosen by U, while P serves as
    // the divisor; once U is at least 1, P is at least 8192, so the division below cannot meet a
    // zero.
    const uint64_t P = I[3], U = (P + 8192) >> 14;
    if (U == M) {
        for (int c = 0; c < 3; ++c)
            d[size_t(c)] = (I[c] + 8192) >> 14;
        d[3] = M;
        return d;
    }
    if (U == 0)
        return d;
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += w[i] * sample(s, xs[i], ys[i], 3) * sample(s, xs[i], ys[i], c);
        // Over a transparent destination the colour is the alpha-weighted mean of the neighbours,
        // truncated. Otherwise the old colour weighs M - U and the sum is rounded by adding half
        // of the divisor 2^S.
        d[size_t(c)] = d[3] == 0 ? sum / P : (d[size_t(c)] * (M - U) * 16384 + sum + (uint64_t(1) << (S - 1))) >> S;
    }
    // Alpha is written last because the colour loop still tests the old d[3] for zero.
    d[3] = (k == alpha_keep_larger && d[3] > U) ? d[3] : U;
    return d;
}

// The sample positions render_row's span set-up gives a span from (u, v)
// with steps (du, dv) over n columns, in 1/16384 pixel: the first column's
// (*u0, *v0), then exact steps (*step_u, *step_v).
void span_positions(double u, double v, double du, double dv, int n, int64_t* u0, int64_t* v0, int64_t* step_u,
                    int64_t* step_v)
{
    // Repeats render_row's edge values, including their rounding, then derives the step as the run
    // divided by n. Steps are whole units, so positions drift from the ideal ones: for du = 0.93
    // and n = 53 the step is 15237 instead of 15237.12, about 6 units behind at the last column.
    // Computing u + x * du here would therefore not match bit for bit.
    const int64_t lu = std::llround((u - 0.5 * du) * 16384.0);
    const int64_t lv = std::llround((v - 0.5 * dv) * 16384.0);
    const int64_t ru = lu + std::llround(du * n * 16384.0);
    const int64_t rv = lv + std::llround(dv * n * 16384.0);
    const double k = 16384.0 / double(int64_t(n) * 16384);
    *step_u = zwarp::rnd(double(ru - lu) * k);
    *step_v = zwarp::rnd(double(rv - lv) * k);
    *u0 = lu + zwarp::rnd(double(*step_u) * 0.5);
    *v0 = lv + zwarp::rnd(double(*step_v) * 0.5);
}

// Compares whole spans with reference_pixel, column by column. The spans stay far enough inside
// the 64 x 40 source for all neighbours to exist, so the variant without clipping is used, and
// their steps include negative and fractional ones.
template <class R>
void check_long_spans(RuleKind kind, bool opaque_source)
{
    const int SW = 64, SH = 40;
    ZGeneralPixelMap src(SW, SH, zpf_bgra8);
    std::mt19937 rng(opaque_source ? 5 : 6);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x)
            for (int i = 0; i < 4; ++i) {
                // The stretches of eight opaque pixels make one span switch between the opaque and
                // the blended case; with opaque_source the opaque case applies throughout.
                uint64_t value = rng() & 0xFF;
                if (i == 3 && opaque_source)
                    value = 255;
                else if (i == 3 && (x / 8 + y) % 3 == 0)
                    value = 255;  // opaque stretches between mixed ones
                set_sample(src, x, y, i, value);
            }
    struct { double u, v, du, dv; int n; } spans[] = {
        {1.0, 1.0, 1.0, 0.0, 37},      {2.3, 5.7, 0.93, 0.11, 53}, {60.2, 3.1, -0.87, 0.4, 61},
        {3.01, 38.4, 0.5, -0.6, 19},   {5.5, 20.5, 1.37, 0.02, 40}, {10.0, 10.0, 0.01, 0.99, 29},
    };
    for (auto const& sp : spans) {
        ZGeneralPixelMap d(sp.n, 1, zpf_bgra8);
        for (int x = 0; x < sp.n; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(d, x, 0, i, (i == 3 && x % 5 == 0) ? 0 : rng() & 0xFF);
        // The old pixels are needed after the draw, as the blending rules depend on the
        // destination.
        ZGeneralPixelMap before(d);
        render_row<R>(d, &src, sp.u, sp.v, 0, sp.n, sp.du, sp.dv, nullptr, false);
        int64_t pu, pv, du, dv;
        span_positions(sp.u, sp.v, sp.du, sp.dv, sp.n, &pu, &pv, &du, &dv);
        const uint32_t u0 = uint32_t(pu), v0 = uint32_t(pv);
        for (int x = 0; x < sp.n; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, so a negative step works as an addition: -1
            // becomes 4294967295, and adding it takes one off.
            const uint32_t u = u0 + uint32_t(x) * uint32_t(du), v = v0 + uint32_t(x) * uint32_t(dv);
            ASSERT_EQ(pixel(d, x, 0), reference_pixel(kind, src, u, v, pixel(before, x, 0)))
                << "span from " << sp.u << "," << sp.v << " column " << x;
        }
    }
}

}  // namespace

TEST(WarpRenderers, LongSpansMatchThePlainRules)
{
    check_long_spans<WRenderTriangleBilinSampleBGRZ8>(straight, false);
    check_long_spans<WRenderTriangleBilinSampleBGRX8>(colour_only, false);
    check_long_spans<WRenderTriangleBilinSampleBGRA8>(alpha_replace, true);
    check_long_spans<WRenderTriangleBilinSampleBGRA8>(alpha_replace, false);
    check_long_spans<WRenderTriangleBilinSampleBGRAComp8>(alpha_keep_larger, false);
}

namespace {

// Spans that start, end or run beyond the level, drawn with clipping:
// samples more than half a pixel outside leave the destination, the others
// take the rules with the neighbours held to the level's border (the rules
// on the level with its border rows and columns repeated twice).
template <class R>
void check_crossing_spans(RuleKind kind, bool opaque_source, zpixelformat_t f)
{
    // A sample inside the level reaches at most one pixel beyond its border, so a margin of two is
    // enough. For u = 0.1 the shifted position is 2.1 and its neighbours are columns 1 and 2 of
    // the padded map, both copies of source column 0.
    const int SW = 64, SH = 40, pad = 2;
    const uint64_t M = f == zpf_bgra16 ? 65535 : 255;
    ZGeneralPixelMap src(SW, SH, f);
    std::mt19937 rng(opaque_source ? 7 : 8);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x)
            for (int i = 0; i < 4; ++i) {
                uint64_t value = rng() & M;
                if (i == 3 && (opaque_source || (x / 8 + y) % 3 == 0))
                    value = M;
                set_sample(src, x, y, i, value);
            }
    ZGeneralPixelMap padded(SW + 2 * pad, SH + 2 * pad, f);
    for (int y = 0; y < SH + 2 * pad; ++y)
        for (int x = 0; x < SW + 2 * pad; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(padded, x, y, i,
                           sample(src, std::min(SW - 1, std::max(0, x - pad)), std::min(SH - 1, std::max(0, y - pad)), i));
    // Between them the spans enter and leave through all four sides, in both directions of travel,
    // run along the first or last row, or start inside and leave on the right.
    struct { double u, v, du, dv; int n; } spans[] = {
        {-3.0, 5.2, 1.0, 0.0, 80},    {-0.6, 10.3, 0.93, 0.11, 75}, {66.0, 3.1, -0.87, 0.4, 80},
        {20.5, -2.0, 0.3, 0.55, 85},  {0.2, 39.8, 1.1, 0.0, 60},    {-5.0, -5.0, 0.9, 0.8, 90},
        {63.9, 0.1, -0.5, 0.0, 140},  {10.25, 20.5, 0.5, 0.0, 130},
    };
    for (auto const& sp : spans) {
        ZGeneralPixelMap d(sp.n, 1, f);
        for (int x = 0; x < sp.n; ++x)
            for (int i = 0; i < 4; ++i)
                set_sample(d, x, 0, i, (i == 3 && x % 5 == 0) ? 0 : rng() & M);
        ZGeneralPixelMap before(d);
        render_row<R>(d, &src, sp.u, sp.v, 0, sp.n, sp.du, sp.dv, nullptr, true);
        int64_t u0, v0, du, dv;
        span_positions(sp.u, sp.v, sp.du, sp.dv, sp.n, &u0, &v0, &du, &dv);
        for (int x = 0; x < sp.n; ++x) {
            const int64_t u = u0 + x * du, v = v0 + x * dv;
            // Positions are kept signed here, since they can be negative. Only those inside are
            // shifted by the margin and converted to unsigned; for the others the old pixel is
            // expected.
            const bool inside = u >= 0 && u < int64_t(SW) * 16384 && v >= 0 && v < int64_t(SH) * 16384;
            const std::vector<uint64_t> want =
                inside ? reference_pixel(kind, padded, uint32_t(u + pad * 16384), uint32_t(v + pad * 16384),
                                         pixel(before, x, 0))
                       : pixel(before, x, 0);
            ASSERT_EQ(pixel(d, x, 0), want) << "span from " << sp.u << "," << sp.v << " column " << x
                                            << (f == zpf_bgra16 ? ", 16 bits" : ", 8 bits");
        }
    }
}

}  // namespace

// Runs the four rules at both depths, so that full scale, shift and border handling are checked
// for 8 and 16 bits alike. The alpha_replace rule runs with an opaque and with a mixed source.
TEST(WarpRenderers, SpansCrossingTheLevelMatchThePlainRules)
{
    check_crossing_spans<WRenderTriangleBilinSampleBGRZ8>(straight, false, zpf_bgra8);
    check_crossing_spans<WRenderTriangleBilinSampleBGRX8>(colour_only, false, zpf_bgra8);
    check_crossing_spans<WRenderTriangleBilinSampleBGRA8>(alpha_replace, true, zpf_bgra8);
    check_crossing_spans<WRenderTriangleBilinSampleBGRA8>(alpha_replace, false, zpf_bgra8);
    check_crossing_spans<WRenderTriangleBilinSampleBGRAComp8>(alpha_keep_larger, false, zpf_bgra8);
    check_crossing_spans<WRenderTriangleBilinSampleBGRZ16>(straight, false, zpf_bgra16);
    check_crossing_spans<WRenderTriangleBilinSampleBGRX16>(colour_only, false, zpf_bgra16);
    check_crossing_spans<WRenderTriangleBilinSampleBGRA16>(alpha_replace, true, zpf_bgra16);
    check_crossing_spans<WRenderTriangleBilinSampleBGRA16>(alpha_replace, false, zpf_bgra16);
    check_crossing_spans<WRenderTriangleBilinSampleBGRAComp16>(alpha_keep_larger, false, zpf_bgra16);
}

/*
 * Exercises the triangle warp of ZGeneralPixelMap by drawing small maps whose correct pixels are
 * known in advance. The helpers turn pixel positions into fixed-point vectors, fill maps with
 * seeded noise or constants, and build jittered meshes; a test then warps a source map or its
 * pyramid through them and compares sample by sample. Source points come before destination points
 * in each warp call. The flags set on the destination, together with the two formats, select the
 * renderer. Expected values rest on exact equality, so the rounding in the helpers and the seeds
 * are part of the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZTransform2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp_renderers.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::sample;
using imgtest::set_sample;
using imgtest::WarnCapture;

namespace {

// Positions are x, y pairs in pixels, with pixel centres at half-integers, so pixel (2, 2) is
// sampled at (2.5, 2.5).
typedef std::vector<std::pair<double, double>> Points;

// Point vector in 1/256 pixel from pixel coordinates.
ZIntVector pts(const Points& p)
{
    ZIntVector v(int(p.size()) * 2);
    for (size_t i = 0; i < p.size(); ++i) {
        v[int(2 * i)] = int(std::ceil(p[i].first * 256.0 - 0.5));
        v[int(2 * i + 1)] = int(std::ceil(p[i].second * 256.0 - 0.5));
    }
    return v;
}

int channels(const ZGeneralPixelMap& m) { return imgtest::sample_count(m.pixelformat); }

// Separates one-byte samples from the rest, which are treated as 16 bits wide. The fill helpers
// are therefore of use for integer formats only; the test with float formats fills its maps
// through raw bytes instead.
uint64_t full_scale(const ZGeneralPixelMap& m)
{
    return imgtest::sample_bytes(m.pixelformat) == 1 ? 0xFFu : 0xFFFFu;
}

// Draws one generator value per sample in row, column, channel order, so two maps of equal size
// and format filled with the same seed are identical. Several tests use that to make matching
// starting pictures. min_alpha lifts channel 3 alone and has no effect on maps with fewer than
// four channels.
void fill_random(ZGeneralPixelMap& m, unsigned seed, uint64_t min_alpha = 0)
{
    std::mt19937 rng(seed);
    const uint64_t mask = full_scale(m);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int i = 0; i < channels(m); ++i) {
                uint64_t v = rng() & mask;
                // The generator has already advanced at this point, so raising min_alpha changes
                // the alpha samples and leaves the colours produced by a given seed as they were.
                if (i == 3 && v < min_alpha)
                    v = min_alpha;
                set_sample(m, x, y, i, v);
            }
}

void fill_const(ZGeneralPixelMap& m, uint64_t v)
{
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int i = 0; i < channels(m); ++i)
                set_sample(m, x, y, i, v);
}

// Compares the first nch samples only; passing 3 for a four-channel map leaves alpha out of the
// comparison.
bool same_pixel(const ZGeneralPixelMap& a, int ax, int ay, const ZGeneralPixelMap& b, int bx, int by,
                int nch)
{
    for (int i = 0; i < nch; ++i)
        if (sample(a, ax, ay, i) != sample(b, bx, by, i))
            return false;
    return true;
}

// Counts pixels rather than samples: a pixel that differs in three channels adds one. The loop
// runs over a's size and channel count, so b has to be at least as large and have the same number
// of channels.
int count_differences(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!same_pixel(a, x, y, b, x, y, channels(a)))
                ++n;
    return n;
}

// A mesh of nx x ny points over [0, w] x [0, h]: border points on the
// border, interior points moved by up to a third of a cell, two triangles per
// cell with alternating diagonals.
struct Mesh
{
    Points points;
    ZIntVector triangles;
};

// Needs nx and ny of at least 2, since the cell size divides by nx - 1 and ny - 1. The result has
// 2 (nx - 1)(ny - 1) triangles: 7 x 6 points give 6 x 5 cells and 60 triangles. The same arguments
// rebuild the same mesh, as the seed fixes the jitter.
Mesh grid_mesh(double w, double h, int nx, int ny, unsigned seed, double jitter = 0.33)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> j(-jitter, jitter);
    Mesh m;
    const double cw = w / (nx - 1);
    const double ch = h / (ny - 1);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            double px = x * cw;
            double py = y * ch;
            // Points on the left and right sides keep their x and slide along y only, and the
            // other two sides work likewise. The outline of the mesh thus stays the exact
            // rectangle, which the tests expecting every pixel to be covered depend on.
            if (x > 0 && x < nx - 1)
                px += j(rng) * cw;
            if (y > 0 && y < ny - 1)
                py += j(rng) * ch;
            m.points.push_back({px, py});
        }
    std::vector<int> t;
    for (int y = 0; y + 1 < ny; ++y)
        for (int x = 0; x + 1 < nx; ++x) {
            // Points are stored row by row, so the neighbour in x is one index further and the
            // neighbour in y is nx further. With nx = 7, the cell at (2, 1) has corners 9, 10, 16
            // and 17.
            const int p00 = y * nx + x, p10 = p00 + 1, p01 = p00 + nx, p11 = p01 + 1;
            // Odd cells are cut from p00 to p11 and even ones from p10 to p01, so shared edges of
            // both slopes occur in one mesh. Both branches list their corners in the same turning
            // direction for an undistorted cell.
            if ((x + y) % 2) {
                t.insert(t.end(), {p00, p10, p11, p00, p11, p01});
            } else {
                t.insert(t.end(), {p00, p10, p01, p10, p11, p01});
            }
        }
    m.triangles = ZIntVector(int(t.size()), t.data());
    return m;
}

// The same points moved by a smooth field (source positions of a warp).
Points displaced(const Points& p, double amp, double w, double h)
{
    Points out;
    for (auto const& q : p) {
        const double dx = amp * std::sin(q.second / h * 3.1) * std::sin(q.first / w * 3.14159);
        const double dy = amp * std::cos(q.first / w * 2.3) * std::sin(q.second / h * 3.14159);
        out.push_back({q.first + dx, q.second + dy});
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fill rule
// ---------------------------------------------------------------------------

TEST(Warp, SquareSplitAlongItsDiagonalIsCoveredOnce)
{
    ZGeneralPixelMap src(4, 4, zpf_y8);
    fill_const(src, 200);
    const ZIntVector p = pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    for (int which = 0; which < 2; ++which) {
        ZGeneralPixelMap dst(4, 4, zpf_y8);
        dst.clear();
        dst.set_flags(0);
        const ZIntVector tri = which == 0 ? ZIntVector{0, 1, 3} : ZIntVector{1, 2, 3};
        dst.warp(&src, p, p, tri, ZGeneralPixelMap::zwinding_all);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool first = x < 4 - y;  // rows 0..3: 4, 3, 2, 1 pixels from column 0
                const bool drawn = which == 0 ? first : !first;
                EXPECT_EQ(sample(dst, x, y, 0), drawn ? 200u : 0u)
                    << "triangle " << which << " pixel " << x << "," << y;
            }
    }
}

// The source holds 1 everywhere and each triangle is drawn alone into a cleared map, so summing
// the maps counts how many triangles claimed a pixel. A gap along a shared edge shows up as 0 and
// an overlap as 2, neither of which a single warp of the whole mesh would reveal.
TEST(Warp, JitteredMeshCoversEveryPixelExactlyOnce)
{
    const int W = 37, H = 29;
    Mesh mesh = grid_mesh(W, H, 7, 6, 5);
    const ZIntVector p = pts(mesh.points);
    ZGeneralPixelMap src(W, H, zpf_y8);
    fill_const(src, 1);
    std::vector<int> count(size_t(W * H), 0);
    const int nt = mesh.triangles.inq_size() / 3;
    for (int k = 0; k < nt; ++k) {
        ZGeneralPixelMap dst(W, H, zpf_y8);
        dst.clear();
        dst.set_flags(0);
        // A list of one triangle that still indexes the full point vector, so its edges are
        // rounded exactly as they would be in the whole mesh.
        const ZIntVector one{mesh.triangles[3 * k], mesh.triangles[3 * k + 1],
                             mesh.triangles[3 * k + 2]};
        dst.warp(&src, p, p, one, ZGeneralPixelMap::zwinding_all);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                count[size_t(y * W + x)] += int(sample(dst, x, y, 0));
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(count[size_t(y * W + x)], 1) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Identity mapping copies exactly
// ---------------------------------------------------------------------------

struct IdentityCase
{
    zpixelformat_t format;
    int flags;
    bool levels;
    bool colour_only;  // compare blue, green and red only
};

class WarpIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

// Uses one point vector for both source and destination, so each pixel centre maps onto itself.
// Bilinear renderers then have to reproduce the source sample without any rounding error or mixing
// with neighbours, across all the triangle edges of the mesh.
TEST_P(WarpIdentity, SourceEqualToDestinationPointsCopiesExactly)
{
    const IdentityCase& c = GetParam();
    const int W = 41, H = 33;
    ZGeneralPixelMap src(W, H, c.format);
    // A source pixel of alpha 0 has a random colour but would contribute nothing in an
    // alpha-weighted draw, leaving the cleared destination at zero and failing the comparison. An
    // alpha of 1 is enough to avoid that.
    fill_random(src, 7, 1);  // no fully transparent source pixel
    ZGeneralPixelMap dst(W, H, c.format);
    dst.clear();  // transparent
    dst.set_flags(c.flags);
    ZMipMap mip(&src, c.levels, false);
    Mesh mesh = grid_mesh(W, H, 6, 5, 8);
    const ZIntVector p = pts(mesh.points);
    dst.warp(&mip, p, p, mesh.triangles, ZGeneralPixelMap::zwinding_all);
    const int nch = c.colour_only ? 3 : channels(src);
    int bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!same_pixel(dst, x, y, src, x, y, nch))
                ++bad;
    EXPECT_EQ(bad, 0);
    // The colour-only renderer must not write alpha, so the zeros from clear() have to survive
    // beside the copied colours.
    if (c.colour_only) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(sample(dst, x, y, 3), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WarpIdentity,
    ::testing::Values(IdentityCase{zpf_y8, 0, false, false}, IdentityCase{zpf_y8, 1, true, false},
                      IdentityCase{zpf_y16, 0, true, false}, IdentityCase{zpf_y16, 1, false, false},
                      IdentityCase{zpf_rgb16, 1, false, false},
                      IdentityCase{zpf_bgra8, 0, false, false},
                      IdentityCase{zpf_bgra8, 1, true, false},   // alpha-weighted onto transparent
                      IdentityCase{zpf_bgra8, 17, false, false},  // composite
                      IdentityCase{zpf_bgra8, 9, true, false},   // straight
                      IdentityCase{zpf_bgra8, 5, false, true},   // colour only
                      IdentityCase{zpf_bgra16, 4, true, false},  // nearest
                      IdentityCase{zpf_bgra16, 1, false, false},
                      IdentityCase{zpf_bgra16, 9, false, false},
                      IdentityCase{zpf_bgra16, 5, true, true}));

// Covers the other end of the alpha weighting: an opaque source has to replace the destination
// completely, whatever colour and alpha it held. The destination is random for that reason, and
// all four channels are compared.
TEST(Warp, AlphaWeightedCopyOfOpaquePixelsOverAnything)
{
    ZGeneralPixelMap src(20, 20, zpf_bgra8);
    fill_random(src, 9);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            set_sample(src, x, y, 3, 255);
    ZGeneralPixelMap dst(20, 20, zpf_bgra8);
    fill_random(dst, 10);
    Mesh mesh = grid_mesh(20, 20, 4, 4, 11);
    const ZIntVector p = pts(mesh.points);
    dst.warp(&src, p, p, mesh.triangles, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(count_differences(dst, src), 0);
}

// ---------------------------------------------------------------------------
// Level choice
// ---------------------------------------------------------------------------

namespace {

// A pyramid whose level i holds the constant 10 i + 5 everywhere, so that the
// value drawn tells the level sampled.
struct MarkedPyramid
{
    // Has to be declared before mip: members are constructed in declaration order, and mip
    // receives the address of source in the initializer list.
    ZGeneralPixelMap source;
    ZMipMap mip;
    MarkedPyramid(int w, int h, bool levels)
        : source(w, h, zpf_y8), mip(&source, levels, true)
    {
        // Overwrites each level separately after construction, so the levels are deliberately no
        // longer averages of one another. Level 0 is included and gets 5.
        for (int i = 0; i < mip.inq_no_levels(); ++i)
            fill_const(*mip.inq_pixmap_non_const(i), uint64_t(10 * i + 5));
    }
};

// Returns the level that pixel (x, y) was sampled from, or -1 if the triangle did not reach it; a
// drawn value of 45 gives (45 - 5) / 10 = 4. This function takes the destination first, the
// reverse of warp's order, and the call below swaps them. Flags of 0 select point sampling, so the
// mark arrives unblended.
int level_drawn(MarkedPyramid& mp, const Points& dest, const Points& source, int x, int y)
{
    ZGeneralPixelMap dst(16, 16, zpf_y8);
    fill_const(dst, 0);
    dst.set_flags(0);
    dst.warp(&mp.mip, pts(source), pts(dest), ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    const int v = int(sample(dst, x, y, 0));
    return v == 0 ? -1 : (v - 5) / 10;
}

}  // namespace

// The level is the whole part of log4 of the source area divided by the destination area, and it
// does not go below 0. Each level halves both sides and so quarters the area. The cases sit on and
// just under the switching points: 16 x 16 over 64 is exactly 4 and gives level 1, while 16 x
// 15.96 over 64 is 3.99 and stays at 0.
TEST(Warp, LevelFollowsTheAreaRatio)
{
    MarkedPyramid mp(256, 256, true);
    // Halving 256 down to 1 gives nine sizes. The table below needs levels up to 4, so this is
    // checked before anything is drawn.
    ASSERT_EQ(mp.mip.inq_no_levels(), 9);
    const Points dest = {{1, 1}, {9, 1}, {1, 9}};  // double area 64
    struct { Points source; int level; } cases[] = {
        {{{1, 1}, {9, 1}, {1, 9}}, 0},          // ratio 1
        {{{1, 1}, {17, 1}, {1, 17}}, 1},        // 4
        {{{1, 1}, {17, 1}, {1, 16.96}}, 0},     // 3.99
        {{{1, 1}, {33, 1}, {1, 33}}, 2},        // 16
        {{{1, 1}, {32.5, 1}, {1, 33}}, 1},      // 15.75
        {{{1, 1}, {129, 1}, {1, 129}}, 4},      // 256
        {{{2, 3}, {4, 3}, {2, 5}}, 0},          // shrinking: ratio 1/16
    };
    for (auto const& c : cases)
        EXPECT_EQ(level_drawn(mp, dest, c.source, 2, 2), c.level);
}

TEST(Warp, PositionsAreCarriedToTheLevel)
{
    // Columns hold their own number; level 1 then holds 2 i + 1 in column i
    // (the mean of 2 i and 2 i + 1, rounded up). A source triangle twice the
    // size of the destination one, moved by half a pixel, puts the centre of
    // destination column x at source x = 2 x + 0.5, which is level-1
    // position x + 0.25: column x of level 1.
    ZGeneralPixelMap src(64, 64, zpf_y8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            set_sample(src, x, y, 0, unsigned(x));
    ZMipMap mip(&src, true, false);
    ZGeneralPixelMap dst(16, 16, zpf_y8);
    dst.clear();
    dst.set_flags(0);
    // Legs of 24 against legs of 12 give an area ratio of exactly 4, the smallest that selects
    // level 1.
    dst.warp(&mip, pts({{1.5, 1.5}, {25.5, 1.5}, {1.5, 25.5}}), pts({{1, 1}, {13, 1}, {1, 13}}),
             ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    // Stays well inside the destination triangle: the farthest centre, (5.5, 5.5), sums to 11, and
    // the slanted edge lies at x + y = 14.
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x)
            EXPECT_EQ(sample(dst, x, y, 0), unsigned(2 * x + 1)) << x << "," << y;
    // Without levels the same triangle samples level 0: column 2 x.
    ZGeneralPixelMap flat(16, 16, zpf_y8);
    flat.clear();
    flat.set_flags(0);
    flat.warp(&src, pts({{1.5, 1.5}, {25.5, 1.5}, {1.5, 25.5}}), pts({{1, 1}, {13, 1}, {1, 13}}),
              ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(flat, 3, 3, 0), 6u);
}

// A 512 x 4 source stops after the heights 4, 2 and 1, so its shorter side limits the pyramid to
// levels 0 to 2. The double areas are 510 * 3 = 1530 and 2 * 1 = 2, which gives the ratio of 765;
// an index that was not capped would ask for a level that does not exist.
TEST(Warp, LevelIsCappedAtTheLastOne)
{
    MarkedPyramid mp(512, 4, true);
    ASSERT_EQ(mp.mip.inq_no_levels(), 3);
    // Ratio 765: log4 gives 4, capped at level 2.
    EXPECT_EQ(level_drawn(mp, {{1, 1}, {3, 1}, {1, 2}}, {{1, 0.5}, {511, 0.5}, {1, 3.5}}, 1, 1), 2);
}

// Uses the triangle pair with ratio 256 that selects level 4 in LevelFollowsTheAreaRatio. With the
// smaller levels turned off, the same ratio has to fall back to level 0.
TEST(Warp, PyramidWithoutLevelsAlwaysSamplesTheSource)
{
    MarkedPyramid mp(256, 256, false);
    EXPECT_EQ(level_drawn(mp, {{1, 1}, {9, 1}, {1, 9}}, {{1, 1}, {129, 1}, {1, 129}}, 2, 2), 0);
    // The plain map form wraps its source without levels too.
    ZGeneralPixelMap src(256, 256, zpf_y8);
    fill_const(src, 5);
    ZGeneralPixelMap dst(16, 16, zpf_y8);
    dst.clear();
    dst.warp(&src, pts({{1, 1}, {129, 1}, {1, 129}}), pts({{1, 1}, {9, 1}, {1, 9}}),
             ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(dst, 2, 2, 0), 5u);
}

// A source triangle without area gives a ratio of 0, for which no logarithm exists, so the level
// choice needs a rule of its own. The outcome depends on the flag of value 2 and on whether the
// renderer is a grey or a colour one; the three parts below pin down each combination.
TEST(Warp, FlatSourceTriangleUnderLevelChoice)
{
    ZGeneralPixelMap src(16, 16, zpf_y8);
    fill_random(src, 12);
    const ZIntVector sp = pts({{1, 1}, {5, 5}, {9, 9}});  // on one line
    // Covers pixels (1, 1) and (2, 2) but not (7, 7), which serves as the untouched reference.
    const ZIntVector dp = pts({{1, 1}, {6, 1}, {1, 6}});
    const ZIntVector tri{0, 1, 2};
    ZMipMap with_levels(&src, true, false);
    // Bit 2 set: the grey renderer clears the triangle's pixels.
    ZGeneralPixelMap grey(8, 8, zpf_y8);
    fill_const(grey, 77);
    grey.set_flags(3);
    grey.warp(&with_levels, sp, dp, tri, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(grey, 2, 2, 0), 0u);
    EXPECT_EQ(sample(grey, 1, 1, 0), 0u);
    EXPECT_EQ(sample(grey, 7, 7, 0), 77u);
    // The colour renderers leave it as it was.
    ZGeneralPixelMap colour(8, 8, zpf_bgra8);
    fill_const(colour, 77);
    colour.set_flags(3);
    ZGeneralPixelMap csrc(16, 16, zpf_bgra8);
    fill_random(csrc, 13);
    ZMipMap cmip(&csrc, true, false);
    colour.warp(&cmip, sp, dp, tri, ZGeneralPixelMap::zwinding_all);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sample(colour, 2, 2, i), 77u);
    // Bit 2 clear: sampled from level 0, as without levels.
    ZGeneralPixelMap a(8, 8, zpf_y8), b(8, 8, zpf_y8);
    fill_const(a, 77);
    fill_const(b, 77);
    a.warp(&with_levels, sp, dp, tri, ZGeneralPixelMap::zwinding_all);
    b.warp(&src, sp, dp, tri, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(count_differences(a, b), 0);
    // Guards the comparison above: a and b would also be equal if neither warp had drawn anything.
    EXPECT_NE(sample(a, 2, 2, 0), 77u);
}

// ---------------------------------------------------------------------------
// Winding, clipping and the triangle list
// ---------------------------------------------------------------------------

TEST(Warp, WindingModeFiltersByOrientation)
{
    ZGeneralPixelMap src(6, 6, zpf_y8);
    fill_const(src, 9);
    struct { Points tri; int mode; bool drawn; } cases[] = {
        {{{0, 0}, {0, 4}, {4, 0}}, 0, false}, {{{0, 0}, {0, 4}, {4, 0}}, 1, false},
        {{{0, 0}, {0, 4}, {4, 0}}, 2, true},  {{{0, 0}, {0, 4}, {4, 0}}, 3, true},
        {{{0, 0}, {4, 0}, {0, 4}}, 0, false}, {{{0, 0}, {4, 0}, {0, 4}}, 1, true},
        {{{0, 0}, {4, 0}, {0, 4}}, 2, false}, {{{0, 0}, {4, 0}, {0, 4}}, 3, true},
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap dst(6, 6, zpf_y8);
        dst.clear();
        dst.set_flags(0);
        const ZIntVector p = pts(c.tri);
        dst.warp(&src, p, p, ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_t(c.mode));
        EXPECT_EQ(sample(dst, 1, 1, 0), c.drawn ? 9u : 0u) << "mode " << c.mode;
    }
}

// Draws the mesh once without a clip and once per clip from the same starting picture. Inside the
// rectangle the pixels must equal those of the whole warp, and outside they must equal the
// starting picture, so a clip may neither shift a sample nor let a write escape.
TEST(Warp, ClipRectangleLimitsTheChangedPixels)
{
    const int W = 32, H = 32;
    ZGeneralPixelMap src(W, H, zpf_bgra8);
    fill_random(src, 14);
    Mesh mesh = grid_mesh(W, H, 5, 5, 15);
    const ZIntVector dp = pts(mesh.points);
    const ZIntVector sp = pts(displaced(mesh.points, 2.0, W, H));
    ZGeneralPixelMap before(W, H, zpf_bgra8);
    fill_random(before, 16);
    ZGeneralPixelMap whole(before);
    whole.warp(&src, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);

    // x0 to y1 give the part of the clip that lies inside the map, with the upper bounds excluded.
    // The rectangle from (25, -3) to (40, 7) becomes columns 25 to 31 and rows 0 to 6. The last
    // three have no pixel in common with the map and expect no change at all.
    struct { ZIntRect clip; int x0, y0, x1, y1; } cases[] = {
        {ZIntRect(ZIntVector2(10, 10), ZIntVector2(20, 20)), 10, 10, 20, 20},
        {ZIntRect(ZIntVector2(-5, -5), ZIntVector2(3, 3)), 0, 0, 3, 3},
        {ZIntRect(ZIntVector2(25, -3), ZIntVector2(40, 7)), 25, 0, 32, 7},
        {ZIntRect(ZIntVector2(40, 40), ZIntVector2(50, 50)), 0, 0, 0, 0},
        {ZIntRect(ZIntVector2(5, 5), ZIntVector2(5, 9)), 0, 0, 0, 0},
        {ZIntRect(), 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap dst(before);
        dst.warp(&src, sp, dp, mesh.triangles, c.clip);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const ZGeneralPixelMap& expect = inside ? whole : before;
                ASSERT_TRUE(same_pixel(dst, x, y, expect, x, y, 4))
                    << "clip " << c.clip.x0 << "," << c.clip.y0 << " pixel " << x << "," << y;
            }
    }
}

// Several threads may warp into one destination as long as their clips share no pixel, and the
// bands together must equal a single warp. The pyramid, both point vectors and the triangle list
// are shared by all four threads.
TEST(Warp, BandsWarpedConcurrentlyEqualOneWarp)
{
    const int W = 200, H = 150;
    ZGeneralPixelMap src(W, H, zpf_bgra8);
    fill_random(src, 17);
    ZMipMap mip(&src, true, false);
    // Comes before the threads start because they all use the same pyramid; a level first built
    // during a warp would be written while another thread might be reading it.
    mip.ensure_all_levels();
    Mesh mesh = grid_mesh(W, H, 9, 7, 18);
    const ZIntVector dp = pts(mesh.points);
    const ZIntVector sp = pts(displaced(mesh.points, 6.0, W, H));
    ZGeneralPixelMap whole(W, H, zpf_bgra8);
    whole.clear();
    whole.warp(&mip, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);
    ZGeneralPixelMap banded(W, H, zpf_bgra8);
    banded.clear();
    std::vector<std::thread> threads;
    const int bands = 4;
    for (int b = 0; b < bands; ++b)
        threads.emplace_back([&, b] {
            // The end of a band is computed by the same expression as the start of the next, so
            // integer division leaves no gap and no overlap: with H = 150 the limits are 0, 37,
            // 75, 112 and 150. b is captured by value because the loop changes it while the
            // threads run.
            const ZIntRect clip(ZIntVector2(0, b * H / bands), ZIntVector2(W, (b + 1) * H / bands));
            banded.warp(&mip, sp, dp, mesh.triangles, clip);
        });
    // Joining has to come before the comparison, and also before banded and the vectors captured
    // by reference go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(count_differences(whole, banded), 0);
}

// A triangle cut by a clip's top row is drawn there as the rows above step
// to it, also on a pyramid level (whose positions are shifted after the
// rounding at an edge's first row): bands of any height, and a clip whose
// top cuts through the triangles, give the pixels of one warp.
TEST(Warp, ClipsDoNotChangeThePixelsOfAPyramidLevel)
{
    const int SW = 440, SH = 330, W = 100, H = 75;
    ZGeneralPixelMap src(SW, SH, zpf_bgra8);
    // Opaque source pixels replace what they cover, so differences between the warps come from
    // sampling and not from blending with the cleared destination.
    fill_random(src, 41, 255);
    ZMipMap mip(&src, true, false);
    mip.ensure_all_levels();
    Mesh mesh = grid_mesh(W, H, 11, 9, 42);
    Points source;
    // The destination-sized mesh is displaced first and scaled by 4.4 afterwards, as 440 / 100 and
    // 330 / 75 are both 4.4. That gives an area ratio near 4.4 * 4.4 = 19.36, whose whole log4 is
    // 2.
    for (auto const& q : displaced(mesh.points, 2.5, W, H))
        source.push_back({q.first * 4.4, q.second * 4.4});
    const ZIntVector dp = pts(mesh.points);
    const ZIntVector sp = pts(source);
    ZGeneralPixelMap whole(W, H, zpf_bgra8);
    whole.clear();
    whole.warp(&mip, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);
    // Every triangle samples a level above 0 (area ratios about 19).
    {
        // A precondition of the test rather than its subject: warping marked levels through the
        // same points shows which levels are used. Level 1 is marked 15, so any value under 15 is
        // either level 0 or a pixel that was not drawn, and both would make the comparisons below
        // say less than they should.
        MarkedPyramid marked(SW, SH, true);
        ZGeneralPixelMap levels(W, H, zpf_y8);
        fill_const(levels, 0);
        levels.set_flags(0);
        levels.warp(&marked.mip, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);
        int below = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                below += sample(levels, x, y, 0) < 15;
        ASSERT_EQ(below, 0);
    }
    // 75 rows are not a multiple of 7, 13 or 32, so those runs end in a shorter band, cut off by
    // the std::min below. One row per band makes every row the first row of some clip.
    for (const int rows : {1, 3, 7, 13, 32}) {
        ZGeneralPixelMap banded(W, H, zpf_bgra8);
        banded.clear();
        for (int y0 = 0; y0 < H; y0 += rows)
            banded.warp(&mip, sp, dp, mesh.triangles,
                        ZIntRect(ZIntVector2(0, y0), ZIntVector2(W, std::min(H, y0 + rows))));
        EXPECT_EQ(count_differences(whole, banded), 0) << rows << " rows a band";
    }
    // Columns split too, and one clip starting inside the map.
    ZGeneralPixelMap tiles(W, H, zpf_bgra8);
    tiles.clear();
    for (int y0 = 0; y0 < H; y0 += 10)
        for (int x0 = 0; x0 < W; x0 += 17)
            tiles.warp(&mip, sp, dp, mesh.triangles,
                       ZIntRect(ZIntVector2(x0, y0), ZIntVector2(std::min(W, x0 + 17), std::min(H, y0 + 10))));
    EXPECT_EQ(count_differences(whole, tiles), 0);
}

// The number of triangles is the list length divided by three, rounded down. Seven entries give
// two triangles and the stray index is ignored; two entries give none.
TEST(Warp, TriangleCountIsTheFullTriplesOfTheList)
{
    ZGeneralPixelMap src(8, 8, zpf_y8);
    fill_const(src, 50);
    const ZIntVector p = pts({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
    ZGeneralPixelMap six(8, 8, zpf_y8), seven(8, 8, zpf_y8), two(8, 8, zpf_y8);
    six.clear();
    seven.clear();
    two.clear();
    six.warp(&src, p, p, ZIntVector{0, 1, 2, 0, 2, 3}, ZGeneralPixelMap::zwinding_all);
    seven.warp(&src, p, p, ZIntVector{0, 1, 2, 0, 2, 3, 1}, ZGeneralPixelMap::zwinding_all);
    two.warp(&src, p, p, ZIntVector{0, 1}, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(count_differences(six, seven), 0);
    EXPECT_EQ(sample(seven, 7, 7, 0), 50u);
    EXPECT_EQ(sample(seven, 0, 0, 0), 50u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(sample(two, x, y, 0), 0u);
}

// Points 0 to 3 and 4 to 7 have the same destination square but different source halves, so the
// list order alone decides the result. Point sampling keeps the halves 10 and 90 from mixing where
// they meet at source x = 4.
TEST(Warp, LaterTrianglesDrawOverEarlierOnes)
{
    ZGeneralPixelMap src(8, 2, zpf_y8);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            set_sample(src, x, y, 0, x < 4 ? 10u : 90u);
    ZGeneralPixelMap dst(4, 4, zpf_y8);
    dst.clear();
    dst.set_flags(0);
    // The same destination square twice, first from the left half of the
    // source, then from the right half.
    const ZIntVector sp = pts({{0, 0}, {4, 0}, {4, 2}, {0, 2}, {4, 0}, {8, 0}, {8, 2}, {4, 2}});
    const ZIntVector dp = pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}});
    dst.warp(&src, sp, dp, ZIntVector{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
             ZGeneralPixelMap::zwinding_all);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(sample(dst, x, y, 0), 90u);
}

// A destination format without a renderer makes warp return silently, whereas an unsuitable source
// format is reported. Both maps have the same format here, so the destination format is the one
// being refused.
TEST(Warp, UnservedDestinationFormatsAreLeftUnchanged)
{
    for (zpixelformat_t f : {zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad}) {
        ZGeneralPixelMap src(8, 8, f);
        ZGeneralPixelMap dst(8, 8, f);
        // Fills and checks raw bytes, including any row padding, because set_sample's integer
        // values do not suit the float formats. The two patterns differ so that a single copied
        // byte would show.
        std::memset(src.data, 0x5A, size_t(src.bytes_per_row) * 8);
        std::memset(dst.data, 0x11, size_t(dst.bytes_per_row) * 8);
        const ZIntVector p = pts({{0, 0}, {8, 0}, {0, 8}});
        WarnCapture warn;
        dst.warp(&src, p, p, ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
        for (int i = 0; i < dst.bytes_per_row * 8; ++i)
            ASSERT_EQ(dst.data[i], 0x11) << "format " << int(f);
        EXPECT_EQ(warn.count(), 0);
    }
}

// The source square is shifted by three pixels, so destination column x reads source column x - 3.
// Columns 0 to 2 would read columns -3 to -1 and must keep their 77 instead of repeating the
// source's edge. The shift is a whole number of pixels, so bilinear sampling has to give exact
// values as well.
TEST(Warp, SamplesOutsideTheSourceKeepTheDestination)
{
    for (int flags : {0, 1}) {
        ZGeneralPixelMap src(10, 4, zpf_y8);
        fill_random(src, 19);
        ZGeneralPixelMap dst(10, 4, zpf_y8);
        fill_const(dst, 77);
        dst.set_flags(flags);
        const Points d = {{0, 0}, {10, 0}, {10, 4}, {0, 4}};
        const ZIntVector sp = pts({{-3, 0}, {7, 0}, {7, 4}, {-3, 4}});
        dst.warp(&src, sp, pts(d), ZIntVector{0, 1, 2, 0, 2, 3}, ZGeneralPixelMap::zwinding_all);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) {
                if (x < 3)
                    EXPECT_EQ(sample(dst, x, y, 0), 77u) << flags << " " << x << "," << y;
                else
                    EXPECT_EQ(sample(dst, x, y, 0), sample(src, x - 3, y, 0)) << flags << " " << x;
            }
    }
}

// ---------------------------------------------------------------------------
// Depth conversion and renderer choice
// ---------------------------------------------------------------------------

TEST(Warp, DepthConvertingRenderersInTheUnclippedForm)
{
    const Points sq = {{0, 0}, {6, 0}, {6, 5}, {0, 5}};
    const ZIntVector p = pts(sq);
    const ZIntVector tri{0, 1, 2, 0, 2, 3};
    // Grey 8 to 16 and back.
    ZGeneralPixelMap g8(6, 5, zpf_y8);
    fill_random(g8, 20);
    ZGeneralPixelMap g16(6, 5, zpf_y16);
    g16.clear();
    g16.set_flags(0);  // the depth-converting renderers are always bilinear
    g16.warp(&g8, p, p, tri, ZGeneralPixelMap::zwinding_all);
    ZGeneralPixelMap back(6, 5, zpf_y8);
    back.clear();
    back.warp(&g16, p, p, tri, ZGeneralPixelMap::zwinding_all);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(sample(g16, x, y, 0), 256 * sample(g8, x, y, 0) + 128);
            EXPECT_EQ(sample(back, x, y, 0), sample(g8, x, y, 0));
        }
    // Colour 8 to 16: colour only keeps the destination's alpha, straight
    // converts it too.
    ZGeneralPixelMap c8(6, 5, zpf_bgra8);
    fill_random(c8, 21);
    for (int flags : {1, 9}) {
        ZGeneralPixelMap c16(6, 5, zpf_bgra16);
        // A recognisable value for alpha to keep. With flags 1 it must still be 1234 afterwards;
        // with flags 9 it is replaced by the converted source alpha.
        fill_const(c16, 1234);
        c16.set_flags(flags);
        c16.warp(&c8, p, p, tri, ZGeneralPixelMap::zwinding_all);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(sample(c16, x, y, i), 256 * sample(c8, x, y, i) + 128);
                EXPECT_EQ(sample(c16, x, y, 3), flags == 9 ? 256 * sample(c8, x, y, 3) + 128 : 1234u);
            }
        // Takes the c16 just drawn as its source. In the colour-only run that map carries the
        // foreign alpha 1234, which must not influence the colours coming back.
        ZGeneralPixelMap c8b(6, 5, zpf_bgra8);
        fill_const(c8b, 7);
        c8b.set_flags(flags);
        c8b.warp(&c16, p, p, tri, ZGeneralPixelMap::zwinding_all);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(sample(c8b, x, y, i), sample(c8, x, y, i));
                EXPECT_EQ(sample(c8b, x, y, 3), flags == 9 ? sample(c8, x, y, 3) : 7u);
            }
    }
}

namespace {

// clipped asks for the renderer used by the form of warp that takes a rectangle, which supports
// fewer format pairs than the unclipped one.
struct ChoiceCase
{
    zpixelformat_t dest, source;
    int flags;
    bool clipped;
    const std::type_info* expected;  // null: no renderer
};

}  // namespace

// The table fixes the priority between flags. For colour, 8 wins over 4 (13 gives the straight
// renderer) and 4 wins over 16 (21 gives the colour-only one). Without bit 1 equal formats use
// point sampling, but converting between depths stays bilinear even with flags 0. Depth conversion
// exists only unclipped, and rgb16 is point sampled even when bilinear is asked for.
TEST(Warp, RendererChoiceFollowsFormatsAndFlags)
{
    const ChoiceCase cases[] = {
        {zpf_y8, zpf_y16, 0, false, &typeid(WRenderTriangleBilinSampleAlpha16to8)},
        {zpf_y8, zpf_y8, 1, false, &typeid(WRenderTriangleBilinSampleAlpha8)},
        {zpf_y8, zpf_y8, 0, false, &typeid(WRenderTrianglePointSample1bpp)},
        {zpf_y8, zpf_y8, 1, true, &typeid(WRenderTriangleBilinSampleAlpha8)},
        {zpf_y8, zpf_y16, 1, true, nullptr},
        {zpf_y16, zpf_y8, 1, false, &typeid(WRenderTriangleBilinSampleAlpha8to16)},
        {zpf_y16, zpf_y16, 1, false, &typeid(WRenderTriangleBilinSampleAlpha16)},
        {zpf_y16, zpf_y16, 4, true, &typeid(WRenderTrianglePointSample2bpp)},
        {zpf_rgb16, zpf_rgb16, 1, false, &typeid(WRenderTrianglePointSample2bpp)},
        {zpf_bgra8, zpf_bgra16, 1, false, &typeid(WRenderTriangleBilinSampleBGRX16to8)},
        {zpf_bgra8, zpf_bgra16, 8, false, &typeid(WRenderTriangleBilinSampleBGRZ16to8)},
        {zpf_bgra8, zpf_bgra8, 0, false, &typeid(WRenderTrianglePointSample4bpp)},
        {zpf_bgra8, zpf_bgra8, 4, false, &typeid(WRenderTrianglePointSample4bpp)},
        {zpf_bgra8, zpf_bgra8, 9, false, &typeid(WRenderTriangleBilinSampleBGRZ8)},
        {zpf_bgra8, zpf_bgra8, 13, false, &typeid(WRenderTriangleBilinSampleBGRZ8)},
        {zpf_bgra8, zpf_bgra8, 5, false, &typeid(WRenderTriangleBilinSampleBGRX8)},
        {zpf_bgra8, zpf_bgra8, 21, true, &typeid(WRenderTriangleBilinSampleBGRX8)},
        {zpf_bgra8, zpf_bgra8, 17, false, &typeid(WRenderTriangleBilinSampleBGRAComp8)},
        {zpf_bgra8, zpf_bgra8, 1, true, &typeid(WRenderTriangleBilinSampleBGRA8)},
        {zpf_bgra8, zpf_bgra16, 1, true, nullptr},
        {zpf_bgra16, zpf_bgra8, 1, false, &typeid(WRenderTriangleBilinSampleBGRX8to16)},
        {zpf_bgra16, zpf_bgra8, 9, false, &typeid(WRenderTriangleBilinSampleBGRZ8to16)},
        {zpf_bgra16, zpf_bgra16, 0, false, &typeid(WRenderTrianglePointSample8bpp)},
        {zpf_bgra16, zpf_bgra16, 9, true, &typeid(WRenderTriangleBilinSampleBGRZ16)},
        {zpf_bgra16, zpf_bgra16, 5, false, &typeid(WRenderTriangleBilinSampleBGRX16)},
        {zpf_bgra16, zpf_bgra16, 17, false, &typeid(WRenderTriangleBilinSampleBGRAComp16)},
        {zpf_bgra16, zpf_bgra16, 3, false, &typeid(WRenderTriangleBilinSampleBGRA16)},
        {zpf_bgra8, zpf_y8, 1, false, nullptr},
        {zpf_y8, zpf_bgra8, 0, false, nullptr},
        {zpf_bgrx8, zpf_bgrx8, 1, false, nullptr},
        {zpf_yd, zpf_yd, 0, false, nullptr},
    };
    // A single dummy point serves as both point arrays, since the renderers are only created and
    // no triangle is drawn.
    const int p[2] = {0, 0};
    for (auto const& c : cases) {
        ZGeneralPixelMap dst(2, 2, c.dest);
        dst.set_flags(c.flags);
        ZGeneralPixelMap src(2, 2, c.source);
        ZMipMap mip(&src, false, false);
        WarnCapture warn;
        // The caller owns the renderer returned, so the pointer is wrapped at once and freed on
        // each path, including the early continue.
        std::unique_ptr<ZGeneralPixelMap::WRenderTriangle> r(
            zwarp::new_renderer(&dst, &mip, p, p, 3, c.clipped));
        if (!c.expected) {
            EXPECT_EQ(r.get(), nullptr) << int(c.dest) << " " << int(c.source);
            continue;
        }
        // Has to stop the test on failure, because the typeid expression below dereferences the
        // pointer.
        ASSERT_NE(r.get(), nullptr) << int(c.dest) << " " << int(c.source) << " " << c.flags;
        EXPECT_TRUE(typeid(*r) == *c.expected)
            << int(c.dest) << " " << int(c.source) << " flags " << c.flags << " clipped " << c.clipped;
        EXPECT_EQ(warn.count(), 0);
    }
}

// Grey into colour is refused by the unclipped form, and grey 8 into grey 16 by the clipped one
// although the unclipped form converts it. The number expected with the message differs between
// the two, so the checks also establish which form reported the problem.
TEST(Warp, MismatchedSourceFormatIsReportedAndNothingDrawn)
{
    const ZIntVector p = pts({{0, 0}, {8, 0}, {0, 8}});
    {
        ZGeneralPixelMap src(8, 8, zpf_y8);
        fill_const(src, 3);
        ZGeneralPixelMap dst(8, 8, zpf_bgra8);
        fill_const(dst, 9);
        WarnCapture warn;
        dst.warp(&src, p, p, ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
        EXPECT_TRUE(warn.has("Warp source format does not suit the destination",
                             "ZGeneralPixelMap_warp", 1027));
        EXPECT_EQ(sample(dst, 1, 1, 0), 9u);
    }
    {
        // The clipped form does not convert depths.
        ZGeneralPixelMap src(8, 8, zpf_y8);
        fill_const(src, 3);
        ZGeneralPixelMap dst(8, 8, zpf_y16);
        fill_const(dst, 9);
        WarnCapture warn;
        dst.warp(&src, p, p, ZIntVector{0, 1, 2}, dst.inq_irect());
        EXPECT_TRUE(warn.has("Warp source format does not suit the destination",
                             "ZGeneralPixelMap_warp", 822));
        EXPECT_EQ(sample(dst, 1, 1, 0), 9u);
    }
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

TEST(Warp, TrianglesWithMissingPointsAreSkipped)
{
    ZGeneralPixelMap src(8, 8, zpf_bgra8);
    fill_random(src, 22, 255);
    const ZIntVector p = pts({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
    ZGeneralPixelMap good(8, 8, zpf_bgra8), bad(8, 8, zpf_bgra8);
    good.clear();
    bad.clear();
    good.warp(&src, p, p, ZIntVector{0, 1, 2, 2, 3, 0}, ZGeneralPixelMap::zwinding_all);
    WarnCapture warn;
    bad.warp(&src, p, p,
             ZIntVector{0, 1, 2, 0, 2, 7, -1, 0, 1, 4, 2, 3, 2, 3, 0, 1, 2, 1000000},
             ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(count_differences(good, bad), 0);
    EXPECT_EQ(warn.count(), 1);
    EXPECT_TRUE(warn.has("Warp triangle refers to a point that does not exist",
                         "ZGeneralPixelMap_warp", 1208));
    // A source vector shorter than the destination's.
    ZGeneralPixelMap shorter(8, 8, zpf_bgra8);
    shorter.clear();
    // An index must exist in both vectors. Point 3 is present in the destination but not in this
    // source, so triangle 2, 3, 0 is dropped while 0, 1, 2 is still drawn.
    const ZIntVector three = pts({{0, 0}, {8, 0}, {8, 8}});
    shorter.warp(&src, three, p, ZIntVector{0, 1, 2, 2, 3, 0}, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(shorter, 7, 1, 3), 255u);  // first triangle drawn
    EXPECT_EQ(sample(shorter, 0, 6, 3), 0u);    // second skipped
}

// Coordinates are checked per triangle: one with a point out of range is skipped and reported, and
// the triangles after it are still drawn.
TEST(Warp, PointsBeyondTheFixedPointRangeAreSkipped)
{
    ZGeneralPixelMap src(8, 8, zpf_y8);
    fill_const(src, 40);
    ZGeneralPixelMap dst(8, 8, zpf_y8);
    dst.clear();
    ZIntVector dp = pts({{0, 0}, {8, 0}, {8, 8}, {0, 8}, {200000, 4}});
    ZIntVector sp = dp;
    // Entries 8 and 9 are the x and y of point 4. Bringing them back to 0 leaves only the
    // destination point out of range, so the two vectors are tested separately.
    sp[8] = 0;
    sp[9] = 0;
    WarnCapture warn;
    dst.warp(&src, sp, dp, ZIntVector{0, 1, 4, 0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    EXPECT_TRUE(warn.has("Warp point beyond 131071 pixels", "ZGeneralPixelMap_warp", 1214));
    EXPECT_EQ(sample(dst, 6, 1, 0), 40u);  // second triangle drawn
    EXPECT_EQ(sample(dst, 1, 6, 0), 0u);
    // The same in the source vector.
    ZGeneralPixelMap dst2(8, 8, zpf_y8);
    dst2.clear();
    ZIntVector sp2 = pts({{0, 0}, {8, 0}, {8, 8}});
    // The smallest int has no positive counterpart, so a range check that takes the absolute value
    // first would overflow on it.
    sp2[0] = std::numeric_limits<int>::min();
    dst2.warp(&src, sp2, pts({{0, 0}, {8, 0}, {8, 8}}), ZIntVector{0, 1, 2},
              ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(dst2, 6, 1, 0), 0u);
}

// The source triangle is the same ordinary one in every case, so the shape or place of the
// destination alone must prevent drawing. The first case runs through centres such as (2.5, 1.5),
// where an edge rule counting both sides of a line would draw a pixel.
TEST(Warp, DegenerateAndFarAwayTrianglesDrawNothing)
{
    ZGeneralPixelMap src(16, 16, zpf_bgra8);
    fill_random(src, 23, 255);
    const std::vector<Points> cases = {
        {{0.5, 0.5}, {3.5, 2}, {6.5, 3.5}},         // collinear through pixel centres
        {{2.3, 2.3}, {2.3, 2.3}, {2.3, 2.3}},       // one point
        {{1, 1}, {1, 1}, {9, 9}},                   // two coincide
        {{0.1, 3.5}, {15.9, 3.5}, {8, 3.5}},        // flat on a row centre line
        {{-20, -20}, {-10, -20}, {-20, -10}},       // outside
        {{100, 1}, {120, 1}, {100, 15}},            // outside on the right
        {{1, 20}, {15, 20}, {8, 40}},               // above
    };
    for (auto const& c : cases) {
        ZGeneralPixelMap dst(16, 16, zpf_bgra8);
        fill_const(dst, 66);
        // Copied after the fill, so it preserves the starting picture for the comparison.
        ZGeneralPixelMap before(dst);
        const ZIntVector p = pts(c);
        dst.warp(&src, pts({{1, 1}, {12, 3}, {4, 13}}), p, ZIntVector{0, 1, 2},
                 ZGeneralPixelMap::zwinding_all);
        EXPECT_EQ(count_differences(dst, before), 0) << c[0].first << "," << c[0].second;
    }
}

// Covers maps of size 0 x 0, default-constructed maps, a map with width but no height, and a null
// source. Much of the test consists of calls that just have to return; where there is a real
// destination, its 9 must survive.
TEST(Warp, EmptyMapsAndMissingSourcesAreHarmless)
{
    const ZIntVector p = pts({{0, 0}, {8, 0}, {0, 8}});
    const ZIntVector tri{0, 1, 2};
    ZGeneralPixelMap src(8, 8, zpf_y8);
    fill_const(src, 3);
    ZGeneralPixelMap empty_dst(0, 0, zpf_y8);
    empty_dst.warp(&src, p, p, tri, ZGeneralPixelMap::zwinding_all);
    ZGeneralPixelMap null_dst;
    null_dst.warp(&src, p, p, tri, ZGeneralPixelMap::zwinding_all);
    ZGeneralPixelMap wide_empty(8, 0, zpf_y8);
    wide_empty.warp(&src, p, p, tri, wide_empty.inq_irect());

    ZGeneralPixelMap dst(8, 8, zpf_y8);
    fill_const(dst, 9);
    ZGeneralPixelMap empty_src(0, 0, zpf_y8);
    dst.warp(&empty_src, p, p, tri, ZGeneralPixelMap::zwinding_all);
    ZGeneralPixelMap null_src;
    dst.warp(&null_src, p, p, tri, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(dst, 1, 1, 0), 9u);
    WarnCapture warn;
    // warp accepts either a map or a pyramid pointer, so a bare nullptr would be ambiguous; the
    // cast picks the pyramid form.
    dst.warp(static_cast<ZMipMap*>(nullptr), p, p, tri, ZGeneralPixelMap::zwinding_all);
    EXPECT_TRUE(warn.has("Warp without a source", "ZGeneralPixelMap_warp", 1005));
    EXPECT_EQ(sample(dst, 1, 1, 0), 9u);
    // No triangles, no points.
    dst.warp(&src, ZIntVector(), ZIntVector(), ZIntVector(), ZGeneralPixelMap::zwinding_all);
    // The list names points 0, 1 and 2 while both vectors are empty, so even index 0 is out of
    // range and the triangle has to be skipped.
    dst.warp(&src, ZIntVector(), ZIntVector(), tri, ZGeneralPixelMap::zwinding_all);
    EXPECT_EQ(sample(dst, 1, 1, 0), 9u);
}

TEST(Warp, SourcesShrunkIntoOnePixelAndHugeSourceTriangles)
{
    // Extreme ratios must stay inside the maps (the sanitizers watch).
    ZGeneralPixelMap src(64, 64, zpf_bgra16);
    fill_random(src, 24);
    ZMipMap mip(&src, true, false);
    ZGeneralPixelMap dst(32, 32, zpf_bgra16);
    fill_const(dst, 5);
    // The destination corners round to 768 and 771 across and to 768 and 773 up, a triangle of
    // 3/256 by 5/256 pixel. A source span of 120000 pixels over 3/256 pixel amounts to 10,240,000
    // source pixels per destination pixel, which strains the step arithmetic and the level choice.
    dst.warp(&mip, pts({{-60000, -60000}, {60000, -60000}, {0, 60000}}),
             pts({{3, 3}, {3.01, 3}, {3, 3.02}}), ZIntVector{0, 1, 2},
             ZGeneralPixelMap::zwinding_all);
    // The opposite extreme: 10.001 * 256 = 2560.256 rounds to 2560, so all three source points
    // coincide. The destination reaches 100000 pixels, still within the accepted 131071, and
    // covers far more than the map.
    dst.warp(&mip, pts({{10, 10}, {10.001, 10}, {10, 10.001}}),
             pts({{-100000, -100000}, {100000, -50000}, {0, 100000}}), ZIntVector{0, 1, 2},
             ZGeneralPixelMap::zwinding_all);
    // A sliver: a long edge nearly along a row.
    dst.warp(&mip, pts({{0, 0}, {64, 0}, {64, 64}}), pts({{-100000, 5.49}, {100000, 5.51}, {3, 6}}),
             ZIntVector{0, 1, 2}, ZGeneralPixelMap::zwinding_all);
    // (The sanitizers check that these stay inside both maps.) A one-pixel
    // source spreads over the destination as a single colour.
    ZGeneralPixelMap one(1, 1, zpf_bgra16);
    fill_const(one, 4000);
    ZGeneralPixelMap spread(8, 8, zpf_bgra16);
    spread.clear();
    spread.set_flags(9);
    // Nearly all bilinear samples here lack real neighbours, as the source has a single pixel;
    // each must still come out as exactly 4000.
    spread.warp(&one, pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), pts({{0, 0}, {8, 0}, {8, 8}, {0, 8}}),
                ZIntVector{0, 1, 2, 0, 2, 3}, ZGeneralPixelMap::zwinding_all);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(sample(spread, x, y, 0), 4000u) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Fast path
// ---------------------------------------------------------------------------

namespace {

// Counts which of the two segment operations a triangle used.
class CountingRenderer : public ZGeneralPixelMap::WRenderTriangle
{
public:
    using WRenderTriangle::WRenderTriangle;
    void render_segment(int, int, ZGeneralPixelMap::WEdge*, ZGeneralPixelMap::WEdge*,
                        const ZGeneralPixelMap*) override
    {
        ++fast;
    }
    void render_segment_clip(int, int, ZGeneralPixelMap::WEdge*, ZGeneralPixelMap::WEdge*,
                             const ZGeneralPixelMap*) override
    {
        ++clip;
    }
    int fast = 0;
    int clip = 0;
};

}  // namespace

TEST(Warp, FastPathOnlyForTrianglesWellInsideTheSource)
{
    ZGeneralPixelMap src(20, 20, zpf_bgra8);
    ZGeneralPixelMap dst(20, 20, zpf_bgra8);
    ZMipMap mip(&src, false, false);
    struct { Points source; bool fast; } cases[] = {
        {{{2, 2}, {10, 2}, {2, 10}}, true},
        {{{1.5, 1.5}, {18.49, 1.5}, {1.5, 18.49}}, true},
        {{{1.49, 2}, {10, 2}, {2, 10}}, false},   // too near the left side
        {{{2, 2}, {18.5, 2}, {2, 10}}, false},    // too near the right side
        {{{2, 1}, {10, 2}, {2, 10}}, false},      // bottom
        {{{2, 2}, {10, 2}, {2, 19}}, false},      // top
        {{{-5, 2}, {10, 2}, {2, 10}}, false},     // outside
    };
    const ZIntVector dp = pts({{1, 1}, {9, 1}, {1, 9}});
    for (auto const& c : cases) {
        const ZIntVector sp = pts(c.source);
        CountingRenderer r(&dst, &mip, sp.inq_data(), dp.inq_data(), 3);
        r.set_clip(&src);
        r.render_triangle(0, 1, 2, 0, 1, 2);
        // Both counters are checked because a triangle must use one operation for all its
        // segments; a mixture would pass either check alone.
        EXPECT_EQ(r.fast > 0, c.fast) << c.source[0].first;
        EXPECT_EQ(r.clip > 0, !c.fast) << c.source[0].first;
    }
    // Switched off: always the clipping form.
    const ZIntVector sp = pts(cases[0].source);
    // Uses the first case, which qualifies for the fast path, so the switch is the only possible
    // reason for the clipping calls.
    CountingRenderer off(&dst, &mip, sp.inq_data(), dp.inq_data(), 3);
    off.fast_path_enabled = false;
    off.set_clip(&src);
    off.render_triangle(0, 1, 2, 0, 1, 2);
    EXPECT_EQ(off.fast, 0);
    EXPECT_GT(off.clip, 0);
}

// The formats are given separately so that the depth-converting renderers can be covered too.
struct FastCase
{
    zpixelformat_t dest, source;
    int flags;
    bool levels;
};

class WarpFastPath : public ::testing::TestWithParam<FastCase>
{
};

// Draws the same mesh with the fast path allowed and forbidden and expects identical pixels, so
// the fast path may be a matter of speed only.
TEST_P(WarpFastPath, GivesTheSamePixelsAsTheClippingPath)
{
    const FastCase& c = GetParam();
    const int W = 150, H = 110;
    ZGeneralPixelMap src(W, H, c.source);
    fill_random(src, 25);
    ZMipMap mip(&src, c.levels, false);
    // Destinations larger and smaller than the source, so that triangles are
    // enlarged and shrunk (level choice); the border triangles reach the
    // source's sides.
    for (int dw : {190, 68}) {
        const int dh = dw == 190 ? 130 : 48;
        Mesh mesh = grid_mesh(dw, dh, 12, 9, 26, 0.4);
        Points source_points;
        for (auto const& q : mesh.points)
            source_points.push_back({q.first * W / dw + 0.37 * std::sin(q.second),
                                     q.second * H / dh + 0.41 * std::cos(q.first)});
        const ZIntVector dp = pts(mesh.points);
        const ZIntVector sp = pts(source_points);
        ZGeneralPixelMap fast(dw, dh, c.dest), slow(dw, dh, c.dest), before(dw, dh, c.dest);
        // All three maps get the same seed and so start out identical. This matters for renderers
        // that blend, since their result depends on what the destination held.
        fill_random(fast, 27);
        fill_random(slow, 27);
        fill_random(before, 27);
        fast.set_flags(c.flags);
        slow.set_flags(c.flags);
        // The last argument allows or forbids the fast path and is the only difference between the
        // two calls.
        zwarp::warp(&fast, &mip, sp, dp, mesh.triangles, 3, nullptr, true);
        zwarp::warp(&slow, &mip, sp, dp, mesh.triangles, 3, nullptr, false);
        EXPECT_EQ(count_differences(fast, slow), 0) << "destination width " << dw;
        // Rules out agreement between two warps that drew next to nothing: for the 190 x 130
        // destination more than 12350 pixels must have changed.
        EXPECT_GT(count_differences(fast, before), dw * dh / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, WarpFastPath,
    ::testing::Values(FastCase{zpf_y8, zpf_y8, 0, false}, FastCase{zpf_y8, zpf_y8, 1, true},
                      FastCase{zpf_y16, zpf_y16, 1, false}, FastCase{zpf_y16, zpf_y16, 0, true},
                      FastCase{zpf_y16, zpf_y8, 1, false}, FastCase{zpf_y8, zpf_y16, 1, true},
                      FastCase{zpf_rgb16, zpf_rgb16, 1, false},
                      FastCase{zpf_bgra8, zpf_bgra8, 0, false},
                      FastCase{zpf_bgra8, zpf_bgra8, 1, false},
                      FastCase{zpf_bgra8, zpf_bgra8, 1, true},
                      FastCase{zpf_bgra8, zpf_bgra8, 17, false},
                      FastCase{zpf_bgra8, zpf_bgra8, 5, true},
                      FastCase{zpf_bgra8, zpf_bgra8, 9, false},
                      FastCase{zpf_bgra8, zpf_bgra16, 1, false},
                      FastCase{zpf_bgra8, zpf_bgra16, 9, true},
                      FastCase{zpf_bgra16, zpf_bgra16, 0, false},
                      FastCase{zpf_bgra16, zpf_bgra16, 1, true},
                      FastCase{zpf_bgra16, zpf_bgra16, 17, false},
                      FastCase{zpf_bgra16, zpf_bgra16, 5, false},
                      FastCase{zpf_bgra16, zpf_bgra16, 9, true},
                      FastCase{zpf_bgra16, zpf_bgra8, 1, false},
                      FastCase{zpf_bgra16, zpf_bgra8, 9, false}));

// ---------------------------------------------------------------------------
// Transformed copy
// ---------------------------------------------------------------------------

TEST(WarpCopy, IdentityCopiesLevelZero)
{
    for (int flags : {0, 9}) {
        ZGeneralPixelMap src(23, 17, zpf_bgra8);
        fill_random(src, 28);
        ZMipMap mip(&src, true, false);
        ZGeneralPixelMap dst(23, 17, zpf_bgra8);
        dst.clear();
        dst.set_flags(flags);
        dst.copy(&mip, ZTransform2());
        EXPECT_EQ(count_differences(dst, src), 0) << flags;
    }
}

// The transform maps source to destination: moving by 10 puts source column x - 10 into column x.
// The first ten columns have no source and keep 201, so a copy does not clear what it leaves
// uncovered.
TEST(WarpCopy, TranslationKeepsTheUncoveredColumns)
{
    ZGeneralPixelMap src(30, 8, zpf_y8);
    fill_random(src, 29);
    ZMipMap mip(&src, false, false);
    ZGeneralPixelMap dst(30, 8, zpf_y8);
    fill_const(dst, 201);
    dst.set_flags(0);
    dst.copy(&mip, ZTransform2(ZVector2(10, 0), 0.0, 1.0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(sample(dst, x, y, 0), x < 10 ? 201u : sample(src, x - 10, y, 0));
}

TEST(WarpCopy, ScaledAndTurnedCopy)
{
    // A half turn with scale 2 about the origin, moved back into view: each
    // source pixel becomes a 2 x 2 block, upside down and mirrored.
    ZGeneralPixelMap src(6, 4, zpf_y8);
    fill_random(src, 30);
    ZMipMap mip(&src, false, false);
    ZGeneralPixelMap dst(12, 8, zpf_y8);
    dst.clear();
    dst.set_flags(0);
    // A source position s lands at (12, 8) - 2 s. Destination column 0 has its centre at 0.5 and
    // so reads (12 - 0.5) / 2 = 5.75, which is source column 5; column 1 reads 5.25 and gets the
    // same one. That is the 5 - x / 2 expected below.
    dst.copy(&mip, ZTransform2(ZVector2(12, 8), 3.141592653589793, 2.0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(sample(dst, x, y, 0), sample(src, 5 - x / 2, 3 - y / 2, 0)) << x << "," << y;
}

// A NaN compares false with everything, so a plain "greater than the limit" test would let it
// through to the integer conversion, where its result is undefined. Both the offset and the angle
// are tried with it, along with a scale that throws the corners far beyond the range.
TEST(WarpCopy, TransformOutsideTheRangeIsReported)
{
    ZGeneralPixelMap src(6, 4, zpf_y8);
    fill_const(src, 1);
    ZMipMap mip(&src, false, false);
    ZGeneralPixelMap dst(6, 4, zpf_y8);
    fill_const(dst, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const ZTransform2& t : {ZTransform2(ZVector2(nan, 0), 0.0, 1.0),
                                 ZTransform2(ZVector2(0, 0), 0.0, 1e9),
                                 ZTransform2(ZVector2(0, 0), nan, 1.0)}) {
        WarnCapture warn;
        dst.copy(&mip, t);
        EXPECT_TRUE(warn.has("Transformed copy beyond the warp's range", "ZGeneralPixelMap_warp",
                             1302));
        EXPECT_EQ(sample(dst, 1, 1, 0), 2u);
    }
    // A null pyramid leaves the destination alone too; the cast selects the overload.
    dst.copy(static_cast<ZMipMap*>(nullptr), ZTransform2());
    EXPECT_EQ(sample(dst, 1, 1, 0), 2u);
}

// Runs each warp twice with the same content, once in packed maps and once in maps with an odd row
// stride, and expects equal pictures. Code that read 16-bit samples through an aligned pointer or
// assumed tightly packed rows would give different results or fault here.
TEST(Warp, WrappedMapsWithOddStridesWarpLikePackedOnes)
{
    // 16-bit samples in rows that start at odd addresses.
    for (zpixelformat_t f : {zpf_y16, zpf_bgra16}) {
        for (int flags : {0, 1, 5, 9, 17}) {
            ZGeneralPixelMap packed_src(19, 13, f);
            fill_random(packed_src, 40);
            // Declared ahead of the maps made from them, so they are destroyed after those maps.
            std::vector<unsigned char> src_store, dst_store;
            ZGeneralPixelMap src = imgtest::make_strided(f, imgtest::picture(packed_src), src_store, 7);
            ZGeneralPixelMap packed_dst(17, 15, f);
            fill_random(packed_dst, 41);
            ZGeneralPixelMap dst = imgtest::make_strided(f, imgtest::picture(packed_dst), dst_store, 3);
            // Checks that the padding really produced an odd stride; with an even one the test
            // would no longer reach misaligned samples.
            ASSERT_EQ(src.bytes_per_row % 2, 1);
            packed_dst.set_flags(flags);
            dst.set_flags(flags);
            Mesh mesh = grid_mesh(17, 15, 4, 4, 42);
            const ZIntVector dp = pts(mesh.points);
            const ZIntVector sp = pts(displaced(mesh.points, 1.5, 17, 15));
            ZMipMap packed_mip(&packed_src, true, false);
            ZMipMap mip(&src, true, false);
            packed_dst.warp(&packed_mip, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);
            dst.warp(&mip, sp, dp, mesh.triangles, ZGeneralPixelMap::zwinding_all);
            EXPECT_TRUE(imgtest::matches(dst, imgtest::picture(packed_dst))) << int(f) << " " << flags;
            // Building level 1 also reads the oddly aligned rows, so the averages are compared
            // separately from the warp, which may not have used that level.
            EXPECT_TRUE(imgtest::matches(*mip.inq_pixmap(1), imgtest::picture(*packed_mip.inq_pixmap(1))));
        }
    }
}

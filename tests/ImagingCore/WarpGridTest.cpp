/*
 * Checks WarpGrid::calc and SwatchModel::apply_warp_grid against a Python reference script, and
 * against properties that need no script. Seeded random swatches go through calc, which leaves
 * lattice nodes and gains in the grid. One test compares these with the script's; the pixel tests
 * send the finished grid and a picture to the script and compare samples. Requests are flat byte
 * buffers that open with a mode number, 0 for the lattice and 1 for pixels, so the field order
 * here must agree with the order the script reads.
 */
#include "ImagingCore/SwatchModel.h"
#include "ImagingCore/WarpGrid.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using imagingtest::append_i32;
using imagingtest::bytes_of;
using imagingtest::draw_picture;

const char* const reference_script = "tests/ImagingCore/warp_grid_reference.py";

// Appends n shorts as 2 * n raw bytes in the machine's own byte order. The lattice test copies the
// reply back into shorts in the same way, so both directions share that order.
void append_i16(std::vector<unsigned char>* out, const short* v, int n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(v);
    out->insert(out->end(), b, b + 2 * n);
}

// Draws n * comps values in index order, with lo and hi both possible. The same rng state gives
// the same swatches again, which lets two tests build matching data.
ZShortVectorN random_swatches(std::mt19937& rng, int n, int comps, int lo, int hi)
{
    ZShortVectorN v(n * comps);
    std::uniform_int_distribution<int> d(lo, hi);
    for (int i = 0; i < n * comps; ++i)
        v[i] = static_cast<short>(d(rng));
    return v;
}

// New swatches near the old ones: each value moved by up to spread, limited
// to 0..255; a fourth component, when asked, an alpha factor 0..255.
ZShortVectorN moved(std::mt19937& rng, const ZShortVectorN& old_swatches, int comps, int shift, int spread,
                    bool invert)
{
    // The count comes from the old list at three values a swatch, while the result has comps
    // values a swatch. With comps 4, swatch 2 is read from index 6 on and written from index 8 on.
    const int n = old_swatches.inq_size() / 3;
    ZShortVectorN v(n * comps);
    std::uniform_int_distribution<int> d(-spread, spread), alpha(0, 255);
    for (int s = 0; s < n; ++s) {
        for (int h = 0; h < 3; ++h)
            v[s * comps + h] = static_cast<short>(std::clamp(old_swatches[3 * s + h] + shift + d(rng), 0, 255));
        // Inverting after the clamp keeps the result in 0..255: an old level of 200 moved by 3
        // becomes 203 and then 52.
        if (invert)
            for (int h = 0; h < 3; ++h)
                v[s * comps + h] = static_cast<short>(255 - v[s * comps + h]);
        // The factor is drawn after the three levels of its swatch; another order of draws would
        // change the data behind a seed.
        if (comps == 4)
            v[s * comps + 3] = static_cast<short>(alpha(rng));
    }
    return v;
}

// The recipe for one set of swatches: random old levels, moved by shift and spread, then inverted
// on request. comps describes the new swatches, 3 for colour alone or 4 with an alpha factor; the
// old ones have three values in either case.
struct GridCase
{
    const char* name;
    int swatches;
    int comps;
    int shift;   // added to every old level
    int spread;  // random change on top
    bool invert = false;  // new levels are 255 - old ones: outputs fall, the repair works
};

// Some tests pick rows by index: the mask test takes row 0 and needs three components there, since
// it expects alpha to stay, and the test of unfit maps takes row 2. Add new rows at the end.
const GridCase grid_cases[] = {
    {"small changes, repaired", 40, 3, 0, 25},
    {"darker, repaired", 64, 3, -30, 10},
    {"brighter, gained", 30, 3, 60, 10},
    {"strong noise, repaired", 128, 3, 0, 120},
    {"alpha factor", 24, 4, 5, 20},
    {"one swatch", 1, 3, 10, 0},
    {"inverted, repaired", 60, 3, 0, 5, true},
};

// Builds swatches by the recipe and runs calc on them. The old range is narrowed on the side the
// shift heads for, which keeps the darker and brighter rows clear of the clamp: 40 - 30 - 10 = 0
// and 180 + 60 + 10 = 250.
std::unique_ptr<WarpGrid> make_grid(const GridCase& c, unsigned seed, ZShortVectorN* new_out, ZShortVectorN* old_out)
{
    std::mt19937 rng(seed);
    *old_out = random_swatches(rng, c.swatches, 3, c.shift < 0 ? 40 : 0, c.shift > 0 ? 180 : 255);
    *new_out = moved(rng, *old_out, c.comps, c.shift, c.spread, c.invert);
    auto grid = std::make_unique<WarpGrid>(c.comps);
    // The new swatches come first. Both arguments have the same type, so swapping them would still
    // compile.
    grid->calc(*new_out, *old_out);
    return grid;
}

// Holds calc to the script's integers exactly, with no tolerance on nodes or gains.
TEST(WarpGrid, LatticeAndGainsMatchNumpy)
{
    for (const GridCase& c : grid_cases) {
        SCOPED_TRACE(c.name);
        ZShortVectorN fresh, old_swatches;
        std::mt19937 rng(7);
        old_swatches = random_swatches(rng, c.swatches, 3, c.shift < 0 ? 40 : 0, c.shift > 0 ? 180 : 255);
        fresh = moved(rng, old_swatches, c.comps, c.shift, c.spread, c.invert);
        WarpGrid grid(c.comps);
        grid.calc(fresh, old_swatches);

        std::vector<unsigned char> in;
        // The lattice request: mode 0, swatch count, component count, then the new swatches before
        // the old ones.
        append_i32(&in, 0);
        append_i32(&in, c.swatches);
        append_i32(&in, c.comps);
        append_i16(&in, fresh.inq_data(), fresh.inq_size());
        append_i16(&in, old_swatches.inq_data(), old_swatches.inq_size());
        std::string error;
        const std::vector<unsigned char> ref = imagingtest::run_reference(reference_script, in, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        const int no_values = WarpGrid::no_nodes * c.comps;
        // The reply is two bytes for each node value, followed by the three gains. The memcpy
        // below copies ref.size() bytes into a buffer of just this size, so the check has to come
        // first.
        ASSERT_EQ(ref.size(), static_cast<size_t>(2 * (no_values + 3)));
        std::vector<short> expected(static_cast<size_t>(no_values + 3));
        std::memcpy(expected.data(), ref.data(), ref.size());
        for (int h = 0; h < 3; ++h)
            EXPECT_EQ(grid.inq_gain()[h], expected[static_cast<size_t>(no_values + h)]) << "gain " << h;
        int differing = 0;
        // The counter moves on each mismatch, but a message is added for the first five alone, so
        // a broken lattice doesn't flood the log.
        for (int i = 0; i < no_values; ++i)
            if (grid.inq_nodes()[i] != expected[static_cast<size_t>(i)] && differing++ < 5)
                ADD_FAILURE() << "node value " << i << ": " << grid.inq_nodes()[i] << " against "
                              << expected[static_cast<size_t>(i)];
        EXPECT_EQ(differing, 0);
    }
}

// Equal lists ask for no change. Nodes hold offsets, not levels, so the identity is zero
// throughout.
TEST(WarpGrid, EqualSwatchesGiveTheIdentity)
{
    std::mt19937 rng(3);
    const ZShortVectorN s = random_swatches(rng, 50, 3, 0, 255);
    WarpGrid grid(3);
    grid.calc(s, s);
    EXPECT_FALSE(grid.is_gained());
    for (int i = 0; i < WarpGrid::no_nodes * 3; ++i)
        ASSERT_EQ(grid.inq_nodes()[i], 0) << i;

    ZGeneralPixelMap picture(21, 13, zpf_bgra8);
    draw_picture(&picture, 5);
    const std::vector<unsigned char> before = bytes_of(picture);
    // Source and destination are the same map, and the comparison takes in alpha, so not even a
    // rounding step of 1 may creep in.
    SwatchModel::apply_warp_grid(&picture, &picture, nullptr, &grid, true);
    EXPECT_EQ(bytes_of(picture), before);
}

// Ten grey swatches go from 60 to 124, a little more than double. The three components get equal
// input, so they must end with equal gains.
TEST(WarpGrid, TwiceAsBrightIsGainedBy384)
{
    ZShortVectorN old_swatches(30), fresh(30);
    old_swatches.fill(60);
    fresh.fill(124);
    WarpGrid grid(3);
    grid.calc(fresh, old_swatches);
    EXPECT_TRUE(grid.is_gained());
    for (int h = 0; h < 3; ++h)
        EXPECT_EQ(grid.inq_gain()[h], 384);
}

// Reuses one grid for three calls of calc. The first must leave a gain behind, or the later checks
// would not show that too short a list resets the earlier state.
TEST(WarpGrid, TooFewSwatchesLeaveTheIdentity)
{
    WarpGrid grid(3);
    ZShortVectorN old_swatches(30), fresh(30);
    old_swatches.fill(10);
    fresh.fill(200);
    grid.calc(fresh, old_swatches);
    ASSERT_TRUE(grid.is_gained());
    grid.calc(ZShortVectorN(), ZShortVectorN());
    EXPECT_FALSE(grid.is_gained());
    EXPECT_EQ(grid.inq_node(8, 8, 8, 0), 0);
    // The old list is cut short while the new one keeps its thirty values, so the lengths differ
    // here as well.
    grid.calc(fresh, ZShortVectorN(old_swatches, 0, 9));
    EXPECT_FALSE(grid.is_gained());
    EXPECT_EQ(grid.inq_node(16, 16, 16, 2), 0);
}

// Asks the script to warp the picture with this grid's own nodes and gains. An error in calc
// therefore can't hide or cause a difference in the pixel tests; they judge the application of the
// grid alone.
std::vector<unsigned char> pixel_reference(const WarpGrid& grid, const ZGeneralPixelMap& picture, std::string* error)
{
    const bool wide = picture.inq_pixelformat() == zpf_bgra16;
    std::vector<unsigned char> in;
    append_i32(&in, 1);
    append_i32(&in, grid.inq_no_components());
    append_i32(&in, wide ? 1 : 0);
    append_i32(&in, picture.inq_width());
    append_i32(&in, picture.inq_height());
    append_i16(&in, grid.inq_nodes(), WarpGrid::no_nodes * grid.inq_no_components());
    append_i16(&in, grid.inq_gain(), 3);
    const std::vector<unsigned char> px = bytes_of(picture);
    in.insert(in.end(), px.begin(), px.end());
    return imagingtest::run_reference(reference_script, in, error);
}

// The index counts samples, not bytes: in a 16-bit buffer sample 5 lies in bytes 10 and 11. The
// memcpy avoids reading a 16-bit value through a byte pointer.
int sample(const std::vector<unsigned char>& bytes, bool wide, size_t i)
{
    if (!wide)
        return bytes[i];
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    return v;
}

// Runs the rows of grid_cases at both depths, into a separate map and in place, without a mask.
TEST(WarpGrid, KernelsMatchTrilinearInterpolation)
{
    for (const GridCase& c : grid_cases)
        for (const bool wide : {false, true})
            for (const bool in_place : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (wide ? ", 16 bit" : ", 8 bit") + (in_place ? ", in place" : ""));
                ZShortVectorN fresh, old_swatches;
                const std::unique_ptr<WarpGrid> made = make_grid(c, 11, &fresh, &old_swatches);
        const WarpGrid& grid = *made;
                ZGeneralPixelMap picture(29, 19, wide ? zpf_bgra16 : zpf_bgra8);
                draw_picture(&picture, 17);
                // Corners of the level range land on the last lattice cell.
                std::memset(picture.inq_row(0), 0xff, static_cast<size_t>(2 * picture.inq_bytes_per_pixel()));
                std::string error;
                // The reference must be taken before the grid is applied, because in place the
                // call overwrites the picture.
                const std::vector<unsigned char> ref = pixel_reference(grid, picture, &error);
                KYTEST_REQUIRE(!ref.empty(), error);

                // The destination is larger than the source and holds a different picture, so
                // samples that should stay as they were can be told from written ones.
                ZGeneralPixelMap dest(picture.inq_width() + 3, picture.inq_height() + 2, picture.inq_pixelformat());
                draw_picture(&dest, 23);
                ZGeneralPixelMap* target = in_place ? &picture : &dest;
                const ZGeneralPixelMap before_dest(*target);
                SwatchModel::apply_warp_grid(&picture, target, nullptr, &grid, false);

                // One 8-bit step, which at 16 bits is 65535 / 255 = 257.
                const int tol = wide ? 257 : 1;
                const std::vector<unsigned char> got = bytes_of(*target), old_dest = bytes_of(before_dest);
                const size_t row = static_cast<size_t>(target->inq_width()) * 4;
                int bad = 0;
                for (int y = 0; y < picture.inq_height(); ++y)
                    for (int x = 0; x < picture.inq_width(); ++x)
                        for (int h = 0; h < 4; ++h) {
                            // The two buffers have different strides when the destination is
                            // wider. For pixel (2, 1) with widths 32 and 29, gi starts at 128 + 8
                            // = 136 and ri at (29 + 2) * 4 = 124.
                            const size_t gi = y * row + 4 * static_cast<size_t>(x) + h;
                            const size_t ri = (static_cast<size_t>(y) * picture.inq_width() + x) * 4 + h;
                            const int g = sample(got, wide, gi);
                            // Colour is expected from the reference. Alpha is too when the grid
                            // has a fourth component; otherwise it must still be the target's old
                            // value.
                            const int e = h < 3 || c.comps == 4 ? sample(ref, wide, ri) : sample(old_dest, wide, gi);
                            // The alpha factor multiplies the destination's alpha.
                            const int tol_h = h == 3 && c.comps == 4 && !in_place ? -1 : (h == 3 ? 0 : tol);
                            if (tol_h >= 0 && std::abs(g - e) > tol_h && bad++ < 5)
                                ADD_FAILURE() << "pixel " << x << "," << y << " sample " << h << ": " << g
                                              << " against " << e;
                        }
                EXPECT_EQ(bad, 0);
                // Outside the source's area the destination is left alone.
                if (!in_place) {
                    // Covers the three columns to the right of the source, on all rows of the
                    // destination.
                    for (int y = 0; y < dest.inq_height(); ++y)
                        for (int x = picture.inq_width(); x < dest.inq_width(); ++x)
                            ASSERT_EQ(sample(got, wide, y * row + 4 * static_cast<size_t>(x)),
                                      sample(old_dest, wide, y * row + 4 * static_cast<size_t>(x)));
                }
            }
}

// Compares masked output with a blend worked out here from the source and the script's unmasked
// result.
TEST(WarpGrid, MaskChoosesAndBlends)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bit" : "8 bit");
        ZShortVectorN fresh, old_swatches;
        const std::unique_ptr<WarpGrid> made = make_grid(grid_cases[0], 5, &fresh, &old_swatches);
        const WarpGrid& grid = *made;
        ZGeneralPixelMap picture(16, 9, wide ? zpf_bgra16 : zpf_bgra8);
        draw_picture(&picture, 9);
        ZGeneralPixelMap mask(16, 9, wide ? zpf_y16 : zpf_y8);
        const int full = wide ? 65535 : 255;
        std::mt19937 rng(2);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x) {
                // Columns 0 to 3 are fully off and 4 to 7 fully on, so both ends of the range are
                // sure to occur; the rest are random.
                const int m = x < 4 ? 0 : x < 8 ? full : static_cast<int>(rng() % static_cast<unsigned>(full + 1));
                if (wide)
                    mask.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(m);
                else
                    mask.inq_row(y)[x] = static_cast<unsigned char>(m);
            }
        std::string error;
        const std::vector<unsigned char> ref = pixel_reference(grid, picture, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        const std::vector<unsigned char> src = bytes_of(picture);

        for (const bool blend : {true, false}) {
            ZGeneralPixelMap dest(16, 9, picture.inq_pixelformat());
            draw_picture(&dest, 31);
            const std::vector<unsigned char> old_dest = bytes_of(dest);
            SwatchModel::apply_warp_grid(&picture, &dest, &mask, &grid, blend);
            const std::vector<unsigned char> got = bytes_of(dest);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int m = wide ? mask.inq_row_as<std::uint16_t>(y)[x] : mask.inq_row(y)[x];
                    const size_t i = (static_cast<size_t>(y) * 16 + x) * 4;
                    for (int h = 0; h < 3; ++h) {
                        // At 16 bits a product reaches 65535 * 65535, which overflows a 32-bit
                        // int, hence long long.
                        const long long v = sample(src, wide, i + h), r = sample(ref, wide, i + h);
                        long long e;
                        // Mask 0 expects the source's colour, not the destination's old one, and
                        // exactly. Without blend, a nonzero mask of any strength takes the full
                        // warped value. With blend, the shift divides by 256 rather than 255: a
                        // full 8-bit mask turns 200 into 51000 >> 8 = 199, within the tolerance of
                        // 1.
                        if (m == 0)
                            e = v;
                        else if (!blend)
                            e = r;
                        else
                            e = wide ? (r * m + v * (65535 - m)) >> 16 : (v * (255 - m) + r * m) >> 8;
                        ASSERT_LE(std::abs(sample(got, wide, i + h) - e), m == 0 ? 0 : (wide ? 257 : 1))
                            << x << "," << y << " blend " << blend;
                    }
                    ASSERT_EQ(sample(got, wide, i + 3), sample(old_dest, wide, i + 3)) << "alpha is not written";
                }
        }
    }
}

// The mask is 0 everywhere, yet alpha must still follow the factor. The colours of the ten grey
// swatches, 10 to 190, stay equal, so the factor is the one change asked for.
TEST(WarpGrid, AlphaFactorIgnoresTheMask)
{
    for (const int factor : {255, 0}) {
        ZShortVectorN old_swatches(3 * 10), fresh(4 * 10);
        for (int s = 0; s < 10; ++s)
            for (int h = 0; h < 3; ++h) {
                old_swatches[3 * s + h] = static_cast<short>(20 * s + 10);
                fresh[4 * s + h] = static_cast<short>(20 * s + 10);
                fresh[4 * s + 3] = static_cast<short>(factor);
            }
        WarpGrid grid(4);
        grid.calc(fresh, old_swatches);
        ZGeneralPixelMap picture(12, 8, zpf_bgra8);
        draw_picture(&picture, 4);
        ZGeneralPixelMap mask(12, 8, zpf_y8);
        mask.fill(0);
        const ZGeneralPixelMap before(picture);
        SwatchModel::apply_warp_grid(&picture, &picture, &mask, &grid, true);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                // For factor 255 the allowed distance grows with the old alpha, for example 51 at
                // 200; for factor 0 the result must be exactly 0.
                const int a = before.inq_row(y)[4 * x + 3];
                // The mean offset of the far nodes counts the factors too,
                // so the factor is near, not at, the one asked.
                ASSERT_NEAR(picture.inq_row(y)[4 * x + 3], factor == 255 ? a : 0, factor == 255 ? a / 4 + 1 : 0)
                    << x << "," << y;
            }
    }
}

// Each case breaks one condition on the maps, and the destination must keep its bytes. One missing
// column is enough for the smaller destination.
TEST(WarpGrid, MapsThatDoNotFitAreLeftAlone)
{
    ZShortVectorN fresh, old_swatches;
    const std::unique_ptr<WarpGrid> made = make_grid(grid_cases[2], 5, &fresh, &old_swatches);
        const WarpGrid& grid = *made;
    ZGeneralPixelMap picture(10, 10, zpf_bgra8), small(9, 10, zpf_bgra8), grey(10, 10, zpf_y8),
        wide(10, 10, zpf_bgra16), small_mask(5, 5, zpf_y8);
    draw_picture(&picture, 1);
    draw_picture(&small, 2);
    draw_picture(&grey, 3);
    draw_picture(&wide, 4);
    struct Case
    {
        const char* name;
        const ZGeneralPixelMap* src;
        ZGeneralPixelMap* dst;
        const ZGeneralPixelMap* mask;
    };
    const Case cases[] = {
        {"smaller destination", &picture, &small, nullptr},
        {"grey source", &grey, &grey, nullptr},
        {"destination of another depth", &picture, &wide, nullptr},
        {"source of another depth", &wide, &picture, nullptr},
        {"mask too small", &picture, &picture, &small_mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> before = bytes_of(*c.dst);
        SwatchModel::apply_warp_grid(c.src, c.dst, c.mask, &grid, true);
        EXPECT_EQ(bytes_of(*c.dst), before);
    }
    // Nothing is compared after these two: they pass when the calls return with a null source and
    // a null grid.
    SwatchModel::apply_warp_grid(nullptr, &picture, nullptr, &grid, true);
    SwatchModel::apply_warp_grid(&picture, &picture, nullptr, nullptr, true);
}

}  // namespace

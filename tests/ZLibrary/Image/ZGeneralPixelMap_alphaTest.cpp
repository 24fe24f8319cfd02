// Alpha samples and content statistics of the general pixel map.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Image/ZF_Pixel.h"
#include "ZLibrary/Image/ZPixelMap.h"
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
using imgtest::rect;

// A map of the format, every pixel (1, 2, 3, alpha).
ZGeneralPixelMap colour_map(zpixelformat_t f, int w, int h, uint64_t alpha)
{
    return make_map(f, filled(w, h, Px{1, 2, 3, alpha}));
}

// Lists the alpha samples row by row from y = 0, x running fastest. Expected vectors must use that
// order, while a Pic literal names its top row, the one with the highest y, first.
std::vector<uint64_t> alphas(ZGeneralPixelMap const& m)
{
    std::vector<uint64_t> out;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            out.push_back(sample(m, x, y, 3));
    return out;
}

// Holds only for maps whose colours were set to 1, 2, 3 as colour_map does. Channels 0, 1, 2 are
// blue, green, red, and alpha is left out, so a test can change alpha and still check that the
// colour stayed.
bool colour_kept(ZGeneralPixelMap const& m)
{
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (sample(m, x, y, 0) != 1 || sample(m, x, y, 1) != 2 || sample(m, x, y, 2) != 3)
                return false;
    return true;
}

::testing::AssertionResult near_pixel(ZF_Pixel const& got, double r, double g, double b, double a,
                                      double eps = 1e-6)
{
    // The tolerance is absolute and applies to each channel on its own. A comparison with a NaN is
    // false, so a NaN in any channel ends in the failure branch, which prints both colours.
    if (std::fabs(got.red - r) <= eps && std::fabs(got.green - g) <= eps &&
        std::fabs(got.blue - b) <= eps && std::fabs(got.alpha - a) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (r " << got.red << ", g " << got.green << ", b "
                                         << got.blue << ", a " << got.alpha << ") expected (" << r
                                         << ", " << g << ", " << b << ", " << a << ")";
}

}  // namespace

// ---- Opacity -------------------------------------------------------------------------

TEST(ZGeneralPixelMapAlpha, IsOpaqueNeedsEveryAlphaBitSet)
{
    // full is the largest sample the format's alpha can hold, with every bit set.
    struct Case
    {
        zpixelformat_t f;
        uint64_t full;
    } cases[] = {{zpf_bgra8, 255},
                 {zpf_bgra16, 65535},
                 {zpf_bgraf, 0xFFFFFFFFull},
                 {zpf_bgrad, 0xFFFFFFFFFFFFFFFFull}};
    for (auto const& c : cases) {
        ZGeneralPixelMap m = colour_map(c.f, 3, 2, c.full);
        EXPECT_TRUE(m.is_opaque()) << c.f;
        // full - 1 clears just the lowest bit, and does so in the last pixel of the 3 x 2 map. A
        // test of the high bits alone, or a scan that stops early, would still answer opaque.
        set_sample(m, 2, 1, 3, c.full - 1);
        EXPECT_FALSE(m.is_opaque()) << c.f;
    }
    // Formats without alpha are opaque; the fourth byte of bgrx8 is no alpha.
    EXPECT_TRUE(make_map(zpf_bgrx8, filled(2, 2, Px{1, 2, 3, 0})).is_opaque());
    EXPECT_TRUE(make_map(zpf_y8, grey({{0, 0}})).is_opaque());
}

TEST(ZGeneralPixelMapAlpha, SetOpaqueOnEightAndSixteenBitsOnly)
{
    // The start value 7 is neither 0 nor full, so both a missing write and a wrong one show up in
    // the result.
    ZGeneralPixelMap a = colour_map(zpf_bgra8, 2, 2, 7);
    a.set_opaque();
    EXPECT_EQ(std::vector<uint64_t>(4, 255), alphas(a));
    EXPECT_TRUE(colour_kept(a));
    ZGeneralPixelMap b = colour_map(zpf_bgra16, 2, 2, 7);
    b.set_opaque();
    EXPECT_EQ(std::vector<uint64_t>(4, 65535), alphas(b));
    EXPECT_TRUE(colour_kept(b));
    // For zpf_bgraf the call leaves the alpha alone: the samples must still be 7 afterwards.
    ZGeneralPixelMap c = colour_map(zpf_bgraf, 2, 2, 7);
    c.set_opaque();
    EXPECT_EQ(std::vector<uint64_t>(4, 7), alphas(c));
}

// One row of the table below: the alpha given as a fraction, and the raw sample it must become in
// that format.
struct AlphaValueCase
{
    zpixelformat_t f;
    // Nominally 0 to 1. The table also passes values outside that range and a NaN.
    double value;
    uint64_t expect;
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter of a
// failing case. Without it the struct would be shown as raw bytes.
void PrintTo(AlphaValueCase const& c, std::ostream* os)
{
    *os << "format " << int(c.f) << " value " << c.value;
}

// Has no state of its own. It exists to carry the AlphaValueCase that GetParam() returns in the
// test body.
class SetAlphaValue : public ::testing::TestWithParam<AlphaValueCase>
{
};

// Runs once per table row, on a map whose rows are followed by padding, so both the value written
// and the bytes that must stay untouched are checked.
TEST_P(SetAlphaValue, WritesEveryAlphaOnTheFormatsScale)
{
    AlphaValueCase const& c = GetParam();
    std::vector<unsigned char> store;
    ZGeneralPixelMap m = make_strided(c.f, filled(3, 2, Px{1, 2, 3, 9}), store);
    m.set_alpha_channel(c.value);
    EXPECT_EQ(std::vector<uint64_t>(6, c.expect), alphas(m));
    EXPECT_TRUE(colour_kept(m));
    // The byte just after the first row's pixels, for zpf_bgra8 at index 3 * 4 = 12. It must still
    // hold the 0xEE filler, so a write that runs over the row's end into the padding is caught.
    EXPECT_EQ(0xEE, store[size_t(m.width * m.bytes_per_pixel)]);
}

// Out-of-range values clamp to 0 or full, and the NaN row expects 0. At 8 and 16 bits an exact
// half goes down: 0.5 * 255 = 127.5 gives 127, while 0.502 * 255 = 128.01 gives 128. At 32 bits it
// goes up: 0.5 * 4294967295 = 2147483647.5 gives 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Table, SetAlphaValue,
    ::testing::Values(AlphaValueCase{zpf_bgra8, 0.5, 127}, AlphaValueCase{zpf_bgra8, 0.502, 128},
                      AlphaValueCase{zpf_bgra8, 1.7, 255}, AlphaValueCase{zpf_bgra8, -1, 0},
                      AlphaValueCase{zpf_bgra8, 0.0, 0}, AlphaValueCase{zpf_bgra8, NAN, 0},
                      AlphaValueCase{zpf_bgra16, 0.5, 32767},
                      AlphaValueCase{zpf_bgra16, 0.25, 16384},  // 16383.75 - 0.5 rounds up
                      AlphaValueCase{zpf_bgra16, 1.0, 65535},
                      AlphaValueCase{zpf_bgraf, 0.5, 2147483648ull},
                      AlphaValueCase{zpf_bgraf, 1.0, 4294967295ull},
                      AlphaValueCase{zpf_bgraf, -0.1, 0},
                      AlphaValueCase{zpf_bgrad, 0.5, 0x8000000000000000ull},
                      AlphaValueCase{zpf_bgrad, 2.0, 0xFFFFFFFFFFFFFFFFull},
                      AlphaValueCase{zpf_bgrad, 0.0, 0}));

TEST(ZGeneralPixelMapAlpha, SetAlphaValueWarnsForFormatsWithoutAlpha)
{
    // The capture has to exist before the call whose warning it is to record.
    WarnCapture w;
    Pic p = grey({{1, 2}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    m.clear_alpha_channel();
    EXPECT_TRUE(matches(m, p));
    EXPECT_TRUE(w.has("ZGeneralPixelMap::clear_alpha_channel() - image type has no alpha channel",
                      "ZGeneralPixelMap", 1096));
}

// ---- Alpha planes --------------------------------------------------------------------

TEST(ZGeneralPixelMapAlpha, AlphaPlaneAtAnOffsetClearsWhatItDoesNotCover)
{
    const int w = 8, h = 3;
    Pic ap;
    // r counts rows from the top, y from the bottom, so y = h - 1 - r. The value at (x, y) is then
    // 100 + 10 * y + x, at most 127, which fits a byte and tells the pixels apart.
    for (int r = 0; r < h; ++r) {
        std::vector<Px> row;
        for (int x = 0; x < w; ++x)
            row.push_back(Px{uint64_t(100 + 10 * (h - 1 - r) + x)});
        ap.push_back(row);
    }
    ZGeneralPixelMap alpha = make_map(zpf_y8, ap);
    // Alpha starts at 255, so the zeros expected in columns 0 to 4 can come only from the call.
    ZGeneralPixelMap m = colour_map(zpf_bgra8, w, h, 255);
    // The offset is where the plane's (0, 0) lands in the map. Column 5 takes plane column 0 and
    // column 7 takes plane column 2; the plane's other five columns fall outside and are dropped.
    m.set_alpha_channel(&alpha, ZIntVector2(5, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(x < 5 ? 0u : uint64_t(100 + 10 * y + (x - 5)), sample(m, x, y, 3))
                << x << "," << y;
    EXPECT_TRUE(colour_kept(m));
}

TEST(ZGeneralPixelMapAlpha, AlphaPlaneWithANegativeOffset)
{
    // Map pixel (x, y) takes plane pixel (x + 1, y + 1). The plane's row y = 1 is {4, 5, 6}, so
    // the map's bottom row becomes 5, 6, 0: its last pixel would need plane column 3, which does
    // not exist.
    ZGeneralPixelMap alpha = make_map(zpf_y8, grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    ZGeneralPixelMap m = colour_map(zpf_bgra8, 3, 3, 255);
    m.set_alpha_channel(&alpha, ZIntVector2(-1, -1));
    // Alpha pixel (1, 1) lands on (0, 0); the top row and right column are
    // not covered.
    EXPECT_TRUE(matches(m, Pic{{Px{1, 2, 3, 0}, Px{1, 2, 3, 0}, Px{1, 2, 3, 0}},
                               {Px{1, 2, 3, 2}, Px{1, 2, 3, 3}, Px{1, 2, 3, 0}},
                               {Px{1, 2, 3, 5}, Px{1, 2, 3, 6}, Px{1, 2, 3, 0}}}));
}

TEST(ZGeneralPixelMapAlpha, AlphaPlaneDepthConversions)
{
    // Going from 16 to 8 bits keeps the high byte and does not round: 0x12FF becomes 0x12, not
    // 0x13.
    ZGeneralPixelMap a16 = make_map(zpf_y16, grey({{0x12FF, 0xFF00}}));
    ZGeneralPixelMap m8 = colour_map(zpf_bgra8, 2, 1, 9);
    m8.set_alpha_channel(&a16);
    EXPECT_EQ((std::vector<uint64_t>{0x12, 0xFF}), alphas(m8));

    // Going from 8 to 16 bits repeats the byte, a multiplication by 257: 0x80 becomes 0x8080. That
    // way 255 maps to 65535, and an opaque plane stays opaque.
    ZGeneralPixelMap a8 = make_map(zpf_y8, grey({{0x80, 0x01}}));
    ZGeneralPixelMap m16 = colour_map(zpf_bgra16, 2, 1, 9);
    m16.set_alpha_channel(&a8);
    EXPECT_EQ((std::vector<uint64_t>{0x8080, 0x0101}), alphas(m16));
    // Equal depths copy the sample unchanged, low byte included. The plane replaces the alpha left
    // by the call before and does not combine with it.
    m16.set_alpha_channel(&a16);
    EXPECT_EQ((std::vector<uint64_t>{0x12FF, 0xFF00}), alphas(m16));
}

TEST(ZGeneralPixelMapAlpha, AlphaPlaneOfTheWrongTypeWarns)
{
    WarnCapture w;
    // The plane's alpha is 50 and the target's 200, so a copy made in spite of the warning would
    // be seen.
    ZGeneralPixelMap a = colour_map(zpf_bgra8, 2, 2, 50);
    ZGeneralPixelMap m = colour_map(zpf_bgra8, 2, 2, 200);
    m.set_alpha_channel(&a, ZIntVector2(0, 0));
    EXPECT_EQ(std::vector<uint64_t>(4, 200), alphas(m));
    EXPECT_TRUE(w.has("ZGeneralPixelMap::set_alpha_channel() - alpha image wrong type",
                      "ZGeneralPixelMap", 1027));
    ZGeneralPixelMap m16 = colour_map(zpf_bgra16, 2, 2, 200);
    m16.set_alpha_channel(&a);
    EXPECT_EQ(std::vector<uint64_t>(4, 200), alphas(m16));
    EXPECT_TRUE(w.has("ZGeneralPixelMap::set_alpha_channel() - alpha image wrong type",
                      "ZGeneralPixelMap", 1059));
    // One warning for each rejected call, and no others.
    EXPECT_EQ(2, w.count());
}

TEST(ZGeneralPixelMapAlpha, CloneAlpha)
{
    ZGeneralPixelMap m = make_map(zpf_bgra8, Pic{{Px{1, 2, 3, 40}, Px{1, 2, 3, 50}}});
    // The caller owns the returned map, and the unique_ptr deletes it at the end of the test.
    std::unique_ptr<ZGeneralPixelMap> a(m.clone_alpha());
    ASSERT_TRUE(a);
    EXPECT_EQ(zpf_y8, a->pixelformat);
    EXPECT_TRUE(a->inq_owns_data());
    EXPECT_TRUE(matches(*a, grey({{40, 50}})));

    std::vector<unsigned char> store;
    // Two rows of one pixel with padding between them: 60000 and 4000 come out right only if the
    // source is stepped by its row stride, not by its width.
    ZGeneralPixelMap m16 = make_strided(zpf_bgra16, Pic{{Px{1, 2, 3, 4000}}, {Px{1, 2, 3, 60000}}}, store);
    std::unique_ptr<ZGeneralPixelMap> a16(m16.clone_alpha());
    ASSERT_TRUE(a16);
    EXPECT_EQ(zpf_y16, a16->pixelformat);
    EXPECT_TRUE(matches(*a16, grey({{4000}, {60000}})));

    // zpf_bgraf does have alpha, yet no clone is made for it. A caller has to expect null for more
    // than the formats without alpha.
    EXPECT_EQ(nullptr, make_map(zpf_bgrx8, filled(1, 1, Px{1, 2, 3, 4})).clone_alpha());
    EXPECT_EQ(nullptr, make_map(zpf_bgraf, filled(1, 1, Px{1, 2, 3, 4})).clone_alpha());
}

TEST(ZGeneralPixelMapAlpha, PremultiplyTruncates)
{
    // The division is by 255 with the fraction dropped: 200 * 128 / 255 = 100.4 gives 100. Full
    // alpha must change nothing; a shift by 8 in place of the division would turn 255 into 254.
    // Zero alpha clears the colour, and alpha itself is not altered.
    ZGeneralPixelMap m = make_map(zpf_bgra8, Pic{{Px{200, 100, 50, 128}, Px{255, 1, 254, 255}, Px{9, 9, 9, 0}}});
    m.premultiply_alpha();
    EXPECT_TRUE(matches(m, Pic{{Px{100, 50, 25, 128}, Px{255, 1, 254, 255}, Px{0, 0, 0, 0}}}));
    ZGeneralPixelMap m16 = make_map(zpf_bgra16, Pic{{Px{65535, 40000, 3, 32768}}});
    m16.premultiply_alpha();
    // 40000 * 32768 / 65535 = 20000.3; 3 * 32768 / 65535 = 1.5.
    EXPECT_TRUE(matches(m16, Pic{{Px{32768, 20000, 1, 32768}}}));
    // A format without alpha passes through unchanged.
    Pic g = grey({{200}});
    ZGeneralPixelMap y = make_map(zpf_y8, g);
    y.premultiply_alpha();
    EXPECT_TRUE(matches(y, g));
}

TEST(ZGeneralPixelMapAlpha, CopiesFromTheOlderMap)
{
    ZPixelMapAttrs attrs;
    attrs.width = 2;
    attrs.height = 2;
    attrs.colour = true;
    ZPixelMap old(attrs);
    // The bytes run 0 to 7 in row 0 and 10 to 17 in row 1, all different, so swapped rows, pixels
    // or channels cannot go unnoticed.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                old.inq_row(y)[4 * x + c] = (unsigned char)(10 * y + 4 * x + c);
    ZGeneralPixelMap m = colour_map(zpf_bgra8, 2, 2, 9);
    m.copy_from(old);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(uint64_t(10 * y + 4 * x + c), sample(m, x, y, c));

    ZGeneralPixelMap n = colour_map(zpf_bgra8, 2, 2, 9);
    // Channel 0 of each older pixel becomes the alpha: 10 * y + 4 * x gives 0, 4, 10, 14.
    n.copy_alpha_from_blue(old);
    EXPECT_TRUE(colour_kept(n));
    EXPECT_EQ((std::vector<uint64_t>{0, 4, 10, 14}), alphas(n));

    // Another size, or a map that is not zpf_bgra8: nothing.
    ZGeneralPixelMap wide = colour_map(zpf_bgra8, 3, 2, 9);
    wide.copy_from(old);
    wide.copy_alpha_from_blue(old);
    EXPECT_EQ(std::vector<uint64_t>(6, 9), alphas(wide));
    EXPECT_TRUE(colour_kept(wide));

    // A grey older map of the right size is not read as colour.
    WarnCapture w;
    // Only the colour flag changes. The size still matches, so the refusal below comes from the
    // grey format and not from the size check.
    attrs.colour = false;
    ZPixelMap g(attrs);
    ZGeneralPixelMap k = colour_map(zpf_bgra8, 2, 2, 9);
    k.copy_from(g);
    k.copy_alpha_from_blue(g);
    EXPECT_TRUE(colour_kept(k));
    EXPECT_EQ(std::vector<uint64_t>(4, 9), alphas(k));
    // One warning from each of the two calls. The capture was made after the calls on the wide
    // map, so it counts these alone.
    EXPECT_EQ(2, w.count());
}

// ---- Sums and boxes ---------------------------------------------------------------

TEST(ZGeneralPixelMapAlpha, Sum)
{
    // 16-bit samples add just their high byte: 1 + 1 + 0 + 255 = 257. The low byte of 0x01FF is
    // lost.
    EXPECT_EQ(257u, make_map(zpf_y16, grey({{0x0100, 0x01FF}, {0x0000, 0xFF00}})).inq_sum());
    EXPECT_EQ(1u + 2 + 255 + 7, make_map(zpf_y8, grey({{1, 2}, {255, 7}})).inq_sum());
    std::vector<unsigned char> store;
    // The row takes 5 bytes for 3 pixels and its padding is filled with 0x40. A sum of 6 shows
    // that the padding is not added in.
    EXPECT_EQ(6u, make_strided(zpf_y8, grey({{1, 2, 3}}), store, 5, 0x40).inq_sum());
    WarnCapture w;
    // An unsupported format gives 0, the same as a map of zeros; only the warning tells them
    // apart.
    EXPECT_EQ(0u, colour_map(zpf_bgra8, 2, 2, 255).inq_sum());
    EXPECT_TRUE(w.has("Unsupported pixel format", "ZGeneralPixelMap", 1172));
}

TEST(ZGeneralPixelMapAlpha, EdgesOfTheGreyMass)
{
    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap m = make_map(f, filled(12, 14, Px{0}));
        // The 16-bit value has a high byte of 50 and a low byte that is not zero, so both formats
        // must yield the same box.
        const uint64_t v = f == zpf_y8 ? 50 : 50 * 256 + 17;
        set_sample(m, 3, 5, 0, v);
        set_sample(m, 7, 9, 0, v);
        ZIntRect r;
        // A keep of 1 trims nothing. The box is half-open: the last column with mass is 7 and x1
        // is 8, the last row is 9 and y1 is 10.
        m.inq_edges(r, 1.0f);
        EXPECT_FALSE(r.empty_flag) << f;
        EXPECT_EQ(3, r.x0) << f;
        EXPECT_EQ(8, r.x1) << f;
        EXPECT_EQ(5, r.y0) << f;
        EXPECT_EQ(10, r.y1) << f;
    }
    ZGeneralPixelMap zero = make_map(zpf_y8, filled(5, 5, Px{0}));
    // Starts as a real rectangle, so the empty flag checked below must have been set by the call.
    ZIntRect r = rect(1, 1, 2, 2);
    zero.inq_edges(r, 1.0f);
    EXPECT_TRUE(r.empty_flag);
    ZIntRect c = rect(1, 1, 2, 2);
    colour_map(zpf_bgra8, 2, 2, 255).inq_edges(c, 1.0f);
    EXPECT_TRUE(c.empty_flag);
}

TEST(ZGeneralPixelMapAlpha, EdgesCutAShareOfTheMassFromEachSide)
{
    // Ten columns of equal mass 10 (total 100).
    ZGeneralPixelMap m = make_map(zpf_y8, filled(10, 1, Px{10}));
    // S(i) is the mass before column i, here 10 * i, and t is the trimmed share (1 - keep) / 2 of
    // the total. For 0.5, S(2) = 20 is within 25 and S(3) = 30 is not, so left is 2; S(7) = 70 is
    // below 75, so right is 8.
    struct Case
    {
        float keep;
        int left, right;
    } cases[] = {
        // t = 25: left is the last i with S(i) <= 25 (i = 2), right 1 + the
        // last i with S(i) < 75 (i = 7).
        {0.5f, 2, 8},
        // keep 0.6 as a float is a hair above 0.6, so the trim is a hair
        // below 20 and truncates to 19: left 1, right 9.
        {0.6f, 1, 9},
        {1.0f, 0, 10},
    };
    // The single row holds the whole mass, so top and bottom stay 0 and 1 however much is trimmed.
    for (auto const& c : cases) {
        ZIntRect r;
        m.inq_edges(r, c.keep);
        EXPECT_EQ(c.left, r.x0) << c.keep;
        EXPECT_EQ(c.right, r.x1) << c.keep;
        EXPECT_EQ(0, r.y0) << c.keep;
        EXPECT_EQ(1, r.y1) << c.keep;
    }
    // A keep beyond 1 makes t negative: no left or top is assigned and they
    // keep their values; not a number assigns nothing at all.
    ZIntRect r = rect(-7, -8, -9, -10);
    // t = (1 - 3) / 2 * 100 = -100. No S(i) is that low, but each one is below 100 + 100, so the
    // right edge still becomes 1 + 9 = 10.
    m.inq_edges(r, 3.0f);
    EXPECT_EQ(-7, r.x0);
    EXPECT_EQ(-8, r.y0);
    EXPECT_EQ(10, r.x1);
    // Set again because the call before changed the right edge. Every comparison with a NaN is
    // false, so no edge is written.
    r = rect(-7, -8, -9, -10);
    m.inq_edges(r, NAN);
    EXPECT_EQ(rect(-7, -8, -9, -10), r);
}

TEST(ZGeneralPixelMapAlpha, EdgesSampleLargeMaps)
{
    // 2048 wide: only every second column and row is read.
    ZGeneralPixelMap m = make_map(zpf_y8, filled(2048, 4, Px{0}));
    set_sample(m, 101, 2, 0, 200);  // odd column: not read
    set_sample(m, 300, 2, 0, 200);
    ZIntRect r;
    m.inq_edges(r, 1.0f);
    // x1 is one past the column found, not one sampling step past it: 301 and not 302.
    EXPECT_EQ(300, r.x0);
    EXPECT_EQ(301, r.x1);
    // Now the only mass left is in column 101, which is skipped, so a map that is not blank is
    // reported as empty.
    set_sample(m, 300, 2, 0, 0);
    m.inq_edges(r, 1.0f);
    EXPECT_TRUE(r.empty_flag);
}

TEST(ZGeneralPixelMapAlpha, SelectionEdges)
{
    ZGeneralPixelMap m = make_map(zpf_y8, filled(8, 8, Px{0}));
    // None of 1, 254 and 255 counts as an edge: values within one step of unselected or fully
    // selected are ignored.
    set_sample(m, 1, 1, 0, 1);
    set_sample(m, 2, 2, 0, 254);
    set_sample(m, 3, 3, 0, 255);
    ZIntRect r = rect(1, 2, 3, 4);
    m.inq_selection_edges(r);
    EXPECT_TRUE(r.empty_flag);
    // Here the box is inclusive: a single pixel gives x0 == x1 and y0 == y1, where inq_edges would
    // put the right edge one further. Code that uses both must not mix the two conventions.
    set_sample(m, 4, 6, 0, 128);
    m.inq_selection_edges(r);
    EXPECT_FALSE(r.empty_flag);
    EXPECT_EQ(4, r.x0);
    EXPECT_EQ(4, r.x1);
    EXPECT_EQ(6, r.y0);
    EXPECT_EQ(6, r.y1);
    // 2 and 253 are the outermost values that count. With the 128 at (4, 6) they stretch the box
    // to columns 0 to 6 and rows 2 to 7.
    set_sample(m, 6, 2, 0, 2);
    set_sample(m, 0, 7, 0, 253);
    m.inq_selection_edges(r);
    EXPECT_EQ(0, r.x0);
    EXPECT_EQ(6, r.x1);
    EXPECT_EQ(2, r.y0);
    EXPECT_EQ(7, r.y1);

    // At 16 bits the limits are 256 and 65280, that is, high bytes from 1 up to an exact 0xFF00.
    // Those two pixels sit in opposite corners and span the whole box by themselves.
    ZGeneralPixelMap m16 = make_map(zpf_y16, grey({{255, 65281, 256}, {65280, 0, 65535}}));
    m16.inq_selection_edges(r);
    // (2, 1) holds 256 and (0, 0) holds 65280.
    EXPECT_EQ(0, r.x0);
    EXPECT_EQ(2, r.x1);
    EXPECT_EQ(0, r.y0);
    EXPECT_EQ(1, r.y1);
}

TEST(ZGeneralPixelMapAlpha, IsBlack)
{
    // Alpha plays no part: colour with alpha 0 is not black, and zero colour is black at alpha 0
    // and at 255 alike.
    EXPECT_FALSE(colour_map(zpf_bgra8, 2, 2, 0).inq_is_black());
    EXPECT_TRUE(make_map(zpf_bgra8, filled(2, 2, Px{0, 0, 0, 0})).inq_is_black());
    EXPECT_TRUE(make_map(zpf_bgra8, filled(2, 2, Px{0, 0, 0, 255})).inq_is_black());
    // 16-bit samples are judged by their high byte, so 255 still passes as black and 256 is the
    // first value that does not.
    EXPECT_TRUE(make_map(zpf_y16, filled(3, 2, Px{255})).inq_is_black());
    EXPECT_FALSE(make_map(zpf_y16, grey({{255, 256}})).inq_is_black());
    EXPECT_TRUE(make_map(zpf_bgra16, filled(2, 1, Px{255, 255, 255, 65535})).inq_is_black());
    EXPECT_FALSE(make_map(zpf_bgra16, Pic{{Px{255, 256, 0, 0}}}).inq_is_black());
    EXPECT_FALSE(make_map(zpf_y8, grey({{0, 0}, {0, 1}})).inq_is_black());
    // A zpf_bgrx8 map answers true even with 9 in each channel, so true does not prove that its
    // pixels are dark.
    EXPECT_TRUE(make_map(zpf_bgrx8, filled(1, 1, Px{9, 9, 9, 9})).inq_is_black());
}

// ---- Colour summaries --------------------------------------------------------------

TEST(ZGeneralPixelMapAlpha, MeanAndDeviationOfAUniformMap)
{
    // The scale is 1/256, not 1/255: 32, 64 and 128 become exactly 0.125, 0.25 and 0.5.
    ZGeneralPixelMap m = make_map(zpf_bgra8, filled(7, 5, Px{128, 64, 32, 0}));
    ZF_Pixel mean, sd;
    m.inq_mean_sd_colour(nullptr, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0.125, 0.25, 0.5, 1));
    // The tolerance is wider because a square root enlarges small errors: a variance off by 1e-7
    // already gives a deviation of about 3e-4. A rounded variance just below 0 would give a NaN,
    // which the next check rules out by name.
    EXPECT_TRUE(near_pixel(sd, 0, 0, 0, 1, 1e-3));
    EXPECT_FALSE(std::isnan(sd.red) || std::isnan(sd.green) || std::isnan(sd.blue));
}

TEST(ZGeneralPixelMapAlpha, MeanAndDeviationUnderAMask)
{
    // Two counted pixels of blue 0 and 128; the third is masked out.
    ZGeneralPixelMap m = make_map(zpf_bgra8, Pic{{Px{0, 0, 0, 255}, Px{128, 0, 0, 255}, Px{255, 255, 255, 255}}});
    // A pixel counts when its mask is above 128, so 129 is in and 128 is out. Blue 0 and 128
    // average to 64 / 256 = 0.25. The deviation divides by the pixel count n: dividing by n - 1
    // would give 0.354 and not 0.25.
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{129, 255, 128}}));
    ZF_Pixel mean, sd;
    m.inq_mean_sd_colour(&mask, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0, 0, 0.25, 1));
    EXPECT_TRUE(near_pixel(sd, 0, 0, 0.25, 1));

    // 16 bits: high bytes, mask limit 32769.
    ZGeneralPixelMap m16 = make_map(zpf_bgra16, Pic{{Px{0x00FF, 0, 0, 0}, Px{0x80FF, 0, 0, 0}, Px{65535, 65535, 65535, 0}}});
    ZGeneralPixelMap mask16 = make_map(zpf_y16, grey({{32769, 65535, 32768}}));
    m16.inq_mean_sd_colour(&mask16, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0, 0, 0.25, 1));
    EXPECT_TRUE(near_pixel(sd, 0, 0, 0.25, 1));
}

TEST(ZGeneralPixelMapAlpha, MeanAndDeviationNeutralResults)
{
    ZF_Pixel mean, sd;
    ZGeneralPixelMap m = make_map(zpf_bgra8, filled(2, 1, Px{9, 9, 9, 9}));
    // Neither 0 nor 128 passes the mask limit, so no pixel is counted and fixed values come back:
    // 0.5 for the mean and 0.1 for the deviation.
    ZGeneralPixelMap off = make_map(zpf_y8, grey({{0, 128}}));
    m.inq_mean_sd_colour(&off, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0.5, 0.5, 0.5, 1));
    EXPECT_TRUE(near_pixel(sd, 0.1, 0.1, 0.1, 1));
    make_map(zpf_y8, grey({{9}})).inq_mean_sd_colour(nullptr, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0.5, 0.5, 0.5, 1));
    // A mask of another size is reported.
    WarnCapture w;
    // One pixel against the map's two.
    ZGeneralPixelMap small = make_map(zpf_y8, grey({{255}}));
    m.inq_mean_sd_colour(&small, mean, sd);
    EXPECT_TRUE(near_pixel(mean, 0.5, 0.5, 0.5, 1));
    EXPECT_EQ(1, w.count());
}

TEST(ZGeneralPixelMapAlpha, AverageColourReadsSmallMapsWhole)
{
    Pic p;
    // Sums over all 100 pixels. As the colours change with both column and row, an average over
    // part of the map would miss the expected values. The divisor 25600 is 100 pixels times the
    // scale of 256.
    uint64_t sb = 0, sg = 0, sr = 0;
    for (int r = 0; r < 10; ++r) {
        std::vector<Px> row;
        for (int x = 0; x < 10; ++x) {
            Px px{uint64_t(2 * x + r), uint64_t(100 + x), uint64_t(250 - r), 0};
            sb += px[0];
            sg += px[1];
            sr += px[2];
            row.push_back(px);
        }
        p.push_back(row);
    }
    ZGeneralPixelMap m = make_map(zpf_bgra8, p);
    ZF_Pixel a = m.inq_average_colour(nullptr, 0.5);
    EXPECT_TRUE(near_pixel(a, double(float(sr) / 25600.f), double(float(sg) / 25600.f),
                           double(float(sb) / 25600.f), 1));
}

TEST(ZGeneralPixelMapAlpha, AverageColourGreyAndSixteenBits)
{
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{64, 128}}));
    // (64 + 128) / 2 / 256 = 0.375, repeated in red, green and blue.
    EXPECT_TRUE(near_pixel(g.inq_average_colour(nullptr, 0), 0.375, 0.375, 0.375, 1));
    // Only high bytes are used: 0x40FF counts as 0x40, and 64 / 256 is exactly 0.25.
    ZGeneralPixelMap c = make_map(zpf_bgra16, Pic{{Px{0x40FF, 0x8000, 0xFF00, 0}}});
    EXPECT_TRUE(near_pixel(c.inq_average_colour(nullptr, 0), 255.0 / 256, 0.5, 0.25, 1));
    // A 16-bit mask is compared against trunc(65535 * threshold).
    ZGeneralPixelMap c2 = make_map(zpf_bgra16, Pic{{Px{0x4000, 0, 0, 0}, Px{0x8000, 0, 0, 0}}});
    // 65535 * 0.5 truncates to 32767, and a mask sample must be above it: 32767 is out, 32768 is
    // in. Were both counted, blue would be 0.375.
    ZGeneralPixelMap mask = make_map(zpf_y16, grey({{32767, 32768}}));
    EXPECT_TRUE(near_pixel(c2.inq_average_colour(&mask, 0.5), 0, 0, 0.5, 1));
}

TEST(ZGeneralPixelMapAlpha, AverageColourRefinesTheGridUntilEnoughPixelsCount)
{
    // 256 x 256: first grid every 4 pixels. Only 16 pixels off that grid
    // are masked in, so the first passes count nothing and the grid is
    // refined down to every pixel.
    const int n = 256;
    ZGeneralPixelMap m = make_map(zpf_bgra8, filled(n, n, Px{10, 20, 30, 0}));
    ZGeneralPixelMap mask = make_map(zpf_y8, filled(n, n, Px{0}));
    // The coordinates 1 + 4 * i are odd, so a grid from 0 with steps of 4 or 2 misses them and
    // only a step of 1 reaches them. These pixels differ in colour from the rest, so any
    // masked-out pixel counted by mistake would shift the average.
    for (int i = 0; i < 40; ++i) {
        set_sample(mask, 1 + 4 * i, 1 + 4 * i, 0, 255);
        set_sample(m, 1 + 4 * i, 1 + 4 * i, 0, 200);
        set_sample(m, 1 + 4 * i, 1 + 4 * i, 1, 100);
        set_sample(m, 1 + 4 * i, 1 + 4 * i, 2, 50);
    }
    ZF_Pixel a = m.inq_average_colour(&mask, 0.5);
    EXPECT_TRUE(near_pixel(a, 50.0 / 256, 100.0 / 256, 200.0 / 256, 1));
}

TEST(ZGeneralPixelMapAlpha, AverageColourEndsWhenTheGridCannotBeRefined)
{
    // A mask that lets nothing through: the result is (0, 0, 0, 1), and the
    // call returns (no endless repetition of the finest grid).
    ZGeneralPixelMap m = make_map(zpf_bgra8, filled(10, 300, Px{10, 20, 30, 0}));
    ZGeneralPixelMap mask = make_map(zpf_y8, filled(10, 300, Px{0}));
    EXPECT_TRUE(near_pixel(m.inq_average_colour(&mask, 0.5), 0, 0, 0, 1));
    EXPECT_TRUE(near_pixel(make_map(zpf_y16, grey({{9}})).inq_average_colour(nullptr, 0), 0, 0, 0, 1));
}

TEST(ZGeneralPixelMapAlpha, MinMaxColour)
{
    // The channel argument is 0 for blue, 1 for green and 2 for red. Pixels that share the extreme
    // value are averaged in all channels: at green 200 the reds 30 and 50 give 80 / 2 / 256 = 80 /
    // 512.
    ZGeneralPixelMap m = make_map(zpf_bgra8, Pic{{Px{10, 200, 30, 0}, Px{20, 100, 40, 0}, Px{30, 200, 50, 0}},
                                                 {Px{0, 50, 60, 0}, Px{50, 50, 70, 0}, Px{90, 250, 5, 0}}});
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{255, 255, 255}, {255, 255, 0}}));
    // Green maximum 200 at two pixels (the 250 one is masked out).
    EXPECT_TRUE(near_pixel(m.inq_min_max_colour(&mask, 1, true), 80.0 / 512, 400.0 / 512,
                           40.0 / 512, 1));
    // Green minimum 50 at the two bottom pixels left.
    EXPECT_TRUE(near_pixel(m.inq_min_max_colour(&mask, 1, false), 130.0 / 512, 100.0 / 512,
                           50.0 / 512, 1));
    // Without a mask the red minimum is the single 5.
    EXPECT_TRUE(near_pixel(m.inq_min_max_colour(nullptr, 2, false), 5.0 / 256, 250.0 / 256,
                           90.0 / 256, 1));
}

TEST(ZGeneralPixelMapAlpha, MinMaxColourWithNoCountedPixelIsNeutral)
{
    // The mask is 128 throughout, one below the first value that counts. The average over zero
    // pixels must come out as 0, not as 0 / 0.
    ZGeneralPixelMap m = make_map(zpf_bgra8, filled(3, 2, Px{1, 2, 3, 4}));
    ZGeneralPixelMap none = make_map(zpf_y8, filled(3, 2, Px{128}));
    for (bool mx : {false, true}) {
        ZF_Pixel p = m.inq_min_max_colour(&none, 0, mx);
        EXPECT_TRUE(near_pixel(p, 0, 0, 0, 1));
        EXPECT_FALSE(std::isnan(p.red) || std::isnan(p.green) || std::isnan(p.blue));
    }
    EXPECT_TRUE(near_pixel(make_map(zpf_y8, grey({{5}})).inq_min_max_colour(nullptr, 0, true), 0, 0, 0, 1));
}

TEST(ZGeneralPixelMapAlpha, MinMaxColourSixteenBits)
{
    // Unlike the mean and the average, this uses the full 16 bits on a scale of 1/65536. Two
    // pixels share red 65535, so red is 131070 / 131072; high bytes alone would turn the 5 and 7
    // of the last pixel into 0.
    ZGeneralPixelMap m = make_map(zpf_bgra16, Pic{{Px{1000, 2000, 65535, 0}, Px{3000, 4000, 65535, 0}, Px{5, 5, 7, 0}}});
    EXPECT_TRUE(near_pixel(m.inq_min_max_colour(nullptr, 2, true), 131070.0 / 131072,
                           6000.0 / 131072, 4000.0 / 131072, 1));
    // 32768 is out and 32769 is in, which leaves blue 1000 and 5. The minimum is the last pixel
    // alone.
    ZGeneralPixelMap mask = make_map(zpf_y16, grey({{65535, 32768, 32769}}));
    EXPECT_TRUE(near_pixel(m.inq_min_max_colour(&mask, 0, false), 7.0 / 65536, 5.0 / 65536,
                           5.0 / 65536, 1));
}

TEST(ZGeneralPixelMapAlpha, PerChannelMax)
{
    // Each channel takes its own maximum, so the result need not be the colour of any one pixel:
    // green 200 comes from the first, blue 51 and red 102 from the third. The scale is 1/255 here,
    // so 51 gives 0.2 and a full sample gives exactly 1.
    ZGeneralPixelMap m = make_map(zpf_bgra8, Pic{{Px{10, 200, 30, 0}, Px{255, 255, 255, 0}, Px{51, 0, 102, 0}}});
    ZGeneralPixelMap mask = make_map(zpf_y8, grey({{129, 128, 200}}));
    EXPECT_TRUE(near_pixel(m.inq_per_channel_max(&mask), 0.4, 200.0 / 255, 0.2, 1));
    EXPECT_TRUE(near_pixel(m.inq_per_channel_max(nullptr), 1, 1, 1, 1));
    // 13107 / 65535 is 0.2. Red stays 0 because the only red pixel has mask 32768, which does not
    // count.
    ZGeneralPixelMap m16 = make_map(zpf_bgra16, Pic{{Px{13107, 65535, 0, 0}, Px{0, 0, 65535, 0}}});
    ZGeneralPixelMap mask16 = make_map(zpf_y16, grey({{32769, 32768}}));
    EXPECT_TRUE(near_pixel(m16.inq_per_channel_max(&mask16), 0, 1, 0.2, 1));
    EXPECT_TRUE(near_pixel(make_map(zpf_y8, grey({{9}})).inq_per_channel_max(nullptr), 0.5, 0.5, 0.5, 1));
}

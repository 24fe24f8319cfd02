// Palettes: the high-contrast label table keeps its classic entries and its
// filled entries stay far from every other colour (distances by scipy), and
// the list operations' range checks.
#include "HLXVisionLib/Features/VPalette.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

using namespace HLXVisionLib;

TEST(VPalette, Distinguishable256KeepsTheClassicEntries)
{
    const VPalette p = VPalette::distinguishable_256();
    ASSERT_EQ(p.inq_no_colours(), 256u);
    // These 20 indices are the same as the list called fixed in the script below; a change to one
    // needs the same change in the other.
    const struct {
        unsigned int i;
        int r, g, b;
    } listed[] = {{0, 0, 0, 0},         {1, 255, 255, 0},     {2, 28, 230, 255},    {3, 255, 52, 255},
                  {4, 255, 74, 70},     {5, 0, 137, 65},      {6, 0, 111, 166},     {7, 163, 0, 89},
                  {8, 255, 219, 229},   {9, 122, 73, 0},      {10, 0, 0, 166},      {16, 90, 0, 7},
                  {18, 254, 255, 230},  {32, 221, 239, 255},  {64, 52, 54, 45},     {100, 203, 126, 152},
                  {128, 122, 123, 255}, {189, 255, 255, 254}, {254, 60, 62, 110},   {255, 216, 61, 102}};
    for (const auto& e : listed)
        EXPECT_EQ(p.inq(e.i), VRgb(e.r, e.g, e.b)) << e.i;

    // Every colour distinct, and each filled entry at least as far from its
    // nearest other entry as the closest pair of the classic entries is.
    VArray rgb(256, 3);
    // Equal colours collapse into one element of the set, so a size of 256 means that no two
    // entries match.
    std::set<std::tuple<int, int, int>> seen;
    for (unsigned int i = 0; i < 256; ++i) {
        const VRgb c = p.inq(i);
        *rgb.inq_data_ptr(i, 0) = c.inq_r();
        *rgb.inq_data_ptr(i, 1) = c.inq_g();
        *rgb.inq_data_ptr(i, 2) = c.inq_b();
        seen.insert({c.inq_r(), c.inq_g(), c.inq_b()});
    }
    EXPECT_EQ(seen.size(), 256u);
    // Placed after the checks that need no Python, so that those have already run when it is
    // missing.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    // The infinite diagonal keeps a colour's zero distance to itself out of the minima. The first
    // value returned is the smallest distance within the classic entries; the second is the
    // smallest from a filled entry to any other entry, classic or filled.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.spatial.distance import cdist
C = A[0]
D = cdist(C, C)
np.fill_diagonal(D, np.inf)
fixed = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 18, 32, 64, 100, 128, 189, 254, 255]
free = [i for i in range(256) if i not in fixed]
out([D[np.ix_(fixed, fixed)].min(), D[free].min()])
)",
                                                          {rgb});
    ASSERT_TRUE(r.ok) << r.error;
    // Entries 18 (254, 255, 230) and 189 (255, 255, 254) are sqrt(1 + 0 + 576), about 24, apart,
    // so the classic minimum is no larger than that.
    EXPECT_GE(r.rows[0][1], r.rows[0][0]);
    EXPECT_GT(r.rows[0][1], 20.0);
}

TEST(VPalette, ListOperationsAndRangeChecks)
{
    // Created before the palette, so the zero count further down covers all the valid calls.
    visiontest::Messages m;
    VPalette p;
    EXPECT_EQ(p.inq_no_colours(), 0u);
    p.push_back(VRgb(1, 2, 3));
    p.push_back(VRgb(4, 5, 6));
    EXPECT_EQ(p.inq_no_colours(), 2u);
    p[1] = VRgb(7, 8, 9);
    EXPECT_EQ(p.inq(1), VRgb(7, 8, 9));
    EXPECT_TRUE(p.set(0, VRgb(10, 11, 12)));
    // The const reference makes cp[0] use the const operator[], while p[1] above used the one that
    // can be assigned through.
    const VPalette& cp = p;
    EXPECT_EQ(cp[0], VRgb(10, 11, 12));
    EXPECT_EQ(m.count(), 0u);

    // Index 2 equals the number of colours, the first one out of range. set refuses it and does
    // not grow the list; only push_back does that here.
    EXPECT_FALSE(p.set(2, VRgb(255, 255, 255)));
    EXPECT_TRUE(m.has("VPalette::set -- index out of range\n"));
    EXPECT_EQ(p.inq_no_colours(), 2u);
    // Reading out of range gives a default colour and a message instead of failing.
    EXPECT_EQ(cp[5], VRgb());
    const VPalette d = VPalette::distinguishable_256();
    EXPECT_EQ(d.inq(256), VRgb());
    // One message each from set(2), cp[5] and inq(256).
    EXPECT_EQ(m.count(), 3u);
    EXPECT_TRUE(m.has("VPalette::inq -- index out of range\n"));
    // Copies are deep.
    VPalette copy = p;
    copy.set(0, VRgb());
    EXPECT_EQ(p.inq(0), VRgb(10, 11, 12));
}

namespace {

// Lays the palette out as one row per colour with red, green and blue as columns, the form in
// which the numpy scripts index it as A[0].
VArray palette_rows(const VPalette& p)
{
    VArray rgb(p.inq_no_colours(), 3);
    for (unsigned int i = 0; i < p.inq_no_colours(); ++i) {
        const VRgb c = p.inq(i);
        *rgb.inq_data_ptr(i, 0) = c.inq_r();
        *rgb.inq_data_ptr(i, 1) = c.inq_g();
        *rgb.inq_data_ptr(i, 2) = c.inq_b();
    }
    return rgb;
}

// Copies one layer into a matrix of its own, since the legend script takes the three layers as
// separate inputs. The index l is not checked here, so the caller must keep it below the number of
// layers.
VArray layer_of(const VArray& image, unsigned int l)
{
    VArray out(image.inq_no_rows(), image.inq_no_cols());
    for (unsigned int r = 0; r < image.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < image.inq_no_cols(); ++c)
            *out.inq_data_ptr(r, c) = *image.inq_data_ptr(r, c, l);
    return out;
}

}  // namespace

TEST(VPalette, FixedTablesInOrder)
{
    const struct {
        const char* name;
        VPalette p;
        std::vector<std::tuple<int, int, int>> colours;
    } cases[] = {
        {"distinguishable_26",
         VPalette::distinguishable_26(),
         {{240, 163, 255}, {0, 117, 220},   {153, 63, 0},   {76, 0, 92},     {25, 25, 25},    {0, 92, 49},
          {43, 206, 72},   {255, 204, 153}, {128, 128, 128}, {148, 255, 181}, {143, 124, 0},  {157, 204, 0},
          {194, 0, 136},   {0, 51, 128},    {255, 164, 5},  {255, 168, 187}, {66, 102, 0},    {255, 0, 16},
          {94, 241, 242},  {0, 153, 143},   {224, 255, 102}, {116, 10, 255},  {153, 0, 0},    {255, 255, 128},
          {255, 255, 0},   {255, 80, 5}}},
        {"jet",
         VPalette::jet(),
         {{0, 0, 191}, {0, 0, 255}, {0, 63, 255}, {0, 127, 255}, {0, 191, 255}, {63, 255, 191}, {127, 255, 127},
          {191, 255, 63}, {255, 255, 0}, {255, 192, 0}, {255, 127, 0}, {255, 63, 0}, {255, 0, 0}, {191, 0, 0},
          {63, 0, 0}}},
        {"solarized",
         VPalette::solarized(),
         {{0, 43, 54}, {7, 54, 66}, {88, 110, 117}, {101, 123, 131}, {131, 148, 150}, {147, 161, 161},
          {238, 232, 213}, {253, 246, 227}, {181, 137, 0}, {203, 75, 22}, {220, 50, 47}, {211, 54, 130},
          {108, 113, 196}, {38, 139, 210}, {42, 161, 152}, {65, 133, 153}}},
    };
    for (const auto& c : cases) {
        // The sizes must agree before the loop: it runs over the expected list only, so extra
        // palette entries would otherwise go unnoticed.
        ASSERT_EQ(c.p.inq_no_colours(), c.colours.size()) << c.name;
        for (unsigned int i = 0; i < c.colours.size(); ++i)
            EXPECT_EQ(c.p.inq(i), VRgb(std::get<0>(c.colours[i]), std::get<1>(c.colours[i]),
                                       std::get<2>(c.colours[i])))
                << c.name << " " << i;
    }
    // Literal counts also guard the lists above: an entry dropped from both a palette and its list
    // would still be caught.
    EXPECT_EQ(VPalette::jet().inq_no_colours(), 15u);
    EXPECT_EQ(VPalette::solarized().inq_no_colours(), 16u);

    visiontest::Messages m;
    VPalette d26 = VPalette::distinguishable_26();
    // The last valid index is 25. The refused write must leave both the size and that last entry
    // as they were.
    EXPECT_FALSE(d26.set(26, VRgb(1, 1, 1)));
    EXPECT_TRUE(m.has("VPalette::set -- index out of range\n"));
    EXPECT_EQ(d26.inq_no_colours(), 26u);
    EXPECT_EQ(d26.inq(25), VRgb(255, 80, 5));
}

// The ramps keep their listed entries and smoothness bounds; the entries in
// between are numpy's linear interpolation between them, rounded half up.
TEST(VPalette, RampsAreSmoothThroughTheirAnchors)
{
    const struct {
        const char* name;
        VPalette p;
        // Largest step allowed in any one channel between neighbouring entries.
        int bound;
        int anchors[5][3];
    } ramps[] = {
        {"ametrine",
         VPalette::ametrine(),
         2,
         {{30, 60, 150}, {143, 82, 154}, {206, 87, 109}, {228, 120, 48}, {220, 220, 0}}},
        {"isolum",
         VPalette::isolum(),
         4,
         {{81, 171, 221}, {155, 151, 190}, {217, 145, 124}, {242, 149, 69}, {208, 208, 0}}},
        {"morganstemming",
         VPalette::morganstemming(),
         7,
         {{0, 0, 0}, {25, 53, 96}, {195, 27, 112}, {250, 229, 0}, {255, 255, 255}}},
    };
    // Row k of anchors belongs to index at[k]. The last anchor sits at 255, the final entry, so
    // the last stretch has 63 steps where the others have 64.
    const unsigned int at[5] = {0, 64, 128, 192, 255};
    for (const auto& r : ramps) {
        ASSERT_EQ(r.p.inq_no_colours(), 256u) << r.name;
        VArray anchors(5, 3);
        for (unsigned int k = 0; k < 5; ++k) {
            EXPECT_EQ(r.p.inq(at[k]), VRgb(r.anchors[k][0], r.anchors[k][1], r.anchors[k][2])) << r.name << " " << at[k];
            for (unsigned int c = 0; c < 3; ++c)
                *anchors.inq_data_ptr(k, c) = r.anchors[k][c];
        }
        // The largest channel step over the whole ramp. In ametrine, red climbs from 30 to 143
        // over the first 64 steps, about 1.77 each, so rounded steps of 1 or 2 stay within its
        // bound of 2.
        int worst = 0;
        for (unsigned int i = 1; i < 256; ++i) {
            const VRgb a = r.p.inq(i - 1), b = r.p.inq(i);
            worst = std::max({worst, std::abs(int(a.inq_r()) - int(b.inq_r())),
                              std::abs(int(a.inq_g()) - int(b.inq_g())), std::abs(int(a.inq_b()) - int(b.inq_b()))});
        }
        EXPECT_LE(worst, r.bound) << r.name;
        // A palette of one repeated colour would meet the upper bound, so some change is required
        // as well.
        EXPECT_GT(worst, 0) << r.name;
        // Skips only the interpolation check; the anchors and steps of the remaining ramps are
        // still tested without Python.
        if (!arraytest::have_numpy())
            continue;
        // A[0] is the palette and A[1] the anchors. Adding 0.5 and taking the floor rounds halves
        // up, where np.round would go to the even number: ametrine's red at index 32 is 86.5,
        // which must become 87 and not 86.
        const arraytest::NumpyResult res = arraytest::numpy_run(R"(
a = A[1]
t = np.stack([np.floor(np.interp(np.arange(256), [0, 64, 128, 192, 255], a[:, c]) + 0.5) for c in range(3)], 1)
out(np.abs(t - A[0]).max())
)",
                                                                {palette_rows(r.p), anchors});
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(res.rows[0][0], 0.0) << r.name;
    }
}

TEST(VPalette, LegendImage)
{
    // With no colours only the 4-pixel margin is left, so the image is 4 x 4 in three layers, the
    // 48 values read below.
    const VArray empty = VPalette().inq_image_for_display();
    EXPECT_EQ(empty.inq_no_rows(), 4u);
    EXPECT_EQ(empty.inq_no_cols(), 4u);
    EXPECT_EQ(empty.inq_no_layers(), 3u);
    for (unsigned int i = 0; i < 48; ++i)
        EXPECT_EQ(empty.inq_data_ptr()[i], 0.0);

    // Sizes for 1, 16, 17 and 26 colours, and the pixels against a numpy
    // drawing of the same squares.
    const struct {
        // Each square takes 36 pixels, 32 of colour and 4 of gap, plus one margin of 4, with at
        // most 16 squares in a row. 16 colours give 36 * 16 + 4 = 580 columns; the 17th opens a
        // second row, so the height grows from 40 to 36 * 2 + 4 = 76.
        unsigned int n, rows, cols;
    } sizes[] = {{1, 40, 40}, {16, 40, 580}, {17, 76, 580}, {26, 76, 580}};
    const VPalette source = VPalette::distinguishable_26();
    for (const auto& s : sizes) {
        VPalette p;
        // Takes the first n colours of the source, so n may not exceed its 26 entries.
        for (unsigned int i = 0; i < s.n; ++i)
            p.push_back(source.inq(i));
        const VArray image = p.inq_image_for_display();
        ASSERT_EQ(image.inq_no_rows(), s.rows) << s.n;
        ASSERT_EQ(image.inq_no_cols(), s.cols) << s.n;
        ASSERT_EQ(image.inq_no_layers(), 3u) << s.n;
        if (!arraytest::have_numpy())
            continue;
        // Colour i goes to row i // 16 and column i % 16 of the grid: colour 17 starts at pixel
        // (40, 40). The script returns the largest difference for each layer, or -1 where the
        // shapes disagree, so a mismatch cannot pass as zero.
        const arraytest::NumpyResult res = arraytest::numpy_run(R"(
C = A[0]
n = C.shape[0]
img = np.zeros((3, 36 * int(np.ceil(n / 16)) + 4, 36 * min(n, 16) + 4))
for i in range(n):
    r, c = 4 + 36 * (i // 16), 4 + 36 * (i % 16)
    img[:, r:r + 32, c:c + 32] = C[i][:, None, None]
out([np.abs(img[l] - A[1 + l]).max() if img[l].shape == A[1 + l].shape else -1 for l in range(3)])
)",
                                                                {palette_rows(p), layer_of(image, 0),
                                                                 layer_of(image, 1), layer_of(image, 2)});
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(res.rows[0], std::vector<double>({0.0, 0.0, 0.0})) << s.n;
    }
}

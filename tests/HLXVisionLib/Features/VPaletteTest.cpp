// Palettes: the high-contrast label table keeps its classic entries and its
// filled entries stay far from every other colour (distances by scipy), and
// the list operations' range checks.
#include "HLXVisionLib/Features/VPalette.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace HLXVisionLib;

TEST(VPalette, Distinguishable256KeepsTheClassicEntries)
{
    const VPalette p = VPalette::distinguishable_256();
    ASSERT_EQ(p.inq_no_colours(), 256u);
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
    std::set<std::tuple<int, int, int>> seen;
    for (unsigned int i = 0; i < 256; ++i) {
        const VRgb c = p.inq(i);
        *rgb.inq_data_ptr(i, 0) = c.inq_r();
        *rgb.inq_data_ptr(i, 1) = c.inq_g();
        *rgb.inq_data_ptr(i, 2) = c.inq_b();
        seen.insert({c.inq_r(), c.inq_g(), c.inq_b()});
    }
    EXPECT_EQ(seen.size(), 256u);
    if (!arraytest::have_numpy())
        GTEST_SKIP() << "no Python";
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
    EXPECT_GE(r.rows[0][1], r.rows[0][0]);
    EXPECT_GT(r.rows[0][1], 20.0);
}

TEST(VPalette, ListOperationsAndRangeChecks)
{
    visiontest::Messages m;
    VPalette p;
    EXPECT_EQ(p.inq_no_colours(), 0u);
    p.push_back(VRgb(1, 2, 3));
    p.push_back(VRgb(4, 5, 6));
    EXPECT_EQ(p.inq_no_colours(), 2u);
    p[1] = VRgb(7, 8, 9);
    EXPECT_EQ(p.inq(1), VRgb(7, 8, 9));
    EXPECT_TRUE(p.set(0, VRgb(10, 11, 12)));
    const VPalette& cp = p;
    EXPECT_EQ(cp[0], VRgb(10, 11, 12));
    EXPECT_EQ(m.count(), 0u);

    EXPECT_FALSE(p.set(2, VRgb(255, 255, 255)));
    EXPECT_TRUE(m.has("VPalette::set -- index out of range\n"));
    EXPECT_EQ(p.inq_no_colours(), 2u);
    EXPECT_EQ(cp[5], VRgb());
    const VPalette d = VPalette::distinguishable_256();
    EXPECT_EQ(d.inq(256), VRgb());
    EXPECT_EQ(m.count(), 3u);
    EXPECT_TRUE(m.has("VPalette::inq -- index out of range\n"));
    // Copies are deep.
    VPalette copy = p;
    copy.set(0, VRgb());
    EXPECT_EQ(p.inq(0), VRgb(10, 11, 12));
}

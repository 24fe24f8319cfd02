// Grey-patch dense map: patches against numpy slices of the grey picture,
// the centres it answers, the refusal of small images and its settings.
#include "HLXVisionLib/Features/VTopoPatch.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// kEdge is expected for centres near the border and also after a refused picture; this map has no
// separate message for a missing compute.
const char* kEdge = "VTopoPatch::inq_descriptor -- the descriptor cannot be computed as too close to edge of patch\n";
const char* kSmall = "VTopoPatch::compute -- image too small for radius size\n";

VArray random_rgb(unsigned int rows, unsigned int cols, unsigned int seed)
{
    // A fixed seed repeats the picture from run to run. The standard leaves the algorithm of
    // uniform_int_distribution open, so expected values are computed from the picture and not
    // written down as constants.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> u(0, 255);
    VArray a(rows, cols, 3);
    for (unsigned int i = 0; i < rows * cols * 3; ++i)
        a.inq_data_ptr()[i] = u(gen);
    return a;
}

}  // namespace

// Every accepted centre of a colour picture: its patch equals the numpy
// slice of floor(0.2989 R + 0.587 G + 0.114 B), row by row.
TEST(VTopoPatch, PatchesEqualNumpySlicesOfTheGreyPicture)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no numpy");
    // With radius 2, centres span 9 rows and 13 columns, 117 in all, each with a 5 x 5 patch.
    const unsigned int rows = 13, cols = 17, r = 2;
    const VArray rgb = random_rgb(rows, cols, 5);
    VTopoPatch map;
    // The radius goes in before compute, which checks the picture size against it.
    map.set_patch_radius(r);
    ASSERT_TRUE(map.compute(rgb));
    EXPECT_EQ(map.inq_image_width(), cols);
    EXPECT_EQ(map.inq_image_height(), rows);
    EXPECT_EQ(map.inq_descriptor_length(), 25);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
G = np.floor(0.2989 * A[0] + 0.587 * A[1] + 0.114 * A[2])
r = 2
for y in range(r, G.shape[0] - r):
    for x in range(r, G.shape[1] - r):
        out(G[y - r:y + r + 1, x - r:x + r + 1])
)",
                                                            {rgb.inq_layer(0), rgb.inq_layer(1), rgb.inq_layer(2)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), static_cast<size_t>((rows - 2 * r) * (cols - 2 * r)));
    // k counts patches in the order of the Python loops, y outside and x inside; both sides must
    // keep that order or patches are compared with the wrong centre.
    size_t k = 0;
    Messages m;
    for (int y = r; y < static_cast<int>(rows - r); ++y)
        for (int x = r; x < static_cast<int>(cols - r); ++x, ++k) {
            const VArray d = map.inq_descriptor(x, y);
            ASSERT_EQ(d.inq_no_rows(), 25u);
            ASSERT_EQ(d.inq_no_cols(), 1u);
            // Index i runs along the patch row by row, so i = 12 is the centre pixel. Both sides
            // are whole numbers after the floor, which allows an exact comparison.
            for (unsigned int i = 0; i < 25; ++i)
                ASSERT_EQ(d.inq_data_ptr()[i], ref.rows[k][i]) << x << "," << y << " " << i;
        }
    EXPECT_EQ(m.count(), 0u);
    // Halves round away from zero.
    const VArray half = map.inq_descriptor(2.5, 3.49);
    // 2.5 goes to 3 and 3.49 to 3, hence the comparison with (3, 3). Rounding halves to even would
    // give x = 2 and another patch.
    const VArray whole = map.inq_descriptor(3, 3);
    ASSERT_EQ(half.inq_no_rows(), 25u);
    for (unsigned int i = 0; i < 25; ++i)
        EXPECT_EQ(half.inq_data_ptr()[i], whole.inq_data_ptr()[i]);
}

// Radius 5 on 11 x 11 answers (5, 5) only; 10 x 10 is refused.
TEST(VTopoPatch, AnswersOnlyCentresWhosePatchFits)
{
    VArray grey(11, 11);
    // Each pixel holds its own index, so the one full patch must read 0 to 120 in order; a
    // transposed patch would fail at its second value.
    for (unsigned int i = 0; i < 121; ++i)
        grey.inq_data_ptr()[i] = i;
    VTopoPatch map;
    // The radius of a new map is 5: (2 * 5 + 1) squared is 121, known before compute.
    EXPECT_EQ(map.inq_descriptor_length(), 121);
    const VRect fresh = map.inq_measurement_rect();
    EXPECT_EQ(fresh.width, 0.0);
    EXPECT_EQ(fresh.height, 0.0);
    ASSERT_TRUE(map.compute(grey));
    {
        Messages m;
        const VArray d = map.inq_descriptor(5, 5);
        ASSERT_EQ(d.inq_no_rows(), 121u);
        for (unsigned int i = 0; i < 121; ++i)
            EXPECT_EQ(d.inq_data_ptr()[i], i);
        EXPECT_EQ(m.count(), 0u);
    }
    // The first four centres miss by one pixel on one side each: (4, 5) would need column -1 and
    // (6, 5) column 11. The others lie at corners or outside the picture.
    const int refused[][2] = {{4, 5}, {6, 5}, {5, 4}, {5, 6}, {0, 0}, {-5, 5}, {10, 10}, {5, 100000}};
    for (const auto& p : refused) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        Messages m;
        EXPECT_TRUE(map.inq_descriptor(p[0], p[1]).inq_is_empty());
        EXPECT_TRUE(m.has(kEdge));
    }
    // A refused picture keeps the rectangle, yet answers nothing past its
    // own grey values.
    Messages m;
    // Ten pixels are no more than twice the radius, so no centre has a full patch. The size is
    // recorded all the same: the rectangle is 10 - 2 * 5 = 0 wide around 5. (5, 5) was answered
    // for the earlier picture and must not be any more.
    EXPECT_FALSE(map.compute(VArray(10, 10)));
    EXPECT_TRUE(m.has(kSmall));
    EXPECT_EQ(map.inq_image_width(), 10.0);
    EXPECT_EQ(map.inq_measurement_rect().width, 0.0);
    EXPECT_EQ(map.inq_measurement_rect().center.x, 5.0);
    EXPECT_TRUE(map.inq_descriptor(5, 5).inq_is_empty());
    EXPECT_TRUE(m.has(kEdge));
}

TEST(VTopoPatch, RefusesPicturesOfTwiceTheRadiusOrLessAndQueriesOnThem)
{
    // Both sides must exceed twice the radius, so 11 x 10 fails on one side alone. Radius 0 has a
    // patch of one pixel and needs at least one. Read as a signed 32-bit int, 4294967295 would be
    // -1 and its double -2, a limit that 20 x 20 would pass; the case demands a refusal.
    const struct {
        unsigned int radius, rows, cols;
        bool accepted;
    } cases[] = {{5, 10, 10, false}, {5, 11, 10, false}, {5, 10, 11, false}, {5, 11, 11, true},
                 {0, 1, 1, true},    {0, 0, 0, false},   {4294967295u, 20, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.rows << "x" << c.cols);
        VTopoPatch map;
        map.set_patch_radius(c.radius);
        Messages m;
        EXPECT_EQ(map.compute(VArray(c.rows, c.cols)), c.accepted);
        EXPECT_EQ(m.has(kSmall), !c.accepted);
        // A new map refused its picture: nothing is answered.
        if (!c.accepted) {
            EXPECT_TRUE(map.inq_descriptor(0, 0).inq_is_empty());
            EXPECT_TRUE(m.has(kEdge));
        } else {
            // The pixel (radius, radius) is the first accepted centre: it gives 121 rows for 11 x
            // 11 and one row for the single pixel of radius 0.
            EXPECT_EQ(map.inq_descriptor(static_cast<int>(c.radius), static_cast<int>(c.radius)).inq_no_rows(),
                      static_cast<unsigned int>(map.inq_descriptor_length()));
        }
    }
}

TEST(VTopoPatch, ConfigurationRoundTripAndAbsentRadiusKept)
{
    VTopoPatch a;
    a.set_patch_radius(3);
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(a.write_config_to_xml(doc)));
    EXPECT_EQ(doc.inq_root().inq_name(), "VTopoPatchConfig");
    VString stored;
    EXPECT_TRUE(doc.inq_root().inq_prop_val("patch_radius", &stored));
    EXPECT_EQ(stored, "3");
    VTopoPatch b;
    EXPECT_TRUE(b.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(b.inq_patch_radius(), 3u);
    // The length follows the radius that was read: 7 * 7 = 49.
    EXPECT_EQ(b.inq_descriptor_length(), 49);
    VXmlDoc empty;
    const std::string bare = "<VTopoPatchConfig/>";
    // The map holds 3 from the reading before, not the initial 5, so this shows that an absent
    // property leaves the current value and does not reset it.
    ASSERT_TRUE(empty.load_data(bare.data(), bare.size()));
    EXPECT_TRUE(b.read_config_from_xml(empty.inq_root()));
    EXPECT_EQ(b.inq_patch_radius(), 3u);
    EXPECT_EQ(b.inq_sub_component_name(), "VTopoPatch");
    EXPECT_EQ(b.inq_component_name(), "VTopoBase");
}

// The colour-statistics segment descriptor: presets and lengths, means and
// deviations over RGB and OpenCV's HSV and Lab of a crop of messi5.jpg
// against numpy, per mask and per SLIC superpixel (skimage), the two
// location rules, the refusals and the settings element.
#include "HLXVisionLib/Features/VSegmentDescriptorColorMULTI.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Processing/VSegmentation.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace HLXVisionLib;
using visiontest::Messages;

// Must equal the size of the crop cut out in fixture(), rows 150 to 210 and columns 190 to 274.
constexpr unsigned int kRows = 60, kCols = 84;

// Rows 150.. and columns 190.. of messi5.jpg in RGB order (a cut through
// the player and the grass), and a SLIC map of it with labels 0 .. n - 1.
struct Fixture {
    VArray image;
    VArrayInt labels;
    int segments = 0;
    // Stays false until the picture, the labels and the count are all filled in. Tests check it
    // first and report error when it is false.
    bool ok = false;
    std::string error;
};

const Fixture& fixture()
{
    // A function-local static is initialised once, on the first call, so the script runs a single
    // time for all users of the fixture. A failed attempt is kept too and is not repeated.
    static const Fixture f = [] {
        Fixture out;
        const std::string messi = visiontest::opencv_sample("messi5.jpg");
        if (messi.empty() || !arraytest::have_numpy()) {
            out.error = "no messi5.jpg or no Python";
            return out;
        }
        // The crop is changed from OpenCV's BGR order to RGB before SLIC sees it. np.unique closes
        // gaps in the labels, which makes the largest label plus one the true segment count.
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import cv2
from skimage.segmentation import slic
img = cv2.cvtColor(cv2.imread(')" + messi + R"('), cv2.COLOR_BGR2RGB)[150:210, 190:274]
seg = slic(img, n_segments=24, compactness=10, start_label=0)
_, seg = np.unique(seg, return_inverse=True)
out(img.transpose(2, 0, 1).astype(float), seg.reshape(img.shape[:2]), [seg.max() + 1])
)");
        // The copies below index by kRows and kCols, so a crop of another size must be turned away
        // here before they read past the end.
        if (!r.ok || r.rows.size() != 3 || r.rows[0].size() != 3 * kRows * kCols) {
            out.error = r.error;
            return out;
        }
        out.image = VArray(kRows, kCols, 3);
        for (unsigned int i = 0; i < 3 * kRows * kCols; ++i)
            out.image.inq_data_ptr()[i] = r.rows[0][i];
        out.labels = VArrayInt(kRows, kCols);
        for (unsigned int i = 0; i < kRows * kCols; ++i)
            out.labels.inq_data_ptr()[i] = static_cast<int>(r.rows[1][i]);
        out.segments = static_cast<int>(r.rows[2][0]);
        out.ok = true;
        return out;
    }();
    return f;
}

// Per segment of the label map: means of R, G, B, cv2's HSV and Lab over
// 255, population deviations, the box centre and the middle of the extent,
// both normalised.
const char* kStatistics = R"(
import cv2
img = np.stack([A[0][k * A[1].shape[0]:(k + 1) * A[1].shape[0]] for k in range(3)], axis=2)
u8 = img.astype(np.uint8)
f = np.concatenate([img, cv2.cvtColor(u8, cv2.COLOR_RGB2HSV), cv2.cvtColor(u8, cv2.COLOR_RGB2Lab)], axis=2) / 255.0
seg = A[1].astype(int)
H, W = seg.shape
rows = []
for s in range(seg.max() + 1):
    ys, xs = np.nonzero(seg == s)
    v = f[seg == s]
    box = [(xs.min() + (xs.max() - xs.min() + 1) / 2) / W, (ys.min() + (ys.max() - ys.min() + 1) / 2) / H]
    mid = [(xs.min() + xs.max()) / 2 / W, (ys.min() + ys.max()) / 2 / H]
    rows.append(np.concatenate([v.mean(axis=0), v.std(axis=0), box, mid]))
out(np.array(rows).T)
)";

// Lays the three layers below one another as a 180 by 84 matrix, which kStatistics cuts back into
// channels by row range. A plain copy is enough because the elements are stored layer by layer,
// row by row.
VArray layers_as_rows(const VArray& image)
{
    VArray out(3 * image.inq_no_rows(), image.inq_no_cols());
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        out.inq_data_ptr()[i] = image.inq_data_ptr()[i];
    return out;
}

// The script's inputs are passed as VArray, so the labels travel as doubles. Whole numbers of this
// size are exact, and the script converts them back to integers.
VArray as_doubles(const VArrayInt& a)
{
    VArray out(a.inq_no_rows(), a.inq_no_cols());
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        out.inq_data_ptr()[i] = a.inq_data_ptr()[i];
    return out;
}

TEST(VSegmentDescriptorColorMULTI, PresetsAndLengths)
{
    // A colour space adds 3 means, the deviations double that, and the location adds 2 more.
    // Preset 3 gives 9 * 2 + 2 = 20.
    const struct {
        int type;
        bool rgb, lab, hsv, std_, location;
        int length;
    } presets[] = {{0, true, false, false, false, false, 3},
                   {1, true, true, true, false, false, 9},
                   {2, true, true, true, true, false, 18},
                   {3, true, true, true, true, true, 20}};
    for (const auto& p : presets) {
        const VSegmentDescriptorColorMULTI d(static_cast<VSegmentColorTypes>(p.type));
        EXPECT_EQ(d.inq_descriptor_length(), p.length) << p.type;
        EXPECT_EQ(d.inq_use_rgb(), p.rgb);
        EXPECT_EQ(d.inq_use_lab(), p.lab);
        EXPECT_EQ(d.inq_use_hsv(), p.hsv);
        EXPECT_EQ(d.inq_use_std(), p.std_);
        EXPECT_EQ(d.inq_use_location(), p.location);
    }
    // A value outside the presets warns and keeps the flags.
    VSegmentDescriptorColorMULTI d(V_SEGMENT_COLOR_RGB_LAB_HSV_STD);
    {
        // The values 7 and -1 lie on either side of the presets 0 to 3. Both must leave the length
        // of 18 as it was, with one message each.
        Messages m;
        d.set_descriptor_type(7);
        EXPECT_EQ(d.inq_descriptor_length(), 18);
        d.set_descriptor_type(-1);
        EXPECT_TRUE(d.inq_use_std());
        EXPECT_EQ(m.count(), 2u);
        EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::set_descriptor_type -- unknown preset, the flags are kept\n"));
    }
    // A known preset takes effect at once, length included, with no separate call to recompute it.
    d.set_descriptor_type(0);
    EXPECT_EQ(d.inq_descriptor_length(), 3);

    // Creation by class name yields the form with three colour spaces and neither deviations nor
    // location, hence 9 values.
    const auto made = VSegmentDescriptorBase::new_instance("VSegmentDescriptorColorMULTI");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->inq_descriptor_length(), 9);
    EXPECT_EQ(made->inq_sub_component_name(), "VSegmentDescriptorColorMULTI");
    EXPECT_EQ(made->inq_component_name(), "VSegmentDescriptorBase");
}

// Mask queries and the superpixel path of presets 0 and 3 against numpy;
// the two equal each other segment by segment (on one thread and many)
// except the location.
TEST(VSegmentDescriptorColorMULTI, MatchesNumpyOnMessi)
{
    const Fixture& f = fixture();
    KYTEST_REQUIRE(f.ok, f.error);
    ASSERT_GE(f.segments, 10);
    const arraytest::NumpyResult r = arraytest::numpy_run(kStatistics, {layers_as_rows(f.image), as_doubles(f.labels)});
    ASSERT_TRUE(r.ok) << r.error;
    // The 22 rows are 9 means, 9 deviations, 2 for the box centre and 2 for the middle of the
    // extent. The descriptor itself has 20, because it holds just one of the two locations.
    ASSERT_EQ(r.rows[0].size(), 22u * f.segments);
    // The table is stored row by row with one column per segment. Rows 0 to 8 are the means in the
    // order RGB, HSV, Lab, which is not the order in the preset names; rows 9 to 17 are the
    // deviations in the same order.
    auto want = [&](unsigned int row, int s) { return r.rows[0][row * f.segments + s]; };
    const VSegmentation superpixels(f.labels, f.segments);

    VSegmentDescriptorColorMULTI all(V_SEGMENT_COLOR_RGB_LAB_HSV_STD_LOCATION);
    // The thread setting outlives this test, so it is saved here and put back after the two runs.
    // No assertion stands in between that could return early and skip the restoring call.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArray per_one = all.compute_descriptor_superpixel_map(f.image, superpixels);
    omp_set_num_threads(4);
    const VArray per = all.compute_descriptor_superpixel_map(f.image, superpixels);
    omp_set_num_threads(before);
    ASSERT_EQ(per.inq_no_rows(), 20u);
    ASSERT_EQ(per.inq_no_cols(), static_cast<unsigned int>(f.segments));
    // The superpixel call leaves no stored features behind, so the mask queries need the
    // precompute that follows.
    EXPECT_TRUE(all.inq_features().inq_is_empty());
    // Exact comparison: the sums must not depend on how the work is divided among threads, not
    // even in the last bit.
    for (unsigned int i = 0; i < per.inq_no_elements(); ++i)
        EXPECT_EQ(per.inq_data_ptr()[i], per_one.inq_data_ptr()[i]);

    ASSERT_TRUE(all.precompute(f.image));
    VSegmentDescriptorColorMULTI rgb(V_SEGMENT_COLOR_RGB);
    ASSERT_TRUE(rgb.precompute(f.image));
    for (int s = 0; s < f.segments; ++s) {
        VArrayInt mask(kRows, kCols);
        for (unsigned int i = 0; i < mask.inq_no_elements(); ++i)
            mask.inq_data_ptr()[i] = f.labels.inq_data_ptr()[i] == s ? 1 : 0;
        const VArray q = all.inq_descriptor_binary_mask(VSegmentation(mask));
        ASSERT_EQ(q.inq_no_elements(), 20u) << s;
        // Rows 0..17 are the statistics, 18, 19 the box centre (mask) or the
        // middle of the extent (superpixels).
        for (unsigned int k = 0; k < 18; ++k) {
            EXPECT_NEAR(q.inq_data_ptr()[k], want(k, s), 1e-12) << s << " " << k;
            EXPECT_NEAR(*per.inq_data_ptr(k, static_cast<unsigned int>(s)), want(k, s), 1e-12) << s << " " << k;
        }
        // The two rules differ by half a pixel. For columns 10 to 19 the box centre is (10 + 10 /
        // 2) / 84 = 15 / 84, while the middle of the extent is 14.5 / 84. The mask query is
        // therefore compared with rows 18 and 19, the superpixel column with rows 20 and 21.
        for (unsigned int k = 0; k < 2; ++k) {
            EXPECT_NEAR(q.inq_data_ptr()[18 + k], want(18 + k, s), 1e-12) << s;
            EXPECT_NEAR(*per.inq_data_ptr(18 + k, static_cast<unsigned int>(s)), want(20 + k, s), 1e-12) << s;
        }
        // The smallest preset must return the first three means unchanged, whichever further
        // values the larger one computes.
        const VArray three = rgb.inq_descriptor_binary_mask(VSegmentation(mask));
        ASSERT_EQ(three.inq_no_elements(), 3u);
        for (unsigned int k = 0; k < 3; ++k)
            EXPECT_NEAR(three.inq_data_ptr()[k], want(k, s), 1e-12);
    }
}

TEST(VSegmentDescriptorColorMULTI, Refusals)
{
    VSegmentDescriptorColorMULTI d(V_SEGMENT_COLOR_RGB_LAB_HSV);
    VArrayInt one = VArrayInt::zeros_array(8, 9, 1);
    one.inq_data_ptr()[10] = 1;
    {
        Messages m;
        // Gives the descriptor a size but no features, so a mask that fits is still refused.
        d.set_image_dimensions(VArray(8, 9));
        EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(one)).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask -- descriptor not initialized. "
                          "Call precompute first\n"));
    }
    VArray picture(8, 9, 3);
    for (unsigned int i = 0; i < picture.inq_no_elements(); ++i)
        picture.inq_data_ptr()[i] = (i * 37) % 256;
    ASSERT_TRUE(d.precompute(picture));
    // A mask of a single pixel is enough for an answer: three means for each of the three colour
    // spaces.
    EXPECT_EQ(d.inq_descriptor_binary_mask(VSegmentation(one)).inq_no_elements(), 9u);
    // Binary and not empty, but one column wider than the picture, so the size is the only rule it
    // breaks.
    VArrayInt wide = VArrayInt::zeros_array(8, 10, 1);
    wide.inq_data_ptr()[0] = 1;
    {
        Messages m;
        EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(wide)).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentDescriptorBase::is_valid_mask -- mask size different from the image used to "
                          "initialize the descriptor\n"));
        EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask -- mask not valid\n"));
        EXPECT_EQ(m.count(), 2u);
    }
    // A grey picture is refused and clears the features of the last one.
    Messages m;
    EXPECT_FALSE(d.precompute(VArray(8, 9, 1)));
    EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::precompute -- input image should have 3 layers\n"));
    EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(one)).inq_is_empty());
    EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::inq_descriptor_binary_mask -- descriptor not initialized. "
                      "Call precompute first\n"));
    // Here the picture is good and the label map too wide. The last call of this test reverses
    // that, with a map that fits and a picture of one layer.
    EXPECT_TRUE(d.compute_descriptor_superpixel_map(picture, VSegmentation(wide)).inq_is_empty());
    EXPECT_TRUE(m.has("VSegmentDescriptorColorMULTI::inq_descriptor_superpixel_map -- mask size different from the "
                      "image used to initialize the descriptor\n"));
    EXPECT_TRUE(d.compute_descriptor_superpixel_map(VArray(8, 9, 1), VSegmentation(one)).inq_is_empty());
}

TEST(VSegmentDescriptorColorMULTI, SettingsElement)
{
    VSegmentDescriptorColorMULTI d(V_SEGMENT_COLOR_RGB_LAB_HSV_STD);
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(d.write_config_to_xml(doc));
    const VXmlNode root = holder.inq_root();
    EXPECT_EQ(root.inq_name(), "VSegmentDescriptorColorMULTI");
    const struct {
        const char* key;
        bool value;
    } keys[] = {{"use_rgb", true}, {"use_hsv", true}, {"use_lab", true}, {"use_std", true}, {"use_location", false}};
    for (const auto& k : keys) {
        // Starts as the opposite of the expected value, so a property that is reported as found
        // but not written fails the comparison.
        bool v = !k.value;
        ASSERT_TRUE(root.inq_prop_val(k.key, &v)) << k.key;
        EXPECT_EQ(v, k.value) << k.key;
    }
    // Starts with RGB alone, so a length of (3 + 3 + 3) * 2 = 18 shows that the other flags came
    // from the element.
    VSegmentDescriptorColorMULTI back(V_SEGMENT_COLOR_RGB);
    ASSERT_TRUE(back.read_config_from_xml(root));
    EXPECT_EQ(back.inq_descriptor_length(), 18);

    // Names two flags only. RGB, HSV and the deviations keep the values from the read before,
    // which gives (3 + 3) * 2 + 2 = 14.
    const std::string text = "<VSegmentDescriptorColorMULTI use_lab=\"false\" use_location=\"true\"/>";
    VXmlDoc parsed;
    ASSERT_TRUE(parsed.load_data(text.data(), text.size()));
    ASSERT_TRUE(back.read_config_from_xml(parsed.inq_root()));
    // RGB and HSV with deviations, and the location.
    EXPECT_EQ(back.inq_descriptor_length(), 14);
    EXPECT_FALSE(back.inq_use_lab());
}

}  // namespace

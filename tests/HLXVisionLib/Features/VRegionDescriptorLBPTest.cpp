// LBP region descriptor: the uniform-pattern table, interpolation, labels
// of noisy crops of scikit-image's brick.png and gravel.png against
// skimage.feature.local_binary_pattern, the overlapping block histograms
// against a numpy recomputation from the labels, copies and the constant
// interface, and the refused configurations.
#include "HLXVisionLib/Features/VRegionDescriptorLBP.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Features/RegionTestImages.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

// A pattern is uniform when its bits, read as a circle, change at most twice. Eight samples have
// 58 such patterns, labelled 0 to 57, and the others share 58: 5 is 00000101 with four changes, so
// it lands there, while 255 has none and takes the last uniform label.
TEST(VRegionDescriptorLBP, UniformPatternTable)
{
    VRegionDescriptorLBP d;
    const std::vector<int>& map = d.inq_mapping();
    ASSERT_EQ(map.size(), 256u);
    EXPECT_EQ(d.inq_label_count(), 59);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[5], 58);
    EXPECT_EQ(map[255], 57);
    // Gathers the labels in use apart from the shared one; 58 distinct values with a largest of 57
    // mean that the numbering has no gaps.
    std::set<int> uniform;
    for (int label : map)
        if (label != 58)
            uniform.insert(label);
    EXPECT_EQ(uniform.size(), 58u);
    EXPECT_EQ(*uniform.rbegin(), 57);
    // Building a table also updates the descriptor's label count, so the order of these two checks
    // matters. Four samples give 16 patterns and 4 * 3 + 3 = 15 labels.
    EXPECT_EQ(d.compute_mapping(4).size(), 16u);
    EXPECT_EQ(d.inq_label_count(), 15);
}

// The image is stored row by row, 6 columns by 5 rows, and the sample position is x before y.
// Squares instead of an even ramp make a wrong neighbour or weight show: at (1.25, 2.5) the
// weights 0.375, 0.125, 0.375 and 0.125 on 169, 196, 361 and 400 give 273.25.
TEST(VRegionDescriptorLBP, BilinearSample)
{
    VRegionDescriptorLBP d;
    double image[5 * 6];
    for (int i = 0; i < 30; ++i)
        image[i] = i * i;
    EXPECT_EQ(d.bilinear_sample(image, 6, 5, 2.0, 3.0), image[3 * 6 + 2]);
    EXPECT_EQ(d.bilinear_sample(image, 6, 5, 2.5, 3.0), 0.5 * (image[20] + image[21]));
    EXPECT_DOUBLE_EQ(d.bilinear_sample(image, 6, 5, 1.25, 2.5),
                     0.75 * 0.5 * image[13] + 0.25 * 0.5 * image[14] + 0.75 * 0.5 * image[19] + 0.25 * 0.5 * image[20]);
}

TEST(VRegionDescriptorLBP, LabelsAgreeWithScikitImage)
{
    for (const char* name : {"brick.png", "gravel.png"}) {
        const VArray crop = regiontest::grey_crop(regiontest::skimage_crop_path(name), 150, 120, 64, 64, 3);
        KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data or numpy");
        VRegionDescriptorLBP d;
        // The fill value 999 is no label, so it marks the pixels that the call leaves unwritten.
        std::vector<unsigned int> labels(64 * 64, 999u);
        d.compute_lbp_image(crop.inq_data_ptr(), labels.data(), 64, 64);
        // Two results come back for each pixel: the library's own uniform label and the number of
        // set bits in its raw code. Labels are not compared directly, because the start and
        // direction of the circle may differ; uniformity and the bit count survive both a rotation
        // and a reversal.
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from skimage.feature import local_binary_pattern
G = A[0]
u = local_binary_pattern(G, 8, 1, method='nri_uniform')
raw = local_binary_pattern(G, 8, 1, method='default').astype(int)
bits = np.array([bin(v).count('1') for v in raw.ravel()])
out(u, bits)
)",
                                                              {crop});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 2u);
        // Our label back to its pattern.
        std::vector<int> pattern_of(59, -1);
        for (int p = 0; p < 256; ++p)
            if (d.inq_mapping()[p] != 58)
                pattern_of[d.inq_mapping()[p]] = p;
        std::set<int> seen;
        for (unsigned int y = 0; y < 64; ++y)
            for (unsigned int x = 0; x < 64; ++x) {
                const size_t i = y * 64 + x;
                // A one-pixel border has no full ring of neighbours at radius 1, so its entries
                // must still hold the fill value.
                if (x == 0 || y == 0 || x == 63 || y == 63) {
                    EXPECT_EQ(labels[i], 999u);
                    continue;
                }
                const bool uniform = labels[i] != 58u, sk_uniform = r.rows[0][i] != 58.0;
                ASSERT_EQ(uniform, sk_uniform) << name << " " << x << ", " << y;
                seen.insert(static_cast<int>(labels[i]));
                if (uniform) {
                    ASSERT_EQ(std::bitset<8>(pattern_of[labels[i]]).count(), r.rows[1][i]) << name << " " << x << ", " << y;
                }
            }
        // Requires more than 40 of the 59 labels to occur, so that agreement does not rest on a
        // few common patterns.
        EXPECT_GT(seen.size(), 40u) << name;
    }
}

TEST(VRegionDescriptorLBP, OverlappingBlocksEqualNumpy)
{
    const VArray crop = regiontest::grey_crop(regiontest::skimage_crop_path("brick.png"), 20, 30, 64, 64, 5);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data or numpy");
    VRegionDescriptorLBP d;
    d.set_height_width(64, 64, true);
    // Blocks of 16 that overlap by half advance by 8 pixels, so each direction has (64 - 16) / 8 +
    // 1 = 7 blocks and the length is 7 * 7 * 59 = 2891.
    ASSERT_TRUE(d.set_descriptor_parameters(1.0, 8, 16, 16, 0.5, 0.5, 0.2));
    EXPECT_EQ(d.inq_no_blocks_x(), 7u);
    EXPECT_EQ(d.inq_no_blocks_y(), 7u);
    ASSERT_EQ(d.inq_descriptor_length(), 2891u);
    const VArray column = d.compute(crop);
    ASSERT_EQ(column.inq_no_elements(), 2891u);
    // The call leaves the border unwritten, so these zeros would look like label 0. The numpy side
    // masks them out: a corner block counts 15 * 15 = 225 pixels, not 256.
    std::vector<unsigned int> labels(64 * 64, 0u);
    d.compute_lbp_image(crop.inq_data_ptr(), labels.data(), 64, 64);
    VArray L(64, 64);
    for (unsigned int i = 0; i < 64 * 64; ++i)
        L.inq_data_ptr()[i] = labels[i];
    // Each histogram is scaled to unit length, clipped at 0.2 and scaled again. Blocks are stored
    // with x running fastest: the one with i = 1 and j = 2 starts at pixel (8, 16) and at entry (2
    // * 7 + 1) * 59 = 885.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
L = A[0].astype(int)
inner = np.zeros(L.shape, bool); inner[1:63, 1:63] = True
res = np.zeros(7 * 7 * 59)
for i in range(7):
    for j in range(7):
        x0, y0 = 8 * i, 8 * j
        m = inner[y0:y0 + 16, x0:x0 + 16]
        h = np.bincount(L[y0:y0 + 16, x0:x0 + 16][m], minlength=59).astype(float)
        h = np.minimum(h / np.linalg.norm(h), 0.2)
        res[(j * 7 + i) * 59:(j * 7 + i + 1) * 59] = h / np.linalg.norm(h)
out(res)
)",
                                                          {L});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows[0].size(), 2891u);
    for (unsigned int k = 0; k < 2891; ++k)
        ASSERT_NEAR(column.inq_data_ptr()[k], r.rows[0][k], 1e-14) << k;
    // The second scaling comes after the clip, so each block must end with unit length, even
    // though single entries may then exceed 0.2.
    for (unsigned int b = 0; b < 49; ++b) {
        double s = 0.0;
        for (unsigned int k = 0; k < 59; ++k)
            s += column.inq_data_ptr()[b * 59 + k] * column.inq_data_ptr()[b * 59 + k];
        EXPECT_NEAR(s, 1.0, 1e-12);
    }
    // Through the component interface: a deep copy describes alike.
    const std::shared_ptr<VRegionDescriptorBase> copy = d.clone();
    // Changes the source after the copy was made, including its sample count and thus its table;
    // shared state would alter the copy's result.
    d.set_descriptor_parameters(2.0, 4, 8, 8, 0.0, 0.0, 0.3);
    // The const reference makes the call go through the constant interface, on an object known
    // only by its base type.
    const VArray again = static_cast<const VRegionDescriptorBase&>(*copy).compute(crop);
    ASSERT_EQ(again.inq_no_elements(), 2891u);
    for (unsigned int k = 0; k < 2891; ++k)
        ASSERT_EQ(again.inq_data_ptr()[k], column.inq_data_ptr()[k]);
}

TEST(VRegionDescriptorLBP, SizesRefusalsAndConfiguration)
{
    VRegionDescriptorLBP d;
    d.set_height_width(32, 32, false);
    d.set_descriptor_parameters(1.0, 8, 16, 16, 0.0, 0.0, 0.2);
    {
        Messages m;
        // One row short. The refused column still has its full length, 2 x 2 blocks of 59 labels.
        const VArray column = d.compute(VArray(31, 32));
        EXPECT_TRUE(m.has("VRegionDescriptor:LBP -- incoming image is incorrect size\n"));
        EXPECT_EQ(column.inq_no_elements(), 4u * 59u);
    }
    // Smaller than a block after preprocessing: nothing.
    VRegionDescriptorLBP small;
    small.set_descriptor_parameters(1.0, 8, 16, 16, 0.0, 0.0, 0.2);
    EXPECT_TRUE(small.compute(VArray(8u, 8u)).inq_is_empty());
    // A block size of 0 gives no blocks.
    VRegionDescriptorLBP unset;
    unset.set_height_width(32, 32, false);
    EXPECT_EQ(unset.inq_no_blocks_x(), 0u);
    EXPECT_EQ(unset.inq_descriptor_length(), 0u);
    // Sample counts of 0 or beyond 24 and negative radii are refused.
    VXmlDoc doc;
    struct Case {
        const char* key;
        double value;
    };
    // A pattern table has two to the power of the sample count entries, so 24 already means
    // 16777216. The value 4000000000 fits an unsigned int but not a signed one, which tests the
    // limit against a wrap to a negative number.
    for (const Case& c : {Case{"n_sample", 0}, Case{"n_sample", 25}, Case{"n_sample", 4000000000.0},
                          Case{"radius", -1.0}}) {
        VXmlDoc holder;
        VXmlNode node(doc, "VRegionDescriptorLBP");
        // The count is written as an unsigned number and the radius as a double; the cast is kept
        // to the counts because converting -1.0 to unsigned is undefined.
        if (std::string(c.key) == "n_sample")
            node.add_property(c.key, static_cast<unsigned int>(c.value));
        else
            node.add_property(c.key, c.value);
        // A valid setting beside the refused one: finding 0.3 afterwards shows that the rest of
        // the element is still read.
        node.add_property("max_hist_value", 0.3);
        holder.set_root(node);
        Messages m;
        EXPECT_TRUE(d.read_config_from_xml(holder.inq_root()));
        EXPECT_EQ(m.count(), 1u) << c.key << " " << c.value;
        EXPECT_EQ(d.inq_no_samples(), 8u);
        EXPECT_EQ(d.inq_border(), 1);
        EXPECT_EQ(d.inq_clip_value(), 0.3);
    }
    {
        Messages m;
        EXPECT_FALSE(d.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorLBP::train -- training data is empty\n"));
    }
    // A parameter element's block counts are recomputed.
    VXmlDoc holder;
    VXmlNode params(doc, "VRegionDescriptionLBPParams");
    // A stored count of 40 does not fit the region: 32 / 16 gives 2 blocks, and that is the value
    // expected after the read.
    params.add_property("no_blocks_x", 40u);
    holder.set_root(params);
    EXPECT_TRUE(d.read_params_from_xml(holder.inq_root()));
    EXPECT_EQ(d.inq_no_blocks_x(), 2u);
}

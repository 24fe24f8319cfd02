// Local-histogram region descriptor: the bins of the value range, the block
// order and the overlapping block grid against a numpy recomputation on a
// crop of scikit-image's grass.png, and the refused ranges.
#include "HLXVisionLib/Features/VRegionDescriptorLocalHistogram.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Features/RegionTestImages.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

// Gives a descriptor its value range, bin count and block layout, then asks it for single bins, a
// whole column or a refusal. Values find their bin through edges that reach half of range / bins
// beyond both ends, and the normalised histograms of the blocks are stacked into one column.
// Refused settings, images and training data show up as a return value, a logged message or both.
// The same object is queried again after a refusal, so the order of calls inside a test matters.
TEST(VRegionDescriptorLocalHistogram, BinsOfTheValueRange)
{
    VRegionDescriptorLocalHistogram d;
    for (int v = 0; v <= 255; ++v)
        ASSERT_EQ(d.inq_bin(v), v);
    // Values outside the range land in the nearest end bin. NaN compares false with everything, so
    // it needs a defined bin as well; here it is 0.
    EXPECT_EQ(d.inq_bin(-40.0), 0);
    EXPECT_EQ(d.inq_bin(1e9), 255);
    EXPECT_EQ(d.inq_bin(std::nan("")), 0);
    // Half of 100 / 4 is added at each end, so a bin is 125 / 4 = 31.25 wide. 18.7 gives (18.7 +
    // 12.5) / 31.25 = 0.998, bin 0, and 18.8 gives 1.002, bin 1.
    ASSERT_TRUE(d.set_descriptor_parameters(0.0, 100.0, 4, 8, 8, 0.0, 0.0));
    // Edges -12.5, 18.75, 50, 81.25, 112.5.
    EXPECT_EQ(d.inq_bin(18.7), 0);
    EXPECT_EQ(d.inq_bin(18.8), 1);
    EXPECT_EQ(d.inq_bin(81.3), 3);
    {
        Messages m;
        // Equal ends refuse the whole call: the 16 bins passed along are not taken either, which
        // the two checks after this block confirm.
        EXPECT_FALSE(d.set_descriptor_parameters(10.0, 10.0, 16, 4, 4, 0.5, 0.5));
        EXPECT_TRUE(
            m.has("VRegionDescriptorLocalHistogram::set_descriptor_parameters -- max must be greater than min\n"));
    }
    EXPECT_EQ(d.inq_bins(), 4);
    EXPECT_EQ(d.inq_bin(18.8), 1);
}

TEST(VRegionDescriptorLocalHistogram, BlocksEqualNumpyOnGrass)
{
    const VArray crop = regiontest::grey_crop(regiontest::skimage_crop_path("grass.png"), 100, 40, 32, 32);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data or numpy");
    struct Case {
        double overlap;
        unsigned int blocks;
    };
    // The block count follows from the step: 16-pixel blocks in 32 pixels start at 0 and 16
    // without overlap, and at 0, 8 and 16 with half overlap.
    for (const Case& c : {Case{0.0, 2}, Case{0.5, 3}}) {
        VRegionDescriptorLocalHistogram d;
        d.set_height_width(32, 32, true);
        ASSERT_TRUE(d.set_descriptor_parameters(0.0, 255.0, 256, 16, 16, c.overlap, c.overlap));
        EXPECT_EQ(d.inq_no_blocks_x(), c.blocks);
        EXPECT_EQ(d.inq_no_blocks_y(), c.blocks);
        const VArray column = d.compute(crop);
        ASSERT_EQ(column.inq_no_elements(), c.blocks * c.blocks * 256);
        // Blocks column by column, starting at multiples of 16 (1 - overlap).
        const arraytest::NumpyResult r = arraytest::numpy_run(
            "G = A[0]\nn = " + std::to_string(c.blocks) + "\nstep = int(16 * (1 - " + std::to_string(c.overlap) +
                "))\nres = []\nfor i in range(n):\n    for j in range(n):\n"
                "        b = G[j * step:j * step + 16, i * step:i * step + 16]\n"
                "        res.append(np.bincount(b.astype(int).ravel(), minlength=256) / 256.0)\nout(np.concatenate(res))\n",
            {crop});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows[0].size(), column.inq_no_elements());
        // A block has 16 x 16 = 256 pixels, so each value is a whole count over 256, which a
        // double holds exactly; hence no tolerance.
        for (unsigned int k = 0; k < column.inq_no_elements(); ++k)
            ASSERT_EQ(column.inq_data_ptr()[k], r.rows[0][k]) << k;
        for (unsigned int b = 0; b < c.blocks * c.blocks; ++b) {
            double sum = 0.0;
            for (unsigned int k = 0; k < 256; ++k)
                sum += column.inq_data_ptr()[b * 256 + k];
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

TEST(VRegionDescriptorLocalHistogram, RefusalsTrainingAndParameters)
{
    VRegionDescriptorLocalHistogram d;
    d.set_height_width(20, 20, false);
    ASSERT_TRUE(d.set_descriptor_parameters(0.0, 255.0, 8, 10, 10, 0.0, 0.0));
    {
        Messages m;
        // The column keeps its full length on a refusal: 2 x 2 blocks of 8 bins, 32 values.
        EXPECT_EQ(d.compute(VArray(19, 20)).inq_no_elements(), 4u * 8u);
        EXPECT_TRUE(m.has("VRegionDescriptorLocalHistogram::compute -- incoming image is incorrect size\n"));
    }
    {
        Messages m;
        EXPECT_FALSE(d.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorLocalHistogram::train -- training data is empty\n"));
    }
    // A parameter element with an invalid range keeps the counts read.
    VXmlDoc doc, h1, h2;
    VXmlNode config(doc, "VRegionDescriptorLocalHistogram");
    config.add_property("histogram_min", 9.0);
    config.add_property("histogram_max", 9.0);
    h1.set_root(config);
    EXPECT_TRUE(d.read_config_from_xml(h1.inq_root()));
    VXmlNode params(doc, "VRegionDescriptionLocalHistogramParams");
    params.add_property("no_blocks_x", 5u);
    params.add_property("no_blocks_y", 1u);
    h2.set_root(params);
    {
        // Counting starts after the configuration has been read, so the one message comes from
        // reading the parameters, which still reports success.
        Messages m;
        EXPECT_TRUE(d.read_params_from_xml(h2.inq_root()));
        EXPECT_EQ(m.count(), 1u);
    }
    EXPECT_EQ(d.inq_no_blocks_x(), 5u);
    // Five blocks of 10 across a 20-wide image are cut back to it: no
    // reads outside, and an empty range counts nothing.
    const VArray column = d.compute(VArray(20, 20));
    EXPECT_EQ(column.inq_no_elements(), 5u * 8u);
}

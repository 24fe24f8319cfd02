// FHOG region descriptor: lengths from the cell grid, the size checks with
// and without the fixed-size flag, training of the region, and the bin
// sizes a configuration may not give. A picture of the region's size gives
// its Felzenszwalb features as one column; a refused one zeros.
#include "HLXVisionLib/Features/VRegionDescriptorFHOG.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

const char* const kSizeWarning = "VRegionDescriptorFHOG -- incoming image is incorrect size\n";

}  // namespace

TEST(VRegionDescriptorFHOG, LengthsAndSizeChecks)
{
    struct Case {
        int w, h;
        bool fixed;
        unsigned int cols, rows;
        bool accepted;
        unsigned int length;
    };
    const Case cases[] = {
        {64, 128, false, 64, 128, true, 4096}, {20, 20, false, 20, 20, true, 128},
        {64, 128, false, 50, 128, true, 4096}, {64, 128, false, 64, 127, false, 4096},
        {64, 128, true, 50, 128, false, 4096}, {64, 128, true, 64, 128, true, 4096},
    };
    for (const Case& c : cases) {
        VRegionDescriptorFHOG d;
        d.set_height_width(c.h, c.w, c.fixed);
        EXPECT_EQ(d.inq_descriptor_length(), c.length);
        VArray image(c.rows, c.cols);
        for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
            image.inq_data_ptr()[i] = i % 200;
        Messages m;
        const VArray column = d.compute(image);
        EXPECT_EQ(m.has(kSizeWarning), !c.accepted) << c.cols << " x " << c.rows;
        ASSERT_EQ(column.inq_no_rows(), c.length);
        ASSERT_EQ(column.inq_no_cols(), 1u);
        if (!c.accepted) {
            // A refused picture gives zeros of the full length.
            for (unsigned int i = 0; i < column.inq_no_elements(); ++i)
                ASSERT_EQ(column.inq_data_ptr()[i], 0.0);
            continue;
        }
        ASSERT_TRUE(column.inq_is_finite());
        EXPECT_GT(column.inq_max_val(), 0.0) << c.cols << " x " << c.rows;
        if (c.cols == unsigned(c.w) && c.rows == unsigned(c.h)) {
            // A picture of the region's size: its features, as one column.
            const VArray expected = VPreProcGradient::inq_fhog(image, 8, 9, 0.2f).inq_reshape_to_column_vector();
            EXPECT_TRUE(column == expected) << c.cols << " x " << c.rows;
        }
    }
}

TEST(VRegionDescriptorFHOG, TrainingAndConfiguration)
{
    VRegionDescriptorFHOG d;
    {
        Messages m;
        EXPECT_FALSE(d.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorFHOG::train -- training data is empty\n"));
    }
    EXPECT_TRUE(d.train({VArray(30, 20), VArray(5, 5)}));
    EXPECT_EQ(d.inq_region_width(), 20);
    EXPECT_EQ(d.inq_region_height(), 30);
    d.set_height_width(128, 64, false);
    EXPECT_TRUE(d.train({VArray(30, 20)}));
    EXPECT_EQ(d.inq_region_width(), 64);

    // Bin sizes below 1 would divide the length by zero: refused.
    VXmlDoc doc, holder;
    VXmlNode node(doc, "VRegionDescriptorFHOG");
    node.add_property("bin_size", 0);
    node.add_property("n_orients", 12);
    holder.set_root(node);
    Messages m;
    EXPECT_TRUE(d.read_config_from_xml(holder.inq_root()));
    EXPECT_TRUE(m.has("VRegionDescriptorFHOG -- the bin size must be at least 1\n"));
    EXPECT_EQ(d.inq_bin_size(), 8);
    EXPECT_EQ(d.inq_no_orientations(), 12);
    EXPECT_EQ(d.inq_descriptor_length(), 16u * 8u * 41u);
    // The copy keeps every field.
    const std::shared_ptr<VRegionDescriptorBase> copy = d.clone();
    EXPECT_EQ(copy->inq_descriptor_length(), d.inq_descriptor_length());
}

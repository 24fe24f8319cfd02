// Raw-pixel region descriptor: the grey values row after row, mirrored with
// the flag, resized in width without the fixed-size flag, and the size
// refusals.
#include "HLXVisionLib/Features/VRegionDescriptorPixels.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;
using visiontest::Messages;

// Sets a height and width, computes a small image and reads back the one-column result. Pixel (y,
// x) of a 3 x 4 image lands at y * 4 + x, or at the place of its mirrored x once flip_x has been
// called on the same object. Sizes that do not fit are reported by message, and train takes the
// size from its image when none has been set.
TEST(VRegionDescriptorPixels, GreyValuesRowAfterRow)
{
    VArray image(3, 4);
    for (unsigned int i = 0; i < 12; ++i)
        image.inq_data_ptr()[i] = 10.0 * i + 1.0;
    VRegionDescriptorPixels d;
    d.set_height_width(3, 4, true);
    EXPECT_EQ(d.inq_descriptor_length(), 12u);
    const VArray column = d.compute(image);
    ASSERT_EQ(column.inq_no_rows(), 12u);
    ASSERT_EQ(column.inq_no_cols(), 1u);
    for (unsigned int i = 0; i < 12; ++i)
        EXPECT_EQ(column.inq_data_ptr()[i], 10.0 * i + 1.0);
    d.flip_x();
    const VArray mirrored = d.compute(image);
    ASSERT_EQ(mirrored.inq_no_rows(), 12u);
    // For y = 1 and x = 0 the expected value is pixel 7 of the input, 71.
    for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            EXPECT_EQ(mirrored.inq_data_ptr()[y * 4 + x], image.inq_data_ptr()[y * 4 + 3 - x]);
}

TEST(VRegionDescriptorPixels, SizeChecksAndTraining)
{
    struct Case {
        bool fixed;
        unsigned int cols, rows;
        bool accepted;
    };
    // The height has to match in both modes, so 2 rows against 3 are refused without the fixed
    // flag too. A width of 5 against 4 is refused with the flag and resized without it.
    for (const Case& c : {Case{true, 5, 3, false}, Case{false, 5, 3, true}, Case{false, 4, 2, false},
                          Case{true, 4, 3, true}}) {
        VRegionDescriptorPixels d;
        d.set_height_width(3, 4, c.fixed);
        VArray image(c.rows, c.cols);
        for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
            image.inq_data_ptr()[i] = 50.0;
        Messages m;
        const VArray column = d.compute(image);
        EXPECT_EQ(m.has("VRegionDescriptorPixels -- incoming image is incorrect size\n"), !c.accepted);
        ASSERT_EQ(column.inq_no_elements(), 12u);
        // Refusals give zeros; a constant image resized stays constant.
        EXPECT_NEAR(column.inq_data_ptr()[5], c.accepted ? 50.0 : 0.0, 1e-9);
    }
    VRegionDescriptorPixels d;
    {
        Messages m;
        EXPECT_FALSE(d.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorPixels::train -- training data is empty\n"));
    }
    // The failed call above left the size unset, so it comes from this image: 6 x 9 = 54.
    EXPECT_TRUE(d.train({VArray(6, 9)}));
    EXPECT_EQ(d.inq_descriptor_length(), 54u);
}

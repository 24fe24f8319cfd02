// Colour map: the layers as rows, column x + y * width, the coordinates
// appended on request only, the refusal of pictures of other layer counts.
#include "HLXVisionLib/Features/VTopoRgbXy.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VArray picture(unsigned int rows, unsigned int cols)
{
    VArray a(rows, cols, 3);
    // Each value encodes its layer, row and column, unique for up to ten columns: layer 2, row 1,
    // column 1 holds 2011.5. The added half would reveal a conversion to whole numbers.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < 3; ++l)
                *a.inq_data_ptr(r, c, l) = 1000.0 * l + 10.0 * r + c + 0.5;
    return a;
}

}  // namespace

TEST(VTopoRgbXy, ColumnsHoldEachPixelsColoursAndPlace)
{
    const unsigned int rows = 4, cols = 6;
    for (bool xy : {false, true}) {
        SCOPED_TRACE(xy);
        // This constructor computes at once, so the map can be queried with no call to compute.
        const VTopoRgbXy map(picture(rows, cols), xy);
        ASSERT_EQ(map.inq_descriptor_length(), xy ? 5 : 3);
        const VArray full = map.inq_descriptor_full();
        ASSERT_EQ(full.inq_no_rows(), xy ? 5u : 3u);
        ASSERT_EQ(full.inq_no_cols(), rows * cols);
        for (unsigned int y = 0; y < rows; ++y)
            for (unsigned int x = 0; x < cols; ++x) {
                // Queries take x before y while the array is addressed by row before column; the 4
                // x 6 picture makes a swap fail.
                const VArray d = map.inq_descriptor(static_cast<int>(x), static_cast<int>(y));
                ASSERT_EQ(d.inq_no_rows(), full.inq_no_rows());
                for (unsigned int l = 0; l < 3; ++l)
                    EXPECT_EQ(d.inq_data_ptr()[l], 1000.0 * l + 10.0 * y + x + 0.5);
                if (xy) {
                    EXPECT_EQ(d.inq_data_ptr()[3], x);
                    EXPECT_EQ(d.inq_data_ptr()[4], y);
                }
                // The single query and the full matrix must agree in every row, the appended
                // coordinates included.
                for (unsigned int l = 0; l < full.inq_no_rows(); ++l)
                    EXPECT_EQ(*full.inq_data_ptr(l, x + y * cols), d.inq_data_ptr()[l]);
            }
        // Pixel numbers count as x + y * 6: 23 is (5, 3), the last pixel, and 7 is (1, 1). They
        // are given out of order because the result's columns must follow the request and not the
        // picture.
        VArray wanted(1, 3);
        wanted.inq_data_ptr()[0] = 23;
        wanted.inq_data_ptr()[1] = 0;
        wanted.inq_data_ptr()[2] = 7;
        const VArray some = map.inq_descriptor_indices(wanted);
        ASSERT_EQ(some.inq_no_cols(), 3u);
        EXPECT_EQ(*some.inq_data_ptr(0, 0), 1000.0 * 0 + 10.0 * 3 + 5 + 0.5);
        EXPECT_EQ(*some.inq_data_ptr(2, 2), 2000.0 + 10.0 * 1 + 1 + 0.5);
        EXPECT_EQ(map.inq_image_width(), cols);
        // The rectangle spans the whole picture, since a pixel's colours need no margin around it.
        EXPECT_EQ(map.inq_measurement_rect().height, rows);
    }
}

// The plain compute switches the coordinates off whatever the settings
// said.
TEST(VTopoRgbXy, PlainComputeDropsTheCoordinatesAndSettingsRoundTrip)
{
    VTopoRgbXy map;
    VXmlDoc doc;
    const std::string text = "<VTopoRgbXyConfig with_XY=\"true\"/>";
    ASSERT_TRUE(doc.load_data(text.data(), text.size()));
    EXPECT_TRUE(map.read_config_from_xml(doc.inq_root()));
    EXPECT_TRUE(map.inq_with_xy());
    // The length follows the setting as soon as it is read, before any picture: three colours and
    // two coordinates.
    EXPECT_EQ(map.inq_descriptor_length(), 5);
    VXmlDoc written;
    // The settings are written before compute runs, because the plain compute below switches the
    // coordinates off and the copy would then read false.
    ASSERT_TRUE(written.set_root(map.write_config_to_xml(written)));
    VTopoRgbXy back;
    EXPECT_TRUE(back.read_config_from_xml(written.inq_root()));
    EXPECT_TRUE(back.inq_with_xy());
    ASSERT_TRUE(map.compute(picture(3, 3)));
    EXPECT_EQ(map.inq_descriptor_length(), 3);
    EXPECT_EQ(map.inq_descriptor(1, 1).inq_no_rows(), 3u);

    // One layer, four layers and no picture at all. Each gets a new map, so an empty answer cannot
    // be confused with the state left by an earlier picture.
    for (const VArray& bad : {VArray(3, 3), VArray(3, 3, 4), VArray()}) {
        Messages m;
        VTopoRgbXy other;
        EXPECT_FALSE(other.compute(bad, true));
        EXPECT_TRUE(m.has("VTopoRgbXy::compute -- the image must have three layers\n"));
        EXPECT_TRUE(other.inq_descriptor(0, 0).inq_is_empty());
    }
    Messages m;
    // One step past each side of the 3 x 3 picture; the count of 4 afterwards means one message
    // for each query.
    for (const auto& p : {std::pair<int, int>{3, 0}, {0, 3}, {-1, 0}, {0, -1}})
        EXPECT_TRUE(map.inq_descriptor(p.first, p.second).inq_is_empty());
    EXPECT_EQ(m.count(), 4u);
}

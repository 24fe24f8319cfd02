// Two-scale SIFT map: each pixel's descriptor equals the two-scale region
// descriptor of the cut-out centred on it; the nested settings element.
#include "HLXVisionLib/Features/VTopoSIFT2Scale.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace HLXVisionLib;

TEST(VTopoSIFT2Scale, DescribesTheCutOutCentredOnThePixel)
{
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> u(0.0, 255.0);
    VArray picture(50, 70);
    for (unsigned int i = 0; i < picture.inq_no_elements(); ++i)
        picture.inq_data_ptr()[i] = u(gen);
    VTopoSIFT2Scale map;
    // Height comes first, then width: 24 rows by 32 columns. The reference below needs the same
    // six values, or the two descriptors differ for reasons unrelated to the map.
    map.inq_region_descriptor().set_parameters(24, 32, false, 4, 4, false);
    ASSERT_TRUE(map.compute(picture));
    EXPECT_EQ(map.inq_descriptor_length(), 256);
    VRegionDescriptorSIFT2Scale reference;
    reference.set_parameters(24, 32, false, 4, 4, false);
    // The first and last centres have their whole region inside the 70 x 50 picture. (3, 4) loses
    // 13 columns at the left and 8 rows at the top, and (69, 49) keeps only 17 columns and 13
    // rows.
    for (const auto& p : {std::pair<int, int>{35, 25}, {3, 4}, {69, 49}, {20, 30}}) {
        SCOPED_TRACE(testing::Message() << p.first << "," << p.second);
        // The cut-out by hand: 0 where the region leaves the picture.
        VArray cut(24, 32);
        // With even sides the centre is element (12, 16) of the cut-out: 16 columns lie left of it
        // and 15 right.
        const int x0 = p.first - 16, y0 = p.second - 12;
        // Elements outside the picture are skipped, which relies on a new VArray starting at zero.
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 32; ++c)
                if (y0 + r >= 0 && y0 + r < 50 && x0 + c >= 0 && x0 + c < 70)
                    *cut.inq_data_ptr(r, c) = *picture.inq_data_ptr(y0 + r, x0 + c);
        const VArray want = reference.compute(cut);
        const VArray d = map.inq_descriptor(p.first, p.second);
        ASSERT_EQ(d.inq_no_rows(), 256u);
        ASSERT_EQ(want.inq_no_rows(), 256u);
        for (unsigned int k = 0; k < 256; ++k)
            EXPECT_EQ(d.inq_data_ptr()[k], want.inq_data_ptr()[k]) << k;
    }
}

TEST(VTopoSIFT2Scale, SettingsNestTheRegionDescriptorsElement)
{
    VTopoSIFT2Scale map;
    // Height and width differ, as do the two block counts, so that values exchanged on the way
    // through the XML are noticed.
    map.inq_region_descriptor().set_parameters(20, 28, true, 2, 3, true);
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(map.write_config_to_xml(doc)));
    EXPECT_EQ(doc.inq_root().inq_name(), "VTopoSIFT2Scale");
    // The map's element has no settings checked here; those of the region descriptor travel in its
    // first child.
    EXPECT_EQ(doc.inq_root().inq_first_child().inq_name(), "VRegionDescriptorSIFT2Scale");
    VTopoSIFT2Scale back;
    EXPECT_TRUE(back.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(back.inq_region_descriptor().inq_region_width(), 28);
    EXPECT_EQ(back.inq_region_descriptor().inq_region_height(), 20);
    EXPECT_TRUE(back.inq_region_descriptor().inq_flip_x_flag());
    EXPECT_EQ(back.inq_descriptor_length(), map.inq_descriptor_length());
}

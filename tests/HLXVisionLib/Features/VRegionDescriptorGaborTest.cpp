// Gabor region descriptor: grid lengths of the default bank, samples equal
// to the filter bank's response layers at the grid positions on a crop of
// scikit-image's astronaut.png, colour regions, filters without samples,
// refused banks and sizes.
#include "HLXVisionLib/Features/VRegionDescriptorGabor.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcGabor.h"
#include "tests/HLXVisionLib/Features/RegionTestImages.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

// Pins the grid rule: positions start at the standard deviation and advance by four times it while
// they stay below the side. A deviation of 3 over 64 pixels therefore runs from 3 in steps of 12
// up to 63, and 18 over 16 pixels has no position at all.
TEST(VRegionDescriptorGabor, GridLengthsOfTheDefaultBank)
{
    VRegionDescriptorGabor d;
    ASSERT_EQ(d.inq_sd().inq_no_elements(), 32u);
    EXPECT_EQ(d.inq_sd().inq_data_ptr()[7], 3.0);
    EXPECT_EQ(d.inq_sd().inq_data_ptr()[8], 6.0);
    EXPECT_EQ(d.inq_sd().inq_data_ptr()[31], 18.0);
    const std::vector<double> at3 = d.inq_positions(3.0, 64);
    EXPECT_EQ(at3, (std::vector<double>{3, 15, 27, 39, 51, 63}));
    EXPECT_EQ(d.inq_positions(18.0, 16).size(), 0u);
    struct Case {
        int side;
        unsigned int length;
    };
    // The length counts two values for each grid point of each filter. At side 64 a filter of
    // deviation 3 has 6 x 6 points, one of 6 has 3 x 3 (6, 30, 54) and one of 18 a single point;
    // at side 16 these fall to 2 x 2, one and none.
    for (const Case& c : {Case{64, 800}, Case{16, 96}}) {
        d.set_height_width(c.side, c.side, false);
        EXPECT_EQ(d.inq_descriptor_length(), c.length);
    }
}

TEST(VRegionDescriptorGabor, SamplesAreTheBankResponsesAtTheGrid)
{
    const VArray crop = regiontest::grey_crop(regiontest::skimage_crop_path("astronaut.png"), 180, 60, 40, 36);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data or numpy");
    VRegionDescriptorGabor d;
    ASSERT_TRUE(d.train({crop}));
    const VArray column = d.compute(crop);
    ASSERT_EQ(column.inq_no_elements(), d.inq_descriptor_length());
    VPreProcGabor bank;
    // The samples are compared for exact equality, so the bank has to run with the descriptor's
    // own deviations and orientations. Filter j fills layers 2 * j and 2 * j + 1, hence 64 layers
    // for 32 filters.
    const VArray responses = bank.compute(crop, d.inq_sd(), d.inq_orientation(), 0.7);
    ASSERT_EQ(responses.inq_no_layers(), 64u);
    size_t k = 0;
    // Walks the column in its storage order: filter, then layer, then x, with y running fastest.
    // For deviation 3 on this crop x takes 3, 15, 27, 39 and y takes 3, 15, 27, which makes 12
    // values a layer.
    for (unsigned int j = 0; j < 32; ++j) {
        const double s = d.inq_sd().inq_data_ptr()[j];
        for (unsigned int l = 2 * j; l <= 2 * j + 1; ++l)
            for (double x : d.inq_positions(s, 40))
                for (double y : d.inq_positions(s, 36))
                    ASSERT_EQ(column.inq_data_ptr()[k++],
                              *responses.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x), l));
    }
    // Catches a column with extra values at its end, which the loop above would not reach.
    EXPECT_EQ(k, column.inq_no_elements());
    // A colour region gives the column of its grey reduction.
    VArray colour(36, 40, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int i = 0; i < 40 * 36; ++i)
            colour.inq_data_ptr()[l * 40 * 36 + i] = crop.inq_data_ptr()[i];
    // Shifts the first and third layers by different patterns, because three equal layers could
    // not tell a grey reduction from a plain pick of one layer.
    for (unsigned int i = 0; i < 40 * 36; ++i) {
        colour.inq_data_ptr()[i] += 30.0 * (i % 3);
        colour.inq_data_ptr()[2 * 40 * 36 + i] -= 20.0 * (i % 5);
    }
    const VArray from_colour = d.compute(colour), from_grey = d.compute(colour.inq_rgb_to_gray());
    ASSERT_EQ(from_colour.inq_no_elements(), column.inq_no_elements());
    ASSERT_EQ(from_grey.inq_no_elements(), column.inq_no_elements());
    for (unsigned int i = 0; i < column.inq_no_elements(); ++i)
        ASSERT_EQ(from_colour.inq_data_ptr()[i], from_grey.inq_data_ptr()[i]);
}

TEST(VRegionDescriptorGabor, DegenerateBanksAndSizes)
{
    VRegionDescriptorGabor d;
    d.set_height_width(20, 20, false);
    {
        Messages m;
        EXPECT_TRUE(d.compute(VArray(20, 21)).inq_is_empty());
        EXPECT_TRUE(m.has("VRegionDescriptorGabor::compute -- the input image does not match the stored size\n"));
    }
    {
        Messages m;
        EXPECT_FALSE(d.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorGabor::train -- no data present\n"));
    }
    // Training overwrites the 20 x 20 region set above with the sample's size, taking its rows as
    // the height.
    EXPECT_TRUE(d.train({VArray(12, 30)}));
    EXPECT_EQ(d.inq_region_width(), 30);
    EXPECT_EQ(d.inq_region_height(), 12);
    // Standard deviations or sampling factors that are not positive give
    // no samples (and no endless grid); unequal banks are refused.
    struct Case {
        std::vector<double> sd, orientation;
        double factor;
        unsigned int length;
        bool computes;
    };
    // On 30 x 12 a deviation of 3 has x at 3, 15, 27 and y at 3, so the first bank counts only its
    // one positive entry. With 1e-300 the step vanishes in rounding and one point remains; with
    // 1e-9 the grid would need billions of positions a side and is refused.
    const Case cases[] = {
        {{0.0, -2.0, 3.0}, {0.0, 0.5, 1.0}, 4.0, 2u * 3u * 1u, true},
        {{3.0}, {0.0}, 0.0, 0u, true},
        {{3.0}, {0.0}, -1.0, 0u, true},
        {{3.0}, {0.0}, 1e-300, 2u, true},
        {{3.0}, {0.0}, 1e-9, 0u, false},
        {{3.0, 6.0}, {0.0}, 4.0, 0u, false},
    };
    for (const Case& c : cases) {
        VXmlDoc doc, holder;
        VXmlNode node(doc, "VRegionDescriptorGabor");
        // The descriptor is shared by the cases, so each element writes the factor, the bank and
        // the region anew instead of relying on what the last case left.
        node.add_property("sampling_factor", c.factor);
        node.add_property("orientation", VArray(c.orientation), doc);
        node.add_property("sd", VArray(c.sd), doc);
        node.add_property("region_width", 30);
        node.add_property("region_height", 12);
        holder.set_root(node);
        ASSERT_TRUE(d.read_config_from_xml(holder.inq_root()));
        EXPECT_EQ(d.inq_descriptor_length(), c.length) << c.factor;
        VArray region(12, 30);
        for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
            region.inq_data_ptr()[i] = (i * 7) % 200;
        const VArray column = d.compute(region);
        EXPECT_EQ(column.inq_no_elements(), c.computes ? c.length : 0u);
    }
}

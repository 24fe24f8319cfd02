// HOG region descriptor: the column length of the session-data patches, the
// size check, resizing without the fixed-size flag, training of unset
// regions, the parameter-set test, and the refusal of bin sizes and
// orientation counts below 1 and of negative regions.
#include "HLXVisionLib/Features/VRegionDescriptorHOG.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Takes columns before rows, the reverse of the array's constructor. The values climb by 7 and
// wrap at 256, as from 252 to 3, and these jumps give the patch the edges that keep a computed
// descriptor from being all zeros.
VArray colour_patch(unsigned int cols, unsigned int rows)
{
    VArray a(rows, cols, 3);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = (i * 7) % 256;
    return a;
}

// Tells a refused column, which has the full length but only zeros, from a computed one. An empty
// array also counts as all zero, so the tests check the length separately.
bool all_zero(const VArray& a)
{
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (a.inq_data_ptr()[i] != 0.0)
            return false;
    return true;
}

}  // namespace

// Bin size 8 over 64 x 48: 6 x 8 cells of 9 orientations, 4 values each.
TEST(VRegionDescriptorHOG, SessionPatchGivesItsFullLengthAndWrongSizesWarn)
{
    const std::shared_ptr<VRegionDescriptorBase> made = VRegionDescriptorBase::new_instance("VRegionDescriptorHOG");
    ASSERT_TRUE(made);
    VRegionDescriptorHOG d(8);
    EXPECT_EQ(std::dynamic_pointer_cast<VRegionDescriptorHOG>(made)->inq_bin_size(), 8);
    // Height comes first, then width; the last argument demands pictures of exactly this size.
    d.set_height_width(48, 64, true);
    EXPECT_EQ(d.inq_descriptor_length(), 6u * 8u * 9u * 4u);
    {
        Messages m;
        const VArray v = d.compute(VArray(VImage(colour_patch(64, 48))));
        EXPECT_EQ(v.inq_no_rows(), 1728u);
        EXPECT_EQ(v.inq_no_cols(), 1u);
        // The patch has edges: normalised block values, none beyond 1.
        EXPECT_FALSE(all_zero(v));
        EXPECT_GE(v.inq_min_val(), 0.0);
        EXPECT_LE(v.inq_max_val(), 1.0);
        EXPECT_FALSE(m.has("VRegionDescriptorHOG -- incoming image is incorrect size\n"));
    }
    {
        Messages m;
        // One row too many under the fixed-size flag. The result still has its full length, so a
        // caller can tell the refusal only by the zeros and the message.
        const VArray v = d.compute(colour_patch(64, 49));
        EXPECT_EQ(v.inq_no_rows(), 1728u);
        EXPECT_TRUE(all_zero(v));
        EXPECT_TRUE(m.has("VRegionDescriptorHOG -- incoming image is incorrect size\n"));
    }
    // Without the flag any size is resized onto the region.
    VRegionDescriptorHOG free_size(8);
    // Only whole cells count: 30 / 8 gives 3 each way, so the length is 3 * 3 * 9 * 4 = 324 and
    // the last 6 pixels add no cell.
    free_size.set_height_width(30, 30, false);
    for (unsigned int w : {30u, 17u, 64u}) {
        Messages m;
        EXPECT_EQ(free_size.compute(colour_patch(w, 41)).inq_no_rows(), 324u) << w;
        EXPECT_FALSE(m.has("VRegionDescriptorHOG -- incoming image is incorrect size\n"));
    }
}

// Checks that a refused value leaves the earlier setting in place, whether it arrives by
// constructor, configuration element or parameter element. The constructor has no earlier value to
// keep and falls back to 8.
TEST(VRegionDescriptorHOG, RefusesBinSizesBelowOneAndNegativeRegions)
{
    {
        Messages m;
        VRegionDescriptorHOG zero(0);
        EXPECT_EQ(zero.inq_bin_size(), 8);
        EXPECT_EQ(m.count(), 1u);
    }
    VRegionDescriptorHOG d(4);
    d.set_height_width(16, 24, false);
    // The descriptor is shared by all rounds, so a bad value that slipped in would also upset the
    // checks of the rounds after it. A region of 24 x 16 with bin size 4 has 4 rows of 6 cells.
    const struct {
        const char* key;
        int value;
    } bad[] = {{"bin_size", 0}, {"bin_size", -3}, {"n_orients", 0}, {"region_width", -1}, {"region_height", -8}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.key);
        // The two readers take differently named elements, so each bad value is tried through
        // both.
        for (bool config : {true, false}) {
            VXmlDoc doc;
            VXmlNode node(doc, config ? "VRegionDescriptorHOG" : "VRegionDescriptorHOGParams");
            node.add_property(b.key, b.value);
            ASSERT_TRUE(doc.set_root(node));
            Messages m;
            // A refused value does not make the read fail: it returns true and the refusal shows
            // only as one message.
            EXPECT_TRUE(config ? d.read_config_from_xml(doc.inq_root()) : d.read_params_from_xml(doc.inq_root()));
            EXPECT_EQ(m.count(), 1u);
            EXPECT_EQ(d.inq_bin_size(), 4);
            EXPECT_EQ(d.inq_no_orientations(), 9);
            EXPECT_EQ(d.inq_region_width(), 24);
            EXPECT_EQ(d.inq_region_height(), 16);
            EXPECT_EQ(d.inq_descriptor_length(), 4u * 6u * 9u * 4u);
        }
    }
    // The settings written read back.
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(d.write_config_to_xml(doc)));
    // Starts from a bin size other than the written 4, so that the value found afterwards must
    // have come from the document.
    VRegionDescriptorHOG e(2);
    ASSERT_TRUE(e.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(e.inq_bin_size(), 4);
    EXPECT_EQ(e.inq_region_width(), 24);
    EXPECT_EQ(e.inq_descriptor_length(), d.inq_descriptor_length());
}

// Follows a region from unset to trained to set by hand. Training fills in the size only while
// none is set: the 30 x 12 sample is taken, the later 5 x 5 one changes nothing, yet both calls
// succeed.
TEST(VRegionDescriptorHOG, TrainingAndParameterSets)
{
    VRegionDescriptorHOG d(3);
    Messages m;
    EXPECT_FALSE(d.train({}));
    EXPECT_TRUE(m.has("VRegionDescriptorHOG::train -- training data is empty\n"));
    EXPECT_EQ(d.inq_region_width(), 0);
    ASSERT_TRUE(d.train({VArray(12, 30)}));
    EXPECT_EQ(d.inq_region_width(), 30);
    EXPECT_EQ(d.inq_region_height(), 12);
    ASSERT_TRUE(d.train({VArray(5, 5)}));
    EXPECT_EQ(d.inq_region_width(), 30);
    // With bin size 3 the trained 30 x 12 region is not a valid parameter set, while the 18 x 12
    // one set next is.
    EXPECT_FALSE(d.inq_opt_parameter_set_valid());
    d.set_height_width(12, 18, false);
    EXPECT_TRUE(d.inq_opt_parameter_set_valid());
    // The candidate lists are read by index below, so registration has to succeed first.
    ASSERT_TRUE(d.register_opt_parameters());
    EXPECT_EQ(d.opt_params[0].inq_values(), (std::vector<double>{6, 12, 18, 24, 30}));
    EXPECT_EQ(d.opt_params[2].inq_values(), (std::vector<double>{3, 6, 9, 12}));
}

// The gradient histogram checks the rows always and the columns only with
// the fixed-size flag; other widths are resized onto the region.
TEST(VRegionDescriptorGradHist, RowsMustMatchColumnsOnlyWhenFixed)
{
    // The class is reached through the factory by its name alone, so the whole test goes through
    // the base interface.
    const std::shared_ptr<VRegionDescriptorBase> d = VRegionDescriptorBase::new_instance("VRegionDescriptorGradHist");
    ASSERT_TRUE(d);
    d->set_height_width(10, 20, false);
    // The region's 10 rows and 20 columns give 5 x 10 cells of 2 pixels a side, with 6 values
    // each.
    EXPECT_EQ(d->inq_descriptor_length(), 5u * 10u * 6u);
    {
        Messages m;
        const VArray v = d->compute(colour_patch(40, 10));
        EXPECT_EQ(v.inq_no_rows(), 300u);
        // Mean magnitudes of a patch with edges.
        EXPECT_FALSE(all_zero(v));
        EXPECT_GE(v.inq_min_val(), 0.0);
        EXPECT_FALSE(m.has("VRegionDescriptorGradHist -- incoming image is incorrect size\n"));
    }
    // One row more is refused even without the flag, while twice the columns is refused only with
    // it; the same 40 x 10 patch was accepted above.
    const struct {
        unsigned int cols, rows;
        bool fixed;
        bool accepted;
    } cases[] = {{20, 11, false, false}, {20, 10, true, true}, {40, 10, true, false}, {20, 9, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " fixed " << c.fixed);
        // Setting the size again is how the flag changes between cases; the region itself stays
        // the same, and so does the length of 300.
        d->set_height_width(10, 20, c.fixed);
        Messages m;
        const VArray v = d->compute(colour_patch(c.cols, c.rows));
        EXPECT_EQ(v.inq_no_rows(), 300u);
        EXPECT_EQ(m.has("VRegionDescriptorGradHist -- incoming image is incorrect size\n"), !c.accepted);
    }
    VXmlDoc doc;
    VXmlNode node(doc, "VRegionDescriptorGradHist");
    node.add_property("bin_size", 0);
    ASSERT_TRUE(doc.set_root(node));
    Messages m;
    EXPECT_TRUE(d->read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(m.count(), 1u);
    // The region is still 10 x 20, so an unchanged length shows that the bin size of 0 was not
    // taken over.
    EXPECT_EQ(d->inq_descriptor_length(), 300u);
    EXPECT_FALSE(d->train({}));
}

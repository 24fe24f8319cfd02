/*
 * Tests the shared behaviour of region descriptors through a small subclass whose output can be
 * worked out by hand, then runs the real kinds made by the factory. Size, fixed-size flag and
 * mirror flag live in the base: the setters change them, preprocess turns an image into a grey
 * region by them, and compute describes a region. Configuration and parameters are written as
 * sibling XML elements, from which the component factory builds an object again. The last test
 * sends the listed kinds through that path and compares what is written before and after.
 */
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Features/RegionTestImages.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include <memory>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// The mean of each half (left columns, right columns) of the region and the
// region's layer count: a three-row descriptor.
class HalvesDescriptor : public VRegionDescriptorBase
{
public:
    VString inq_sub_component_name() const override { return VString("HalvesDescriptor"); }
    // The attribute names must match those in read_config_from_xml, which fills the same three
    // base fields.
    VXmlNode write_config_to_xml(VXmlDoc& doc) override
    {
        VXmlNode node(doc, "halves_config");
        node.add_property("region_width", region_width);
        node.add_property("region_height", region_height);
        node.add_property("flip_x", flip_x_flag);
        return node;
    }
    bool read_config_from_xml(const VXmlNode& node) override
    {
        node.inq_prop_val("region_width", &region_width);
        node.inq_prop_val("region_height", &region_height);
        node.inq_prop_val("flip_x", &flip_x_flag);
        return true;
    }
    // Must equal the number of elements compute returns; the image test compares the two.
    unsigned int inq_descriptor_length() const override { return 3; }
    // Overriding this overload hides the base's other ones in C++, so the using line after it
    // brings back the one that takes an image, which a test calls on this class directly.
    VArray compute(const VArray& region) const override
    {
        VArray out(3, 1);
        const unsigned int cols = region.inq_no_cols(), rows = region.inq_no_rows();
        double left = 0.0, right = 0.0;
        // Integer division puts the middle column of an odd width on the right: of 5 columns, 2
        // count as left and 3 as right.
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c)
                (c < cols / 2 ? left : right) += *region.inq_data_ptr(r, c);
        // This is 0 for an empty region or one of a single column, and both means are then given
        // as 0 instead of dividing by zero.
        const double half = static_cast<double>(rows) * (cols / 2);
        out.inq_data_ptr()[0] = half > 0 ? left / half : 0.0;
        out.inq_data_ptr()[1] = half > 0 ? right / (static_cast<double>(rows) * (cols - cols / 2)) : 0.0;
        out.inq_data_ptr()[2] = region.inq_no_layers();
        return out;
    }
    using VRegionDescriptorBase::compute;
    bool train(const std::vector<VArray>& regions) override
    {
        // Lets a test see how many regions arrived through train_one. An empty list counts as
        // failure.
        trained_with = regions.size();
        return !regions.empty();
    }
    // The copy constructor carries over the base fields and trained_with, while make_shared gives
    // the copy an owner of its own.
    std::shared_ptr<VRegionDescriptorBase> clone() const override { return std::make_shared<HalvesDescriptor>(*this); }

    size_t trained_with = 0;
};

}  // namespace

TEST(VRegionDescriptorBaseTest, SharedFieldsAndDefaults)
{
    const std::shared_ptr<HalvesDescriptor> d = std::make_shared<HalvesDescriptor>();
    EXPECT_EQ(d->inq_component_name(), "VRegionDescriptorBase");
    EXPECT_FALSE(d->inq_flip_x_flag());
    EXPECT_FALSE(d->inq_fixed_size_flag());
    EXPECT_EQ(d->inq_region_width(), 0);
    EXPECT_EQ(d->inq_region_height(), 0);

    // Height comes first, then width; the two differ so that a swap would show.
    d->set_height_width(48, 64, true);
    EXPECT_EQ(d->inq_region_width(), 64);
    EXPECT_EQ(d->inq_region_height(), 48);
    EXPECT_TRUE(d->inq_fixed_size_flag());
    d->flip_x();
    EXPECT_TRUE(d->inq_flip_x_flag());
    d->flip_x();
    EXPECT_FALSE(d->inq_flip_x_flag());

    // A copy is independent.
    d->flip_x();
    const std::shared_ptr<VRegionDescriptorBase> copy = d->clone();
    d->reset_parameters();
    EXPECT_EQ(d->inq_region_width(), 0);
    EXPECT_FALSE(d->inq_flip_x_flag());
    EXPECT_FALSE(d->inq_fixed_size_flag());
    EXPECT_EQ(copy->inq_region_width(), 64);
    EXPECT_TRUE(copy->inq_flip_x_flag());

    // train_one hands on a list of the one region; the base loads
    // anything; no summary without a kind's own.
    EXPECT_TRUE(d->train_one(VArray(4, 4)));
    EXPECT_EQ(d->trained_with, 1u);
    EXPECT_TRUE(d->load("anything.bin"));
    Messages m;
    EXPECT_TRUE(d->inq_descriptor_parameters_summary().inq_is_empty());
    EXPECT_TRUE(m.has("VRegionDescriptorBase::inq_descriptor_parameters_summary - using default returing empty "
                      "array\n"));
}

TEST(VRegionDescriptorBaseTest, ImageIsDescribedThroughItsGreyValues)
{
    const HalvesDescriptor d;
    // 3 rows x 4 columns: the left half 10, the right half 250.
    VImage image(3, 4);
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            image.set(r, c, static_cast<unsigned char>(c < 2 ? 10 : 250));
    // The base's image overload ends in the compute above. Each side has 3 * 2 = 6 pixels, so the
    // means are 60 / 6 = 10 and 1500 / 6 = 250, with one grey layer.
    const VArray from_image = d.compute(image);
    ASSERT_EQ(from_image.inq_no_elements(), d.inq_descriptor_length());
    EXPECT_EQ(from_image.inq_data_ptr()[0], 10.0);
    EXPECT_EQ(from_image.inq_data_ptr()[1], 250.0);
    EXPECT_EQ(from_image.inq_data_ptr()[2], 1.0);

    VArray values(3, 4);
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            *values.inq_data_ptr(r, c) = c < 2 ? 10.0 : 250.0;
    EXPECT_TRUE(d.compute(values) == from_image);
}

TEST(VRegionDescriptorBaseTest, ParameterElementIsNamedByTheCaller)
{
    const std::shared_ptr<HalvesDescriptor> d = std::make_shared<HalvesDescriptor>();
    d->set_height_width(10, 20, false);
    d->flip_x();
    VXmlDoc doc;
    // The name passed here becomes the name of the parameter element, which follows the
    // configuration element as its next sibling.
    const VXmlNode whole = d->write_component_to_xml(doc, "model.xml");
    ASSERT_TRUE(doc.set_root(whole));
    const VXmlNode root = doc.inq_root();
    VString sub_type;
    root.inq_prop_val("component_sub_type", &sub_type);
    EXPECT_EQ(sub_type, "HalvesDescriptor");
    const VXmlNode config = root.inq_first_child();
    EXPECT_EQ(config.inq_next_sibling().inq_name(), "model.xml");

    // Starts at 0 x 0 without mirroring, so the values checked below can only come from the XML.
    HalvesDescriptor read;
    EXPECT_TRUE(read.read_config_from_xml(config));
    EXPECT_TRUE(read.read_params_from_xml(config.inq_next_sibling()));
    EXPECT_EQ(read.inq_region_width(), 20);
    EXPECT_EQ(read.inq_region_height(), 10);
    EXPECT_TRUE(read.inq_flip_x_flag());
}

TEST(VRegionDescriptorBaseTest, FactoryMakesKindsByTheirExactNames)
{
    const std::vector<VString> types = VRegionDescriptorBase::inq_object_types();
    // Stops the test before order[i] could be read past its 13 names. A new kind needs both this
    // count and the list changed, and its place in the list matters.
    ASSERT_EQ(types.size(), 13u);
    const char* const order[] = {"VRegionDescriptorPixels",         "VRegionDescriptorSIFT",
                                 "VRegionDescriptorCrossCorr",      "VRegionDescriptorCrossCorrUChar",
                                 "VRegionDescriptorLBP",            "VRegionDescriptorSIFT2Scale",
                                 "VRegionDescriptorGabor",          "VRegionDescriptorLocalHistogram",
                                 "VRegionDescriptorHOG",            "VRegionDescriptorFHOG",
                                 "VRegionDescriptorGradHist",       "VRegionDescriptorTPLBP",
                                 "VRegionDescriptorFPLBP"};
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i], order[i]) << i;
        const std::shared_ptr<VRegionDescriptorBase> d = VRegionDescriptorBase::new_instance(types[i]);
        ASSERT_TRUE(d) << order[i];
        EXPECT_EQ(d->inq_sub_component_name(), types[i]);
        EXPECT_EQ(d->inq_component_name(), "VRegionDescriptorBase");
        // Made by make_shared: the framework finds the object's own pointer.
        EXPECT_EQ(d->inq_opt_object().get(), d.get());
        // A copy is of the same kind.
        const std::shared_ptr<VRegionDescriptorBase> copy = d->clone();
        ASSERT_TRUE(copy) << order[i];
        EXPECT_EQ(copy->inq_sub_component_name(), types[i]);
    }
    // Wrong case, the base's own name, an empty name and a name short of its last letter are
    // refused: the result is a null pointer with a message, not the nearest match.
    for (const char* name : {"vregiondescriptorcrosscorr", "vregiondescriptorhog", "VRegionDescriptorBase", "",
                             "VRegionDescriptorlbp", "vregiondescriptorfplbp", "VRegionDescriptorPixel"}) {
        Messages m;
        EXPECT_FALSE(VRegionDescriptorBase::new_instance(name)) << name;
        EXPECT_TRUE(m.has("VRegiponDescriptorBase:: new instance -- proposed type is not valid\n")) << name;
    }
}

// The grey reduction and the warp onto the region against OpenCV (the
// affine map of the image's box onto the region's box, bilinear), and the
// mirror.
TEST(VRegionDescriptorBaseTest, PreprocessBringsImagesToGreyRegionsAndMirrors)
{
    VArray image(30, 40, 3);
    // Steps of 7 per column, 3 per row and 50 per layer tell the axes apart. The wrap at 256 adds
    // sharp edges: in row 0 of layer 0, column 36 holds 252 and column 37 holds 3.
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < 30; ++r)
            for (unsigned int c = 0; c < 40; ++c)
                *image.inq_data_ptr(r, c, l) = (c * 7 + r * 3 + l * 50) % 256;
    HalvesDescriptor d;
    d.set_height_width(10, 20, false);
    const VArray grey = image.inq_rgb_to_gray();
    const VArray plain = d.preprocess(image);
    ASSERT_EQ(plain.inq_no_cols(), 20u);
    ASSERT_EQ(plain.inq_no_rows(), 10u);
    ASSERT_EQ(plain.inq_no_layers(), 1u);
    cv::Mat src(30, 40, CV_64F);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c)
            src.at<double>(r, c) = *grey.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c));
    cv::Mat warped;
    // Scales x by 20 / 40 and y by 10 / 30. warpAffine inverts this map, so target column 19, row
    // 9 samples source column 38, row 27. The samples stay inside the image and the constant
    // border plays no part.
    const cv::Mat M = (cv::Mat_<double>(2, 3) << 0.5, 0, 0, 0, 1.0 / 3.0, 0);
    cv::warpAffine(src, warped, M, cv::Size(20, 10), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    int close = 0;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c)
            close += std::fabs(*plain.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) - warped.at<double>(r, c)) < 1.0;
    // Of the 200 pixels, 190 must lie within one grey level. The slack leaves room at the
    // pattern's sharp edges, where a tiny difference in sampling changes the value a lot.
    EXPECT_GE(close, 190);
    d.flip_x();
    const VArray flipped = d.preprocess(image);
    ASSERT_EQ(flipped.inq_no_cols(), 20u);
    // Column 0 must equal column 19 of the unmirrored region exactly, so mirroring may not add any
    // interpolation of its own.
    for (unsigned int r = 0; r < 10; ++r)
        for (unsigned int c = 0; c < 20; ++c)
            EXPECT_EQ(*flipped.inq_data_ptr(r, c), *plain.inq_data_ptr(r, 19 - c));
    // An image of the region's size is only brought to grey, whatever the
    // fixed-size flag; a 0 x 0 region keeps the image's size.
    d.flip_x();
    // The mirror is off again by now; left on, it would make the comparisons with grey fail.
    for (bool fixed : {false, true}) {
        d.set_height_width(30, 40, fixed);
        EXPECT_TRUE(d.preprocess(image) == grey);
    }
    d.set_height_width(0, 0, false);
    EXPECT_TRUE(d.preprocess(image) == grey);
}

// Every kind configured for a 64 x 64 region writes its component element,
// is read back through the component factory as the same kind with the
// same element and length, and describes a region alike.
TEST(VRegionDescriptorBaseTest, EveryKindRoundTripsThroughTheComponentFactory)
{
    // Deletes its folder when the test ends, so anything a kind may write beside path does not
    // stay behind.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/model.xml";
    VArray region(64, 64);
    // At row r, column c this is (71 * r + 29 * c) % 256, for example 100 at row 1, column 1.
    // Without the i / 64 term the rows would repeat every 4; with it no two of the 64 are alike.
    for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
        region.inq_data_ptr()[i] = (i * 29 + (i / 64) * 7) % 256;
    for (const VString& type : VRegionDescriptorBase::inq_object_types()) {
        const std::shared_ptr<VRegionDescriptorBase> d = VRegionDescriptorBase::new_instance(type);
        ASSERT_TRUE(d);
        d->set_height_width(64, 64, true);
        d->train(std::vector<VArray>{region});
        VXmlDoc doc, first, second;
        first.set_root(d->write_component_to_xml(doc, VString(path)));
        const std::shared_ptr<VRegionDescriptorBase> back = std::dynamic_pointer_cast<VRegionDescriptorBase>(
            VPipelineComponentBase::read_component_from_xml(first.inq_root(), true));
        ASSERT_TRUE(back) << type.to_std_string();
        EXPECT_EQ(back->inq_sub_component_name(), type);
        // Writing the object that was read shows up a setting lost on the way, which comparing the
        // kind alone would miss.
        second.set_root(back->write_component_to_xml(doc, VString(path)));
        EXPECT_EQ(regiontest::dump(first.inq_root()), regiontest::dump(second.inq_root())) << type.to_std_string();
        EXPECT_EQ(back->inq_descriptor_length(), d->inq_descriptor_length()) << type.to_std_string();
        // The kinds whose whole state is their settings describe alike.
        if (type == "VRegionDescriptorSIFT2Scale" || type == "VRegionDescriptorSIFT"
            || type == "VRegionDescriptorCrossCorr" || type == "VRegionDescriptorCrossCorrUChar")
            continue;
        const VArray a = d->compute(region), b = back->compute(region);
        // Comes before the loop because a shorter b would be read past its end.
        ASSERT_EQ(a.inq_no_elements(), b.inq_no_elements()) << type.to_std_string();
        for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
            ASSERT_EQ(a.inq_data_ptr()[i], b.inq_data_ptr()[i]) << type.to_std_string() << " " << i;
    }
}

#include "HLXVisionLib/Features/VSegmentDescriptorO2P.h"

#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace HLXVisionLib;

namespace {

VArray colour_picture(unsigned int rows, unsigned int cols)
{
    VArray p = VArray::zeros_array(rows, cols, 3);
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        p.inq_data_ptr()[i] = static_cast<double>((i * 37u + 11u) % 256u);
    return p;
}

}  // namespace

// The presets' lengths; other values keep the settings.
TEST(VSegmentDescriptorO2PTest, PresetLengths)
{
    VSegmentDescriptorO2P sift(V_SEGMENT_O2P_SIFT);
    EXPECT_EQ(sift.inq_descriptor_length(), 8256);
    EXPECT_EQ(sift.length_before_pooling(), 128);
    EXPECT_EQ(sift.inq_power_normalization_coefficient(), 0.75);
    VSegmentDescriptorO2P all(V_SEGMENT_O2P_ALL);
    EXPECT_EQ(all.inq_descriptor_length(), 10013);
    EXPECT_EQ(all.length_before_pooling(), 141);
    all.set_descriptor_type(7);
    EXPECT_EQ(all.inq_descriptor_length(), 10013);
    EXPECT_NE(VSegmentDescriptorBase::new_instance("VSegmentDescriptorO2P"), nullptr);
}

// A one-pixel region under max pooling with coefficient 1 gives the upper
// triangle of that pixel's outer product: RGB, HSV and Lab over 255 and a
// pixel location of zeros (box of one pixel); the location rows follow.
TEST(VSegmentDescriptorO2PTest, OnePixelMaxPooling)
{
    VSegmentDescriptorO2P d(V_SEGMENT_O2P_ALL);
    VXmlDoc doc;
    const char* xml = R"(<VSegmentDescriptorO2P use_sift="false" use_average_pooling="false" power_normalization_coefficient="1"/>)";
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    ASSERT_TRUE(d.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(d.length_before_pooling(), 13);
    EXPECT_EQ(d.inq_descriptor_length(), 13 * 14 / 2 + 2);
    const VArray picture = colour_picture(6, 8);
    ASSERT_TRUE(d.precompute(picture));
    VArrayInt mask = VArrayInt::zeros_array(6, 8, 1);
    *mask.inq_data_ptr(2, 5) = 1;
    const VArray column = d.inq_descriptor_binary_mask(VSegmentation(mask, 2));
    ASSERT_EQ(column.inq_no_elements(), 93u);

    const VColourConvert convert;
    const VArray hsv = convert.convert(picture, V_COLOR_CONVERT_RGB2HSV);
    const VArray lab = convert.convert(picture, V_COLOR_CONVERT_RGB2LAB);
    std::vector<double> f;
    for (const VArray* a : {&picture, &hsv, &lab})
        for (unsigned int l = 0; l < 3; ++l)
            f.push_back(*a->inq_data_ptr(2, 5, l) / 255.0);
    f.insert(f.end(), 4, 0.0);
    std::vector<double> expected;
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = i; j < f.size(); ++j)
            expected.push_back(f[i] * f[j]);
    std::vector<double> ours(column.inq_data_ptr(), column.inq_data_ptr() + 91);
    std::sort(expected.begin(), expected.end());
    std::sort(ours.begin(), ours.end());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(ours[i], expected[i], 1e-12) << i;
    // The centre of the pixel's box (5.5, 2.5) over the picture's size.
    EXPECT_DOUBLE_EQ(column.inq_data_ptr()[91], 5.5 / 8);
    EXPECT_DOUBLE_EQ(column.inq_data_ptr()[92], 2.5 / 6);
}

// Superpixels: each column equals the mask descriptor of its segment; a map
// of another size warns and gives nothing; settings refuse a step below 1.
TEST(VSegmentDescriptorO2PTest, SuperpixelsAndSettings)
{
    VSegmentDescriptorO2P d(V_SEGMENT_O2P_ALL);
    d.use_sift = false;
    d.ini_external_descriptors();
    const VArray picture = colour_picture(6, 8);
    VArrayInt labels(6, 8);
    for (unsigned int r = 0; r < 6; ++r)
        for (unsigned int c = 0; c < 8; ++c)
            *labels.inq_data_ptr(r, c) = static_cast<int>(c / 3 + (r / 3) * 3);
    const VArray all = d.compute_descriptor_superpixel_map(picture, VSegmentation(labels, 6));
    ASSERT_EQ(all.inq_no_rows(), static_cast<unsigned int>(d.inq_descriptor_length()));
    ASSERT_EQ(all.inq_no_cols(), 6u);
    ASSERT_TRUE(d.precompute(picture));
    for (int s = 0; s < 6; ++s) {
        VArrayInt one(6, 8);
        for (unsigned int i = 0; i < one.inq_no_elements(); ++i)
            one.inq_data_ptr()[i] = labels.inq_data_ptr()[i] == s ? 1 : 0;
        const VArray column = d.inq_descriptor_binary_mask(VSegmentation(one, 2));
        ASSERT_EQ(column.inq_no_elements(), all.inq_no_rows());
        for (unsigned int r = 0; r < all.inq_no_rows(); ++r)
            ASSERT_NEAR(*all.inq_data_ptr(r, static_cast<unsigned int>(s)), column.inq_data_ptr()[r], 1e-12);
    }
    {
        visiontest::Messages log;
        EXPECT_TRUE(d.compute_descriptor_superpixel_map(picture, VSegmentation(VArrayInt(5, 8), 1)).inq_is_empty());
        EXPECT_TRUE(log.has("VSegmentDescriptorO2P::compute_descriptor_superpixel_map -- superpixel map has the "
                            "wrong format.\n"));
    }
    VXmlDoc doc;
    const char* xml = R"(<VSegmentDescriptorO2P use_sift="false" grid_step_size="0" power_normalization_coefficient="2"/>)";
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    visiontest::Messages log;
    EXPECT_TRUE(d.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(d.inq_grid_step_size(), 1);
    EXPECT_EQ(d.inq_power_normalization_coefficient(), 0.75);
    EXPECT_EQ(log.count(), 2u);
    VSegmentDescriptorO2P fresh(V_SEGMENT_O2P_SIFT);
    visiontest::Messages quiet;
    EXPECT_TRUE(fresh.inq_descriptor_binary_mask(VSegmentation(VArrayInt(4, 4), 2)).inq_is_empty());
    EXPECT_TRUE(quiet.has("VSegmentDescriptorO2P::inq_descriptor_binary_mask -- descriptor not initialized. Call "
                          "VSegmentDescriptorO2P::precompute(image) first to initialize the descriptor\n"));
}

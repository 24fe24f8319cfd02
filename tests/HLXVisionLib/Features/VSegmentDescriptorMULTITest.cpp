/*
 * Checks the combined segment descriptor in two steps, first its length and settings bookkeeping
 * without an image, then its numbers on a small picture. The numeric test learns one word
 * dictionary, saves it to a temporary file and loads that file into both a plain bag-of-words
 * descriptor and the combined one, so their word histograms can be compared value by value. Both
 * must load the dictionary and precompute the picture before a mask is queried. Mask results then
 * serve as the reference for the superpixel map.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorMULTI.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWSIFT.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>

using namespace HLXVisionLib;

// Lengths of the presets with 100-word dictionaries, and after settings
// whose dictionary children ask for 50 words.
TEST(VSegmentDescriptorMULTITest, PresetLengths)
{
    // The lengths are sums of parts: 100 per dictionary, 2 for location and 3 for colour, so the
    // full preset gives 100 + 100 + 2 + 3 = 205.
    struct Case {
        VSegmentMultiTypes type;
        int length;
    };
    for (const Case& c : {Case{V_SEGMENT_MULTI_SIFT_RGB, 103}, Case{V_SEGMENT_MULTI_ALL, 205},
                          Case{V_SEGMENT_MULTI_TEXTON_LOCATION_RGB, 105}, Case{V_SEGMENT_MULTI_TEXTON, 100}}) {
        VSegmentDescriptorMULTI d(c.type);
        EXPECT_EQ(d.inq_descriptor_length(), c.length) << c.type;
        EXPECT_EQ(d.inq_power_normalization_coefficient(), 0.5);
    }
    VSegmentDescriptorMULTI d(V_SEGMENT_MULTI_ALL);
    // Both attributes are out of range: the step 0 becomes 1 and the coefficient 3 leaves 0.5 in
    // place. Each gives one message, yet reading still succeeds, and the children shrink the
    // length to 50 + 50 + 5 = 105.
    const char* xml = R"(<VSegmentDescriptorMULTI grid_step_size="0" power_normalization_coefficient="3"><VWordsDenseSift_config no_clusters="50"/><VWordsTexton_config no_clusters="50"/></VSegmentDescriptorMULTI>)";
    VXmlDoc doc;
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    visiontest::Messages log;
    EXPECT_TRUE(d.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(d.inq_descriptor_length(), 105);
    EXPECT_EQ(d.inq_grid_step_size(), 1);
    EXPECT_EQ(d.inq_power_normalization_coefficient(), 0.5);
    EXPECT_EQ(log.count(), 2u);
    // A list shorter than the dictionaries need.
    EXPECT_FALSE(d.load_precomputed_dictionaries(VStringVector(VString("only_one.bin"))));
    EXPECT_TRUE(log.has("VSegmentDescriptorMULTI::load_precomputed_dictionaries -- the list names fewer dictionary "
                        "files than needed\n"));
    ASSERT_TRUE(d.register_opt_parameters());
    EXPECT_EQ(d.opt_params[0].inq_values(), (std::vector<double>{0.5, 0.75, 1.0}));
    // States count from one here, so state 2 selects the second value, 0.75.
    ASSERT_TRUE(d.opt_params[0].set_state_from_opt(2));
    ASSERT_TRUE(d.update_from_opt_parameters());
    EXPECT_EQ(d.inq_power_normalization_coefficient(), 0.75);
    EXPECT_NE(VSegmentDescriptorBase::new_instance("VSegmentDescriptorMULTI"), nullptr);
}

// Preset 0 on skimage's brick with a 10-word dictionary: with coefficient 1
// the word part equals the bag-of-words descriptor of the same dictionary;
// with 0.5 each value is sqrt(h) / sum(sqrt(h)); the colour part is the
// mean over the mask / 255. The superpixel columns match the mask columns.
TEST(VSegmentDescriptorMULTITest, PartsOnBrick)
{
    const std::string path = visiontest::skimage_sample("brick.png");
    KYTEST_REQUIRE(!path.empty(), "no skimage data");
    VArray grey = VArray(VString(path)).inq_rows(0, 29).inq_cols(0, 39);
    VArray crop = VArray::zeros_array(30, 40, 3);
    // Layers lie one after another, 1200 values each. The modulo keeps the read inside the grey
    // data, and all three colour layers end up equal.
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int i = 0; i < 1200; ++i)
            crop.inq_data_ptr()[l * 1200 + i] = grey.inq_data_ptr()[i % grey.inq_no_elements()];
    VSegmentDescriptorBoWSIFT bow;
    bow.inq_dictionary()->no_clusters = 10;
    VSRand(3);
    bow.inq_dictionary()->no_training_examples = 10000;
    ASSERT_TRUE(bow.inq_dictionary()->learn_dictionary_from_image(crop));
    QTemporaryDir dir;
    const VString file(dir.filePath("sift.bin"));
    ASSERT_TRUE(bow.inq_dictionary()->save_dictionary_to_file(file));
    bow.ini_external_descriptors();
    // Set again after the initialisation so that loading expects the 10 words stored in the file.
    bow.inq_dictionary()->no_clusters = 10;
    ASSERT_TRUE(bow.load_precomputed_dictionaries(VStringVector(file)));
    ASSERT_TRUE(bow.precompute(crop));

    VSegmentDescriptorMULTI d(V_SEGMENT_MULTI_SIFT_RGB);
    d.sift_words->no_clusters = 10;
    // The word count was changed directly on the child, so the total must be recomputed: 10 words
    // + 3 colours = 13.
    d.set_descriptor_length();
    ASSERT_TRUE(d.load_precomputed_dictionaries(VStringVector(file)));
    ASSERT_TRUE(d.inq_is_trained());
    ASSERT_EQ(d.inq_descriptor_length(), 13);
    ASSERT_TRUE(d.precompute(crop));
    VArrayInt mask = VArrayInt::zeros_array(30, 40, 1);
    double sum = 0;
    int n = 0;
    for (unsigned int r = 3; r < 20; ++r)
        for (unsigned int c = 5; c < 30; ++c) {
            *mask.inq_data_ptr(r, c) = 1;
            sum += *crop.inq_data_ptr(r, c, 1);
            ++n;
        }
    const VSegmentation seg(mask, 2);
    const VArray plain = bow.inq_descriptor_binary_mask(seg);
    const VArray half = d.inq_descriptor_binary_mask(seg);
    // Changing the coefficient needs no second precompute, as it takes effect when a mask is
    // queried.
    ASSERT_TRUE(d.set_power_normalization_coefficient(1.0));
    const VArray one = d.inq_descriptor_binary_mask(seg);
    ASSERT_EQ(one.inq_no_elements(), 13u);
    // For example, shares 0.64 and 0.36 have roots 0.8 and 0.6, which divided by 1.4 give about
    // 0.571 and 0.429.
    double root_sum = 0;
    for (unsigned int i = 0; i < 10; ++i)
        root_sum += std::sqrt(plain.inq_data_ptr()[i]);
    for (unsigned int i = 0; i < 10; ++i) {
        EXPECT_NEAR(one.inq_data_ptr()[i], plain.inq_data_ptr()[i], 1e-12);
        EXPECT_NEAR(half.inq_data_ptr()[i], std::sqrt(plain.inq_data_ptr()[i]) / root_sum, 1e-12);
    }
    // Index 11 is the second colour value after the 10 words, matching layer 1 summed above.
    EXPECT_NEAR(one.inq_data_ptr()[11], sum / n / 255.0, 1e-12);

    VArrayInt labels(30, 40);
    for (unsigned int i = 0; i < 1200; ++i)
        labels.inq_data_ptr()[i] = mask.inq_data_ptr()[i];
    // The coefficient is still 1 here, so column 1, the masked label, is compared with the result
    // taken at that setting.
    const VArray per = d.compute_descriptor_superpixel_map(crop, VSegmentation(labels, 2));
    ASSERT_EQ(per.inq_no_rows(), 13u);
    ASSERT_EQ(per.inq_no_cols(), 2u);
    for (unsigned int i = 0; i < 13; ++i)
        EXPECT_NEAR(*per.inq_data_ptr(i, 1), one.inq_data_ptr()[i], 1e-12) << i;
    visiontest::Messages log;
    // One column too many for the 40-column picture: the result is empty, with a single message.
    EXPECT_TRUE(d.compute_descriptor_superpixel_map(crop, VSegmentation(VArrayInt(30, 41), 1)).inq_is_empty());
    EXPECT_EQ(log.count(), 1u);
}

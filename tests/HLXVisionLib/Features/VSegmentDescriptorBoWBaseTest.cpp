/*
 * Checks the bag-of-words segment descriptors by comparing their histograms with counts made in a
 * separate Python process, and by driving their settings and dictionary files through XML. A
 * fixture learns a small dictionary on an image crop and records whether that worked; the tests
 * that need it look at that flag before using the descriptor. The word map goes to Python as text,
 * so both sides count the same words and only the counting and normalising are compared.
 * Configuration is read before parameters or a dictionary list are loaded into a new descriptor.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorBoWBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWSIFT.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWTexton.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The brick crop of skimage's data (48 x 40) and a dense-SIFT descriptor
// with a 10-word dictionary learned on it.
struct Fixture {
    VArray crop;
    VSegmentDescriptorBoWSIFT bow;
    // Stays false unless the sample is found, the settings are read and the dictionary is learned;
    // the constructor returns early on a failure and leaves the decision to the test.
    bool ok = false;
    Fixture()
    {
        const std::string path = visiontest::skimage_sample("brick.png");
        if (path.empty())
            return;
        // The bounds are inclusive: 0 to 39 gives 40 rows and 0 to 47 gives 48 columns.
        crop = VArray(VString(path)).inq_rows(0, 39).inq_cols(0, 47);
        VXmlDoc doc;
        const char* xml = R"(<VSegmentDescriptorBoWSIFT grid_step_size="1"><VWordsDenseSift_config no_clusters="10" no_training_examples="1900"/></VSegmentDescriptorBoWSIFT>)";
        if (!doc.load_data(xml, std::strlen(xml)) || !bow.read_config_from_xml(doc.inq_root()))
            return;
        // Seeded right before learning, so that random draws made there repeat from run to run.
        VSRand(5);
        ok = bow.inq_dictionary()->learn_dictionary_from_image(crop);
    }
};

std::string values(const VArrayBase& a)
{
    std::ostringstream out;
    // Seventeen significant digits let a double survive the trip through text. Whole labels still
    // print without a decimal point, as Python's int() needs.
    out.precision(17);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        out << (a.inq_type() == 'i' ? static_cast<const int*>(a.inq_void_ptr())[i]
                                    : static_cast<const double*>(a.inq_void_ptr())[i])
            << ' ';
    return out.str();
}

}  // namespace

// Mask and superpixel histograms (grid step 2) against numpy's counts of
// the word map, normalised by their sums.
TEST(VSegmentDescriptorBoWBaseTest, HistogramsAgainstNumpy)
{
    Fixture f;
    KYTEST_REQUIRE(!(!f.ok || visiontest::python_with_numpy().isEmpty()), "no skimage data or no Python");
    ASSERT_EQ(f.bow.inq_descriptor_length(), 10);
    ASSERT_TRUE(f.bow.precompute(f.crop));
    const VArray words = f.bow.inq_word_map();
    ASSERT_EQ(words.inq_no_elements(), 48u * 40u);
    VArrayInt labels(40, 48);
    // The labels split the image into 4 x 3 blocks of 10 x 16 pixels, numbered 0 to 11. The mask
    // covers rows 6 to 29 and columns 4 to 19, 384 pixels.
    VArrayInt mask(40, 48);
    for (unsigned int r = 0; r < 40; ++r)
        for (unsigned int c = 0; c < 48; ++c) {
            *labels.inq_data_ptr(r, c) = static_cast<int>((r / 10) * 3 + c / 16);
            *mask.inq_data_ptr(r, c) = (r > 5 && r < 30 && c > 3 && c < 20) ? 1 : 0;
        }
    // Asked while the grid step is still 1, in line with the script, which counts every masked
    // pixel. The step becomes 2 only for the superpixel call, whose Python loop also strides by 2
    // and finds 5 * 8 = 40 words per block, so no column sum is 0.
    const VArray column = f.bow.inq_descriptor_binary_mask(VSegmentation(mask, 2));
    f.bow.set_grid_step_size(2);
    const VArray per_segment = f.bow.compute_descriptor_superpixel_map(f.crop, VSegmentation(labels, 12));
    ASSERT_EQ(column.inq_no_rows(), 10u);
    ASSERT_EQ(per_segment.inq_no_rows(), 10u);
    ASSERT_EQ(per_segment.inq_no_cols(), 12u);

    const char* script = R"(
import sys, numpy as np
l = sys.stdin.read().split('\n')
w = np.array(l[0].split(), float).reshape(40, 48)
lab = np.array(l[1].split(), int).reshape(40, 48)
m = np.array(l[2].split(), int).reshape(40, 48)
h = np.bincount(w[m != 0].astype(int), minlength=10).astype(float)
print(' '.join(repr(v) for v in h / h.sum()))
s = np.zeros((10, 12))
for y in range(0, 40, 2):
    for x in range(0, 48, 2):
        s[int(w[y, x]), lab[y, x]] += 1
print(' '.join(repr(v) for v in (s / s.sum(axis=0)).ravel()))
)";
    // The three input lines are the words, the labels and the mask, in the order in which the
    // script indexes them.
    const visiontest::ProcessResult r = visiontest::run_process(
        visiontest::python_with_numpy(), {"-c", script},
        QByteArray::fromStdString(values(words) + "\n" + values(labels) + "\n" + values(mask) + "\n"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (unsigned int i = 0; i < 10; ++i) {
        double v = -1;
        out >> v;
        EXPECT_NEAR(column.inq_data_ptr()[i], v, 1e-12) << i;
    }
    for (unsigned int i = 0; i < 120; ++i) {
        double v = -1;
        out >> v;
        // ravel() lists the 10 x 12 table row by row, so i / 12 is the word and i % 12 the
        // segment: i = 25 is word 2, segment 1.
        EXPECT_NEAR(*per_segment.inq_data_ptr(i / 12, i % 12), v, 1e-12) << i;
    }
    // Output that was too short or not numeric leaves the stream failed, so one check after both
    // loops covers all the reads.
    ASSERT_FALSE(out.fail());

    // A superpixel map of another size than the image: a warning and nothing.
    visiontest::Messages log;
    EXPECT_TRUE(f.bow.compute_descriptor_superpixel_map(f.crop, VSegmentation(VArrayInt(40, 47), 1)).inq_is_empty());
    EXPECT_TRUE(log.has("VSegmentDescriptorBoWSIFT::compute_descriptor_superpixel_map -- superpixel map size "
                        "different from the image\n"));
}

// Both kinds: untrained queries, settings that replace the dictionary, a
// refused grid step, and dictionary lists that name no file.
TEST(VSegmentDescriptorBoWBaseTest, KindsSettingsAndLists)
{
    const std::shared_ptr<VSegmentDescriptorBoWBase> kinds[] = {
        std::make_shared<VSegmentDescriptorBoWSIFT>(), std::make_shared<VSegmentDescriptorBoWTexton>()};
    for (const auto& k : kinds) {
        const std::string name = k->inq_sub_component_name().to_std_string();
        EXPECT_EQ(k->inq_descriptor_length(), 100);
        EXPECT_FALSE(k->inq_is_trained());
        {
            visiontest::Messages log;
            EXPECT_TRUE(k->inq_descriptor_binary_mask(VSegmentation(VArrayInt(4, 4), 2)).inq_is_empty());
            EXPECT_TRUE(log.has(name + "::inq_descriptor_binary_mask -- descriptor not initialized. Call " + name
                                + "::precompute(image) first to initialize the descriptor\n"));
        }
        {
            visiontest::Messages log;
            EXPECT_FALSE(k->load_precomputed_dictionaries(VStringVector()));
            EXPECT_EQ(log.count(), 1u);
        }
        const std::string child = name == "VSegmentDescriptorBoWSIFT" ? "VWordsDenseSift_config" : "VWordsTexton_config";
        // A grid step of 0 is refused with one warning, but the rest of the element is still read:
        // the call succeeds, the step stays 1 and the dictionary size becomes 50.
        const std::string xml = "<" + name + " grid_step_size=\"0\"><" + child + " no_clusters=\"50\"/></" + name + ">";
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(xml.c_str(), xml.size()));
        {
            visiontest::Messages log;
            EXPECT_TRUE(k->read_config_from_xml(doc.inq_root()));
            EXPECT_EQ(log.count(), 1u);
        }
        EXPECT_EQ(k->inq_grid_step_size(), 1);
        EXPECT_EQ(k->inq_descriptor_length(), 50);
        EXPECT_EQ(k->inq_dictionary()->no_clusters, 50u);
        // After the configured 50 this gives 100 again, the length a new descriptor starts with,
        // and the descriptor still counts as untrained.
        EXPECT_EQ(k->ini_external_descriptors(), 100);
        EXPECT_FALSE(k->inq_is_trained());
        EXPECT_NE(VSegmentDescriptorBase::new_instance(k->inq_sub_component_name()), nullptr);
    }

    // Parameters: the dictionary file written beside the model loads again,
    // from the element and from a list naming it first.
    Fixture f;
    KYTEST_REQUIRE(f.ok, "no skimage data");
    // The directory is deleted with this object, so it has to live until both loads below are
    // done.
    QTemporaryDir dir;
    VXmlDoc doc;
    VXmlDoc holder;
    // Given the model's path, this also writes model_dict_VWordsDenseSift.bin into the same
    // directory, the file that the list further down names.
    holder.set_root(f.bow.write_params_to_xml(doc, VString(dir.filePath("model.xml"))));
    VSegmentDescriptorBoWSIFT other;
    VXmlDoc config;
    config.set_root(f.bow.write_config_to_xml(doc));
    ASSERT_TRUE(other.read_config_from_xml(config.inq_root()));
    ASSERT_TRUE(other.read_params_from_xml(holder.inq_root()));
    EXPECT_TRUE(other.inq_is_trained());
    VSegmentDescriptorBoWSIFT third;
    ASSERT_TRUE(third.read_config_from_xml(config.inq_root()));
    // The second entry names no real file, yet the load succeeds: this kind takes only the first
    // entry of the list.
    ASSERT_TRUE(third.load_precomputed_dictionaries(
        VStringVector(std::vector<VString>{VString(dir.filePath("model_dict_VWordsDenseSift.bin")), "ignored"})));
    EXPECT_TRUE(third.inq_is_trained());
}

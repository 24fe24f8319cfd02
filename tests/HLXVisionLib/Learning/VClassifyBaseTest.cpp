// The classifier interface: set classification with its ROC statistics,
// the factories' exact name lists, the file frame's failures, and the
// component factory's regressor and classifier families.
#include "HLXVisionLib/Learning/VClassifyBase.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VPipelineComponentFactorySingleton.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace HLXVisionLib;

namespace {

// p = the logistic of the first feature; its parameters element is written
// only when has_params is set.
class SigmoidClassifier : public VClassifyBinaryBase
{
public:
    // With no parameters to search, the three search methods have nothing to do and just report
    // success.
    unsigned int inq_opt_no_params() override { return 0; }
    bool update_from_opt_parameters() override { return true; }
    bool register_opt_parameters() override { return true; }
    VString inq_sub_component_name() const override { return VString("SigmoidClassifier"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override
    {
        VXmlNode n(doc, "classifier_config");
        n.add_property("scale", scale);
        return n;
    }
    bool read_config_from_xml(const VXmlNode& n) override
    {
        // The result is not looked at, so an element without a scale is accepted and the present
        // scale stays. The load test relies on this: its bare classifier_config has to get past
        // this step.
        n.inq_prop_val("scale", &scale);
        return true;
    }
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString) override
    {
        VXmlNode n(doc, "classifier_params");
        // Without the property the element stays empty, which is how a classifier with nothing to
        // save is played.
        if (has_params)
            n.add_property("trained", 1);
        return n;
    }
    bool read_params_from_xml(const VXmlNode&) override { return true; }
    bool train_classifier(const VArray&, const VArray&, unsigned int) override { return true; }
    VArray classify_one(const VArray& x) override
    {
        // Reads the first element alone, so the sample must have at least one. With scale 1 a
        // feature of -2 gives 1 / (1 + e^2), about 0.119.
        const double p = 1.0 / (1.0 + std::exp(-scale * x.inq_data_ptr()[0]));
        // Row 0 is the probability of label 0 and row 1 that of label 1; the statistics are built
        // on row 1.
        const double v[] = {1 - p, p};
        return VArray(v, 2, 1);
    }
    std::shared_ptr<VClassifyBase> clone() const override { return std::make_shared<SigmoidClassifier>(*this); }
    double scale = 1.0;
    bool has_params = true;
};

}  // namespace

TEST(VClassifyBase, SetClassificationKeepsRocOfTheSecondRow)
{
    SigmoidClassifier c;
    // One sample per column. The second outputs are about 0.119, 0.731, 0.378 and 0.953, so the
    // two labels overlap and no threshold separates them.
    const double x[] = {-2, 1, -0.5, 3};
    const double l[] = {0, 0, 1, 1};
    const VArray r = c.classify_set(VArray(x, 1, 4), VArray(l, 1, 4));
    ASSERT_EQ(r.inq_no_rows(), 2u);
    ASSERT_EQ(r.inq_no_cols(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.inq_new(1, i), 1 / (1 + std::exp(-x[i])), 1e-15);
        EXPECT_NEAR(r.inq_new(0, i) + r.inq_new(1, i), 1.0, 1e-15);
    }
    // The scores in order -2, -0.5, 1, 3 with labels 0, 1, 0, 1.
    visiontest::Messages quiet;
    // Letting one of the two label 0 samples through, with a threshold just below 0.378, keeps
    // both label 1 samples, which fits the expected 0. A cut at score 0.5 would already lose the
    // one at 0.378.
    EXPECT_DOUBLE_EQ(c.inq_frr(0.5), 0.0);
    // Between 0.378 and 0.731 one sample of two is wrong on either side, so both rates are 0.5
    // there.
    EXPECT_DOUBLE_EQ(c.inq_eer(), 0.5);
    const std::string table = c.inq_results_string().to_std_string();
    // A result of 0 from rfind with start 0 means that the table begins with this heading.
    EXPECT_EQ(table.rfind("Threshold\tfrr\t\tfar\n", 0), 0u);
    // The heading takes one line end, which leaves four for the four samples.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
    // No samples: results of two rows and no columns.
    const VArray none = c.classify_set(VArray(1, 0), VArray(1, 0));
    // The results of the four samples above must have been replaced, not kept, by the empty set.
    EXPECT_EQ(c.inq_results().inq_no_cols(), 0u);
    EXPECT_EQ(c.inq_n_labels(), 2u);
    EXPECT_TRUE(none.inq_is_empty());
}

TEST(VClassifyBase, FactoriesCheckNamesExactly)
{
    // These counts and positions are fixed: seven names stand before VClassifyTree, and with the
    // eight multi-class names checked below they make 15. Adding a kind or changing the order
    // means changing these numbers.
    EXPECT_EQ(VClassifyBase::inq_object_types().size(), 15u);
    EXPECT_EQ(VClassifyBase::inq_object_types()[0].to_std_string(), "VClassifyLogReg");
    EXPECT_EQ(VClassifyBase::inq_object_types()[7].to_std_string(), "VClassifyTree");
    visiontest::Messages m;
    // Names differing only in case are refused with a null pointer and a message; no near match is
    // tried.
    EXPECT_FALSE(VClassifyBinaryBase::new_instance("vclassifylogreg"));
    EXPECT_TRUE(m.has("VClassifyBinaryBase::new_instance -- proposed type is not valid\n"));
    EXPECT_FALSE(VClassifyMultiClassBase::new_instance("vclassifytree"));
    EXPECT_TRUE(m.has("VClassifyMultiClassBase::new_instance -- proposed type is not valid\n"));
    EXPECT_FALSE(VClassifyBase::new_instance("Nothing"));
    SigmoidClassifier c;
    EXPECT_EQ(VClassifyMultiClassBase::inq_object_types().size(), 8u);
}

TEST(VClassifyBase, LoadReportsEveryFault)
{
    kytest::ScratchDir dir;
    struct Case {
        const char* xml;
        const char* warning;
    };
    // The first five texts fail one step later each: root tag, type missing, type wrong, settings,
    // parameters. That pins the order of the checks. The last one is not well-formed XML and fails
    // before all of them.
    const Case cases[] = {
        {"<regressor type=\"SigmoidClassifier\"/>", "VClassifyBase::Load - Cannot find classifier tag in Xml file"},
        {"<classifier/>", "VClassifyBase::Load - Could not read classifier type"},
        {"<classifier type=\"Other\"/>", "VClassifyBase::Load - Classifier type is not SigmoidClassifier"},
        {"<classifier type=\"SigmoidClassifier\"><x/></classifier>",
         "VClassifyBase::Load - Cannot find classifier config field"},
        {"<classifier type=\"SigmoidClassifier\"><classifier_config/></classifier>",
         "VClassifyBase::Load - Cannot find classifier parameter field"},
        {"<classifier", "VClassifyBase::Load - Could not load Xml document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("c.xml"), QByteArray(c.xml)));
        // A new classifier and a new message collector for each text, so a warning from an earlier
        // case cannot satisfy this one.
        SigmoidClassifier s;
        visiontest::Messages m;
        EXPECT_FALSE(s.load(VString(dir.file("c.xml").c_str())));
        EXPECT_TRUE(m.has(c.warning));
    }
    // A classifier whose parameters element is empty saves the settings
    // alone, and that file does not load.
    SigmoidClassifier empty;
    empty.has_params = false;
    empty.scale = 2.5;
    const std::string path = dir.file("empty.xml");
    // Saving reports success even though the file cannot be loaded again; the caller learns of it
    // at load time.
    ASSERT_TRUE(empty.save(VString(path.c_str())));
    VXmlDoc doc;
    ASSERT_TRUE(doc.load(VString(path.c_str())));
    // The settings are the first child; nothing may follow them.
    EXPECT_TRUE(doc.inq_root().inq_first_child().inq_next_sibling().is_empty());
    SigmoidClassifier back;
    visiontest::Messages m;
    // The return value is false although part of the object has changed, as the scale checked
    // below shows.
    EXPECT_FALSE(back.load(VString(path.c_str())));
    EXPECT_TRUE(m.has("VClassifyBase::Load - Cannot find classifier parameter field"));
    // The settings read before the failure stay.
    EXPECT_EQ(back.scale, 2.5);
    SigmoidClassifier full;
    full.scale = 4;
    // Overwrites the file that failed, and back, left over from that failure, has to take the new
    // one.
    ASSERT_TRUE(full.save(VString(path.c_str())));
    ASSERT_TRUE(back.load(VString(path.c_str())));
    EXPECT_EQ(back.scale, 4.0);

    // The static loader returns null and reports under its own name, not as VClassifyBase::Load.
    EXPECT_EQ(VClassifyBase::load_classifier(VString(dir.file("none.xml").c_str())), nullptr);
    EXPECT_TRUE(m.has("VClassifyBase::load_classifier - Could not load Xml document"));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("r.xml"), QByteArray("<regressor type=\"x\"/>")));
    EXPECT_EQ(VClassifyBase::load_classifier(VString(dir.file("r.xml").c_str())), nullptr);
    EXPECT_TRUE(m.has("VClassifyBase::load_classifier -- expecting classifier node"));
}

TEST(VClassifyBase, ComponentFactoryMakesTheLearningFamilies)
{
    // The nodes handed out below belong to these documents, so they are kept outside the lambda
    // and live to the end of the test. There is room for two calls.
    VXmlDoc holders[2];
    int used = 0;
    auto element = [&](const char* name, const char* sub) {
        VXmlDoc doc;
        VXmlNode n(doc, "VPipelineComponent");
        n.add_property("component_name", VString(name));
        n.add_property("component_sub_type", VString(sub));
        holders[used].set_root(n);
        // Returns the root of the slot just filled and moves on to the next one.
        return holders[used++].inq_root();
    };
    // The component name picks the family and the sub type picks the kind within it.
    const auto ls = VPipelineComponentFactorySingleton::create_component_from_xml(
        element("VRegressMultiPredBase", "Linear_Least_Squares_Multi"));
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(ls));
    visiontest::Messages m;
    EXPECT_FALSE(VPipelineComponentFactorySingleton::create_component_from_xml(
        element("VClassifyBinaryBase", "NoSuchClassifier")));
    // Two messages are expected for one fault: the family's factory refuses the name, then the
    // component reader reports that it has no object.
    EXPECT_TRUE(m.has("VClassifyBinaryBase::new_instance -- proposed type is not valid\n"));
    EXPECT_TRUE(m.has("VPipelineComponentBase::read_component_from_xml -- cannot read object VClassifyBinaryBase from "
                      "the Xml file\n"));
}

/*
 * Exercises VPipelineBase and VPipelineResults through a toy pipeline whose single setting, a
 * width, scores best at 6. The result tests cover naming, lookup, sums, printing and XML. The
 * pipeline tests then register components, save and reload a pipeline file, refuse bad files and
 * run a parameter search. WidthPipeline ties these together: the search writes its proposal into
 * width, the run turns width into a score, and the file carries width from one object to another.
 * Files go into scratch folders, and a pipeline that registers itself as a component has to be
 * held by a shared pointer.
 */
#include "HLXVisionLib/Processing/VPipelineBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "HLXVisionLib/Processing/VPipelineResults.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// The name of an element once it is a document's root.
std::string root_name(const VXmlNode& node)
{
    // A node is made for a document but need not be placed in it, so it is set as the root of a
    // fresh document and its name read back from there.
    VXmlDoc doc;
    doc.set_root(node);
    return doc.inq_root().inq_name().to_std_string();
}

bool exists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
}

// A pipeline with one setting ("width", written in its settings element)
// and one searchable parameter over 1 ... 9 whose run scores -(width - 6)^2.
class WidthPipeline : public VPipelineBase
{
public:
    unsigned int inq_opt_no_params() override { return 1; }
    bool register_opt_parameters() override
    {
        // Writes to opt_params[0] without resizing, so the vector must already hold
        // inq_opt_no_params() entries when this is called.
        opt_params[0].initialise("width", 1.0, 9.0, 1.0, 2.0);
        return true;
    }
    // Copies the search's current proposal into width, so the next run_pipeline() scores that
    // proposal.
    bool update_from_opt_parameters() override { return opt_params[0].inq_current_val(&width); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override
    {
        VXmlNode node(doc, "width_config");
        node.add_property("width", width);
        return node;
    }
    bool read_config_from_xml(const VXmlNode& node) override { return node.inq_prop_val("width", &width); }
    bool train() override
    {
        // Only counts the call: width stays the one thing that decides the score.
        ++trained;
        return true;
    }
    bool inq_needs_training() override { return needs_training; }
    VPipelineResults run_pipeline() override
    {
        ++runs;
        // A single peak at 6: width 2 gives -16, width 5 gives -1 and width 6 gives 0, so a search
        // has one right answer.
        VPipelineResults r(-(width - 6.0) * (width - 6.0));
        r.add_result(width, "width used");
        return r;
    }

    // Adds nothing, so a pipeline here has just the components a test registers or a file brings
    // in.
    bool create_pipeline_components(const std::vector<VString>&) override { return true; }
    void add_pipeline_options() override {}

    // run_pipeline() only returns its results; storing them in the member is what lets
    // inq_results() and a later save see them.
    void run_once() { results = run_pipeline(); }

    double width = 2.0;
    bool needs_training = true;
    int trained = 0;
    int runs = 0;
};

}  // namespace

TEST(VPipelineResultsTest, NamesValuesScoresAndSums)
{
    VPipelineResults plain;
    EXPECT_FALSE(plain.inq_has_score());
    // Spaces in a name become underscores, so the first and third entries end up with equal names
    // and different values.
    plain.add_result(0.25, "positive example accuracy");
    plain.add_result(0.5, "other");
    plain.add_result(0.75, "positive_example_accuracy");
    EXPECT_EQ(plain.inq_names()[0], "positive_example_accuracy");
    // The first of equal names; -1 for a name that is not there.
    EXPECT_EQ(plain.inq_result("positive_example_accuracy"), 0.25);
    // Since -1 also stands for a missing name, a stored value of -1 cannot be told from an absent
    // one by this call alone.
    EXPECT_EQ(plain.inq_result("missing"), -1.0);

    VPipelineResults scored(2.0);
    ASSERT_TRUE(scored.inq_has_score());
    scored.add_result(3.0, "a");
    // Renaming also copies the score into the named values, after those already there: one result
    // becomes two, "fold1_a" and "fold1_score". The score itself stays set, as the sums below use
    // it.
    scored.prepend_string("fold1_");
    ASSERT_EQ(scored.inq_no_results(), 2u);
    EXPECT_EQ(scored.inq_names()[0], "fold1_a");
    EXPECT_EQ(scored.inq_names()[1], "fold1_score");
    EXPECT_EQ(scored.inq_values()[1], 2.0);

    // Sums: the left side's values first; the score only from a scored
    // right side, an unset left score counting as 0.
    const VPipelineResults sum = scored + VPipelineResults(5.0);
    // 2 + 5 = 7. The right side has no named values, so the count stays at the left side's 2.
    EXPECT_EQ(sum.inq_score(), 7.0);
    EXPECT_EQ(sum.inq_no_results(), 2u);
    const VPipelineResults kept = scored + plain;
    EXPECT_EQ(kept.inq_score(), 2.0);
    // Two values from the left and three from the right; index 2 is therefore the first one of the
    // right side.
    ASSERT_EQ(kept.inq_no_results(), 5u);
    EXPECT_EQ(kept.inq_names()[2], "positive_example_accuracy");
    const VPipelineResults from_unset = plain + VPipelineResults(1.5);
    EXPECT_TRUE(from_unset.inq_has_score());
    EXPECT_EQ(from_unset.inq_score(), 1.5);
}

TEST(VPipelineResultsTest, PrintAndXml)
{
    VPipelineResults r(0.5);
    r.add_result(0.125, "Negative example accuracy");
    {
        // One message for the score and one for the single named value, which is why the count is
        // exactly 2.
        Messages m;
        r.print();
        EXPECT_TRUE(m.has("\tScore = 0.500000\n"));
        EXPECT_TRUE(m.has("\tNegative_example_accuracy = 0.125000\n"));
        EXPECT_EQ(m.count(), 2u);
    }
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(r.write_to_xml(doc)));
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name(), "Results");
    // 0.5 and 0.125 are exact in binary and short in decimal, so they can be compared for equality
    // after the trip through text.
    double score = 0.0, neg = 0.0;
    EXPECT_TRUE(root.inq_prop_val("score", &score));
    EXPECT_TRUE(root.inq_prop_val("Negative_example_accuracy", &neg));
    EXPECT_EQ(score, 0.5);
    EXPECT_EQ(neg, 0.125);
    // Without a score there is no "score" property.
    VXmlDoc doc2;
    ASSERT_TRUE(doc2.set_root(VPipelineResults().write_to_xml(doc2)));
    EXPECT_FALSE(doc2.inq_root().inq_field_exists("score"));
}

TEST(VPipelineBaseTest, DefaultElementsAndComponentRegistration)
{
    const std::shared_ptr<WidthPipeline> p = std::make_shared<WidthPipeline>();
    EXPECT_EQ(p->inq_component_name(), "Main application");
    EXPECT_EQ(p->inq_sub_component_name(), "Main application");
    VXmlDoc doc;
    // The qualified call bypasses WidthPipeline's override and reaches the base class's default
    // element.
    EXPECT_EQ(root_name(p->VPipelineBase::write_config_to_xml(doc)), "Application_config");
    EXPECT_EQ(root_name(p->write_params_to_xml(doc, "x.xml")), "Application_params");
    EXPECT_EQ(p->output_directory, "./");
    EXPECT_EQ(p->inq_opt_control().inq_method(), VOptControl::CLIMB);

    p->add_pipeline_option("descriptor", {"HOG", "SIFT"});
    ASSERT_EQ(p->inq_option_names().size(), 1u);
    EXPECT_EQ(p->inq_option_values()[0][1], "SIFT");

    // Registration order gives the index: the pipeline itself takes 0, so the PCA gets
    // component_index 1. An index past the end, such as 2 here, yields a null pointer.
    ASSERT_TRUE(p->add_pipeline_component(p));
    const std::shared_ptr<VDimRedPCA> pca = std::make_shared<VDimRedPCA>();
    ASSERT_TRUE(p->add_pipeline_component(pca));
    EXPECT_EQ(p->inq_no_components(), 2u);
    EXPECT_EQ(pca->component_index, 1u);
    EXPECT_EQ(p->inq_component(0), p);
    EXPECT_EQ(p->inq_component(2), nullptr);
    // Both offered their searchable parameters (1 and 2 of them).
    EXPECT_EQ(p->inq_opt_control().inq_no_objects(), 2u);
    EXPECT_EQ(p->opt_params.size(), 1u);
    EXPECT_EQ(pca->opt_params.size(), 2u);
    {
        Messages m;
        EXPECT_FALSE(p->add_pipeline_component(nullptr));
        EXPECT_EQ(m.count(), 1u);
    }
    // Clearing has to reach all three lists: components, options and the objects offered to the
    // search.
    p->clean_up();
    EXPECT_EQ(p->inq_no_components(), 0u);
    EXPECT_TRUE(p->inq_option_names().empty());
    EXPECT_EQ(p->inq_opt_control().inq_no_objects(), 0u);
}

TEST(VPipelineBaseTest, PipelineFileRoundTripsSettingsAndComponents)
{
    kytest::ScratchDir dir;
    const std::string file = dir.file("pipeline.xml");
    {
        // This scope ends before the file is read, so what is checked below can only have come
        // from the file.
        const std::shared_ptr<WidthPipeline> p = std::make_shared<WidthPipeline>();
        p->width = 4.5;
        const std::shared_ptr<VDimRedPCA> pca = std::make_shared<VDimRedPCA>();
        pca->set_output_dimensions(7);
        ASSERT_TRUE(p->add_pipeline_component(pca));
        // Not registered itself: its own element still comes first.
        ASSERT_TRUE(p->save_pipeline(vs(file)));
    }
    VXmlDoc written(vs(file));
    const VXmlNode root = written.inq_root();
    EXPECT_EQ(root.inq_name(), "configuration_file");
    // Each component's settings sit one level down: the outer element names the component, and its
    // first child is what write_config_to_xml() returned.
    const VXmlNode own = root.inq_first_child();
    VString name;
    own.inq_prop_val("component_name", &name);
    EXPECT_EQ(name, "Main application");
    EXPECT_EQ(own.inq_first_child().inq_name(), "width_config");

    const std::shared_ptr<WidthPipeline> q = std::make_shared<WidthPipeline>();
    // The writer registered only the PCA, yet the reader ends with two components: the pipeline's
    // own element comes first in the file and registers the reader at index 0.
    ASSERT_TRUE(q->load_pipeline(vs(file), true));
    EXPECT_EQ(q->width, 4.5);
    ASSERT_EQ(q->inq_no_components(), 2u);
    EXPECT_EQ(q->inq_component(0), q);
    const std::shared_ptr<VDimRedPCA> read = std::dynamic_pointer_cast<VDimRedPCA>(q->inq_component(1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->inq_output_dimensions(), 7);
    EXPECT_EQ(read->component_index, 1u);

    // After a run the file also holds the results, which a reader skips.
    q->width = 5.0;
    // Width 5 scores -(5 - 6)^2 = -1, the value expected on the next line.
    q->run_once();
    EXPECT_EQ(q->inq_results().inq_score(), -1.0);
    ASSERT_TRUE(q->save_pipeline(vs(file)));
    VXmlDoc again(vs(file));
    bool has_results = false;
    for (VXmlNode c = again.inq_root().inq_first_child(); !c.is_empty(); c = c.inq_next_sibling())
        has_results = has_results || c.inq_name() == VString("Results");
    EXPECT_TRUE(has_results);
    const std::shared_ptr<WidthPipeline> r = std::make_shared<WidthPipeline>();
    EXPECT_TRUE(r->load_pipeline(vs(file), false));
    EXPECT_EQ(r->inq_no_components(), 2u);
}

TEST(VPipelineBaseTest, LoadRefusesMissingFilesAndUnknownComponents)
{
    kytest::ScratchDir dir;
    const std::shared_ptr<WidthPipeline> p = std::make_shared<WidthPipeline>();
    {
        Messages m;
        const std::string missing = dir.file("none.xml");
        EXPECT_FALSE(p->load_pipeline(vs(missing), true));
        EXPECT_TRUE(m.has("VPipelineBase::load pipeline-- could not read XML file: " + missing));
    }
    const std::string file = dir.file("unknown.xml");
    {
        // The inner scope closes the file, so its text is on disk before the loader opens it.
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<configuration_file number_of_components=\"3\">"
                "<VPipelineComponent component_name=\"Main application\" component_sub_type=\"Main application\">"
                "<width_config width=\"3.0\"/></VPipelineComponent>"
                "<VPipelineComponent component_name=\"VNothing\" component_sub_type=\"x\"/>"
                "</configuration_file>");
    }
    Messages m;
    EXPECT_FALSE(p->load_pipeline(vs(file), true));
    // A refused load is not rolled back: the valid first element has already replaced the default
    // width of 2 with 3.
    EXPECT_EQ(p->width, 3.0);
    EXPECT_GE(m.count(), 1u);
    // A pipeline no shared pointer holds reads its settings but is not one
    // of its own components.
    WidthPipeline plain;
    Messages m2;
    const std::string own_only = dir.file("own.xml");
    {
        QFile f(QString::fromStdString(own_only));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<configuration_file number_of_components=\"1\">"
                "<VPipelineComponent component_name=\"Main application\" component_sub_type=\"Main application\">"
                "<width_config width=\"8.0\"/></VPipelineComponent></configuration_file>");
    }
    // Registering itself needs a shared pointer to the object, which a local variable cannot give.
    // The load still succeeds, with one warning and an empty component list.
    EXPECT_TRUE(plain.load_pipeline(vs(own_only), true));
    EXPECT_EQ(plain.width, 8.0);
    EXPECT_EQ(plain.inq_no_components(), 0u);
    EXPECT_EQ(m2.count(), 1u);
}

TEST(VPipelineBaseTest, OptimiseFindsTheBestWidthAndSavesEachNewBest)
{
    kytest::ScratchDir dir;
    // The search logs its proposals in the working folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    // Restores the working folder on every way out, including the early return of a failed ASSERT.
    // Being declared after dir, it is destroyed first, so the process has left the scratch folder
    // by the time dir goes.
    struct Back {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{saved};
    // A fixed seed keeps the random part of the search repeatable.
    VSRand(11);
    const std::shared_ptr<WidthPipeline> p = std::make_shared<WidthPipeline>();
    // The search works on registered components, so the pipeline must register itself for its
    // width to be varied.
    ASSERT_TRUE(p->add_pipeline_component(p));
    p->output_directory = vs(dir.path());
    p->save_every_configuration = true;
    p->inq_opt_control().set_max_iterations(40);
    ASSERT_TRUE(p->optimise());
    // The climb ends at the best width, scored 0; the last results are the
    // last configuration's.
    EXPECT_GT(p->runs, 1);
    // Training is needed for each configuration, so the two counters advance together.
    EXPECT_EQ(p->trained, p->runs);
    EXPECT_TRUE(exists(dir.file("BestParams_0.xml")));
    EXPECT_TRUE(exists(dir.file("OptParams_0.xml")));
    EXPECT_TRUE(exists(dir.file("OptParams_" + std::to_string(p->runs - 1) + ".xml")));
    // The best file holds the width that scored best.
    double best_width = 0.0;
    // Configurations are numbered from 0, and only a new best leaves a BestParams file, so the
    // numbers can have gaps. Going down from the last run, the first file found is the final best:
    // with files 0, 3 and 7 after 12 runs, 11 to 8 are passed over and 7 is loaded.
    for (int i = p->runs - 1; i >= 0; --i)
        if (exists(dir.file("BestParams_" + std::to_string(i) + ".xml"))) {
            const std::shared_ptr<WidthPipeline> b = std::make_shared<WidthPipeline>();
            ASSERT_TRUE(b->load_pipeline(vs(dir.file("BestParams_" + std::to_string(i) + ".xml")), true));
            best_width = b->width;
            break;
        }
    EXPECT_EQ(best_width, 6.0);

    // Nothing to search: false with a warning, nothing run.
    const std::shared_ptr<WidthPipeline> none = std::make_shared<WidthPipeline>();
    Messages m;
    EXPECT_FALSE(none->optimise());
    EXPECT_EQ(none->runs, 0);
}

// The pipeline harness's command line: a pipeline of three components (a
// preprocessing chain, a one-against-all logistic-regression ensemble and
// an unsharp mask) runs CONFIG, OPT_CONFIG, TRAIN, RUN and APPLY in a
// temporary folder, its trained file reading back to the same answers; the
// argument rules, the interactive choice from standard input, the usage
// text and the modes that stop when their pipeline file does not load.
#include "HLXVisionLib/Processing/VPipelineBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyOAABase.h"
#include "HLXVisionLib/Processing/VPreProcChain.h"
#include "HLXVisionLib/Processing/VUnsharpMask.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

bool exists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
}

// The words start at the mode, such as "RUN"; there is no program name in front of them.
std::vector<VString> args(std::initializer_list<std::string> words)
{
    std::vector<VString> out;
    for (const std::string& w : words)
        out.push_back(vs(w));
    return out;
}

// 12 x 12 pictures of three kinds: horizontal stripes, vertical stripes, a
// flat grey; noise from a fixed seed.
void pictures(unsigned int n, unsigned int seed, std::vector<VArray>* images, std::vector<int>* labels)
{
    // The same seed gives the same pictures on each call, which is what lets answers from
    // different pipeline objects be compared one by one.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (unsigned int i = 0; i < n; ++i) {
        // Kinds rotate 0, 1, 2, so the classes are balanced: 30 pictures give 10 of each and 15
        // give 5 of each.
        const int kind = static_cast<int>(i % 3);
        VArray a(12, 12);
        for (unsigned int r = 0; r < 12; ++r)
            for (unsigned int c = 0; c < 12; ++c) {
                // Stripes follow the row for kind 0 and the column for kind 1. They are two pixels
                // wide: k = 0, 1 gives 60, k = 2, 3 gives 200, k = 4, 5 gives 60 again. The noise
                // is added afterwards and the sum clamped to 0 ... 255.
                const unsigned int k = kind == 0 ? r : c;
                const double v = kind == 2 ? 128 : ((k / 2) % 2 ? 200 : 60);
                *a.inq_data_ptr(r, c) = std::max(0.0, std::min(255.0, v + noise(gen)));
            }
        // Appends without clearing, so callers pass empty vectors.
        images->push_back(a);
        labels->push_back(kind);
    }
}

// The three-component pipeline: the option "classifier" chooses the
// ensemble kind, "luma" whether the unsharp mask works on the luma alone.
class PicturePipeline : public VPipelineBase
{
public:
    bool inq_needs_training() override { return needs_training; }
    void add_pipeline_options() override
    {
        // The order of these calls is a contract: the chosen values arrive in
        // create_pipeline_components() in the same order, the classifier as types[0] and the luma
        // choice as types[1].
        add_pipeline_option("classifier", {"VClassifyLogRegOAA", "VClassifyLogBoostArcTanOAA"});
        add_pipeline_option("luma", {"yes", "no"});
        ++option_calls;
    }
    bool create_pipeline_components(const std::vector<VString>& types) override
    {
        // The pipeline registers itself first, so files list "Main application" ahead of the
        // others and the component count is 4, not 3. shared_from_this() needs an owning shared
        // pointer, which is why the tests create this class with make_shared.
        add_pipeline_component(std::static_pointer_cast<VPipelineComponentBase>(shared_from_this()));
        auto chain = std::make_shared<VPreProcChain>();
        chain->initialise("blur_uchar");
        add_pipeline_component(chain);
        // The chosen option value is itself the name of the class to create, so the option list
        // and the names new_instance() knows must agree.
        add_pipeline_component(VClassifyOAABase::new_instance(types[0]));
        auto sharpen = std::make_shared<VUnsharpMask>();
        sharpen->only_y_channel = types[1] == VString("yes");
        sharpen->amount = 0.7;
        add_pipeline_component(sharpen);
        return true;
    }
    // Returns the first owned component that is a T or derives from it, so asking for
    // VClassifyOAABase finds whichever ensemble was chosen. It gives null if there is none; the
    // callers below use the result unchecked and so rely on the components having been created or
    // loaded.
    template <typename T>
    std::shared_ptr<T> find() const
    {
        for (const auto& c : owned_components)
            if (auto t = std::dynamic_pointer_cast<T>(c))
                return t;
        return nullptr;
    }
    VArray features(const std::vector<VArray>& images) const
    {
        // One column per picture, 144 = 12 x 12 values each, scaled from 0 ... 255 to 0 ... 1.
        VArray X(144, static_cast<unsigned int>(images.size()));
        for (size_t i = 0; i < images.size(); ++i) {
            // The unsharp mask runs before the preprocessing chain, the reverse of their
            // registration order. Training and classifying both come through here, so they see
            // pictures treated alike.
            const VArray f = find<VPreProcChain>()->apply(find<VUnsharpMask>()->apply(images[i]));
            for (unsigned int k = 0; k < 144; ++k)
                *X.inq_data_ptr(k, static_cast<unsigned int>(i)) = f.inq_data_ptr()[k] / 255.0;
        }
        return X;
    }
    bool train() override
    {
        ++trained;
        std::vector<VArray> images;
        std::vector<int> labels;
        // Training uses seed 1 and classify() seed 2, so the accuracy is measured on pictures with
        // other noise than those learned from.
        pictures(30, 1, &images, &labels);
        // The labels form one row whose column i belongs to column i of the feature matrix.
        VArray L(1, 30);
        for (unsigned int i = 0; i < 30; ++i)
            L.inq_data_ptr()[i] = labels[i];
        return find<VClassifyOAABase>()->train_classifier(features(images), L, 3);
    }
    // The classes of the test pictures, and the share right as the score.
    std::vector<int> classify(double* accuracy) const
    {
        std::vector<VArray> images;
        std::vector<int> labels;
        pictures(15, 2, &images, &labels);
        const VArray X = features(images);
        std::vector<int> out;
        unsigned int right = 0;
        for (unsigned int i = 0; i < X.inq_no_cols(); ++i) {
            // One value per class comes back and the largest wins. The comparison is strict, so a
            // tie goes to the lower class number.
            const VArray p = find<VClassifyOAABase>()->classify_one(X.inq_col(i));
            int best = 0;
            for (int k = 1; k < 3; ++k)
                if (p.inq_data_ptr()[k] > p.inq_data_ptr()[best])
                    best = k;
            out.push_back(best);
            // The comparison adds 1 or 0, so right / 15 is the accuracy: 14 right answers give
            // about 0.933.
            right += best == labels[i];
        }
        *accuracy = static_cast<double>(right) / X.inq_no_cols();
        return out;
    }
    VPipelineResults run_pipeline() override
    {
        ++runs;
        double accuracy = 0;
        answers = classify(&accuracy);
        VPipelineResults r(accuracy);
        r.add_result(accuracy, "accuracy");
        return r;
    }
    VPipelineResults apply_pipeline() override
    {
        ++applied;
        double accuracy = 0;
        answers = classify(&accuracy);
        // Built without a score, unlike in run_pipeline(): applying reports how many pictures were
        // classified, not how well. The accuracy is computed but not passed on.
        VPipelineResults r;
        r.add_result(static_cast<double>(answers.size()), "pictures");
        return r;
    }

    bool needs_training = true;
    int option_calls = 0, trained = 0, runs = 0, applied = 0;
    // The classes found by the last run or apply, kept so that a test can compare them with those
    // of the pipeline that was trained.
    std::vector<int> answers;
};

// Standard input replaced by text while the object lives.
class StandardInput
{
public:
    // Replacing the buffer returns the previous one, which is kept in old for the destructor.
    explicit StandardInput(const std::string& text) : stream(text), old(std::cin.rdbuf(stream.rdbuf())) {}
    ~StandardInput()
    {
        // The old buffer goes back before the members are destroyed, so std::cin is not left
        // pointing into a dead stream. Clearing the state makes sure an end of input met in the
        // text does not stop later reads.
        std::cin.rdbuf(old);
        std::cin.clear();
    }

private:
    // Must stay declared before old: members are initialised in this order, and old's initialiser
    // already uses the stream's buffer.
    std::istringstream stream;
    std::streambuf* old;
};

}  // namespace

TEST(VPipelineHarness, ThreeComponentPipelineRunsEveryMode)
{
    kytest::ScratchDir dir;
    const std::string config = dir.file("pictures.xml");
    const std::string search = dir.file("pictures_search.xml");

    // CONFIG: the settings of the pipeline and its three components.
    auto p = std::make_shared<PicturePipeline>();
    // Both choices are typed in another case than in the option lists and are still accepted; the
    // TRAIN step below finds the luma setting on.
    ASSERT_TRUE(p->parse_command_line_arguments(args({"CONFIG", config, "vclassifylogregoaa", "YES"})));
    EXPECT_EQ(p->option_calls, 1);
    EXPECT_EQ(p->config_file_name.to_std_string(), config);
    VXmlDoc doc;
    ASSERT_TRUE(doc.load(vs(config)));
    EXPECT_EQ(doc.inq_root().inq_name().to_std_string(), "configuration_file");
    int count = 0;
    ASSERT_TRUE(doc.inq_root().inq_prop_val("number_of_components", &count));
    EXPECT_EQ(count, 4);
    std::vector<std::string> names;
    for (VXmlNode c = doc.inq_root().inq_first_child(); !c.is_empty(); c = c.inq_next_sibling()) {
        VString name;
        // The children are in registration order, so the list also checks that order.
        c.inq_prop_val("component_sub_type", &name);
        names.push_back(name.to_std_string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Main application", "VPreProcChain", "VClassifyLogRegOAA",
                                               "VUnsharpMask"}));

    // OPT_CONFIG: a search file that loads back with its parameters.
    auto q = std::make_shared<PicturePipeline>();
    // The search file is made with "no" where the configuration had "yes", so between them the two
    // files show that the luma setting really travels through a file.
    ASSERT_TRUE(q->parse_command_line_arguments(args({"OPT_CONFIG", search, "VClassifyLogRegOAA", "no"})));
    VXmlDoc sdoc;
    ASSERT_TRUE(sdoc.load(vs(search)));
    EXPECT_EQ(sdoc.inq_root().inq_name().to_std_string(), "opt_configuration_file");
    auto loaded_search = std::make_shared<PicturePipeline>();
    // The ordinary loader takes this file too, although its root element has another name than a
    // configuration file's.
    ASSERT_TRUE(loaded_search->load_pipeline(vs(search), true));
    EXPECT_EQ(loaded_search->inq_no_components(), 4u);
    EXPECT_FALSE(loaded_search->find<VUnsharpMask>()->only_y_channel);
    EXPECT_GT(loaded_search->inq_opt_control().inq_no_objects(), 0u);

    // TRAIN: loads the configuration, trains, saves the trained file.
    auto t = std::make_shared<PicturePipeline>();
    ASSERT_TRUE(t->parse_command_line_arguments(args({"TRAIN", config})));
    EXPECT_EQ(t->trained, 1);
    EXPECT_TRUE(t->find<VUnsharpMask>()->only_y_channel);
    // The output name is the input's with "_trained" put before the extension, in the same folder;
    // the configuration file itself is a separate file.
    const std::string trained = dir.file("pictures_trained.xml");
    ASSERT_TRUE(exists(trained));
    for (const char* side : {"pictures_trained_0.bin", "pictures_trained_1.bin", "pictures_trained_2.bin"})
        EXPECT_TRUE(exists(dir.file(side))) << side;
    double accuracy_after_training = 0;
    // The answers of the pipeline still in memory are the reference for RUN and APPLY, which start
    // from the file.
    const std::vector<int> expected = t->classify(&accuracy_after_training);
    // With 15 pictures this allows one mistake (14/15 = 0.933) but not two (13/15 = 0.867).
    EXPECT_GE(accuracy_after_training, 0.9);

    // RUN: the trained file reads back to the same answers and is saved
    // with its results.
    auto r = std::make_shared<PicturePipeline>();
    ASSERT_TRUE(r->parse_command_line_arguments(args({"RUN", trained})));
    EXPECT_EQ(r->runs, 1);
    EXPECT_EQ(r->trained, 0);
    EXPECT_EQ(r->answers, expected);
    // Exact equality is sound here: equal answers give the same count divided by the same 15.
    EXPECT_EQ(r->inq_results().inq_score(), accuracy_after_training);
    const std::string results = dir.file("pictures_trained_results.xml");
    VXmlDoc rdoc;
    ASSERT_TRUE(rdoc.load(vs(results)));
    ASSERT_TRUE(rdoc.inq_root().inq_prop_val("number_of_components", &count));
    // The four components plus the "Results" element, which the property counts as well. Loading
    // this file below still gives 4 components.
    EXPECT_EQ(count, 5);
    VXmlNode last = rdoc.inq_root().inq_first_child();
    while (!last.inq_next_sibling().is_empty())
        last = last.inq_next_sibling();
    EXPECT_EQ(last.inq_name().to_std_string(), "Results");
    // A saved file with its "Results" element still loads.
    auto again = std::make_shared<PicturePipeline>();
    EXPECT_TRUE(again->load_pipeline(vs(results), true));
    EXPECT_EQ(again->inq_no_components(), 4u);

    // APPLY: the same answers, no score.
    auto a = std::make_shared<PicturePipeline>();
    ASSERT_TRUE(a->parse_command_line_arguments(args({"APPLY", trained})));
    EXPECT_EQ(a->applied, 1);
    EXPECT_EQ(a->runs, 0);
    EXPECT_EQ(a->answers, expected);
    EXPECT_EQ(a->inq_results().inq_result("pictures"), 15.0);
}

TEST(VPipelineHarness, ArgumentRules)
{
    kytest::ScratchDir dir;
    const std::string config = dir.file("rules.xml");
    // One command line and its expected outcome. An empty warning means that no warning is
    // checked, and instructions says whether the usage text must appear.
    struct Case {
        std::vector<VString> arguments;
        bool result;
        std::string warning;
        bool instructions;
    };
    const std::string missing = dir.file("missing.xml");
    // Malformed command lines bring the usage text, while a well-formed one naming a missing file
    // brings only its warning. Modes are matched by case, so "train" is refused. For help, "-HeLp"
    // and "-h" are accepted but "-H" is not. The file behind config is never written, so rows
    // using it have to be turned down by the argument checks alone.
    const Case cases[] = {
        {{}, false, "VPipelineBase::parse_command_line_arguments -- no arguments\n", true},
        {args({"train", config}), false, "VPipelineBase::parse_command_line_arguments -- cannot interpret arguments. \n\n", true},
        {args({"-H"}), false, "VPipelineBase::parse_command_line_arguments -- cannot interpret arguments. \n\n", true},
        {args({"RUN", config, "extra"}), false, "VPipelineBase::run_called -- could not interpret command line\n", true},
        {args({"RUN", dir.file("rules.txt")}), false,
         "VPipeline::run_called-- second argument must be configuration filename ending in '.xml'", true},
        {args({"RUN", missing}), false, "VPipeline::run_called -- configuration file doesn't exist", false},
        {args({"APPLY", missing}), false, "VPipeline::apply_called -- configuration file doesn't exist", false},
        {args({"OPT"}), false, "VPipelineBase::opt_called -- could not interpret command line\n", true},
        {args({"OPT", missing}), false, "VPipeline::opt_called -- configuration file doesn't exist\n", false},
        {args({"TRAIN", config, "x"}), false, "VPipelineBase::train_called -- could not interpret command line\n", true},
        {args({"TRAIN", missing}), false, "VPipeline::train_called -- configuration file doesn't exist\n", false},
        {args({"CONFIG"}), false, "VPipelineBase::config_called -- could not interpret command line\n", true},
        {args({"CONFIG", dir.file("c.xm"), "VClassifyLogRegOAA", "yes"}), false,
         "VPipeline::config_called-- second argument must be configuration filename ending in '.xml'\n", true},
        {args({"OPT_CONFIG", dir.file("c.txt")}), false,
         "VPipeline::opt_config_called-- second argument must be configuration filename ending in '.xml'\n", true},
        {args({"CONFIG", config, "VClassifyLogRegOAA"}), false,
         "VPipelineBase::config_called -- the chosen types do not match the pipeline's options\n", true},
        {args({"CONFIG", config, "VClassifySVM", "yes"}), false,
         "VPipelineBase::config_called -- the chosen types do not match the pipeline's options\n", true},
        {args({"-HeLp"}), true, "", true},
        {args({"-?"}), true, "", true},
        {args({"-h"}), true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0].to_std_string());
        auto p = std::make_shared<PicturePipeline>();
        // The usage text lists the options, so they have to be added before the expected text is
        // taken.
        p->add_pipeline_options();
        const std::string usage = p->inq_instructions().to_std_string();
        Messages m;
        EXPECT_EQ(p->parse_command_line_arguments(c.arguments), c.result);
        if (!c.warning.empty()) {
            EXPECT_TRUE(m.has(c.warning));
        }
        EXPECT_EQ(m.has(usage), c.instructions);
        // The counters only go up from 0, so a zero sum means that none of the three was called.
        EXPECT_EQ(p->runs + p->trained + p->applied, 0);
    }

    // TRAIN on a pipeline that needs none.
    auto idle = std::make_shared<PicturePipeline>();
    idle->needs_training = false;
    Messages m;
    // The file does not exist either, but the warning is about training: that check comes first.
    EXPECT_FALSE(idle->parse_command_line_arguments(args({"TRAIN", config})));
    EXPECT_TRUE(m.has("VPipelineBase::train called, but pipeline has no components that need training\n"));
    // Its usage has no TRAIN line; every option is listed with its values.
    const std::string usage = idle->inq_instructions().to_std_string();
    // The options were not added by hand on this object, so their presence in the text shows that
    // parsing added them, even though it returned false.
    EXPECT_EQ(usage.find("TRAIN"), std::string::npos);
    EXPECT_NE(usage.find("classifier options \n\tVClassifyLogRegOAA\n\tVClassifyLogBoostArcTanOAA\n"), std::string::npos);
    EXPECT_NE(usage.find("CONFIG <configuration file.xml> <classifier> <luma>\n"), std::string::npos);
}

TEST(VPipelineHarness, ChoicesFromStandardInput)
{
    kytest::ScratchDir dir;
    const std::string config = dir.file("asked.xml");
    {
        // Choices are numbered from 1 in the order the options were added: 2 picks the second
        // classifier and 1 picks "yes".
        StandardInput in("2\n1\n");
        auto p = std::make_shared<PicturePipeline>();
        ASSERT_TRUE(p->parse_command_line_arguments(args({"CONFIG", config})));
        EXPECT_TRUE(p->find<VUnsharpMask>()->only_y_channel);
        EXPECT_EQ(p->find<VClassifyOAABase>()->inq_sub_component_name().to_std_string(), "VClassifyLogBoostArcTanOAA");
    }
    {
        // The end of standard input answers nothing: the instructions.
        StandardInput in("1\n");
        auto p = std::make_shared<PicturePipeline>();
        Messages m;
        // Only the classifier gets an answer. The missing second choice makes the whole command
        // fail, and no half-chosen configuration is written.
        EXPECT_FALSE(p->parse_command_line_arguments(args({"CONFIG", dir.file("short.xml")})));
        EXPECT_TRUE(m.has(p->inq_instructions().to_std_string()));
        EXPECT_FALSE(exists(dir.file("short.xml")));
    }
}

TEST(VPipelineHarness, ModesStopWhenThePipelineFileDoesNotLoad)
{
    kytest::ScratchDir dir;
    const std::string broken = dir.file("broken.xml");
    // Two ways to fail: this file is well-formed XML but names a component family that does not
    // exist, whereas the next one breaks off inside its first tag and cannot be parsed at all.
    ASSERT_TRUE(visiontest::put_file_bytes(
        broken, "<configuration_file number_of_components=\"2\"><VPipelineComponent component_name=\"Main "
                "application\" component_sub_type=\"Main application\"><Application_config/></VPipelineComponent>"
                "<VPipelineComponent component_name=\"NoSuchFamily\" component_sub_type=\"x\"/></configuration_file>"));
    const std::string garbage = dir.file("garbage.xml");
    ASSERT_TRUE(visiontest::put_file_bytes(garbage, "<configuration_file"));
    for (const std::string& file : {broken, garbage})
        for (const char* mode : {"TRAIN", "RUN", "APPLY", "OPT"}) {
            SCOPED_TRACE(std::string(mode) + " " + file);
            auto p = std::make_shared<PicturePipeline>();
            Messages m;
            // A load that fails part way must stop the mode before any training, run or apply,
            // even though the broken file's first component is readable.
            EXPECT_FALSE(p->parse_command_line_arguments(args({mode, file})));
            EXPECT_EQ(p->runs + p->trained + p->applied, 0);
            // By the naming rule for outputs, these are the files that TRAIN and RUN would leave
            // for broken.xml.
            EXPECT_FALSE(exists(dir.file("broken_trained.xml")));
            EXPECT_FALSE(exists(dir.file("broken_results.xml")));
        }
}

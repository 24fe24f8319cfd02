#include "HLXVisionLib/Models/VPipelineComponentFactory.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Models/VPipelineComponentFactorySingleton.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A component element as a document would hold it.
struct Parsed {
    VXmlDoc doc;
    VXmlNode node;
    explicit Parsed(const std::string& text)
    {
        doc.load_data(text.data(), text.size());
        node = doc.inq_root();
    }
    explicit Parsed(const VXmlNode& built)
    {
        doc.set_root(built);
        node = doc.inq_root();
    }
};

std::string element(const std::string& name, const std::string& sub_type)
{
    return "<VPipelineComponent component_name=\"" + name + "\" component_sub_type=\"" + sub_type + "\"/>";
}

std::string cannot_read(const std::string& name)
{
    return "VPipelineComponentBase::read_component_from_xml -- cannot read object " + name + " from the Xml file\n";
}

VArray data(unsigned int D, unsigned int N, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray X(D, N);
    for (unsigned int i = 0; i < D * N; ++i)
        X.inq_data_ptr()[i] = g(gen) * (1.0 + static_cast<double>(i % D));
    return X;
}

// Knows one name more than the library's factory and counts its calls.
class CountingFactory : public VPipelineComponentFactory
{
public:
    std::shared_ptr<VPipelineComponentBase> create_instance(const VXmlNode& node) const override
    {
        ++calls;
        VString name;
        node.inq_prop_val("component_name", &name);
        if (name == "MyPCA")
            return std::make_shared<VDimRedPCA>();
        return VPipelineComponentFactory::create_instance(node);
    }
    mutable int calls = 0;
};

// Puts the library's own factory back whatever a test installed.
struct RestoreFactory {
    ~RestoreFactory() { VPipelineComponentFactorySingleton::set_global(nullptr); }
};

}  // namespace

// The dimensionality-reduction family by every sub type; unknown names,
// missing names give an empty pointer and the one warning.
TEST(VPipelineComponentFactoryTest, CreatesKnownKindsAndRefusesOthers)
{
    const VPipelineComponentFactory factory;
    const struct {
        const char* sub_type;
        const char* made;
    } known[] = {{"VDimRedPCA", "VDimRedPCA"}, {"VDimRedKMeans", "KMeans"}, {"KMeans", "KMeans"},
                 {"VDimRedLDA", "VDimRedLDA"}};
    for (const auto& k : known) {
        SCOPED_TRACE(k.sub_type);
        Messages m;
        const Parsed p(element("VDimRedBase", k.sub_type));
        const std::shared_ptr<VPipelineComponentBase> c = factory.create_instance(p.node);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->inq_sub_component_name(), k.made);
        // Made by make_shared: the component finds its own pointer.
        EXPECT_EQ(c->inq_opt_object(), c);
        EXPECT_EQ(m.count(), 0u);
    }

    const struct {
        std::string text;
        std::string name;
        size_t warnings;
    } refused[] = {
        {element("VDimRedBase", "vdimredpca"), "VDimRedBase", 2},
        {element("VDimRedBase", ""), "VDimRedBase", 2},
        // The binary classifier family refuses the name itself too.
        {element("VClassifyBinaryBase", "VClassifyBinaryAda"), "VClassifyBinaryBase", 2},
        {element("vdimredbase", "VDimRedPCA"), "vdimredbase", 1},
        {"<VPipelineComponent component_sub_type=\"VDimRedPCA\"/>", "", 1},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        Messages m;
        const Parsed p(r.text);
        EXPECT_EQ(factory.create_instance(p.node), nullptr);
        EXPECT_TRUE(m.has(cannot_read(r.name)));
        EXPECT_EQ(m.count(), r.warnings);
    }
    Messages m;
    EXPECT_EQ(factory.create_instance(VXmlNode()), nullptr);
    EXPECT_TRUE(m.has(cannot_read("")));
}

TEST(VPipelineComponentFactoryTest, InstalledFactoryIsUsedUntilReplaced)
{
    RestoreFactory restore;
    const Parsed mine(element("MyPCA", ""));
    Messages m;
    EXPECT_EQ(VPipelineComponentFactorySingleton::create_component_from_xml(mine.node), nullptr);
    EXPECT_TRUE(m.has(cannot_read("MyPCA")));

    const auto counting = std::make_shared<CountingFactory>();
    VPipelineComponentFactorySingleton::set_global(counting);
    const std::shared_ptr<VPipelineComponentBase> c =
        VPipelineComponentFactorySingleton::create_component_from_xml(mine.node);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->inq_sub_component_name(), "VDimRedPCA");
    const Parsed km(element("VDimRedBase", "KMeans"));
    EXPECT_NE(VPipelineComponentBase::read_component_from_xml(km.node, true), nullptr);
    EXPECT_EQ(counting->calls, 2);

    VPipelineComponentFactorySingleton::set_global(nullptr);
    EXPECT_EQ(VPipelineComponentFactorySingleton::create_component_from_xml(mine.node), nullptr);
    EXPECT_EQ(counting->calls, 2);
}

// A PCA and a k-means component written whole and read back through the
// factory project the data as the originals do; without read_params they
// stay untrained; a configuration element alone reads without error.
TEST(VPipelineComponentFactoryTest, ComponentsReadBackWithOrWithoutTheirParameters)
{
    kytest::ScratchDir dir;
    const VArray X = data(6, 80, 3);

    const auto pca = std::make_shared<VDimRedPCA>();
    pca->set_single_precision(false);
    pca->set_standardise(true);
    pca->set_output_dimensions(3);
    pca->train(X);
    const auto km = std::make_shared<VDimRedKMeans>();
    VSRand(8);
    km->train(X);

    for (const std::shared_ptr<VDimRedBase>& original : {std::shared_ptr<VDimRedBase>(pca),
                                                         std::shared_ptr<VDimRedBase>(km)}) {
        SCOPED_TRACE(original->inq_sub_component_name().to_std_string());
        VXmlDoc doc;
        const Parsed whole(original->write_component_to_xml(doc, vs(dir.file("model.xml"))));
        Messages m;
        const auto back = std::dynamic_pointer_cast<VDimRedBase>(
            VPipelineComponentBase::read_component_from_xml(whole.node, true));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(m.count(), 0u);
        EXPECT_EQ(back->inq_sub_component_name(), original->inq_sub_component_name());
        EXPECT_TRUE(back->reduce_dim(X) == original->reduce_dim(X));

        const auto untrained = std::dynamic_pointer_cast<VDimRedBase>(
            VPipelineComponentBase::read_component_from_xml(whole.node, false));
        ASSERT_NE(untrained, nullptr);
        EXPECT_FALSE(untrained->reduce_dim(X) == original->reduce_dim(X));

        const Parsed config(original->write_component_config_to_xml(doc));
        const auto configured = std::dynamic_pointer_cast<VDimRedBase>(
            VPipelineComponentBase::read_component_from_xml(config.node, true));
        ASSERT_NE(configured, nullptr);
        EXPECT_EQ(configured->inq_output_dimensions(), original->inq_sub_component_name() == "KMeans"
                                                           ? 0
                                                           : original->inq_output_dimensions());
    }
    VXmlDoc doc;
    const Parsed config(pca->write_component_config_to_xml(doc));
    const auto settings =
        std::dynamic_pointer_cast<VDimRedPCA>(VPipelineComponentBase::read_component_from_xml(config.node, false));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->inq_standardise());

    Messages m;
    EXPECT_EQ(VPipelineComponentBase::read_component_from_xml(Parsed(element("VShapeBase", "x")).node, true),
              nullptr);
    EXPECT_TRUE(m.has(cannot_read("VShapeBase")));
}

// The searchable-parameter element of a component, and a component made
// from one with the stored values; a damaged count leaves the parameters.
TEST(VPipelineComponentFactoryTest, SearchParametersRoundTripThroughTheComponentElement)
{
    const auto pca = std::make_shared<VDimRedPCA>();
    pca->register_opt_parameters();
    ASSERT_TRUE(pca->opt_params[0].set_state_from_opt(4));
    VXmlDoc doc;
    const Parsed element_(pca->write_opt_to_xml(doc));
    VString text;
    ASSERT_TRUE(element_.node.inq_prop_val("component_name", &text));
    EXPECT_EQ(text, "VDimRedBase");
    ASSERT_TRUE(element_.node.inq_prop_val("component_sub_type", &text));
    EXPECT_EQ(text, "VDimRedPCA");
    ASSERT_TRUE(element_.node.inq_prop_val("number_parameters", &text));
    EXPECT_EQ(text, "2");
    EXPECT_EQ(element_.node.inq_first_child().inq_name(), "no_out_dim");

    const std::shared_ptr<VPipelineComponentBase> made =
        VPipelineComponentBase::read_opt_component_from_xml(element_.node);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->inq_sub_component_name(), "VDimRedPCA");
    ASSERT_EQ(made->opt_params.size(), 2u);
    EXPECT_EQ(made->opt_params[0].inq_values(), pca->opt_params[0].inq_values());
    EXPECT_EQ(made->opt_params[1].inq_name(), "standardise_data");
    // The stored initial value 10 is the current value of the new one.
    ASSERT_TRUE(made->update_from_opt_parameters());
    EXPECT_EQ(std::dynamic_pointer_cast<VDimRedPCA>(made)->inq_output_dimensions(), 11);
    EXPECT_TRUE(std::dynamic_pointer_cast<VDimRedPCA>(made)->inq_standardise());

    Messages m;
    const Parsed bad("<VPipelineComponent component_name=\"VDimRedBase\" component_sub_type=\"KMeans\" "
                     "number_parameters=\"4\"><no_out_dim/></VPipelineComponent>");
    const auto km = std::make_shared<VDimRedKMeans>();
    km->register_opt_parameters();
    EXPECT_FALSE(km->read_opt_from_xml(bad.node));
    EXPECT_EQ(km->opt_params.size(), 1u);
    EXPECT_EQ(km->opt_params[0].inq_name(), "no_out_dim");
    EXPECT_EQ(m.count(), 1u);
    ASSERT_NE(VPipelineComponentBase::read_opt_component_from_xml(bad.node), nullptr);
    EXPECT_EQ(m.count(), 2u);

    VDimRedPCA unowned;
    EXPECT_THROW(unowned.write_opt_to_xml(doc), std::bad_weak_ptr);
}

// One element per family of the table, with the kind it makes; the
// one-kind families take any sub type.
TEST(VPipelineComponentFactoryTest, EveryFamilyMakesItsKinds)
{
    const VPipelineComponentFactory factory;
    const struct {
        const char* name;
        const char* sub_type;
        const char* made;
    } cases[] = {
        {"VPreProcChain", "anything", "VPreProcChain"},
        {"VUnsharpMask", "", "VUnsharpMask"},
        {"VUnsharpMask", "VUnsharpMask", "VUnsharpMask"},
        {"VProcrustes", "whatever", "VProcrustes"},
        {"VRegressSinglePredBase", "VRegressLinear", "VRegressLinear"},
        {"VRegressSinglePredBase", "vregressknn", "VRegressKNN"},
        {"VRegressSinglePredBase", "KNN_Multi", "KNN_Multi"},
        {"VRegressMultiPredBase", "Linear_Multi", "Linear_Multi"},
        {"VRegressMultiPredBase", "BoostRBFProj_Multi", "BoostRBFProj_Multi"},
        {"VClassifyMultiClassBase", "SupportVectorMachine", "SupportVectorMachine"},
        {"VClassifyMultiClassBase", "VClassifyTree", "ClassificationTree"},
        {"VClassifyMultiClassBase", "VClassifyNearestNeighbour", "VClassifyNearestNeighbour"},
        {"VClassifyMultiClassBase", "VClassifyLogRegOAA", "VClassifyLogRegOAA"},
        {"VClassifyOAABase", "VClassifyLogRegOAA", "VClassifyLogRegOAA"},
        {"VClassifyOAABase", "VClassifyLogBoostArcTanOAA", "VClassifyLogBoostArcTanOAA"},
        {"VClassifyOAABase", "VClassifyLogBoostRBFProjOAA", "VClassifyLogBoostRBFProjOAA"},
        {"VTopoBase", "VTopoPatch", "VTopoPatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.sub_type);
        Messages m;
        const Parsed p(element(c.name, c.sub_type));
        const std::shared_ptr<VPipelineComponentBase> made = factory.create_instance(p.node);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->inq_sub_component_name().to_std_string(), c.made);
        EXPECT_EQ(m.count(), 0u);
    }
    // The one-against-all family knows its three names only.
    Messages m;
    const Parsed p(element("VClassifyOAABase", "VClassifyLogReg"));
    EXPECT_EQ(factory.create_instance(p.node), nullptr);
    EXPECT_TRUE(m.has("VClassifyOAABase::new_instance -- proposed type is not valid\n"));
    EXPECT_TRUE(m.has(cannot_read("VClassifyOAABase")));
    // The dense maps know their kinds' exact names, not the family's.
    for (const char* sub_type : {"VTopoBase", "vtopopatch", "VTopoScaleSift"}) {
        SCOPED_TRACE(sub_type);
        Messages t;
        const Parsed topo(element("VTopoBase", sub_type));
        EXPECT_EQ(factory.create_instance(topo.node), nullptr);
        EXPECT_TRUE(t.has("VTopoBase::new_instance -- this type of object does not exist\n"));
        EXPECT_TRUE(t.has(cannot_read("VTopoBase")));
    }
}

/*
 * Exercises the shape prior base class through a recording subclass, the empty prior VShapeNone
 * and the XML component factory. The base's train overloads turn lists of shapes into one array
 * and pass it to the virtual train; its fit overloads call the virtual fit and then look up
 * confidences on the maps. RecordingShape stands at the end of both paths, so the tests see what
 * the base passes on. Messages objects are kept in small scopes because their counts and texts are
 * compared exactly.
 */
#include "HLXVisionLib/Models/VShapeBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"
#include "fuzz/fuzz_component_xml.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::GaussianBumpConfidenceMap;
using visiontest::Messages;

namespace {

// A kind that keeps what it was given: the training array, and as fit
// result a fixed list of points.
class RecordingShape : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;
    // The two using lines above are needed because an override declared here hides the base
    // overloads of the same name. Without them, calls such as shape.train(lists) or
    // shape.fit(maps, &conf) would not compile.
    VString inq_sub_component_name() const override { return VString("RecordingShape"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override { return VXmlNode(doc, "RecordingShape"); }
    bool read_config_from_xml(const VXmlNode&) override { return true; }
    bool train(const VArray& data) override
    {
        // Reached only when the base has accepted its input, so an unchanged call count shows that
        // a refusal happened before the virtual call.
        trained = data;
        ++calls;
        return true;
    }
    VPoint2DVec predict(const VPoint2DVec& partial) override { return partial; }
    // The returned points do not depend on the maps, which lets a test return more or fewer points
    // than there are maps.
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override
    {
        seen_maps = maps.size();
        return result;
    }
    VArray trained;
    int calls = 0;
    size_t seen_maps = 0;
    VPoint2DVec result;
};

// Lets a test write points as brace pairs; an unset point has to be spelled out as VPoint2D(x, y,
// false).
VPoint2DVec points(std::initializer_list<VPoint2D> p)
{
    return VPoint2DVec(std::vector<VPoint2D>(p));
}

}  // namespace

TEST(VShapeBaseTest, FactoryTakesExactNamesOnly)
{
    const std::vector<VString> types = VShapeBase::inq_object_types();
    // The count and the positions checked here are part of the contract: a new kind changes the
    // number, and one inserted near the front shifts index 2.
    ASSERT_EQ(types.size(), 13u);
    EXPECT_EQ(types.front(), "VShapeNone");
    EXPECT_EQ(types[2], "VShapeFactor");
    EXPECT_EQ(types.back(), "VShapeClusteredTriangulate");
    {
        Messages m;
        const std::shared_ptr<VShapeBase> none = VShapeBase::new_instance("VShapeNone");
        ASSERT_NE(std::dynamic_pointer_cast<VShapeNone>(none), nullptr);
        EXPECT_EQ(none->inq_component_name(), "VShapeBase");
        EXPECT_EQ(none->inq_sub_component_name(), "VShapeNone");
        EXPECT_EQ(none->inq_opt_object_name(), "VShapeNone");
        // Held by a shared pointer: the self-reference works.
        EXPECT_EQ(none->inq_opt_object().get(), static_cast<VOptObject*>(none.get()));
        EXPECT_EQ(m.count(), 0u);
    }
    // Names must match in case, and the base class name is not a kind. Each wrong name gives null
    // and exactly one warning.
    for (const char* wrong : {"vshapefactor", "VShapeBase", "vshapenone", "VSHAPENONE", ""}) {
        Messages m;
        EXPECT_EQ(VShapeBase::new_instance(wrong), nullptr) << wrong;
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VShapeBase:: new instance -- proposed type is not valid\n"}));
    }
    // Every kind comes back by its own name.
    for (size_t k = 1; k < types.size(); ++k) {
        Messages m;
        const std::shared_ptr<VShapeBase> made = VShapeBase::new_instance(types[k]);
        ASSERT_NE(made, nullptr) << types[k].to_std_string();
        EXPECT_EQ(made->inq_sub_component_name(), types[k]);
        EXPECT_EQ(made->inq_component_name(), "VShapeBase");
        EXPECT_EQ(m.count(), 0u);
    }
}

TEST(VShapeBaseTest, TrainingBuildersLayPointsOutTwoRowsEach)
{
    RecordingShape shape;
    // The last point is unset, yet its coordinates 50 and 60 are expected in the array: the
    // builder copies x and y without regard to the flag.
    const std::vector<VPoint2DVec> lists = {points({{1, 2}, {3, 4}, {5, 6}}),
                                            points({{10, 20}, {30, 40}, VPoint2D(50, 60, false)})};
    ASSERT_TRUE(shape.train(lists));
    ASSERT_EQ(shape.trained.inq_no_rows(), 6u);
    ASSERT_EQ(shape.trained.inq_no_cols(), 2u);
    const double col1[6] = {10, 20, 30, 40, 50, 60};
    const double col0[6] = {1, 2, 3, 4, 5, 6};
    // Each shape is a column, with x of point p in row 2p and y in row 2p + 1. Storage runs row by
    // row, so with two columns the entry sits at r * 2 + column: point (30, 40) of the second list
    // is in rows 2 and 3, at flat positions 5 and 7.
    for (unsigned int r = 0; r < 6; ++r) {
        EXPECT_EQ(shape.trained.inq_data_ptr()[r * 2 + 1], col1[r]);
        EXPECT_EQ(shape.trained.inq_data_ptr()[r * 2], col0[r]);
    }
    // The same shapes as 2 x N arrays give the same array.
    std::vector<VArray> arrays;
    for (const VPoint2DVec& l : lists) {
        VArray a(2, 3);
        for (unsigned int k = 0; k < 3; ++k) {
            // In a 2 x N array the x values fill the first row and the y values the second, so
            // with N = 3 the y of point k is at 3 + k.
            a.inq_data_ptr()[k] = l[k].x;
            a.inq_data_ptr()[3 + k] = l[k].y;
        }
        arrays.push_back(a);
    }
    // A copy is kept because the next train call overwrites shape.trained.
    const VArray from_lists = shape.trained;
    ASSERT_TRUE(shape.train(arrays));
    EXPECT_TRUE(shape.trained == from_lists);
    EXPECT_EQ(shape.calls, 2);

    {
        Messages m;
        EXPECT_FALSE(shape.train(std::vector<VPoint2DVec>{points({{1, 2}, {3, 4}}), points({{1, 2}})}));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VShapeBase::train -- all data vectors must be the same size\n"}));
    }
    // The cases are unequal point counts, equal sizes with three rows instead of two, and a valid
    // first array followed by a wrong one. The last shows that checking the first array alone is
    // not enough.
    const struct {
        std::vector<VArray> shapes;
    } wrong[] = {{{VArray(2, 3), VArray(2, 4)}}, {{VArray(3, 3), VArray(3, 3)}}, {{VArray(2, 3), VArray(3, 3)}}};
    for (const auto& w : wrong) {
        Messages m;
        EXPECT_FALSE(shape.train(w.shapes));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VShapeBase::train -- data must all be the same size and of format 2xN\n"}));
    }
    EXPECT_FALSE(shape.train(std::vector<VPoint2DVec>{}));
    EXPECT_FALSE(shape.train(std::vector<VArray>{}));
    // Still the two successful calls: neither the mismatched nor the empty inputs reached the
    // override.
    EXPECT_EQ(shape.calls, 2);
}

// The confidences follow the fitted points on their maps, after the list
// is emptied; a result longer than the map list stops at the maps.
TEST(VShapeBaseTest, FitsReportTheConfidenceOfEveryFittedPoint)
{
    GaussianBumpConfidenceMap a(0.01), b(0.02);
    a.add_estimate(10, 10, 2);
    b.add_estimate(40, 5, 3);
    std::vector<VConfidenceMapBase*> maps = {&a, &b};
    RecordingShape shape;
    shape.result = points({{11, 10}, {40, 8}});
    // Stale values, more of them than there are points, so the size check below fails if the list
    // is appended to instead of replaced.
    std::vector<double> conf = {7, 7, 7, 7};
    const VPoint2DVec r = shape.fit(maps, &conf);
    ASSERT_EQ(r.inq_no_points(), 2u);
    ASSERT_EQ(conf.size(), 2u);
    // The point (11, 10) is 1 away from the bump at (10, 10) with width 2, giving 0.01 +
    // exp(-1/8), about 0.892. The point (40, 8) is 3 away from (40, 5) with width 3, giving 0.02 +
    // exp(-1/2), about 0.627.
    EXPECT_NEAR(conf[0], 0.01 + std::exp(-0.5 * 1.0 / 4.0), 1e-12);
    EXPECT_NEAR(conf[1], 0.02 + std::exp(-0.5 * 9.0 / 9.0), 1e-12);
    // The confidence list is optional; a null pointer still returns the fitted points.
    EXPECT_EQ(shape.fit(maps, nullptr).inq_no_points(), 2u);

    // The initial shape is not used by the base.
    std::vector<double> from_initial;
    shape.fit(points({{100, 100}, {200, 200}}), maps, &from_initial);
    EXPECT_EQ(from_initial, conf);

    // Three points against two maps: the third point has no map to be looked up on, so two
    // confidences come back.
    shape.result = points({{11, 10}, {40, 8}, {0, 0}});
    shape.fit(maps, &conf);
    EXPECT_EQ(conf.size(), 2u);
    VPoint2DVec three = shape.result;
    EXPECT_EQ(shape.inq_confidences({&a}, three).size(), 1u);
    // An empty fit must also clear the two values left from the call before.
    shape.result = VPoint2DVec();
    shape.fit(maps, &conf);
    EXPECT_TRUE(conf.empty());
}

TEST(VShapeBaseTest, NoneKindTakesEachMapMaximum)
{
    VShapeNone none;
    // The empty prior has nothing to learn, so training simply succeeds.
    EXPECT_TRUE(none.train(VArray(4, 3)));
    EXPECT_TRUE(none.train(std::vector<VPoint2DVec>{points({{1, 2}, {3, 4}})}));
    const VPoint2DVec predicted = none.predict(points({{5, 6}, VPoint2D(7, 8, false), {9, 1}}));
    ASSERT_EQ(predicted.inq_no_points(), 3u);
    EXPECT_EQ(predicted[0].x, 5.0);
    EXPECT_EQ(predicted[0].y, 6.0);
    // An unset input point is predicted as (0, 0) and marked as set, while set points pass through
    // unchanged.
    EXPECT_EQ(predicted[1].x, 0.0);
    EXPECT_EQ(predicted[1].y, 0.0);
    EXPECT_TRUE(predicted[1].inq_is_set());
    EXPECT_EQ(predicted[2].x, 9.0);

    GaussianBumpConfidenceMap a, b, c;
    a.add_estimate(10, 10, 2);
    a.add_estimate(30, 12, 1);
    b.add_estimate(-4, 7, 3);
    c.add_estimate(50, 60, 5);
    c.add_estimate(51, 61, 5);  // the stronger peak of c lies between its bumps
    const std::vector<VConfidenceMapBase*> maps = {&a, &b, &c};
    const VPoint2DVec fitted = none.fit(maps);
    ASSERT_EQ(fitted.inq_no_points(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        // The expected position is asked from the map itself, so the test holds wherever the peak
        // of overlapping bumps falls.
        const VPoint2D want = maps[i]->inq_max_position();
        EXPECT_EQ(fitted[i].x, want.x);
        EXPECT_EQ(fitted[i].y, want.y);
    }
    // Map b has a single bump, so its peak is known exactly; the negative x must not be clipped to
    // zero.
    EXPECT_EQ(fitted[1].x, -4.0);
    // The initial points are far from the peaks and must have no influence on the result.
    const VPoint2DVec again = none.fit(points({{0, 0}, {1, 1}, {2, 2}}), maps);
    EXPECT_EQ(again[2].x, fitted[2].x);
    Messages m;
    // A null map yields an unset point in its own place plus one message, so point indices still
    // line up with map indices.
    const VPoint2DVec missing = none.fit({&a, nullptr});
    ASSERT_EQ(missing.inq_no_points(), 2u);
    EXPECT_FALSE(missing[1].inq_is_set());
    EXPECT_EQ(m.count(), 1u);
}

// A component element of the empty prior is written with its two children
// and read back through the component factory.
TEST(VShapeBaseTest, NoneComponentRoundTripsThroughTheFactory)
{
    const std::shared_ptr<VShapeBase> none = VShapeBase::new_instance("VShapeNone");
    VXmlDoc doc;
    VXmlDoc holder;
    // The element is created with doc but becomes the root of holder, and the reading below starts
    // from that root.
    holder.set_root(none->write_component_to_xml(doc, "model.xml"));
    const VXmlNode root = holder.inq_root();
    VString name, sub_type;
    ASSERT_TRUE(root.inq_prop_val("component_name", &name));
    ASSERT_TRUE(root.inq_prop_val("component_sub_type", &sub_type));
    EXPECT_EQ(name, "VShapeBase");
    EXPECT_EQ(sub_type, "VShapeNone");
    // The order of the children is fixed: the configuration element first, the parameters element
    // second.
    EXPECT_EQ(root.inq_first_child().inq_name(), "VShapeNone");
    EXPECT_EQ(root.inq_first_child().inq_next_sibling().inq_name(), "VShapeNoneParams");
    // Created after the writing, so the zero count below covers just the two reads.
    Messages m;
    for (const bool params : {false, true}) {
        const std::shared_ptr<VShapeNone> read =
            std::dynamic_pointer_cast<VShapeNone>(VPipelineComponentBase::read_component_from_xml(root, params));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->inq_sub_component_name(), "VShapeNone");
    }
    EXPECT_EQ(m.count(), 0u);

    // An unknown kind: empty, with the factory's warning.
    for (const char* sub : {"VShapeUnknown"}) {
        // The component name is valid and only the sub type is unknown, so the failure comes from
        // the choice of kind and not from the outer component lookup.
        const std::string text =
            std::string("<VPipelineComponent component_name=\"VShapeBase\" component_sub_type=\"") + sub + "\"/>";
        VXmlDoc parsed;
        ASSERT_TRUE(parsed.load_data(text.data(), text.size()));
        Messages w;
        EXPECT_EQ(VPipelineComponentBase::read_component_from_xml(parsed.inq_root(), true), nullptr);
        EXPECT_TRUE(w.has("VPipelineComponentBase::read_component_from_xml -- cannot read object VShapeBase from the "
                          "Xml file\n"));
    }
}

// The shape seeds of the component harness: the empty prior with and
// without children reads, as does a clustered kind with empty elements (no
// clusters); an unknown kind gives nothing with the factory's warning;
// every seed passes the harness.
TEST(VShapeBaseTest, ComponentHarnessSeedsOfTheShapeFamily)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_component_xml/";
    const struct {
        const char* file;
        bool reads;
    } seeds[] = {
        {"shape_none_component.xml", true},
        {"shape_none_no_children.xml", true},
        {"shape_none_search_parameters.xml", true},
        {"shape_unknown_sub_type.xml", false},
        {"shape_kind_not_built.xml", true},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        const QByteArray bytes = visiontest::file_bytes(corpus + s.file);
        // Stops at an empty seed, which would otherwise show up later as a confusing parse
        // failure.
        ASSERT_FALSE(bytes.isEmpty());
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
        Messages m;
        // The cast also gives null for a component that is not a shape, so reads = true demands
        // the right family as well as a successful read.
        const auto read = std::dynamic_pointer_cast<VShapeBase>(
            VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true));
        EXPECT_EQ(read != nullptr, s.reads);
        // The warning must appear exactly when the read fails: a seed that reads must not raise
        // it, and one that fails must not do so silently.
        EXPECT_EQ(m.has("VPipelineComponentBase::read_component_from_xml -- cannot read object VShapeBase from the "
                        "Xml file\n"),
                  !s.reads);
        // Runs the same bytes through the fuzz entry point. No result is compared here; the seed
        // passes if the call returns normally.
        fuzz_component_xml_one(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }
}

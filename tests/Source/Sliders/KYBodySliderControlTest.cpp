// The slider control: building and checking a tree on a person of a
// project against its image warper's folding measure, reading values back
// from a moved body, the preview opacities, the stored tree, and the
// forwarding of value changes to the interface for the tree's own sliders.
#include "Source/Sliders/KYBodySliderControl.h"

#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderInit.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::ImageWarper;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

// The shaped person on a plain 400 x 700 picture, with its warped copy and
// an image warper over them.
struct Scene {
    // The steps run in order: the picture makes the project, the person is prepared and then
    // added, the warped copies are made, and the warper is built over the project last.
    // EXPECT_TRUE is used because a fatal gtest assertion cannot stand in a constructor, so a
    // person that is not added is recorded as a failure while construction goes on.
    Scene()
    {
        // cv::Mat takes rows before columns, so this is 400 wide and 700 high, the same extent as
        // rect below.
        cv::Mat picture(700, 400, CV_8UC3, cv::Scalar(200, 180, 160));
        project = std::make_unique<BodyModelProject>(HLXVisionLib::VImage(picture, true));
        auto person = bodytest::shaped_model();
        for (BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
            person->inq_skeleton()->inq_edge(e)->valid = true;
        EXPECT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
        warper = std::make_unique<ImageWarper>(project.get());
        warper->initialise(false);
    }
    // Index 0 is the one person the constructor adds.
    BodyModel* model() const { return project->inq_body_model(0); }
    BodyModel* warped() const { return project->inq_warped_body_model(0); }

    // The centre is half the picture's width and height (400 / 2, 700 / 2), so the rectangle spans
    // the whole picture.
    const VRect rect{VPoint2D(200, 350), 400, 700, 0};
    // Declared before the warper, which holds a plain pointer to the project: members are
    // destroyed in reverse order, so the warper goes first.
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<ImageWarper> warper;
};

// Serialises the control's tree so that two trees can be compared byte for byte. The writer lives
// in an inner block and is gone before the buffer is read. QByteArray copies the bytes, so the
// result outlives the local buffer.
QByteArray control_bytes(const KYBodySliderControlBase& control)
{
    ZData data;
    {
        ZWMemory out(&data);
        control.write_sliders_to_stream(out);
    }
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Returns the control's own verdict on the bytes. The tests below expect true for empty input and
// false for a truncated or inconsistent record.
bool read_into(KYBodySliderControlBase* control, const QByteArray& bytes)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    return control->read_sliders_from_stream(in);
}

TEST(KYBodySliderControl, InitChecksTheTopLevelSlidersAndRestoresTheWarpedPerson)
{
    // Seeded before the scene and the tree are built, so that draws from this generator repeat
    // from run to run.
    HLXVisionLib::VSRand(11);
    Scene scene;
    KYBodySliderControlBase control;
    BodyModelVectoriser vz;
    // Snapshot from before init, which measures the folding on the warped body. The comparison
    // after init shows that the body was put back exactly.
    const VArray warped_before = vz.inq_body_model_vector(scene.warped());
    EXPECT_FALSE(control.inq_initialised());
    EXPECT_TRUE(control_bytes(control).isEmpty());
    // Has to exist before init runs, since the checks below are made on the lines init prints.
    visiontest::Messages msg;
    control.init(scene.model(), scene.warped(), scene.rect, scene.warper.get());
    ASSERT_TRUE(control.inq_initialised());
    EXPECT_TRUE(vz.inq_body_model_vector(scene.warped()) == warped_before);

    const std::vector<std::string> lines = msg.texts();
    // Compares whole lines, newline included, so a name that is part of a longer one, such as
    // "lift" in "lift chest", cannot match by accident.
    auto printed = [&lines](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    for (const char* s : {"Creating sliders\n", "Initialising sliders\n", "Checking sliders\n"})
        EXPECT_TRUE(printed(s)) << s;
    // Every top-level slider is reported; a child only under a moderated
    // parent.
    std::set<std::string> moderated;
    for (KYBodySliderBase* s : control.inq_root()->inq_children()) {
        const std::string name = s->name.to_std_string();
        // Inequality of two bools is an exclusive or: exactly one of the two lines must have been
        // printed for the slider.
        EXPECT_NE(printed(name + " ok\n"), printed(name + " moderating\n")) << name;
        if (printed(name + " moderating\n"))
            moderated.insert(name);
    }
    for (KYBodySliderBase* s : control.inq_root()->inq_descendants()) {
        // Top-level sliders were covered by the loop above.
        if (s->depth < 2)
            continue;
        const std::string name = s->name.to_std_string();
        const bool tested = printed(name + " ok\n") || printed(name + " moderating\n");
        // The set holds top-level names only, so a slider at depth 3 is expected to go untested.
        // With "master arms" moderated, "left arm" must be reported, but "left wrist" must not,
        // because its parent "left arm" is not in the set.
        EXPECT_EQ(tested, moderated.count(s->parent->name.to_std_string()) > 0) << name;
    }
    // Each enabled top-level curve slider folds the picture below 0.005 at
    // full value, or was moderated to 0.7 or 0.49 of its reach.
    KYBodySliderControlBase probe;
    for (KYBodySliderBase* s : control.inq_root()->inq_children()) {
        // Skeleton and compound sliders give null here and are passed over, as they have no curve
        // range to check.
        auto* c = dynamic_cast<KYBodySliderCurve*>(s);
        if (c == nullptr || c->disabled_flag != 0.0)
            continue;
        SCOPED_TRACE(c->name.to_std_string());
        if (moderated.count(c->name.to_std_string()) > 0) {
            // Each moderation multiplies the range by 0.7, so a reach of 1 becomes 0.7 after one
            // round and 0.7 * 0.7 = 0.49 after two.
            const double r = c->max_no_unit_vectors;
            EXPECT_TRUE(std::abs(r - 0.7) < 1e-9 || std::abs(r - 0.49) < 1e-9) << r;
        } else {
            EXPECT_EQ(c->max_no_unit_vectors, 1.0);
            // The full move starts from the unwarped person each time, so one slider's move does
            // not add to that of the slider before it. The evaluation leaves the slider's own
            // value alone.
            const VArray moved = c->inq_shape_vector_at(vz.inq_body_model_vector(scene.model()), 1.0);
            ASSERT_TRUE(vz.set_model_curves(scene.warped(), moved));
            EXPECT_LT(scene.warper->inq_triangles_overlap_percent(), 0.005);
        }
    }
    // The loop leaves the warped body at the last slider measured, so the snapshot is written
    // back.
    ASSERT_TRUE(vz.set_model_curves(scene.warped(), warped_before));
}

TEST(KYBodySliderControl, ValuesReadBackFromAMovedBody)
{
    Scene scene;
    KYBodySliderControlBase control;
    control.init(scene.model(), scene.warped(), scene.rect, scene.warper.get());
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(scene.model());
    int checked = 0;
    // The names come from different levels of the tree: "master torso" and "lift chest" at the
    // top, "hips" and "leg length" one below, "left thigh" at depth 3.
    for (const char* name : {"hips", "left thigh", "master torso", "leg length", "lift chest"}) {
        auto* c = dynamic_cast<KYBodySliderCurve*>(control.inq_slider(name));
        ASSERT_NE(c, nullptr) << name;
        // A disabled slider returns the shape unmoved, so 0.7 could not be read back from it.
        if (c->disabled_flag != 0.0)
            continue;
        SCOPED_TRACE(name);
        const VArray moved = c->inq_shape_vector_at(v, 0.7);
        // The move is made on a clone, so the scene's person still matches v for the next name.
        BodyModel body = scene.model()->clone_without_skin_map();
        ASSERT_TRUE(control.set_model_curves(&body, moved));
        const VArray read = control.update_sliders_from_model(&body);
        EXPECT_TRUE(read == vz.inq_body_model_vector(&body));
        EXPECT_NEAR(c->slider_value, 0.7, 1e-9);
        ++checked;
    }
    // At least three of the five must have been enabled. Without this the test could pass with
    // every slider skipped.
    EXPECT_GT(checked, 2);
}

TEST(KYBodySliderControl, CurveOpacityFollowsTheSlidersMask)
{
    Scene scene;
    KYBodySliderControlBase control;
    // Before init there is no tree, and both lookups answer with null or an empty list instead of
    // failing.
    EXPECT_EQ(control.inq_slider("hips"), nullptr);
    EXPECT_TRUE(control.inq_curve_opacity("hips", scene.model()).empty());
    control.init(scene.model(), scene.warped(), scene.rect, scene.warper.get());
    BodyModelVectoriser vz;
    const auto hips = control.inq_curve_opacity("hips", scene.model());
    EXPECT_EQ(hips.size(), scene.model()->inq_curves().size());
    // The control's answer must equal what the vectoriser makes of the slider's own mask, curve by
    // curve.
    const auto expected = vz.inq_curve_opacity(scene.model(), control.inq_slider("hips")->opacity_mask);
    ASSERT_EQ(hips.size(), expected.size());
    for (size_t i = 0; i < hips.size(); ++i)
        EXPECT_TRUE(hips[i] == expected[i]) << i;
    // "stretch neck" is in the tree but is a skeleton slider, and it gives the same empty answer
    // as an unknown name.
    EXPECT_TRUE(control.inq_curve_opacity("stretch neck", scene.model()).empty());
    EXPECT_TRUE(control.inq_curve_opacity("no such slider", scene.model()).empty());
}

TEST(KYBodySliderControl, StoredTreeIsReadWholeOrNotAtAll)
{
    Scene scene;
    KYBodySliderControlBase control;
    // "hips" hangs under "master torso", so both have to be listed: a child whose parent is left
    // out is dropped from the tree.
    control.init(scene.model(), scene.warped(), scene.rect, scene.warper.get(),
                 VStringVector(VString("hips"), VString("master torso"), VString("tall")));
    const QByteArray stored = control_bytes(control);
    ASSERT_FALSE(stored.isEmpty());

    KYBodySliderControlBase reader;
    // The empty object: no tree, no error.
    EXPECT_TRUE(read_into(&reader, QByteArray()));
    EXPECT_EQ(reader.inq_root(), nullptr);
    EXPECT_TRUE(read_into(&reader, stored));
    ASSERT_NE(reader.inq_root(), nullptr);
    EXPECT_TRUE(reader.inq_initialised());
    // Writing the tree again must reproduce the input exactly, which lets the checks below detect
    // any change to the reader's tree by its bytes.
    EXPECT_EQ(control_bytes(reader), stored);
    // A truncated record, or damaged bytes, leave the tree read before.
    for (int cut : {4, stored.size() / 2, stored.size() - 1}) {
        SCOPED_TRACE(cut);
        visiontest::Messages msg;
        // The same reader is used for all the cuts, from the first four bytes to all but the last
        // one, so each refusal must leave the tree intact for the next.
        EXPECT_FALSE(read_into(&reader, stored.left(cut)));
        EXPECT_EQ(control_bytes(reader), stored);
    }
    // A tree whose arrays disagree in length is refused.
    KYBodySliderControlBase odd;
    ASSERT_TRUE(read_into(&odd, stored));
    // Only the mask is changed, to 5 elements, while the slider's other arrays keep the full
    // length. Writing does not refuse such a tree; reading does.
    odd.inq_slider("hips")->opacity_mask = VArray::ones_array(5, 1);
    const QByteArray damaged = control_bytes(odd);
    visiontest::Messages msg;
    EXPECT_FALSE(read_into(&reader, damaged));
    EXPECT_EQ(control_bytes(reader), stored);
    EXPECT_FALSE(slider_tree_arrays_agree(odd.inq_root()));
    EXPECT_TRUE(slider_tree_arrays_agree(reader.inq_root()));
}

using SentValues = std::vector<std::tuple<QString, double, bool>>;

// A value given to "hips" goes out once, with the value; values given to the
// components of "built" (which are not in the tree) go out not at all.
void expect_only_the_trees_sliders_go_out(KYBodySliderControl& control, SentValues* sent, double value)
{
    // Drops whatever was sent earlier, for instance while the tree was built, so that the count
    // below covers this one change.
    sent->clear();
    control.inq_slider("hips")->set_slider_value(value);
    // Fatal because the entry is indexed next. In a helper it ends only the helper, and the
    // calling test goes on.
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(std::get<0>((*sent)[0]), QString("hips"));
    EXPECT_EQ(std::get<1>((*sent)[0]), value);
    auto* built = dynamic_cast<KYBodySliderCompound*>(control.inq_slider("built"));
    ASSERT_NE(built, nullptr);
    // With no components the loop below would prove nothing.
    ASSERT_FALSE(built->inq_components().empty());
    sent->clear();
    for (KYBodySliderBase* part : built->inq_components())
        part->set_slider_value(0.4);
    EXPECT_TRUE(sent->empty());
}

// A controller whose setSlider announcements are recorded, and the scene.
struct Reporting {
    KYBodyMain main{nullptr, nullptr, "", false};
    SentValues sent;
    Scene scene;

    Reporting()
    {
        // Connected in the constructor body, when the list already exists. The lambda has no
        // receiver object, so it runs directly during the emit and the list is complete when the
        // setter returns. It captures this, so the object must stay where it was built.
        QObject::connect(main.inq_signals(), &KYBodySignals::setSlider,
                         [this](QString name, double value, bool disabled) { sent.emplace_back(name, value, disabled); });
    }
};

TEST(KYBodySliderControl, ValueChangesGoOutForTheTreesOwnSliders)
{
    Reporting r;
    KYBodySliderControl control(&r.main);
    control.init(r.scene.model(), r.scene.warped(), r.scene.rect, r.scene.warper.get());
    expect_only_the_trees_sliders_go_out(control, &r.sent, 0.25);
    // Without a controller nothing goes out at all.
    KYBodySliderControl quiet(nullptr);
    // Nothing is compared here: the call only has to return with a null controller.
    quiet.slider_changed("hips", 0.5, false);
}

// A tree read from a project reports to its control like a built one: its
// stored values go out when announced, a later change goes out too, and the
// values stay those read until they are set from a body.
TEST(KYBodySliderControl, ATreeReadFromAProjectReportsToTheInterface)
{
    Reporting r;
    KYBodyMain& main = r.main;
    SentValues& sent = r.sent;
    Scene& scene = r.scene;
    KYBodySliderControl built(&main);
    built.init(scene.model(), scene.warped(), scene.rect, scene.warper.get());
    EXPECT_FALSE(built.inq_values_from_stream());
    // Written straight to the field, which bypasses the setter and sends nothing. 0.3125 and 0.625
    // are 5/16 and 5/8, exact in binary, so they can be compared with EXPECT_EQ later.
    built.inq_slider("hips")->slider_value = 0.3125;
    built.inq_slider("built")->slider_value = 0.625;
    const QByteArray stored = control_bytes(built);

    KYBodySliderControl reader(&main);
    ASSERT_TRUE(read_into(&reader, stored));
    EXPECT_TRUE(reader.inq_values_from_stream());
    // Both controls report through the same controller, so entries from building the first one are
    // cleared.
    sent.clear();
    reader.announce_slider_values();
    const std::vector<KYBodySliderBase*> nodes = reader.inq_root()->inq_descendants();
    // One announcement per slider; the root is not among the descendants and is not announced.
    ASSERT_EQ(sent.size(), nodes.size());
    std::map<QString, double> values;
    for (const auto& s : sent)
        values[std::get<0>(s)] = std::get<1>(s);
    EXPECT_EQ(values.at("hips"), 0.3125);
    EXPECT_EQ(values.at("built"), 0.625);
    // Announcing must not alter the tree.
    EXPECT_EQ(control_bytes(reader), stored);

    expect_only_the_trees_sliders_go_out(reader, &sent, 0.75);

    // Values taken from a body end the "from stream" state. Reading sets it again, and init, which
    // builds a new tree, ends it once more.
    reader.update_sliders_from_model(scene.warped());
    EXPECT_FALSE(reader.inq_values_from_stream());
    ASSERT_TRUE(read_into(&reader, stored));
    EXPECT_TRUE(reader.inq_values_from_stream());
    reader.init(scene.model(), scene.warped(), scene.rect, scene.warper.get());
    EXPECT_FALSE(reader.inq_values_from_stream());
}

}  // namespace

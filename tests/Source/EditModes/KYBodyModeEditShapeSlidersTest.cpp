// The shape mode's sliders on a shaped person: what pushes a command and
// what does not ("default", busy, unknown names, the native side's own
// setSlider echoes), one merged command per drag of one slider, the
// shape vector and the tree's offsets given back by undo and redo, the
// double-click resets and the stack's limit of ten.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStringList>
#include <QUndoStack>

#include <random>

using HLXVisionLib::VArray;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using modetest::MainFixture;

namespace {

double max_difference(const VArray& a, const VArray& b)
{
    if (a.inq_no_elements() != b.inq_no_elements())
        return 1e300;
    double worst = 0.0;
    const double* pa = a.inq_data_ptr();
    const double* pb = b.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        worst = std::max(worst, std::abs(pa[i] - pb[i]));
    return worst;
}

// One shaped person on a 400 x 700 picture, the shape section entered.
struct ShapeScene
{
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeEditShape* shape = nullptr;

    ShapeScene()
    {
        f.open_picture(400, 700);
        BodySculpting::BodyModelProject* project = f.main->inq_session()->inq_project();
        auto person = bodytest::shaped_model();
        for (BodySculpting::BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
            person->inq_skeleton()->inq_edge(e)->valid = true;
        EXPECT_TRUE(project->add_new_body(person.get()));
        f.main->inq_session()->set_current_body_index(0);
        f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        f.main->new_canvas_image(items->right, VRect());
        shape = qobject_cast<KYBodyModeEditShape*>(f.main->inq_right_mode());
    }
    QUndoStack* stack() const { return f.main->inq_undo_stack(); }
};

}  // namespace

TEST(KYBodyModeEditShapeSlidersTest, SliderCommandsUndoAndRedo)
{
    ShapeScene s;
    ASSERT_NE(s.shape, nullptr);
    ASSERT_TRUE(s.shape->inq_slider_control()->inq_initialised());
    EXPECT_FALSE(s.shape->inq_busy());
    const VArray p0 = s.shape->inq_current_shape_vector();
    const VArray offsets0 = s.shape->inq_slider_control()->inq_offset_vector();
    ASSERT_GT(p0.inq_no_elements(), 0u);
    const int start = s.stack()->count();

    // Calls that make no command.
    s.shape->slider_changed(QStringLiteral("default"), 0.9);
    s.shape->slider_changed(QStringLiteral("no such slider"), 0.9);
    {
        KYBodyModeEditBase::BusyGuard busy(s.shape);
        s.shape->slider_changed(QStringLiteral("slim"), 0.9);
    }
    EXPECT_EQ(s.stack()->count(), start);

    // The interface echoes every value the native side sets; those echoes
    // arrive while the mode is busy and push nothing.
    int echoes = 0;
    QObject::connect(s.f.main->inq_signals(), &KYBodySignals::setSlider, s.shape,
                     [&](QString name, double value, bool) {
                         ++echoes;
                         s.shape->slider_changed(name, value);
                     });

    // One drag of "slim": one command.
    for (double v : {0.6, 0.7, 0.8})
        s.shape->slider_changed(QStringLiteral("slim"), v);
    ASSERT_EQ(s.stack()->count(), start + 1);
    EXPECT_EQ(s.stack()->command(start)->id(), kCommandShapeMoveSlider);
    const VArray p_slim = s.shape->inq_current_shape_vector();
    EXPECT_GT(max_difference(p_slim, p0), 1e-9);
    // The merged command holds the value of the last step.
    KYBodySliderBase* slim = s.shape->inq_slider_control()->inq_slider(VString("slim"));
    ASSERT_NE(slim, nullptr);
    EXPECT_LT(max_difference(p_slim, slim->update_shape_vector_from_slider(p0, 0.8)), 1e-9);

    // A second slider: a second command.
    s.shape->slider_changed(QStringLiteral("tall"), 0.7);
    ASSERT_EQ(s.stack()->count(), start + 2);
    EXPECT_GT(echoes, 0);
    const VArray p_tall = s.shape->inq_current_shape_vector();

    s.stack()->undo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p_slim), 1e-12);
    s.stack()->undo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-12);
    EXPECT_LT(max_difference(s.shape->inq_slider_control()->inq_offset_vector(), offsets0), 1e-12);
    s.stack()->redo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p_slim), 1e-12);
    s.stack()->redo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p_tall), 1e-12);
    EXPECT_EQ(s.stack()->count(), start + 2);
    EXPECT_FALSE(s.shape->inq_busy());
}

TEST(KYBodyModeEditShapeSlidersTest, DoubleClickResetsAndTheStackLimit)
{
    ShapeScene s;
    ASSERT_NE(s.shape, nullptr);
    ASSERT_TRUE(s.shape->inq_slider_control()->inq_initialised());
    const VArray p0 = s.shape->inq_current_shape_vector();
    s.stack()->clear();

    // A group with children: one mask reset, which gives the unedited
    // shape back inside the group.
    KYBodySliderBase* arm = s.shape->inq_slider_control()->inq_slider(VString("left arm"));
    ASSERT_NE(arm, nullptr);
    ASSERT_FALSE(arm->inq_children().empty());
    s.shape->slider_changed(QStringLiteral("left upper arm"), 0.8);
    ASSERT_EQ(s.stack()->count(), 1);
    const VArray moved = s.shape->inq_current_shape_vector();
    EXPECT_GT(max_difference(moved, p0), 1e-9);
    s.shape->reset_slider(QStringLiteral("left arm"));
    ASSERT_EQ(s.stack()->count(), 2);
    EXPECT_EQ(s.stack()->command(1)->id(), kCommandShapeResetMaskSliders);
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-9);
    s.stack()->undo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), moved), 1e-12);
    s.stack()->redo();

    // A leaf: a move to the centre.
    s.shape->slider_changed(QStringLiteral("tall"), 0.9);
    const int before = s.stack()->count();
    s.shape->reset_slider(QStringLiteral("waist"));
    ASSERT_EQ(s.stack()->count(), before + 1);
    EXPECT_EQ(s.stack()->command(before)->id(), kCommandShapeMoveSlider);

    // Eleven moves of alternating sliders: the oldest falls off.
    s.stack()->clear();
    for (int i = 0; i < 11; ++i)
        s.shape->slider_changed(i % 2 ? QStringLiteral("slim") : QStringLiteral("tall"), 0.5 + 0.02 * (i + 1));
    EXPECT_EQ(s.stack()->count(), 10);
    for (int i = 0; i < 10; ++i)
        s.stack()->undo();
    EXPECT_FALSE(s.stack()->canUndo());
    EXPECT_GT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-9);
}

TEST(KYBodyModeEditShapeSlidersTest, SectionOffAndOnGivesTheWarpBack)
{
    ShapeScene s;
    ASSERT_NE(s.shape, nullptr);
    ASSERT_TRUE(s.shape->inq_slider_control()->inq_initialised());
    const VArray p0 = s.shape->inq_current_shape_vector();
    s.shape->slider_changed(QStringLiteral("slim"), 0.8);
    const VArray p1 = s.shape->inq_current_shape_vector();
    ASSERT_GT(max_difference(p1, p0), 1e-9);
    s.stack()->clear();

    // "On" while on pushes nothing.
    s.shape->set_section_on_from_qml(true);
    EXPECT_EQ(s.stack()->count(), 0);
    s.shape->set_section_on_from_qml(false);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandWarpingModesSectionOnOff);
    EXPECT_FALSE(s.shape->inq_section_on());
    // Off shows the unwarped body.
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-9);
    // A second "off" (or "R") while off would save the unwarped body as the
    // user's warp: it pushes nothing.
    s.shape->set_section_on_from_qml(false);
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    s.shape->key_press(&r);
    EXPECT_EQ(s.stack()->count(), 1);
    s.shape->set_section_on_from_qml(true);
    ASSERT_EQ(s.stack()->count(), 2);
    EXPECT_TRUE(s.shape->inq_section_on());
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p1), 1e-9);

    s.stack()->undo();
    EXPECT_FALSE(s.shape->inq_section_on());
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-9);
    s.stack()->undo();
    EXPECT_TRUE(s.shape->inq_section_on());
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p1), 1e-9);
    s.stack()->redo();
    s.stack()->redo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p1), 1e-9);

    // "R" switches off when on.
    s.shape->key_press(&r);
    EXPECT_EQ(s.stack()->count(), 3);
    EXPECT_FALSE(s.shape->inq_section_on());
}

// A seeded random run of the calls the interface makes, mixed with undo
// and redo, at most ten commands: nothing breaks, and undoing everything
// gives the first shape vector, offsets and section state back.
TEST(KYBodyModeEditShapeSlidersTest, RandomCallsUndoneGiveTheStartBack)
{
    ShapeScene s;
    ASSERT_NE(s.shape, nullptr);
    ASSERT_TRUE(s.shape->inq_slider_control()->inq_initialised());
    s.stack()->clear();
    const VArray p0 = s.shape->inq_current_shape_vector();
    const VArray offsets0 = s.shape->inq_slider_control()->inq_offset_vector();
    const QStringList names = {"slim", "tall", "curvy", "left arm", "waist", "master legs", "stretch neck",
                               "default", "left upper leg", "built"};
    std::mt19937 rng(74);
    for (int step = 0; step < 40 && s.stack()->count() < 10; ++step) {
        const QString name = names[static_cast<int>(rng() % names.size())];
        switch (rng() % 6) {
        case 0:
        case 1: s.shape->slider_changed(name, (rng() % 1000) / 1000.0); break;
        case 2: s.shape->reset_slider(name); break;
        case 3:
            s.shape->preview_slider(name);
            s.shape->preview_slider(QStringLiteral("exited"));
            break;
        case 4: s.shape->set_section_on_from_qml(rng() % 2 == 0); break;
        default:
            if (rng() % 2)
                s.stack()->undo();
            else
                s.stack()->redo();
        }
        EXPECT_FALSE(s.shape->inq_busy());
    }
    while (s.stack()->canUndo())
        s.stack()->undo();
    EXPECT_LT(max_difference(s.shape->inq_current_shape_vector(), p0), 1e-9);
    EXPECT_LT(max_difference(s.shape->inq_slider_control()->inq_offset_vector(), offsets0), 1e-9);
    EXPECT_TRUE(s.shape->inq_section_on());
}

// Undoing a move of a compound slider leaves its stored line search as it
// was before the move; redo gives the move's back.
TEST(KYBodyModeEditShapeSlidersTest, CompoundSearchStateFollowsUndo)
{
    ShapeScene s;
    ASSERT_NE(s.shape, nullptr);
    ASSERT_TRUE(s.shape->inq_slider_control()->inq_initialised());
    auto* built = dynamic_cast<KYBodySliderCompound*>(s.shape->inq_slider_control()->inq_slider(VString("built")));
    KYTEST_REQUIRE(built, "\"built\" is not a compound slider in this tree");
    const VArray start0 = built->search_start_vector;
    const VArray direction0 = built->search_direction;
    s.shape->slider_changed(QStringLiteral("built"), 0.7);
    s.shape->slider_changed(QStringLiteral("built"), 0.8);
    const VArray start1 = built->search_start_vector;
    const VArray direction1 = built->search_direction;
    ASSERT_GT(max_difference(direction1, direction0) + max_difference(start1, start0), 1e-12);
    s.stack()->undo();
    EXPECT_LT(max_difference(built->search_start_vector, start0), 1e-15);
    EXPECT_LT(max_difference(built->search_direction, direction0), 1e-15);
    s.stack()->redo();
    EXPECT_LT(max_difference(built->search_start_vector, start1), 1e-15);
    EXPECT_LT(max_difference(built->search_direction, direction1), 1e-15);
}

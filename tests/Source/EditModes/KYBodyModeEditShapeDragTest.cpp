// The shape section's drags on the fixture person: an outline drag pushes
// one command and reports each step ("CurveSet", or "LocalCurveSet" with
// the tools brush's radius for the right button or Shift), a click
// without a move and a joint moved by a pixel or less push nothing, a
// double click while dragging pins the curve, and leaving the section
// hands its view and canvas layout on.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/EditModes/CommandShapeConstrainCurve.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionInfoCommand.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QUndoStack>

#include <cmath>
#include <string>
#include <vector>

using editmodestest::EditModesFixture;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The distance from the point to the curve's spline, sampled finely.
double distance_to_curve(const BodySculpting::BodyCurve* curve, const VPoint2D& p)
{
    double best = 1e300;
    const double n = curve->spline.inq_no_segments();
    for (int k = 0; k <= 400; ++k) {
        const VPoint2D q = curve->spline.inq_position(n * k / 400.0);
        best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
    }
    return best;
}

const BodySculpting::BodyCurve* current_curve(KYBodyModeEditShape* shape, int i)
{
    return shape->inq_session()->inq_current_body_model_warped()->inq_curves()[static_cast<size_t>(i)];
}

struct DragCase
{
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    const char* record;
};

class KYBodyModeEditShapeDrag : public ::testing::TestWithParam<DragCase>
{
};

}  // namespace

TEST_P(KYBodyModeEditShapeDrag, OneCommandPerDragAndEachStepReported)
{
    const DragCase& c = GetParam();
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    VPoint2D target;
    const int i = editmodestest::pick_outline(shape, &target);
    ASSERT_GE(i, 0);
    const double before = distance_to_curve(current_curve(shape, i), target);
    ASSERT_GT(before, 5.0);
    KYBodySessionInfo* info = s.main()->inq_session_info();
    const size_t records = info->inq_commands().size();
    s.stack()->clear();
    editmodestest::drag_outline(shape, i, {VPoint2D(target.x, target.y - 6), target}, c.button, c.modifiers);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandShapeMoveCurve);
    EXPECT_FALSE(shape->inq_curve_overlays()[static_cast<size_t>(i)]->inq_dragging());
    // The outline followed the pointer.
    EXPECT_LT(distance_to_curve(current_curve(shape, i), target), before);
    // The move and the release each reported one step, folded by the
    // collector into one record of two.
    ASSERT_EQ(info->inq_commands().size(), records + 1);
    const KYBodySessionInfoCommand& last = info->inq_commands().back();
    EXPECT_EQ(last.repeat_count, 2);
    EXPECT_EQ(last.command_index, info->inq_command_index(VString(c.record)));
    EXPECT_DOUBLE_EQ(info->get_param(last, VString("CurveNo")), i);
    EXPECT_DOUBLE_EQ(info->get_param(last, VString("x")), target.x);
    EXPECT_DOUBLE_EQ(info->get_param(last, VString("y")), target.y);
    auto* tools = qobject_cast<KYBodyModeEditBase*>(s.main()->inq_mode(QStringLiteral("EDIT_TOOLS")));
    ASSERT_NE(tools, nullptr);
    if (std::string(c.record) == "LocalCurveSet") {
        // The tools section's brush, measured on the subject's face.
        EXPECT_GT(tools->inq_local_curve_brush_size_in_pixels(), 0.0);
        EXPECT_DOUBLE_EQ(info->get_param(last, VString("radius")), tools->inq_local_curve_brush_size_in_pixels());
    }
    else
        EXPECT_EQ(info->get_param(last, VString("radius")), -1.0);
    // Undo gives back the outline of the press.
    s.stack()->undo();
    EXPECT_NEAR(distance_to_curve(current_curve(shape, i), target), before, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Buttons, KYBodyModeEditShapeDrag,
                         ::testing::Values(DragCase{"Left", Qt::LeftButton, Qt::NoModifier, "CurveSet"},
                                           DragCase{"Right", Qt::RightButton, Qt::NoModifier, "LocalCurveSet"},
                                           DragCase{"ShiftLeft", Qt::LeftButton, Qt::ShiftModifier,
                                                    "LocalCurveSet"}),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST(KYBodyModeEditShapeDragTest, ClicksAndTinyJointMovesPushNothing)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    s.stack()->clear();
    const auto p0 = s.stream(false);
    VPoint2D target;
    const int i = editmodestest::pick_outline(shape, &target);
    ASSERT_GE(i, 0);
    // A press and release on an outline without a move.
    editmodestest::drag_outline(shape, i, {});
    EXPECT_EQ(s.stack()->count(), 0);
    // A joint moved by 0.8 px.
    const VPoint2D w = editmodestest::joint_position(shape, 11);
    editmodestest::drag_joint(shape, 11, {VPoint2D(w.x + 0.5, w.y + 0.6)});
    EXPECT_EQ(s.stack()->count(), 0);
    // A joint taken away and brought back within a pixel: no command, and
    // the body is as it was at the press.
    editmodestest::drag_joint(shape, 11, {VPoint2D(w.x + 30, w.y), VPoint2D(w.x + 40, w.y + 5), VPoint2D(w.x + 0.5, w.y)});
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_TRUE(s.stream(false) == p0);
    // Two pixels make a command, with the joint where it was let go.
    editmodestest::drag_joint(shape, 11, {VPoint2D(w.x + 1, w.y + 1), VPoint2D(w.x + 2, w.y + 1)});
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandShapeMoveSkeleton);
    const VPoint2D moved = editmodestest::joint_position(shape, 11);
    EXPECT_NEAR(moved.x, w.x + 2, 1e-9);
    EXPECT_NEAR(moved.y, w.y + 1, 1e-9);
    s.stack()->undo();
    EXPECT_TRUE(s.stream(false) == p0);
}

TEST(KYBodyModeEditShapeDragTest, DoubleClickWhileDraggingPinsTheOutline)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    s.stack()->clear();
    VPoint2D target;
    const int i = editmodestest::pick_outline(shape, &target);
    ASSERT_GE(i, 0);
    const double before = distance_to_curve(current_curve(shape, i), target);
    KYBodyDrawCurveSpline* o = shape->inq_curve_overlays()[static_cast<size_t>(i)];
    // Not dragging: a double click does nothing.
    QMouseEvent dbl = editmodestest::mouse(QEvent::MouseButtonDblClick);
    shape->mouse_double_click(&dbl);
    EXPECT_EQ(s.stack()->count(), 0);
    o->start_drag(QTransform());
    o->drag(QTransform(), QPointF(target.x, target.y), false);
    shape->mouse_double_click(&dbl);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandShapeConstrainCurve);
    EXPECT_LT(distance_to_curve(current_curve(shape, i), target), before);
    s.stack()->undo();
    EXPECT_NEAR(distance_to_curve(current_curve(shape, i), target), before, 1e-9);
    EXPECT_FALSE(o->inq_dragging());
    // Redo pins it again from the state of its own time.
    s.stack()->redo();
    EXPECT_LT(distance_to_curve(current_curve(shape, i), target), before);
}

TEST(KYBodyModeEditShapeDragTest, LeavingHandsTheViewAndLayoutOn)
{
    EditModesFixture s;
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    KYBodyCanvasViewManager* views = s.main()->inq_view_manager();
    for (const char* layout : {"RIGHT_CANVAS_ONLY", "BOTH_CANVASES"}) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(s.enter("EDIT_SHAPE"), shape);
        views->set_canvas_visibility(QString::fromLatin1(layout));
        const VRect view = views->inq_view_bounds();
        auto mode = [&](const char* name) {
            return qobject_cast<KYBodyModeBase*>(s.main()->inq_mode(QString::fromLatin1(name)));
        };
        for (const char* other : {"EDIT_TOOLS", "EDIT_PICTURE", "EDIT_CONSTRAINTS", "EDIT_SKIN"})
            mode(other)->set_canvas_visibility(VString("LEFT_CANVAS_ONLY"));
        ASSERT_NE(s.enter("EDIT_PICTURE"), nullptr);
        EXPECT_EQ(mode("EDIT_TOOLS")->inq_canvas_visibility(), VString(layout));
        const VRect tools_view = mode("EDIT_TOOLS")->inq_previous_view_rect();
        EXPECT_FALSE(view.inq_is_empty());
        EXPECT_TRUE(tools_view == view);
        EXPECT_EQ(shape->inq_canvas_visibility(), VString(layout));
        const bool both = std::string(layout) == "BOTH_CANVASES";
        for (const char* other : {"EDIT_CONSTRAINTS", "EDIT_SKIN"})
            EXPECT_EQ(mode(other)->inq_canvas_visibility(), VString(both ? layout : "LEFT_CANVAS_ONLY")) << other;
    }
}

// With two people the outlines show the current person's curves: a drag of
// an outline moves that person's curve and leaves the other person alone,
// and a pin names the curve by its place among every person's curves.
TEST(KYBodyModeEditShapeDragTest, OutlinesOfTheSecondPersonMoveTheSecondPerson)
{
    EditModesFixture s;
    auto second = bodytest::standing_model_at(520.0);
    for (BodySculpting::BodyCurve* c : second->inq_curves())
        c->reset_visibility_partition();
    for (unsigned int e = 0; e < second->inq_skeleton()->inq_no_edges(); ++e)
        second->inq_skeleton()->inq_edge(e)->valid = true;
    ASSERT_TRUE(s.project()->add_new_body(second.get()));
    s.project()->initialise_warped_body_models(true);
    s.session()->set_current_body_index(1);
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    s.stack()->clear();
    VPoint2D target;
    const int i = editmodestest::pick_outline(shape, &target);
    ASSERT_GE(i, 0);
    ASSERT_GT(target.x, 520.0);
    // The commands replace the warped persons: nothing of theirs is held.
    const size_t first_curves = s.project()->inq_warped_body_model(0)->inq_curves().size();
    const std::vector<HLXVisionLib::VPoint2D> first_knots =
        s.project()->inq_warped_body_model(0)->inq_curves()[static_cast<size_t>(i)]->spline.inq_points();
    const double before = distance_to_curve(current_curve(shape, i), target);
    editmodestest::drag_outline(shape, i, {target});
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_LT(distance_to_curve(current_curve(shape, i), target), before);
    const std::vector<HLXVisionLib::VPoint2D> first_after =
        s.project()->inq_warped_body_model(0)->inq_curves()[static_cast<size_t>(i)]->spline.inq_points();
    ASSERT_EQ(first_after.size(), first_knots.size());
    // The warp of the curves may nudge the other person's far away
    // outlines by a trace; nothing of theirs follows the pointer.
    for (size_t k = 0; k < first_knots.size(); ++k)
        EXPECT_LT(std::hypot(first_after[k].x - first_knots[k].x, first_after[k].y - first_knots[k].y), 0.05) << k;
    // The pin of a double click: the same curve, counted after the first
    // person's curves.
    s.stack()->undo();
    KYBodyDrawCurveSpline* o = shape->inq_curve_overlays()[static_cast<size_t>(i)];
    o->start_drag(QTransform());
    o->drag(QTransform(), QPointF(target.x, target.y), false);
    QMouseEvent dbl = editmodestest::mouse(QEvent::MouseButtonDblClick);
    shape->mouse_double_click(&dbl);
    ASSERT_EQ(s.stack()->count(), 1);
    const auto* pin = dynamic_cast<const CommandShapeConstrainCurve*>(s.stack()->command(0));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->inq_curve_number(), static_cast<int>(first_curves) + i);
    EXPECT_LT(distance_to_curve(current_curve(shape, i), target), before);
}

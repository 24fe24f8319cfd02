// The curve markup stage over the controller and its canvases: the order of
// the curve sets and the hand-overs at both ends, the colour boxes and the
// keys, curve-handle drags clamped to the handle's region (checked with
// Boost.Geometry and a brute-force sampling of the outline), joint drags
// hiding the curves, one undo step per drag restoring the curve set and
// the skeleton, broken curves reset to the scaled mean, the spine refitted
// after a limb, the foreshortening validity, and the stage without display
// objects.
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawAdjustCurveBone.h"
#include "Source/Canvas/KYBodyDrawCurveHandle.h"
#include "Source/Canvas/KYBodyDrawCurveRegion.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/CommandAdjustCurveMoveHandle.h"
#include "Source/Modes/CommandAdjustCurveMoveVertex.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "tests/Source/Modes/CurveMarkupTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

#include <cmath>
#include <limits>

using BodySculpting::BodyCurveSet;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// Test fixture that brings up the controller with one body and its canvas items, then drives the
// curve stage by calling its handlers directly. The mode pointer stays null until enter()
// succeeds, so a test calls that first. Points are given in canvas coordinates and turned into
// widget positions through the drawing canvas's current transform, while results are read back
// from the body's curve sets, the undo stack and the overlays.
struct Stage {
    curvetest::Body b;
    // Declared after the body because its initialiser reads b.f. Members are destroyed in reverse
    // order, so the items also go before the controller they are connected to.
    std::unique_ptr<modetest::CanvasItems> items = b.f.connect_items();
    KYBodyModeMarkupAdjustCurve* mode = nullptr;

    explicit Stage(const BodySculpting::Skeleton& s = bodytest::standing_skeleton(), bool with_curves = true)
        : b(s, 400, 700, with_curves)
    {
    }

    // Returns false when the switch is refused, when the right mode is of another type, or when
    // the stage came up without its overlays. Tests assert on the result because everything after
    // it dereferences the mode pointer.
    bool enter()
    {
        if (!b.f.main->goto_right_mode(QStringLiteral("MARKUP_ADJUST_CURVE"), true))
            return false;
        mode = qobject_cast<KYBodyModeMarkupAdjustCurve*>(b.f.main->inq_right_mode());
        if (!mode || !mode->bone_overlay)
            return false;
        // A fixed size gives the canvas a known widget area for the events built afterwards.
        mode->inq_drawing_canvas()->resize(640, 480);
        return true;
    }
    QUndoStack* stack() const { return b.f.main->inq_undo_stack(); }
    KYBodySignals* hub() const { return b.f.main->inq_signals(); }
    QString right() const { return b.f.main->inq_right_mode() ? b.f.main->inq_right_mode()->inq_handle() : QString(); }
    BodyCurveSet* set(int s) const { return b.body()->inq_curve_set(static_cast<unsigned int>(s)); }

    // Uses the transform in force at the moment of the call, so an event has to be built after any
    // change of the view, not kept from before it.
    QPointF widget(const VPoint2D& p) const
    {
        return mode->inq_drawing_canvas()->inq_qtransform().map(p.to_qpointf());
    }
    // Press and move events carry the left button both as the cause and as the held state. A
    // release carries no button in either place.
    QMouseEvent event(QEvent::Type type, const VPoint2D& canvas_point) const
    {
        return QMouseEvent(type, widget(canvas_point), type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    }
    // A drag of the grip through the canvas points, released at the last.
    void drag(KYBodyDrawCurveHandle* grip, const std::vector<VPoint2D>& steps)
    {
        // Plays by hand the calls a real drag would bring: the hit, the press to the mode, the
        // start of the drag, then for each point the mode's move followed by the grip's own drag.
        // Mode and grip both see each step, in that order.
        grip->hit(QTransform());
        QMouseEvent press = event(QEvent::MouseButtonPress, grip->position);
        mode->mouse_press(&press);
        grip->start_drag(QTransform());
        for (const VPoint2D& p : steps) {
            QMouseEvent move = event(QEvent::MouseMove, p);
            mode->mouse_move(&move);
            grip->drag(QTransform(), p.to_qpointf(), true);
        }
        // The release repeats the last point, so the list of steps must not be empty.
        QMouseEvent release = event(QEvent::MouseButtonRelease, steps.back());
        mode->mouse_release(&release);
    }
    // The first visible curve-handle grip of the current set.
    int visible_handle() const
    {
        // Hidden grips are skipped because a drag needs one that is shown. The result is -1 when
        // none is visible, so a caller must check it or know that the set has a visible handle
        // before indexing with it.
        for (int i = 0; i < static_cast<int>(mode->curve_handle_overlays.size()); ++i)
            if (mode->curve_handle_overlays[i]->m_visible)
                return i;
        return -1;
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        mode->key_press(&e);
    }
};

// Tests take this before and after an edit and compare the two results to see whether a curve set
// moved or came back.
VPoint2DVec control_points(const BodyCurveSet* s)
{
    return s->inq_bezier_curve_points();
}

// Gives the largest distance between points of equal index. For example (0,0), (1,1) against
// (3,4), (1,1) gives 5. Two empty lists give 0, and lists of different length give 1e30, which
// fails any closeness check without reading past the shorter list.
double largest_difference(const VPoint2DVec& a, const VPoint2DVec& b)
{
    if (a.inq_no_points() != b.inq_no_points())
        return 1e30;
    double d = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        d = std::max(d, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
    return d;
}

// Compares joint positions only. Flags such as the validity of an edge or whether a joint may move
// play no part in the result.
double largest_difference(const BodySculpting::Skeleton& a, const BodySculpting::Skeleton& b)
{
    return largest_difference(a.inq_vertex_position_vector(), b.inq_vertex_position_vector());
}

}  // namespace

TEST(KYBodyModeMarkupAdjustCurveTest, EntersAndVisitsTheSetsInOrder)
{
    Stage s;
    auto stage = modetest::spy(s.hub(), &KYBodySignals::gotoQMLMarkupStage);
    auto widget_set = modetest::spy(s.hub(), &KYBodySignals::setCurveWidgetSet);
    // An empty command is pushed first so that the count of 0 after entering shows that entering
    // clears the stack, and not merely that nothing had been pushed.
    s.stack()->push(new QUndoCommand());
    ASSERT_TRUE(s.enter());
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_TRUE(s.b.session()->inq_mode_progress()->inq_been_in_curve_mode());
    ASSERT_GE(stage->count(), 1);
    EXPECT_EQ(std::get<0>(stage->calls.back()), 4);
    EXPECT_EQ(s.mode->current_curve_set, 0);
    EXPECT_EQ(std::get<0>(widget_set->calls.back()), 0);
    EXPECT_EQ(s.mode->curve_handles.size(), 58u);
    EXPECT_FALSE(s.mode->zoom_rect.inq_is_empty());
    std::vector<int> visited{s.mode->current_curve_set};
    // Four steps visit five sets, counting the one shown on entry. At each stop the signal to the
    // widget, the bone overlay and the zoom rectangle must agree with the mode's current set.
    for (int k = 0; k < 4; ++k) {
        s.mode->nextCurveSet();
        visited.push_back(s.mode->current_curve_set);
        EXPECT_EQ(std::get<0>(widget_set->calls.back()), s.mode->current_curve_set);
        // The bone overlay shows the set and the view holds its joints.
        EXPECT_EQ(s.mode->bone_overlay->curve_set, s.mode->current_curve_set);
        for (int j : KYBodyDrawAdjustCurveBone::inq_bound_joints(s.mode->current_curve_set))
            EXPECT_TRUE(s.mode->zoom_rect.inq_contains_point(s.b.body()->inq_skeleton()->inq_vertex_position(j)));
    }
    // The set numbers are not the visiting order: after the arms 0 and 1 come the legs 3 and 4,
    // and the spine, number 2, is last.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 3, 4, 2}));
    // Back to the right arm, then out to the skeleton stage.
    for (int k = 0; k < 4; ++k)
        s.mode->prevCurveSet();
    EXPECT_EQ(s.mode->current_curve_set, 0);
    // The fifth step back starts from the first set, so there is no earlier set to show and the
    // stage itself is left.
    s.mode->prevCurveSet();
    EXPECT_EQ(s.right(), QStringLiteral("MARKUP_SKELETON"));
    // Left: the overlays are forgotten and a late redraw does nothing.
    EXPECT_EQ(s.mode->bone_overlay, nullptr);
    EXPECT_TRUE(s.mode->curve_handle_overlays.empty());
    // The mode object is still there after the stage is left, so a late call can reach it. These
    // two calls have no expectation of their own; they must simply return while the overlay
    // pointers are null.
    s.mode->draw();
    s.mode->zoom_to_curve_set();
}

TEST(KYBodyModeMarkupAdjustCurveTest, PastTheSpineToTheReviewOrTheOverlaps)
{
    // Arms hanging clear of the body, and the right wrist across the torso.
    for (bool crossing : {false, true}) {
        // Only the listed joints are moved from the standing pose. In the crossing case joints 7
        // and 8 go over the torso; in the other case both arms are moved outwards.
        Stage s(crossing ? bodytest::skeleton_with({{7, VPoint2D(160, 280)}, {8, VPoint2D(230, 300)}})
                         : bodytest::skeleton_with({{7, VPoint2D(90, 270)}, {8, VPoint2D(50, 330)},
                                                    {4, VPoint2D(310, 270)}, {5, VPoint2D(350, 330)}}));
        ASSERT_TRUE(s.enter());
        auto finish = modetest::spy(s.hub(), &KYBodySignals::showFinishMarkupDialog);
        auto allow = modetest::spy(s.hub(), &KYBodySignals::allowQMLMarkupStage);
        s.mode->setCurrentCurveSet(2);
        // Without the limbs nothing overlaps.
        if (!crossing)
            for (int bone : {4, 5, 6, 7, 11, 12, 13, 14})
                s.b.body()->inq_skeleton()->inq_edge(bone)->valid = false;
        // The overlap count is taken straight from the priorities setter, apart from the mode. It
        // confirms that the pose is really what each branch below assumes before the hand-over is
        // tested.
        const int overlaps = BodySculpting::BodyModelsPrioritiesSetter(s.b.project(), true).inq_no_pairwise_intersections();
        EXPECT_EQ(overlaps > 0, crossing);
        // An edit made before leaving puts one step on the stack, so the count of 0 checked after
        // the review hand-over shows that the stack was cleared on the way.
        s.drag(s.mode->curve_handle_overlays[s.visible_handle()], {VPoint2D(0, 0)});
        ASSERT_EQ(s.stack()->count(), 1);
        // Set 2 is the last in the visiting order, so this step leaves the stage. Overlapping
        // parts lead to the occlusion stage without a finish dialog. Otherwise the view stage
        // follows, the dialog is requested once and the warped body models have been built.
        s.mode->nextCurveSet();
        if (crossing) {
            EXPECT_TRUE(s.mode->left_for_overlaps);
            EXPECT_FALSE(s.mode->left_for_review);
            EXPECT_EQ(s.right(), QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"));
            EXPECT_EQ(finish->count(), 0);
        } else {
            EXPECT_TRUE(s.mode->left_for_review);
            EXPECT_EQ(s.right(), QStringLiteral("MARKUP_VIEW"));
            EXPECT_EQ(s.stack()->count(), 0);
            ASSERT_EQ(finish->count(), 1);
            EXPECT_FALSE(std::get<0>(finish->calls[0]));
            EXPECT_EQ(std::get<0>(allow->calls.back()), 6);
            EXPECT_GT(s.b.project()->inq_warped_body_models()->inq_no_body_models(), 0u);
        }
    }
}

TEST(KYBodyModeMarkupAdjustCurveTest, ColourBoxesAndKeys)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    auto allow = modetest::spy(s.hub(), &KYBodySignals::allowQMLMarkupStage);
    s.mode->setCurrentCurveSet(0);  // already shown: nothing
    EXPECT_EQ(allow->count(), 0);
    s.mode->setCurrentCurveSet(2);
    EXPECT_EQ(s.mode->current_curve_set, 2);
    ASSERT_EQ(allow->count(), 1);
    EXPECT_EQ(std::get<0>(allow->calls[0]), 5);
    // The spine shows no joint grips and no bone lines but zooms to the
    // chest-pelvis span.
    for (KYBodyDrawCurveHandle* g : s.mode->joint_handles)
        EXPECT_FALSE(g->m_visible);
    EXPECT_TRUE(s.mode->zoom_rect.inq_contains_point(s.b.body()->inq_skeleton()->inq_vertex_position(2)));
    EXPECT_TRUE(s.mode->zoom_rect.inq_contains_point(s.b.body()->inq_skeleton()->inq_vertex_position(9)));
    // Back to the first set, since the table below states its results from there.
    s.mode->setCurrentCurveSet(0);
    // Each row starts from the set the row before it left, so the order of the rows matters. Right
    // goes from 0 to 1 and Left then returns from 1 to 0. Forward and backward keys alternate
    // because a backward step from set 0 would leave the stage.
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        int set_after;
    };
    // From the right arm: forward keys go to the left arm, backward keys
    // come back; keypad Enter is not bound.
    for (const Row r : {Row{Qt::Key_Right, Qt::NoModifier, 1}, Row{Qt::Key_Left, Qt::NoModifier, 0},
                        Row{Qt::Key_Down, Qt::NoModifier, 1}, Row{Qt::Key_Up, Qt::NoModifier, 0},
                        Row{Qt::Key_Space, Qt::NoModifier, 1}, Row{Qt::Key_Backspace, Qt::NoModifier, 0},
                        Row{Qt::Key_Return, Qt::NoModifier, 1}, Row{Qt::Key_Escape, Qt::NoModifier, 0},
                        Row{Qt::Key_Enter, Qt::KeypadModifier, 0}, Row{Qt::Key_A, Qt::NoModifier, 0}}) {
        // The last two rows start at set 0 after Escape and must stay there, which shows that
        // keypad Enter and a letter key have no effect.
        s.key(r.key, r.modifiers);
        EXPECT_EQ(s.mode->current_curve_set, r.set_after) << r.key;
        EXPECT_EQ(s.right(), QStringLiteral("MARKUP_ADJUST_CURVE"));
    }
}

TEST(KYBodyModeMarkupAdjustCurveTest, HandleDragClampedToItsRegion)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    const int i = s.visible_handle();
    ASSERT_GE(i, 0);
    KYBodyDrawCurveHandle* grip = s.mode->curve_handle_overlays[i];
    const VPoint2DVec before = control_points(s.set(0));
    const VContour region = s.mode->curve_handles[i].inq_possible_region();
    // The loops below rely on exactly four corners, because they wrap the index with modulo 4.
    ASSERT_EQ(region.inq_no_points(), 4u);
    // Hold the drag far outside: the grip stays on the outline, the region
    // shows; the joint grips hide.
    grip->hit(QTransform());
    grip->start_drag(QTransform());
    const VPoint2D far(-400, 50);
    QMouseEvent move = s.event(QEvent::MouseMove, far);
    s.mode->mouse_move(&move);
    EXPECT_TRUE(s.mode->show_possible_region);
    EXPECT_TRUE(s.mode->region_overlay->m_visible);
    for (KYBodyDrawCurveHandle* g : s.mode->joint_handles)
        EXPECT_FALSE(g->m_visible);
    const VPoint2D p = grip->position;
    // The pointer is read back through the canvas from the event, so the distances below are
    // measured from the position the canvas itself reports for it.
    const VPoint2D pointer(s.mode->inq_drawing_canvas()->inq_canvas_position(&move));
    curvetest::BgRing ring;
    // The loop runs one step past the last corner. With four corners, k = 4 wraps to corner 0 and
    // closes the ring, so the edge from corner 3 back to corner 0 counts in the distance.
    for (unsigned int k = 0; k <= region.inq_no_points(); ++k)
        curvetest::bg::append(ring, curvetest::BgPoint(region.inq_point(k % 4).x, region.inq_point(k % 4).y));
    EXPECT_LE(curvetest::bg::distance(curvetest::BgPoint(p.x, p.y), ring), 1e-9);
    const double d = std::hypot(p.x - pointer.x, p.y - pointer.y);
    for (unsigned int k = 0; k < 4; ++k) {
        const VPoint2D a = region.inq_point(k), c = region.inq_point((k + 1) % 4);
        // Lying on the outline is not enough: the grip must be at the nearest point of it. Each of
        // the four edges is sampled at 2001 points and none may be closer to the pointer than the
        // grip, apart from 1e-9 for rounding.
        for (int t = 0; t <= 2000; ++t) {
            const double u = t / 2000.0;
            EXPECT_GE(std::hypot(a.x + u * (c.x - a.x) - pointer.x, a.y + u * (c.y - a.y) - pointer.y), d - 1e-9);
        }
    }
    // Back inside: the outline hides at the next draw.
    const VPoint2D inside = (region.inq_point(0) + region.inq_point(1) + region.inq_point(2) + region.inq_point(3)) * 0.25;
    QMouseEvent back = s.event(QEvent::MouseMove, inside);
    s.mode->mouse_move(&back);
    EXPECT_FALSE(s.mode->show_possible_region);
    EXPECT_FALSE(s.mode->region_overlay->m_visible);
    QMouseEvent release = s.event(QEvent::MouseButtonRelease, inside);
    s.mode->mouse_release(&release);
    EXPECT_FALSE(grip->dragging);
    // One drag, one undo step, which restores the control points exactly.
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), 45);
    EXPECT_TRUE(s.b.session()->inq_mode_progress()->inq_curves_changed());
    const VPoint2DVec dragged = control_points(s.set(0));
    // Shows that the drag really changed the curves. Without it the exact comparisons after undo
    // and redo could pass with nothing having moved.
    EXPECT_GT(largest_difference(before, dragged), 0.5);
    s.stack()->undo();
    // The expected difference is exactly zero, with no tolerance, so undo has to put back stored
    // points; moving the handle back by calculation could leave rounding errors.
    EXPECT_EQ(largest_difference(before, control_points(s.set(0))), 0.0);
    // Undoing the only edit must also take back the session's note that curves were changed, not
    // just the points.
    EXPECT_FALSE(s.b.session()->inq_mode_progress()->inq_curves_changed());
    s.stack()->redo();
    EXPECT_EQ(largest_difference(dragged, control_points(s.set(0))), 0.0);
}

TEST(KYBodyModeMarkupAdjustCurveTest, OneStepPerDragAndUndoAnimatesBack)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    const int i = s.visible_handle();
    KYBodyDrawCurveHandle* a = s.mode->curve_handle_overlays[i];
    KYBodyDrawCurveHandle* b = nullptr;
    // Looks for a second visible grip after the first one, because only a drag of a different
    // handle may open a new undo step.
    for (int k = i + 1; k < 12 && !b; ++k)
        if (s.mode->curve_handle_overlays[k]->m_visible)
            b = s.mode->curve_handle_overlays[k];
    ASSERT_NE(b, nullptr);
    const VPoint2D pa = a->position, pb = b->position;
    s.drag(a, {pa + VPoint2D(1, 0), pa + VPoint2D(2, 1), pa + VPoint2D(3, 1)});
    EXPECT_EQ(s.stack()->count(), 1);
    s.drag(a, {pa + VPoint2D(2, 2)});
    EXPECT_EQ(s.stack()->count(), 1);  // the same handle again merges
    s.drag(b, {pb + VPoint2D(-2, 1)});
    EXPECT_EQ(s.stack()->count(), 2);
    // Undo after zooming elsewhere animates back to the command's view.
    KYBodyCanvasViewManager* views = s.b.f.main->inq_view_manager();
    const auto* cmd = static_cast<const CommandAdjustCurveMoveHandle*>(s.stack()->command(1));
    // Moves the view away from where the drag was made. The assertion that follows makes sure the
    // two views differ, since otherwise the undo would have no reason to animate.
    views->set_to_picture();
    ASSERT_FALSE(views->inq_view_bounds() == cmd->view_bounds);
    s.stack()->undo();
    EXPECT_TRUE(views->inq_view_rect_changing());
    EXPECT_TRUE(views->inq_animation_target() == cmd->view_bounds);
    // In the view it was made in, an undo leaves the view alone.
    s.stack()->undo();
    const auto* first = static_cast<const CommandAdjustCurveMoveHandle*>(s.stack()->command(0));
    // Both drags were made in the same view, so the target set by the first undo is already the
    // one this command recorded and has to stay as it is.
    EXPECT_TRUE(views->inq_animation_target() == first->view_bounds);
}

TEST(KYBodyModeMarkupAdjustCurveTest, JointDragHidesCurvesAndRefitsOnRelease)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    // The joint grips are indexed by skeleton joint number, so 7 is the same joint that is read
    // from the skeleton further down.
    KYBodyDrawCurveHandle* elbow = s.mode->joint_handles[7];
    ASSERT_TRUE(elbow->m_visible);
    EXPECT_FALSE(s.mode->joint_handles[4]->m_visible);  // the left arm's elbow
    // A copy by value, because the drag changes the body's own skeleton in place and the undo is
    // compared with the state before it.
    const BodySculpting::Skeleton skeleton_before = *s.b.body()->inq_skeleton();
    const VPoint2DVec set_before = control_points(s.set(0));
    const VPoint2D e = elbow->position;
    elbow->hit(QTransform());
    elbow->start_drag(QTransform());
    QMouseEvent move = s.event(QEvent::MouseMove, e + VPoint2D(-12, 6));
    s.mode->mouse_move(&move);
    for (KYBodyDrawCurveSpline* o : s.mode->curve_overlays)
        EXPECT_FALSE(o->m_visible);
    for (KYBodyDrawCurveHandle* g : s.mode->curve_handle_overlays)
        EXPECT_FALSE(g->m_visible);
    EXPECT_TRUE(elbow->m_visible);
    // The release is at a different offset from the move, -20 instead of -12 in x. The check on
    // joint 7 therefore shows that the position at release is the one that counts, not that of the
    // last move.
    QMouseEvent release = s.event(QEvent::MouseButtonRelease, e + VPoint2D(-20, 10));
    s.mode->mouse_release(&release);
    EXPECT_TRUE(s.mode->curve_overlays[0]->m_visible);
    ASSERT_EQ(s.stack()->count(), 1);
    const auto* cmd = static_cast<const CommandAdjustCurveMoveVertex*>(s.stack()->command(0));
    EXPECT_EQ(cmd->id(), 46);
    EXPECT_TRUE(cmd->final_step);
    EXPECT_NEAR(s.b.body()->inq_skeleton()->inq_vertex_position(7).x, e.x - 20, 1e-9);
    const BodySculpting::Skeleton skeleton_released = *s.b.body()->inq_skeleton();
    const VPoint2DVec set_released = control_points(s.set(0));
    EXPECT_GT(largest_difference(set_before, set_released), 1.0);
    s.stack()->undo();
    EXPECT_LT(largest_difference(skeleton_before, *s.b.body()->inq_skeleton()), 1e-9);
    EXPECT_FALSE(s.b.session()->inq_mode_progress()->inq_skeleton_changed());
    s.stack()->redo();
    EXPECT_LT(largest_difference(skeleton_released, *s.b.body()->inq_skeleton()), 1e-6);
    EXPECT_LT(largest_difference(set_released, control_points(s.set(0))), 1e-6);
    // A joint that cannot move still pushes its command and changes nothing.
    s.b.body()->inq_skeleton()->inq_vertex(8)->moveable_flag = false;
    const BodySculpting::Skeleton fixed = *s.b.body()->inq_skeleton();
    // The command is built here directly and never pushed, so only the work of its constructor is
    // checked: with the joint's flag off, the resulting skeleton equals the one before it.
    CommandAdjustCurveMoveVertex still(s.mode, 8, VPoint2D(10, 10), false);
    EXPECT_EQ(largest_difference(fixed, *still.skeleton_after), 0.0);
}

TEST(KYBodyModeMarkupAdjustCurveTest, BrokenCurvesResetAndTheSpineFollows)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    // Fold the right upper arm's curve 3 onto the other side of its bone.
    BodySculpting::BodyCurve* curve = s.set(0)->inq_curve(3);
    VPoint2DVec points = curve->inq_bezier_curve_points();
    std::vector<VPoint2D> folded;
    for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
        // In bone coordinates the sign of y tells the side of the bone. A y of 2 becomes -2.5 and
        // a y of -1 becomes -1.5, while 0 becomes -0.5, so each point ends clearly on the negative
        // side and keeps its place along the bone.
        const VPoint2D b = curve->inq_bone_coords(points[k]);
        folded.push_back(curve->inq_image_coords(VPoint2D(b.x, -std::fabs(b.y) - 0.5)));
    }
    ASSERT_TRUE(curve->set_bezier_curve_points(VPoint2DVec(folded)));
    // The bone length the reset scales by: the estimate refitted to the
    // skeleton as it stands (the torso settles only afterwards).
    const int bone = s.b.body()->inq_bone_index(curve);
    BodySculpting::Skeleton standing = *s.b.body()->inq_skeleton();
    // Must be worked out before the update below, and from a copy, so that the expected length
    // belongs to the skeleton the reset starts from.
    const double length = standing.inq_scale_estimate(true).inq_bone_length(static_cast<unsigned int>(bone));
    modetest::WarningRecorder log;
    testing::internal::CaptureStdout();
    s.mode->update_curve_set_after_bone_move(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.count("Resetting curves attached to bone: right_upper_arm"), 1);
    // The limb, then the spine: two refits.
    size_t n = 0;
    // Counts the message by searching again from one character past the last hit, until nothing
    // more is found.
    for (size_t at = out.find("Updating curve set after bone move"); at != std::string::npos;
         at = out.find("Updating curve set after bone move", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
    // Every curve on that bone is back on its side, its unit distance from
    // the estimated bone length.
    for (int c : {2, 3}) {
        // Curve 3 was folded but curve 2 shares its bone, and the reset covers the bone as a
        // whole, so both are checked.
        BodySculpting::BodyCurve* k = s.set(0)->inq_curve(c);
        const VPoint2DVec q = k->inq_bezier_curve_points();
        for (unsigned int m = 0; m < q.inq_no_points(); ++m)
            EXPECT_GT(k->inq_bone_coords(q[m]).y, 0.05) << c;
        // The scaled mean in numbers: with a bone length of 80 and a mean distance of 0.25, the
        // curve would have to lie 20 from the bone.
        EXPECT_NEAR(k->inq_unit_distance_from_bone(), length * k->params.mean_dist, 1e-6);
    }
    // The spine alone does not recurse.
    testing::internal::CaptureStdout();
    s.mode->update_curve_set_after_bone_move(2);
    const std::string spine = testing::internal::GetCapturedStdout();
    // The first and the last occurrence being at the same place means the message was not printed
    // twice, as it would be if the spine's refit started another one.
    EXPECT_EQ(spine.find("Updating curve set after bone move"), spine.rfind("Updating curve set after bone move"));
}

TEST(KYBodyModeMarkupAdjustCurveTest, ForeshorteningValidity)
{
    BodySculpting::Skeleton skeleton = bodytest::standing_skeleton();
    HLXVisionLib::VArray factors = HLXVisionLib::VArray::ones_array(15, 1, 1);
    factors.inq_data_ptr()[5] = 0.3;
    // The two values sit on either side of the limit. A factor of exactly 0.3 makes the bone
    // invalid, while 0.3000001 keeps it valid, so the comparison is strictly greater than 0.3. The
    // remaining factors are 1, apart from the 0 given to bone 12.
    factors.inq_data_ptr()[7] = 0.3000001;
    factors.inq_data_ptr()[12] = 0.0;
    KYBodyModeMarkupAdjustCurve::set_bone_validity(&skeleton, factors);
    for (unsigned int e = 0; e < 15; ++e)
        EXPECT_EQ(skeleton.inq_edge(e)->valid, e != 5 && e != 12) << e;
}

TEST(KYBodyModeMarkupAdjustCurveTest, NothingWithoutDisplayObjectsOrABody)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    // The canvas deletes its drawables; every pointer is forgotten and the
    // handlers, the keys and the colour boxes do nothing harmful.
    s.mode->inq_drawing_canvas()->remove_all();
    // Has to follow the removal directly: until it runs, the mode's pointers still refer to
    // deleted drawables, and a draw or a mouse event in between would use them.
    s.mode->clear_display_objects();
    EXPECT_EQ(s.mode->bone_overlay, nullptr);
    EXPECT_EQ(s.mode->region_overlay, nullptr);
    EXPECT_EQ(s.mode->hover_label, nullptr);
    EXPECT_EQ(s.mode->spine_overlays[0], nullptr);
    QMouseEvent move = s.event(QEvent::MouseMove, VPoint2D(100, 100));
    s.mode->mouse_move(&move);
    s.mode->draw();
    s.mode->setCurrentCurveSet(3);
    s.key(Qt::Key_Right);
    s.mode->zoom_to_curve_set();
    // None of the calls above, the mouse move and the key included, may leave an undo step when
    // there is nothing on show to edit.
    EXPECT_EQ(s.stack()->count(), 0);
    // Without a body model nothing is shown and the stage stays.
    s.b.project()->inq_body_models()->delete_body_model(0);
    s.mode->update_curve_set_after_bone_move(0);
    s.mode->goto_next_curve_set();
    // With no body there is no curve set to locate, so the query answers with an unset position
    // instead of failing.
    EXPECT_EQ(s.mode->inq_curve_set_position(0).inq_is_set(), false);
}

TEST(KYBodyModeMarkupAdjustCurveTest, DamagedBodiesHideWhatTheyCannotShow)
{
    auto finite_grips = [](const Stage& s) {
        // Only visible grips have to be finite. A grip whose position cannot be worked out is
        // acceptable as long as it is hidden.
        for (const auto* list : {&s.mode->curve_handle_overlays, &s.mode->joint_handles})
            for (const KYBodyDrawCurveHandle* g : *list)
                if (g->m_visible && !(std::isfinite(g->position.x) && std::isfinite(g->position.y)))
                    return false;
        return true;
    };
    {
        // No curve sets: nothing to show, the steps stay in the stage.
        Stage s(bodytest::standing_skeleton(), false);
        ASSERT_TRUE(s.enter());
        for (KYBodyDrawCurveSpline* o : s.mode->curve_overlays)
            EXPECT_FALSE(o->m_visible);
        for (KYBodyDrawCurveHandle* g : s.mode->curve_handle_overlays)
            EXPECT_FALSE(g->m_visible);
        s.mode->nextCurveSet();
        s.mode->setCurrentCurveSet(4);
        EXPECT_EQ(s.right(), QStringLiteral("MARKUP_ADJUST_CURVE"));
    }
    {
        // The right elbow on the shoulder (a bone of no length) and the
        // left elbow on the wrist.
        Stage s(bodytest::skeleton_with({{7, VPoint2D(150, 205)}, {4, VPoint2D(275, 370)}}));
        ASSERT_TRUE(s.enter());
        EXPECT_TRUE(finite_grips(s));
        // Set 0 comes last on purpose: the drag that follows then acts on the right arm, the limb
        // with the bone of no length.
        for (int set : {1, 3, 4, 2, 0}) {
            s.mode->setCurrentCurveSet(set);
            EXPECT_TRUE(finite_grips(s)) << set;
        }
        const int i = s.visible_handle();
        // On this damaged arm all the handles may be hidden, so the drag is made only if a grip is
        // found. Its target is far outside, which puts the clamping to work as well.
        if (i >= 0)
            s.drag(s.mode->curve_handle_overlays[i], {VPoint2D(-300, -300)});
        EXPECT_TRUE(finite_grips(s));
    }
    {
        // An empty curve and an undefined prior: that curve is hidden, the
        // regions' loops end.
        Stage s;
        ASSERT_TRUE(s.enter());
        // A default-constructed spline stands in for the missing curve. Only overlay 1 may
        // disappear; its neighbour 0 stays visible.
        s.set(0)->inq_curve(1)->spline = HLXVisionLib::VCubicSplineCurve2D();
        s.mode->draw();
        EXPECT_FALSE(s.mode->curve_overlays[1]->m_visible);
        EXPECT_TRUE(s.mode->curve_overlays[0]->m_visible);
        s.mode->setCurrentCurveSet(1);
        BodySculpting::BodyCurveSetPositioner* p = s.set(1)->inq_curve_positioner();
        // Multiplying by NaN makes each entry of the mean NaN. Comparisons with NaN are false, so
        // a search that stops only when a comparison holds would never end. The regions must come
        // back empty instead.
        ASSERT_TRUE(p->set_mean(p->inq_gaussian().inq_mean() * std::numeric_limits<double>::quiet_NaN()));
        s.mode->draw();
        for (int k = 12; k < 24; ++k)
            EXPECT_EQ(s.mode->curve_handles[k].inq_possible_region(k).inq_no_points(), 0u) << k;
        EXPECT_TRUE(finite_grips(s));
    }
}

TEST(KYBodyModeMarkupAdjustCurveTest, LegsShowTheSpineAsThinDashedGuides)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    for (KYBodyDrawCurveSpline* o : s.mode->spine_overlays)
        EXPECT_FALSE(o->m_visible);
    // The arm's four curves in their bones' colours, thick and undashed.
    const KYBodyColorDefs colours;
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(s.mode->curve_overlays[c]->m_visible) << c;
        EXPECT_EQ(s.mode->curve_overlays[c]->line_width, 12.0);
        // Curves 0 and 1 take the colour of bone 7, curves 2 and 3 that of bone 5.
        EXPECT_EQ(s.mode->curve_overlays[c]->color, colours.inq_edge_color(c < 2 ? 7 : 5)) << c;
    }
    for (int leg : {3, 4}) {
        s.mode->setCurrentCurveSet(leg);
        for (int k = 0; k < 2; ++k) {
            const KYBodyDrawCurveSpline* o = s.mode->spine_overlays[k];
            EXPECT_TRUE(o->m_visible) << leg;
            EXPECT_TRUE(o->dashed);
            EXPECT_EQ(o->line_width, 4.0);
            EXPECT_EQ(o->marker_radius, 0.0);
            EXPECT_EQ(o->color, colours.inq_edge_color(8));
        }
        // The legs follow the same pairing, with curve 0 standing for the first pair and curve 2
        // for the second: bones 14 and 12 for set 3, bones 13 and 11 for set 4.
        EXPECT_EQ(s.mode->curve_overlays[0]->color, colours.inq_edge_color(leg == 3 ? 14 : 13));
        EXPECT_EQ(s.mode->curve_overlays[2]->color, colours.inq_edge_color(leg == 3 ? 12 : 11));
    }
    // The spine itself: two curves, no guides.
    s.mode->setCurrentCurveSet(2);
    for (KYBodyDrawCurveSpline* o : s.mode->spine_overlays)
        EXPECT_FALSE(o->m_visible);
    EXPECT_TRUE(s.mode->curve_overlays[0]->m_visible);
    // The four curve overlays are shared by the sets. The spine fills only the first two, so the
    // others must be hidden or they would still show the leg visited before.
    EXPECT_FALSE(s.mode->curve_overlays[2]->m_visible);
    EXPECT_FALSE(s.mode->curve_overlays[3]->m_visible);
}

TEST(KYBodyModeMarkupAdjustCurveTest, UndoChangesTheSetTheEditWasMadeOn)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    const VPoint2DVec arm = control_points(s.set(0));
    KYBodyDrawCurveHandle* grip = s.mode->curve_handle_overlays[s.visible_handle()];
    // The target is worked out from the grip's position before the drag starts, so it does not
    // shift while the grip moves.
    s.drag(grip, {grip->position + VPoint2D(4, 3)});
    ASSERT_EQ(s.stack()->count(), 1);
    const VPoint2DVec dragged = control_points(s.set(0));
    // On to the left arm: undoing the right arm's edit leaves the left arm.
    s.mode->setCurrentCurveSet(1);
    const VPoint2DVec left_arm = control_points(s.set(1));
    s.stack()->undo();
    // The shown set is now 1 while the command belongs to set 0. The edit must go back to the set
    // it was made on, and the shown set must not change at all.
    EXPECT_EQ(largest_difference(left_arm, control_points(s.set(1))), 0.0);
    EXPECT_EQ(largest_difference(arm, control_points(s.set(0))), 0.0);
    s.stack()->redo();
    EXPECT_EQ(largest_difference(dragged, control_points(s.set(0))), 0.0);
    EXPECT_EQ(largest_difference(left_arm, control_points(s.set(1))), 0.0);
    // A joint drag on the left arm, undone from the left leg.
    KYBodyDrawCurveHandle* elbow = s.mode->joint_handles[4];
    ASSERT_TRUE(elbow->m_visible);
    s.drag(elbow, {elbow->position + VPoint2D(10, 4)});
    ASSERT_EQ(s.stack()->count(), 2);
    // Moves the view to another limb before the undo, so a command that acted on whichever set is
    // current would change the left leg and leave the left arm as dragged.
    s.mode->setCurrentCurveSet(4);
    const VPoint2DVec left_leg = control_points(s.set(4));
    s.stack()->undo();
    EXPECT_LT(largest_difference(left_leg, control_points(s.set(4))), 1e-9);
    EXPECT_LT(largest_difference(left_arm, control_points(s.set(1))), 1e-6);
}

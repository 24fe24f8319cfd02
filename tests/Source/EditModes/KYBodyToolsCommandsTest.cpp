// The shape tools section's undo commands on the edit sections' fixture
// project: push, undo and redo of every kind of tools step give the project
// stream (without the picture) byte for byte as it was before and after;
// the sections they switch; the shape mode's sliders after an undone curve
// drag; the bulge buster's proportions; a revert stroke's bulge
// corrections; the joint drag's one-pixel rule; and a seeded random run of
// pointer, key and undo events.
#include "Source/EditModes/KYBodyModeEditTools.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/KYBodyDrawSquareCursor.h"
#include "Source/EditModes/CommandToolsApplyBulgeBuster.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/Source/EditModes/ToolsTestSupport.h"
#include "tests/TestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using BodySculpting::BodyModel;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using toolstest::ToolsScene;

namespace {

// The fixture person's bulges traced afresh on the picture, and the first
// of them with at least five points that the estimator finds again at its
// middle point: that point in the warped picture, or an unset point.
struct BulgePick
{
    VPoint2D point;
    // The bulge the estimator found, which need not be bulge j of the search loop. Later lookups
    // therefore go by its body_model_index and bulge_index.
    BodySculpting::BulgeInfo info;
};

// Clears and retraces the bulges, so it changes the project's warped body. A test that compares
// streams has to take its first stream after this call, or the trace itself would show up as a
// difference.
BulgePick pick_bulge(ToolsScene& s)
{
    BulgePick pick;
    BodyModel* warped = s.project()->inq_warped_body_model(0);
    if (!warped || !warped->inq_has_bulges())
        return pick;
    BodySculpting::Bulges* bulges = warped->inq_bulges();
    bulges->clear();
    s.tools->inq_bulge_estimator()->trace_all_contours();
    // The dirty mark has to come before the canvas update, because the transform used further down
    // should belong to the body with its new bulges.
    s.warper()->set_mesh_dirty();
    s.tools->update_canvas_image();
    // Fetched again through the project instead of reusing the earlier pointer, so the loop does
    // not depend on that pointer outliving the trace and the canvas update.
    bulges = s.project()->inq_warped_body_model(0)->inq_bulges();
    for (unsigned int j = 0; j < bulges->inq_size(); ++j) {
        const HLXVisionLib::VContour c = bulges->inq_estimated_contour(j);
        if (c.inq_no_points() < 5)
            continue;
        // Integer division gives the middle index: 5 points give index 2, with two points on
        // either side, and 8 points give index 4. The position is in the unwarped picture, which
        // is where the estimator searches.
        const VPoint2D original = c.inq_point(c.inq_no_points() / 2);
        const BodySculpting::BulgeInfo info =
            s.tools->inq_bulge_estimator()->inq_nearest_bulge_at_position(original, s.tools->inq_bulge_search_radius());
        // The validity test comes first because an invalid result may have no contour to
        // dereference.
        if (!info.inq_valid() || info.estimated_contour->inq_no_points() < 3)
            continue;
        // Strokes and commands take positions in the warped picture, so the point is carried
        // through the mesh. Callers that need the unwarped position apply the inverse transform.
        pick.point = s.warper()->inq_image_meshes().calculate_transformed_point(original);
        pick.info = info;
        return pick;
    }
    return pick;
}

// A drag of the curve in slot 2 by (dx, 0) picture pixels from its middle,
// as the canvas reports it to the overlay; global, or local with the square
// cursor.
void drag_curve(ToolsScene& s, double dx, bool local = false)
{
    if (local)
        s.tools->set_curves_local_tool();
    else
        s.tools->set_curves_tool();
    // The tool is chosen and the section drawn before the overlay is picked up, so the overlay is
    // in the state this tool gives it when the press arrives.
    s.tools->draw();
    BodyModel* warped = s.project()->inq_warped_body_model(0);
    const VPoint2D on = warped->inq_curves()[2]->inq_curve_posn_in_image(0.5);
    KYBodyDrawCurveSpline* overlay = s.tools->inq_curve_overlays()[2];
    // No canvas is hovering here to find the curve under the pointer, so the overlay is marked
    // visible and highlit by hand before the press.
    overlay->m_visible = true;
    overlay->highlit = true;
    // The order copies the canvas: the press reaches the mode before dragging is set, and the
    // release arrives while it is still set. Clearing the flag before the release would hide from
    // the mode that a drag is ending.
    s.press(on);
    overlay->dragging = true;
    // Set before the move event, so that the mode finds the new position on the overlay when it
    // handles the move.
    overlay->drag_position = VPoint2D(on.x + dx, on.y);
    s.move(VPoint2D(on.x + dx, on.y));
    s.release(VPoint2D(on.x + dx, on.y));
    overlay->dragging = false;
    overlay->highlit = false;
}

// A drag of joint 5 by (dx, 0).
void drag_joint(ToolsScene& s, double dx)
{
    s.tools->set_curves_tool();
    s.tools->draw();
    KYBodyDrawSkeletonEdit* overlay = s.tools->inq_skeleton_overlay();
    const VPoint2D at = s.session()->inq_current_skeleton_warped()->inq_vertex_position(5);
    overlay->highlit = true;
    s.press(at);
    overlay->dragging = true;
    overlay->hit_vertex = 5;
    // The overlay's skeleton carries the dragged joint, and hit_vertex says which joint it is.
    // Both are in place before the move event. With dx = 14 the joint goes from (x, y) to (x + 14,
    // y).
    overlay->skeleton.set_vertex_position(5, VPoint2D(at.x + dx, at.y));
    s.move(VPoint2D(at.x + dx, at.y));
    s.release(VPoint2D(at.x + dx, at.y));
    overlay->dragging = false;
    overlay->highlit = false;
}

}  // namespace

// Runs all the cases on one scene, one after another. Each ends with a redo, so its edit stays and
// the next case starts from the body the earlier ones left; reordering the table changes the
// starting states.
TEST(KYBodyToolsCommandsTest, UndoAndRedoGiveTheStreamsBeforeAndAfter)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        int id;
    };
    const VPoint2D a(200, 330);
    auto single = [&](int tool) {
        // The tool number is captured by value because the parameter is gone once the outer lambda
        // returns. The scene is captured by reference and outlives the table.
        return [&s, a, tool]() {
            s.select(tool);
            s.stroke({a});
        };
    };
    std::vector<Case> cases = {
        {"drag, one step", single(KYBodyModeEditTools::TOOL_DRAG), kCommandToolsWarp},
        {"expand, one step", single(KYBodyModeEditTools::TOOL_EXPAND), kCommandToolsWarp},
        {"contract, one step", single(KYBodyModeEditTools::TOOL_CONTRACT), kCommandToolsWarp},
        {"repair, one step", single(KYBodyModeEditTools::TOOL_REPAIR), kCommandToolsWarp},
        {"revert, one step", single(KYBodyModeEditTools::TOOL_REVERT), kCommandToolsWarp},
        {"drag rigid, one step", single(KYBodyModeEditTools::TOOL_DRAG_RIGID), kCommandToolsWarp},
        {"drag, a stroke",
         [&]() {
             s.select(KYBodyModeEditTools::TOOL_DRAG);
             s.stroke({VPoint2D(160, 330), VPoint2D(150, 331), VPoint2D(141, 333)});
         },
         kCommandToolsWarp},
        {"expand, held",
         [&]() {
             s.select(KYBodyModeEditTools::TOOL_EXPAND);
             s.move(a, Qt::NoButton);
             s.press(a);
             // Holding the button is imitated by direct calls, so the case does not wait for a
             // timer. The press, both updates and the release must still end up as a single
             // command.
             s.tools->mouse_pressed_update(0.0002);
             s.tools->mouse_pressed_update(0.0004);
             s.release(a);
         },
         kCommandToolsWarp},
        {"joint", [&]() { drag_joint(s, 14.0); }, kCommandToolsMoveSkeleton},
        {"curve", [&]() { drag_curve(s, 12.0); }, kCommandToolsMoveCurve},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> before = s.stream(false);
        const int count = s.stack()->count();
        c.edit();
        // A full stack drops its oldest command on a push, so its count stays put: from 3 the
        // expected count is 4, but from 10 it is min(11, 10) = 10.
        ASSERT_EQ(s.stack()->count(), std::min(count + 1, 10)) << c.name;
        // Indexed from the end, not by the old count. On a full stack the old count of 10 would be
        // past the last index, 9.
        EXPECT_EQ(s.stack()->command(s.stack()->count() - 1)->id(), c.id) << c.name;
        const std::vector<unsigned char> after = s.stream(false);
        // Without this, an edit that did nothing would pass the undo and redo checks below.
        EXPECT_NE(after, before) << c.name;
        s.stack()->undo();
        EXPECT_EQ(s.stream(false), before) << c.name;
        s.stack()->redo();
        EXPECT_EQ(s.stream(false), after) << c.name;
    }
}

// Pushes the command directly with proportions computed here, then lays a revert stroke on top.
// The undo of that stroke has to return to the state after the bulge buster, not to the one before
// it.
TEST(KYBodyToolsCommandsTest, BulgeBusterAppliesAndUndoes)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    const BulgePick pick = pick_bulge(s);
    ASSERT_TRUE(pick.point.inq_is_set()) << "no bulge traced on the fixture person";
    const double r = s.tools->inq_bulge_search_radius();
    ASSERT_GT(r, 0.0);
    const VArray old_proportion = *pick.info.warp_proportion;
    // The helper works on unwarped positions, hence the inverse transform of the picked point. The
    // result is what the command should store on the bulge.
    const VArray proportion = BodySculpting::Bulges::inq_modified_point_warp_proportion(
        s.warper()->inq_image_meshes().calculate_inverse_transformed_point(pick.point), r, 1.0, pick.info);
    // If the two were equal, the checks below could not tell an undone command from an applied
    // one.
    ASSERT_FALSE(proportion == old_proportion);

    const std::vector<unsigned char> before = s.stream(false);
    // The stack takes ownership of the command, and QUndoStack::push runs its redo at once, so the
    // proportions are already in place on the next line.
    s.stack()->push(new CommandToolsApplyBulgeBuster(s.tools, pick.point, proportion));
    // Looks the bulge up by its indices on every call, so it reads the project's present body even
    // if an undo or redo has put another object in place.
    auto current = [&]() {
        return *s.project()
                    ->inq_warped_body_model(static_cast<unsigned int>(pick.info.body_model_index))
                    ->inq_bulges()
                    ->inq_wap_proportion(static_cast<unsigned int>(pick.info.bulge_index));
    };
    EXPECT_TRUE(current() == proportion);
    const std::vector<unsigned char> after = s.stream(false);
    EXPECT_NE(after, before);
    s.stack()->undo();
    EXPECT_TRUE(current() == old_proportion);
    EXPECT_EQ(s.stream(false), before);
    s.stack()->redo();
    EXPECT_EQ(s.stream(false), after);

    // Undoing a revert stroke over the bulge gives its corrections back.
    s.select(KYBodyModeEditTools::TOOL_REVERT);
    s.stroke({pick.point});
    const VArray reverted = current();
    EXPECT_FALSE(reverted == proportion);
    // The stroke must take a noticeable amount off the total: from a sum of 1.0 it may leave at
    // most 0.96.
    EXPECT_LE(reverted.inq_sum_all(), proportion.inq_sum_all() - 0.04);
    s.stack()->undo();
    EXPECT_TRUE(current() == proportion);
    EXPECT_EQ(s.stream(false), after);
}

// A miss still leaves a command on the stack, with a negative bulge index. Push, undo and redo
// must all leave the stream alone, yet the use is still reported to the session info.
TEST(KYBodyToolsCommandsTest, BulgeBusterWithNoBulgeInReachChangesNothing)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    const std::vector<unsigned char> before = s.stream(false);
    auto* command = new CommandToolsApplyBulgeBuster(s.tools, VPoint2D(900, 650), VArray(5, 1));
    // The stack owns the command from here on. The raw pointer stays usable because nothing is
    // pushed or cleared afterwards that would delete it.
    s.stack()->push(command);
    EXPECT_LT(command->inq_bulge_index(), 0);
    EXPECT_EQ(s.stream(false), before);
    s.stack()->undo();
    EXPECT_EQ(s.stream(false), before);
    s.stack()->redo();
    EXPECT_EQ(s.stream(false), before);
    const auto& records = s.main()->inq_session_info()->inq_commands();
    // Needed before back(), which is undefined on an empty vector. The record holds an index into
    // the table of command names, not the name itself.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(s.main()->inq_session_info()->inq_command_names()[static_cast<unsigned int>(
                  records.back().command_index)],
              HLXVisionLib::VString("BulgeBuster"));
}

TEST(KYBodyToolsCommandsTest, RedoSwitchesBothSectionsOnAndUndoRestoresThem)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    auto* shape = qobject_cast<KYBodyModeEditShape*>(s.main()->inq_mode(QStringLiteral("EDIT_SHAPE")));
    ASSERT_NE(shape, nullptr);
    shape->set_section_on(false);
    s.tools->set_section_on(false);
    // The spy is attached after both sections have been switched off, so the recorded calls come
    // from the stroke and its undo.
    auto on = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setSectionOn);
    s.select(KYBodyModeEditTools::TOOL_EXPAND);
    s.stroke({VPoint2D(200, 330)});
    EXPECT_TRUE(shape->inq_section_on());
    EXPECT_TRUE(s.tools->inq_section_on());
    s.stack()->undo();
    EXPECT_FALSE(shape->inq_section_on());
    EXPECT_FALSE(s.tools->inq_section_on());
    // The hub names both sections.
    bool shape_named = false, tools_named = false;
    for (const auto& c : on->calls) {
        shape_named = shape_named || std::get<0>(c) == QStringLiteral("shape sliders");
        tools_named = tools_named || std::get<0>(c) == QStringLiteral("shape tools");
    }
    EXPECT_TRUE(shape_named);
    EXPECT_TRUE(tools_named);
}

// A drag with the "edit body" tool undone in the shape section, then a
// slider moved: the slider starts from the body as it is, so the drag does
// not come back.
TEST(KYBodyToolsCommandsTest, UndoneCurveDragStaysUndoneThroughASliderMove)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    KYBodyModeEditShape* shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->inq_slider_control()->inq_initialised());
    s.tools = qobject_cast<KYBodyModeEditTools*>(s.enter("EDIT_TOOLS"));
    ASSERT_NE(s.tools, nullptr);
    // Borrowed from the slider control. It is used up to the drag and not again after the shape
    // section is re-entered, as entering may build the sliders anew.
    BodyModelVectoriser* vectoriser = shape->inq_slider_control()->vectoriser.get();
    ASSERT_NE(vectoriser, nullptr);
    const VArray start = vectoriser->inq_body_model_vector(s.project()->inq_warped_body_model(0));
    drag_joint(s, 15.0);
    ASSERT_EQ(s.stack()->command(s.stack()->count() - 1)->id(), kCommandToolsMoveSkeleton);
    const VArray dragged = vectoriser->inq_body_model_vector(s.project()->inq_warped_body_model(0));
    // Makes sure the drag really moved the body vector; otherwise the comparison with the start
    // after the undo would prove nothing.
    ASSERT_FALSE(dragged.inq_is_close(start, 1e-6));

    shape = s.enter_shape();
    ASSERT_NE(shape, nullptr);
    // The undo runs while the shape section is open, so the vector that section took from the
    // dragged body on entering must be refreshed by the undo.
    s.stack()->undo();
    EXPECT_TRUE(shape->inq_current_shape_vector().inq_is_close(start, 1e-9));
    KYBodySliderBase* slim = shape->inq_slider_control()->inq_slider(HLXVisionLib::VString("slim"));
    ASSERT_NE(slim, nullptr);
    // The expected vector is the slider applied to the start vector. Had the section kept the
    // dragged one, the joint's move would be mixed into the result.
    shape->slider_changed(QStringLiteral("slim"), 0.6);
    EXPECT_TRUE(shape->inq_current_shape_vector().inq_is_close(slim->update_shape_vector_from_slider(start, 0.6),
                                                               1e-9));
}

TEST(KYBodyToolsCommandsTest, JointDragOfAPixelOrLessIsNothing)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    const std::vector<unsigned char> before = s.stream(false);
    const int count = s.stack()->count();
    drag_joint(s, 0.9);
    EXPECT_EQ(s.stack()->count(), count);
    EXPECT_EQ(s.stream(false), before);
    drag_joint(s, 6.0);
    ASSERT_EQ(s.stack()->count(), count + 1);
    EXPECT_EQ(s.stack()->command(count)->id(), kCommandToolsMoveSkeleton);
    // The warped joint is compared with the unwarped body, so this also shows that the 0.9 pixel
    // drag left nothing behind: had it stuck, the offset would be 6.9 and not 6.0.
    EXPECT_NEAR(s.session()->inq_current_skeleton_warped()->inq_vertex_position(5).x,
                s.project()->inq_body_model(0)->inq_skeleton()->inq_vertex_position(5).x + 6.0, 1e-9);
}

// Sends random pointer and key events, with undo and redo in between, then undoes down to the
// starting index and compares the stream with the first one.
TEST(KYBodyToolsCommandsTest, SeededRandomEventsUndoToTheStart)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    // The fixed seed makes a failing run repeatable with the same standard library. All draws
    // share this generator, so adding or removing one changes every event after it.
    std::mt19937 random(20270102);
    const std::vector<unsigned char> first = s.stream(false);
    const int start = s.stack()->count();
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int brushes[] = {1, 2, 4, 5, 7, 8, 0, 3, 6};
    // Stops at nine new commands so that a stack of ten need not drop any. A dropped command could
    // not be undone, and the first stream would be out of reach.
    for (int round = 0; round < 40 && s.stack()->count() - start < 9; ++round) {
        s.select(brushes[pick(9)]);
        const VPoint2D p(uniform(100, 320), uniform(120, 600));
        const Qt::MouseButton button = pick(4) == 0 ? Qt::RightButton : Qt::LeftButton;
        if (pick(5) == 0) {
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
            s.tools->key_press(&shift);
        }
        s.move(p, Qt::NoButton);
        s.press(p, button);
        // Sends zero to three moves, each within 15 pixels of the press point on either axis;
        // about half of them are followed by a held-button update.
        for (int m = pick(4); m > 0; --m) {
            s.move(VPoint2D(p.x + uniform(-15, 15), p.y + uniform(-15, 15)), button);
            if (pick(2) == 0)
                s.tools->mouse_pressed_update(0.001);
        }
        s.release(p, button);
        // Sent in every round, even when Shift was not pressed, so that a pressed Shift cannot
        // carry over into the next round.
        QKeyEvent shift_up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        s.tools->key_release(&shift_up);
        const int keys[] = {Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_9, Qt::Key_0, Qt::Key_Tab, Qt::Key_C};
        QKeyEvent k(QEvent::KeyPress, keys[pick(6)], Qt::NoModifier);
        s.tools->key_press(&k);
        // Whatever the round did, no button may still count as held and the press timeline must
        // have stopped, or the next round would start in the middle of a press.
        EXPECT_FALSE(s.tools->inq_left_button_down());
        EXPECT_FALSE(s.tools->inq_right_button_down());
        EXPECT_NE(s.tools->inq_press_timeline()->state(), QTimeLine::Running);
        if (pick(3) == 0 && s.stack()->canUndo())
            s.stack()->undo();
        if (pick(3) == 0 && s.stack()->canRedo())
            s.stack()->redo();
    }
    // Compares the index, which counts the applied commands, and not the count, which also
    // includes undone ones and would never fall through undo.
    while (s.stack()->index() > start)
        s.stack()->undo();
    EXPECT_EQ(s.stream(false), first);
}

// The bulge buster through its preview: hovering over a bulge shows it,
// holding warps the preview, and the release takes the reached proportions
// into one command on the bulge the preview showed.
TEST(KYBodyToolsCommandsTest, BulgeBusterReleaseAppliesThePreviewsProportions)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    const BulgePick pick = pick_bulge(s);
    ASSERT_TRUE(pick.point.inq_is_set()) << "no bulge traced on the fixture person";
    s.select(KYBodyModeEditTools::TOOL_BULGE_BUSTER);
    // The size goes in as a base-10 logarithm, so a size of 2 is passed as about 0.301.
    s.tools->set_brush_size_from_qml(std::log10(2.0));
    KYBodyDrawBulgeBusterPreview* preview = s.tools->inq_bulge_preview();
    // Two moves, so the pointer travels onto the bulge from 3 pixels away, as in hovering, before
    // the preview is examined.
    s.move(VPoint2D(pick.point.x + 3.0, pick.point.y), Qt::NoButton);
    s.move(pick.point, Qt::NoButton);
    ASSERT_TRUE(preview->inq_has_bulge());
    ASSERT_TRUE(preview->preview_centre.inq_is_set());
    // The outlines leave the magnified square free.
    s.tools->draw();
    const std::vector<BodySculpting::BodyCurve*> curves = s.project()->inq_warped_body_model(0)->inq_curves();
    int cut = 0;
    for (size_t i = 0; i < curves.size() && i < s.tools->inq_curve_overlays().size(); ++i) {
        const KYBodyDrawCurveSpline* overlay = s.tools->inq_curve_overlays()[i];
        const double n = overlay->spline.inq_no_segments();
        // Counts outlines that are shown but with less visible length than the model's own curve.
        // For example, 3.2 visible against 4.0 counts as cut, while a difference below 1e-6 is
        // taken as rounding.
        if (overlay->m_visible &&
            overlay->visibility.inq_total_positive(0.0, n) < curves[i]->visibility.inq_total_positive(0.0, n) - 1e-6)
            ++cut;
    }
    EXPECT_GT(cut, 0);
    const int count = s.stack()->count();
    s.press(pick.point);
    preview->update_warped_preview(1.0);
    // Read before the release, since that ends the hold and may change the preview. It is compared
    // below with what the command stored.
    const VArray reached = preview->inq_warp_prop();
    s.release(pick.point);
    ASSERT_EQ(s.stack()->count(), count + 1);
    auto* command = static_cast<const CommandToolsApplyBulgeBuster*>(s.stack()->command(count));
    EXPECT_EQ(command->id(), kCommandToolsApplyBulgeBuster);
    EXPECT_EQ(command->inq_bulge_index(), pick.info.bulge_index);
    const VArray now = *s.project()
                            ->inq_warped_body_model(static_cast<unsigned int>(command->inq_body_model_index()))
                            ->inq_bulges()
                            ->inq_wap_proportion(static_cast<unsigned int>(command->inq_bulge_index()));
    EXPECT_TRUE(now == reached);
    EXPECT_GT(now.inq_sum_all(), 0.0);
    // A release without a bulge shown pushes nothing.
    s.move(VPoint2D(900, 650), Qt::NoButton);
    s.press(VPoint2D(900, 650));
    s.release(VPoint2D(900, 650));
    EXPECT_EQ(s.stack()->count(), count + 1);
}

// Each step of a curve drag is reported: the global drag with the pointer,
// the local one with the local brush's radius.
TEST(KYBodyToolsCommandsTest, CurveDragStepsAreReported)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    KYBodySessionInfo* info = s.main()->inq_session_info();
    // Names the newest session record. It needs at least one record, which the size check after
    // the first drag ensures before the first call.
    auto last = [&]() {
        return info->inq_command_names()[static_cast<unsigned int>(info->inq_commands().back().command_index)];
    };
    const size_t before = info->inq_commands().size();
    drag_curve(s, 12.0);
    ASSERT_GT(info->inq_commands().size(), before);
    EXPECT_EQ(last(), HLXVisionLib::VString("ToolsCurveSet"));
    EXPECT_EQ(s.stack()->command(s.stack()->count() - 1)->id(), kCommandToolsMoveCurve);
    const int count = s.stack()->count();
    // Starts from the middle of the curve as the first drag left it, this time with the local
    // tool. It must add a second command, not merge into the first.
    drag_curve(s, -10.0, true);
    EXPECT_EQ(last(), HLXVisionLib::VString("ToolsLocalCurveSet"));
    EXPECT_EQ(s.stack()->count(), count + 1);
    EXPECT_EQ(s.stack()->command(count)->id(), kCommandToolsMoveCurve);
    // The local radius: the square cursor's size in face widths of the
    // first person.
    EXPECT_NEAR(s.tools->inq_local_curve_brush_size_in_pixels(),
                s.tools->inq_square_cursor()->inq_cursor_size() * s.face_width(), 1e-9);
}

// The bulge a bulge-buster command picks, against a brute-force search in
// shapely over the person's warp outline (bulge j belongs to contour j):
// of the contours meeting the square of side 2 r around the point, the
// nearest; none when no contour meets it.
TEST(KYBodyToolsCommandsTest, PickedBulgeIsTheNearestWithinTheRadius)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    // Called mainly for its side effect: without the fresh trace there would be no bulges for the
    // commands below to pick.
    ASSERT_TRUE(pick_bulge(s).point.inq_is_set()) << "no bulge traced on the fixture person";
    s.select(KYBodyModeEditTools::TOOL_BULGE_BUSTER);
    s.tools->set_brush_size_from_qml(std::log10(1.5));
    // Read after the tool and brush size are set, so that the script searches with the same radius
    // as the commands.
    const double r = s.tools->inq_bulge_search_radius();
    const BodyModel* original = s.project()->inq_body_model(0);
    const HLXVisionLib::VContourVec contours = original->inq_body_contours_for_warp(original->inq_skeleton());
    ASSERT_GT(contours.inq_size(), 1u);
    // The script's input is the radius, the contour count, one line of alternating x and y per
    // contour, then one line per query point. Seventeen significant digits carry a double through
    // text unchanged.
    QString text = QString::number(r, 'g', 17) + "\n" + QString::number(contours.inq_size()) + "\n";
    for (unsigned int j = 0; j < contours.inq_size(); ++j) {
        for (unsigned int k = 0; k < contours[j].inq_no_points(); ++k)
            text += QString("%1 %2 ").arg(contours[j].inq_point(k).x, 0, 'g', 17).arg(contours[j].inq_point(k).y, 0, 'g', 17);
        text += "\n";
    }
    std::mt19937 random(75);
    std::vector<VPoint2D> points;
    for (int i = 0; i < 60; ++i)
        points.push_back(VPoint2D(std::uniform_real_distribution<double>(60, 360)(random),
                                  std::uniform_real_distribution<double>(60, 680)(random)));
    points.push_back(VPoint2D(900, 650));
    std::vector<int> picked;
    for (const VPoint2D& p : points) {
        // Built on the stack and not pushed: the picked bulge can be read without applying
        // anything, so an empty array of proportions is enough and the body stays the same for
        // every point.
        CommandToolsApplyBulgeBuster command(s.tools, p, VArray());
        picked.push_back(command.inq_bulge_index());
        // The contours are those of the unwarped body, so the query point is taken back through
        // the mesh before it is written out.
        const VPoint2D q = s.warper()->inq_image_meshes().calculate_inverse_transformed_point(p);
        text += QString("%1 %2\n").arg(q.x, 0, 'g', 17).arg(q.y, 0, 'g', 17);
    }
    // The square decides which contours are candidates and plain distance ranks them. With r = 10
    // and the point at (0, 0), a contour touching (9, 9) qualifies although it is about 12.7 away.
    // On equal distances the lower index wins, because the comparison is strict.
    const char* script = R"(
import sys
from shapely.geometry import LineString, Point, box
lines = sys.stdin.read().split('\n')
r = float(lines[0]); n = int(lines[1])
contours = []
for j in range(n):
    v = [float(t) for t in lines[2 + j].split()]
    pts = list(zip(v[0::2], v[1::2]))
    contours.append(LineString(pts) if len(pts) > 1 else Point(pts[0]))
out = []
for line in lines[2 + n:]:
    if not line.strip():
        continue
    x, y = map(float, line.split())
    square = box(x - r, y - r, x + r, y + r)
    best, best_d = -1, None
    for j, c in enumerate(contours):
        if not c.intersects(square):
            continue
        d = c.distance(Point(x, y))
        if best < 0 or d < best_d:
            best, best_d = j, d
    out.append(str(best))
print(' '.join(out))
)";
    const visiontest::ProcessResult result = visiontest::run_process(python, {"-c", script}, text.toUtf8());
    ASSERT_EQ(result.code, 0) << result.err;
    const QStringList expected = QString::fromStdString(result.out).trimmed().split(' ');
    // Stops here on a mismatch, as the loop below indexes both lists with the same counter.
    ASSERT_EQ(expected.size(), static_cast<int>(picked.size()));
    int found = 0;
    for (size_t i = 0; i < picked.size(); ++i) {
        EXPECT_EQ(picked[i], expected[static_cast<int>(i)].toInt()) << "point " << i;
        found += picked[i] >= 0;
    }
    // Requires both hits and misses among the points, so that agreement with the script is not
    // reached on one kind of answer alone.
    EXPECT_GT(found, 5);
    EXPECT_LT(found, static_cast<int>(picked.size()));
    EXPECT_EQ(picked.back(), -1);
}

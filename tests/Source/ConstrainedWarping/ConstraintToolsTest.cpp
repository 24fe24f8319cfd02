// The warp fixer's four tools driven through the controller's event entry
// points on a one-to-one canvas: strokes, pauses, radius keys and the
// cursor preview; new and edited lines with clamped points; clicks, rubber
// band and Escape of the select tool; the eraser's working copies; and
// Delete only where the tool permits it.
#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceWrappingCommand.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchHandleView.h"
#include "Source/ConstrainedWarping/ConstraintModeBrush.h"
#include "Source/ConstrainedWarping/ConstraintModeLine.h"
#include "Source/ConstrainedWarping/ConstraintModeSelect.h"
#include "Source/ConstrainedWarping/ConstraintModeSubtract.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace warpfixertest;

namespace {

using Fixture = WarpFixerScene;

// Returns the command inside the wrapper that was applied last. The stack's index, not its count,
// marks that position, so undone commands are skipped. An empty stack gives a null command, the
// cast passes the null on, and the result is null, as it is for a command that is no wrapper.
const QUndoCommand* wrapped_top(const TestInterface& i)
{
    const auto* w = dynamic_cast<const ConstrainedWarpingInterfaceWrappingCommand*>(i.stack.command(i.stack.index() - 1));
    return w ? w->inq_wrapped_command() : nullptr;
}

}  // namespace

TEST(ConstraintTools, AStrokeAcrossTwoRegionsPushesOneAddWithBothIndices)
{
    Fixture f("brush");
    f.interface.set_brush_radius(10);
    QSignalSpy created(&f.interface, &ConstrainedWarpingInterface::brushPatchCreated);
    press(f.interface, QPointF(25, 25));
    // Ten steps of (5, 7) lead from (25, 25) in region 1 to (75, 95) in region 3. The regions are
    // selected while the stroke is still running, before the release.
    for (int k = 1; k <= 10; ++k)
        move(f.interface, QPointF(25 + 5 * k, 25 + 7 * k));
    EXPECT_TRUE(f.model()->inq_composite_patch(1)->is_selected()) << "regions under the stroke are selected";
    EXPECT_TRUE(f.model()->inq_composite_patch(3)->is_selected());
    release(f.interface, QPointF(75, 95));
    // The whole stroke is one push, however many moves it had.
    ASSERT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(created.count(), 1);
    const auto* add = dynamic_cast<const CommandAddBrushPatch*>(wrapped_top(f.interface));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->inq_indices(), (std::vector<int>{1, 3}));
    // Regions 1 and 3 are replaced by one merged region: 4 - 2 + 1 = 3. The two untouched regions
    // close up to indices 0 and 1, and the merged one follows at 2.
    ASSERT_EQ(f.model()->inq_region_count(), 3);
    const ConstraintCompositePatch* merged = f.model()->inq_composite_patch(2);
    // The point (50, 60) is the fifth step of the stroke, outside both original boxes, so only the
    // painted path can have put it in the region.
    EXPECT_TRUE(merged->region_contains(QPointF(50, 60))) << "the stroke between the boxes";
    EXPECT_EQ(f.tool<ConstraintModeBrush>("brush")->inq_stroke_draw(), nullptr);
    f.interface.stack.undo();
    EXPECT_EQ(f.model()->inq_region_count(), 4);
}

TEST(ConstraintTools, AHeldModifierPausesPainting)
{
    Fixture f("brush");
    f.interface.set_brush_radius(10);
    // The press paints at y = 60, the moves to 80 and 100 are skipped because a modifier is held,
    // and the plain move to 130 paints again. With radius 10 the two discs end at 70 and begin at
    // 120, so a value at 80 or 100 would mean that the pause was ignored or that the strokes were
    // joined across it.
    press(f.interface, QPointF(150, 60));
    move(f.interface, QPointF(150, 80), Qt::ShiftModifier);
    move(f.interface, QPointF(150, 100), Qt::ControlModifier);
    move(f.interface, QPointF(150, 130));
    VQBrushDraw* stroke = f.tool<ConstraintModeBrush>("brush")->inq_stroke_draw();
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->inq_brush_value(VPoint2D(150, 60)), 255);
    EXPECT_EQ(stroke->inq_brush_value(VPoint2D(150, 80)), 0);
    EXPECT_EQ(stroke->inq_brush_value(VPoint2D(150, 100)), 0);
    EXPECT_EQ(stroke->inq_brush_value(VPoint2D(150, 130)), 255);
    // Off the image by more than the radius: nothing painted, nothing lost.
    move(f.interface, QPointF(150, 175));
    release(f.interface, QPointF(150, 175));
    EXPECT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(f.model()->inq_region_count(), 5) << "a stroke over empty canvas makes its own region";
}

TEST(ConstraintTools, BracketKeysStepTheRadiusByAHundredthOfTheRange)
{
    Fixture f("brush");
    f.interface.set_brush_radius(50);
    // The bracket and brace on one key do the same, so Shift makes no difference: 50 goes up to
    // 51, then down twice to 49.
    EXPECT_TRUE(key(f.interface, Qt::Key_BracketRight, "]"));
    EXPECT_DOUBLE_EQ(f.interface.inq_brush_radius(), 51.0);
    EXPECT_TRUE(key(f.interface, Qt::Key_BraceLeft, "{"));
    EXPECT_TRUE(key(f.interface, Qt::Key_BracketLeft, "["));
    EXPECT_DOUBLE_EQ(f.interface.inq_brush_radius(), 49.0);
    // The keys act on the radius of the active tool. With the eraser chosen its radius goes from
    // 20 to 21, and the brush radius must stay at 49.
    f.interface.set_constraint_mode("subtract");
    f.interface.set_eraser_radius(20);
    EXPECT_TRUE(key(f.interface, Qt::Key_BraceRight, "}"));
    EXPECT_DOUBLE_EQ(f.interface.inq_eraser_radius(), 21.0);
    EXPECT_DOUBLE_EQ(f.interface.inq_brush_radius(), 49.0);
}

TEST(ConstraintTools, ARadiusChangeOutsideTheCanvasPreviewsTheCursorAtTheCentre)
{
    Fixture f("brush");
    auto* brush = f.tool<ConstraintModeBrush>("brush");
    VQCircleCursor* cursor = brush->inq_cursor();
    EXPECT_TRUE(f.canvas->inq_item_in_canvas(cursor));
    // The timeout is called by hand to start from a hidden cursor, so that the visible cursor
    // below is due to the radius change alone.
    brush->handle_timeout();
    EXPECT_FALSE(cursor->m_visible);
    f.interface.set_brush_radius(30);
    EXPECT_TRUE(cursor->m_visible);
    EXPECT_EQ(cursor->radius, 30.0);
    EXPECT_NEAR(cursor->position.x, kW / 2.0, 1e-9);
    EXPECT_NEAR(cursor->position.y, kH / 2.0, 1e-9);
    EXPECT_TRUE(brush->inq_preview_timer().isActive());
    EXPECT_EQ(brush->inq_preview_timer().interval(), 1000);
    // Calling the handler directly saves waiting out the 1000 ms. It has to hide the cursor and
    // also stop the timer.
    brush->handle_timeout();
    EXPECT_FALSE(cursor->m_visible);
    EXPECT_FALSE(brush->inq_preview_timer().isActive());

    // With the pointer inside, the cursor stays where the pointer is.
    QEvent enter(QEvent::Enter);
    // The enter event tells the tool that the pointer is over the canvas. From then on a radius
    // change resizes the cursor in place and starts no preview timer, so nothing hides it later.
    f.interface.enter_event(&enter);
    move(f.interface, QPointF(20, 30));
    f.interface.set_brush_radius(40);
    EXPECT_NEAR(cursor->position.x, 20, 1e-9);
    EXPECT_FALSE(brush->inq_preview_timer().isActive());
    EXPECT_EQ(cursor->radius, 40.0);
    // Leaving the tool has to take its cursor off the canvas.
    f.interface.set_constraint_mode("line");
    EXPECT_FALSE(f.canvas->inq_item_in_canvas(cursor));
}

TEST(ConstraintTools, TheLineToolDrawsNewLinesFromClampedPoints)
{
    Fixture f("line");
    auto* line_tool = f.tool<ConstraintModeLine>("line");
    QSignalSpy started(&f.interface, &ConstrainedWarpingInterface::linePatchStarted);
    QSignalSpy created(&f.interface, &ConstrainedWarpingInterface::linePatchCreated);
    // A press on an empty spot creates a line whose two ends both lie at (30, 130), with one
    // handle already dragging. The same gesture therefore draws the line out, without a second
    // press.
    press(f.interface, QPointF(30, 130));
    ASSERT_TRUE(line_tool->is_editing());
    EXPECT_EQ(started.count(), 1);
    ConstraintLinePatch* working = line_tool->inq_working_line();
    EXPECT_EQ(working->inq_start().x, 30.0);
    EXPECT_EQ(working->inq_end().y, 130.0);
    EXPECT_EQ(working->inq_width(), 10.0);
    ASSERT_EQ(line_tool->inq_handles().size(), 4u);
    // With both ends on one point, more than one handle can be within grab distance, so the order
    // in which they are offered decides which takes the press. Only the first may be dragging.
    EXPECT_TRUE(line_tool->inq_handles()[0]->is_dragging()) << "the end handle is offered first";
    EXPECT_FALSE(line_tool->inq_handles()[1]->is_dragging());
    EXPECT_FALSE(key(f.interface, Qt::Key_Delete)) << "no delete while a handle drags";
    EXPECT_EQ(f.interface.pushes, 0);
    // The pointer is far outside on both axes. The smallest x allowed is 0 - 20 = -20 and the
    // largest y is 150 + 20 = 170.
    move(f.interface, QPointF(-100, 400));
    EXPECT_EQ(working->inq_end().x, -20.0) << "clamped to the image grown by 20";
    EXPECT_EQ(working->inq_end().y, 170.0);
    // Clamping leaves no offset behind: the next move puts the end exactly under the pointer.
    move(f.interface, QPointF(40, 140));
    release(f.interface, QPointF(40, 140));
    ASSERT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(created.count(), 1);
    // The line touches no existing region, so it becomes a fifth one, appended at index 4.
    ASSERT_EQ(f.model()->inq_region_count(), 5);
    ConstraintCompositePatch* added = f.model()->inq_composite_patch(4);
    ASSERT_EQ(added->inq_line_patch_count(), 1);
    EXPECT_TRUE(added->inq_line_patch(0)->is_selected());
    EXPECT_EQ(added->inq_line_patch(0)->inq_end().x, 40.0);
    // The new line is selected, so the tool now edits it.
    EXPECT_EQ(line_tool->inq_model_line(), added->inq_line_patch(0));

    // Pressing away from it ends the edit; Escape on a new line drops it.
    press(f.interface, QPointF(180, 60));
    EXPECT_FALSE(line_tool->is_editing());
    EXPECT_FALSE(added->inq_line_patch(0)->is_selected());
    press(f.interface, QPointF(180, 60));
    EXPECT_TRUE(line_tool->is_editing());
    key(f.interface, Qt::Key_Escape);
    EXPECT_FALSE(line_tool->is_editing());
    // The count is still 1, so the abandoned line never reached the undo stack.
    EXPECT_EQ(f.interface.pushes, 1);
}

TEST(ConstraintTools, SelectClicksRubberBandAndEscape)
{
    Fixture f("select");
    auto* select = f.tool<ConstraintModeSelect>("select");
    auto* line_tool = f.tool<ConstraintModeLine>("line");
    ConstraintCompositePatch* r1 = f.model()->inq_composite_patch(1);
    ConstraintCompositePatch* r2 = f.model()->inq_composite_patch(2);
    // Selection goes down in two steps: the first click takes the whole region, the second one at
    // the same place takes the patch under the pointer and releases the region.
    press(f.interface, QPointF(20, 20));
    release(f.interface, QPointF(20, 20));
    EXPECT_TRUE(r1->is_selected());
    press(f.interface, QPointF(20, 20));
    EXPECT_FALSE(r1->is_selected());
    EXPECT_TRUE(r1->inq_brush_patch()->is_selected()) << "the second click takes the brush patch";

    press(f.interface, QPointF(100, 20));
    EXPECT_TRUE(r2->is_selected());
    press(f.interface, QPointF(100, 20));
    EXPECT_TRUE(r2->inq_line_patch(0)->is_selected());
    EXPECT_TRUE(line_tool->is_editing()) << "a selected line gets its handles";
    EXPECT_EQ(line_tool->inq_model_line(), r2->inq_line_patch(0));
    // A press away ends the edit, and the next one starts a band.
    press(f.interface, QPointF(180, 140));
    EXPECT_FALSE(line_tool->is_editing());

    // A known selection is set, so it can be seen that the band clears it at the press and that
    // Escape brings it back.
    f.model()->set_selected_indices({1});
    press(f.interface, QPointF(180, 140));
    ASSERT_TRUE(select->is_rubber_banding());
    EXPECT_TRUE(f.model()->inq_selected_indices().empty());
    EXPECT_FALSE(key(f.interface, Qt::Key_Delete)) << "no delete during a band";
    // The band spans x 70 to 180 and y 15 to 140. It meets the line at y = 20 and region 3 but
    // stays to the right of region 1. The selection follows the move, without waiting for the
    // release.
    move(f.interface, QPointF(70, 15));
    EXPECT_EQ(f.model()->inq_selected_indices(), (std::vector<int>{2, 3}));
    key(f.interface, Qt::Key_Escape);
    EXPECT_FALSE(select->is_rubber_banding());
    EXPECT_EQ(f.model()->inq_selected_indices(), (std::vector<int>{1})) << "Escape restores the selection";

    press(f.interface, QPointF(180, 140));
    // This band reaches up only to y = 100, so the line at y = 20 stays out and region 3 is left
    // alone in the selection.
    move(f.interface, QPointF(70, 100));
    release(f.interface, QPointF(70, 100));
    EXPECT_EQ(f.model()->inq_selected_indices(), (std::vector<int>{3}));
    EXPECT_FALSE(f.canvas->inq_item_in_canvas(select->inq_band_draw()));
    // Region 3, and region 1's brush patch chosen by the second click
    // earlier (all that region holds), go in one step.
    key(f.interface, Qt::Key_Delete);
    EXPECT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(f.model()->inq_region_count(), 2);
}

TEST(ConstraintTools, TheEraserWorksOnCopiesAndEmptiedPatchesGo)
{
    Fixture f("subtract");
    auto* eraser = f.tool<ConstraintModeSubtract>("subtract");
    f.interface.set_eraser_radius(12);
    // The region's mask is stored before erasing starts, to be compared with the model in the
    // middle of the stroke.
    const HLXVisionLib::VCharCompressedArray own = f.model()->inq_composite_patch(1)->inq_brush_patch()->inq_region();
    press(f.interface, QPointF(10, 25));
    // Moving to the point of the press gives the eraser a move event without widening the erased
    // disc.
    move(f.interface, QPointF(10, 25));
    EXPECT_FALSE(key(f.interface, Qt::Key_Delete)) << "no delete while erasing";
    ASSERT_NE(eraser->inq_working_copy(1), nullptr);
    // The disc erased is the cursor's: radius 12 around (10, 25).
    EXPECT_FALSE(eraser->inq_working_copy(1)->region_contains(QPointF(20, 25)));
    EXPECT_TRUE(eraser->inq_working_copy(1)->region_contains(QPointF(24, 25)));
    EXPECT_EQ(f.model()->inq_composite_patch(1)->inq_brush_patch()->inq_region(), own) << "the region's patch stays";
    // The release is what carries the erased shape into the model, as one push.
    release(f.interface, QPointF(10, 25));
    ASSERT_EQ(f.interface.pushes, 1);
    EXPECT_FALSE(f.model()->inq_composite_patch(1)->region_contains(QPointF(12, 25)));
    EXPECT_TRUE(f.model()->inq_composite_patch(1)->region_contains(QPointF(35, 25)));

    // Erasing all of region 3 removes it.
    f.interface.set_eraser_radius(40);
    press(f.interface, QPointF(75, 105));
    move(f.interface, QPointF(75, 105));
    release(f.interface, QPointF(75, 105));
    // A region whose last patch is erased is removed as a whole, and one undo brings it back.
    EXPECT_EQ(f.model()->inq_region_count(), 3);
    f.interface.stack.undo();
    EXPECT_EQ(f.model()->inq_region_count(), 4);

    // Escape shows the regions' own patches again, unchanged.
    press(f.interface, QPointF(75, 105));
    move(f.interface, QPointF(75, 105));
    key(f.interface, Qt::Key_Escape);
    EXPECT_FALSE(eraser->is_erasing());
    release(f.interface, QPointF(75, 105));
    // The two pushes are the finished erasures. The release that follows Escape must not commit
    // the stroke that was given up.
    EXPECT_EQ(f.interface.pushes, 2);
    EXPECT_TRUE(f.model()->inq_composite_patch(3)->region_contains(QPointF(75, 105)));
}

TEST(ConstraintTools, ACanvasClearedUnderRunningToolsLeavesNothingDangling)
{
    // Each tool in the middle of its work when the canvas destroys every
    // drawable on it: the display objects are cleared after, the tools
    // ended and the interface destroyed without touching what is gone.
    for (const char* tool : {"brush", "subtract", "line", "select"}) {
        // The manager and the canvas live outside the inner block, so both outlast the interface
        // and can still be examined after it is destroyed.
        auto manager = make_manager();
        add_border(manager.get());
        manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
        manager->add_constraint(line_region({{VPoint2D(60, 20), VPoint2D(150, 20), 10, {}}}));
        auto canvas = make_canvas();
        {
            TestInterface interface;
            interface.set_warp_constraint_manager_interface(manager.get());
            interface.initialise_interface();
            interface.set_canvas(canvas.get());
            interface.add_display_objects();
            interface.set_constraint_mode(tool);
            if (std::string(tool) == "select") {
                // The first press selects the region and the second its line, which brings the
                // handles onto the canvas before it is cleared.
                press(interface, QPointF(100, 20));
                press(interface, QPointF(100, 20));  // the line is edited with handles
            } else {
                // The press falls inside the brush region (x and y from 10 to 39), and the move
                // leaves the brush, eraser or line tool with an unfinished gesture.
                press(interface, QPointF(20, 20));
                move(interface, QPointF(30, 30));
            }
            // The canvas is emptied before the interface clears its display objects, so the
            // pointers that the interface and the tools hold to drawables are already stale when
            // the next calls come.
            canvas->remove_all();
            interface.clear_display_objects();
            release(interface, QPointF(30, 30));
            // Whether or not the late release changed the regions, the model and the manager must
            // agree on their number.
            EXPECT_EQ(interface.inq_regions_model()->inq_region_count(), manager->inq_no_constraints()) << tool;
            interface.finalise_interface();
        }
        // Checked after the interface has been destroyed: no part of the shutdown may have put a
        // drawable back.
        EXPECT_TRUE(canvas->inq_draws().empty()) << tool;
    }
}

TEST(ConstraintTools, DraggingTheEndHandleOfASelectedLineEditsItInOneStep)
{
    Fixture f("select");
    auto* line_tool = f.tool<ConstraintModeLine>("line");
    ConstraintCompositePatch* r2 = f.model()->inq_composite_patch(2);
    press(f.interface, QPointF(100, 20));
    press(f.interface, QPointF(100, 20));
    ASSERT_TRUE(line_tool->is_editing());
    ConstraintLinePatch* model_line = r2->inq_line_patch(0);
    // The working copy follows the drag; the model's line waits for the release.
    press(f.interface, QPointF(150, 20));
    move(f.interface, QPointF(180, 60));
    EXPECT_EQ(line_tool->inq_working_line()->inq_end().x, 180.0);
    EXPECT_EQ(model_line->inq_end().x, 150.0);
    release(f.interface, QPointF(180, 60));
    // The release applies the drag in one command, and the region is edited in place: the count
    // stays at 4 and r2 is still the region that holds the line.
    ASSERT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(f.model()->inq_region_count(), 4) << "the edited line meets no other region";
    EXPECT_EQ(r2->inq_line_patch(0)->inq_end().x, 180.0);
    EXPECT_EQ(r2->inq_line_patch(0)->inq_end().y, 60.0);
    // Undoing resets the model's line, and the tool's working copy must follow. Otherwise the
    // handles would stay at (180, 60), and the next press at (150, 20) would miss them.
    f.interface.stack.undo();
    EXPECT_EQ(r2->inq_line_patch(0)->inq_end().x, 150.0);
    EXPECT_EQ(line_tool->inq_working_line()->inq_end().x, 150.0) << "the handles show the undone line at once";
    // Escape returns an unfinished drag to the model's line.
    press(f.interface, QPointF(150, 20));
    move(f.interface, QPointF(120, 100));
    key(f.interface, Qt::Key_Escape);
    // The drag had reached y = 100. Escape brings the working copy back to the model's 20, and no
    // second push is made.
    EXPECT_EQ(line_tool->inq_working_line()->inq_end().y, 20.0);
    EXPECT_EQ(f.interface.pushes, 1);
}

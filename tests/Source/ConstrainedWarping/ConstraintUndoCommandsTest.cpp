// The warp fixer's patch commands on the undo stack: every command and the
// compounds the interface builds take the manager's stored form from S0 to
// S1 on redo, back to S0 byte for byte on undo and to S1 again on redo.
// The compounds that address several targets by index run from the
// highest index down, so each command still names what was selected.
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"
#include "Source/ConstrainedWarping/CommandMergeRegions.h"
#include "Source/ConstrainedWarping/CommandRemoveBrushPatch.h"
#include "Source/ConstrainedWarping/CommandRemoveLinePatch.h"
#include "Source/ConstrainedWarping/CommandRemoveRegion.h"
#include "Source/ConstrainedWarping/CommandSplitRegion.h"
#include "Source/ConstrainedWarping/CommandUpdateBrushPatch.h"
#include "Source/ConstrainedWarping/CommandUpdateLinePatch.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceWrappingCommand.h"
#include "Source/Services/ZQCompoundUndoCommand.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace warpfixertest;
using HLXVisionLib::VCharCompressedArray;

namespace {

// Border (0); brushed box (1); three lines (2); two separate brushed boxes
// and a line (3); brushed box (4); one line with a gap (5).
struct Scene
{
    // The order of the add_constraint calls fixes the indices the cases use: the border takes 0
    // and the five regions after it 1 to 5, which makes six in all.
    Scene()
    {
        manager = make_manager();
        add_border(manager.get());
        manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
        manager->add_constraint(line_region({{VPoint2D(60, 20), VPoint2D(150, 20), 10, {}},
                                             {VPoint2D(60, 50), VPoint2D(150, 50), 12, {}},
                                             {VPoint2D(60, 80), VPoint2D(150, 80), 14, {}}}));
        // The first box covers x 10 to 29 and the second, added below, x 50 to 69, so a gap of 20
        // columns keeps them two separate pieces.
        cv::Rect a(10, 100, 20, 20);
        auto r3 = line_region({{VPoint2D(40, 140), VPoint2D(90, 140), 10, {}}}, &a);
        r3->inq_composite_patch()->add_brushed_region(rect_mask(cv::Rect(50, 100, 20, 20)));
        // The second box goes onto the composite patch directly, so the region is processed again
        // before the manager receives it.
        r3->process_composite_patch(true);
        manager->add_constraint(r3);
        manager->add_constraint(brush_region(cv::Rect(120, 100, 40, 30)));
        manager->add_constraint(line_region({{VPoint2D(170, 10), VPoint2D(170, 140), 10, {{40, 60}}}}));
        interface.set_warp_constraint_manager_interface(manager.get());
        interface.initialise_interface();
    }
    // The body of the destructor runs before any member is destroyed, so the interface is
    // finalised while the manager it points to still exists.
    ~Scene() { interface.finalise_interface(); }
    ConstrainedRegionsModel* model() { return interface.inq_regions_model(); }
    ConstraintCompositePatch* composite(int i) { return model()->inq_composite_patch(i); }

    // Declared before the interface because members are destroyed in reverse order: the interface
    // holds a raw pointer to the manager and has to go first.
    std::unique_ptr<warptest::RecordingConstraintInterface> manager;
    TestInterface interface;
};

struct UndoCase
{
    const char* name;
    // Builds the command against a scene in its first state, without running it. The indices
    // inside must therefore be valid for the six regions of a new Scene.
    std::function<QUndoCommand*(Scene&)> make;
    // The region count after the redo.
    int count_after;
};

}  // namespace

TEST(ConstraintUndoCommands, EveryCommandRedoesAndUndoesTheStoredFormByteForByte)
{
    // Each count starts from the scene's 6. A patch given no region makes a new one (7), a brush
    // over regions 1 and 4 turns two into one (5), and merging three leaves 4. Splitting region 3
    // replaces it with two boxes and a line, 6 - 1 + 3 = 8. Removing the last patch of a region
    // takes the region away too (5), while removing one beside others keeps it (6).
    const std::vector<UndoCase> cases = {
        {"add brush, no region", [](Scene& s) { return new CommandAddBrushPatch(&s.interface, {}, rect_mask(cv::Rect(80, 110, 20, 20))); }, 7},
        {"add brush over 1 and 4", [](Scene& s) { return new CommandAddBrushPatch(&s.interface, {4, 1}, rect_mask(cv::Rect(30, 30, 100, 80))); }, 5},
        {"add line, no region", [](Scene& s) {
             return new CommandAddLinePatch(&s.interface, {}, new ConstraintLinePatch(VPoint2D(100, 120), VPoint2D(140, 140), 10, {}));
         }, 7},
        {"add line over 2", [](Scene& s) {
             return new CommandAddLinePatch(&s.interface, {2}, new ConstraintLinePatch(VPoint2D(100, 10), VPoint2D(100, 90), 10, {{20, 30}}));
         }, 6},
        {"merge 1, 3, 5", [](Scene& s) { return new CommandMergeRegions(&s.interface, {5, 1, 3}); }, 4},
        {"remove region 2", [](Scene& s) { return new CommandRemoveRegion(&s.interface, 2); }, 5},
        {"remove the only brush of 1", [](Scene& s) { return new CommandRemoveBrushPatch(&s.interface, 1); }, 5},
        {"remove the brush of 3 beside its line", [](Scene& s) { return new CommandRemoveBrushPatch(&s.interface, 3); }, 6},
        {"remove the only line of 5", [](Scene& s) { return new CommandRemoveLinePatch(&s.interface, 5, 0); }, 5},
        {"remove line 1 of 2", [](Scene& s) { return new CommandRemoveLinePatch(&s.interface, 2, 1); }, 6},
        {"split 3", [](Scene& s) { return new CommandSplitRegion(&s.interface, 3); }, 8},
        {"update the brush of 4", [](Scene& s) { return new CommandUpdateBrushPatch(&s.interface, 4, rect_mask(cv::Rect(125, 105, 10, 10))); }, 6},
        {"update line 2 of 2", [](Scene& s) {
             // The edited patch lives only until the lambda returns, and the command first runs
             // later, in push_wrapped_command. The case therefore relies on nothing reading this
             // pointer after the constructor.
             ConstraintLinePatch edited(VPoint2D(60, 85), VPoint2D(140, 95), 20, {{10, 20}});
             return new CommandUpdateLinePatch(&s.interface, 2, 2, &edited);
         }, 6},
        {"compound: update then merge", [](Scene& s) {
             ConstraintLinePatch edited(VPoint2D(60, 85), VPoint2D(140, 95), 20, {});
             // Both commands are built before either runs, so the merge's indices are chosen
             // before the update has happened. They still fit, because updating a line leaves the
             // number and order of regions alone; merging 4 into 2 then gives 6 - 1 = 5.
             return new ZQCompoundUndoCommand({new CommandUpdateLinePatch(&s.interface, 2, 2, &edited),
                                               new CommandMergeRegions(&s.interface, {4, 2})});
         }, 5},
        {"compound: brush removals from the top", [](Scene& s) {
             // Removing region 4 moves only old 5 down, so 3 and 1 still name what they did. From
             // the bottom up, removing 1 first would turn old 3 into 2 and old 4 into 3. Region 3
             // keeps its line and stays, so two regions go and 4 are left.
             return new ZQCompoundUndoCommand({new CommandRemoveBrushPatch(&s.interface, 4), new CommandRemoveBrushPatch(&s.interface, 3),
                                               new CommandRemoveBrushPatch(&s.interface, 1)});
         }, 4},
    };
    for (const UndoCase& c : cases) {
        // A new scene for each case keeps the indices independent of what earlier cases did.
        Scene s;
        const std::string s0 = stored(*s.manager);
        // Pushing onto the stack also performs the first redo, so the form read next is already
        // S1.
        s.interface.push_wrapped_command(c.make(s));
        const std::string s1 = stored(*s.manager);
        // Without this check a command that does nothing would pass the comparisons of the stored
        // forms that follow.
        EXPECT_NE(s1, s0) << c.name;
        EXPECT_EQ(s.model()->inq_region_count(), c.count_after) << c.name;
        s.interface.stack.undo();
        EXPECT_EQ(stored(*s.manager), s0) << c.name << ": undo";
        EXPECT_EQ(s.model()->inq_region_count(), 6) << c.name;
        // The second redo starts from what undo rebuilt, not from the objects of the first run, so
        // state used up or left stale by the first pass shows here.
        s.interface.stack.redo();
        EXPECT_EQ(stored(*s.manager), s1) << c.name << ": redo";
        // Undoing once more shows that the second redo left the command's saved state fit for
        // another undo.
        s.interface.stack.undo();
        EXPECT_EQ(stored(*s.manager), s0) << c.name << ": second undo";
    }
}

TEST(ConstraintUndoCommands, AStrokeOverTwoRegionsMergesThemAtTheEnd)
{
    Scene s;
    // Both masks are copied by value before the push, since the merge takes regions 1 and 4 out of
    // their places.
    const VCharCompressedArray r1 = s.composite(1)->inq_region();
    const VCharCompressedArray r4 = s.composite(4)->inq_region();
    // The stroke covers x 30 to 129 and y 30 to 109, so it overlaps box 1 in its lower right
    // corner and box 4 in its upper left. It also crosses lines of region 2 and a box of region 3,
    // but those are not in the index list and stay separate: 6 - 2 + 1 = 5.
    s.interface.push_wrapped_command(new CommandAddBrushPatch(&s.interface, {1, 4}, rect_mask(cv::Rect(30, 30, 100, 80))));
    ASSERT_EQ(s.model()->inq_region_count(), 5);
    // The merged region is last and holds both boxes and the stroke.
    const ConstraintCompositePatch* merged = s.composite(4);
    // Each point lies in one source only: (15, 15) in box 1, (150, 120) in box 4 and (80, 60) in
    // the stroke. Losing any of the three parts fails its own point.
    for (QPointF p : {QPointF(15, 15), QPointF(150, 120), QPointF(80, 60)})
        EXPECT_TRUE(merged->region_contains(p)) << p.x() << "," << p.y();
    // The undo has to put the two regions back at indices 1 and 4, not just anywhere in the list.
    s.interface.stack.undo();
    EXPECT_EQ(s.composite(1)->inq_region(), r1);
    EXPECT_EQ(s.composite(4)->inq_region(), r4);
}

TEST(ConstraintUndoCommands, DeletingThreeLinesOfOneRegionRemovesExactlyThose)
{
    Scene s;
    // A fourth line, so that the region stays with the one left unselected.
    s.composite(2)->add_line_patch(new ConstraintLinePatch(VPoint2D(60, 110), VPoint2D(150, 110), 16, {}));
    s.manager->process_composite_patch(2);
    for (int j : {0, 1, 3})
        s.composite(2)->inq_line_patch(j)->set_selected(true);
    // Taken after the fourth line was added, so undo has to return to four lines and not to the
    // scene's three.
    const std::string s0 = stored(*s.manager);
    s.interface.delete_selected_patches();
    ASSERT_EQ(s.composite(2)->inq_line_patch_count(), 1);
    EXPECT_EQ(s.composite(2)->inq_line_patch(0)->inq_width(), 14) << "the unselected line stays";
    // A single undo brings back all three lines, so the deletion has to be one step on the stack.
    s.interface.stack.undo();
    EXPECT_EQ(stored(*s.manager), s0);
    ASSERT_EQ(s.composite(2)->inq_line_patch_count(), 4);
    // The widths differ from line to line, so comparing them in order shows that each line is back
    // at its own index.
    const double widths[] = {10, 12, 14, 16};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(s.composite(2)->inq_line_patch(j)->inq_width(), widths[j]);
}

TEST(ConstraintUndoCommands, DeletingAWholeRegionAndSplittingThreeRegionsNameTheirTargets)
{
    Scene s;
    // Whole region 1 selected, and a line of 5: one region removal, and
    // the region of the only line goes too.
    s.composite(1)->set_selected(true);
    s.composite(1)->inq_brush_patch()->set_selected(true);
    s.composite(5)->inq_line_patch(0)->set_selected(true);
    const std::string s0 = stored(*s.manager);
    s.interface.delete_selected_patches();
    // Regions 1 and 5 are gone, which leaves the border and regions 2, 3 and 4.
    EXPECT_EQ(s.model()->inq_region_count(), 4);
    // One step of two removals, from the top: line 0 of 5, then region 1
    // as a whole (its selected brush patch is not removed on its own).
    const auto* wrapper = dynamic_cast<const ConstrainedWarpingInterfaceWrappingCommand*>(
        s.interface.stack.command(s.interface.stack.index() - 1));
    ASSERT_NE(wrapper, nullptr);
    const auto* compound = dynamic_cast<const ZQCompoundUndoCommand*>(wrapper->inq_wrapped_command());
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->inq_command_count(), 2);
    EXPECT_NE(dynamic_cast<const CommandRemoveLinePatch*>(compound->inq_command(0)), nullptr);
    EXPECT_NE(dynamic_cast<const CommandRemoveRegion*>(compound->inq_command(1)), nullptr);
    s.interface.stack.undo();
    EXPECT_EQ(stored(*s.manager), s0);
    s.model()->deselect_all();

    // Three regions of two separate boxes each, between unselected ones.
    Scene t;
    // The inserts land at 2, 4 and 6, each counted with the earlier ones already in place. The
    // list becomes border, 1, new, 2, new, 3, new, 4, 5, so the scene's own regions now sit at 0,
    // 1, 3, 5, 7 and 8.
    for (int k = 0; k < 3; ++k) {
        auto r = brush_region(cv::Rect(5 + 60 * k, 5, 20, 20));
        r->inq_composite_patch()->add_brushed_region(rect_mask(cv::Rect(5 + 60 * k, 60, 20, 20)));
        r->process_composite_patch(true);
        t.model()->insert_region(2 + 2 * k, r);
    }
    ASSERT_EQ(t.model()->inq_region_count(), 9);
    t.model()->set_selected_indices({2, 4, 6});
    const std::vector<VCharCompressedArray> kept = {t.composite(1)->inq_region(), t.composite(3)->inq_region(),
                                                    t.composite(5)->inq_region(), t.composite(7)->inq_region(),
                                                    t.composite(8)->inq_region()};
    const std::string t0 = stored(*t.manager);
    t.interface.split_selected_composite_patches();
    // Three regions are replaced by two pieces each: 9 - 3 + 6 = 12. The unselected ones close up
    // to indices 1 to 5 behind the border, and the six pieces follow at 6 to 11.
    ASSERT_EQ(t.model()->inq_region_count(), 12);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.composite(1 + i)->inq_region(), kept[static_cast<size_t>(i)]) << "unselected region " << i;
    for (int i = 6; i < 12; ++i) {
        EXPECT_TRUE(t.composite(i)->is_selected());
        EXPECT_TRUE(t.composite(i)->has_brush_patch());
        const HLXVisionLib::VRect box = t.composite(i)->inq_bounding_box();
        EXPECT_LE(box.width, 22) << "one box a piece";
    }
    t.interface.stack.undo();
    EXPECT_EQ(stored(*t.manager), t0);
    t.interface.stack.redo();
    EXPECT_EQ(t.model()->inq_region_count(), 12);
}

TEST(ConstraintUndoCommands, AnEraserEmptyingThreeRegionsRemovesThoseThree)
{
    Scene s;
    auto extra = brush_region(cv::Rect(80, 110, 20, 20));
    s.model()->insert_region(2, extra);
    // Regions 1, 2 and 5 hold only a brush; 3 and 6 hold lines.
    const std::vector<VCharCompressedArray> survivors = {s.composite(3)->inq_region(), s.composite(4)->inq_region(),
                                                         s.composite(6)->inq_region()};
    const std::string s0 = stored(*s.manager);
    VCharCompressedArray nothing(HLXVisionLib::VRect(kW, kH));
    // Covers x 10 to 19, the left half of the box at x 10 to 29, and nothing of the box at x 50.
    const VCharCompressedArray half = rect_mask(cv::Rect(10, 100, 10, 20));
    // Masks pair with indices by position, so 4 receives the half box and 1, 2 and 5 the empty
    // mask. The inserted region has moved the two-box region from 3 to 4 and the last brushed box
    // from 4 to 5.
    s.interface.update_brush_patches({1, 2, 4, 5}, {nothing, nothing, half, nothing});
    // Seven regions less the three emptied ones leave 4: old 3, 4 and 6 are now 1, 2 and 3.
    ASSERT_EQ(s.model()->inq_region_count(), 4);
    EXPECT_EQ(s.composite(1)->inq_region(), survivors[0]);
    // Region 4 (now 2) keeps the left half of its first box only.
    const ConstraintBrushPatch* brush = s.composite(2)->inq_brush_patch();
    // The three points lie in the kept half, in the erased half of the same box, and in the second
    // box, which the new mask drops entirely.
    EXPECT_TRUE(brush->region_contains(QPointF(15, 110)));
    EXPECT_FALSE(brush->region_contains(QPointF(25, 110)));
    EXPECT_FALSE(brush->region_contains(QPointF(55, 110)));
    EXPECT_EQ(s.composite(3)->inq_region(), survivors[2]);
    s.interface.stack.undo();
    EXPECT_EQ(stored(*s.manager), s0);
    // Nothing erased: the empty compound is still one step.
    const int before = s.interface.pushes;
    s.interface.update_brush_patches({}, {});
    // The undo above already restored the stored form, so this step may add to the push count but
    // must not change the regions.
    EXPECT_EQ(s.interface.pushes, before + 1);
    EXPECT_EQ(stored(*s.manager), s0);
}

// The undoable right-mode change: what it records, the view it returns to
// on undo and the one it heads for on redo, and merging.
#include "Source/Modes/CommandChangeMode.h"

#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

// Its id of 5 differs from the 27 that CommandChangeMode reports. QUndoStack offers a merge only
// to commands with equal ids, so the refusal has to be tested by calling mergeWith directly.
class OtherCommand : public QUndoCommand
{
public:
    int id() const override { return 5; }
};

// Compares the four edges rather than centre and size, each within 1e-6, so rounding in the view
// arithmetic does not fail a test.
bool near(const VRect& a, const VRect& b)
{
    return std::abs(a.inq_min_x() - b.inq_min_x()) < 1e-6 && std::abs(a.inq_max_x() - b.inq_max_x()) < 1e-6 &&
           std::abs(a.inq_min_y() - b.inq_min_y()) < 1e-6 && std::abs(a.inq_max_y() - b.inq_max_y()) < 1e-6;
}

}  // namespace

TEST(CommandChangeModeTest, RecordsAndRestoresModeAndView)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(800, 600);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
    f.main->new_canvas_image(items->right, VRect());
    KYBodyCanvasViewManager* views = f.main->inq_view_manager();

    // EDIT_SHAPE was last left with a view of its own.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(300, 200), 200, 150, 0.0));
    // Read back while EDIT_SHAPE is still active. Leaving the mode on the next step is what makes
    // it remember this view, and the redo must later head for it.
    const VRect shape_view = views->inq_view_bounds();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(500, 300), 400, 300, 0.0));
    const VRect tools_view = views->inq_view_bounds();

    // Built while EDIT_TOOLS is still the active mode, because the old handle and the old view are
    // checked against that state before anything is pushed.
    auto* command = new CommandChangeMode(f.main->inq_right_mode(), QStringLiteral("EDIT_SHAPE"));
    EXPECT_EQ(command->id(), 27);
    EXPECT_EQ(command->inq_old_handle(), QStringLiteral("EDIT_TOOLS"));
    EXPECT_EQ(command->inq_new_handle(), QStringLiteral("EDIT_SHAPE"));
    EXPECT_TRUE(near(command->inq_old_view_rect(), tools_view));
    // QUndoStack::push runs redo at once and takes ownership, so the mode has changed when it
    // returns and the pointer stays readable while the stack holds the command.
    f.main->inq_undo_stack()->push(command);
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SHAPE"));
    EXPECT_TRUE(near(command->inq_new_view_rect(), shape_view));
    // The view heads there in 250 ms; at its end it shows the shape view.
    if (views->inq_animation_pending())
        views->trigger_animation();
    EXPECT_EQ(views->inq_time_line().duration(), 250);
    views->animate_view_tick(1.0);
    EXPECT_TRUE(near(views->inq_view_bounds(), shape_view));

    // No tick is driven after undo, so the old view has to be in place as soon as undo returns.
    f.main->inq_undo_stack()->undo();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_TOOLS"));
    EXPECT_TRUE(near(views->inq_view_bounds(), tools_view));
}

TEST(CommandChangeModeTest, MergesOnlyModeChanges)
{
    MainFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), false));
    // Neither command is pushed, so EDIT_SHAPE stays active and both record it as their old mode.
    CommandChangeMode first(f.main->inq_right_mode(), QStringLiteral("EDIT_TOOLS"));
    CommandChangeMode second(f.main->inq_right_mode(), QStringLiteral("EDIT_SKIN"));
    OtherCommand other;
    EXPECT_FALSE(first.mergeWith(&other));
    // A refused merge must leave the command's own target as it was.
    EXPECT_EQ(first.inq_new_handle(), QStringLiteral("EDIT_TOOLS"));
    EXPECT_TRUE(first.mergeWith(&second));
    // Merging takes the later target and keeps the earlier origin: SHAPE to TOOLS followed by a
    // change to SKIN becomes SHAPE to SKIN, and one undo goes back to SHAPE.
    EXPECT_EQ(first.inq_new_handle(), QStringLiteral("EDIT_SKIN"));
    EXPECT_EQ(first.inq_old_handle(), QStringLiteral("EDIT_SHAPE"));
}

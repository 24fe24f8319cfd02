// The application's warp-fixer controller: patch commands land on the main
// undo stack in the application's wrapping step, and QML's region lookups
// answer for valid indices only, following the manager's regions.
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"

#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceWrappingCommand.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <QUndoStack>

#include <gtest/gtest.h>

using namespace warpfixertest;

namespace {

// Keeps a running balance: redo adds one and undo takes one away, so the counter is 1 while the
// command is in effect and 0 while it is not. A redo run twice would show as 2.
struct CountingCommand : QUndoCommand
{
    explicit CountingCommand(int* runs) : runs(runs) {}
    void redo() override { ++*runs; }
    void undo() override { --*runs; }
    // Not owned. The stack may still hold the command after the test's counter is gone, so a
    // destructor added here must not use it.
    int* runs;
};

}  // namespace

TEST(KYBodyConstrainedWarpingInterface, PatchCommandsGoWrappedOntoTheMainStack)
{
    modetest::MainFixture f;
    KYBodyConstrainedWarpingInterface interface(nullptr, f.main.get());
    KYBodyModeEditConstraintsMarkup markup(f.main.get(), &interface);
    interface.set_markup_mode(&markup);
    // Positions are taken relative to the present count, so the test does not depend on the stack
    // starting empty.
    const int base = f.main->inq_undo_stack()->count();
    int runs = 0;
    interface.push_wrapped_command(new CountingCommand(&runs));
    // Stops the test if nothing was pushed, since command(base) would then have no command to
    // return.
    ASSERT_EQ(f.main->inq_undo_stack()->count(), base + 1);
    // Pushing performs the first redo, and the wrapping must pass it on exactly once.
    EXPECT_EQ(runs, 1);
    EXPECT_NE(dynamic_cast<const KYBodyConstrainedWarpingInterfaceWrappingCommand*>(
                  f.main->inq_undo_stack()->command(base)),
              nullptr);
    f.main->inq_undo_stack()->undo();
    EXPECT_EQ(runs, 0);
    f.main->inq_undo_stack()->redo();
    EXPECT_EQ(runs, 1);
}

TEST(KYBodyConstrainedWarpingInterface, RegionLookupsForQml)
{
    modetest::MainFixture f;
    KYBodyConstrainedWarpingInterface interface(nullptr, f.main.get());
    // Asked before any manager is set, when there is no region to look up.
    EXPECT_EQ(interface.inq_region(0), nullptr);
    auto manager = make_manager();
    manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
    manager->add_constraint(brush_region(cv::Rect(60, 60, 30, 30)));
    interface.set_warp_constraint_manager_interface(manager.get());
    EXPECT_EQ(interface.inq_region(-1), nullptr);
    // With two regions the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(interface.inq_region(2), nullptr);

    auto* first = qobject_cast<DrawConstraintRegion*>(interface.inq_region(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &interface);
    EXPECT_EQ(first->inq_constraint(), manager->inq_constraint(1));
    // Asking again gives the same object, so a lookup does not build a new drawing while the
    // region stays the same.
    EXPECT_EQ(interface.inq_region(1), first);

    // The manager's region at the index replaced: a new drawing of it.
    manager->remove_constraint(1);
    // The new region takes index 1 again and the count is back at 2. Neither the index nor the
    // count reveals the change; only comparing the constraint itself does.
    manager->add_constraint(brush_region(cv::Rect(100, 20, 40, 40)));
    auto* second = qobject_cast<DrawConstraintRegion*>(interface.inq_region(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->inq_constraint(), manager->inq_constraint(1));
    EXPECT_EQ(second->inq_constraint_type(), QStringLiteral("Translation"));

    // Nothing has been selected in this test, so setting a type for the selection has to leave
    // region 1 as it was.
    interface.set_selection_constraint_type(QStringLiteral("Rigid"));
    EXPECT_EQ(manager->inq_constraint(1)->inq_transformation_type().to_std_string(), "Translation");
}

// The warp fixer's section commands: switching every constraint off and on
// through the image warper's empty manager, and the undoable automatic
// threshold with its slider mapping, merging and no-op repeats.
#include "Source/ConstrainedWarping/CommandConstraintsSectionOnOff.h"
#include "Source/ConstrainedWarping/CommandConstraintsSetAutoConstraintThreshold.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/ConstrainedWarping/WarpFixerMainSupport.h"

#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

using Markup = KYBodyModeEditConstraintsMarkup;

// Slider value 0 maps to the special threshold 10000; the other values checked follow (1 - v) /
// 10, so a higher slider value gives a smaller threshold.
TEST(ConstraintSectionCommands, ThresholdSliderMapping)
{
    // Expected single-precision values (numpy): python3 -c "import numpy as np;
    // print(repr(float(np.float32(0.05))), repr(float(np.float32((1-0.3)/10))))"
    EXPECT_EQ(Markup::inq_transform_constraint_threshold_value(0.0), 10000.0);
    // The result is rounded to single precision and widened again, which is why the comparison is
    // exact and the plain double 0.05 must differ.
    EXPECT_EQ(Markup::inq_transform_constraint_threshold_value(0.5), 0.05000000074505806);
    EXPECT_EQ(Markup::inq_transform_constraint_threshold_value(0.3), 0.07000000029802322);
    EXPECT_NE(Markup::inq_transform_constraint_threshold_value(0.5), 0.05);
    EXPECT_EQ(Markup::inq_normalised_constraint_threshold_value(10000.0), 0.0);
    EXPECT_NEAR(Markup::inq_normalised_constraint_threshold_value(0.05), 0.5, 1e-12);
    // Going back multiplies the rounding error by ten, so the round trip is compared with a
    // tolerance instead of exactly.
    EXPECT_NEAR(Markup::inq_normalised_constraint_threshold_value(
                    Markup::inq_transform_constraint_threshold_value(0.8)),
                0.8, 1e-6);
}

TEST(ConstraintSectionCommands, ThresholdIsUndoableReachesTheManagerAndMerges)
{
    modetest::MainFixture f;
    warpfixertest::open_person_picture(f);
    Markup markup(f.main.get());
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = markup.inq_warp_constraint_manager_interface();
    ASSERT_NE(constraints, nullptr);
    const double initial = constraints->inq_automatic_constraint_threshold();
    QUndoStack* stack = f.main->inq_undo_stack();
    // Counts are taken relative to this base, so commands already on the stack do not matter.
    const int base = stack->count();

    // The flag is cleared so that a true value below must come from the threshold change.
    f.main->inq_session()->set_modified(false);
    markup.set_auto_constraint_threshold(0.5);
    EXPECT_EQ(stack->count(), base + 1);
    EXPECT_TRUE(f.main->inq_session()->inq_modified());
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), 0.05000000074505806);

    // The same value again is no change.
    markup.set_auto_constraint_threshold(0.5);
    EXPECT_EQ(stack->count(), base + 1);

    // A second change merges into the first step.
    markup.set_auto_constraint_threshold(0.3);
    EXPECT_EQ(stack->count(), base + 1);
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), 0.07000000029802322);
    // One undo crosses both changes, 0.5 and 0.3, back to the threshold from before the first.
    // Redo then goes straight to the last value, so a merged step must keep the oldest old value
    // and the newest new one.
    stack->undo();
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), initial);
    stack->redo();
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), 0.07000000029802322);

    // Bad slider values and no picture change nothing.
    markup.set_auto_constraint_threshold(std::nan(""));
    EXPECT_EQ(stack->count(), base + 1);
    // With no picture open, both the setter and the direct command call must return without
    // pushing.
    modetest::MainFixture empty;
    Markup lone(empty.main.get());
    lone.set_auto_constraint_threshold(0.5);
    lone.apply_command(0.2);
    EXPECT_EQ(empty.main->inq_undo_stack()->count(), 0);
}

TEST(ConstraintSectionCommands, SectionOffUsesTheEmptyManagerAndUndoRestoresIt)
{
    modetest::MainFixture f;
    warpfixertest::open_person_picture(f);
    KYBodyModeEditConstraints mode(f.main.get());
    BodySculpting::ImageWarper* warper = f.main->inq_image_manipulator()->inq_image_warper();
    ASSERT_NE(warper, nullptr);
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = warper->inq_warp_constraint_manager_interface();
    ASSERT_NE(constraints, nullptr);
    ASSERT_FALSE(constraints->inq_use_null());
    QSignalSpy section(f.main->inq_signals(), &KYBodySignals::setSectionOn);

    f.main->inq_session()->set_modified(false);
    // Building the command already marks the session as modified: the check comes before redo has
    // run.
    CommandConstraintsSectionOnOff off(&mode, false);
    EXPECT_TRUE(f.main->inq_session()->inq_modified());
    EXPECT_EQ(off.id(), 28);
    // The command is run by hand instead of through the undo stack, so redo and undo can be
    // checked one at a time.
    off.redo();
    // The warper is asked for its manager again after each switch; the pointer fetched earlier is
    // not relied on.
    EXPECT_TRUE(warper->inq_warp_constraint_manager_interface()->inq_use_null());
    EXPECT_FALSE(mode.inq_section_on());
    ASSERT_GE(section.count(), 1);
    // The signal carries the section's name and its new state. Only the last emission is read, so
    // extra ones do no harm.
    EXPECT_EQ(section.last().at(0).toString(), QStringLiteral("constraints"));
    EXPECT_FALSE(section.last().at(1).toBool());
    off.undo();
    EXPECT_FALSE(warper->inq_warp_constraint_manager_interface()->inq_use_null());
    EXPECT_TRUE(mode.inq_section_on());
    EXPECT_TRUE(section.last().at(1).toBool());

    CommandConstraintsSectionOnOff again(&mode, false);
    // QUndoStack offers a merge to neighbouring commands with equal ids. Refusing it keeps each
    // switch a separate undo step.
    EXPECT_FALSE(again.mergeWith(&off));

    // The QML echo while the mode is busy pushes nothing; the flag follows.
    const int before = f.main->inq_undo_stack()->count();
    ASSERT_TRUE(mode.inq_busy());
    mode.set_section_on_from_qml(false);
    EXPECT_EQ(f.main->inq_undo_stack()->count(), before);
    EXPECT_FALSE(mode.inq_section_on());
}

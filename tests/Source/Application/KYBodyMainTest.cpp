// The main controller: its mode table, the three mode switches and their
// failure cases, the undoable right-mode switch with the undo and redo
// states it reports, the markup stages, mode initialisation, the edit
// modes' animation switch, the QML lookups and an orderly tear-down.
#include "Source/Application/KYBodyMain.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyFileDragDrop.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <string>
#include <utility>
#include <vector>

using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

// The cast turns a negative index into a huge one, so at() throws for it just as it does for an
// index past the end.
KYBodyModeBase* mode_at(KYBodyMain& main, int index)
{
    return main.inq_modes().at(static_cast<size_t>(index));
}

// The (can undo, can redo) pairs the hub reported, in order.
struct UndoRedoLog : QObject
{
    std::vector<std::pair<bool, bool>> states;
    // The log itself is the context object of the connection, so the connection ends with the log
    // and the lambda cannot run on a destroyed vector. Build it after the controller and before
    // the switches it should record.
    explicit UndoRedoLog(KYBodyMain& main)
    {
        QObject::connect(main.inq_signals(), &KYBodySignals::updateUndoRedo, this,
                         [this](bool u, bool r) { states.emplace_back(u, r); });
    }
};

}  // namespace

TEST(KYBodyMainTest, ModeTableHasItsOrderHandlesKindsAndClasses)
{
    // The kind is the integer value of inq_image_type(): 0 for the navigator, 1 for the left and 2
    // for the right image. A handle identifies a mode only together with its kind, since "NULL"
    // stands in the table three times.
    struct Row
    {
        const char* class_name;
        const char* handle;
        int kind;
        bool grey;  // the picture is shown dimmed
    };
    // The row number is the mode's index in inq_modes(). Other tests rely on it through mode_at():
    // 0, 1 and 2 are the null modes and 10 is EDIT_VIEW, so a row inserted higher up moves those
    // numbers too.
    const Row table[] = {
        {"KYBodyModeNull", "NULL", 0, false},
        {"KYBodyModeNull", "NULL", 1, false},
        {"KYBodyModeNull", "NULL", 2, false},
        {"KYBodyModeMarkupFace", "MARKUP_FACE", 2, true},
        {"KYBodyModeNavigator", "NAVIGATOR", 0, false},
        {"KYBodyModeMarkupOcclusionSingle", "MARKUP_OCCLUSIONS_SINGLE", 2, true},
        {"KYBodyModeMarkupView", "MARKUP_VIEW", 2, false},
        {"KYBodyModeMarkupAdjustCurve", "MARKUP_ADJUST_CURVE", 2, true},
        {"KYBodyModeMarkupViewMaybeAdjust", "MARKUP_VIEW_MAYBE_ADJUST", 2, true},
        {"KYBodyModeMarkupSkeleton", "MARKUP_SKELETON", 2, true},
        {"KYBodyModeEditView", "EDIT_VIEW", 1, false},
        {"KYBodyModeEditShape", "EDIT_SHAPE", 2, false},
        {"KYBodyModeEditTools", "EDIT_TOOLS", 2, false},
        {"KYBodyModeEditFace", "EDIT_FACE", 2, false},
        {"KYBodyModeEditSkin", "EDIT_SKIN", 2, false},
        {"KYBodyModeEditPicture", "EDIT_PICTURE", 2, false},
        {"KYBodyModeEditConstraints", "EDIT_CONSTRAINTS", 2, false},
    };
    MainFixture f;
    // This must stop the test on a mismatch, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(f.main->inq_modes().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        KYBodyModeBase* mode = mode_at(*f.main, static_cast<int>(i));
        SCOPED_TRACE(i);
        EXPECT_STREQ(mode->metaObject()->className(), table[i].class_name);
        EXPECT_EQ(mode->inq_handle(), QString::fromLatin1(table[i].handle));
        EXPECT_EQ(int(mode->inq_image_type()), table[i].kind);
        EXPECT_EQ(mode->inq_greyscale(), table[i].grey);
        // The controller is the QObject parent, so it owns the modes and deletes them with itself.
        // The count of children at the end of this test depends on that.
        EXPECT_EQ(mode->parent(), f.main.get());
        EXPECT_EQ(mode->inq_main(), f.main.get());
        EXPECT_EQ(mode->inq_session(), f.main->inq_session());
    }
    EXPECT_EQ(f.main->inq_right_mode(), nullptr);
    EXPECT_EQ(f.main->inq_left_mode(), nullptr);
    EXPECT_EQ(f.main->inq_navigator_mode(), nullptr);
    EXPECT_EQ(f.main->inq_undo_stack()->undoLimit(), 10);

    // Made again, the table is replaced, not doubled.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), false));
    // A right mode is current at this moment on purpose: its object is about to be replaced, so
    // the controller has to forget it, or inq_right_mode() would point to a deleted mode.
    f.main->create_modes();
    EXPECT_EQ(f.main->inq_modes().size(), std::size(table));
    EXPECT_EQ(f.main->inq_right_mode(), nullptr);
    // Counting the children shows that the old modes were deleted and not just dropped from the
    // list, which would give 34 here instead of 17. Direct children only, because a right mode
    // entered earlier owns a left mode of its own.
    EXPECT_EQ(f.main->findChildren<KYBodyModeBase*>(QString(), Qt::FindDirectChildrenOnly).size(), int(std::size(table)));
}

TEST(KYBodyMainTest, NullModesAreFoundByNameAndKind)
{
    MainFixture f;
    // By name alone, the first of the three null modes is returned, the navigator's. The switches
    // below also look at the kind and so reach index 1 for the left and 2 for the right.
    EXPECT_EQ(f.main->inq_mode(QStringLiteral("NULL")), mode_at(*f.main, 0));
    EXPECT_EQ(f.main->inq_mode(QStringLiteral("EDIT_VIEW")), mode_at(*f.main, 10));
    EXPECT_EQ(f.main->inq_mode(QStringLiteral("NO_SUCH_MODE")), nullptr);

    ASSERT_TRUE(f.main->goto_left_mode(QStringLiteral("NULL")));
    EXPECT_EQ(f.main->inq_left_mode(), mode_at(*f.main, 1));
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("NULL"), true));
    EXPECT_EQ(f.main->inq_right_mode(), mode_at(*f.main, 2));
    // The right null mode brings its own left null mode, which is current
    // now: the left switch to "NULL" changes nothing.
    EXPECT_EQ(f.main->inq_left_mode(), mode_at(*f.main, 2)->inq_associated_left_mode());
    EXPECT_FALSE(f.main->goto_left_mode(QStringLiteral("NULL")));
    ASSERT_TRUE(f.main->goto_navigator_mode(QStringLiteral("NULL")));
    EXPECT_EQ(f.main->inq_navigator_mode(), mode_at(*f.main, 0));
    // No canvas items are connected in this test, so the null mode counts as ready to draw without
    // a canvas.
    EXPECT_TRUE(f.main->inq_navigator_mode()->inq_ready_to_draw());

    // A name of another kind only is no mode of this kind.
    EXPECT_FALSE(f.main->goto_left_mode(QStringLiteral("EDIT_SHAPE")));
    EXPECT_FALSE(f.main->goto_navigator_mode(QStringLiteral("EDIT_VIEW")));
}

TEST(KYBodyMainTest, RightSwitchToAnUnknownHandleEndsNothing)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true));
    KYBodyModeBase* face = f.main->inq_right_mode();
    KYBodyModeBase* left = f.main->inq_left_mode();
    // A mode gives up its canvas when it ends, so a canvas held now and still held after the
    // refused switches shows that the mode went on undisturbed.
    ASSERT_NE(face->inq_canvas(), nullptr);
    auto ending = modetest::spy(face, &KYBodyModeBase::modeEnding);

    // Two of these names do exist, but as a left and a navigator mode. For a right switch they are
    // as unknown as the first one, and each attempt is refused with one warning that contains the
    // name.
    for (const char* name : {"NO_SUCH_MODE", "EDIT_VIEW", "NAVIGATOR"}) {
        SCOPED_TRACE(name);
        // A new recorder for each name keeps the expected count at 1 in every round.
        modetest::WarningRecorder warnings;
        EXPECT_FALSE(f.main->goto_right_mode(QString::fromLatin1(name), true));
        EXPECT_EQ(warnings.count(QString::fromLatin1(name)), 1);
    }
    EXPECT_EQ(ending->count(), 0);
    EXPECT_EQ(f.main->inq_right_mode(), face);
    EXPECT_EQ(f.main->inq_left_mode(), left);
    EXPECT_EQ(face->inq_canvas(), items->right);
    EXPECT_TRUE(face->inq_ready_to_draw());
}

TEST(KYBodyMainTest, LeftAndNavigatorSwitchesToUnknownNamesEndNothing)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_left_mode(QStringLiteral("EDIT_VIEW")));
    ASSERT_TRUE(f.main->goto_navigator_mode(QStringLiteral("NAVIGATOR")));
    KYBodyModeBase* left = f.main->inq_left_mode();
    KYBodyModeBase* navigator = f.main->inq_navigator_mode();
    // The spies are attached after both modes have been entered, so a count of 0 speaks for the
    // refused switches alone.
    auto left_ending = modetest::spy(left, &KYBodyModeBase::modeEnding);
    auto navigator_ending = modetest::spy(navigator, &KYBodyModeBase::modeEnding);
    EXPECT_FALSE(f.main->goto_left_mode(QStringLiteral("EDIT_SHAPE")));
    EXPECT_FALSE(f.main->goto_navigator_mode(QStringLiteral("NO_SUCH_MODE")));
    EXPECT_EQ(left_ending->count(), 0);
    EXPECT_EQ(navigator_ending->count(), 0);
    // The canvases are checked as well as the signals: a mode that had been ended and put back
    // would pass the pointer comparison below, but not these checks together.
    EXPECT_EQ(left->inq_canvas(), items->left);
    EXPECT_EQ(navigator->inq_canvas(), items->navigator);
    EXPECT_EQ(f.main->inq_left_mode(), left);
    EXPECT_EQ(f.main->inq_navigator_mode(), navigator);
}

TEST(KYBodyMainTest, LeftSwitchToTheCurrentNameDoesNotRestartIt)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_left_mode(QStringLiteral("EDIT_VIEW")));
    KYBodyModeBase* view = f.main->inq_left_mode();
    EXPECT_EQ(view->inq_canvas(), items->left);
    auto starting = modetest::spy(view, &KYBodyModeBase::modeStarting);
    auto ending = modetest::spy(view, &KYBodyModeBase::modeEnding);
    // False here means that nothing changed, not that the name is wrong. A caller cannot tell the
    // two cases apart by the return value.
    EXPECT_FALSE(f.main->goto_left_mode(QStringLiteral("EDIT_VIEW")));
    EXPECT_EQ(starting->count(), 0);
    EXPECT_EQ(ending->count(), 0);
    // The same spy now counts one ending, which shows that it was working when it reported none
    // above, and the mode has let go of its canvas.
    ASSERT_TRUE(f.main->goto_left_mode(QStringLiteral("NULL")));
    EXPECT_EQ(ending->count(), 1);
    EXPECT_EQ(view->inq_canvas(), nullptr);
}

TEST(KYBodyMainTest, RightModesBringTheirLeftModes)
{
    // Handles such as EDIT_FACE_MARKUP do not occur in the controller's mode table, so these left
    // modes are reached through their right mode. "NULL" and "EDIT_VIEW" do occur there, but the
    // companion is still a separate object, as the loop over inq_modes() checks.
    const std::pair<const char*, const char*> companions[] = {
        {"MARKUP_FACE", "NULL"},
        {"MARKUP_OCCLUSIONS_SINGLE", "MARKUP_OCCLUSIONS_SINGLE_LEFT"},
        {"MARKUP_SKELETON", "NULL"},
        {"EDIT_SHAPE", "EDIT_VIEW"},
        {"EDIT_TOOLS", "EDIT_VIEW"},
        {"EDIT_PICTURE", "EDIT_VIEW"},
        {"EDIT_FACE", "EDIT_FACE_MARKUP"},
        {"EDIT_SKIN", "EDIT_SKIN_MARKUP"},
        {"EDIT_CONSTRAINTS", "EDIT_CONSTRAINTS_MARKUP"},
    };
    MainFixture f;
    for (const auto& [right, left] : companions) {
        SCOPED_TRACE(right);
        KYBodyModeBase* mode = f.main->find_mode(QString::fromLatin1(right), RIGHT_IMAGE);
        ASSERT_NE(mode, nullptr);
        KYBodyModeBase* companion = mode->inq_associated_left_mode();
        ASSERT_NE(companion, nullptr);
        EXPECT_EQ(companion->inq_handle(), QString::fromLatin1(left));
        EXPECT_EQ(companion->inq_image_type(), LEFT_IMAGE);
        // Created once, owned by its right mode, not one of the table's.
        EXPECT_EQ(mode->inq_associated_left_mode(), companion);
        for (KYBodyModeBase* listed : f.main->inq_modes())
            EXPECT_NE(listed, companion);
        // The sections are entered one after another in the same controller, so each switch also
        // has to replace the left mode brought by the one before.
        ASSERT_TRUE(f.main->goto_right_mode(QString::fromLatin1(right), false));
        EXPECT_EQ(f.main->inq_left_mode(), companion);
    }
    // Companions run one way, from right to left: a left or a navigator mode brings none.
    EXPECT_EQ(f.main->find_mode(QStringLiteral("EDIT_VIEW"), LEFT_IMAGE)->inq_associated_left_mode(), nullptr);
    EXPECT_EQ(f.main->find_mode(QStringLiteral("NAVIGATOR"), NAVIGATOR_IMAGE)->inq_associated_left_mode(), nullptr);
}

TEST(KYBodyMainTest, UndoableRightSwitchAndTheUndoRedoStates)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    UndoRedoLog log(*f.main);
    QUndoStack* stack = f.main->inq_undo_stack();

    // No right mode yet: nothing is pushed.
    f.main->gotoRightMode(QStringLiteral("EDIT_SHAPE"));
    EXPECT_EQ(stack->count(), 0);

    // goto_right_mode() switches directly and leaves the stack alone, which is why the count is
    // still 0 below. gotoRightMode() is the one that goes through an undo command.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    // The state is asked for explicitly so that the log has an entry, since back() on an empty
    // vector is undefined. Later checks read just the latest pair, so it does not matter how many
    // reports one switch causes.
    f.main->update_undo_redo_menu();
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.back(), std::make_pair(false, false));

    // The current section again pushes nothing, nor does a name no right
    // mode has.
    f.main->gotoRightMode(QStringLiteral("EDIT_SHAPE"));
    EXPECT_EQ(stack->count(), 0);
    {
        modetest::WarningRecorder warnings;
        f.main->gotoRightMode(QStringLiteral("EDIT_VIEW"));
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(warnings.count(QStringLiteral("EDIT_VIEW")), 1);
    }

    // The first real change of section: one command is pushed, which can be undone but not redone.
    // Undo turns the pair (true, false) into (false, true), and redo turns it back.
    f.main->gotoRightMode(QStringLiteral("EDIT_FACE"));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_FACE"));
    EXPECT_EQ(log.states.back(), std::make_pair(true, false));

    f.main->undo();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SHAPE"));
    EXPECT_EQ(log.states.back(), std::make_pair(false, true));

    f.main->redo();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_FACE"));
    EXPECT_EQ(log.states.back(), std::make_pair(true, false));
}

TEST(KYBodyMainTest, SuccessiveSectionsUndoInOneStep)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    // Three switches in a row end up as one command that leads from the section before the first
    // switch to the last one. Undo therefore returns to EDIT_SHAPE and skips EDIT_TOOLS and
    // EDIT_PICTURE.
    for (const char* name : {"EDIT_TOOLS", "EDIT_PICTURE", "EDIT_SKIN"})
        f.main->gotoRightMode(QString::fromLatin1(name));
    EXPECT_EQ(f.main->inq_undo_stack()->count(), 1);
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SKIN"));
    f.main->undo();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SHAPE"));
}

TEST(KYBodyMainTest, MarkupStages)
{
    // Stages 1 and 2 share one mode and differ in its state: the face can be edited in stage 1 and
    // is locked in stage 2. The handle alone does not tell which of the two is active.
    const std::pair<int, const char*> stages[] = {
        {1, "MARKUP_FACE"},         {2, "MARKUP_FACE"}, {3, "MARKUP_SKELETON"}, {4, "MARKUP_ADJUST_CURVE"},
        {5, "MARKUP_OCCLUSIONS_SINGLE"}, {6, "MARKUP_VIEW"},
    };
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    auto* face = qobject_cast<KYBodyModeMarkupFace*>(f.main->find_mode(QStringLiteral("MARKUP_FACE"), RIGHT_IMAGE));
    ASSERT_NE(face, nullptr);
    // This spy lives through the whole loop, so its counts add up over the stages: 0 after stage 1
    // and 2 after stage 2.
    auto gender = modetest::spy(f.main->inq_signals(), &KYBodySignals::showMaleFemaleDialog);
    for (const auto& [stage, handle] : stages) {
        SCOPED_TRACE(stage);
        f.main->gotoCoreMarkupStage(stage);
        ASSERT_NE(f.main->inq_right_mode(), nullptr);
        EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QString::fromLatin1(handle));
        if (stage == 1) {
            EXPECT_TRUE(face->inq_face_editable());
            EXPECT_EQ(gender->count(), 0);
        }
        if (stage == 2) {
            // The face stage hides the dialog as it ends (re-entered here),
            // then stage 2 shows it.
            EXPECT_FALSE(face->inq_face_editable());
            ASSERT_EQ(gender->count(), 2);
            EXPECT_FALSE(std::get<0>(gender->calls[0]));
            EXPECT_TRUE(std::get<0>(gender->calls[1]));
        }
    }
    // Stage 6 has left MARKUP_VIEW current. The numbers just outside 1 to 6 and a negative one
    // must leave it running, neither ended nor entered again.
    KYBodyModeBase* before = f.main->inq_right_mode();
    auto ending = modetest::spy(before, &KYBodyModeBase::modeEnding);
    for (int stage : {0, 7, -1}) {
        f.main->gotoCoreMarkupStage(stage);
        EXPECT_EQ(f.main->inq_right_mode(), before);
    }
    EXPECT_EQ(ending->count(), 0);
}

TEST(KYBodyMainTest, NextAndPreviousButtons)
{
    MainFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
    // The previous button has no effect in the skeleton section, while the next button moves on to
    // the curve section, the same step as from stage 3 to stage 4.
    f.main->prevButtonPressed();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("MARKUP_SKELETON"));
    f.main->nextButtonPressed();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("MARKUP_ADJUST_CURVE"));
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    // In an edit section the next button does nothing. The way back to markup is a direct call
    // such as gotoSkeletonMode(), which works from there.
    f.main->nextButtonPressed();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SHAPE"));
    f.main->gotoSkeletonMode();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("MARKUP_SKELETON"));
}

TEST(KYBodyMainTest, ReturnToEditArmsTheMarkupView)
{
    MainFixture f;
    // The requested section is not entered by this call. MARKUP_VIEW becomes the right mode and
    // keeps EDIT_FACE as its target, so code that runs right after the call still sees a markup
    // mode.
    f.main->returnToEdit(QStringLiteral("EDIT_FACE"));
    auto* view = qobject_cast<KYBodyModeMarkupView*>(f.main->find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->inq_armed());
    EXPECT_EQ(view->inq_target_mode(), QStringLiteral("EDIT_FACE"));
    EXPECT_EQ(view->inq_timeline().duration(), 1100);
    EXPECT_EQ(f.main->inq_right_mode(), view);
}

TEST(KYBodyMainTest, InitModesClearsTheStackAndHidesTheOverlay)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    // This switch goes through the stack to leave one command on it. Without it, the check for an
    // empty stack below would hold before init_modes() had done anything.
    f.main->gotoRightMode(QStringLiteral("EDIT_TOOLS"));
    ASSERT_EQ(f.main->inq_undo_stack()->count(), 1);
    auto closes = modetest::spy(f.main->inq_modal_dlg(), &KYBodyModalDlg::close);
    f.main->inq_modal_dlg()->show_dialog(HLXVisionLib::VString("busy"), 20.0);
    KYBodyModeProgress* progress = f.main->inq_session()->inq_mode_progress();
    auto processing = modetest::spy(progress, &KYBodyModeProgress::processing_changed);

    // Both values of the editing flag are tried, since the stack, the wait cursor and the
    // processing state must end up the same whichever it is.
    for (bool edited : {false, true}) {
        progress->set_been_in_editing_mode(edited);
        f.main->init_modes();
        EXPECT_EQ(f.main->inq_undo_stack()->count(), 0);
        EXPECT_FALSE(f.main->inq_modal_dlg()->inq_wait_cursor_on());
        EXPECT_FALSE(progress->inq_processing());
    }
    EXPECT_GE(closes->count(), 1);
    // Two rounds with four signals fit processing being switched on and off once in each call. The
    // check inside the loop sees just the final state and would miss a call that never switched it
    // on.
    EXPECT_EQ(processing->count(), 4);
}

TEST(KYBodyMainTest, ResetModesForgetsViewsAndTellsQml)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    // EDIT_SHAPE is left for another section so that it has a view to look back on, which
    // reset_modes() then makes it forget.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
    KYBodyModeBase* shape = f.main->find_mode(QStringLiteral("EDIT_SHAPE"), RIGHT_IMAGE);
    ASSERT_FALSE(shape->inq_previous_view_rect().inq_is_empty());
    auto reset = modetest::spy(f.main->inq_signals(), &KYBodySignals::resetQMLAfterProjectClose);
    f.main->reset_modes();
    EXPECT_EQ(reset->count(), 1);
    // Forgotten: the view is the current one again, with the log line.
    modetest::WarningRecorder log;
    EXPECT_EQ(shape->inq_previous_view_rect(), f.main->inq_view_manager()->inq_view_bounds());
}

TEST(KYBodyMainTest, AnimationSwitchActsOnEditModesOnly)
{
    MainFixture f;
    auto animating = modetest::spy(f.main->inq_signals(), &KYBodySignals::setAnimating);
    // Neither this call nor the one in the markup section may emit anything. The spy is checked
    // once for both.
    f.main->startOrStopAnimation();  // no right mode
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true));
    f.main->startOrStopAnimation();
    EXPECT_EQ(animating->count(), 0);

    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    auto* shape = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
    ASSERT_NE(shape, nullptr);
    // One slot serves as start and stop: it turns the current state around, so the two calls emit
    // true and then false.
    f.main->startOrStopAnimation();
    EXPECT_TRUE(shape->inq_animation_running());
    f.main->startOrStopAnimation();
    EXPECT_FALSE(shape->inq_animation_running());
    ASSERT_EQ(animating->count(), 2);
    EXPECT_TRUE(std::get<0>(animating->calls[0]));
    EXPECT_FALSE(std::get<0>(animating->calls[1]));

    // A change on the undo stack stops a running animation.
    f.main->startOrStopAnimation();
    ASSERT_TRUE(shape->inq_animation_running());
    // The mode that was left has to stop its animation although it is no longer current. The
    // pointer stays valid, because a switch of section does not delete the modes of the table.
    f.main->gotoRightMode(QStringLiteral("EDIT_TOOLS"));
    EXPECT_FALSE(shape->inq_animation_running());
}

TEST(KYBodyMainTest, ControllersFindTheirCurrentMode)
{
    MainFixture f;
    // Asked with null before any canvas is connected, when the canvases have no controller either;
    // the lookup must not take that for a match.
    EXPECT_EQ(f.main->inq_mode_for_controller(nullptr), nullptr);
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    ASSERT_TRUE(f.main->goto_navigator_mode(QStringLiteral("NAVIGATOR")));
    EXPECT_EQ(f.main->inq_mode(items->right->inq_controller()), f.main->inq_right_mode());
    EXPECT_EQ(f.main->inq_mode(items->left->inq_controller()), f.main->inq_left_mode());
    EXPECT_EQ(f.main->inq_mode(items->navigator->inq_controller()), f.main->inq_navigator_mode());
    EXPECT_EQ(f.main->inq_left_mode()->inq_handle(), QStringLiteral("EDIT_VIEW"));
    // This controller is built on the right image but belongs to none of the three canvases. The
    // lookup goes by the controller itself and not by the picture it works on, so it finds no
    // mode.
    KYBodyCanvasController stray(f.main.get(), items->right_image);
    EXPECT_EQ(f.main->inq_mode(&stray), nullptr);
    // The navigator cannot be panned with the command key.
    EXPECT_FALSE(items->navigator->inq_controller()->inq_pan_enabled());
    EXPECT_TRUE(items->right->inq_controller()->inq_pan_enabled());
}

TEST(KYBodyMainTest, QmlObjectsAreFoundByName)
{
    MainFixture f;
    EXPECT_EQ(f.main->find_qml_object(HLXVisionLib::VString("right_canvas")), nullptr);
    // The items are built by hand instead of with connect_items(), because the drop area has to be
    // in the tree before init_qml_connections() looks for it.
    auto items = std::make_unique<modetest::CanvasItems>();
    // The root item is the parent and deletes the drop area, so there is no delete in the test.
    auto* drop = new KYBodyFileDragDrop(&items->root);
    drop->setObjectName("drag_drop");
    f.main->init_qml_connections(&items->root);
    EXPECT_EQ(f.main->inq_drag_drop(), drop);
    // This object lies on the stack and has a parent. It is declared after the items, so it is
    // destroyed first and takes itself off its parent's list; in the other order the parent would
    // try to delete it. It is added after the connections were made, so find_qml_object() has to
    // search the tree as it is at the time of the call.
    QObject column(items->left);
    column.setObjectName("control_column");
    EXPECT_EQ(f.main->find_qml_object(HLXVisionLib::VString("control_column")), &column);
    EXPECT_EQ(f.main->find_qml_object(HLXVisionLib::VString("right_canvas")), items->right);
    EXPECT_EQ(f.main->find_qml_object(HLXVisionLib::VString("nothing")), nullptr);
    EXPECT_EQ(f.main->inq_right_image_canvas(), items->right_image);
    EXPECT_EQ(f.main->inq_navigator_canvas(), items->navigator);
    EXPECT_EQ(items->right->inq_image_canvas(), items->right_image);

    // A window without its canvases leaves them unset, with a warning.
    MainFixture g;
    // An item with no children at all: several canvases are missing, yet a single warning is
    // expected for the whole call.
    QQuickItem bare;
    modetest::WarningRecorder warnings;
    g.main->init_qml_connections(&bare);
    EXPECT_EQ(g.main->inq_right_canvas(), nullptr);
    EXPECT_EQ(warnings.messages.size(), 1);
}

TEST(KYBodyMainTest, WindowPositionAndStartupFile)
{
    MainFixture f;
    EXPECT_TRUE(f.main->inq_main_window_position().set_flag);
    EXPECT_EQ(f.main->inq_main_window_position().x, 0.0);
    // A negative coordinate is a valid position, as on a screen above the main one, and must be
    // stored as it is, neither clamped nor taken for unset.
    f.main->setMainWindowPosition(120, -40);
    EXPECT_EQ(f.main->inq_main_window_position().x, 120.0);
    EXPECT_EQ(f.main->inq_main_window_position().y, -40.0);
    EXPECT_FALSE(f.main->inqCommandLineFile());
    EXPECT_TRUE(f.main->inqOSX());

    const std::string present = f.store.folder() + "/photo.jpg";
    QFile file(QString::fromStdString(present));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closed at once so that the file is complete on disk before any controller is given its path.
    file.close();
    // This path is never created. A start-up name counts only if the file exists, so the
    // controller reports no start-up file, while plug-in mode is kept regardless.
    KYBodyMain missing(new KYBodySettings(), nullptr, HLXVisionLib::VString(f.store.folder() + "/gone.jpg"), true);
    EXPECT_FALSE(missing.inqCommandLineFile());
    EXPECT_TRUE(missing.inqPluginMode());
    missing.set_plugin_filename(HLXVisionLib::VString(present));
    EXPECT_TRUE(missing.inqCommandLineFile());
    // A name without a file is ignored and does not clear the good one set before, as the path
    // read back next shows.
    missing.set_plugin_filename(HLXVisionLib::VString(f.store.folder() + "/gone.jpg"));
    EXPECT_EQ(missing.inq_startup_path(), HLXVisionLib::VString(present));
    KYBodyMain given(new KYBodySettings(), nullptr, HLXVisionLib::VString(present), false);
    EXPECT_TRUE(given.inqCommandLineFile());
    EXPECT_FALSE(given.inqPluginMode());
}

TEST(KYBodyMainTest, ImageManipulatorFollowsTheProject)
{
    MainFixture f;
    // Without a project there is nothing to manipulate, and the getter returns null, so callers
    // have to check for it.
    EXPECT_EQ(f.main->inq_image_manipulator(), nullptr);
    f.open_picture();
    BodySculpting::ImageManipulator* first = f.main->inq_image_manipulator();
    ASSERT_NE(first, nullptr);
    // Repeated requests give the same object, so state kept in it survives from one call to the
    // next.
    EXPECT_EQ(f.main->inq_image_manipulator(), first);
    f.main->reset_image_manipulator();
    // The new pointer is not compared with the first, since a new object may get the address of
    // the old one. The first pointer must not be used after the reset.
    EXPECT_NE(f.main->inq_image_manipulator(), nullptr);
}

TEST(KYBodyMainTest, TearDownWithAProjectAndStackedCommands)
{
    // Run under AddressSanitizer: the manipulator goes before the project
    // it works on, the commands before the modes they name.
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ASSERT_NE(f.main->inq_image_manipulator(), nullptr);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    ASSERT_TRUE(f.main->goto_navigator_mode(QStringLiteral("NAVIGATOR")));
    f.main->gotoRightMode(QStringLiteral("EDIT_FACE"));
    f.main->undo();
    // Pushing after an undo makes QUndoStack delete the undone EDIT_FACE command, so commands are
    // destroyed both here, in normal use, and in the tear-down.
    f.main->gotoRightMode(QStringLiteral("EDIT_SKIN"));
    ASSERT_GE(f.main->inq_undo_stack()->count(), 1);
    // The controller is destroyed while the canvas items still exist; they go at the end of the
    // test. This is the harder order, as the items must not reach back to the controller when they
    // are destroyed.
    f.main.reset();
    SUCCEED();
}

TEST(KYBodyMainTest, ServicesAreCreatedWithTheController)
{
    // No picture is opened and no canvas connected, so these services must exist from construction
    // on, unlike the image manipulator, which is null until there is a project.
    MainFixture f;
    EXPECT_NE(f.main->inq_session(), nullptr);
    EXPECT_NE(f.main->inq_signals(), nullptr);
    EXPECT_EQ(f.main->inq_signals()->inq_main(), f.main.get());
    EXPECT_NE(f.main->inq_settings(), nullptr);
    EXPECT_NE(f.main->inq_modal_dlg(), nullptr);
    EXPECT_NE(f.main->inq_view_manager(), nullptr);
    EXPECT_NE(f.main->inq_cursor(), nullptr);
    EXPECT_NE(f.main->inq_session_info(), nullptr);
    EXPECT_NE(f.main->inq_color_convertor(), nullptr);
    EXPECT_NE(f.main->inq_body_model_warper(), nullptr);
    ASSERT_NE(f.main->inq_tutorial_manager(), nullptr);
    EXPECT_NE(f.main->inq_video_download_manager(), nullptr);
    EXPECT_NE(f.main->inq_web_help(), nullptr);
    // Without a site host, help opens nothing and says nothing is wrong.
    modetest::WarningRecorder warnings;
    f.main->launchHelp(QStringLiteral("contents"));
    f.main->launchHelp(QStringLiteral("quickstartguide"));
    EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.messages.join("\n").toStdString();
}

TEST(KYBodyMainTest, RightSwitchesReachAnalytics)
{
    kytest::ScratchSettings store;
    // Declared before the controller, which holds on to this pointer, so that it is destroyed
    // after it.
    KYBodyAnalytics analytics;  // no consent, no host: nothing leaves
    KYBodyMain main(new KYBodySettings(), &analytics, HLXVisionLib::VString(), false);
    EXPECT_EQ(main.inq_analytics(), &analytics);
    ASSERT_TRUE(main.goto_right_mode(QStringLiteral("EDIT_SHAPE"), false));
    EXPECT_EQ(analytics.inq_current_mode(), HLXVisionLib::VString("EDIT_SHAPE"));
    // A refused switch must not be recorded: the mode known to analytics stays the last one that
    // was really entered.
    EXPECT_FALSE(main.goto_right_mode(QStringLiteral("NO_SUCH_MODE"), false));
    EXPECT_EQ(analytics.inq_current_mode(), HLXVisionLib::VString("EDIT_SHAPE"));
    main.init_modes();  // loading times go to the wrapper, nothing breaks
    // Without a product site there is nothing to update to.
    EXPECT_EQ(main.inqUpdateVersion(), QStringLiteral("no updates"));
}

TEST(KYBodyMainTest, QmlKeysAndWarpedPictureReachTheRightMode)
{
    MainFixture f;
    // Both calls come from QML and can arrive before any section is entered, so they must cope
    // with a missing right mode.
    f.main->passKeyStrokeFromQML(Qt::Key_Plus, true);  // no right mode: nothing
    f.main->drawEditModeWarpedImage(true);
    auto items = f.connect_items();
    f.open_picture(800, 600);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    f.main->new_canvas_image(items->right, VRect());
    KYBodyCanvasViewManager* views = f.main->inq_view_manager();
    // The view is set well inside the 800 by 600 picture, which leaves room to zoom.
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(HLXVisionLib::VPoint2D(400, 300), 200, 150, 0.0));

    // Read back from the view manager rather than taken as 150, so the test depends on the ratio
    // and not on how the rectangle was fitted.
    const double before = views->inq_view_bounds().height;
    f.main->passKeyStrokeFromQML(Qt::Key_Plus, true);
    // One key press divides the visible height by 1.1: a height of 150 would become about 136.4.
    EXPECT_NEAR(views->inq_view_bounds().height / before, 1 / 1.1, 1e-6);
    f.main->passKeyStrokeFromQML(Qt::Key_Plus, false);  // a release zooms nothing
    // Compared with the same starting height as before. If the release zoomed as well, the ratio
    // would be 1 / 1.21, about 0.826, instead of about 0.909.
    EXPECT_NEAR(views->inq_view_bounds().height / before, 1 / 1.1, 1e-6);

    KYBodyModeBase* shape = f.main->inq_right_mode();
    EXPECT_TRUE(shape->inq_draw_warped());  // an edit mode enters showing the warped picture
    f.main->drawEditModeWarpedImage(false);
    EXPECT_FALSE(shape->inq_draw_warped());
    f.main->drawEditModeWarpedImage(true);
    EXPECT_TRUE(shape->inq_draw_warped());
    // The flag alone does not show that anything was drawn, so the canvas is also asked for its
    // picture.
    EXPECT_FALSE(items->right_image->inq_pixmap().isNull());
    f.main->drawEditModeWarpedImage(false);
    EXPECT_FALSE(shape->inq_draw_warped());
}

// The common rules of the edit commands: the section flag taken at
// construction, the project marked modified, the record reported to the
// session-data collector, both warping sections switched together, and
// the id table's numbers distinct from each other and from the markup and
// mode-change commands that share the main stack.
#include "Source/EditModes/KYBodyEditCommand.h"

#include "Source/Application/KYBodySignals.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "Source/Modes/CommandChangeMode.h"
#include "Source/Modes/CommandMarkupFaceMove.h"
#include "Source/Modes/CommandSkeletonMoveVertex.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <set>

using HLXVisionLib::VString;
using modetest::MainFixture;

namespace {

// A command that follows the rules: records, marks, reports; its redo
// switches the warping sections on and its undo restores them.
class RuleCommand : public KYBodyEditCommand
{
public:
    RuleCommand(KYBodyModeEditBase* mode, double value) : KYBodyEditCommand(mode)
    {
        mark_modified();
        report(VString("Slidertest"), {{"SliderVal", value}});
    }
    void redo() override { set_warping_sections_on(true); }
    void undo() override { set_warping_sections_on(section_was_on); }
};

KYBodyModeEditBase* edit_mode(const MainFixture& f, const char* name)
{
    return qobject_cast<KYBodyModeEditBase*>(f.main->inq_mode(QString::fromLatin1(name)));
}

}  // namespace

TEST(KYBodyEditCommandTest, ConstructionMarksModifiedAndReports)
{
    MainFixture f;
    f.open_picture(200, 150);
    KYBodyModeEditBase* shape = edit_mode(f, "EDIT_SHAPE");
    ASSERT_NE(shape, nullptr);
    f.main->inq_session()->set_modified(false);
    KYBodySessionInfo* info = f.main->inq_session_info();
    ASSERT_NE(info, nullptr);
    const size_t before = info->inq_commands().size();
    {
        RuleCommand command(shape, 0.8);
        EXPECT_EQ(command.inq_mode(), shape);
        EXPECT_TRUE(command.inq_section_was_on());
    }
    // Marked even though never pushed.
    EXPECT_TRUE(f.main->inq_session()->inq_modified());
    ASSERT_EQ(info->inq_commands().size(), before + 1);
    const KYBodySessionInfoCommand& record = info->inq_commands().back();
    EXPECT_EQ(record.command_index, info->inq_command_index(VString("Slidertest")));
    EXPECT_DOUBLE_EQ(info->get_param(record, VString("SliderVal")), 0.8);
}

TEST(KYBodyEditCommandTest, RedoSwitchesBothWarpingSectionsAndUndoRestoresThem)
{
    MainFixture f;
    f.open_picture(200, 150);
    KYBodyModeEditBase* shape = edit_mode(f, "EDIT_SHAPE");
    KYBodyModeEditBase* tools = edit_mode(f, "EDIT_TOOLS");
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(tools, nullptr);
    auto on = modetest::spy(f.main->inq_signals(), &KYBodySignals::setSectionOn);
    shape->set_section_on(false);
    tools->set_section_on(false);
    QUndoStack* stack = f.main->inq_undo_stack();
    stack->push(new RuleCommand(shape, 0.6));
    EXPECT_TRUE(shape->inq_section_on());
    EXPECT_TRUE(tools->inq_section_on());
    stack->undo();
    // The section was off when the command was made: off again.
    EXPECT_FALSE(shape->inq_section_on());
    EXPECT_FALSE(tools->inq_section_on());
    stack->redo();
    EXPECT_TRUE(shape->inq_section_on());
    EXPECT_TRUE(tools->inq_section_on());
    // Every switch told the interface (2 by hand, 2 per redo or undo).
    EXPECT_EQ(on->count(), 8);
}

TEST(KYBodyEditCommandTest, IdsAreDistinctOnTheMainStack)
{
    const int edit_ids[] = {kCommandShapeMoveSkeleton,
                            kCommandShapeMoveCurve,
                            kCommandShapeConstrainCurve,
                            kCommandShapeMoveSlider,
                            kCommandShapeResetMaskSliders,
                            kCommandPictureMoveSlider,
                            kCommandPictureSectionOnOff,
                            kCommandFaceMoveSlider,
                            kCommandFaceSectionOnOff,
                            kCommandToolsWarp,
                            kCommandConstraintsSetAutoConstraintThreshold,
                            kCommandSkinMarkupApplyBrush,
                            kCommandSkinApplyRetextureBrush,
                            kCommandSkinMoveSmoothSkinSlider,
                            kCommandSkinMoveSelectSkinSlider,
                            kCommandToolsApplyBulgeBuster,
                            kCommandWarpingModesSectionOnOff,
                            kCommandConstraintsSectionOnOff,
                            kCommandSkinMoveTuckBellySlider,
                            kCommandSkinSectionOnOff,
                            kCommandSkinMarkupMoveBellyButton,
                            kCommandSkinChooseBellyButtonReplacement,
                            kCommandToolsMoveSkeleton,
                            kCommandToolsMoveCurve,
                            kCommandFaceMoveMarkupPoint,
                            kCommandSkinRevertSkinBrushes};
    std::set<int> seen;
    for (int id : edit_ids) {
        EXPECT_GT(id, 0);
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    EXPECT_EQ(seen.size(), 26u);
    // The curve markup's handle and vertex moves are 45 and 46.
    for (int id : {CommandMarkupFaceMove::s_id, CommandSkeletonMoveVertex::s_id, CommandChangeMode::s_id, 45, 46})
        EXPECT_EQ(seen.count(id), 0u) << id;
}

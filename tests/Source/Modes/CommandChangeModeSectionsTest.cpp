// The edit sections' mode changes as the QML layer asks for them: the
// active section pushes nothing, and several changes in a row are undone in
// one step back to the mode and view before the first.
#include "Source/Modes/CommandChangeMode.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using modetest::MainFixture;

TEST(CommandChangeModeSectionsTest, SectionChangesUndoneInOneStep)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(800, 600);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
    KYBodyCanvasViewManager* views = f.main->inq_view_manager();
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(500, 300), 400, 300, 0.0));
    const VRect tools_view = views->inq_view_bounds();
    QUndoStack* stack = f.main->inq_undo_stack();
    stack->clear();
    // The active section pushes nothing.
    f.main->gotoRightMode(QStringLiteral("EDIT_TOOLS"));
    EXPECT_EQ(stack->count(), 0);
    for (const char* section : {"EDIT_SHAPE", "EDIT_SKIN", "EDIT_SHAPE"}) {
        f.main->gotoRightMode(QString::fromLatin1(section));
        EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QString::fromLatin1(section));
    }
    EXPECT_EQ(stack->count(), 1);
    stack->undo();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_TOOLS"));
    const VRect back = views->inq_view_bounds();
    EXPECT_NEAR(back.center.x, tools_view.center.x, 1e-6);
    EXPECT_NEAR(back.width, tools_view.width, 1e-6);
}

/*
 * Switches the right canvas between two modes known by their handles and moves the view along with
 * them. The constructor notes the mode being left and its view bounds, while redo() asks the
 * target mode for its view after switching. undo() sets the old view directly, without an
 * animation.
 */
#include "Source/Modes/CommandChangeMode.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeBase.h"

using HLXVisionLib::VRect;

CommandChangeMode::CommandChangeMode(KYBodyModeBase* mode, const QString& handle)
    : main(mode->inq_main()), old_handle(mode->inq_handle()), new_handle(handle)
{
    if (main && main->inq_view_manager())
        old_view_rect = main->inq_view_manager()->inq_view_bounds();
}

void CommandChangeMode::redo()
{
    if (!main)
        return;
    main->goto_right_mode(new_handle, true);
    KYBodyModeBase* mode = main->find_mode(new_handle, RIGHT_IMAGE);
    KYBodyCanvasViewManager* views = main->inq_view_manager();
    if (!mode || !views)
        return;
    new_view_rect = mode->inq_previous_view_rect();
    views->animate_to_canvas_view(new_view_rect, views->inq_canvas_visibility_changed(), 250);
}

void CommandChangeMode::undo()
{
    if (!main)
        return;
    main->goto_right_mode(old_handle, true);
    if (main->inq_view_manager())
        main->inq_view_manager()->set_view_rect(CHANGED_BY_VIEW_MANAGER, old_view_rect);
}

bool CommandChangeMode::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != s_id)
        return false;
    // Only the target moves on: changes from A to B and from B to C become A to C. new_view_rect
    // needs no copying, because redo() reads it afresh.
    new_handle = static_cast<const CommandChangeMode*>(other)->new_handle;
    return true;
}

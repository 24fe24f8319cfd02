/*
 * Runs the pre hook, the wrapped command, the post hook and then the refresh, in that order for
 * undo as well as redo, so the refresh sees what the hooks changed.
 */
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceWrappingCommand.h"

#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

ConstrainedWarpingInterfaceWrappingCommand::ConstrainedWarpingInterfaceWrappingCommand(
    ConstrainedWarpingInterface* i, QUndoCommand* command)
    : ConstrainedWarpingInterfaceCommand(i), wrapped_command(command)
{
}

ConstrainedWarpingInterfaceWrappingCommand::~ConstrainedWarpingInterfaceWrappingCommand()
{
    // The wrapped command must have no other owner, or it would be deleted twice.
    delete wrapped_command;
}

void ConstrainedWarpingInterfaceWrappingCommand::redo_command()
{
    pre_redo();
    // Without a wrapped command the hooks and the refresh still run.
    if (wrapped_command)
        wrapped_command->redo();
    post_redo();
    interface->update_model();
    interface->update_canvas();
}

void ConstrainedWarpingInterfaceWrappingCommand::undo_command()
{
    pre_undo();
    if (wrapped_command)
        wrapped_command->undo();
    post_undo();
    interface->update_model();
    interface->update_canvas();
}

// ConstrainedWarpingInterfaceWrappingCommand: the step the warp fixer puts
// on the undo stack around one patch command (owned). Around the wrapped
// redo and undo it calls the pre and post hooks a subclass may fill, then
// has the interface refresh its model and canvas.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

class ConstrainedWarpingInterfaceWrappingCommand : public ConstrainedWarpingInterfaceCommand
{
public:
    ConstrainedWarpingInterfaceWrappingCommand(ConstrainedWarpingInterface* interface, QUndoCommand* command);
    ~ConstrainedWarpingInterfaceWrappingCommand() override;

    void initialise() override {}
    void redo_command() override;
    void undo_command() override;

    virtual void pre_undo() {}
    virtual void post_undo() {}
    virtual void pre_redo() {}
    virtual void post_redo() {}

    QUndoCommand* inq_wrapped_command() const { return wrapped_command; }

private:
    QUndoCommand* wrapped_command;
};

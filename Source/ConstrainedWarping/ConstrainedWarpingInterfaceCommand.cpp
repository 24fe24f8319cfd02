#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

ConstrainedWarpingInterfaceCommand::ConstrainedWarpingInterfaceCommand(ConstrainedWarpingInterface* i) : interface(i)
{
}

ConstrainedWarpingInterfaceCommand::~ConstrainedWarpingInterfaceCommand() = default;

void ConstrainedWarpingInterfaceCommand::redo()
{
    if (!initialised_flag) {
        initialise();
        initialised_flag = true;
    }
    redo_command();
}

void ConstrainedWarpingInterfaceCommand::undo()
{
    undo_command();
}

// CommandUpdateLinePatch: line patch j of region i takes the edited line's
// values; undo gives back the line as it was at the first redo.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

class ConstraintLinePatch;

class CommandUpdateLinePatch : public ConstrainedWarpingInterfaceCommand
{
public:
    // The line is copied; the caller keeps it.
    CommandUpdateLinePatch(ConstrainedWarpingInterface* interface, int index, int line_index,
                           const ConstraintLinePatch* line);
    ~CommandUpdateLinePatch() override;

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    void apply(ConstraintLinePatch* values);

    int index;
    int line_index;
    ConstraintLinePatch* old_line = nullptr;
    ConstraintLinePatch* new_line = nullptr;
};

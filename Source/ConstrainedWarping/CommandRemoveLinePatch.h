// CommandRemoveLinePatch: removes line patch j of region i. When that line
// is all the region has, the whole region goes (and comes back at i on
// undo); otherwise only the line, and undo inserts a fresh copy at j.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>

class ConstraintLinePatch;

class CommandRemoveLinePatch : public ConstrainedWarpingInterfaceCommand
{
public:
    CommandRemoveLinePatch(ConstrainedWarpingInterface* interface, int index, int line_index);
    ~CommandRemoveLinePatch() override;

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    int index;
    int line_index;
    std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> region;
    ConstraintLinePatch* line_patch = nullptr;
};

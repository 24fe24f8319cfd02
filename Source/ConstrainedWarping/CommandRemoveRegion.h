// CommandRemoveRegion: removes region i; undo puts the copy taken at the
// first redo back at i.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>

class CommandRemoveRegion : public ConstrainedWarpingInterfaceCommand
{
public:
    CommandRemoveRegion(ConstrainedWarpingInterface* interface, int index);

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    int index;
    std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> region;
};

// CommandSplitRegion: region i becomes one region of the default type per
// separate piece of its patch, appended at the end and selected; undo
// removes the pieces from the end and puts the whole region back at i,
// selected.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>
#include <vector>

class CommandSplitRegion : public ConstrainedWarpingInterfaceCommand
{
public:
    using RegionPtr = std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>;

    CommandSplitRegion(ConstrainedWarpingInterface* interface, int index);

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    int index;
    RegionPtr whole_region;
    std::vector<RegionPtr> pieces;
};

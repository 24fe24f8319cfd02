// CommandMergeRegions: the regions at the indices become one region,
// appended at the end of the list. With no indices the merged region is a
// new empty region of the default type (so that the stroke and line
// commands built on it add a region of their own). Undo removes the last
// region and puts the kept sources back at their places.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>
#include <vector>

class CommandMergeRegions : public ConstrainedWarpingInterfaceCommand
{
public:
    using RegionPtr = std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>;

    // The indices are sorted ascending.
    CommandMergeRegions(ConstrainedWarpingInterface* interface, std::vector<int> indices);

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

    const std::vector<int>& inq_indices() const { return indices; }

protected:
    std::vector<int> indices;
    RegionPtr merged_region;
    std::vector<RegionPtr> merged_sources;
};

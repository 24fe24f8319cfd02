// CommandRemoveBrushPatch: removes region i's brush patch. When the brush
// patch is all the region has, the whole region goes (and comes back at i
// on undo); otherwise only the patch, and undo brushes it back. Only built
// for a region that has a brush patch.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>

class ConstraintBrushPatch;

class CommandRemoveBrushPatch : public ConstrainedWarpingInterfaceCommand
{
public:
    CommandRemoveBrushPatch(ConstrainedWarpingInterface* interface, int index);
    ~CommandRemoveBrushPatch() override;

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    int index;
    std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> region;
    ConstraintBrushPatch* brush_patch = nullptr;
};

// CommandAddBrushPatch: a finished brush stroke. The regions it touched
// (indices) and the stroke become one region at the end of the list; a
// stroke that touched none makes a new region of the default type.
#pragma once

#include "Source/ConstrainedWarping/CommandMergeRegions.h"

#include "HLXVisionLib/Image/VCharCompressedArray.h"

class CommandAddBrushPatch : public CommandMergeRegions
{
public:
    CommandAddBrushPatch(ConstrainedWarpingInterface* interface, std::vector<int> indices,
                         const HLXVisionLib::VCharCompressedArray& mask);

    void initialise() override;

private:
    HLXVisionLib::VCharCompressedArray mask;
};

// CommandUpdateBrushPatch: region i's brush patch takes a new mask (an
// eraser stroke's result); undo gives back the mask of the first redo.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "HLXVisionLib/Image/VCharCompressedArray.h"

class CommandUpdateBrushPatch : public ConstrainedWarpingInterfaceCommand
{
public:
    CommandUpdateBrushPatch(ConstrainedWarpingInterface* interface, int index,
                            const HLXVisionLib::VCharCompressedArray& mask);

    void initialise() override;
    void redo_command() override;
    void undo_command() override;

private:
    void apply(const HLXVisionLib::VCharCompressedArray& mask);

    int index;
    HLXVisionLib::VCharCompressedArray old_mask;
    HLXVisionLib::VCharCompressedArray new_mask;
};

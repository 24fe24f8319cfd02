/*
 * Swaps complete masks, not differences, so redo and undo are the same call with a different mask,
 * and process follows each swap.
 */
#include "Source/ConstrainedWarping/CommandUpdateBrushPatch.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

CommandUpdateBrushPatch::CommandUpdateBrushPatch(ConstrainedWarpingInterface* i, int region_index,
                                                 const HLXVisionLib::VCharCompressedArray& mask)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index), new_mask(mask)
{
}

void CommandUpdateBrushPatch::initialise()
{
    // Reads the mask before the first apply overwrites it. If the region has no brush patch,
    // old_mask stays as default-constructed and undo applies that.
    const ConstraintCompositePatch* c = composite(index);
    if (c && c->has_brush_patch())
        old_mask = c->inq_brush_patch()->inq_region();
}

void CommandUpdateBrushPatch::apply(const HLXVisionLib::VCharCompressedArray& mask)
{
    if (ConstraintCompositePatch* c = composite(index)) {
        c->set_brushed_region(mask);
        process(index);
    }
}

void CommandUpdateBrushPatch::redo_command()
{
    apply(new_mask);
}

void CommandUpdateBrushPatch::undo_command()
{
    apply(old_mask);
}

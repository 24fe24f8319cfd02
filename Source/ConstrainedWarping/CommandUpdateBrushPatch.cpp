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
    const ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (composite && composite->has_brush_patch())
        old_mask = composite->inq_brush_patch()->inq_region();
}

void CommandUpdateBrushPatch::apply(const HLXVisionLib::VCharCompressedArray& mask)
{
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!composite)
        return;
    composite->set_brushed_region(mask);
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

void CommandUpdateBrushPatch::redo_command()
{
    apply(new_mask);
}

void CommandUpdateBrushPatch::undo_command()
{
    apply(old_mask);
}

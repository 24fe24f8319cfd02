#include "Source/ConstrainedWarping/CommandRemoveBrushPatch.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

CommandRemoveBrushPatch::CommandRemoveBrushPatch(ConstrainedWarpingInterface* i, int region_index)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index)
{
}

CommandRemoveBrushPatch::~CommandRemoveBrushPatch()
{
    delete brush_patch;
}

void CommandRemoveBrushPatch::initialise()
{
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (composite && (composite->inq_line_patch_count() > 0 || !composite->has_brush_patch())) {
        if (composite->has_brush_patch())
            brush_patch = composite->inq_brush_patch()->create_copy();
    } else {
        region = interface->inq_warp_constraint_manager_interface()->inq_constraint_copy(index);
    }
}

void CommandRemoveBrushPatch::redo_command()
{
    if (region) {
        interface->inq_regions_model()->remove_region(index);
        return;
    }
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!composite)
        return;
    composite->remove_brush_patch();
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

void CommandRemoveBrushPatch::undo_command()
{
    if (region) {
        interface->inq_regions_model()->insert_region(index, region);
        return;
    }
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!composite || !brush_patch)
        return;
    composite->set_brushed_region(brush_patch->inq_region());
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

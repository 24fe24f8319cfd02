#include "Source/ConstrainedWarping/CommandRemoveLinePatch.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

CommandRemoveLinePatch::CommandRemoveLinePatch(ConstrainedWarpingInterface* i, int region_index, int line)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index), line_index(line)
{
}

CommandRemoveLinePatch::~CommandRemoveLinePatch()
{
    delete line_patch;
}

void CommandRemoveLinePatch::initialise()
{
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (composite && (composite->inq_line_patch_count() != 1 || composite->has_brush_patch()))
        line_patch = composite->inq_line_patch(line_index)->create_copy();
    else
        region = interface->inq_warp_constraint_manager_interface()->inq_constraint_copy(index);
}

void CommandRemoveLinePatch::redo_command()
{
    if (region) {
        interface->inq_regions_model()->remove_region(index);
        return;
    }
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!composite)
        return;
    composite->remove_line_patch(line_index);
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

void CommandRemoveLinePatch::undo_command()
{
    if (region) {
        interface->inq_regions_model()->insert_region(index, region);
        return;
    }
    ConstraintCompositePatch* composite = interface->inq_regions_model()->inq_composite_patch(index);
    if (!composite || !line_patch)
        return;
    composite->insert_line_patch(line_patch->create_copy(), line_index);
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

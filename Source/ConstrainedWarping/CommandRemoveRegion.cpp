/*
 * Copies the region in initialise, which has to run before the first removal, and leaves the
 * hooking and unhooking of patch listeners to the model's insert_region and remove_region.
 */
#include "Source/ConstrainedWarping/CommandRemoveRegion.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

CommandRemoveRegion::CommandRemoveRegion(ConstrainedWarpingInterface* i, int region_index)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index)
{
}

void CommandRemoveRegion::initialise()
{
    region = copy_region(index);
}

void CommandRemoveRegion::redo_command()
{
    model()->remove_region(index);
}

void CommandRemoveRegion::undo_command()
{
    model()->insert_region(index, region);
}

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
    region = interface->inq_warp_constraint_manager_interface()->inq_constraint_copy(index);
}

void CommandRemoveRegion::redo_command()
{
    interface->inq_regions_model()->remove_region(index);
}

void CommandRemoveRegion::undo_command()
{
    interface->inq_regions_model()->insert_region(index, region);
}

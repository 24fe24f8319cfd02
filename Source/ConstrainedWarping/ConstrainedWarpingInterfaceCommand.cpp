/*
 * Splits a command's redo into a one-time capture and a repeatable change, and gives subclasses
 * short routes to the regions model and the constraint manager. QUndoStack calls redo() on push,
 * so the capture runs before the first change and undo() can rely on it. The helpers fetch model
 * and manager through the interface at each call, storing neither.
 */
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceCommand.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

ConstrainedWarpingInterfaceCommand::ConstrainedWarpingInterfaceCommand(ConstrainedWarpingInterface* i) : interface(i)
{
}

ConstrainedWarpingInterfaceCommand::~ConstrainedWarpingInterfaceCommand() = default;

void ConstrainedWarpingInterfaceCommand::redo()
{
    // The flag is never cleared, so a redo after an undo reuses the first capture.
    if (!initialised_flag) {
        initialise();
        initialised_flag = true;
    }
    redo_command();
}

void ConstrainedWarpingInterfaceCommand::undo()
{
    undo_command();
}

ConstrainedRegionsModel* ConstrainedWarpingInterfaceCommand::model() const
{
    return interface->inq_regions_model();
}

ConstraintCompositePatch* ConstrainedWarpingInterfaceCommand::composite(int index) const
{
    return model()->inq_composite_patch(index);
}

void ConstrainedWarpingInterfaceCommand::process(int index) const
{
    interface->inq_warp_constraint_manager_interface()->process_composite_patch(index);
}

std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> ConstrainedWarpingInterfaceCommand::copy_region(int index) const
{
    return interface->inq_warp_constraint_manager_interface()->inq_constraint_copy(index);
}

void ConstrainedWarpingInterfaceCommand::delete_maps(
    const std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>& region)
{
    // A null region, or one without a metric calculator, is left alone.
    if (region && region->inq_metric_calculator())
        region->inq_metric_calculator()->delete_strength_and_distance_maps();
}

bool ConstrainedWarpingInterfaceCommand::apply_kept_region(
    const std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>& kept, int index, bool redo) const
{
    // False means the model was not touched.
    if (!kept)
        return false;
    // With index 2, redo removes region 2 and undo passes the kept region back with index 2.
    if (redo)
        model()->remove_region(index);
    else
        model()->insert_region(index, kept);
    return true;
}

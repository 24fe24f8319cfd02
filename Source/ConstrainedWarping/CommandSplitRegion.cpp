/*
 * Prepares the whole region and its pieces once in initialise, then swaps one for the other
 * through the model. The pieces stay here as masters, and redo gives the model clones of them.
 */
#include "Source/ConstrainedWarping/CommandSplitRegion.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

using HLXVisionLib::VConstrainedWarpRegionBase;

CommandSplitRegion::CommandSplitRegion(ConstrainedWarpingInterface* i, int region_index)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index)
{
}

void CommandSplitRegion::initialise()
{
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* manager = interface->inq_warp_constraint_manager_interface();
    whole_region = copy_region(index);
    delete_maps(whole_region);
    pieces.clear();
    const ConstraintCompositePatch* composite = whole_region ? whole_region->inq_composite_patch() : nullptr;
    if (!composite)
        return;
    for (ConstraintCompositePatch* part : composite->split()) {
        RegionPtr piece = VConstrainedWarpRegionBase::create_constraint(manager->inq_image_rect(), part,
                                                                        interface->inq_default_constraint_type());
        delete_maps(piece);
        pieces.push_back(piece);
    }
}

void CommandSplitRegion::redo_command()
{
    model()->remove_region(index);
    for (const RegionPtr& piece : pieces) {
        // Edits to the live region stay out of the master, so a later redo starts from the same
        // piece again.
        RegionPtr copy = piece->clone();
        model()->add_region(copy);
        if (copy->inq_composite_patch())
            copy->inq_composite_patch()->set_selected(true);
    }
}

void CommandSplitRegion::undo_command()
{
    // Relies on the pieces still being last. Four regions with one split in three make 3 + 3 = 6;
    // undo removes 5, 4 and 3, then the insert restores four.
    for (size_t k = 0; k < pieces.size(); ++k)
        model()->remove_region(model()->inq_region_count() - 1);
    model()->insert_region(index, whole_region);
    if (whole_region && whole_region->inq_composite_patch())
        whole_region->inq_composite_patch()->set_selected(true);
}

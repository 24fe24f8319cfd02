/*
 * Replaces several regions by one and reverses that. initialise copies the sources and builds the
 * merged region; redo_command and undo_command then edit the model's list from what it kept.
 */
#include "Source/ConstrainedWarping/CommandMergeRegions.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <algorithm>

using HLXVisionLib::VConstrainedWarpRegionBase;

CommandMergeRegions::CommandMergeRegions(ConstrainedWarpingInterface* i, std::vector<int> list)
    : ConstrainedWarpingInterfaceCommand(i), indices(std::move(list))
{
    std::sort(indices.begin(), indices.end());
}

void CommandMergeRegions::initialise()
{
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* manager = interface->inq_warp_constraint_manager_interface();
    merged_sources.clear();
    for (int i : indices) {
        merged_sources.push_back(copy_region(i));
        delete_maps(merged_sources.back());
    }
    if (indices.empty()) {
        merged_region =
            VConstrainedWarpRegionBase::create_constraint(manager->inq_image_rect(), interface->inq_default_constraint_type());
    } else {
        std::vector<double> values(indices.begin(), indices.end());
        merged_region = manager->create_merged_constraint(
            HLXVisionLib::VArray(values.data(), static_cast<unsigned int>(values.size())));
    }
    delete_maps(merged_region);
}

void CommandMergeRegions::redo_command()
{
    // Goes from the highest index down so that a removal does not shift those still to come: for 1
    // and 3, region 3 goes first and 1 keeps its place.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        model()->remove_region(*it);
    // The model gets a clone, so merged_region remains available for the next redo.
    if (merged_region)
        model()->add_region(merged_region->clone());
}

void CommandMergeRegions::undo_command()
{
    if (merged_region)
        model()->remove_region(model()->inq_region_count() - 1);
    // Ascending order matters here: with 1 and 3, index 3 is right only once region 1 is back.
    for (size_t k = 0; k < indices.size() && k < merged_sources.size(); ++k)
        model()->insert_region(indices[k], merged_sources[k]);
}

/*
 * Adds a brush stroke to the region that the base class merges or creates.
 */
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"

CommandAddBrushPatch::CommandAddBrushPatch(ConstrainedWarpingInterface* i, std::vector<int> list,
                                           const HLXVisionLib::VCharCompressedArray& stroke)
    : CommandMergeRegions(i, std::move(list)), mask(stroke)
{
}

void CommandAddBrushPatch::initialise()
{
    CommandMergeRegions::initialise();
    // Done after the base has built merged_region and before redo_command clones it, so each clone
    // carries the stroke.
    if (merged_region && merged_region->inq_composite_patch())
        merged_region->inq_composite_patch()->add_brushed_region(mask);
}

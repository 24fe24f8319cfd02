/*
 * Adds a line patch to the region built by the base class and hands the line over with it.
 */
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"

CommandAddLinePatch::CommandAddLinePatch(ConstrainedWarpingInterface* i, std::vector<int> list,
                                         ConstraintLinePatch* new_line)
    : CommandMergeRegions(i, std::move(list)), line(new_line)
{
}

CommandAddLinePatch::~CommandAddLinePatch()
{
    // Frees a line that was not handed over; afterwards the pointer is null and this does nothing.
    delete line;
}

void CommandAddLinePatch::initialise()
{
    CommandMergeRegions::initialise();
    if (line && merged_region && merged_region->inq_composite_patch()) {
        merged_region->inq_composite_patch()->add_line_patch(line);
        line = nullptr;
    }
}

/*
 * Which of region and line_patch gets filled in initialise settles what redo and undo do. Each
 * hands region to apply_kept_region first and touches the single line when that answers false.
 */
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
    ConstraintCompositePatch* c = composite(index);
    if (!c || line_index < 0 || line_index >= c->inq_line_patch_count())
        return;
    // With two lines, or one line and a brush patch, something remains and the line is copied; a
    // lone line without a brush patch copies the region.
    if (c->inq_line_patch_count() != 1 || c->has_brush_patch())
        line_patch = c->inq_line_patch(line_index)->create_copy();
    else
        region = copy_region(index);
}

void CommandRemoveLinePatch::redo_command()
{
    if (apply_kept_region(region, index, true))
        return;
    ConstraintCompositePatch* c = composite(index);
    if (c && line_patch && line_index < c->inq_line_patch_count()) {
        c->remove_line_patch(line_index);
        process(index);
    }
}

void CommandRemoveLinePatch::undo_command()
{
    if (apply_kept_region(region, index, false))
        return;
    ConstraintCompositePatch* c = composite(index);
    if (c && line_patch && line_index <= c->inq_line_patch_count()) {
        c->insert_line_patch(line_patch->create_copy(), line_index);
        process(index);
    }
}

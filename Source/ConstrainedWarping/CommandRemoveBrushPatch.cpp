/*
 * Removes the brushed part of a region, or the whole region when nothing else would be left in it.
 * initialise keeps a copy of one or the other; redo and undo try the kept region first and turn to
 * the brush patch when apply_kept_region returns false.
 */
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
    ConstraintCompositePatch* c = composite(index);
    // A composite with a brush patch but no lines would end up empty, so its whole region is kept
    // instead.
    if (c && (c->inq_line_patch_count() > 0 || !c->has_brush_patch())) {
        if (c->has_brush_patch())
            brush_patch = c->inq_brush_patch()->create_copy();
    } else {
        region = copy_region(index);
    }
}

void CommandRemoveBrushPatch::redo_command()
{
    if (apply_kept_region(region, index, true))
        return;
    if (ConstraintCompositePatch* c = composite(index)) {
        c->remove_brush_patch();
        process(index);
    }
}

void CommandRemoveBrushPatch::undo_command()
{
    if (apply_kept_region(region, index, false))
        return;
    ConstraintCompositePatch* c = composite(index);
    // brush_patch is null when there was none to copy, and undo then changes nothing.
    if (c && brush_patch) {
        c->set_brushed_region(brush_patch->inq_region());
        process(index);
    }
}

/*
 * Keeps two private copies of the line, before and after the edit, and writes one or the other
 * into the live line through apply.
 */
#include "Source/ConstrainedWarping/CommandUpdateLinePatch.h"

#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

CommandUpdateLinePatch::CommandUpdateLinePatch(ConstrainedWarpingInterface* i, int region_index, int line,
                                               const ConstraintLinePatch* values)
    : ConstrainedWarpingInterfaceCommand(i), index(region_index), line_index(line),
      new_line(values ? values->create_copy() : nullptr)
{
}

CommandUpdateLinePatch::~CommandUpdateLinePatch()
{
    // Both copies belong to this command, and either may be null, which delete accepts.
    delete old_line;
    delete new_line;
}

void CommandUpdateLinePatch::initialise()
{
    ConstraintCompositePatch* c = composite(index);
    if (c && line_index >= 0 && line_index < c->inq_line_patch_count())
        old_line = c->inq_line_patch(line_index)->create_copy();
}

void CommandUpdateLinePatch::apply(ConstraintLinePatch* values)
{
    ConstraintCompositePatch* c = composite(index);
    // A null values means that no copy was made, for instance when initialise found no such line;
    // the region is then left alone.
    if (!c || !values || line_index < 0 || line_index >= c->inq_line_patch_count())
        return;
    // The existing line object is updated in place, so its position in the composite stays the
    // same.
    c->inq_line_patch(line_index)->update(values);
    process(index);
}

void CommandUpdateLinePatch::redo_command()
{
    apply(new_line);
}

void CommandUpdateLinePatch::undo_command()
{
    apply(old_line);
}

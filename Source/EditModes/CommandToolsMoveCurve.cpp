/*
 * Holds the warped persons from both ends of a finished curve drag and swaps one set or the other
 * back into the project, with a redraw after each swap.
 */
#include "Source/EditModes/CommandToolsMoveCurve.h"

#include "BodySculpting/Model/BodyModels.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditTools.h"

CommandToolsMoveCurve::CommandToolsMoveCurve(KYBodyModeEditTools* mode) : KYBodyToolsCommand(mode)
{
    models_after = copy_warped_models();
    if (const BodySculpting::BodyModels* start = mode->inq_drag_start_models())
        models_before.reset(start->clone_to_new_without_skin_map());
    mark_modified();
}

int CommandToolsMoveCurve::id() const
{
    return kCommandToolsMoveCurve;
}

void CommandToolsMoveCurve::redo()
{
    // A missing or empty after-state is not installed, yet the redraw and finish(true) still run.
    if (models_after && models_after->inq_no_body_models() > 0)
        set_warped_models(models_after.get());
    refresh_and_draw();
    finish(true);
}

void CommandToolsMoveCurve::undo()
{
    set_warped_models(models_before.get());
    refresh_and_draw();
    end_curve_drags();
    finish(false);
}

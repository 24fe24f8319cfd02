/*
 * Keeps two copies of the warped persons around a joint drag, and lets redo and undo share one
 * routine that installs a copy, redraws and ends the curve drags before the sections are dealt
 * with in finish.
 */
#include "Source/EditModes/CommandToolsMoveSkeleton.h"

#include "BodySculpting/Model/BodyModels.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditTools.h"

CommandToolsMoveSkeleton::CommandToolsMoveSkeleton(KYBodyModeEditTools* mode, int joint,
                                                   const HLXVisionLib::VPoint2D& position)
    : KYBodyToolsCommand(mode), joint(joint)
{
    models_after = copy_warped_models();
    // The mode's start models are cloned, so the before-state belongs to this command; without
    // start models it stays null.
    if (const BodySculpting::BodyModels* start = mode->inq_drag_start_models())
        models_before.reset(start->clone_to_new_without_skin_map());
    mark_modified();
    report("ToolsMoveSkeleton", {{"vertex", joint}, {"x", position.x}, {"y", position.y}});
}

int CommandToolsMoveSkeleton::id() const
{
    return kCommandToolsMoveSkeleton;
}

void CommandToolsMoveSkeleton::apply(const BodySculpting::BodyModels* models) const
{
    set_warped_models(models);
    refresh_and_draw();
    end_curve_drags();
}

void CommandToolsMoveSkeleton::redo()
{
    apply(models_after.get());
    finish(true);
}

void CommandToolsMoveSkeleton::undo()
{
    apply(models_before.get());
    finish(false);
}

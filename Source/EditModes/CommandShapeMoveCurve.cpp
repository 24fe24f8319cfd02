/*
 * Swaps whole copies of the warped persons instead of replaying the drag. The project's models
 * give the state at the release and the mode's snapshot the state at the press. The command owns
 * its clones, so later edits to the live models cannot alter them.
 */
#include "Source/EditModes/CommandShapeMoveCurve.h"

#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Sliders/KYBodySliderControl.h"

CommandShapeMoveCurve::CommandShapeMoveCurve(KYBodyModeEditShape* mode)
    : KYBodyEditCommand(mode), shape_mode(mode)
{
    BodySculpting::BodyModelProject* project = mode->inq_project();
    if (project && project->inq_warped_body_models())
        models_after.reset(project->inq_warped_body_models()->clone_to_new_without_skin_map());
    if (mode->inq_warped_models_snapshot())
        models_before.reset(mode->inq_warped_models_snapshot()->clone_to_new_without_skin_map());
    offsets_before = mode->inq_slider_control()->inq_offset_vector();
    // The drag reported its steps itself.
    mark_modified();
}

CommandShapeMoveCurve::~CommandShapeMoveCurve() = default;

int CommandShapeMoveCurve::id() const
{
    return kCommandShapeMoveCurve;
}

void CommandShapeMoveCurve::redo()
{
    if (models_after)
        shape_mode->restore_warped_models(*models_after, offsets_after);
    // The first redo passes a still empty offsets_after to the restore, then records the offsets
    // the tree holds afterwards. Later redos pass that recorded vector.
    if (!offsets_after_recorded) {
        offsets_after = shape_mode->inq_slider_control()->inq_offset_vector();
        offsets_after_recorded = true;
    }
    set_warping_sections_on(true);
}

void CommandShapeMoveCurve::undo()
{
    if (models_before)
        shape_mode->restore_warped_models(*models_before, offsets_before);
    shape_mode->end_curve_drags();
    set_warping_sections_on(section_was_on);
}

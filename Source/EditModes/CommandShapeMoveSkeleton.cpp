#include "Source/EditModes/CommandShapeMoveSkeleton.h"

#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Sliders/KYBodySliderControl.h"

CommandShapeMoveSkeleton::CommandShapeMoveSkeleton(KYBodyModeEditShape* mode, int vertex,
                                                   const HLXVisionLib::VPoint2D& position)
    : KYBodyEditCommand(mode), shape_mode(mode), vertex(vertex)
{
    BodySculpting::BodyModelProject* project = mode->inq_project();
    if (project && project->inq_warped_body_models())
        models_after.reset(project->inq_warped_body_models()->clone_to_new_without_skin_map());
    if (mode->inq_warped_models_snapshot())
        models_before.reset(mode->inq_warped_models_snapshot()->clone_to_new_without_skin_map());
    offsets_before = mode->inq_slider_control()->inq_offset_vector();
    mark_modified();
    report("MoveSkeleton", {{"vertex", vertex}, {"x", position.x}, {"y", position.y}});
}

CommandShapeMoveSkeleton::~CommandShapeMoveSkeleton() = default;

int CommandShapeMoveSkeleton::id() const
{
    return kCommandShapeMoveSkeleton;
}

void CommandShapeMoveSkeleton::redo()
{
    if (models_after)
        shape_mode->restore_warped_models(*models_after, offsets_after);
    if (!offsets_after_recorded) {
        offsets_after = shape_mode->inq_slider_control()->inq_offset_vector();
        offsets_after_recorded = true;
    }
    shape_mode->end_curve_drags();
    set_warping_sections_on(true);
}

void CommandShapeMoveSkeleton::undo()
{
    if (models_before)
        shape_mode->restore_warped_models(*models_before, offsets_before);
    shape_mode->end_curve_drags();
    set_warping_sections_on(section_was_on);
}

/*
 * Pins one warped curve to an image point, rewarps the curve set it belongs to and lets the
 * sliders and canvas follow. The constructor only stores the request and reports it; the state for
 * undo is captured inside redo. Undo depends on that copy and skips the restore when no redo got
 * far enough to make one.
 */
#include "Source/EditModes/CommandShapeConstrainCurve.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Sliders/KYBodySliderControl.h"

#include <vector>

CommandShapeConstrainCurve::CommandShapeConstrainCurve(KYBodyModeEditShape* mode,
                                                       const HLXVisionLib::VPoint2D& point, int curve_number)
    : KYBodyEditCommand(mode), shape_mode(mode), point(point), curve_number(curve_number)
{
    mark_modified();
    report("ConstrainCurve", {{"CurveNo", curve_number}, {"x", point.x}, {"y", point.y}});
}

CommandShapeConstrainCurve::~CommandShapeConstrainCurve() = default;

int CommandShapeConstrainCurve::id() const
{
    return kCommandShapeConstrainCurve;
}

void CommandShapeConstrainCurve::redo()
{
    BodySculpting::BodyModelProject* project = shape_mode->inq_project();
    BodySculpting::BodyModels* models = project ? project->inq_warped_body_models() : nullptr;
    if (!models)
        return;
    // Both copies must precede set_image_point, which changes the live models.
    models_before.reset(models->clone_to_new_without_skin_map());
    offsets_before = shape_mode->inq_slider_control()->inq_offset_vector();
    const std::vector<BodySculpting::BodyCurve*> curves = models->inq_curves();
    // With 8 curves the valid numbers are 0 to 7. The negative test comes before the cast, since
    // -1 as size_t would be a huge index.
    if (curve_number < 0 || static_cast<size_t>(curve_number) >= curves.size()) {
        VWarn("CommandShapeConstrainCurve::redo -- no curve %d among %zu\n", curve_number, curves.size());
        return;
    }
    BodySculpting::BodyCurve* curve = curves[static_cast<size_t>(curve_number)];
    BodySculpting::BodyCurveSet* set = models->inq_curve_set(curve);
    // A curve without a set or positioner is not pinned, but the refresh and section switch below
    // still run.
    if (set && set->inq_curve_positioner()) {
        set->inq_curve_positioner()->set_image_point(point, curve, 1, 2, nullptr, 0.0);
        KYBodyMain* main = inq_main();
        if (main && main->inq_body_model_warper() && project->inq_image_data())
            main->inq_body_model_warper()->warp_curves(project->inq_image_data()->inq_original_image_rect(),
                                                       models, set);
    }
    // The sliders are read back from the changed model, so this comes after the warp.
    shape_mode->update_sliders_from_warped_model();
    shape_mode->update_canvas_image();
    shape_mode->draw();
    mark_modified();
    set_warping_sections_on(true);
}

void CommandShapeConstrainCurve::undo()
{
    if (models_before)
        shape_mode->restore_warped_models(*models_before, offsets_before);
    shape_mode->end_curve_drags();
    set_warping_sections_on(section_was_on);
}

/*
 * Shared steps for commands of the tools mode: copying and restoring the project's warped models,
 * reaching the image warper, redrawing and bringing the interface back in step. Each helper
 * tolerates a null mode, and the model helpers also a missing project.
 */
#include "Source/EditModes/KYBodyToolsCommand.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/EditModes/KYBodyModeEditTools.h"

using BodySculpting::BodyModels;

KYBodyToolsCommand::KYBodyToolsCommand(KYBodyModeEditTools* mode) : KYBodyEditCommand(mode), tools_mode(mode) {}

std::shared_ptr<BodyModels> KYBodyToolsCommand::copy_warped_models() const
{
    BodySculpting::BodyModelProject* project = tools_mode ? tools_mode->inq_project() : nullptr;
    if (!project || !project->inq_warped_body_models())
        return nullptr;
    // The shared pointer takes ownership of the new clone.
    return std::shared_ptr<BodyModels>(project->inq_warped_body_models()->clone_to_new_without_skin_map());
}

void KYBodyToolsCommand::set_warped_models(const BodyModels* models) const
{
    BodySculpting::BodyModelProject* project = tools_mode ? tools_mode->inq_project() : nullptr;
    // A null snapshot, as copy_warped_models may return, leaves the project's models unchanged.
    if (project && models)
        project->set_warped_body_models(*models);
}

BodySculpting::ImageWarper* KYBodyToolsCommand::inq_warper() const
{
    KYBodyMain* main = inq_main();
    BodySculpting::ImageManipulator* manipulator = main && tools_mode && tools_mode->inq_project()
                                                       ? main->inq_image_manipulator()
                                                       : nullptr;
    // Null when main, mode, project or manipulator is missing, so callers must check.
    return manipulator ? manipulator->inq_image_warper() : nullptr;
}

void KYBodyToolsCommand::refresh_and_draw() const
{
    if (!tools_mode)
        return;
    // The image is updated first so that the draw shows the new warp.
    tools_mode->update_canvas_image();
    tools_mode->draw();
}

void KYBodyToolsCommand::end_curve_drags() const
{
    if (!tools_mode)
        return;
    for (KYBodyDrawCurveSpline* overlay : tools_mode->inq_curve_overlays())
        overlay->end_drag();
}

void KYBodyToolsCommand::finish(bool redo) const
{
    // Redo turns the sections on regardless; undo restores the stored state, so with
    // section_was_on false, finish(false) turns them off.
    set_warping_sections_on(redo ? true : section_was_on);
    KYBodyMain* main = inq_main();
    auto* shape = main ? qobject_cast<KYBodyModeEditShape*>(main->inq_mode(QStringLiteral("EDIT_SHAPE"))) : nullptr;
    // The sliders are read from the warped model, so restore the models before calling finish.
    if (shape)
        shape->update_sliders_from_warped_model();
}

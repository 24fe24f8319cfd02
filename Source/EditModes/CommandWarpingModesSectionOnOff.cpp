/*
 * Works out two complete warp states in the constructor and lets redo and undo install one of them
 * through the same routine. That routine goes from the persons to the sliders, then to the
 * warper's mesh and brush offsets, and ends with a repaint. Both directions switch the sections
 * after the state is in place and touch the shape mode's saved warp last.
 */
#include "Source/EditModes/CommandWarpingModesSectionOnOff.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Sliders/KYBodySliderControl.h"

#include <optional>

using BodySculpting::BodyModels;
using HLXVisionLib::VArray;

namespace {

BodySculpting::ImageWarper* warper_of(KYBodyMain* main)
{
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_image_warper() : nullptr;
}

}  // namespace

CommandWarpingModesSectionOnOff::CommandWarpingModesSectionOnOff(KYBodyModeEditShape* mode, bool on)
    : KYBodyEditCommand(mode), shape_mode(mode), on(on)
{
    BodySculpting::BodyModelProject* project = mode->inq_project();
    BodySculpting::ImageWarper* warper = warper_of(mode->inq_main());
    if (warper)
        before.brush_offsets = warper->inq_image_meshes().inq_brush_offsets();
    if (project && project->inq_warped_body_models())
        before.models.reset(project->inq_warped_body_models()->clone_to_new_without_skin_map());
    before.slider_offsets = mode->inq_slider_control()->inq_offset_vector();
    saved_before = mode->inq_saved_warp();
    if (on) {
        // Takes whatever warp the shape mode holds now; if its models are null, apply leaves the
        // project's persons alone.
        after = saved_before;
    } else {
        if (project && project->inq_body_models() && project->inq_warped_body_models()) {
            std::shared_ptr<BodyModels> unwarped(project->inq_body_models()->clone_to_new_without_skin_map());
            BodyModels* warped = project->inq_warped_body_models();
            unwarped->set_bulges(warped->inq_bulges_copy());
            // Bulges and proportions both come from the warped persons, so their nesting agrees.
            // Scaling by zero keeps the shape: persons with 3 and 1 bulges still give lists of 3
            // and 1, all at zero.
            std::vector<std::vector<VArray>> proportions = warped->inq_bulges_warp_proportions();
            for (auto& person : proportions)
                for (VArray& p : person)
                    p = p * 0.0;
            unwarped->set_bulges_warp_proportions(proportions);
            after.models = unwarped;
        }
        after.slider_offsets = before.slider_offsets * 0.0;
    }
    mark_modified();
}

int CommandWarpingModesSectionOnOff::id() const
{
    return kCommandWarpingModesSectionOnOff;
}

void CommandWarpingModesSectionOnOff::apply(const KYBodyModeEditShape::SavedWarp& state, bool warped)
{
    KYBodyMain* main = inq_main();
    KYBodyModeEditBase* tools =
        main ? qobject_cast<KYBodyModeEditBase*>(main->inq_mode(QStringLiteral("EDIT_TOOLS"))) : nullptr;
    const bool tools_current = tools && main->inq_right_mode() == tools;
    KYBodyModeEditBase::BusyGuard busy(shape_mode);
    // Optional, because the second guard is needed only when the tools mode is current, yet must
    // last until apply returns, past the repaint.
    std::optional<KYBodyModeEditBase::BusyGuard> tools_busy;
    if (tools_current)
        tools_busy.emplace(tools);
    BodySculpting::BodyModelProject* project = shape_mode->inq_project();
    if (project && state.models)
        project->set_warped_body_models(*state.models);
    shape_mode->inq_slider_control()->set_offset_vector(state.slider_offsets);
    shape_mode->update_sliders_from_warped_model();
    if (BodySculpting::ImageWarper* warper = warper_of(main)) {
        // The curve transformation follows the change of persons and precedes the brush offsets,
        // so the offsets land on the mesh of the state being installed.
        warper->set_mesh_dirty();
        warper->apply_curve_transformation();
        if (warped)
            warper->inq_image_meshes().set_brush_offsets(state.brush_offsets, true);
        else
            warper->inq_image_meshes().initialise_brush_offsets();
    }
    // The models are the state itself: a repaint, not a rewrite of the
    // curves from the shape vector, which would not give back exactly the
    // body that was kept (a joint or outline drag is not a slider vector).
    KYBodyModeEditBase* current = tools_current ? tools : shape_mode;
    current->update_canvas_image();
    current->draw();
}

void CommandWarpingModesSectionOnOff::redo()
{
    apply(after, on);
    set_warping_sections_on(on);
    // An "on" leaves the saved warp as it is, so its undo has nothing to hand back.
    if (!on)
        shape_mode->set_saved_warp(before);
}

void CommandWarpingModesSectionOnOff::undo()
{
    // Undoing an "off" passes true and so sets the old brush offsets again; undoing an "on" clears
    // them.
    apply(before, !on);
    set_warping_sections_on(!on);
    if (!on)
        shape_mode->set_saved_warp(saved_before);
}

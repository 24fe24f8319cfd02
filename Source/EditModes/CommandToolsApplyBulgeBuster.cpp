/*
 * Sets the warp proportion of the bulge nearest to a click, as an undoable step. The constructor
 * finds the bulge and remembers it by model and bulge index together with its old and new
 * proportions. Redo and undo share one routine that looks the bulge up again by these indexes,
 * writes the value and has the warped image rebuilt. When no bulge was found, the step is still
 * recorded and reported, but applying it changes nothing.
 */
#include "Source/EditModes/CommandToolsApplyBulgeBuster.h"

#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditTools.h"

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;

CommandToolsApplyBulgeBuster::CommandToolsApplyBulgeBuster(KYBodyModeEditTools* mode, const VPoint2D& point,
                                                           const VArray& proportion)
    : KYBodyToolsCommand(mode)
{
    const double radius = mode->inq_bulge_search_radius();
    BodySculpting::ImageWarper* warper = inq_warper();
    // The click is on the warped image while the search takes unwarped coordinates, so the point
    // is mapped back first; without a warper it is used as it is.
    const VPoint2D original =
        warper ? warper->inq_image_meshes().calculate_inverse_transformed_point(point) : point;
    BodySculpting::BulgesEstimator* estimator = mode->inq_bulge_estimator();
    if (estimator && point.inq_is_set()) {
        const BodySculpting::BulgeInfo info = estimator->inq_nearest_bulge_at_position(original, radius);
        body_model_index = info.body_model_index;
        bulge_index = info.bulge_index;
        // Without a valid bulge both proportions stay empty.
        if (info.inq_valid()) {
            old_proportion = *info.warp_proportion;
            new_proportion = proportion;
        }
    }
    mark_modified();
    report("BulgeBuster", {{"x", point.x}, {"y", point.y}, {"radius", radius}});
}

int CommandToolsApplyBulgeBuster::id() const
{
    return kCommandToolsApplyBulgeBuster;
}

// Looked up on every call, not held as a pointer, so a project, model or bulge that is no longer
// there gives null. Negative indexes are refused before the casts to unsigned, where -1 would turn
// into a huge number.
VArray* CommandToolsApplyBulgeBuster::current_proportion() const
{
    BodySculpting::BodyModelProject* project = tools_mode ? tools_mode->inq_project() : nullptr;
    if (!project || body_model_index < 0 || bulge_index < 0 ||
        static_cast<unsigned int>(body_model_index) >= project->inq_no_warped_body_models())
        return nullptr;
    BodySculpting::BodyModel* model = project->inq_warped_body_model(static_cast<unsigned int>(body_model_index));
    if (!model || !model->inq_has_bulges() ||
        static_cast<unsigned int>(bulge_index) >= model->inq_bulges()->inq_size())
        return nullptr;
    return model->inq_bulges()->inq_wap_proportion(static_cast<unsigned int>(bulge_index));
}

void CommandToolsApplyBulgeBuster::apply(const VArray& value, bool redo)
{
    VArray* current = current_proportion();
    // The proportion the step would set is already there (a click that
    // changed nothing, or the step was never applied): nothing to do.
    if (!current || value.inq_no_elements() != current->inq_no_elements() || value == *current)
        return;
    // The project needs no second check: current_proportion returned non-null, so it has already
    // gone through the same project and model.
    BodySculpting::BodyModel* model =
        tools_mode->inq_project()->inq_warped_body_model(static_cast<unsigned int>(body_model_index));
    if (!model->inq_bulges()->set_warp_proportion(static_cast<unsigned int>(bulge_index), value))
        return;
    if (BodySculpting::ImageWarper* warper = inq_warper()) {
        // Both flags are set before the canvas update, so that it warps with the new proportion
        // and not with the mesh and curves of the old one.
        warper->set_mesh_dirty();
        warper->set_curves_dirty();
    }
    tools_mode->update_canvas_image();
    finish(redo);
    tools_mode->draw();
}

void CommandToolsApplyBulgeBuster::redo()
{
    apply(new_proportion, true);
}

void CommandToolsApplyBulgeBuster::undo()
{
    apply(old_proportion, false);
}

/*
 * Turns one brush step into a pair of recorded states. The constructor does the warping itself,
 * between two recordings, so the redo that the undo stack runs on push writes back a state that is
 * largely in place already. Redo and undo never run a brush again: both go through apply, which
 * installs persons, brush offsets and mesh points and then redraws. Merging works on the
 * recordings alone and touches neither the warper nor the project.
 */
#include "Source/EditModes/CommandToolsWarp.h"

#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/MeshBrushRevert.h"
#include "BodySculpting/Manipulation/MeshBrushRigidRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpContract.h"
#include "BodySculpting/Manipulation/MeshBrushWarpDilate.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditTools.h"

using BodySculpting::BodyModels;
using BodySculpting::MeshBrushBase;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Whether any person's bulge record differs between the two sets (a person
// without a record counts as an empty one).
bool bulges_differ(BodyModels* a, BodyModels* b)
{
    // A missing set counts as no difference, so apply then leaves the mesh flag alone.
    if (!a || !b)
        return false;
    // Unequal person counts are a difference in themselves, and returning here keeps the loop's
    // index valid for both sets.
    if (a->inq_no_body_models() != b->inq_no_body_models())
        return true;
    const BodySculpting::Bulges none;
    for (unsigned int i = 0; i < a->inq_no_body_models(); ++i) {
        BodySculpting::BodyModel* pa = a->inq_body_model(i);
        BodySculpting::BodyModel* pb = b->inq_body_model(i);
        const BodySculpting::Bulges& ba = pa->inq_has_bulges() ? *pa->inq_bulges() : none;
        const BodySculpting::Bulges& bb = pb->inq_has_bulges() ? *pb->inq_bulges() : none;
        if (ba != bb)
            return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<MeshBrushBase> CommandToolsWarp::make_brush(int tool, double radius, const VPoint2D& centre,
                                                            const VPoint2D& previous_point, double strength,
                                                            const VRect& picture)
{
    using namespace BodySculpting;
    // Just the two drag brushes receive previous_point; the others are built from radius, centre,
    // picture and strength, so for them that argument has no effect.
    switch (tool) {
    case KYBodyModeEditTools::TOOL_DRAG:
        return std::make_unique<MeshBrushWarpMove>(radius, centre, previous_point, picture, strength);
    case KYBodyModeEditTools::TOOL_EXPAND:
        return std::make_unique<MeshBrushWarpDilate>(radius, centre, picture, strength);
    case KYBodyModeEditTools::TOOL_REPAIR:
        return std::make_unique<MeshBrushRigidRevert>(radius, centre, picture, strength);
    case KYBodyModeEditTools::TOOL_DRAG_RIGID:
        return std::make_unique<MeshBrushWarpMoveRigid>(radius, centre, previous_point, picture, strength);
    case KYBodyModeEditTools::TOOL_CONTRACT:
        return std::make_unique<MeshBrushWarpContract>(radius, centre, picture, strength);
    case KYBodyModeEditTools::TOOL_REVERT:
        return std::make_unique<MeshBrushRevert>(radius, centre, picture, strength);
    default:
        return nullptr;
    }
}

CommandToolsWarp::CommandToolsWarp(KYBodyModeEditTools* mode, bool first_step, const VPoint2D& previous_point)
    : KYBodyToolsCommand(mode), first_step(first_step), tool(mode->inq_current_tool())
{
    BodySculpting::ImageWarper* warper = inq_warper();
    BodySculpting::BodyModelProject* project = mode->inq_project();
    // Read before the brush runs, because apply_brush_transform changes these meshes; read
    // afterwards, both recordings would show the same state. Without a warper the vectors stay
    // empty.
    if (warper) {
        brush_offsets_before = warper->inq_image_meshes().inq_brush_offsets();
        mesh_points_before = warper->inq_image_meshes().inq_mesh_points_after_curve_transform();
    }
    models_before = copy_warped_models();

    const double radius = mode->inq_brush_radius_in_pixels();
    const VPoint2D centre = mode->inq_brush_centre();
    const VRect picture =
        project && project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
    std::unique_ptr<MeshBrushBase> brush =
        make_brush(tool, radius, centre, previous_point, mode->inq_current_tool_strength(), picture);
    // An unset centre, a missing warper or a null brush leaves the meshes as they are, and the
    // before and after recordings then match.
    if (warper && brush && centre.inq_is_set())
        warper->apply_brush_transform(brush.get());
    if (warper) {
        brush_offsets_after = warper->inq_image_meshes().inq_brush_offsets();
        mesh_points_after = warper->inq_image_meshes().inq_mesh_points_after_curve_transform();
    }
    models_after = copy_warped_models();
    // Reverting also takes back the bulge corrections under the brush.
    if (brush && centre.inq_is_set() && !brush->inq_is_warp_brush() && models_after) {
        // The unchecked cast requires each brush that is not a warp brush to derive from
        // MeshBrushRevert, which a new brush class must respect. The bulges are lowered in the
        // copy, so the project gets them when redo installs models_after.
        const auto* revert = static_cast<const BodySculpting::MeshBrushRevert*>(brush.get());
        for (BodySculpting::Bulges* bulges : models_after->inq_bulges())
            revert->apply(bulges);
    }
    mark_modified();
    // Later steps of a stroke stay silent, so a stroke leaves one record, holding the point where
    // it began.
    if (first_step) {
        if (tool == KYBodyModeEditTools::TOOL_DRAG || tool == KYBodyModeEditTools::TOOL_DRAG_RIGID)
            report("WarpTool", {{"ToolNo", tool},
                                {"x", centre.x},
                                {"y", centre.y},
                                {"radius", radius},
                                {"prev_x", previous_point.x},
                                {"prev_y", previous_point.y}});
        else
            report("WarpTool", {{"ToolNo", tool}, {"x", centre.x}, {"y", centre.y}, {"radius", radius}});
    }
}

int CommandToolsWarp::id() const
{
    return kCommandToolsWarp;
}

bool CommandToolsWarp::mergeWith(const QUndoCommand* other)
{
    // The id test must come before the cast below, which is unchecked. Returning true makes the
    // undo stack delete the other command.
    if (other->id() != id())
        return false;
    const auto* step = static_cast<const CommandToolsWarp*>(other);
    // A first step opens a new undo entry. With steps flagged true, false, false, true, the second
    // and third can join the first, while the fourth stands alone.
    if (step->first_step || step->tools_mode != tools_mode)
        return false;
    // The before-fields are left untouched, so undo goes back to the press however many steps have
    // joined.
    brush_offsets_after = step->brush_offsets_after;
    mesh_points_after = step->mesh_points_after;
    models_after = step->models_after;
    return true;
}

void CommandToolsWarp::apply(const HLXVisionLib::VPoint2DVec& offsets, const HLXVisionLib::VPoint2DVec& mesh_points,
                             const std::shared_ptr<BodyModels>& models,
                             const std::shared_ptr<BodyModels>& other) const
{
    set_warped_models(models.get());
    if (BodySculpting::ImageWarper* warper = inq_warper()) {
        BodySculpting::ImageMeshes& meshes = warper->inq_image_meshes();
        // A recording is written back only if its point count equals that of the current meshes,
        // since offsets belong to points by index. Empty vectors from a step without a warper are
        // dropped this way too.
        if (offsets.inq_no_points() == meshes.inq_brush_offsets().inq_no_points())
            meshes.set_brush_offsets(offsets, false);
        if (mesh_points.inq_no_points() == meshes.inq_mesh_points_after_curve_transform().inq_no_points())
            meshes.set_mesh_points_after_curve_transform(mesh_points, true);
        // Offsets and points carry no bulges, so a change in the bulges alone has to be made known
        // to the warper through the dirty flag.
        if (bulges_differ(models.get(), other.get()))
            warper->set_mesh_dirty();
    }
    refresh_and_draw();
}

void CommandToolsWarp::redo()
{
    // The opposite persons are passed for the bulge comparison alone; nothing of them is
    // installed.
    apply(brush_offsets_after, mesh_points_after, models_after, models_before);
    finish(true);
}

void CommandToolsWarp::undo()
{
    apply(brush_offsets_before, mesh_points_before, models_before, models_after);
    finish(false);
}

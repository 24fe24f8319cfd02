// CommandToolsWarp: one step of a brush stroke of the shape tools section,
// and, once the following steps of the stroke have merged into it, the
// whole stroke from press to release. The constructor applies the tools
// mode's current brush at the circle cursor (from the previous brush point
// for the drags) to the image warper and records the meshes' brush offsets,
// their points after the curve transform and the warped persons before and
// after; a reverting brush (repair, revert) also lowers the bulge
// corrections under it in the "after" persons. Redo and undo put one of the
// two states back; a merge takes the later step's whole "after" (offsets,
// mesh points and persons), so undo and redo of a stroke give the picture
// the user saw at its end.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "Source/EditModes/KYBodyToolsCommand.h"

#include <memory>

namespace BodySculpting {
class MeshBrushBase;
}

class CommandToolsWarp : public KYBodyToolsCommand
{
public:
    CommandToolsWarp(KYBodyModeEditTools* mode, bool first_step, const HLXVisionLib::VPoint2D& previous_point);

    void undo() override;
    void redo() override;
    int id() const override;
    // A later step of the same stroke (not a first step).
    bool mergeWith(const QUndoCommand* other) override;

    bool inq_first_step() const { return first_step; }
    int inq_tool() const { return tool; }
    const HLXVisionLib::VPoint2DVec& inq_brush_offsets_before() const { return brush_offsets_before; }
    const HLXVisionLib::VPoint2DVec& inq_brush_offsets_after() const { return brush_offsets_after; }
    const HLXVisionLib::VPoint2DVec& inq_mesh_points_after() const { return mesh_points_after; }

    // The brush of a tool with its radius (pixels), centre, previous point
    // (drags), strength and picture rectangle; null for a tool that is no
    // brush.
    static std::unique_ptr<BodySculpting::MeshBrushBase> make_brush(int tool, double radius,
                                                                    const HLXVisionLib::VPoint2D& centre,
                                                                    const HLXVisionLib::VPoint2D& previous_point,
                                                                    double strength,
                                                                    const HLXVisionLib::VRect& picture);

private:
    void apply(const HLXVisionLib::VPoint2DVec& offsets, const HLXVisionLib::VPoint2DVec& mesh_points,
               const std::shared_ptr<BodySculpting::BodyModels>& models,
               const std::shared_ptr<BodySculpting::BodyModels>& other) const;

    bool first_step;
    int tool;
    HLXVisionLib::VPoint2DVec brush_offsets_before;
    HLXVisionLib::VPoint2DVec brush_offsets_after;
    HLXVisionLib::VPoint2DVec mesh_points_before;
    HLXVisionLib::VPoint2DVec mesh_points_after;
    std::shared_ptr<BodySculpting::BodyModels> models_before;
    std::shared_ptr<BodySculpting::BodyModels> models_after;
};

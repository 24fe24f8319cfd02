// MeshBrushWarpMoveRigid: the rigid drag. It counts as a warp brush, but
// the warper applies its plain drag brush first and then its rigid step
// (that of the rigid revert, at the fixed effect speed 0.3) over the joint
// set of curve, skeleton and mesh points. The plain drag brush, with the
// same radius, points, rectangle and strength, exists only when the drag
// is longer than 1 pixel.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushRigidRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"

#include <memory>

namespace BodySculpting {

class MeshBrushWarpMoveRigid : public MeshBrushRigidRevert
{
public:
    static constexpr double LARGEST_SPEED = 0.01;
    static constexpr double SMALLEST_SPEED = 0.0001;
    static constexpr double RIGID_SPEED = 0.3;

    MeshBrushWarpMoveRigid(double radius, const HLXVisionLib::VPoint2D& centre,
                           const HLXVisionLib::VPoint2D& other_end, const HLXVisionLib::VRect& image_rect,
                           double strength);

    bool inq_is_warp_brush() const override { return true; }
    int inq_brush_type() const override { return WARP_MOVE_RIGID; }

    // Null for a drag of 1 pixel or less.
    const MeshBrushWarpMove* inq_plain_drag_brush() const { return plain_drag.get(); }

private:
    std::unique_ptr<MeshBrushWarpMove> plain_drag;
};

}  // namespace BodySculpting

/*
 * Sets up a rigid drag as a revert brush with its own speed plus, for longer drags, an owned plain
 * drag brush.
 */
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushWarpMoveRigid::MeshBrushWarpMoveRigid(double r, const VPoint2D& c, const VPoint2D& o, const VRect& rect,
                                               double strength)
    : MeshBrushRigidRevert(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED)
{
    set_effect_speed(RIGID_SPEED);
    // A drag of exactly 1 pixel leaves plain_drag null, so callers must test the pointer.
    if (c.inq_dist(o) > 1.0)
        plain_drag = std::make_unique<MeshBrushWarpMove>(r, c, o, rect, strength);
}

}  // namespace BodySculpting

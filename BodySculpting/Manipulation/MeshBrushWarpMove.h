// MeshBrushWarpMove: the drag brush. Points move along the vector from the
// other end of the drag o to the centre c by their step, never farther
// than that vector: p + min(s / |c - o|, 1) (c - o). A drag of length 0
// moves nothing.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushWarpBase.h"

namespace BodySculpting {

class MeshBrushWarpMove : public MeshBrushWarpBase
{
public:
    static constexpr double LARGEST_SPEED = 0.005;
    static constexpr double SMALLEST_SPEED = 0.0001;

    MeshBrushWarpMove(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VPoint2D& other_end,
                      const HLXVisionLib::VRect& image_rect, double strength);

    int inq_brush_type() const override { return WARP_MOVE; }
    HLXVisionLib::VPoint2D calculate_new_point(const HLXVisionLib::VPoint2D& p, double step) const override;

    const HLXVisionLib::VPoint2D& inq_other_end() const { return other_end; }

private:
    HLXVisionLib::VPoint2D other_end;
};

}  // namespace BodySculpting

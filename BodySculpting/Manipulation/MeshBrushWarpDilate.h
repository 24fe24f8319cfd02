// MeshBrushWarpDilate: the expand brush. Points move away from the centre
// by their step, p + s (p - c) / |p - c|, with the contract brush's
// difference-of-Gaussians fall-off; the point at the centre stays.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushWarpBase.h"

namespace BodySculpting {

class MeshBrushWarpDilate : public MeshBrushWarpBase
{
public:
    static constexpr double LARGEST_SPEED = 0.0005;
    static constexpr double SMALLEST_SPEED = 0.00001;

    MeshBrushWarpDilate(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                        double strength);

    int inq_brush_type() const override { return WARP_DILATE; }
    double calculate_exp_factor(const HLXVisionLib::VPoint2D& p) const override;
    HLXVisionLib::VPoint2D calculate_new_point(const HLXVisionLib::VPoint2D& p, double step) const override;
};

}  // namespace BodySculpting

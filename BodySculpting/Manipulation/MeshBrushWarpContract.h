// MeshBrushWarpContract: pulls points towards the centre by their step,
// never past it: p - min(s / |p - c|, 1) (p - c). Its fall-off is the
// difference of two Gaussians,
//   exp(-|p - c|^2 / (2 sigma^2)) - exp(-|p - c|^2 / (2 * 0.0025 sigma^2)),
// which is 0 at the centre; the standard-deviation factor starts at 1.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushWarpBase.h"

namespace BodySculpting {

class MeshBrushWarpContract : public MeshBrushWarpBase
{
public:
    static constexpr double LARGEST_SPEED = 0.0005;
    static constexpr double SMALLEST_SPEED = 0.00005;

    MeshBrushWarpContract(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                          double strength);

    int inq_brush_type() const override { return WARP_CONTRACT; }
    double calculate_exp_factor(const HLXVisionLib::VPoint2D& p) const override;
    HLXVisionLib::VPoint2D calculate_new_point(const HLXVisionLib::VPoint2D& p, double step) const override;

    // The difference of Gaussians shared with the expand brush.
    static double difference_of_gaussians(const MeshBrushBase& brush, const HLXVisionLib::VPoint2D& p);
};

}  // namespace BodySculpting

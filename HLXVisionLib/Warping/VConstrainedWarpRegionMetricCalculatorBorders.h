// VConstrainedWarpRegionMetricCalculatorBorders: the metric calculator of
// the image-border region. The region holds no pixels; its outline is the
// chain of mesh points on the image frame, built once from those points and
// kept through cache drops, and membership looks at the frame coordinates.
#pragma once

#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorNonLinear.h"

namespace HLXVisionLib {

// Descending order: the sort of the bottom and left sides of the chain.
bool reverse_order_sort_function(double a, double b);

class VConstrainedWarpRegionMetricCalculatorBorders : public VConstrainedWarpRegionMetricCalculatorNonLinear
{
public:
    explicit VConstrainedWarpRegionMetricCalculatorBorders(const VConstrainedWarpRegionBase* region);

    // The maps go, the border chain stays.
    void delete_strength_and_distance_maps() override;
    // Points with x <= 0, x >= W - 1, y <= 0 or y >= H - 1: 1, strength 1.0.
    VArray calculate_mesh_indices_within_region(const VPoint2DVec& points, VArray* strengths) override;
    void update_constraint_strength_map() override;
    // On the frame exactly; the map is not read.
    bool inq_point_within_constraint(const VCharCompressedArray& map, const VPoint2D& point) const override;
    bool inq_line_crosses_constraint(const VPoint2D& p1, const VPoint2D& p2, const std::vector<VLine2D>& border_lines,
                                     const VRect& rect) const override;

    // The chain clockwise from the top-left corner through the points on
    // each side, appended to the traced lines.
    void init_traced_contour_lines(const VPoint2DVec& border_points);

protected:
    std::unique_ptr<VConstrainedWarpRegionMetricCalculator> create_same(
        const VConstrainedWarpRegionBase* region) const override;
};

}  // namespace HLXVisionLib

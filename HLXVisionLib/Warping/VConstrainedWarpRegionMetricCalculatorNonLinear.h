// VConstrainedWarpRegionMetricCalculatorNonLinear: the metric calculator of
// the non-linear regions. Its mesh-point query also records, per mesh
// point, how the outline's pull is shared among the outline's points (one
// per segment start), so that the region can blend the local transforms it
// fits at those points.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"

namespace HLXVisionLib {

class VConstrainedWarpRegionMetricCalculatorNonLinear : public VConstrainedWarpRegionMetricCalculator
{
public:
    explicit VConstrainedWarpRegionMetricCalculatorNonLinear(const VConstrainedWarpRegionBase* region);

    void copy_variables(const VConstrainedWarpRegionMetricCalculator& other) override;
    // The weights (or distances) of the outline at the points, every
    // segment visited; row i of the share table sums to 1 over the outline
    // points. A row whose pull is 0 stays 0; a point on the outline itself
    // has the maximum weight, shared among the segments it lies on.
    VArray calculate_distance_mesh_points(const VPoint2DVec& points, double spacing, double exponent,
                                          double max_weight, bool weights) override;
    // n x T: the shares of the T outline points in each mesh point's weight.
    VArray* inq_mesh_to_constraint_point_weight() { return &mesh_to_constraint_point_weight; }
    const VArray* inq_mesh_to_constraint_point_weight() const { return &mesh_to_constraint_point_weight; }

protected:
    std::unique_ptr<VConstrainedWarpRegionMetricCalculator> create_same(
        const VConstrainedWarpRegionBase* region) const override;

    VArray mesh_to_constraint_point_weight;
};

}  // namespace HLXVisionLib

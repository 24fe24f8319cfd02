// VConstrainedWarpRegionNonLinear: a constraint region that gives each of
// its mesh vertices its own position. It fits a local transform per vertex,
// keeps those fitted at its outline points in logarithmic form (a 2 x 2 log
// matrix and a translation) so that they can be blended per vertex, and may
// apply one region-wide transform first.
#pragma once

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <utility>
#include <vector>

namespace HLXVisionLib {

class VConstrainedWarpRegionLinear;

class VConstrainedWarpRegionNonLinear : public VConstrainedWarpRegionBase
{
public:
    VConstrainedWarpRegionNonLinear(int width, int height);
    VConstrainedWarpRegionNonLinear(int width, int height, ConstraintCompositePatch* patch);
    VConstrainedWarpRegionNonLinear(const VConstrainedWarpRegionNonLinear& other);
    explicit VConstrainedWarpRegionNonLinear(const VConstrainedWarpRegionLinear& linear);

    bool inq_is_linear() const override { return false; }

    // The new positions of the mesh vertices: the region-wide transform,
    // then per vertex the local fit with its row of vertex weights.
    virtual VPoint2DVec solve_constrained_mesh_vertices(const VPoint2DVec& source, const VPoint2DVec& target,
                                                        const VPoint2DVec& mesh_points, const VArray& vertex_weights,
                                                        const VArray& point_weights);
    // The outline transforms blended by the mesh vertex's shares; zeros
    // before the first solve or for an index the shares do not cover.
    virtual void calculate_constrained_transformation_at_mesh_index(int index, VArray* log_matrix,
                                                                    VArray* translation) const;
    virtual void init_metric_calculator();
    virtual VArray calculate_local_constrained_transformation(const VPoint2DVec& source, const VArray& weights,
                                                              const VPoint2DVec& target, const VPoint2D& vertex,
                                                              VArray* log_matrix, VArray* translation) const = 0;
    virtual bool calculate_global_constrained_transformation(const VPoint2DVec& source, const VPoint2DVec& target,
                                                             const VArray& weights) = 0;

    void copy_common_variables(const VConstrainedWarpRegionNonLinear* other);
    using VConstrainedWarpRegionBase::copy_common_variables;

    const VPoint2D& inq_global_translation() const { return global_translation; }
    const VArray& inq_global_linear_matrix() const { return global_linear_matrix; }
    const VArray& inq_global_log_matrix() const { return global_log_matrix; }
    // The count of the outline segment starting at the point, or -1.
    int inq_traced_contour_point_index(const VPoint2D& point) const;
    const std::vector<std::pair<VArray, VArray>>& inq_outline_transforms() const { return outline_transforms; }

protected:
    // The weighted mean of the set points, with extra added to the weight
    // sum; (0, 0) when that sum is not positive or not finite.
    static VPoint2D weighted_mean(const VPoint2DVec& points, const VArray& weights, double extra);

    void init();
    void blend(const VArray& shares, int index, VArray* log_matrix, VArray* translation) const;

    std::vector<std::pair<VArray, VArray>> outline_transforms;
    VPoint2D global_translation;
    VArray global_linear_matrix;
    VArray global_log_matrix;
};

}  // namespace HLXVisionLib

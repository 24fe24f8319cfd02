// VConstrainedWarpRegionBorders: the edges of the photograph as one
// constraint region. Each mesh vertex follows a weighted affine fit of the
// control points, corrected so that a vertex on an image edge never moves
// inward off it (along the edge and outward it may). It holds the four image
// sides as its lines but answers no constraint lines, and never merges.
#pragma once

#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"

namespace HLXVisionLib {

class VConstrainedWarpRegionBorders : public VConstrainedWarpRegionNonLinear
{
public:
    // Traces the border chain from the mesh points at once.
    VConstrainedWarpRegionBorders(int width, int height, const VPoint2DVec& mesh_points);
    VConstrainedWarpRegionBorders(const VConstrainedWarpRegionBorders& other);
    VConstrainedWarpRegionBorders& operator=(const VConstrainedWarpRegionBorders& other);
    explicit VConstrainedWarpRegionBorders(const VConstrainedWarpRegionLinear& linear);

    int inq_warp_constraint_type() const override { return 2; }
    const VLineSegment2DVec& inq_constraint_lines() const override;
    bool write(VFile* file) const override;
    bool read(VFile* file) override;
    VString inq_transformation_type() const override { return VString("Borders"); }
    void write_to_stream(ZWStream& stream) const override;
    // Control spacing of exactly 1.0 or 0.0 and stickiness of exactly 0.001
    // or 0.0 take the border defaults.
    void set_default_parameters_unless_edited() override;
    bool read_constraint_specific_members_from_stream(ZRStream& stream) override;
    std::shared_ptr<VConstrainedWarpRegionBase> clone() const override;
    // A border calculator without a chain.
    void init_metric_calculator() override;

    VArray calculate_local_constrained_transformation(const VPoint2DVec& source, const VArray& weights,
                                                      const VPoint2DVec& target, const VPoint2D& vertex,
                                                      VArray* log_matrix, VArray* translation) const override;
    bool calculate_global_constrained_transformation(const VPoint2DVec&, const VPoint2DVec&, const VArray&) override
    {
        return false;
    }

    // BB = sum w B B^T, XB = sum w A_x B^T, YB = sum w A_y B^T with
    // B = source - source mean and A = target - target mean.
    static void calculate_data_terms(const VPoint2D& source_mean, const VPoint2D& target_mean,
                                     const VPoint2DVec& source, const VPoint2DVec& target, const VArray& weights,
                                     VArray* BB, VArray* XB, VArray* YB);
    // The fitted row moved onto the rows that put the vertex exactly on the
    // edge (low: x = 0 or y = 0, else x = width or y = height); a vertex
    // level with the source mean keeps its row.
    void calculate_constrained_optimisation_x(const VArray&, const VPoint2D& source_mean, const VPoint2D& target_mean,
                                              const VPoint2D& vertex, const VArray&, VArray* row, bool low) const;
    void calculate_constrained_optimisation_y(const VArray&, const VPoint2D& source_mean, const VPoint2D& target_mean,
                                              const VPoint2D& vertex, const VArray&, VArray* row, bool low) const;

    void set_border_weight_factors(const VArray& f) { border_weight_factors = f; }
    const VArray& inq_border_weight_factors() const { return border_weight_factors; }
    void set_stickiness_factors(const VArray& f) { stickiness_factors = f; }
    const VArray& inq_stickiness_factors() const { return stickiness_factors; }

    static void set_default_stickiness_factor(double factor);
    static double inq_default_stickiness_factor();
    static void set_default_control_spacing(double spacing);
    static double inq_default_control_spacing();

private:
    void constrain_row(const VPoint2D& D, double tau, VArray* row) const;

    VArray border_weight_factors;
    VArray stickiness_factors;
};

}  // namespace HLXVisionLib

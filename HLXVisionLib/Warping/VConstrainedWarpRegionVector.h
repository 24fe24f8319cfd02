// VConstrainedWarpRegionVector: a directional stretch along a chosen unit
// vector. "Vector" stretches the whole region once across the vector, then
// fits every vertex's stretch and slide along it; "VectorGlobal" applies one
// region-wide stretch along the vector plus a free translation.
#pragma once

#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"

namespace HLXVisionLib {

class VConstrainedWarpRegionVector : public VConstrainedWarpRegionNonLinear
{
public:
    // Width and height -1, global; made for reading.
    VConstrainedWarpRegionVector();
    VConstrainedWarpRegionVector(int width, int height, bool global);
    VConstrainedWarpRegionVector(int width, int height, ConstraintCompositePatch* patch, bool global);
    VConstrainedWarpRegionVector(const VConstrainedWarpRegionVector& other);
    VConstrainedWarpRegionVector& operator=(const VConstrainedWarpRegionVector& other);
    explicit VConstrainedWarpRegionVector(const VConstrainedWarpRegionLinear& linear);

    void init(bool global);

    int inq_warp_constraint_type() const override { return 1; }
    bool write(VFile* file) const override;
    bool read(VFile* file) override;
    VString inq_transformation_type() const override;
    void write_to_stream(ZWStream& stream) const override;
    bool read_constraint_specific_members_from_stream(ZRStream& stream) override;
    std::shared_ptr<VConstrainedWarpRegionBase> clone() const override;

    VPoint2DVec solve_constrained_mesh_vertices(const VPoint2DVec& source, const VPoint2DVec& target,
                                                const VPoint2DVec& mesh_points, const VArray& vertex_weights,
                                                const VArray& point_weights) override;
    void calculate_constrained_transformation_at_mesh_index(int index, VArray* log_matrix,
                                                            VArray* translation) const override;
    VArray calculate_local_constrained_transformation(const VPoint2DVec& source, const VArray& weights,
                                                      const VPoint2DVec& target, const VPoint2D& vertex,
                                                      VArray* log_matrix, VArray* translation) const override;
    bool calculate_global_constrained_transformation(const VPoint2DVec& source, const VPoint2DVec& target,
                                                     const VArray& weights) override;

    // "Vector" clears the global flag, "VectorGlobal" sets it; another name
    // warns.
    void set_vector_transformation_type(const VString& name);
    bool inq_global_flag() const { return global_flag; }
    VArray inq_constrained_vector() const { return constrained_vector; }
    // With the global flag the stretch direction is v, otherwise v turned by
    // a right angle.
    void set_constrained_vector(const VArray& v);
    const VArray& inq_global_stretch_direction() const { return global_stretch_direction; }
    double inq_stretch_factor() const { return stretch_factor; }

    // The weighted least-squares scale along the direction, each weight
    // capped at 0.1; 1.0 when nothing spreads along the direction.
    double calculate_stretch_factor(const VPoint2DVec& source, const VArray& weights, const VPoint2DVec& target,
                                    const VPoint2D& source_mean, const VPoint2D& target_mean,
                                    const VArray& direction) const;
    static void calculate_stretch_matrix(VArray* out, const VArray& direction, double factor);
    VArray calculate_local_linear_transformation_matrix(double factor, VArray* log_matrix) const;
    void calculate_global_linear_transformation_matricies(double factor);

private:
    VArray constrained_vector;
    VArray global_stretch_direction;
    double stretch_factor = 1.0;
    bool global_flag = true;
};

}  // namespace HLXVisionLib

// VConstrainedWarpRegionLinear: a constraint region whose mesh vertices all
// move by one plane transform of a chosen family, fitted to the moved
// control points by weighted least squares: Fixed (identity), Translation,
// Rigid, Similarity or Affine.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DLinearBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <memory>

namespace HLXVisionLib {

enum CONSTRAINT_LINEAR_TRANSFORMATION_TYPE : int {
    CONSTRAINT_LINEAR_FIXED = 0,
    CONSTRAINT_LINEAR_TRANSLATION = 1,
    CONSTRAINT_LINEAR_RIGID = 2,
    CONSTRAINT_LINEAR_SIMILARITY = 3,
    CONSTRAINT_LINEAR_AFFINE = 4
};

class VConstrainedWarpRegionLinear : public VConstrainedWarpRegionBase
{
public:
    // Width and height -1, Fixed; made for reading.
    VConstrainedWarpRegionLinear();
    VConstrainedWarpRegionLinear(int width, int height, CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type);
    VConstrainedWarpRegionLinear(int width, int height, ConstraintCompositePatch* patch,
                                 CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type);
    VConstrainedWarpRegionLinear(const VConstrainedWarpRegionLinear& other);
    VConstrainedWarpRegionLinear& operator=(const VConstrainedWarpRegionLinear& other);
    ~VConstrainedWarpRegionLinear() override;

    void init(CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type);
    void init_metric_calculator();

    int inq_warp_constraint_type() const override { return 0; }
    bool write(VFile* file) const override;
    bool read(VFile* file) override;
    VString inq_transformation_type() const override;
    bool inq_is_linear() const override { return true; }
    void write_to_stream(ZWStream& stream) const override;
    bool read_constraint_specific_members_from_stream(ZRStream& stream) override;
    std::shared_ptr<VConstrainedWarpRegionBase> clone() const override;

    // "Fixed", "Translation", "Rigid", "Similarity", "Affine"; another name
    // warns and keeps the type.
    void set_linear_transformation_type(const VString& name);
    CONSTRAINT_LINEAR_TRANSFORMATION_TYPE inq_linear_transformation_type() const { return transformation_type; }

    // The mesh points moved by the transform fitted to source -> target
    // with one weight per point; the two other arrays are not read. No
    // usable fit (no points, weights summing to zero) leaves them in place.
    VPoint2DVec solve_constrained_mesh_vertices(const VPoint2DVec& source, const VPoint2DVec& target,
                                                const VArray& weights, const VArray& vertex_weights,
                                                const VPoint2DVec& mesh_points, const VArray& other);
    void estimate_linear_transformation(const VPoint2DVec& source, const VPoint2DVec& target, const VArray& weights);
    // The linear part for Rigid, Similarity and Affine once solved, else I.
    VArray inq_M() const;
    // The offset unless Fixed once solved, else an unset (0, 0).
    VPoint2D inq_translation() const;
    const VTransform2DLinearBase* inq_transform() const { return transform.get(); }

private:
    CONSTRAINT_LINEAR_TRANSFORMATION_TYPE transformation_type = CONSTRAINT_LINEAR_FIXED;
    std::unique_ptr<VTransform2DLinearBase> transform;
};

}  // namespace HLXVisionLib

// VTransform2DConstrainedMLSAff: the affine kind of the constrained
// moving-least-squares mesh warp (transform type 7). Its preprocessing
// computes, per mesh vertex, the weighted input mean and the inverse of the
// weighted moment matrix of the control points (the matrix path), or the
// scalar coefficients h_j with out = q* + sum h_j (q_j - q*) (the scalar
// path, chosen by a protected setting).
#pragma once

#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"

namespace HLXVisionLib {

class VTransform2DConstrainedMLSAff : public VTransform2DConstrainedMLSBase
{
public:
    explicit VTransform2DConstrainedMLSAff(std::shared_ptr<VWarpConstraintManager> manager);
    ~VTransform2DConstrainedMLSAff() override;

    // Plane transform type 7, after the six kinds of VTransformType.
    static constexpr VTransformType TRANSFORM_TYPE = static_cast<VTransformType>(7);

    VTransformType inq_type() const override { return TRANSFORM_TYPE; }

    void preprocess_scalar() override;
    void preprocess_matrix_components() override;

private:
    bool preprocess_inputs_present() const;
};

}  // namespace HLXVisionLib

// VTransform2DMLSAff: the affine moving-least-squares deformation. Each
// mesh point v_i is moved by the weighted least-squares affine map of the
// centred pairs,
//   out_i = q*_i + sum_j A_ij q^_j,
//   A_ij = w_ij (v_i - p*_i) M_i^-1 p^_j^T,   M_i = sum_j w_ij p^_j^T p^_j.
// A row of A sums to zero, so with both thresholds 0 the whole move is one
// cached table: out_i = sum_j (w_ij / sum_k w_ik + A_ij) q_j, one multiply-add
// per pair and coordinate on each drag. With a threshold in force the table
// holds A_ij and the sum runs over the selected pairs about q*_i.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

namespace HLXVisionLib {

class VTransform2DMLSAff : public VTransform2DMLSBase
{
public:
    VTransform2DMLSAff() = default;
    VTransform2DMLSAff(const VTransform2DMLSAff&) = default;
    VTransform2DMLSAff& operator=(const VTransform2DMLSAff&) = default;
    ~VTransform2DMLSAff() override;

    VTransformType inq_type() const override { return V_TRANSFORM_MLS_AFFINE; }
    bool preprocess() override;
    const std::vector<VPoint2D>* transform() override;
    QString inq_warp_details() const override;

    // The cached table, n_mesh x n_ctrl (see above for what it holds), and
    // the selected pairs of each row under a coefficient threshold.
    VArray inq_coefficients() const;
    std::vector<std::vector<int32_t>> inq_coefficient_indices() const { return coefficient_indices; }
    // True when the table holds the whole coefficients of q_j (both
    // thresholds 0 at the last preprocessing).
    bool inq_coefficients_folded() const { return folded; }

protected:
    std::vector<double> coefficients;
    std::vector<std::vector<int32_t>> coefficient_indices;
    bool folded = false;
};

}  // namespace HLXVisionLib

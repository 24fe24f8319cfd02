// VTransform2DMLSSim: the similarity moving-least-squares deformation.
// Each mesh point v_i is moved by the weighted least-squares similarity of
// the centred pairs,
//   out_i = q*_i + sum_j q^_j A_ij / mu_i,
//   A_ij = w_ij (p^_j; -p^_j_perp) (d_i; -d_i_perp)^T,   d_i = v_i - p*_i,
// mu_i = sum_j w_ij |p^_j|^2, (x, y)_perp = (-y, x). The tables hold A_ij /
// mu_i entry by entry; the evaluation runs serially.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

namespace HLXVisionLib {

class VTransform2DMLSSim : public VTransform2DMLSBase
{
public:
    VTransform2DMLSSim() = default;
    VTransform2DMLSSim(const VTransform2DMLSSim&) = delete;
    VTransform2DMLSSim& operator=(const VTransform2DMLSSim&) = delete;
    ~VTransform2DMLSSim() override;

    VTransformType inq_type() const override { return V_TRANSFORM_MLS_SIMILARITY; }
    bool preprocess() override;
    const std::vector<VPoint2D>* transform() override;
    QString inq_warp_details() const override;
    // Releases the four tables; the next transform() rebuilds them.
    void clear_up();

protected:
    // Entry by entry, n_mesh x n_ctrl each: the 2 x 2 matrix A_ij of a pair.
    std::vector<double> a11;
    std::vector<double> a12;
    std::vector<double> a21;
    std::vector<double> a22;
};

}  // namespace HLXVisionLib

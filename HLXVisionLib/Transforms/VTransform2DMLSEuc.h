// VTransform2DMLSEuc: the Euclidean (rigid) moving-least-squares
// deformation. Each mesh point v_i is moved in the direction that the
// similarity fit of the centred pairs gives it, at the distance it had from
// the weighted mean:
//   F_i = sum_j q^_j A_ij,   out_i = q*_i + |v_i - p*_i| F_i / |F_i|,
// with A_ij as for the similarity kind, without the division by mu_i (a
// zero F_i gives q*_i). The evaluation runs serially.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

namespace HLXVisionLib {

class VTransform2DMLSEuc : public VTransform2DMLSBase
{
public:
    VTransform2DMLSEuc() = default;
    VTransform2DMLSEuc(const VTransform2DMLSEuc&) = delete;
    VTransform2DMLSEuc& operator=(const VTransform2DMLSEuc&) = delete;
    ~VTransform2DMLSEuc() override;

    VTransformType inq_type() const override { return V_TRANSFORM_MLS_EUCLIDEAN; }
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

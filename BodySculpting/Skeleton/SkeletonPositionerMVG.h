// SkeletonPositionerMVG: the skeleton positioner whose joint prior is one
// multivariate Gaussian with a full covariance; missing values are its
// conditional mean given the known ones. The body estimation builds one
// with the representation "x_y", trained from the training file of the data
// folder when it is constructed.
#pragma once

#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

namespace BodySculpting {

class SkeletonPositionerMVG : public SkeletonPositionerBase
{
public:
    // No Gaussian yet.
    SkeletonPositionerMVG();
    // Switches to the representation and trains (build_model; the file
    // layer throws when the training file cannot be opened).
    explicit SkeletonPositionerMVG(const HLXVisionLib::VString& representation_name);
    SkeletonPositionerMVG(const SkeletonPositionerMVG& other);
    SkeletonPositionerMVG& operator=(const SkeletonPositionerMVG& other);
    ~SkeletonPositionerMVG() override;

    std::shared_ptr<SkeletonPositionerBase> clone() const override;
    HLXVisionLib::VArray update_skeleton_data(const HLXVisionLib::VArray& column,
                                              const HLXVisionLib::VArray& missing) const override;
    // "MVG".
    HLXVisionLib::VString inq_model_name() const override;
    HLXVisionLib::VArray inq_skeleton_vertex_hypothesies(const HLXVisionLib::VArray& column,
                                                         const HLXVisionLib::VArray& known,
                                                         const HLXVisionLib::VArray& target, unsigned int n,
                                                         HLXVisionLib::VArray* log_probs) const override;
    // -1e30 with a warning when the column and masks do not fit the
    // Gaussian or nothing is left to score.
    double inq_skeleton_vertex_confidence(const HLXVisionLib::VArray& column, const HLXVisionLib::VArray& known,
                                          const HLXVisionLib::VArray& target) const override;
    unsigned int inq_model_no_dims() const override { return gaussian.inq_no_dims(); }
    // The maximum-likelihood Gaussian of the training columns (full
    // covariance, no regularisation).
    bool build_model() override;

    const HLXVisionLib::VProbModelMVarGauss& inq_gaussian() const { return gaussian; }

private:
    HLXVisionLib::VProbModelMVarGauss gaussian;
};

}  // namespace BodySculpting

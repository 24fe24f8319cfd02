// VCascadedRegressionModelMultiYaw: a frontal cascade and a second cascade
// for turned faces. A result whose yaw is beyond yaw_threshold (0.35 rad,
// not stored) in absolute value takes the second cascade; one turned to
// the negative side is cropped mirrored left to right and its points are
// mirrored back after the run, so that one cascade serves both sides.
//
// Body: the frontal body, then yaw_mean_shape, yaw_dim_reds,
// yaw_regressors, yaw_feature_sets.
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"

namespace HLXFaceLib {

class VCascadedRegressionModelMultiYaw : public VCascadedRegressionModelFrontal
{
public:
    VCascadedRegressionModelMultiYaw();
    ~VCascadedRegressionModelMultiYaw() override;

    using VCascadedRegressionModelBase::update_face_results;

    // The base run, then x -> 1 - x for a result turned beyond -threshold.
    std::shared_ptr<VPoseIndexedFeaturesStateBase> update_face_result(ResultPtr result,
                                                                      const HLXVisionLib::VImage& crop,
                                                                      unsigned no_itr,
                                                                      HLXVisionLib::VArray* update_out) const override;
    // The base crop, mirrored for a result turned beyond -threshold.
    HLXVisionLib::VImage inq_cropped_image(const HLXVisionLib::VRect& rect, const VCascadedRegressionResult& result,
                                           const HLXVisionLib::VImage& image,
                                           HLXVisionLib::VTransform2DSim* sim_out) const override;
    // The turned mean shape when the detection's mean yaw is beyond the
    // threshold; the result's yaw is that mean yaw.
    ResultPtr init_average_face_points_from_face_detection(const VFaceResult& face) const override;
    bool read(HLXVisionLib::VFile* file) override;
    bool write_body(HLXVisionLib::VFile* file) const override;
    ModelType inq_model_type() const override { return MULTI_YAW; }
    // "multi_yaw".
    HLXVisionLib::VString inq_modelname() const override;
    std::shared_ptr<const VPoseIndexedFeaturesBase> inq_features(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;
    RegressorList inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                 HLXVisionLib::VArray* weights) const override;
    // The chosen cascade's list indexed directly.
    std::shared_ptr<const HLXVisionLib::VDimRedBase> inq_dim_red(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;

    // Whether the result runs the second cascade.
    bool inq_uses_yaw_cascade(const VCascadedRegressionResult& result) const;
    double inq_yaw_threshold() const { return yaw_threshold; }

    FeaturesList yaw_feature_sets;
    RegressorList yaw_regressors;
    DimRedList yaw_dim_reds;
    HLXVisionLib::VPoint2DVec yaw_mean_shape;

private:
    double yaw_threshold = 0.35;
};

}  // namespace HLXFaceLib

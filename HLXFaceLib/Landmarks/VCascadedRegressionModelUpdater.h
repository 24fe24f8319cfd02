// VCascadedRegressionModelUpdater: a cascade whose stages hold one
// regressor per cluster of a face shape model; each stage's prediction is
// the first regressor's times its cluster weight plus every other
// regressor whose weight is above 0.05, weighted, the weights being the
// shape model's posterior over its clusters for the current points. The
// shape model is not in the file: the owner sets it after reading. Without
// one there are no weights, and the first regressor answers alone,
// unweighted. It has no initial shape.
//
// Body: rect_scale, shape_features_flag, crop_size, preprocess_flag, then
// lists of lists: stage_dim_reds, stage_regressors, stage_feature_sets
// (only the first entry of a stage's reductions and features is used).
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

namespace HLXFaceLib {

class VFaceShapeModelBase;

class VCascadedRegressionModelUpdater : public VCascadedRegressionModelBase
{
public:
    VCascadedRegressionModelUpdater();
    ~VCascadedRegressionModelUpdater() override;

    // A warning and null.
    ResultPtr init_average_face_points_from_face_detection(const VFaceResult& face) const override;
    // The number of stages of regressors.
    unsigned inq_max_itr() const override;
    // Clears the lists and the shape model first; a failed read leaves the
    // lists not reached empty.
    bool read(HLXVisionLib::VFile* file) override;
    bool write_body(HLXVisionLib::VFile* file) const override;
    ModelType inq_model_type() const override { return UPDATER; }
    // "updater".
    HLXVisionLib::VString inq_modelname() const override;
    // The first stage's first regressor has 20 outputs; false without one.
    bool inq_is_sparse() const override;
    std::shared_ptr<const VPoseIndexedFeaturesBase> inq_features(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;
    // The stage's regressors, with *weights the cluster weights of the
    // result's points.
    RegressorList inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                 HLXVisionLib::VArray* weights) const override;
    std::shared_ptr<const HLXVisionLib::VDimRedBase> inq_dim_red(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;

    // The shape model's posterior over its clusters: ten points are first
    // spread over the 49-point set and asked with (1, 0.25), others with
    // (80, 0.05) (the second only for a multi-view model). Empty without a
    // shape model.
    HLXVisionLib::VArray inq_cluster_weights(const HLXVisionLib::VPoint2DVec& points) const;

    void set_shape_model(std::shared_ptr<const VFaceShapeModelBase> model) { shape_model = std::move(model); }
    const std::shared_ptr<const VFaceShapeModelBase>& inq_shape_model() const { return shape_model; }

    std::vector<RegressorList> stage_regressors;
    std::vector<DimRedList> stage_dim_reds;
    std::vector<FeaturesList> stage_feature_sets;

private:
    std::shared_ptr<const VFaceShapeModelBase> shape_model;
};

}  // namespace HLXFaceLib

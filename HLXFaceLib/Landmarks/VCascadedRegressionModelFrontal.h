// VCascadedRegressionModelFrontal: a cascade of n iterations, each with one
// feature set, one regressor and (when any are held) one dimension
// reduction, started from a mean shape given in unit-square coordinates of
// the scaled face rectangle. A model whose first regressor has 20 outputs
// (ten points) is sparse.
//
// Body: mean_shape, rect_scale, shape_features_flag, crop_size,
// preprocess_flag, dim_reds, regressors, feature_sets.
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

namespace HLXFaceLib {

class VCascadedRegressionModelFrontal : public VCascadedRegressionModelBase
{
public:
    VCascadedRegressionModelFrontal();
    ~VCascadedRegressionModelFrontal() override;

    using VCascadedRegressionModelBase::update_face_results;

    // The mean shape mapped from the unit square onto the detection's
    // rectangle scaled by rect_scale; yaw 0.
    ResultPtr init_average_face_points_from_face_detection(const VFaceResult& face) const override;
    // The number of feature sets.
    unsigned inq_max_itr() const override;
    bool read(HLXVisionLib::VFile* file) override;
    bool write_body(HLXVisionLib::VFile* file) const override;
    ModelType inq_model_type() const override { return FRONTAL; }
    // "frontal".
    HLXVisionLib::VString inq_modelname() const override;
    // False without regressors.
    bool inq_is_sparse() const override;
    // Null beyond the lists.
    std::shared_ptr<const VPoseIndexedFeaturesBase> inq_features(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;
    // regressors[itr] alone; weights untouched.
    RegressorList inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                 HLXVisionLib::VArray* weights) const override;
    // Null when no reductions are held.
    std::shared_ptr<const HLXVisionLib::VDimRedBase> inq_dim_red(const VCascadedRegressionResult& result,
                                                                 unsigned itr) const override;

    FeaturesList feature_sets;
    RegressorList regressors;
    DimRedList dim_reds;
    HLXVisionLib::VPoint2DVec mean_shape;

protected:
    // The mean shape in the rectangle scaled by rect_scale.
    HLXVisionLib::VPoint2DVec place_shape(const HLXVisionLib::VPoint2DVec& shape,
                                          const HLXVisionLib::VRect& rect) const;
    // The frontal body's items.
    bool read_frontal(HLXVisionLib::VFile* file);
    bool write_frontal(HLXVisionLib::VFile* file) const;
    static bool sparse_regressors(const RegressorList& list);
    template <typename T>
    static std::shared_ptr<const T> entry(const std::vector<std::shared_ptr<T>>& list, unsigned i)
    {
        return i < list.size() ? list[i] : nullptr;
    }
};

}  // namespace HLXFaceLib

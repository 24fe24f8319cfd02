// VCascadedRegressionModelRefiner: a frontal cascade that moves one region
// of a 49-point set (refiner_type: 0 image-left eye, 1 image-right eye,
// 2 mouth, 3 and 4 the eyebrows, 5 jaw, 6 nose; other values no region) in
// a crop of its own around that region. It has no initial shape. The
// eyebrows have no rectangle rule: those refiners warn and leave the
// points.
//
// Body: the frontal body, then refiner_type (int32).
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"

namespace HLXFaceLib {

class VCascadedRegressionModelRefiner : public VCascadedRegressionModelFrontal
{
public:
    VCascadedRegressionModelRefiner();
    ~VCascadedRegressionModelRefiner() override;

    using VCascadedRegressionModelBase::update_face_results;

    // The base run on the region's points alone (when the result holds more
    // points than the region), written back at the region's indices. A
    // region without a rectangle rule, or indices beyond the result's
    // points, warn and leave the points.
    std::shared_ptr<VPoseIndexedFeaturesStateBase> update_face_result(ResultPtr result,
                                                                      const HLXVisionLib::VImage& crop,
                                                                      unsigned no_itr,
                                                                      HLXVisionLib::VArray* update_out) const override;
    // A warning and null.
    ResultPtr init_average_face_points_from_face_detection(const VFaceResult& face) const override;
    bool read(HLXVisionLib::VFile* file) override;
    bool write_body(HLXVisionLib::VFile* file) const override;
    ModelType inq_model_type() const override { return REFINER; }
    // "refiner".
    HLXVisionLib::VString inq_modelname() const override;
    bool inq_is_sparse() const override { return false; }
    // The region's square from the 49-point set (see the table of rules in
    // the source); the empty rectangle, with a warning, for the eyebrows,
    // other types and sets too short.
    HLXVisionLib::VRect inq_rect_from_features(const VCascadedRegressionResult& result) const override;

    // The region's external indices.
    HLXVisionLib::VArrayInt inq_feature_indices() const;
    // refined written into points at the region's indices.
    void overwite_refined_indices(HLXVisionLib::VPoint2DVec* points, const HLXVisionLib::VPoint2DVec& refined) const;
    // Whether the type has a rectangle rule (0, 1, 2, 5, 6).
    bool inq_has_rect_rule() const;

    int inq_refiner_type() const { return refiner_type; }
    void set_refiner_type(int t) { refiner_type = t; }

private:
    int refiner_type = 2;
};

}  // namespace HLXFaceLib

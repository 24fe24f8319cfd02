// VCascadedRegressionFFSession: the face-finder session of the
// cascaded-regression engine: detections from the multi-view detector,
// landmarks from the regression session, completion to 51 points by the
// side shape model, optional verifier scores and attributes, and the
// suppression of overlapping detections by score.
//
// Two detections overlap when the intersection of their rectangles exceeds
// 0.2 of their mean area; of a group the best-scoring fit stays (the
// earliest on a tie), and only fits scoring above 0.01 become faces.
// Without a verifier every fit scores 1. A detection whose fit fails (no
// initial points, a crop the mesh refuses, no completion) gives no face.
#pragma once

#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VCascadedRegressionModelBase;
class VCascadedRegressionResult;
class VCascadedRegressionSession;
class VFaceShapeModelBase;
class VFaceVerificationPIFBase;
class VFFInitBase;

class VCascadedRegressionFFSession : public VFaceFinderSessionBase
{
public:
    // Overlap of two detections above which only one stays.
    static constexpr double s_overlap = 0.2;
    // Fits scoring this or less are not added by add_confident_faces (and
    // below it not accepted by find_face_from_face_det).
    static constexpr double s_min_score = 0.01;

    // Reads the side shape model from the folder's text + "/cr/sm51.bin";
    // when it cannot be read (missing, damaged, not of 51 points) the
    // session warns and is not ready (inq_ready).
    VCascadedRegressionFFSession(const ZUString& folder, std::shared_ptr<const HLXVisionLib::VImage>& image,
                                 std::shared_ptr<VCascadedRegressionSession> session,
                                 std::shared_ptr<const VFaceVerificationPIFBase> verifier,
                                 std::shared_ptr<const VFFInitBase> attribute_predictor,
                                 std::shared_ptr<const VCascadedRegressionModelBase> model = nullptr);
    ~VCascadedRegressionFFSession() override;

    // A regression session and a side shape model of 51 points.
    bool inq_ready() const;

    bool find_faces(FaceFinderResults* results) override;
    // The 51-point fit of one detection and its score (when score is given);
    // null when the fit fails.
    std::shared_ptr<VCascadedRegressionResult> find_face(const VFaceResult& face, double* score);
    void add_confident_faces(const std::vector<VFaceResult>& faces, FaceFinderResults* results);
    using VFaceFinderSessionBase::find_face;
    using VFaceFinderSessionBase::find_face_from_face_det;
    FaceFinderFace* find_face_from_face_det(const VFaceResult& face, bool accept) override;

    const std::shared_ptr<VFaceShapeModelBase>& inq_side_shape_model() const { return side_shape_model; }

private:
    std::shared_ptr<VCascadedRegressionSession> session;
    std::shared_ptr<const VFaceVerificationPIFBase> verifier;
    std::shared_ptr<VFaceShapeModelBase> side_shape_model;
    std::shared_ptr<const VFFInitBase> attribute_predictor;
    std::shared_ptr<const VCascadedRegressionModelBase> model;
};

}  // namespace HLXFaceLib

#include "HLXFaceLib/FaceFinder/VCascadedRegressionFFSession.h"

#include "HLXFaceLib/FaceFinder/VCascadedRegression.h"
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceVerificationPIFBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZProgressTracker.h"

#include <cmath>
#include <exception>
#include <list>

namespace HLXFaceLib {

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;

namespace {

// The regression's iteration count that runs every iteration and the
// refiners.
constexpr unsigned all_iterations = 999;
// Modes of the side model used to complete the points.
constexpr int completion_modes = 7;

bool all_finite(const VPoint2DVec& points)
{
    for (unsigned i = 0; i < points.inq_no_points(); ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
    return true;
}

bool has_external_points(const VCascadedRegressionResult& r)
{
    const unsigned n = unsigned(HLXVisionLib::VFaceFeatures::inq_no_stasm_features_external());
    return r.features.inq_no_points() == n && all_finite(r.features) && r.features.inq_no_valid_points() > 0;
}

}  // namespace

VCascadedRegressionFFSession::VCascadedRegressionFFSession(
    const ZUString& folder, std::shared_ptr<const HLXVisionLib::VImage>& image,
    std::shared_ptr<VCascadedRegressionSession> session, std::shared_ptr<const VFaceVerificationPIFBase> verifier,
    std::shared_ptr<const VFFInitBase> attribute_predictor, std::shared_ptr<const VCascadedRegressionModelBase> model)
    : VFaceFinderSessionBase(folder, image),
      session(std::move(session)),
      verifier(std::move(verifier)),
      attribute_predictor(std::move(attribute_predictor)),
      model(std::move(model))
{
    const VString path = data_folder + VCascadedRegression::s_side_model_file;
    try {
        side_shape_model = VFaceShapeModelBase::create_from_file(path);
    } catch (const std::exception& e) {
        VWarn(VString("VCascadedRegressionFFSession::VCascadedRegressionFFSession -- the side shape model ") + path +
              " cannot be read: " + e.what() + "\n");
        return;
    }
    if (!side_shape_model) {
        VWarn(VString("VCascadedRegressionFFSession::VCascadedRegressionFFSession -- the side shape model ") + path +
              " is damaged\n");
    } else if (side_shape_model->inq_no_points() != int(VCascadedRegression::s_no_face_points)) {
        VWarn("VCascadedRegressionFFSession::VCascadedRegressionFFSession -- the side shape model has %d points, not %u\n",
              side_shape_model->inq_no_points(), VCascadedRegression::s_no_face_points);
        side_shape_model.reset();
    }
}

VCascadedRegressionFFSession::~VCascadedRegressionFFSession() = default;

bool VCascadedRegressionFFSession::inq_ready() const
{
    return session && side_shape_model;
}

bool VCascadedRegressionFFSession::find_faces(FaceFinderResults* results)
{
    if (!results || !inq_ready() || !inq_image_searchable("find_faces"))
        return false;
    ZProgressTracker progress(0.8);
    std::vector<VFaceResult> detections;
    if (!inq_picture_detections("find_faces", &detections))
        return false;
    const int before = results->inq_n_faces();
    add_confident_faces(detections, results);
    progress.update_milestone_nothrow(1.0);
    return results->inq_n_faces() > before;
}

std::shared_ptr<VCascadedRegressionResult> VCascadedRegressionFFSession::find_face(const VFaceResult& face, double* score)
{
    if (!inq_ready())
        return nullptr;
    std::shared_ptr<VCascadedRegressionResult> result = session->inq_face_result(face, all_iterations);
    // No initial points (a crop the initialiser refused) or a fit that is
    // not a face's 49 points: no face rather than points at the origin.
    if (!result || !has_external_points(*result))
        return nullptr;

    double s = 1.0;
    if (verifier) {
        const auto& state = session->inq_state();
        const VPoseIndexedFeaturesStateBase* features = state ? state->features_state.get() : nullptr;
        s = 0.5 * (verifier->verify(model.get(), features, *result, false) +
                   verifier->verify(model.get(), features, *result, true));
    }
    if (score)
        *score = s;

    VPoint2DVec points = result->features;
    points.resize(int(VCascadedRegression::s_no_face_points));
    const VPoint2DVec completed = side_shape_model->inq_fill_missing(points, completion_modes);
    if (completed.inq_no_points() != VCascadedRegression::s_no_face_points || !all_finite(completed)) {
        VWarn("VCascadedRegressionFFSession::find_face -- the side shape model gave no %u finite points\n",
              VCascadedRegression::s_no_face_points);
        return nullptr;
    }
    result->features = completed;

    if (attribute_predictor)
        result->attributes = attribute_predictor->init_points(*image, face.rect).attributes;
    return result;
}

void VCascadedRegressionFFSession::add_confident_faces(const std::vector<VFaceResult>& faces, FaceFinderResults* results)
{
    if (!results)
        return;
    std::list<VFaceResult> remaining(faces.begin(), faces.end());
    while (!remaining.empty()) {
        VFaceResult d = remaining.front();
        remaining.pop_front();
        double s = -1.0;
        std::shared_ptr<VCascadedRegressionResult> r = find_face(d, &s);
        if (!r)
            s = -1.0;
        for (auto e = remaining.begin(); e != remaining.end();) {
            const double mean_area = 0.5 * (d.rect.width * d.rect.height + e->rect.width * e->rect.height);
            const double overlap = mean_area > 0.0 ? d.rect.inq_intersection_area(e->rect) / mean_area : 0.0;
            if (overlap > s_overlap) {
                double s2 = -1.0;
                std::shared_ptr<VCascadedRegressionResult> r2 = find_face(*e, &s2);
                if (r2 && s2 > s) {
                    r = r2;
                    s = s2;
                    d = *e;
                }
                e = remaining.erase(e);
            } else {
                ++e;
            }
        }
        if (r && s > s_min_score)
            results->add_face(new_face(*r, d));
    }
}

FaceFinderFace* VCascadedRegressionFFSession::find_face_from_face_det(const VFaceResult& face, bool accept)
{
    if (!image)
        return nullptr;
    double s = 0.0;
    std::shared_ptr<VCascadedRegressionResult> r = find_face(face, accept ? nullptr : &s);
    if (!r || (!accept && s < s_min_score))
        return nullptr;
    return new_face(*r, face);
}

}  // namespace HLXFaceLib

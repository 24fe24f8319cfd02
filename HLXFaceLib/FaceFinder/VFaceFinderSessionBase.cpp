#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFacePoseFromPoints.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZProgressTracker.h"

#include <cmath>
#include <exception>

namespace HLXFaceLib {

using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// The inner-lip pairs merged when the mouth is predicted shut: the middle
// of the lips and the image-left and image-right inner lip points.
constexpr int merged_lip_pairs[3][2] = {{26, 27}, {45, 47}, {46, 48}};

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The results become that one face; false (results untouched) for none.
bool set_single_face(FaceFinderResults* results, FaceFinderFace* face)
{
    if (!face)
        return false;
    results->set_n_faces(1);
    results->set_face(0, face);
    return true;
}

}  // namespace

VFaceFinderSessionBase::VFaceFinderSessionBase(const ZUString& data_folder,
                                               std::shared_ptr<const HLXVisionLib::VImage> image)
    : image(std::move(image)), data_folder(data_folder)
{
}

VFaceFinderSessionBase::~VFaceFinderSessionBase() = default;

int VFaceFinderSessionBase::inq_height() const
{
    return image ? int(image->inq_no_rows()) : 0;
}

VPoint2D VFaceFinderSessionBase::to_image(const ZVector2& p) const
{
    return VPoint2D(p.x, inq_height() - p.y);
}

bool VFaceFinderSessionBase::inq_image_searchable(const char* caller) const
{
    if (!image || image->inq_no_rows() < 2 || image->inq_no_cols() < 2) {
        VWarn("VFaceFinderSessionBase::%s -- no image to search (empty or under 2 x 2 pixels)\n", caller);
        return false;
    }
    return true;
}

void VFaceFinderSessionBase::set_detector_pool(std::shared_ptr<VFaceDetectorPool> pool)
{
    detectors = std::move(pool);
}

VFaceDetectorPool::Lease VFaceFinderSessionBase::new_detector(const char* caller) const
{
    try {
        if (!detectors)
            detectors = std::make_shared<VFaceDetectorPool>(data_folder);
        return detectors->acquire();
    } catch (const std::exception& e) {
        VWarn("VFaceFinderSessionBase::%s -- the face detector could not be made: %s\n", caller, e.what());
    }
    return VFaceDetectorPool::Lease();
}

bool VFaceFinderSessionBase::inq_picture_detections(const char* caller, std::vector<VFaceResult>* detections) const
{
    const bool simple = VFaceFinderBase::inq_use_simple_face_finder();
    std::unique_ptr<std::vector<VFaceResult>>& known = picture_detections[simple ? 1 : 0];
    if (!known) {
        VFaceDetectorPool::Lease detector = new_detector(caller);
        if (!detector)
            return false;
        known = std::make_unique<std::vector<VFaceResult>>(
            simple ? detector->find_faces_dlib(*image, 0.0) : detector->find_faces_mview_verify(*image, -0.25, 0.0, true));
    }
    *detections = *known;
    return true;
}

bool VFaceFinderSessionBase::find_face(FaceFinderResults* results, const ZVector2& click)
{
    if (!results || !inq_image_searchable("find_face"))
        return false;
    const VPoint2D at = to_image(click);
    if (!finite_point(at))
        return false;
    VFaceResult detection;
    {
        VFaceDetectorPool::Lease detector = new_detector("find_face");
        if (!detector)
            return false;
        detection = detector->find_face_from_click(*image, at, 0, nullptr);
    }
    if (detection.inq_is_empty())
        return false;
    return set_single_face(results, find_face_from_face_det(detection, false));
}

bool VFaceFinderSessionBase::find_features(FaceFinderResults* results, const VFaceResult& detection, bool accept)
{
    if (!results || detection.inq_is_empty())
        return false;
    return find_face_from_face_det(detection, results, accept);
}

bool VFaceFinderSessionBase::find_face_from_face_det(const VFaceResult& detection, FaceFinderResults* results,
                                                     bool accept)
{
    if (!results)
        return false;
    return set_single_face(results, find_face_from_face_det(detection, accept));
}

bool VFaceFinderSessionBase::find_big_face(FaceFinderResults* results)
{
    if (!results || !inq_image_searchable("find_big_face"))
        return false;
    std::vector<VFaceResult> detections;
    if (!inq_picture_detections("find_big_face", &detections))
        return false;
    bool appended = false;
    for (const VFaceResult& d : detections) {
        if (FaceFinderFace* face = find_face_from_face_det(d, false)) {
            results->add_face(face);
            appended = true;
        }
    }
    return appended;
}

bool VFaceFinderSessionBase::find_face_from_click(const ZVector2& click, ZRect& face_rect, double& angle,
                                                  bool fallback, bool two_clicks, ZVector2 second_click)
{
    pending_click_result.reset();
    const VPoint2D first = to_image(click);
    const VPoint2D second = to_image(second_click);
    VFaceResult detection;
    if (inq_image_searchable("find_face_from_click") && finite_point(first) && (!two_clicks || finite_point(second))) {
        VFaceDetectorPool::Lease detector = new_detector("find_face_from_click");
        if (detector)
            detection = two_clicks ? detector->find_face_from_two_clicks(*image, first, second)
                                   : detector->find_face_from_click(*image, first, 0, nullptr);
    }
    if (two_clicks && detection.inq_is_empty() && fallback && finite_point(first) && finite_point(second)) {
        // The unit square taken by the similarity that maps (0.5, 0.5) onto
        // the first click and (0.5, 1) onto the second.
        const double dx = second.x - first.x, dy = second.y - first.y;
        const double side = 2.0 * std::sqrt(dx * dx + dy * dy);
        detection.rect = VRect(first, side, side, side > 0.0 ? std::atan2(-dx, dy) : 0.0);
    }
    pending_click_result = std::make_unique<VFaceResult>(detection);
    if (detection.inq_is_empty())
        return false;
    const double cx = detection.rect.center.x, cy = detection.rect.center.y;
    const double w = detection.rect.width, h = detection.rect.height;
    const double H = inq_height();
    face_rect = ZRect(ZVector2(cx - w / 2, H - cy - h / 2), ZVector2(cx + w / 2, H - cy + h / 2));
    angle = -detection.rect.angle;
    return true;
}

bool VFaceFinderSessionBase::find_features_for_face_from_click(FaceFinderResults* results, bool accept)
{
    std::unique_ptr<VFaceResult> pending = std::move(pending_click_result);
    if (!pending || pending->inq_is_empty() || !results)
        return false;
    ZProgressTracker progress(0.2);
    const bool found = set_single_face(results, find_face_from_face_det(*pending, accept));
    progress.update_milestone_nothrow(1.0);
    return found;
}

ZIntRect VFaceFinderSessionBase::get_face_bounds(const VPoint2DVec& points) const
{
    return VRect(points, true).to_z_int_rect(inq_height());
}

FaceFinderFace* VFaceFinderSessionBase::new_face(VFeaturesResultBase& result, const VFaceResult& detection) const
{
    auto* face = new FaceFinderFace(get_face_bounds(result.features));
    update_lip_positions(result);
    VPoint2DVec points = result.features;

    std::map<std::string, std::vector<double>> probabilities;
    for (const auto& attribute : result.attributes) {
        const HLXVisionLib::VArray p = HLXVisionLib::VSoftMax(attribute.second);
        const unsigned n = p.inq_no_elements();
        std::vector<double>& out = probabilities[attribute.first];
        out.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            out.push_back(p.inq_data_ptr()[i]);
    }
    face->inq_attributes() = probabilities;

    const auto mouth = probabilities.find("pred_mouth_open");
    if (mouth != probabilities.end() && !mouth->second.empty() && mouth->second[0] > 0.5) {
        for (const auto& pair : merged_lip_pairs) {
            if (unsigned(pair[1]) >= points.inq_no_points())
                continue;
            const VPoint2D a = points[unsigned(pair[0])], b = points[unsigned(pair[1])];
            const VPoint2D mid(0.5 * a.x + 0.5 * b.x, 0.5 * a.y + 0.5 * b.y);
            points[unsigned(pair[0])] = mid;
            points[unsigned(pair[1])] = mid;
        }
    }

    const int H = inq_height();
    const int n = std::min(int(points.inq_no_points()), FaceFinderFace::no_feature_ids);
    for (int i = 0; i < n; ++i) {
        const VPoint2D& p = points[unsigned(i)];
        if (p.x != 0.0 || p.y != 0.0)
            face->set_location(i, ZVector2(p.x, H - p.y));
    }
    face->set_AvYaw(float(detection.detector_yaw));
    face->set_yaw(float(HLXVisionLib::VFacePoseFromPoints::yaw_from_five_points(points)));
    face->set_yawID(detection.yaw_model);
    face->set_face_mesh(result.face_mesh);
    return face;
}

void VFaceFinderSessionBase::update_lip_positions(VFeaturesResultBase& result) const
{
    const std::shared_ptr<VLipFinderBase> finder = VLipFinderBase::inq_global();
    if (!finder || !image)
        return;
    const VPoint2DVec all = result.inq_features_all();
    if (all.inq_no_points() == 0)
        return;
    const bool closed = find_if_mouth_closed(result);
    const VPoint2DVec refined = finder->find_lip_contours(*image, all, !closed);
    const std::vector<VPoint2D> external = VFaceFeatures::stasm_internal_to_external_features_subset(*refined.inq_p_points());
    if (external.empty()) {
        VWarn("VFaceFinderSessionBase::update_lip_positions -- the lip finder gave %u points, not 77; lips kept\n",
              refined.inq_no_points());
        return;
    }
    // The points past the external scheme (the completed ones) stay.
    for (unsigned i = 0; i < external.size(); ++i)
        result.features[i] = external[i];
}

bool VFaceFinderSessionBase::find_if_mouth_closed(const VFeaturesResultBase& result) const
{
    const std::shared_ptr<MouthClosedClassifierBase> classifier = MouthClosedClassifierBase::inq_global();
    if (!classifier || !image)
        return false;
    return classifier->inq_mouth_closed(result.inq_features_all(), *image);
}

}  // namespace HLXFaceLib

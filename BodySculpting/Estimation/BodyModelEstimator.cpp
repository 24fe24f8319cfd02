#include "BodySculpting/Estimation/BodyModelEstimator.h"

#include "BodySculpting/Estimation/CurveEstimator.h"
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/MoveNetMultiPose.h"
#include "BodySculpting/Estimation/OcclusionEstimator.h"
#include "BodySculpting/Estimation/PoseJointExtrapolator.h"
#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Estimation/SkeletonEstimator.h"
#include "BodySculpting/Estimation/VHeadDetect.h"
#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"
#include "BodySculpting/Model/BodyModelsTransform.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using HLXFaceLib::VFaceResult;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace BodySculpting {

namespace {

VString join(const VString& folder, const VString& name)
{
    std::string f = folder.to_std_string();
    if (!f.empty() && f.back() != '/')
        f += '/';
    return VString(f + name.to_std_string());
}

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) && std::isfinite(r.center.x) &&
           std::isfinite(r.center.y);
}

VRect rect_from_origin(double w, double h)
{
    return VRect(VPoint2D(w / 2, h / 2, true), w, h, 0);
}

// The pixels [ox, ox + w) x [oy, oy + h) of the picture resized by f (as
// VImage::inq_resize(f) samples it) and then turned (1: a quarter turn
// counter-clockwise, 2: a half turn, 3: a quarter turn clockwise), black
// beyond the turned picture. Only the window (and a two-pixel margin of the
// source) is read and resampled.
VImage windowed_resample(const VImage& src, double f, int turn, long ox, long oy, long w, long h)
{
    const unsigned int layers = src.inq_no_layers();
    VImage out(static_cast<unsigned int>(h), static_cast<unsigned int>(w), layers);
    const long W = static_cast<long>(src.inq_no_cols()), H = static_cast<long>(src.inq_no_rows());
    const long Wr = static_cast<long>(std::ceil(W * f)), Hr = static_cast<long>(std::ceil(H * f));
    // The window in the unturned resized picture.
    long ux0, ux1, uy0, uy1;
    switch (turn) {
    case 1:
        ux0 = Wr - oy - h, ux1 = Wr - oy, uy0 = ox, uy1 = ox + w;
        break;
    case 2:
        ux0 = Wr - ox - w, ux1 = Wr - ox, uy0 = Hr - oy - h, uy1 = Hr - oy;
        break;
    case 3:
        ux0 = oy, ux1 = oy + h, uy0 = Hr - ox - w, uy1 = Hr - ox;
        break;
    default:
        ux0 = ox, ux1 = ox + w, uy0 = oy, uy1 = oy + h;
    }
    const long cx0 = std::max(0L, ux0), cx1 = std::min(Wr, ux1), cy0 = std::max(0L, uy0), cy1 = std::min(Hr, uy1);
    if (cx1 <= cx0 || cy1 <= cy0 || W == 0 || H == 0)
        return out;
    const long sx0 = std::max(0L, static_cast<long>(std::floor(cx0 / f)) - 2);
    const long sx1 = std::min(W - 1, static_cast<long>(std::ceil(cx1 / f)) + 2);
    const long sy0 = std::max(0L, static_cast<long>(std::floor(cy0 / f)) - 2);
    const long sy1 = std::min(H - 1, static_cast<long>(std::ceil(cy1 / f)) + 2);
    const VImage part = src.inq_sub_image(static_cast<unsigned int>(sy0), static_cast<unsigned int>(sy1),
                                          static_cast<unsigned int>(sx0), static_cast<unsigned int>(sx1));
    VRect box;
    box.set_by_top_left(VPoint2D(static_cast<double>(cx0), static_cast<double>(cy0), true),
                        static_cast<double>(cx1 - cx0), static_cast<double>(cy1 - cy0), 0);
    const VTransform2DSim t(0, f, sx0 * f, sy0 * f);
    VImage piece = t.apply_to_image(part, box);
    long tx0 = cx0, ty0 = cy0;
    if (turn == 1) {
        piece.rotate_fast(270);
        tx0 = cy0, ty0 = Wr - cx1;
    } else if (turn == 2) {
        piece.rotate_fast(180);
        tx0 = Wr - cx1, ty0 = Hr - cy1;
    } else if (turn == 3) {
        piece.rotate_fast(90);
        tx0 = Hr - cy1, ty0 = cx0;
    }
    const long pw = static_cast<long>(piece.inq_no_cols()), ph = static_cast<long>(piece.inq_no_rows());
    for (unsigned int l = 0; l < layers && l < piece.inq_no_layers(); ++l)
        for (long r = 0; r < h; ++r) {
            const long pr = oy + r - ty0;
            if (pr < 0 || pr >= ph)
                continue;
            for (long c = 0; c < w; ++c) {
                const long pc = ox + c - tx0;
                if (pc < 0 || pc >= pw)
                    continue;
                *out.inq_data_ptr(static_cast<unsigned int>(l * h * w + r * w + c)) =
                    piece.inq(static_cast<unsigned int>(pr), static_cast<unsigned int>(pc), l);
            }
        }
    return out;
}

}  // namespace

BodyModelEstimator::BodyModelEstimator(const VString& data_folder, const VString& network_file, bool flag_,
                                       int stride_, double face_height_)
    : body_model(std::make_shared<BodyModel>()), stride(stride_), face_height(static_cast<int>(face_height_)),
      flag(flag_)
{
    skeleton_estimator = std::make_shared<SkeletonEstimator>(data_folder, stride, face_height);
    curve_estimator = std::make_shared<CurveEstimator>(data_folder, stride, 0.0);
    const VString path = join(data_folder, network_file);
    if (HLXVisionLib::VFile::exists(path))
        heat_map_computer = std::make_shared<HeatMapComputer>(path);
    else if (KeypointHeatmapComputer::inq_installed(data_folder)) {
        auto networks = std::make_unique<KeypointHeatmapComputer>(data_folder);
        keypoints = networks.get();
        heat_map_computer = std::make_shared<HeatMapComputer>(std::move(networks));
    } else
        throw std::runtime_error("Failed to load compute graph at " + path.to_std_string());
    build(data_folder);
}

BodyModelEstimator::BodyModelEstimator(const VString& data_folder, std::shared_ptr<HeatMapComputer> computer,
                                       bool flag_, int stride_, double face_height_)
    : body_model(std::make_shared<BodyModel>()), heat_map_computer(std::move(computer)), stride(stride_),
      face_height(static_cast<int>(face_height_)), flag(flag_)
{
    if (!heat_map_computer)
        throw std::invalid_argument("BodyModelEstimator: no heat-map computer");
    skeleton_estimator = std::make_shared<SkeletonEstimator>(data_folder, stride, face_height);
    curve_estimator = std::make_shared<CurveEstimator>(data_folder, stride, 0.0);
    build(data_folder);
}

void BodyModelEstimator::build(const VString& /*data_folder*/)
{
    occlusion_estimator = std::make_shared<OcclusionEstimator>(stride);
    head_detect = std::make_shared<VHeadDetect>(heat_map_computer);
    estimate_curves_flag = heat_map_computer->inq_has_output(HeatMapComputer::k_curves_output);
    compute_polygons_flag = heat_map_computer->inq_has_output(HeatMapComputer::k_polygons_output);
    estimate_occlusions_flag = heat_map_computer->inq_has_output(HeatMapComputer::k_priority_output);
}

BodyModelEstimator::~BodyModelEstimator() = default;

bool BodyModelEstimator::inq_available(const VString& data_folder, const VString& network_file)
{
    return HLXVisionLib::VFile::exists(join(data_folder, network_file)) ||
           KeypointHeatmapComputer::inq_installed(data_folder);
}

void BodyModelEstimator::run_on_blank_image()
{
    const VImage blank = VImage::color_image(192, 192, 15, 167, 243);
    heat_map_computer->compute_heatmaps(blank, estimate_curves_flag, compute_polygons_flag, estimate_occlusions_flag,
                                        false, true);
    // The blank picture holds no person, so a network that runs its later
    // graphs per person found has not run them yet.
    heat_map_computer->warm_up();
}

void BodyModelEstimator::check_face(const VRect& face, double scale)
{
    if (!finite_rect(face) || face.inq_is_empty() || !(face.height >= 1))
        throw std::invalid_argument("BodyModelEstimator: the face rectangle is empty, not finite or under one "
                                    "pixel high");
    if (!(scale > 0) || !std::isfinite(scale))
        throw std::invalid_argument("BodyModelEstimator: the scale is not a positive finite number");
}

VRect BodyModelEstimator::preprocess(const VImage& image, const VRect& face, double scale)
{
    transform_image(face, image, scale, true);
    return rect_from_origin(network_image.inq_no_cols(), network_image.inq_no_rows());
}

void BodyModelEstimator::transform_image(const VRect& face, const VImage& image, double scale, bool crop)
{
    check_face(face, scale);
    if (face_height <= 0 || stride <= 0)
        throw std::invalid_argument("BodyModelEstimator: no face height or stride");
    const double s = face.height / face_height, f = 1.0 / s;
    const double Wr = std::ceil(image.inq_no_cols() * f), Hr = std::ceil(image.inq_no_rows() * f);
    const VRect face_r = face / s;
    VTransform2DSim to_image = VTransform2DSim::scale_transform(scale * s);

    // The face's up direction as a clock hour: 0 up, 3 right, 6 down, 9 left.
    const VPoint2D up = face_r.inq_corner1() - face_r.inq_corner2();
    double c = std::atan2(up.y, up.x) * 6 / M_PI + 3;
    if (c < 0)
        c += 12;
    // The bounds are exact hours: rounding in the corners must not move an
    // exact 1.5, 4.5, 7.5 or 10.5 across one.
    c = std::round(c * 1e9) / 1e9;
    int turn = 0;
    VTransform2DSim R;
    const VRect resized = rect_from_origin(Wr, Hr);
    double Wt = Wr, Ht = Hr;
    if (c > 1.5 && c <= 4.5) {
        turn = 1;
        R = VTransform2DSim::rotate_image_90ccw(resized);
        std::swap(Wt, Ht);
    } else if (c > 4.5 && c <= 7.5) {
        turn = 2;
        R = VTransform2DSim::rotate_image_180(resized);
    } else if (c > 7.5 && c <= 10.5) {
        turn = 3;
        R = VTransform2DSim::rotate_image_90_cw(resized);
        std::swap(Wt, Ht);
    }
    const VRect face_t = R * face_r;
    to_image = to_image * R.inq_inverse();

    double x0 = 0, y0 = 0, cap = 10000, crop_x0 = 0, crop_y0 = 0, crop_w = Wt, crop_h = Ht;
    if (crop) {
        x0 = face_t.center.x - window_size / 2.0;
        y0 = face_t.center.y - window_top;
        cap = window_size;
        crop_x0 = std::max(0.0, x0);
        crop_y0 = std::max(0.0, y0);
        crop_w = std::min(x0 + window_size, Wt) - crop_x0;
        crop_h = std::min(y0 + window_size, Ht) - crop_y0;
    }
    const double new_w = std::floor(crop_w / stride) * stride;
    const double new_h = std::min(stride * std::ceil(crop_h / stride) + bottom_margin, cap);
    if (!(new_w >= stride) || !(crop_h > 0))
        throw std::invalid_argument("BodyModelEstimator: the window around the face misses the image");

    // The cut starts on whole pixels; the transform moves by the same.
    const long ox = static_cast<long>(std::floor(crop_x0)), oy = static_cast<long>(std::floor(crop_y0));
    network_image = windowed_resample(image, f, turn, ox, oy, static_cast<long>(new_w), static_cast<long>(new_h));
    to_image = to_image * VTransform2DSim::shift_transform(VPoint2D(static_cast<double>(ox), static_cast<double>(oy)));
    network_to_image = to_image;
    valid_rect = rect_from_origin(new_w, std::trunc(crop_h));
    face_rect = network_to_image.inq_inverse() * (face * scale);
    choose_person(image, face, scale);
}

namespace {

// A key of the photograph's pixels and size (FNV-1a over its bytes).
std::uint64_t picture_key(const VImage& image)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(image.inq_no_rows());
    mix(image.inq_no_cols());
    mix(image.inq_no_layers());
    const unsigned char* p = image.inq_data_ptr();
    const size_t n = size_t(image.inq_no_rows()) * image.inq_no_cols() * image.inq_no_layers();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        mix(v);
    }
    for (; i < n; ++i)
        mix(p[i]);
    return h;
}

VPoint2D face_centre(const PersonPose& person)
{
    return (person.joints[PersonPose::forehead] + person.joints[PersonPose::chin]) * 0.5;
}

}  // namespace

int BodyModelEstimator::s_choose_person(const std::vector<PersonPose>& people, const VRect& face)
{
    const VPoint2D centre = face.center;
    int best = -1;
    double nearest = face.height;
    // A person the detector saw the nose of far from this face is another
    // person's head.
    const auto elsewhere = [&](const PersonPose& p) {
        return p.nose_score > MoveNetMultiPose::keypoint_threshold && std::isfinite(p.nose.x) &&
               std::isfinite(p.nose.y) && p.nose.inq_dist(centre) > face.height;
    };
    for (size_t i = 0; i < people.size(); ++i) {
        const PersonPose& p = people[i];
        if (!(p.confidence[PersonPose::forehead] > 0 && p.confidence[PersonPose::chin] > 0) || elsewhere(p))
            continue;
        const double d = face_centre(p).inq_dist(centre);
        if (d <= nearest) {
            nearest = d;
            best = int(i);
        }
    }
    if (best >= 0)
        return best;
    double smallest = 0;
    for (size_t i = 0; i < people.size(); ++i) {
        const PersonPose& p = people[i];
        if (!(centre.x >= p.box_min.x && centre.x <= p.box_max.x && centre.y >= p.box_min.y &&
              centre.y <= p.box_max.y) ||
            elsewhere(p))
            continue;
        const double area = (p.box_max.x - p.box_min.x) * (p.box_max.y - p.box_min.y);
        if (best < 0 || area < smallest) {
            smallest = area;
            best = int(i);
        }
    }
    return best;
}

PoseNetworkCrop BodyModelEstimator::s_search_square(const VRect& face)
{
    const VPoint2D up = face.inq_corner1() - face.inq_corner2();
    const double length = std::hypot(up.x, up.y);
    if (!(length > 0) || !std::isfinite(length))
        return PoseNetworkCrop();
    // The square's upward direction (-sin a, -cos a) is the face's.
    const double angle = std::atan2(-up.x, -up.y);
    const VPoint2D centre(face.center.x - search_below * face.height * up.x / length,
                          face.center.y - search_below * face.height * up.y / length);
    return PoseNetworkCrop(centre, search_side * face.height, angle);
}

void BodyModelEstimator::forget_person()
{
    has_chosen_person = false;
    chosen_person = PersonPose();
    if (keypoints)
        keypoints->clear_given_people();
}

void BodyModelEstimator::choose_person(const VImage& image, const VRect& face, double scale)
{
    forget_person();
    if (!keypoints)
        return;
    const std::uint64_t key = picture_key(image);
    if (!photograph_seen || key != photograph_key) {
        photograph_people.clear();
        photograph_seen = false;
        if (!keypoints->inq_estimator().estimate(image, true, nullptr, &photograph_people))
            return;
        for (PersonPose& p : photograph_people)
            PoseJointExtrapolator::s_extrapolate(&p, image.inq_no_cols(), image.inq_no_rows());
        photograph_key = key;
        photograph_seen = true;
    }
    const int chosen = s_choose_person(photograph_people, face);
    PersonPose mapped;
    if (chosen >= 0) {
        mapped = photograph_people[size_t(chosen)];
    } else {
        // No person of the photograph is this face's: the face's own square.
        if (!keypoints->inq_estimator().estimate_person_near(image, s_search_square(face), face.center, face.height,
                                                             &mapped))
            return;
        PoseJointExtrapolator::s_extrapolate(&mapped, image.inq_no_cols(), image.inq_no_rows());
    }
    // Photograph pixels to the network image's.
    const VTransform2DSim to_network = network_to_image.inq_inverse();
    for (int j = 0; j < PersonPose::no_joints; ++j)
        if (mapped.confidence[size_t(j)] > 0)
            mapped.joints[size_t(j)] = to_network * (mapped.joints[size_t(j)] * scale);
    mapped.box_min = to_network * (mapped.box_min * scale);
    mapped.box_max = to_network * (mapped.box_max * scale);
    mapped.nose = to_network * (mapped.nose * scale);
    chosen_person = mapped;
    has_chosen_person = true;
    keypoints->set_given_people({mapped});
}

void BodyModelEstimator::keep_chosen_joints()
{
    if (!has_chosen_person)
        return;
    Skeleton* skeleton = body_model->inq_skeleton();
    if (!skeleton || skeleton->inq_no_vertices() != unsigned(PersonPose::no_joints))
        return;
    const double s = static_cast<double>(stride);
    // The head stays the face rectangle's.
    for (int j = PersonPose::chest; j < PersonPose::no_joints; ++j) {
        const VPoint2D& q = chosen_person.joints[size_t(j)];
        if (chosen_person.confidence[size_t(j)] > 0 && std::isfinite(q.x) && std::isfinite(q.y))
            skeleton->set_vertex_position_pinned(j, VPoint2D(q.x / s, q.y / s, true));
    }
}

void BodyModelEstimator::transform_image(const VImage& image)
{
    forget_person();
    network_to_image = VTransform2DSim();
    const unsigned int W = image.inq_no_cols(), H = image.inq_no_rows();
    const unsigned int new_w = W / static_cast<unsigned int>(stride) * static_cast<unsigned int>(stride);
    const unsigned int rows =
        (H + static_cast<unsigned int>(stride) - 1) / static_cast<unsigned int>(stride) * static_cast<unsigned int>(stride) +
        bottom_margin;
    if (new_w == 0 || H == 0)
        throw std::invalid_argument("BodyModelEstimator: the image is narrower than one heat-map cell");
    valid_rect = rect_from_origin(new_w, H);
    VImage out(rows, new_w, image.inq_no_layers());
    for (unsigned int l = 0; l < image.inq_no_layers(); ++l)
        for (unsigned int r = 0; r < H; ++r)
            for (unsigned int c = 0; c < new_w; ++c)
                *out.inq_data_ptr((l * rows + r) * new_w + c) = image.inq(r, c, l);
    network_image = out;
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body(bool is_female, bool curve_flag)
{
    return find_body_internal(is_female, curve_flag);
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body(const VImage& image, bool is_female, bool, bool curve_flag)
{
    transform_image(image);
    skeleton_estimator->set_image(image);
    return find_body_internal(is_female, curve_flag);
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body(const VImage& image, bool is_female, bool, bool curve_flag,
                                                         const VRect& face)
{
    transform_image(image);
    skeleton_estimator->set_image(image);
    if (!face.inq_is_empty())
        face_rect = face;
    return find_body_internal(is_female, curve_flag);
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body(const VImage& image, const VRect& face, bool is_female,
                                                         double scale, bool curve_flag)
{
    transform_image(face, image, scale, true);
    return find_body_internal(is_female, curve_flag);
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body_no_crop(const VImage& image, const VRect& face,
                                                                 bool is_female, double scale)
{
    transform_image(face, image, scale, false);
    return find_body_internal(is_female, true);
}

std::shared_ptr<BodyModel> BodyModelEstimator::find_body_internal(bool is_female, bool curve_flag)
{
    heat_map_computer->compute_heatmaps(network_image, estimate_curves_flag, compute_polygons_flag,
                                        estimate_occlusions_flag, false, true);
    const VArray& parts = heat_map_computer->inq_part_maps();
    const unsigned int cols = (network_image.inq_no_cols() + 7) / 8, rows = (network_image.inq_no_rows() + 7) / 8;
    if ((parts.inq_no_layers() != 25 && parts.inq_no_layers() != 41) || parts.inq_no_cols() != cols ||
        parts.inq_no_rows() != rows)
        throw std::runtime_error(std::string("BodyModelEstimator: the network output ") +
                                 HeatMapComputer::k_parts_output + " has " + std::to_string(parts.inq_no_cols()) +
                                 " x " + std::to_string(parts.inq_no_rows()) + " x " +
                                 std::to_string(parts.inq_no_layers()) + " cells, not " + std::to_string(cols) +
                                 " x " + std::to_string(rows) + " x 25 or 41");
    skeleton_estimator->set_image(network_image);
    skeleton_estimator->estimate_pose(parts, valid_rect, face_rect, body_model);
    keep_chosen_joints();
    has_chosen_person = false;
    if (body_model->inq_face())
        body_model->inq_face()->set_female(is_female);
    curve_estimator->set_curve_flag(curve_flag);
    if (estimate_curves_flag)
        curve_estimator->estimate_curves(network_image, heat_map_computer->inq_curve_maps(), valid_rect, body_model);
    else
        curve_estimator->initialise_curves(body_model);
    if (estimate_occlusions_flag)
        occlusion_estimator->estimate_occlusions(heat_map_computer->inq_priority_maps(), valid_rect, body_model);
    else
        body_model->init_bone_priorities();
    BodyModelsCurveVisibilitySetter::update_curve_visibility(body_model.get(), valid_rect, 0.3, 0);
    BodyModelsTransform::rescale(body_model.get(), static_cast<double>(stride));
    BodyModelsTransform::transform(body_model.get(), network_to_image);
    return body_model;
}

bool BodyModelEstimator::fit_curves_to_photograph(BodyModelProject* project) const
{
    if (!project)
        return false;
    if (estimate_curves_flag)
        return true;
    const BodyCurveEstimator classical(project, 100, 200, 0.8);
    BodyModels* persons = project->inq_body_models();
    if (!persons)
        return false;
    for (unsigned int i = 0; i < persons->inq_no_body_models(); ++i) {
        BodyModel* person = persons->inq_body_model(i);
        if (!person)
            continue;
        for (BodyCurveSet* set : person->inq_curve_sets())
            if (set)
                s_fit_curve_set_apart(classical, set);
        warn_of_crossing_curves(*person, i);
    }
    return true;
}

namespace {

// What a fit changes of a curve set: the curves' shapes, tables, validity,
// visibility and constraint points, and the positioner's Gaussian.
struct CurveSetShape
{
    struct Curve
    {
        HLXVisionLib::VCubicSplineCurve2D spline;
        BodyCurveTransform transform;
        HLXVisionLib::VPoint2DVec constrained_points;
        bool valid = false;
        HLXVisionLib::VPartition visibility;
    };
    std::vector<Curve> curves;
    HLXVisionLib::VCubicSplineMultCurve1DGauss gauss;
};

CurveSetShape shape_of(const BodyCurveSet& set)
{
    CurveSetShape out;
    for (const BodyCurve* c : set.inq_curves())
        out.curves.push_back({c->spline, c->transform, c->constrained_points, c->curve_valid, c->visibility});
    out.gauss = set.inq_curve_positioner()->inq_mult_curve_gauss();
    return out;
}

void restore(BodyCurveSet* set, const CurveSetShape& shape)
{
    const std::vector<BodyCurve*> curves = set->inq_curves();
    for (size_t i = 0; i < curves.size() && i < shape.curves.size(); ++i) {
        BodyCurve* c = curves[i];
        const CurveSetShape::Curve& s = shape.curves[i];
        c->spline = s.spline;
        c->transform = s.transform;
        c->constrained_points = s.constrained_points;
        c->curve_valid = s.valid;
        c->visibility = s.visibility;
    }
    set->inq_curve_positioner()->set_mult_curve_gauss(shape.gauss);
}

// The set's valid curves by their distance from p, nearest first.
std::vector<std::pair<double, unsigned int>> curves_nearest(const BodyCurveSet& set, const VPoint2D& p)
{
    std::vector<std::pair<double, unsigned int>> out;
    for (unsigned int i = 0; i < set.inq_no_curves(); ++i) {
        const BodyCurve* c = set.inq_curve(i);
        if (!c->curve_valid)
            continue;
        const HLXVisionLib::VContour knots = c->inq_contour();
        if (knots.inq_no_points() < 2)
            continue;
        out.emplace_back(std::fabs(knots.inq_dist(p, false)), i);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const std::pair<double, unsigned int>& a, const std::pair<double, unsigned int>& b) {
                         return a.first < b.first;
                     });
    return out;
}

// The points of the curve (at its prior shape) that hold it about p: the
// knot nearest p and its neighbours, taken a quarter segment inside the
// curve's ends, where the strip search takes constraint points.
HLXVisionLib::VPoint2DVec holding_points(const BodyCurve& curve, const VPoint2D& p)
{
    const HLXVisionLib::VContour knots = curve.inq_contour();
    const int n = curve.inq_no_splines();
    int nearest = 0;
    double best = -1;
    for (unsigned int j = 0; j < knots.inq_no_points(); ++j) {
        const double d = knots.inq_point(j).inq_dist(p);
        if (best < 0 || d < best) {
            best = d;
            nearest = static_cast<int>(j);
        }
    }
    HLXVisionLib::VPoint2DVec out;
    double last = -1;
    for (int j = nearest - 1; j <= nearest + 1; ++j) {
        const double t = std::min(std::max(static_cast<double>(j), 0.25), n - 0.25);
        if (t == last)
            continue;
        last = t;
        const VPoint2D q = curve.inq_curve_posn_in_image(t);
        out.push_back(VPoint2D(q.x, q.y, true));
    }
    return out;
}

}  // namespace

bool BodyModelEstimator::s_curve_set_crosses(const BodyCurveSet& set, VPoint2D* at)
{
    for (HLXVisionLib::VContour polygon : set.inq_bone_and_intervening_polygons()) {
        if (polygon.inq_no_points() < 3)
            continue;
        polygon.dilate(1.0);
        if (BodyModel::s_first_crossing(polygon, at))
            return true;
    }
    return false;
}

BodyModelEstimator::CurveSetFit BodyModelEstimator::s_fit_curve_set_apart(const BodyCurveEstimator& estimator,
                                                                          BodyCurveSet* set)
{
    if (!set)
        return CurveSetFit::apart;
    const CurveSetShape prior = shape_of(*set);
    const bool prior_crosses = s_curve_set_crosses(*set);
    estimator.estimate_curve_set(set);
    set->update_curve_validity();
    VPoint2D crossing;
    if (!s_curve_set_crosses(*set, &crossing))
        return CurveSetFit::apart;
    // A fit run again from a prior that crosses itself starts crossed.
    if (prior_crosses)
        return CurveSetFit::crossing;
    const CurveSetShape first = shape_of(*set);
    // Two curves meet at a crossing: the nearer is held first, then the
    // other, then both.
    std::vector<std::pair<double, unsigned int>> order = curves_nearest(*set, crossing);
    std::vector<std::vector<unsigned int>> attempts;
    if (!order.empty())
        attempts.push_back({order[0].second});
    if (order.size() > 1) {
        attempts.push_back({order[1].second});
        attempts.push_back({order[0].second, order[1].second});
    }
    for (const std::vector<unsigned int>& held : attempts) {
        restore(set, prior);
        std::vector<HLXVisionLib::VPoint2DVec> kept;
        for (unsigned int index : held) {
            BodyCurve* curve = set->inq_curve(index);
            kept.push_back(curve->constrained_points);
            const HLXVisionLib::VPoint2DVec add = holding_points(*curve, crossing);
            for (unsigned int k = 0; k < add.inq_no_points(); ++k)
                curve->constrained_points.push_back(add[k]);
        }
        estimator.estimate_curve_set(set);
        for (size_t k = 0; k < held.size(); ++k)
            set->inq_curve(held[k])->constrained_points = kept[k];
        set->update_curve_validity();
        if (!s_curve_set_crosses(*set))
            return CurveSetFit::refitted;
    }
    restore(set, first);
    return CurveSetFit::crossing;
}

bool BodyModelEstimator::warn_of_crossing_curves(const BodyModel& person, unsigned int index)
{
    bool crossing = false;
    for (HLXVisionLib::VContour polygon : person.inq_body_polygons()) {
        polygon.dilate(1.0);
        crossing = crossing || BodyModel::s_edges_cross(polygon);
    }
    if (!crossing)
        return false;
    const Skeleton* s = person.inq_skeleton();
    const VPoint2D head = s && s->inq_no_vertices() > 0 ? s->inq_vertex_position(0) : VPoint2D();
    VWarn("BodyModelEstimator::fit_curves_to_photograph -- the outline curves of person %u (forehead at %.0f, "
          "%.0f) cross; the body polygon leaves the crossing loops out\n",
          index, head.x, head.y);
    return true;
}

std::shared_ptr<BodyModel> BodyModelEstimator::update_curve_estimation(BodyModel* target)
{
    if (!estimate_curves_flag)
        return body_model;
    Skeleton* own = body_model->inq_skeleton();
    if (!target || target->inq_skeleton()->inq_no_vertices() != own->inq_no_vertices() ||
        own->inq_no_vertices() == 0) {
        VWarn("BodyModelEstimator::update_curve_estimation -- no person with the fitted model's "
                            "joints\n");
        return body_model;
    }
    const Skeleton* moved = target->inq_skeleton();
    for (unsigned int j = 0; j < own->inq_no_vertices(); ++j)
        own->set_vertex_position(static_cast<int>(j), moved->inq_vertex_position(static_cast<int>(j)));
    body_model->set_belly_button(target->inq_belly_button(), true);

    // The maps are in heat-map cells: the fitted model goes there for the
    // refit and comes back onto the photograph after it.
    BodyModelsTransform::transform(body_model.get(), network_to_image.inq_inverse());
    BodyModelsTransform::rescale(body_model.get(), 1.0 / static_cast<double>(stride));
    curve_estimator->update_estimates(heat_map_computer->inq_curve_maps(), valid_rect, body_model);
    BodyModelsTransform::rescale(body_model.get(), static_cast<double>(stride));
    BodyModelsTransform::transform(body_model.get(), network_to_image);

    const std::vector<BodyCurveSet*> fitted = body_model->inq_curve_sets();
    const std::vector<BodyCurveSet*> sets = target->inq_curve_sets();
    for (size_t b = 0; b < sets.size() && b < fitted.size(); ++b) {
        BodyCurveSet* set = sets[b];
        BodyCurveSetPositioner* positioner = set ? set->inq_curve_positioner() : nullptr;
        if (!positioner || !fitted[b])
            continue;
        for (unsigned int i = 0; i < set->inq_no_curves() && i < fitted[b]->inq_no_curves(); ++i) {
            positioner->update_curve_set();
            const HLXVisionLib::VContour knots = fitted[b]->inq_curve(i)->inq_contour();
            for (unsigned int j = 0; j < knots.inq_no_points(); ++j) {
                const VPoint2D& p = knots.inq_point(j);
                std::printf("Setting CurveSet %d, Curve %d, Point %d = (%f, %f)\n", static_cast<int>(b),
                            static_cast<int>(i), static_cast<int>(j), p.x, p.y);
                positioner->set_image_point(VPoint2D(p.x, p.y, true), static_cast<int>(i), 1, 2, nullptr);
            }
            positioner->update_curve_set();
            set->inq_curve(i)->reset_visibility_partition();
        }
    }
    target->update_curve_sets();
    target->incorporate_curve_constraints();
    return body_model;
}

VArray BodyModelEstimator::find_mask()
{
    heat_map_computer->compute_heatmaps(network_image, false, false, false, true, false);
    return heat_map_computer->inq_mask_map();
}

VArray BodyModelEstimator::find_mask(const VImage& image, const VRect& face)
{
    transform_image(image);
    if (!face.inq_is_empty())
        face_rect = face;
    heat_map_computer->compute_heatmaps(network_image, false, false, false, true, false);
    const VArray& mask = heat_map_computer->inq_mask_map();
    const unsigned int H = image.inq_no_rows(), W = image.inq_no_cols();
    const unsigned int layers = std::max(1u, mask.inq_no_layers());
    VArray out(H, W, layers);
    if (mask.inq_no_rows() != network_image.inq_no_rows() || mask.inq_no_cols() != network_image.inq_no_cols())
        VWarn("BodyModelEstimator::find_mask -- the mask of %u x %u cells is not the network image's "
                            "%u x %u pixels\n",
                            mask.inq_no_cols(), mask.inq_no_rows(), network_image.inq_no_cols(),
                            network_image.inq_no_rows());
    const unsigned int rows = std::min(H, mask.inq_no_rows()), cols = std::min(W, mask.inq_no_cols());
    for (unsigned int l = 0; l < mask.inq_no_layers(); ++l)
        for (unsigned int r = 0; r < rows; ++r)
            std::memcpy(out.inq_data_ptr(r, 0, l), mask.inq_data_ptr(r, 0, l), cols * sizeof(double));
    return out;
}

VPoint2D BodyModelEstimator::predict_skeleton_point(const VPoint2D& point, int channel) const
{
    const VPoint2D in_network = network_to_image.inq_inverse() * point;
    const VPoint2D cell = in_network / static_cast<double>(stride);
    const VPoint2D found =
        skeleton_estimator->predict_skeleton_point(heat_map_computer->inq_part_maps(), cell, channel);
    return network_to_image * (found * static_cast<double>(stride));
}

VFaceResult BodyModelEstimator::find_head_from_click(const VImage& image, const VPoint2D& point)
{
    return head_detect->find_head_from_click(image, point);
}

}  // namespace BodySculpting

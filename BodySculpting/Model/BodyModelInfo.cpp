#include "BodySculpting/Model/BodyModelInfo.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Skeleton.h"
#include "BodySculpting/Model/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VLine2D;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPriority;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

VPoint2D joint(const Skeleton* s, const char* name)
{
    return s->inq_vertex_position(VString(name));
}

// b . (left unit normal of a) < 0, a = left - right, b = chest - pelvis.
bool flipped(const Skeleton* s, const char* left, const char* right, const char* what)
{
    if (s == nullptr) {
        VWarn("BodyModelInfo::inq_%s_flipped -- no skeleton\n", what);
        return false;
    }
    const VPoint2D a = joint(s, left) - joint(s, right);
    const VPoint2D b = joint(s, "chest") - joint(s, "pelvis");
    if (a.inq_length() == 0.0) {
        VWarn("BodyModelInfo::inq_%s_flipped -- the two joints coincide\n", what);
        return false;
    }
    return b.inq_dot_product(a.inq_left_unit_normal()) < 0.0;
}

double foreshortening(const Skeleton* s, const SkeletonScaleEstimate& est, const char* bone)
{
    const int i = s->inq_edge_index(VString(bone));
    if (i < 0 || static_cast<unsigned int>(i) >= est.foreshortening.inq_no_elements())
        return std::nan("");
    return est.foreshortening.inq_data_ptr()[i];
}

// arccos of the mean foreshortening of the two side bones over that of the
// spine.
double plus_minus_angle(BodyModel* model, const char* left, const char* right, const char* what)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_plus_minus_%s_angle -- no body model\n", what);
        return 0.0;
    }
    Skeleton* s = model->inq_skeleton();
    const SkeletonScaleEstimate& est = s->inq_scale_estimate(false);
    const double fl = foreshortening(s, est, left);
    const double fr = foreshortening(s, est, right);
    const double fs = foreshortening(s, est, "spine");
    const double ratio = ((fl + fr) / 2.0) / fs;
    if (!std::isfinite(ratio)) {
        VWarn("BodyModelInfo::inq_plus_minus_%s_angle -- the skeleton has no usable foreshortening\n", what);
        return 0.0;
    }
    return std::acos(std::min(std::max(ratio, -1.0), 1.0));
}

bool has_belly_button(const BodyModel* model)
{
    return model->inq_belly_button().set_flag;
}

}  // namespace

bool BodyModelInfo::inq_hips_flipped(const Skeleton* skeleton)
{
    return flipped(skeleton, "left_hip", "right_hip", "hips");
}

bool BodyModelInfo::inq_shoulders_flipped(const Skeleton* skeleton)
{
    return flipped(skeleton, "left_shoulder", "right_shoulder", "shoulders");
}

double BodyModelInfo::inq_plus_minus_shoulders_angle(BodyModel* model)
{
    return plus_minus_angle(model, "left_collar", "right_collar", "shoulders");
}

double BodyModelInfo::inq_plus_minus_hips_angle(BodyModel* model)
{
    return plus_minus_angle(model, "left_pelvis", "right_pelvis", "hips");
}

bool BodyModelInfo::inq_shoulders_profile(BodyModel* model)
{
    return inq_plus_minus_shoulders_angle(model) > profile_threshold;
}

bool BodyModelInfo::inq_hips_profile(BodyModel* model)
{
    return inq_plus_minus_hips_angle(model) > profile_threshold;
}

double BodyModelInfo::inq_belly_button_proportion_across_hips(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_belly_button_proportion_across_hips -- no body model\n");
        return 0.5;
    }
    if (!has_belly_button(model))
        return inq_plus_minus_hips_angle(model) > profile_threshold ? 1.0 : 0.0;
    const Skeleton* s = model->inq_skeleton();
    return inq_belly_button_proportion_across_hips(joint(s, "left_hip"), joint(s, "right_hip"),
                                                   model->inq_belly_button(), joint(s, "chest"),
                                                   joint(s, "pelvis"));
}

double BodyModelInfo::inq_belly_button_proportion_across_hips(const VPoint2D& left_hip, const VPoint2D& right_hip,
                                                              const VPoint2D& belly_button, const VPoint2D& chest,
                                                              const VPoint2D& pelvis)
{
    const VPoint2D spine = chest - pelvis;
    const VPoint2D hips = right_hip - left_hip;
    // The two lines meet unless the spine runs along the hips (or either has
    // no direction).
    const double cross = spine.x * hips.y - spine.y * hips.x;
    if (cross == 0.0 || !std::isfinite(cross)) {
        VWarn("BodyModelInfo::inq_belly_button_proportion_across_hips -- the spine does not cross the hips\n");
        return 0.5;
    }
    const VPoint2D bb(belly_button.x, belly_button.y);
    const VLine2D along_spine(bb, bb + spine);
    const VLine2D across_hips(right_hip, left_hip);
    const VPoint2D x = along_spine.inq_intersection(across_hips);
    return VLineSegment2D(left_hip, right_hip).inq_prop_along_segment(x);
}

bool BodyModelInfo::inq_in_front_of(BodyModel* model, const VString& a, const VString& b)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_in_front_of -- no body model\n");
        return false;
    }
    const VPriority order = model->inq_bone_priorities();
    if (order.inq_no_items() == 0)
        return true;
    const Skeleton* s = model->inq_skeleton();
    const int ia = s->inq_edge_index(a);
    const int ib = s->inq_edge_index(b);
    if (ia < 0 || ib < 0) {
        VWarn("BodyModelInfo::inq_in_front_of -- the skeleton has no bone \"%s\" or \"%s\"\n", a.to_char(), b.to_char());
        return false;
    }
    const int pa = order.inq_priority(ia);
    const int pb = order.inq_priority(ib);
    if (pa < 0 || pb < 0)
        return false;
    return pa > pb;
}

bool BodyModelInfo::inq_shoulders_left(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_shoulders_left -- no body model\n");
        return false;
    }
    if (inq_plus_minus_shoulders_angle(model) > profile_threshold) {
        if (inq_in_front_of(model, "left_upper_arm", "spine") || inq_in_front_of(model, "spine", "right_upper_arm"))
            return true;
        return inq_in_front_of(model, "left_upper_arm", "right_upper_arm");
    }
    return belly_button_faces_left(model);
}

bool BodyModelInfo::belly_button_faces_left(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::belly_button_faces_left -- no body model\n");
        return false;
    }
    if (!has_belly_button(model))
        return true;
    const double ratio = inq_belly_button_proportion_across_hips(model);
    if (inq_hips_flipped(model->inq_skeleton()))
        return ratio < 0.5;
    return ratio > 0.5;
}

double BodyModelInfo::inq_cm_to_pixels(BodyModel* model)
{
    if (!model || !model->inq_face()) {
        VWarn("BodyModelInfo::inq_cm_to_pixels -- the body model has no face\n");
        return 0.0;
    }
    const double h = model->inq_face()->inq_face_rect().height;
    return std::isfinite(h) ? h / 20.0 : 0.0;
}

}  // namespace BodySculpting

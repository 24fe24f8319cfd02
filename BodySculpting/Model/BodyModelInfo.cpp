/*
 * Turns joint positions, bone foreshortening, the belly button, the bone order and the spine's
 * curve prior into yes/no answers, angles and curve choices about a pose. Null and degenerate
 * inputs are mostly caught at the start of a query, which warns and returns a neutral value.
 * Results build on one another: the arccos angles feed the profile tests, these choose how the
 * facing direction is decided, and signed_angle combines angle, flip and facing. The curve queries
 * then choose by curve_side_left and the hips flip, fetching through curve_of. No state is kept
 * here, so a query recomputes what it needs at each call.
 */
#include "BodySculpting/Model/BodyModelInfo.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VCubicSplineMultCurve1DGauss;
using HLXVisionLib::VLine2D;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// s is dereferenced untested, so a caller must have a skeleton before it asks for a joint.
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
    // A zero vector has no unit normal, so coinciding joints have to leave before the normal is
    // taken below.
    if (a.inq_length() == 0.0) {
        VWarn("BodyModelInfo::inq_%s_flipped -- the two joints coincide\n", what);
        return false;
    }
    // The comparison is strict: a spine parallel to the line between the joints, or a chest lying
    // on the pelvis, gives a product of 0 and counts as not flipped.
    return b.inq_dot_product(a.inq_left_unit_normal()) < 0.0;
}

// Gives NaN for a bone that the skeleton lacks or the estimate does not cover. NaN carries through
// the arithmetic in plus_minus_angle, so one finiteness test there covers all three bones. The
// negative index must be ruled out before the cast, which would turn it into a huge unsigned
// number.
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
    // Catches both a missing bone (NaN) and a spine foreshortening of 0, which makes the division
    // give infinity or NaN.
    if (!std::isfinite(ratio)) {
        VWarn("BodyModelInfo::inq_plus_minus_%s_angle -- the skeleton has no usable foreshortening\n", what);
        return 0.0;
    }
    // Side bones less foreshortened than the spine give a ratio above 1, where arccos is NaN; the
    // clamp makes that an angle of 0. For example 0.8 and 0.9 over a spine of 1.0 give 0.85 and
    // about 31.8 degrees, just past the profile threshold, while a ratio of 0.9 gives about 25.8
    // degrees and stays below it.
    return std::acos(std::min(std::max(ratio, -1.0), 1.0));
}

bool has_belly_button(const BodyModel* model)
{
    return model->inq_belly_button().set_flag;
}

// h, -h, pi - h or h - pi as flipped and left say.
double signed_angle(double h, bool flipped, bool left)
{
    // With h in [0, pi] the result stays in [-pi, pi]. For h = pi/6 the four cases are pi/6
    // (neither), -pi/6 (left), 5pi/6 (flipped) and -5pi/6 (both).
    if (flipped)
        return left ? h - M_PI : M_PI - h;
    return left ? -h : h;
}

// Curve c of set s of the model, or null with a warning naming the query.
BodyCurve* curve_of(BodyModel* model, unsigned int s, unsigned int c, const char* query)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::%s -- no body model\n", query);
        return nullptr;
    }
    // Five sets are required whichever set is asked for, and the count is tested before the set is
    // fetched, so s must be below 5.
    if (model->inq_no_curve_sets() < 5) {
        VWarn("BodyModelInfo::%s -- the body model has no curve sets\n", query);
        return nullptr;
    }
    const BodyCurveSet* set = model->inq_curve_set(s);
    if (set == nullptr || c >= set->inq_no_curves()) {
        VWarn("BodyModelInfo::%s -- the curve set lacks the curve\n", query);
        return nullptr;
    }
    return set->inq_curve(c);
}

// The belly button lies left of the segment from chest to pelvis; without
// one, the signed hips angle is not negative.
bool curve_side_left(BodyModel* model)
{
    // The model must not be null here; the curve queries make sure of that by calling curve_of
    // first. Without a belly button this goes through inq_hips_angle, so nothing which that angle
    // depends on may call this function, or the two would recurse without end.
    if (has_belly_button(model)) {
        const Skeleton* s = model->inq_skeleton();
        const VPoint2D bb(model->inq_belly_button().x, model->inq_belly_button().y);
        return VLineSegment2D(joint(s, "chest"), joint(s, "pelvis")).inq_is_left_of_segment(bb, 0.0);
    }
    return BodyModelInfo::inq_hips_angle(model) >= 0.0;
}

// The mean of v[first .. last].
double mean_of(const double* v, int first, int last)
{
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += v[i];
    // Both bounds are inclusive, so 3 to 11 averages nine elements. The range must hold at least
    // one element, since last = first - 1 would divide by 0.
    return sum / (last - first + 1);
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

bool BodyModelInfo::inq_head_flipped(const Skeleton* skeleton)
{
    if (skeleton == nullptr) {
        VWarn("BodyModelInfo::inq_head_flipped -- no skeleton\n");
        return false;
    }
    const VLineSegment2D shoulders(joint(skeleton, "left_shoulder"), joint(skeleton, "right_shoulder"));
    // Equal distances count as not flipped, which is also the answer when forehead and chin are
    // both missing and read as the same point.
    return shoulders.inq_dist(joint(skeleton, "forehead"), false, false) <
           shoulders.inq_dist(joint(skeleton, "chin"), false, false);
}

bool BodyModelInfo::inq_right_hip_flipped_from_triangle(const Skeleton* skeleton, const VPoint2D& p)
{
    if (skeleton == nullptr) {
        VWarn("BodyModelInfo::inq_right_hip_flipped_from_triangle -- no skeleton\n");
        return false;
    }
    const VPoint2D m = (joint(skeleton, "left_shoulder") + joint(skeleton, "right_shoulder")) / 2.0;
    const VPoint2D hip = joint(skeleton, "right_hip");
    const VPoint2D q(p.x, p.y);
    // The segment and the line below need two distinct points to have a direction.
    if (m == q) {
        VWarn("BodyModelInfo::inq_right_hip_flipped_from_triangle -- the point lies between the shoulders\n");
        return false;
    }
    if (VLineSegment2D(m, q).inq_is_right_of_segment(hip))
        return false;
    // The distance is taken from the unbounded line, so a hip beyond either end of the segment is
    // still measured at right angles to it. With a face rectangle 80 wide, the hip must lie more
    // than 40 away.
    return VLine2D(m, q).inq_distance_to_point(hip) > skeleton->inq_face_rect().width / 2.0;
}

bool BodyModelInfo::inq_right_hip_flipped_from_shoulders(const Skeleton* skeleton)
{
    if (skeleton == nullptr) {
        VWarn("BodyModelInfo::inq_right_hip_flipped_from_shoulders -- no skeleton\n");
        return false;
    }
    const VPoint2D right = joint(skeleton, "right_shoulder");
    const VPoint2D left = joint(skeleton, "left_shoulder");
    if ((left - right).inq_length() == 0.0) {
        VWarn("BodyModelInfo::inq_right_hip_flipped_from_shoulders -- the two joints coincide\n");
        return false;
    }
    // The proportion is 0 at the right shoulder and 1 at the left one, so a value above 0.9 puts
    // the right hip close to the left shoulder's end or beyond it.
    const double t = VLineSegment2D(right, left).inq_prop_along_segment(joint(skeleton, "right_hip"));
    std::printf("Prop Along : %f\n", t);
    // Flushing makes the value appear at once even where standard output is buffered.
    std::fflush(stdout);
    return t > 0.9;
}

bool BodyModelInfo::inq_right_shoulder_flipped_rel_to_head(const Skeleton* skeleton)
{
    if (skeleton == nullptr) {
        VWarn("BodyModelInfo::inq_right_shoulder_flipped_rel_to_head -- no skeleton\n");
        return false;
    }
    const VPoint2D chin = joint(skeleton, "chin");
    const VPoint2D forehead = joint(skeleton, "forehead");
    const VPoint2D shoulder = joint(skeleton, "right_shoulder");
    if ((forehead - chin).inq_length() == 0.0) {
        VWarn("BodyModelInfo::inq_right_shoulder_flipped_rel_to_head -- the two joints coincide\n");
        return false;
    }
    // Both conditions must hold. The side test alone would accept a shoulder just beside the
    // face's axis; with chin and forehead 100 apart, the shoulder must also be more than 50 from
    // that axis.
    return VLineSegment2D(chin, forehead).inq_is_right_of_segment(shoulder) &&
           VLine2D(chin, forehead).inq_distance_to_point(shoulder) > (forehead - chin).inq_length() / 2.0;
}

double BodyModelInfo::inq_torso_to_leg_ratio(const Skeleton* skeleton)
{
    if (skeleton == nullptr) {
        VWarn("BodyModelInfo::inq_torso_to_leg_ratio -- no skeleton\n");
        return 0.0;
    }
    const double torso = (joint(skeleton, "chest") - joint(skeleton, "pelvis")).inq_length();
    // The thigh that appears longer is the one less shortened by the view, so it stands for the
    // leg. A torso of 300 with thighs of 200 and 240 gives 300 / 240 = 1.25.
    const double leg = std::max((joint(skeleton, "left_hip") - joint(skeleton, "left_knee")).inq_length(),
                                (joint(skeleton, "right_hip") - joint(skeleton, "right_knee")).inq_length());
    const double ratio = torso / leg;
    // The division comes first because a floating-point division by 0 only gives infinity or NaN,
    // which is rejected here. Writing !(leg > 0.0) instead of leg <= 0.0 also catches a NaN
    // length.
    if (!(leg > 0.0) || !std::isfinite(ratio)) {
        VWarn("BodyModelInfo::inq_torso_to_leg_ratio -- the thighs have no length\n");
        return 0.0;
    }
    return ratio;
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
    // A null model or an unusable foreshortening yields an angle of 0 and so counts as not in
    // profile.
    return inq_plus_minus_shoulders_angle(model) > profile_threshold;
}

bool BodyModelInfo::inq_hips_profile(BodyModel* model)
{
    return inq_plus_minus_hips_angle(model) > profile_threshold;
}

bool BodyModelInfo::inq_shoulders_profile_bb(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_shoulders_profile_bb -- no body model\n");
        return false;
    }
    if (!has_belly_button(model))
        return inq_shoulders_profile(model);
    const Skeleton* s = model->inq_skeleton();
    const VPoint2D left = joint(s, "left_shoulder");
    const VPoint2D across = joint(s, "right_shoulder") - left;
    const double length = across.inq_length();
    const VPoint2D bb(model->inq_belly_button().x, model->inq_belly_button().y);
    // The belly button is projected on the unit vector between the shoulders, then divided by the
    // length again to become a proportion. With the left shoulder at (0, 0), the right at (100, 0)
    // and the belly button at (90, 50), p is 0.9, a profile. Coinciding shoulders are sorted out
    // by the next test, which falls back on the foreshortening angle.
    const double p = (bb - left).inq_dot_product(across / length) / length;
    if (!(length > 0.0) || !std::isfinite(p)) {
        VWarn("BodyModelInfo::inq_shoulders_profile_bb -- the shoulders coincide\n");
        return inq_shoulders_profile(model);
    }
    return p > 0.85 || p < 0.15;
}

bool BodyModelInfo::inq_hips_profile_bb(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_hips_profile_bb -- no body model\n");
        return false;
    }
    // Without a belly button the proportion is 1.0 or 0.0, and both lie outside the band from 0.15
    // to 0.85. A spine parallel to the hips gives 0.5 and hence no profile.
    const double p = inq_belly_button_proportion_across_hips(model);
    return p > 0.85 || p < 0.15;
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

// Pure geometry on the five points, with no model needed. Chest and pelvis supply only a
// direction, and the result is not clamped: a belly button beyond a hip gives a value below 0 or
// above 1, which inq_hips_class relies on.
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
    // With hips at (0, 0) and (100, 0), chest - pelvis = (0, -200) and the belly button at (30,
    // -50), the lines meet at (30, 0) and the proportion is 0.3.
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
    // An empty order answers true for (a, b) and for (b, a) alike, so a caller must not take true
    // as proof that the reverse is false.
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
    // A negative priority must not enter the comparison below: it would make a bone without a
    // place in the order count as behind every placed one. The answer is false whichever way round
    // the pair is asked.
    if (pa < 0 || pb < 0)
        return false;
    // The higher priority is in front, and a bone is not in front of itself.
    return pa > pb;
}

bool BodyModelInfo::inq_shoulders_left(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_shoulders_left -- no body model\n");
        return false;
    }
    if (inq_plus_minus_shoulders_angle(model) > profile_threshold) {
        // One matching pair among the three is enough for left. If the spine has no priority, both
        // tests against it are false and the two arms alone decide. An empty bone order makes the
        // first test true, so the answer is then left.
        if (inq_in_front_of(model, "left_upper_arm", "spine") || inq_in_front_of(model, "spine", "right_upper_arm"))
            return true;
        return inq_in_front_of(model, "left_upper_arm", "right_upper_arm");
    }
    return belly_button_faces_left(model);
}

bool BodyModelInfo::inq_hips_left(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_hips_left -- no body model\n");
        return false;
    }
    // The bone order is used only when the hips are turned far enough; nearer to a frontal view
    // the spine's curve prior decides instead of the legs.
    if (inq_plus_minus_hips_angle(model) > profile_threshold)
        return inq_in_front_of(model, "left_upper_leg", "right_upper_leg");
    return torso_shape_faces_left(model);
}

bool BodyModelInfo::torso_shape_faces_left(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::torso_shape_faces_left -- no body model\n");
        return false;
    }
    if (model->inq_no_curve_sets() == 0)
        return true;
    const BodyCurveSet* spine = model->inq_curve_set(spine_curve_set);
    if (spine == nullptr)
        return true;
    // A copy, so that computing its splines leaves the positioner as it is.
    VCubicSplineMultCurve1DGauss prior = spine->inq_curve_positioner()->inq_mult_curve_gauss();
    const VArray values = prior.inq_curve_values_regular(false);
    const int n = static_cast<int>(values.inq_no_elements());
    // The values hold the first curve's offsets followed by the second's, in equal halves. An odd
    // count would leave the last element unused.
    const int m = n / 2;
    if (m < 1) {
        VWarn("BodyModelInfo::torso_shape_faces_left -- the spine's prior has too few positions\n");
        return true;
    }
    const double* f = values.inq_data_ptr();
    const double* sv = f + m;
    // For m = 25 the averaged ranges are 3 to 11 and 19 to 24; for m = 50 they are 6 to 22 and 38
    // to 49. Since 19m/25 is below m for any m of at least 1, neither range is ever empty, which
    // mean_of needs.
    const int i3 = 3 * m / 25, i11 = 11 * m / 25, i19 = 19 * m / 25;
    const double a = mean_of(f, i3, i11);
    const double b = mean_of(sv, i3, i11);
    const double c = mean_of(f, i19, m - 1);
    const double d = mean_of(sv, i19, m - 1);
    // Compares how much each curve's offset drops from the first range to the second. With a = 12,
    // c = 10, b = 9 and d = 11 the drops are 2 and -2, their difference is 4, and the result is
    // true. Equal drops give false.
    return (a - c) - (b - d) > 0.0;
}

double BodyModelInfo::inq_hips_angle(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_hips_angle -- no body model\n");
        return 0.0;
    }
    // The angle's size comes from foreshortening alone, which cannot tell front from back or left
    // from right; the flip and the facing direction supply that.
    return signed_angle(inq_plus_minus_hips_angle(model), inq_hips_flipped(model->inq_skeleton()),
                        inq_hips_left(model));
}

double BodyModelInfo::inq_shoulders_angle(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_shoulders_angle -- no body model\n");
        return 0.0;
    }
    return signed_angle(inq_plus_minus_shoulders_angle(model), inq_shoulders_flipped(model->inq_skeleton()),
                        inq_shoulders_left(model));
}

BodyCurve* BodyModelInfo::inq_front_body_curve(BodyModel* model)
{
    // Asking for curve 1 first proves that the model exists and that the set has both curves, so
    // curve_side_left may use the model and either choice below is in range.
    if (!curve_of(model, spine_curve_set, 1, "inq_front_body_curve"))
        return nullptr;
    return curve_of(model, spine_curve_set, curve_side_left(model) ? 0 : 1, "inq_front_body_curve");
}

BodyCurve* BodyModelInfo::inq_back_body_curve(BodyModel* model)
{
    if (!curve_of(model, spine_curve_set, 1, "inq_back_body_curve"))
        return nullptr;
    return curve_of(model, spine_curve_set, curve_side_left(model) ? 1 : 0, "inq_back_body_curve");
}

BodyCurve* BodyModelInfo::inq_bottom_curve(BodyModel* model)
{
    // Index 3 is the highest used below, so finding it in both leg sets also covers curve 2. Both
    // sets are tested before the side is known, so a model lacking either leg's curves gets null
    // whichever way it faces.
    if (!curve_of(model, left_leg_curve_set, 3, "inq_bottom_curve") ||
        !curve_of(model, right_leg_curve_set, 3, "inq_bottom_curve"))
        return nullptr;
    const bool left = curve_side_left(model);
    if (inq_hips_flipped(model->inq_skeleton()))
        return left ? curve_of(model, left_leg_curve_set, 3, "inq_bottom_curve")
                    : curve_of(model, right_leg_curve_set, 2, "inq_bottom_curve");
    return left ? curve_of(model, right_leg_curve_set, 3, "inq_bottom_curve")
                : curve_of(model, left_leg_curve_set, 2, "inq_bottom_curve");
}

SkeletonEdge* BodyModelInfo::inq_bottom_bone(BodyModel* model)
{
    // The chosen curve's bone, so curve and bone always agree. Null follows when there is no
    // curve, and the warning has then already been given.
    const BodyCurve* c = inq_bottom_curve(model);
    return c ? c->inq_bone() : nullptr;
}

BodyCurve* BodyModelInfo::inq_left_inner_thigh_curve(BodyModel* model)
{
    if (!curve_of(model, left_leg_curve_set, 3, "inq_left_inner_thigh_curve"))
        return nullptr;
    // Flipped hips exchange the roles of curves 2 and 3 within the same leg; the right leg's query
    // mirrors this choice.
    return curve_of(model, left_leg_curve_set, inq_hips_flipped(model->inq_skeleton()) ? 2 : 3,
                    "inq_left_inner_thigh_curve");
}

BodyCurve* BodyModelInfo::inq_right_inner_thigh_curve(BodyModel* model)
{
    if (!curve_of(model, right_leg_curve_set, 3, "inq_right_inner_thigh_curve"))
        return nullptr;
    return curve_of(model, right_leg_curve_set, inq_hips_flipped(model->inq_skeleton()) ? 3 : 2,
                    "inq_right_inner_thigh_curve");
}

bool BodyModelInfo::inq_thighs_overlap(BodyModel* model)
{
    const BodyCurve* left = inq_left_inner_thigh_curve(model);
    const BodyCurve* right = inq_right_inner_thigh_curve(model);
    if (!left || !right)
        return false;
    // The model is used without a test because a null one would have given no thigh curves above.
    const VContour polygon = model->inq_curve_set(right_leg_curve_set)->inq_bone_polygon(right->inq_bone());
    const int n = left->inq_no_splines();
    int inside = 0;
    // A curve of n segments has n + 1 knots, so the end index is included.
    for (int j = 0; j <= n; ++j)
        if (polygon.inq_contains_point(left->inq_curve_posn_in_image(j)))
            ++inside;
    // Whole-number arithmetic avoids rounding. With n = 8 there are 9 knots and 3 * inside must
    // exceed 18, so 7 knots inside are enough and exactly two thirds, 6, are not.
    return 3 * inside > 2 * (n + 1);
}

VRect BodyModelInfo::inq_rect(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_rect -- no body model\n");
        return VRect();
    }
    // The face record's rectangle takes precedence; the skeleton's is used only when the model has
    // no face.
    const VRect face = model->inq_face() ? model->inq_face()->inq_face_rect() : model->inq_skeleton()->inq_face_rect();
    VRect rect = face.inq_external_aligned_rect();
    const VPoint2DVec joints = model->inq_skeleton()->inq_vertex_position_vector();
    rect.union_aligned(VRect(joints, true));
    // A height that is infinite or NaN would spoil the whole rectangle, so it adds no border.
    const double border = std::isfinite(face.height) ? face.height : 0.0;
    rect.add_border(border);
    return rect;
}

int BodyModelInfo::inq_hips_class(BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelInfo::inq_hips_class -- no body model\n");
        return 0;
    }
    const int f = inq_hips_flipped(model->inq_skeleton()) ? 1 : 0;
    // Turns the proportion round, so that x is 0 at the right hip and 1 at the left one.
    const double x = 1.0 - inq_belly_button_proportion_across_hips(model);
    // NaN fails every comparison below and would otherwise fall through to the last class.
    if (std::isnan(x)) {
        VWarn("BodyModelInfo::inq_hips_class -- the belly button's proportion across the hips is not a number\n");
        return 4 * f;
    }
    if (x < 0.0)
        return 4 * f + 2;
    if (x < 0.25)
        return 4 * f + 1;
    if (x < 0.75)
        return 4 * f;
    // From 0.75 upwards the flip bit is inverted. Unflipped hips with a proportion of 0.1 give x =
    // 0.9 and class 7, flipped ones class 3; a proportion of 0.9 gives classes 1 and 5. The
    // results stay within 0 to 7.
    if (x < 1.0)
        return 4 * (1 - f) + 3;
    return 4 * (1 - f) + 2;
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
    // Flipped hips reverse the comparison. A proportion of exactly 0.5, also the answer for a
    // spine parallel to the hips, is false either way.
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
    // Only the model's own face record counts here, with no fallback to the skeleton's face
    // rectangle as in inq_rect. A face 180 pixels high gives 9 pixels per centimetre. Callers that
    // divide by the result must allow for 0.
    const double h = model->inq_face()->inq_face_rect().height;
    return std::isfinite(h) ? h / 20.0 : 0.0;
}

}  // namespace BodySculpting

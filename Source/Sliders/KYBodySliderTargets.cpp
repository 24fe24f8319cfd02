/*
 * Derives from one person's shape vector the target vectors that sliders are configured with. The
 * constructor does all the work: it takes the model vector, then the masks and the gains measured
 * from it, then the targets, and each stage reads members stored by the one before. Width targets
 * scale curve magnitudes, either through a mask or through bell-shaped weights along single
 * curves, while lift targets write curve offsets directly. Curves that are missing or do not fit
 * the vector get no weight or are passed over, so their values stay those of the model.
 */
#include "Source/Sliders/KYBodySliderTargets.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModelInfo;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

// "right_..." turned into "left_..." when left is true.
VString side_bone(const char* right_name, bool left)
{
    // The name must begin with "right", whose five characters are replaced: "right_upper_arm"
    // becomes "left_upper_arm".
    std::string s(right_name);
    if (left)
        s.replace(0, 5, "left");
    return VString(s.c_str());
}

// sum(v * mask) / sum(mask); NaN for an empty or all-zero mask or sizes
// that differ, so the caller falls back to the bounds.
double masked_mean(const VArray& v, const VArray& mask)
{
    if (v.inq_no_elements() != mask.inq_no_elements() || mask.inq_no_elements() == 0)
        return std::nan("");
    const double* pv = v.inq_data_ptr();
    const double* pm = mask.inq_data_ptr();
    double num = 0.0, den = 0.0;
    for (unsigned int i = 0; i < v.inq_no_elements(); ++i) {
        num += pv[i] * pm[i];
        den += pm[i];
    }
    return den > 0.0 ? num / den : std::nan("");
}

// Refuses zero, negative, infinite and NaN ratios, because the torso formulas divide by the ratio.
bool usable_ratio(double r)
{
    return std::isfinite(r) && r > 0.0;
}

// a * b element by element, then scaled.
VArray masked(const VArray& v, const VArray& mask, double scale = 1.0)
{
    // Sizes that differ give zeros of the size of v, so a sum of several masked parts keeps its
    // length and the part that does not fit adds nothing.
    if (v.inq_no_elements() != mask.inq_no_elements())
        return VArray::zeros_array(v);
    return v.inq_pointwise_multiply(mask) * scale;
}

}  // namespace

// Names a curve by its bone and side, the pair that the model and the vectoriser look curves up
// by. A missing curve or bone yields true as the side, so callers that use only the side fall back
// to the curve left of the bone.
std::pair<VString, bool> slider_curve_key(const BodyCurve* curve)
{
    if (curve == nullptr || curve->inq_bone() == nullptr)
        return {VString(), true};
    return {curve->inq_bone()->inq_name(), curve->params.left_of_bone};
}

KYBodySliderTargets::KYBodySliderTargets(BodyModelVectoriser* vectoriser_, BodySculpting::BodyModel* model_,
                                         const HLXVisionLib::VRect& image_rect_)
    : model(model_), vectoriser(vectoriser_), image_rect(image_rect_)
{
    make_all_targets();
}

// The order matters. The gains and the spine mask must exist before a target uses them, and the
// upper and middle torso targets before the chest and tummy targets, which copy them when the hips
// are not in profile.
void KYBodySliderTargets::make_all_targets()
{
    model_vector = vectoriser != nullptr ? vectoriser->inq_body_model_vector(model) : VArray();
    make_masks_and_compute_scaling();
    make_fatten_target();
    make_upper_torso_target();
    make_middle_torso_target();
    make_lower_torso_target();
    make_chest_target();
    make_tummy_target();
    make_bottom_target();
    make_lift_bottom_target();
    make_lift_chest_target();
    make_lift_tummy_target();
    left_bwing_target = make_bwing_target(true);
    right_bwing_target = make_bwing_target(false);
    left_ankle_target = make_ankle_target(true);
    right_ankle_target = make_ankle_target(false);
    left_wrist_target = make_wrist_target(true);
    right_wrist_target = make_wrist_target(false);
    left_thigh_target = make_thigh_target(true);
    right_thigh_target = make_thigh_target(false);
    left_knee_target = make_knee_target(true);
    right_knee_target = make_knee_target(false);
}

void KYBodySliderTargets::make_masks_and_compute_scaling()
{
    const int L = length();
    if (L == 0 || vectoriser == nullptr) {
        // Empty masks make both means below NaN, which leads to gains of 0.9 and reaches of -1.1.
        limb_magnitude_mask = VArray();
        spine_magnitude_mask = VArray();
    } else {
        VArray spine = vectoriser->inq_array_mask_lr(model, "spine", false);
        // A spine mask that does not match the vector is replaced by zeros, so that the logical
        // operations below get arrays of one size. The torso ratio then has no meaning and takes
        // its bounds.
        if (static_cast<int>(spine.inq_no_elements()) != L)
            spine = VArray::zeros_array(L, 1);
        limb_magnitude_mask = vectoriser->inq_curves_magnitude_mask(model).inq_logical_and(spine.inq_logical_not());
        const VArray visibility = vectoriser->inq_visibility_vector(model, image_rect);
        // Limb curves outside the image must not influence the mean, so the limb mask is cut down
        // to the visible values. The spine mask is used whole.
        limb_magnitude_mask = masked(limb_magnitude_mask, visibility);
        spine_magnitude_mask = spine;
    }

    torso_ratio = masked_mean(model_vector, spine_magnitude_mask);
    limb_ratio = masked_mean(model_vector, limb_magnitude_mask);
    // The bounds of the formulas stand in for a ratio that has no meaning
    // (no visible curve under the mask, or a magnitude that is not
    // positive), so that no gain or reach becomes infinite or NaN.
    if (!usable_ratio(torso_ratio))
        VWarn("KYBodySliderTargets -- torso curves give no scale, using the bounds\n");
    if (!usable_ratio(limb_ratio))
        VWarn("KYBodySliderTargets -- no visible limb curve gives a scale, using the bounds\n");

    // Without a model the angle counts as 0, which gives a factor of 0.3 + 0.7 = 1.
    const double h = model != nullptr ? BodyModelInfo::inq_plus_minus_hips_angle(model) : 0.0;
    hips_factor = 0.3 + 0.7 * std::cos(h * 0.5 + h * 0.5);

    // The torso gain stays above 0 and at most 0.9, and the torso reach is -1.1 or further from 0.
    // A mean magnitude of 0.6 gives 0.45 / 0.6 = 0.75, hence gain 0.75 and reach -1.1; a mean of
    // 0.3 gives 1.5, hence gain 0.9 and reach -1.5.
    torso_gain = usable_ratio(torso_ratio) ? std::min(0.9, 0.45 / torso_ratio) : 0.9;
    limb_gain = usable_ratio(limb_ratio) ? std::min(0.9, 0.53 * limb_ratio) : 0.9;
    torso_reach = usable_ratio(torso_ratio) ? -(std::max(1.1, 0.45 / torso_ratio) * 1.0) : -1.1;
    limb_reach = usable_ratio(limb_ratio) ? -(std::max(1.1, 0.53 * limb_ratio) * 1.0) : -1.1;
}

// Returns weights for the whole shape vector that are zero except on the magnitudes of one curve.
// The mean and sigma are fractions of the curve's number of values, so one setting fits curves of
// any length. The plain form is a bell with values up to cut set to 0 and ignores floor; the
// inverse form dips to floor at the mean, rises towards 1 away from it and ignores cut.
VArray KYBodySliderTargets::curve_bump(const VString& bone, bool left_of_bone, double mean, double sigma, double cut,
                                       double floor, bool inverse) const
{
    const int L = length();
    VArray w = VArray::zeros_array(std::max(L, 0), 1);
    if (L == 0 || vectoriser == nullptr || model == nullptr)
        return w;
    const BodyCurve* curve = model->inq_curve(bone, left_of_bone);
    // Asked even without a curve, for its warning.
    const int p = vectoriser->inq_position_in_vector(model, bone, left_of_bone, false);
    if (curve == nullptr || p < 0)
        return w;
    const int n = curve->inq_no_splines() + 1;
    // Keeps the loop below from writing past the end of the weights when the model's curve and the
    // vector disagree.
    if (p + n > L) {
        VWarn(VString("KYBodySliderTargets -- curve of ") + bone + " lies outside the shape vector\n");
        return w;
    }
    // For 20 values, mean 0.5 and sigma 1/6, mu is 10 and s about 3.33: index 10 gets 1, index 5
    // about 0.32, and index 2 about 0.06, which a cut of 0.1 turns into 0. A mean of 1.0 puts mu
    // at 20, one past the last index, so only the rising half of the bell is used and the last
    // value gets about 0.96.
    const double mu = mean * n;
    const double s = sigma * n;
    if (!(s > 0.0) || !std::isfinite(mu)) {
        VWarn(VString("KYBodySliderTargets -- weight along ") + bone + " has no width\n");
        return w;
    }
    double* pw = w.inq_data_ptr();
    for (int i = 0; i < n; ++i) {
        const double g = std::exp(-(i - mu) * (i - mu) / (2.0 * s * s));
        pw[p + i] = inverse ? 1.0 - (1.0 - floor) * g : (g > cut ? g : 0.0);
    }
    return w;
}

VArray KYBodySliderTargets::make_gauss_weight(const VString& bone, bool left_of_bone, double mean, double sigma) const
{
    return curve_bump(bone, left_of_bone, mean, sigma, 0.1, 0.0, false);
}

VArray KYBodySliderTargets::make_inv_gauss_weight(const VString& bone, bool left_of_bone, double mean, double sigma,
                                                  double floor) const
{
    return curve_bump(bone, left_of_bone, mean, sigma, 0.0, floor, true);
}

// Compares the middle of the curve left of the bone with the middle of the bone itself; the larger
// image y counts as below. A missing curve answers false, which makes make_bwing_target choose the
// other side.
bool KYBodySliderTargets::inq_below_arm_curve_left_of_bone(bool left) const
{
    const VString bone = side_bone("right_upper_arm", left);
    const BodyCurve* curve = model != nullptr ? model->inq_curve(bone, true) : nullptr;
    if (curve == nullptr || curve->inq_bone() == nullptr) {
        VWarn(VString("KYBodySliderTargets -- no curve left of ") + bone + "\n");
        return false;
    }
    const VPoint2D p = curve->inq_curve_posn_in_image((curve->inq_no_splines() + 1) * 0.5);
    const VPoint2D m = (curve->inq_bone()->inq_vertex1_position() + curve->inq_bone()->inq_vertex2_position()) / 2.0;
    return p.y > m.y;
}

// Blends each value towards gain times itself and then mirrors the change about the model, which
// comes to v * (1 + w * (1 - gain)). A gain below 1 therefore enlarges, and a smaller gain
// enlarges more. With v = 100 and gain 0.9, weight 1 gives a blend of 90 and a target of 110,
// weight 0.5 gives 105 and weight 0 leaves 100.
VArray KYBodySliderTargets::reflected_blend(const VArray& weight, double gain) const
{
    const int L = length();
    VArray target = model_vector;
    if (static_cast<int>(weight.inq_no_elements()) != L)
        return target;
    const double* v = model_vector.inq_data_ptr();
    const double* w = weight.inq_data_ptr();
    double* t = target.inq_data_ptr();
    for (int i = 0; i < L; ++i) {
        const double blend = w[i] * (gain * v[i]) + (1.0 - w[i]) * v[i];
        t[i] = v[i] - (blend - v[i]);
    }
    return target;
}

bool KYBodySliderTargets::inq_profile() const
{
    return model != nullptr && BodyModelInfo::inq_hips_profile_bb(model);
}

// Unlike the weighted targets, fatten_target holds the reduced magnitudes and its mirror the
// enlarged ones: a magnitude of 100 at gain 0.9 becomes 90 in the first and 110 in the second. The
// joints are taken over unscaled, and an element that none of the three masks covers becomes 0 in
// fatten_target.
void KYBodySliderTargets::make_fatten_target()
{
    const int L = length();
    if (L == 0 || vectoriser == nullptr) {
        fatten_target = model_vector;
        fatten_target_mirror = model_vector;
        return;
    }
    const VArray limbs =
        vectoriser->inq_curves_magnitude_mask(model).inq_logical_and(spine_magnitude_mask.inq_logical_not());
    fatten_target = masked(model_vector, vectoriser->inq_skeleton_mask(model)) +
                    masked(model_vector, limbs, limb_gain) + masked(model_vector, spine_magnitude_mask, torso_gain);
    // When the thighs overlap in a view that is not a profile, the inner thigh curves get the
    // model's values back, so this target does not move them. If either mask has the wrong size,
    // both curves stay scaled.
    if (!inq_profile() && BodyModelInfo::inq_thighs_overlap(model)) {
        const auto left = slider_curve_key(BodyModelInfo::inq_left_inner_thigh_curve(model));
        const auto right = slider_curve_key(BodyModelInfo::inq_right_inner_thigh_curve(model));
        VArray inner = vectoriser->inq_array_mask(model, "left_upper_leg", left.second, false);
        const VArray right_inner = vectoriser->inq_array_mask(model, "right_upper_leg", right.second, false);
        if (static_cast<int>(inner.inq_no_elements()) == L && static_cast<int>(right_inner.inq_no_elements()) == L) {
            inner += right_inner;
            fatten_target = masked(fatten_target, inner.inq_logical_not()) + masked(model_vector, inner);
        }
    }
    // Taken last so that the mirror also leaves restored inner thighs at the model's values.
    fatten_target_mirror = model_vector - (fatten_target - model_vector);
}

void KYBodySliderTargets::make_upper_torso_target()
{
    upper_torso_target = reflected_blend(
        make_gauss_weight("spine", true, 0.125, 1.0 / 6.0) + make_gauss_weight("spine", false, 0.125, 1.0 / 6.0),
        torso_gain);
}

// The gain is lowered to 0.7 of the torso gain, so the middle changes more than the ends: at torso
// gain 0.9 the peak factor is 1 + (1 - 0.63) = 1.37, against 1.1 for the upper torso.
void KYBodySliderTargets::make_middle_torso_target()
{
    middle_torso_target = reflected_blend(
        make_gauss_weight("spine", true, 0.5, 1.0 / 6.0) + make_gauss_weight("spine", false, 0.5, 1.0 / 6.0),
        0.7 * torso_gain);
}

void KYBodySliderTargets::make_lower_torso_target()
{
    lower_torso_target = reflected_blend(
        make_gauss_weight("spine", true, 1.0, 1.0 / 6.0) + make_gauss_weight("spine", false, 1.0, 1.0 / 6.0),
        torso_gain);
}

// In profile only the front curve of the spine is weighted, so the back keeps its shape. Otherwise
// both sides move, as in the upper torso target.
void KYBodySliderTargets::make_chest_target()
{
    if (!inq_profile()) {
        chest_target = upper_torso_target;
        return;
    }
    VPrint("Hips profile\n");
    const auto front = slider_curve_key(BodyModelInfo::inq_front_body_curve(model));
    chest_target = reflected_blend(make_gauss_weight("spine", front.second, 0.2, 0.2), torso_gain);
}

void KYBodySliderTargets::make_tummy_target()
{
    if (!inq_profile()) {
        tummy_target = middle_torso_target;
        return;
    }
    const auto front = slider_curve_key(BodyModelInfo::inq_front_body_curve(model));
    tummy_target = reflected_blend(make_gauss_weight("spine", front.second, 0.8, 0.25), torso_gain);
}

// The weights grow towards the last spine values and fall off from the first values of the leg, so
// the change runs on from one curve to the next. Outside a profile each upper leg is weighted on
// one side only, left of the left leg and right of the right leg.
void KYBodySliderTargets::make_bottom_target()
{
    VArray w;
    if (inq_profile()) {
        const auto back = slider_curve_key(BodyModelInfo::inq_back_body_curve(model));
        const auto bottom = slider_curve_key(BodyModelInfo::inq_bottom_curve(model));
        w = make_gauss_weight("spine", back.second, 1.0, 1.0 / 6.0) +
            make_gauss_weight(bottom.first, bottom.second, 0.0, 1.0 / 6.0);
    } else {
        w = make_gauss_weight("spine", true, 1.0, 1.0 / 6.0) + make_gauss_weight("spine", false, 1.0, 1.0 / 6.0) +
            make_gauss_weight("left_upper_leg", true, 0.0, 1.0 / 6.0) +
            make_gauss_weight("right_upper_leg", false, 0.0, 1.0 / 6.0);
    }
    bottom_target = reflected_blend(w, torso_gain);
}

// Overwrites offsets with a bell of depth -2 around index mu, whatever offsets the model had; here
// mu and sigma count values and are not fractions of the curve. With n = 20, mu = 4 and sigma = 3,
// index 4 gets -2, index 7 about -1.21 and index 10 about -0.27.
VArray KYBodySliderTargets::lift_target(int n, double mu, double sigma,
                                        const std::vector<std::pair<VString, bool>>& curves) const
{
    VArray target = model_vector;
    const int L = length();
    if (L == 0 || vectoriser == nullptr || model == nullptr)
        return target;
    double* t = target.inq_data_ptr();
    for (const auto& key : curves) {
        const BodyCurve* curve = model->inq_curve(key.first, key.second);
        // The last argument true asks for the curve's offsets, where curve_bump passes false for
        // its magnitudes.
        const int p = vectoriser->inq_position_in_vector(model, key.first, key.second, true);
        if (curve == nullptr || p < 0)
            continue;
        // The count n comes from a single curve, so it is limited to the length of each curve
        // written, and the loop also stops at the end of the vector.
        const int count = std::min(n, curve->inq_no_splines() + 1);
        for (int i = 0; i < count && p + i < L; ++i)
            t[p + i] = -2.0 * std::exp(-(i - mu) * (i - mu) / (2.0 * sigma * sigma));
    }
    return target;
}

namespace {

// The number of offsets of the bone's curve on that side.
int offsets_count(BodyModelVectoriser* vectoriser, BodySculpting::BodyModel* model, const char* bone, bool left)
{
    if (vectoriser == nullptr)
        return 0;
    // The mask holds 1 for each offset, so its sum is their number; rounding keeps a sum just
    // below a whole number from losing one.
    return static_cast<int>(std::lround(vectoriser->inq_array_mask(model, bone, left, true).inq_sum_all()));
}

}  // namespace

std::vector<std::pair<VString, bool>> KYBodySliderTargets::front_lift_curves() const
{
    if (inq_profile())
        return {slider_curve_key(BodyModelInfo::inq_front_body_curve(model))};
    return {{"spine", true}, {"spine", false}};
}

void KYBodySliderTargets::make_lift_chest_target()
{
    const int n = offsets_count(vectoriser, model, "spine", true);
    lift_chest_target = lift_target(n, n / 5.0, 3.0, front_lift_curves());
}

// The centre lies at n, one past the last offset, so the lift grows all the way to the end of the
// curve: the last value gets about -1.97 and the one six before the centre about -1.21.
void KYBodySliderTargets::make_lift_tummy_target()
{
    const int n = offsets_count(vectoriser, model, "spine", true);
    lift_tummy_target = lift_target(n, n, 6.0, front_lift_curves());
}

// The bell is centred a fifth of the way along. A profile lifts the bottom curve alone, any other
// view both sides of both upper legs, all with the count of the left upper leg.
void KYBodySliderTargets::make_lift_bottom_target()
{
    const int n = offsets_count(vectoriser, model, "left_upper_leg", true);
    const auto targets =
        inq_profile()
            ? std::vector<std::pair<VString, bool>>{slider_curve_key(BodyModelInfo::inq_bottom_curve(model))}
            : std::vector<std::pair<VString, bool>>{
                  {"left_upper_leg", true}, {"left_upper_leg", false}, {"right_upper_leg", true}, {"right_upper_leg", false}};
    lift_bottom_target = lift_target(n, n / 5.0, 3.0, targets);
}

VArray KYBodySliderTargets::make_bwing_target(bool left) const
{
    // Only the curve below the arm is weighted; its floor is the limb gain,
    // so the middle of the under-arm moves least.
    const VString bone = side_bone("right_upper_arm", left);
    // At limb gain 0.9 the weight is 0.9 in the middle, so a magnitude of 100 becomes 109 there
    // and slightly more towards the ends.
    return reflected_blend(make_inv_gauss_weight(bone, inq_below_arm_curve_left_of_bone(left), 0.5, 0.5, limb_gain),
                           limb_gain);
}

VArray KYBodySliderTargets::make_ankle_target(bool left) const
{
    const VString bone = side_bone("right_lower_leg", left);
    return reflected_blend(
        make_gauss_weight(bone, true, 1.0, 1.0 / 6.0) + make_gauss_weight(bone, false, 1.0, 1.0 / 6.0), limb_gain);
}

VArray KYBodySliderTargets::make_wrist_target(bool left) const
{
    const VString bone = side_bone("right_lower_arm", left);
    return reflected_blend(
        make_gauss_weight(bone, true, 1.0, 1.0 / 6.0) + make_gauss_weight(bone, false, 1.0, 1.0 / 6.0), limb_gain);
}

VArray KYBodySliderTargets::make_thigh_target(bool left) const
{
    const VString bone = side_bone("right_upper_leg", left);
    return reflected_blend(
        make_gauss_weight(bone, true, 0.25, 1.0 / 6.0) + make_gauss_weight(bone, false, 0.25, 1.0 / 6.0), limb_gain);
}

// The knee lies where two bones meet, so the bells sit at the end of the upper leg and the start
// of the lower leg, on both sides. Weighting one bone alone would leave a step at the joint.
VArray KYBodySliderTargets::make_knee_target(bool left) const
{
    const VString upper = side_bone("right_upper_leg", left);
    const VString lower = side_bone("right_lower_leg", left);
    return reflected_blend(
        make_gauss_weight(upper, true, 1.0, 1.0 / 6.0) + make_gauss_weight(upper, false, 1.0, 1.0 / 6.0) +
            make_gauss_weight(lower, true, 0.0, 1.0 / 6.0) + make_gauss_weight(lower, false, 0.0, 1.0 / 6.0),
        limb_gain);
}

// KYBodySliderTargets: the target shape vectors of the curve sliders of one
// person and the numbers that scale their reach, computed once in the
// constructor and only read afterwards (the slider initialisation reads
// them from several threads at once and deletes the object at its end).
//
// Every vector has the person's shape-vector length L in the vectoriser's
// layout (skeleton coordinates, then per curve set its magnitude block and
// its offsets block).
//
// Three families of targets:
//  - the whole-body target (the vector scaled by the torso gain on the
//    spine curves and the limb gain on the limb curves) and its mirror;
//  - magnitude targets: with a weight w made of Gaussian bumps along named
//    curves, blend = w (k V) + (1 - w) V and target = 2 V - blend, the
//    reflection of the scaled-down blend through the model vector V, so that
//    positive slider values enlarge the weighted region;
//  - offset targets (the lifts): V with a bump of depth -2 written into the
//    offsets of the curves named.
//
// Which stored members the formulas read:
//  - torso ratio: mean of V over the spine magnitude mask; limb ratio: mean
//    of V over the visibility-weighted limb magnitude mask;
//  - torso gain min(0.9, 0.45 / torso ratio), limb gain
//    min(0.9, 0.53 x limb ratio); torso reach -max(1.1, 0.45 / torso
//    ratio), limb reach -max(1.1, 0.53 x limb ratio). A ratio that is not a
//    positive finite number (an empty mask, every limb curve invisible)
//    gives the bounds of the formulas instead: gain 0.9, reach -1.1;
//  - k is the torso gain for the torso, chest, tummy and bottom targets and
//    the limb gain for the limb targets;
//  - the floor of the under-arm weight is the limb gain;
//  - outside profile the chest and tummy targets are copies of the upper-
//    and middle-torso targets.
//
// A bone without a curve on the side asked for gives a zero weight (with
// the vectoriser's warning), so the target there keeps the model's values.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <utility>
#include <vector>

class BodyModelVectoriser;

namespace BodySculpting {
class BodyCurve;
class BodyModel;
}  // namespace BodySculpting

class KYBodySliderTargets
{
public:
    // Neither the vectoriser nor the model is owned; all results exist when
    // the constructor returns.
    KYBodySliderTargets(BodyModelVectoriser* vectoriser, BodySculpting::BodyModel* model,
                        const HLXVisionLib::VRect& image_rect);
    KYBodySliderTargets(const KYBodySliderTargets&) = delete;
    KYBodySliderTargets& operator=(const KYBodySliderTargets&) = delete;
    ~KYBodySliderTargets() = default;

    void make_all_targets();
    void make_masks_and_compute_scaling();

    // A bump of peak 1 along one curve's magnitude block (mean and sigma as
    // fractions of the curve's spline positions), cut to 0 where it is not
    // above 0.1; 0 everywhere else.
    HLXVisionLib::VArray make_gauss_weight(const HLXVisionLib::VString& bone, bool left_of_bone, double mean,
                                           double sigma) const;
    // 1 - (1 - floor) g along the curve (no cut), 0 elsewhere.
    HLXVisionLib::VArray make_inv_gauss_weight(const HLXVisionLib::VString& bone, bool left_of_bone, double mean,
                                               double sigma, double floor) const;
    // Whether the curve left of the upper arm ("left_upper_arm" for left,
    // else "right_upper_arm") lies below the bone at its middle.
    bool inq_below_arm_curve_left_of_bone(bool left) const;

    void make_fatten_target();
    void make_upper_torso_target();
    void make_middle_torso_target();
    void make_lower_torso_target();
    void make_chest_target();
    void make_tummy_target();
    void make_bottom_target();
    void make_lift_bottom_target();
    void make_lift_chest_target();
    void make_lift_tummy_target();
    HLXVisionLib::VArray make_bwing_target(bool left) const;
    HLXVisionLib::VArray make_ankle_target(bool left) const;
    HLXVisionLib::VArray make_wrist_target(bool left) const;
    HLXVisionLib::VArray make_thigh_target(bool left) const;
    HLXVisionLib::VArray make_knee_target(bool left) const;

    BodySculpting::BodyModel* model = nullptr;
    BodyModelVectoriser* vectoriser = nullptr;
    HLXVisionLib::VRect image_rect;

    HLXVisionLib::VArray model_vector;
    HLXVisionLib::VArray limb_magnitude_mask;
    HLXVisionLib::VArray spine_magnitude_mask;
    HLXVisionLib::VArray fatten_target;
    HLXVisionLib::VArray fatten_target_mirror;

    double torso_ratio = 0.0;
    double limb_ratio = 0.0;
    double hips_factor = 1.0;
    double torso_gain = 0.9;
    double limb_gain = 0.9;
    double torso_reach = -1.1;
    double limb_reach = -1.1;

    HLXVisionLib::VArray upper_torso_target;
    HLXVisionLib::VArray middle_torso_target;
    HLXVisionLib::VArray lower_torso_target;
    HLXVisionLib::VArray left_ankle_target;
    HLXVisionLib::VArray right_ankle_target;
    HLXVisionLib::VArray left_wrist_target;
    HLXVisionLib::VArray right_wrist_target;
    HLXVisionLib::VArray left_thigh_target;
    HLXVisionLib::VArray right_thigh_target;
    HLXVisionLib::VArray left_knee_target;
    HLXVisionLib::VArray right_knee_target;
    HLXVisionLib::VArray left_bwing_target;
    HLXVisionLib::VArray right_bwing_target;
    HLXVisionLib::VArray chest_target;
    HLXVisionLib::VArray tummy_target;
    HLXVisionLib::VArray bottom_target;
    HLXVisionLib::VArray lift_chest_target;
    HLXVisionLib::VArray lift_bottom_target;
    HLXVisionLib::VArray lift_tummy_target;

private:
    // g_i = exp(-(i - mu)^2 / (2 sigma^2)) along the magnitude (or offsets)
    // block of the bone's curve on that side, cut below or at cut; 0 rows
    // elsewhere. Zero with the vectoriser's warning when there is no such
    // curve, with a warning when sigma is not positive.
    HLXVisionLib::VArray curve_bump(const HLXVisionLib::VString& bone, bool left_of_bone, double mean, double sigma,
                                    double cut, double floor, bool inverse) const;
    // 2 V - (w (k V) + (1 - w) V).
    HLXVisionLib::VArray reflected_blend(const HLXVisionLib::VArray& weight, double gain) const;
    // V with d_i = -2 exp(-(i - mu)^2 / (2 sigma^2)), i < n, written over the
    // offsets of each curve (bone, side) named, as far as the curve reaches.
    HLXVisionLib::VArray lift_target(int n, double mu, double sigma,
                                     const std::vector<std::pair<HLXVisionLib::VString, bool>>& curves) const;
    bool inq_profile() const;
    // In profile the front body curve, else both spine curves.
    std::vector<std::pair<HLXVisionLib::VString, bool>> front_lift_curves() const;
    int length() const { return static_cast<int>(model_vector.inq_no_elements()); }
};

// The bone name and side of a curve; an empty name for null.
std::pair<HLXVisionLib::VString, bool> slider_curve_key(const BodySculpting::BodyCurve* curve);

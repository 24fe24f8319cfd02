// KYBodySliderInit: builds the fixed, named tree of shape sliders that the
// shape section shows (the interface names its sliders the same) for the
// person being edited, then initialises it.
//
// The tree: 47 sliders below the root "root", 44 curve sliders, the
// skeleton sliders "stretch neck" and "translate face" and the compound
// "built", linked so that the pre-order (which fixes the order of the
// offset vector and of the name and value lists) is
//
//   root: slim, curvy, lift, built, tall, master torso, widen shoulders,
//         stretch torso, lift chest, hip height, tilt hips, lift bottom,
//         lift tummy, translate face, stretch neck, left elbow, right elbow,
//         master arms, master legs
//   master torso: chest, waist, hips, tummy, bottom
//   master arms: left arm, right arm
//   left arm: left upper arm, lift left arm, left lower arm, left wrist
//   right arm: right upper arm, lift right arm, right lower arm, right wrist
//   master legs: left leg, leg length, right leg
//   left leg: left upper leg, left thigh, left knee, left lower leg,
//             left ankle
//   right leg: right upper leg, right thigh, right knee, right lower leg,
//              right ankle
//
// A list of allowed names restricts the tree to the listed sliders; a
// listed slider whose parent is left out has nowhere to go and is dropped
// (with its subtree).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <initializer_list>
#include <memory>

class BodyModelVectoriser;
class KYBodySliderBase;
class KYBodySliderControlBase;
class KYBodySliderCurve;
class KYBodySliderTargets;

namespace BodySculpting {
class BodyModel;
class Skeleton;
class SkeletonManipulator;
}

class KYBodySliderInit
{
public:
    // Every slider made is given the control; the other members stay null
    // until the sliders are initialised.
    explicit KYBodySliderInit(KYBodySliderControlBase* control);
    KYBodySliderInit(const KYBodySliderInit&) = delete;
    KYBodySliderInit& operator=(const KYBodySliderInit&) = delete;
    // Frees nothing of the tree, which the control owns; frees targets
    // left from an unfinished initialisation.
    ~KYBodySliderInit();

    // Every slider.
    KYBodySliderBase* create_sliders();
    // Only the listed sliders (all of them for an empty list). The root is
    // returned and kept in root; the caller owns the tree.
    KYBodySliderBase* create_sliders(const HLXVisionLib::VStringVector& names);

    // Configures the whole tree for the person: targets, the sliders of
    // the table in the code, the skeleton sliders, the skeleton-change and
    // group sliders (in three parallel loops whose iterations each write
    // only their own sliders) and the opacity-mask copies. The same
    // configuration results on any number of threads.
    void initialise_sliders(BodyModelVectoriser* vectoriser, BodySculpting::BodyModel* model,
                            BodySculpting::BodyModel* warped_model, const HLXVisionLib::VRect& body_bounds);

    // --- Configuring curve sliders from targets ------------------------------------
    // Each configures the tree's curve slider of that name (nothing happens
    // without one): origin current, a target made from target within the
    // bones' mask and warped through the person, at most 1 unit vector and
    // lo (possibly moved towards 0) below; its opacity mask is the proposal
    // minus current.
    void init_shape_slider(const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& current, double lo,
                           const HLXVisionLib::VString& name, const HLXVisionLib::VStringVector& bones);
    void init_offset_slider(const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& current, double lo,
                            const HLXVisionLib::VString& name, const HLXVisionLib::VStringVector& bones);
    void init_shape_offset_slider(const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& current,
                                  double lo, const HLXVisionLib::VString& name,
                                  const HLXVisionLib::VStringVector& bones);
    // The whole target goes to a warp that keeps the torso; a slider whose
    // bones carry no visible curve, or whose target differs from current
    // only where nothing is visible, is disabled with a zero opacity mask.
    void init_shape_slider_const_torso(const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& current,
                                       double lo, const HLXVisionLib::VString& name,
                                       const HLXVisionLib::VStringVector& bones);
    // New sliders configured as above; the caller owns them.
    KYBodySliderCurve* new_shape_slider(const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& current,
                                        double lo, const HLXVisionLib::VString& name,
                                        const HLXVisionLib::VStringVector& bones);
    KYBodySliderCurve* new_shape_offset_slider(const HLXVisionLib::VArray& target,
                                               const HLXVisionLib::VArray& current, double lo,
                                               const HLXVisionLib::VString& name,
                                               const HLXVisionLib::VStringVector& bones);
    // The person with its curves at proposed, warped by bone priority so
    // that only the bones' curves (and with "spine" the arms as told in the
    // code) move, as a shape vector. With check, a warp that moves the
    // bones' own elements by a norm under 0.01 gives proposed itself.
    HLXVisionLib::VArray inq_warped_shape_vector(const HLXVisionLib::VArray& proposed,
                                                 const HLXVisionLib::VArray& current,
                                                 const HLXVisionLib::VStringVector& bones, bool const_torso,
                                                 bool check);
    // The negative limit moved towards 0 so that the slider's negative side
    // never shrinks a masked curve distance that it enlarges below a fifth
    // of its present value; prints the change.
    double modify_neg_value(double value, const HLXVisionLib::VArray& current, const HLXVisionLib::VArray& target,
                            const HLXVisionLib::VArray& mask, const HLXVisionLib::VString& name) const;

    // --- Master and group sliders ----------------------------------------------------
    // Each target is the model shape vector carried through member sliders
    // at fixed positions, evaluated without writing any member, so the
    // builders may run on several threads at once. A missing group slider
    // leaves the tree unchanged; a missing member is passed over.
    void add_master_arms_slider(BodySculpting::SkeletonManipulator& manipulator);
    void add_master_legs_slider(BodySculpting::SkeletonManipulator& manipulator);
    void add_curvy_slider(BodySculpting::SkeletonManipulator& manipulator);
    void add_lift_slider(BodySculpting::SkeletonManipulator& manipulator);
    void add_built_slider(BodySculpting::Skeleton skeleton, BodySculpting::SkeletonManipulator& manipulator);
    void add_slim_slider(BodySculpting::SkeletonManipulator& manipulator);

    // --- Skeleton-change sliders ----------------------------------------------------
    // Each looks up its slider and stops when the tree lacks it; otherwise
    // the target is the person's shape vector after a change of the
    // skeleton carried into clones of the person, the mask the skeleton
    // mask and the limits 1 / torso reach and 1. They read the person, the
    // vectoriser and the targets only and write their own slider, so they
    // may run on several threads at once. Targets must exist.
    void add_leg_length_slider();
    void add_hip_height_slider();
    void add_tilt_hips_slider();
    void add_widen_shoulders_slider();
    void add_left_elbow_slider();
    void add_right_elbow_slider();
    void add_stretch_torso_slider();
    // "stretch torso" and then "leg length" at 0.8 evaluated on the model
    // shape vector (neither member is written); the mask is the OR of
    // theirs. Runs after both are set.
    void add_tall_slider();

    // Pins joint1 (and joints 2 to 5 unless -1) of model at their places in
    // skeleton, updates every curve set, then warps model's curve set
    // curve_set from the reference model's set of that index.
    void update_model(BodySculpting::BodyModel* model, const BodySculpting::Skeleton& skeleton,
                      BodySculpting::BodyModel* reference, int curve_set, int joint1, int joint2, int joint3,
                      int joint4, int joint5);

    // The curve slider of that name in the tree, or null.
    KYBodySliderCurve* inq_curve_slider(const HLXVisionLib::VString& name) const;

    // The person's two models, not owned.
    BodySculpting::BodyModel* original_model = nullptr;
    BodySculpting::BodyModel* warped_model = nullptr;
    HLXVisionLib::VRect body_bounds;
    // Not owned.
    BodyModelVectoriser* vectoriser = nullptr;
    // The last tree made, owned by the control once handed over.
    KYBodySliderBase* root = nullptr;
    KYBodySliderControlBase* control = nullptr;
    // Exists only while the sliders are initialised.
    std::unique_ptr<KYBodySliderTargets> targets;

private:
    struct SkeletonClone {
        int curve_set;
        int joints[5];
    };
    // Configures the named slider to the mean of the clones' vectors, each
    // clone made from the person and pinned to the changed skeleton.
    void add_skeleton_change_slider(const char* name, const BodySculpting::Skeleton& changed,
                                    std::initializer_list<SkeletonClone> clones);
    struct MemberPosition {
        const char* name;
        double position;
    };
    // The model shape vector carried through the members in order.
    HLXVisionLib::VArray inq_group_target(std::initializer_list<MemberPosition> members) const;
    // A curve slider over the bones' magnitude rows whose target carries
    // the members in order.
    void add_master_limb_slider(const char* name, std::initializer_list<MemberPosition> members,
                                std::initializer_list<const char*> bones);
    // Set and opacity steps shared by the configuring operations.
    void configure_from_proposal(KYBodySliderCurve* slider, const HLXVisionLib::VArray& target,
                                 const HLXVisionLib::VArray& current, double lo,
                                 const HLXVisionLib::VStringVector& bones, const HLXVisionLib::VArray& mask,
                                 bool visibility_test, bool limit_negative);
    // The copies of opacity masks between sliders after configuration.
    void copy_opacity_masks();
    // The lower limit of every skeleton-change and master slider.
    double torso_limit() const;
};

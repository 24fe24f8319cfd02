#include "Source/Sliders/KYBodySliderInit.h"

#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "Source/Sliders/KYBodySliderTargets.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModelWarperByPriority.h"
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonManipulator.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::BodyModel;
using BodySculpting::Skeleton;
using BodySculpting::SkeletonManipulator;
using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

enum class Kind { curve, skeleton, compound };

struct Made {
    const char* name;
    Kind kind;
};

// The sliders in the order they are made.
const Made made_in_order[] = {
    {"slim", Kind::curve},
    {"curvy", Kind::curve},
    {"lift", Kind::curve},
    {"built", Kind::compound},
    {"tall", Kind::curve},
    {"master torso", Kind::curve},
    {"chest", Kind::curve},
    {"waist", Kind::curve},
    {"hips", Kind::curve},
    {"tummy", Kind::curve},
    {"bottom", Kind::curve},
    {"lift chest", Kind::curve},
    {"lift tummy", Kind::curve},
    {"lift bottom", Kind::curve},
    {"master arms", Kind::curve},
    {"left arm", Kind::curve},
    {"left upper arm", Kind::curve},
    {"lift left arm", Kind::curve},
    {"left lower arm", Kind::curve},
    {"left wrist", Kind::curve},
    {"right arm", Kind::curve},
    {"right upper arm", Kind::curve},
    {"lift right arm", Kind::curve},
    {"right lower arm", Kind::curve},
    {"right wrist", Kind::curve},
    {"master legs", Kind::curve},
    {"left leg", Kind::curve},
    {"left upper leg", Kind::curve},
    {"left thigh", Kind::curve},
    {"left knee", Kind::curve},
    {"left lower leg", Kind::curve},
    {"left ankle", Kind::curve},
    {"right leg", Kind::curve},
    {"right upper leg", Kind::curve},
    {"right thigh", Kind::curve},
    {"right knee", Kind::curve},
    {"right lower leg", Kind::curve},
    {"right ankle", Kind::curve},
    {"widen shoulders", Kind::curve},
    {"stretch torso", Kind::curve},
    {"hip height", Kind::curve},
    {"leg length", Kind::curve},
    {"tilt hips", Kind::curve},
    {"stretch neck", Kind::skeleton},
    {"translate face", Kind::skeleton},
    {"left elbow", Kind::curve},
    {"right elbow", Kind::curve},
};

struct Link {
    const char* parent;
    std::vector<const char*> children;
};

// Each parent's row comes before the rows of its children.
const Link links[] = {
    {"root",
     {"slim", "curvy", "lift", "built", "tall", "master torso", "widen shoulders", "stretch torso", "lift chest",
      "hip height", "tilt hips", "lift bottom", "lift tummy", "translate face", "stretch neck", "left elbow",
      "right elbow", "master arms", "master legs"}},
    {"master torso", {"chest", "waist", "hips", "tummy", "bottom"}},
    {"master arms", {"left arm", "right arm"}},
    {"left arm", {"left upper arm", "lift left arm", "left lower arm", "left wrist"}},
    {"right arm", {"right upper arm", "lift right arm", "right lower arm", "right wrist"}},
    {"master legs", {"left leg", "leg length", "right leg"}},
    {"left leg", {"left upper leg", "left thigh", "left knee", "left lower leg", "left ankle"}},
    {"right leg", {"right upper leg", "right thigh", "right knee", "right lower leg", "right ankle"}},
};

KYBodySliderBase* make(const Made& m, const VStringVector& names, KYBodySliderControlBase* control)
{
    const VString name(m.name);
    switch (m.kind) {
    case Kind::skeleton:
        return create_skeleton_slider(name, names, control);
    case Kind::compound:
        return create_compound_slider(name, names, control);
    default:
        return create_curve_slider(name, names, control);
    }
}

}  // namespace

KYBodySliderInit::KYBodySliderInit(KYBodySliderControlBase* slider_control) : control(slider_control) {}

KYBodySliderInit::~KYBodySliderInit() = default;

KYBodySliderBase* KYBodySliderInit::create_sliders()
{
    return create_sliders(VStringVector());
}

KYBodySliderBase* KYBodySliderInit::create_sliders(const VStringVector& names)
{
    auto tree = std::make_unique<KYBodySliderRoot>(VString("root"), control);
    std::map<std::string, std::unique_ptr<KYBodySliderBase>> unlinked;
    for (const Made& m : made_in_order)
        unlinked[m.name].reset(make(m, names, control));
    // The nodes in the tree by name; a name absent here is not in the tree.
    std::map<std::string, KYBodySliderBase*> linked{{"root", tree.get()}};
    for (const Link& link : links) {
        const auto at = linked.find(link.parent);
        KYBodySliderBase* parent = at == linked.end() ? nullptr : at->second;
        for (const char* child : link.children) {
            std::unique_ptr<KYBodySliderBase> node = std::move(unlinked[child]);
            if (node == nullptr || parent == nullptr)
                continue;  // left out, or its parent was: dropped here
            linked[child] = parent->add_child(node.release());
        }
    }
    root = tree.release();
    return root;
}

KYBodySliderCurve* KYBodySliderInit::inq_curve_slider(const VString& name) const
{
    return root != nullptr ? dynamic_cast<KYBodySliderCurve*>(root->inq_slider(name)) : nullptr;
}

double KYBodySliderInit::torso_limit() const
{
    return 1.0 / targets->torso_reach;
}

void KYBodySliderInit::update_model(BodyModel* model, const Skeleton& skeleton, BodyModel* reference, int curve_set,
                                    int joint1, int joint2, int joint3, int joint4, int joint5)
{
    Skeleton* s = model->inq_skeleton();
    s->set_vertex_position_pinned(joint1, skeleton.inq_vertex_position(joint1));
    for (int joint : {joint2, joint3, joint4, joint5})
        if (joint != -1)
            s->set_vertex_position_pinned(joint, skeleton.inq_vertex_position(joint));
    for (unsigned int i = 0; i < model->inq_no_curve_sets(); ++i)
        model->inq_curve_set(i)->inq_curve_positioner()->update_curve_set();
    if (curve_set < 0 || static_cast<unsigned int>(curve_set) >= model->inq_no_curve_sets() ||
        static_cast<unsigned int>(curve_set) >= reference->inq_no_curve_sets()) {
        VWarn("KYBodySliderInit::update_model() -- no curve set %d\n", curve_set);
        return;
    }
    BodySculpting::BodyModelWarper warper(1.0);
    warper.init_curve_warp(body_bounds, reference, reference->inq_curve_set(curve_set));
    warper.warp_curves(body_bounds, model, model->inq_curve_set(curve_set));
}

void KYBodySliderInit::add_skeleton_change_slider(const char* name, const Skeleton& changed,
                                                  std::initializer_list<SkeletonClone> clones)
{
    KYBodySliderCurve* slider = inq_curve_slider(name);
    if (slider == nullptr)
        return;
    VArray target;
    // The warps prepare themselves on their reference model; each task has
    // its own copy of the person for it, since others read the person at
    // the same time.
    BodyModel reference = original_model->clone_without_skin_map();
    for (const SkeletonClone& c : clones) {
        BodyModel clone = original_model->clone_without_skin_map();
        update_model(&clone, changed, &reference, c.curve_set, c.joints[0], c.joints[1], c.joints[2],
                     c.joints[3], c.joints[4]);
        const VArray v = vectoriser->inq_body_model_vector(&clone);
        target = target.inq_no_elements() == 0 ? v : target + v;
    }
    target /= static_cast<double>(clones.size());
    slider->set(vectoriser->inq_body_model_vector(original_model), target,
                vectoriser->inq_skeleton_mask(original_model), torso_limit(), 1.0);
}

void KYBodySliderInit::add_leg_length_slider()
{
    if (inq_curve_slider("leg length") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("leg length", manipulator.inq_stretch_legs(1.1),
                               {{3, {14, 15, -1, -1, -1}}, {4, {11, 12, -1, -1, -1}}});
}

void KYBodySliderInit::add_hip_height_slider()
{
    if (inq_curve_slider("hip height") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("hip height", manipulator.inq_move_hips_up(1.25), {{2, {9, 10, 13, -1, -1}}});
}

void KYBodySliderInit::add_tilt_hips_slider()
{
    if (inq_curve_slider("tilt hips") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("tilt hips", manipulator.inq_tilt_hips(0.5), {{2, {9, 10, 13, -1, -1}}});
}

void KYBodySliderInit::add_widen_shoulders_slider()
{
    if (inq_curve_slider("widen shoulders") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("widen shoulders", manipulator.inq_widen_shoulders(1.25),
                               {{0, {6, -1, -1, -1, -1}}, {1, {3, -1, -1, -1, -1}}});
}

void KYBodySliderInit::add_left_elbow_slider()
{
    if (inq_curve_slider("left elbow") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("left elbow", manipulator.inq_extrude_left_elbow(0.15), {{1, {4, -1, -1, -1, -1}}});
}

void KYBodySliderInit::add_right_elbow_slider()
{
    if (inq_curve_slider("right elbow") == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    add_skeleton_change_slider("right elbow", manipulator.inq_extrude_right_elbow(0.15),
                               {{0, {7, -1, -1, -1, -1}}});
}

void KYBodySliderInit::add_stretch_torso_slider()
{
    KYBodySliderCurve* slider = inq_curve_slider("stretch torso");
    if (slider == nullptr)
        return;
    const SkeletonManipulator manipulator(original_model->inq_skeleton());
    const Skeleton changed = manipulator.inq_stretch_torso_up(1.1);
    // The three clones chain: the spine is warped against the person, the
    // left arm against the first clone, the right arm against the second;
    // only the third clone's vector is the target.
    BodyModel reference = original_model->clone_without_skin_map();
    BodyModel spine = original_model->clone_without_skin_map();
    update_model(&spine, changed, &reference, 2, 2, -1, -1, -1, -1);
    BodyModel left_arm = original_model->clone_without_skin_map();
    update_model(&left_arm, changed, &spine, 1, 3, 4, 5, -1, -1);
    BodyModel right_arm = original_model->clone_without_skin_map();
    update_model(&right_arm, changed, &left_arm, 0, 6, 7, 8, -1, -1);
    right_arm.inq_skeleton()->set_vertex_position(1, changed.inq_vertex_position(1));
    right_arm.inq_skeleton()->set_vertex_position(0, changed.inq_vertex_position(0));
    slider->set(vectoriser->inq_body_model_vector(original_model), vectoriser->inq_body_model_vector(&right_arm),
                vectoriser->inq_skeleton_mask(original_model), torso_limit(), 1.0);
}

void KYBodySliderInit::add_tall_slider()
{
    KYBodySliderCurve* slider = inq_curve_slider("tall");
    if (slider == nullptr)
        return;
    VArray v = targets->model_vector;
    VArray mask;
    // Evaluated without writing the members, which other threads read.
    for (const char* member : {"stretch torso", "leg length"}) {
        const KYBodySliderBase* m = root->inq_slider(member);
        if (m == nullptr)
            continue;
        v = m->inq_shape_vector_at(v, 0.8);
        // Both are skeleton masks; their OR is the skeleton mask.
        mask = mask.inq_no_elements() == 0 ? m->element_mask : mask.inq_logical_or(m->element_mask);
    }
    if (mask.inq_no_elements() == 0)
        mask = vectoriser->inq_skeleton_mask(original_model);
    slider->set(targets->model_vector, v, mask, torso_limit(), 1.0);
}

namespace {

double norm(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    double s = 0.0;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        s += p[i] * p[i];
    return std::sqrt(s);
}

// a where mask is 0, b where it is 1.
VArray select(const VArray& a, const VArray& b, const VArray& mask)
{
    return a.inq_pointwise_multiply(mask.inq_logical_not()) + b.inq_pointwise_multiply(mask);
}

}  // namespace

VArray KYBodySliderInit::inq_warped_shape_vector(const VArray& proposed, const VArray& current,
                                                 const VStringVector& bones, bool const_torso, bool check)
{
    BodySculpting::BodyModelWarperByPriority warper(control != nullptr ? control->mls_weight_parameter : 1.0);
    const HLXVisionLib::VPriority priorities = original_model->inq_bone_priorities();
    BodyModel proposal = vectoriser->set_curves_from_position(original_model, proposed);
    VStringVector allowed = bones;
    if (bones.inq_contains("spine")) {
        // A frontal body may move its upper arms with the torso.
        if (!BodySculpting::BodyModelInfo::inq_hips_profile_bb(&proposal) &&
            !BodySculpting::BodyModelInfo::inq_shoulders_profile_bb(&proposal)) {
            VPrint("Allow arm movement...............................");
            allowed.push_back("left_upper_arm");
            allowed.push_back("right_upper_arm");
        }
        allowed.push_back("left_lower_arm");
        allowed.push_back("right_lower_arm");
    }
    const BodyModel warped = const_torso
                                 ? warper.warp_curves_const_torso(&proposal, original_model, priorities, allowed)
                                 : warper.warp_curves(&proposal, original_model, priorities, allowed);
    VArray result = vectoriser->inq_body_model_vector(&warped);
    if (check) {
        const VArray own =
            vectoriser->inq_mask(warped_model, bones, false).inq_logical_or(vectoriser->inq_mask(original_model, bones, true));
        if (result.inq_no_elements() != current.inq_no_elements() || own.inq_no_elements() != current.inq_no_elements() ||
            norm((result - current).inq_pointwise_multiply(own)) < 0.01)
            result = proposed;
    }
    return result;
}

double KYBodySliderInit::modify_neg_value(double value, const VArray& current, const VArray& target,
                                          const VArray& mask, const VString& name) const
{
    const unsigned int n = current.inq_no_elements();
    if (target.inq_no_elements() != n || mask.inq_no_elements() != n)
        return value;
    const double* c = current.inq_data_ptr();
    const double* t = target.inq_data_ptr();
    const double* m = mask.inq_data_ptr();
    double smallest = std::numeric_limits<double>::infinity();
    bool any = false;
    for (unsigned int i = 0; i < n; ++i) {
        const double d = t[i] - c[i];
        if (m[i] * (d > 0.0 ? 1.0 : 0.0) == 0.0)
            continue;
        any = true;
        smallest = std::min(smallest, 0.8 * c[i] / d);
    }
    if (any && -smallest > value) {
        VPrint("*************** Decreasing slider %s from %f to %f\n", name.to_std_string().c_str(), value, -smallest);
        value = -smallest;
    }
    return value;
}

void KYBodySliderInit::configure_from_proposal(KYBodySliderCurve* slider, const VArray& target, const VArray& current,
                                               double lo, const VStringVector& bones, const VArray& mask,
                                               bool visibility_test, bool limit_negative)
{
    const VArray proposal = select(current, target, mask);
    VArray warped = inq_warped_shape_vector(proposal, current, bones, false, true);
    if (visibility_test) {
        const VArray visibility = vectoriser->inq_visibility_vector(original_model, body_bounds);
        // A change only where nothing is visible: origin = target, so the
        // slider disables itself.
        if ((proposal - current).inq_pointwise_multiply(visibility).inq_sum_all() == 0.0)
            warped = current;
    }
    if (limit_negative)
        lo = modify_neg_value(lo, current, warped,
                              mask.inq_logical_and(vectoriser->inq_curves_magnitude_mask(warped_model)),
                              slider->name);
    slider->set(current, warped, mask, lo, 1.0);
    slider->opacity_mask = proposal - current;
}

void KYBodySliderInit::init_shape_slider(const VArray& target, const VArray& current, double lo, const VString& name,
                                         const VStringVector& bones)
{
    if (KYBodySliderCurve* slider = inq_curve_slider(name))
        configure_from_proposal(slider, target, current, lo, bones, vectoriser->inq_mask(original_model, bones, false),
                                true, true);
}

void KYBodySliderInit::init_offset_slider(const VArray& target, const VArray& current, double lo, const VString& name,
                                          const VStringVector& bones)
{
    if (KYBodySliderCurve* slider = inq_curve_slider(name))
        configure_from_proposal(slider, target, current, lo, bones, vectoriser->inq_mask(original_model, bones, true),
                                true, false);
}

void KYBodySliderInit::init_shape_offset_slider(const VArray& target, const VArray& current, double lo,
                                                const VString& name, const VStringVector& bones)
{
    if (KYBodySliderCurve* slider = inq_curve_slider(name))
        configure_from_proposal(
            slider, target, current, lo, bones,
            vectoriser->inq_mask(warped_model, bones, true).inq_logical_or(vectoriser->inq_mask(warped_model, bones, false)),
            false, true);
}

KYBodySliderCurve* KYBodySliderInit::new_shape_slider(const VArray& target, const VArray& current, double lo,
                                                      const VString& name, const VStringVector& bones)
{
    auto* slider = new KYBodySliderCurve(name, control);
    configure_from_proposal(slider, target, current, lo, bones, vectoriser->inq_mask(warped_model, bones, false),
                            false, true);
    return slider;
}

KYBodySliderCurve* KYBodySliderInit::new_shape_offset_slider(const VArray& target, const VArray& current, double lo,
                                                             const VString& name, const VStringVector& bones)
{
    auto* slider = new KYBodySliderCurve(name, control);
    configure_from_proposal(
        slider, target, current, lo, bones,
        vectoriser->inq_mask(warped_model, bones, true).inq_logical_or(vectoriser->inq_mask(warped_model, bones, false)),
        false, true);
    return slider;
}

void KYBodySliderInit::init_shape_slider_const_torso(const VArray& target, const VArray& current, double lo,
                                                     const VString& name, const VStringVector& bones)
{
    KYBodySliderCurve* slider = inq_curve_slider(name);
    if (slider == nullptr)
        return;
    bool visible = false;
    for (const BodySculpting::BodyCurve* c : original_model->inq_curves(bones))
        visible = visible || c->visibility.inq_start_state() || !c->visibility.inq_change_points().empty();
    const VArray visibility = vectoriser->inq_visibility_vector(original_model, body_bounds);
    const double s = (target - current).inq_pointwise_multiply(visibility).inq_sum_all();
    const VArray mask = vectoriser->inq_mask(warped_model, bones, false);
    if (visible && s != 0.0) {
        const VArray warped = inq_warped_shape_vector(target, current, bones, true, true);
        lo = modify_neg_value(lo, current, warped,
                              mask.inq_logical_and(vectoriser->inq_curves_magnitude_mask(warped_model)), name);
        slider->set(current, warped, mask, lo, 1.0);
        slider->opacity_mask = select(current, target, mask) - current;
    } else {
        slider->set(current, current, mask, lo, 1.0);
        slider->opacity_mask = VArray::zeros_array(current);
    }
}

VArray KYBodySliderInit::inq_group_target(std::initializer_list<MemberPosition> members) const
{
    VArray v = targets->model_vector;
    for (const MemberPosition& m : members)
        if (const KYBodySliderBase* member = root->inq_slider(m.name))
            v = member->inq_shape_vector_at(v, m.position);
    return v;
}

void KYBodySliderInit::add_master_limb_slider(const char* name, std::initializer_list<MemberPosition> members,
                                              std::initializer_list<const char*> bones)
{
    KYBodySliderCurve* slider = inq_curve_slider(name);
    if (slider == nullptr)
        return;
    const VArray v = inq_group_target(members);
    VArray mask;
    for (const char* bone : bones) {
        const VArray m = vectoriser->inq_array_mask_lr(original_model, bone, false);
        mask = mask.inq_no_elements() == 0 ? m : mask.inq_logical_or(m);
    }
    slider->set(targets->model_vector, v, mask, torso_limit(), 1.0);
}

void KYBodySliderInit::add_master_arms_slider(SkeletonManipulator&)
{
    add_master_limb_slider(
        "master arms",
        {{"left upper arm", 0.9}, {"right upper arm", 0.9}, {"left lower arm", 0.9}, {"right lower arm", 0.9}},
        {"left_upper_arm", "right_upper_arm", "left_lower_arm", "right_lower_arm"});
}

void KYBodySliderInit::add_master_legs_slider(SkeletonManipulator&)
{
    add_master_limb_slider(
        "master legs",
        {{"left upper leg", 0.9}, {"right upper leg", 0.9}, {"left lower leg", 0.9}, {"right lower leg", 0.9}},
        {"left_upper_leg", "right_upper_leg", "left_lower_leg", "right_lower_leg"});
}

void KYBodySliderInit::add_curvy_slider(SkeletonManipulator&)
{
    if (inq_curve_slider("curvy") == nullptr)
        return;
    // The waist goes in (0.4) while chest and bottom go out.
    const VArray v = inq_group_target({{"chest", 0.6}, {"waist", 0.4}, {"bottom", 0.6}});
    init_shape_offset_slider(v, targets->model_vector, torso_limit(), "curvy", VStringVector(VString("spine")));
}

void KYBodySliderInit::add_lift_slider(SkeletonManipulator&)
{
    KYBodySliderCurve* slider = inq_curve_slider("lift");
    if (slider == nullptr)
        return;
    const std::initializer_list<MemberPosition> members = {
        {"lift chest", 0.9}, {"lift bottom", 0.7}, {"lift left arm", 1.0}, {"lift right arm", 1.0}};
    const VArray v = inq_group_target(members);
    // The OR of the members' masks.
    VArray mask;
    for (const MemberPosition& m : members)
        if (const KYBodySliderBase* member = root->inq_slider(m.name))
            if (member->element_mask.inq_no_elements() == v.inq_no_elements())
                mask = mask.inq_no_elements() == 0 ? member->element_mask : mask.inq_logical_or(member->element_mask);
    if (mask.inq_no_elements() == 0)
        mask = VArray::zeros_array(v);
    slider->set(targets->model_vector, v, mask, torso_limit(), 1.0);
}

void KYBodySliderInit::add_built_slider(Skeleton skeleton, SkeletonManipulator& manipulator)
{
    auto* built = dynamic_cast<KYBodySliderCompound*>(root != nullptr ? root->inq_slider("built") : nullptr);
    if (built == nullptr)
        return;
    const VArray v = inq_group_target({{"chest", 0.75}, {"tummy", 0.3}, {"bottom", 0.3}});
    KYBodySliderCurve* dummy =
        new_shape_slider(v, targets->model_vector, torso_limit(), "built_dummy", VStringVector(VString("all_mask")));
    auto* shoulders = new KYBodySliderSkeleton(VString("widen_shoulders_dummy"), control);
    shoulders->set(skeleton, manipulator.inq_widen_shoulders(1.5), -1.0, 1.0);
    built->set(dummy, shoulders);
}

void KYBodySliderInit::add_slim_slider(SkeletonManipulator&)
{
    KYBodySliderCurve* slider = inq_curve_slider("slim");
    if (slider == nullptr)
        return;
    // Women slim the belly, hips and bottom most; men the legs and waist.
    const bool female = original_model->inq_face() == nullptr || original_model->inq_face()->inq_female();
    const VArray v = female ? inq_group_target({{"master arms", 0.1},
                                                {"left upper leg", 0.3},
                                                {"right upper leg", 0.3},
                                                {"left lower leg", 0.3},
                                                {"right lower leg", 0.3},
                                                {"chest", 0.2},
                                                {"tummy", 0.2},
                                                {"hips", 0.1},
                                                {"bottom", 0.1}})
                            : inq_group_target({{"master arms", 0.1},
                                                {"left upper leg", 0.1},
                                                {"right upper leg", 0.1},
                                                {"left lower leg", 0.1},
                                                {"right lower leg", 0.1},
                                                {"chest", 0.4},
                                                {"waist", 0.35},
                                                {"tummy", 0.25},
                                                {"bottom", 0.2}});
    slider->set(targets->model_vector, v, vectoriser->inq_curves_magnitude_mask(original_model), torso_limit(), 1.0);
}

namespace {

enum class Limit { torso, waist, lift, limb };
enum class Operation { shape, offset, const_torso };

struct Row {
    int iteration;
    const char* name;
    HLXVisionLib::VArray KYBodySliderTargets::*target;
    Limit limit;
    std::vector<const char*> bones;
    Operation operation;
};

using T = KYBodySliderTargets;

// The curve sliders configured by the first parallel loop, by iteration.
const Row first_loop[] = {
    {0, "chest", &T::chest_target, Limit::torso, {"spine"}, Operation::shape},
    {0, "waist", &T::middle_torso_target, Limit::waist, {"spine"}, Operation::shape},
    {0, "lift tummy", &T::lift_tummy_target, Limit::lift, {"spine"}, Operation::offset},
    {1, "hips", &T::lower_torso_target, Limit::torso, {"spine"}, Operation::shape},
    {1, "tummy", &T::tummy_target, Limit::torso, {"spine"}, Operation::shape},
    {1, "bottom", &T::bottom_target, Limit::torso, {"spine"}, Operation::shape},
    {1, "lift bottom", &T::lift_bottom_target, Limit::lift, {"left_upper_leg", "right_upper_leg"}, Operation::offset},
    {2, "lift chest", &T::lift_chest_target, Limit::lift, {"spine"}, Operation::offset},
    {2, "master arms", &T::fatten_target, Limit::limb,
     {"left_upper_arm", "left_lower_arm", "right_upper_arm", "right_lower_arm"}, Operation::const_torso},
    {2, "left arm", &T::fatten_target, Limit::limb, {"left_upper_arm", "left_lower_arm"}, Operation::const_torso},
    {2, "left upper arm", &T::fatten_target, Limit::limb, {"left_upper_arm"}, Operation::const_torso},
    {3, "lift left arm", &T::left_bwing_target, Limit::limb, {"left_upper_arm"}, Operation::const_torso},
    {3, "right upper arm", &T::fatten_target, Limit::limb, {"right_upper_arm"}, Operation::const_torso},
    {3, "lift right arm", &T::right_bwing_target, Limit::limb, {"right_upper_arm"}, Operation::const_torso},
    {3, "right arm", &T::fatten_target, Limit::limb, {"right_upper_arm", "right_lower_arm"}, Operation::const_torso},
    {4, "left lower arm", &T::fatten_target, Limit::limb, {"left_lower_arm"}, Operation::const_torso},
    {4, "right lower arm", &T::fatten_target, Limit::limb, {"right_lower_arm"}, Operation::const_torso},
    {4, "left wrist", &T::left_wrist_target, Limit::limb, {"left_lower_arm"}, Operation::const_torso},
    {4, "right wrist", &T::right_wrist_target, Limit::limb, {"right_lower_arm"}, Operation::const_torso},
    {5, "left leg", &T::fatten_target, Limit::limb, {"left_upper_leg", "left_lower_leg"}, Operation::const_torso},
    {5, "left upper leg", &T::fatten_target, Limit::limb, {"left_upper_leg"}, Operation::const_torso},
    {5, "left thigh", &T::left_thigh_target, Limit::limb, {"left_upper_leg"}, Operation::const_torso},
    {5, "left knee", &T::left_knee_target, Limit::limb, {"left_upper_leg", "left_lower_leg"}, Operation::const_torso},
    {6, "right upper leg", &T::fatten_target, Limit::limb, {"right_upper_leg"}, Operation::const_torso},
    {6, "right thigh", &T::right_thigh_target, Limit::limb, {"right_upper_leg"}, Operation::const_torso},
    {6, "right knee", &T::right_knee_target, Limit::limb, {"right_upper_leg", "right_lower_leg"},
     Operation::const_torso},
    {6, "right leg", &T::fatten_target, Limit::limb, {"right_upper_leg", "right_lower_leg"}, Operation::const_torso},
    {7, "left lower leg", &T::fatten_target, Limit::limb, {"left_lower_leg"}, Operation::const_torso},
    {7, "right lower leg", &T::fatten_target, Limit::limb, {"right_lower_leg"}, Operation::const_torso},
    {7, "left ankle", &T::left_ankle_target, Limit::limb, {"left_lower_leg"}, Operation::const_torso},
    {7, "right ankle", &T::right_ankle_target, Limit::limb, {"right_lower_leg"}, Operation::const_torso},
};

VStringVector bone_list(const std::vector<const char*>& bones)
{
    VStringVector v;
    for (const char* b : bones)
        v.push_back(VString(b));
    return v;
}

// The element-wise maximum of the masks, or empty when one is empty or
// the sizes differ.
VArray mask_maximum(std::initializer_list<const VArray*> masks)
{
    VArray m;
    for (const VArray* a : masks) {
        if (a->inq_no_elements() == 0 || (m.inq_no_elements() != 0 && m.inq_no_elements() != a->inq_no_elements()))
            return VArray();
        if (m.inq_no_elements() == 0) {
            m = *a;
            continue;
        }
        double* pm = m.inq_data_ptr();
        const double* pa = a->inq_data_ptr();
        for (unsigned int i = 0; i < m.inq_no_elements(); ++i)
            pm[i] = std::max(pm[i], pa[i]);
    }
    return m;
}

}  // namespace

void KYBodySliderInit::initialise_sliders(BodyModelVectoriser* vectoriser_, BodyModel* model, BodyModel* warped,
                                          const HLXVisionLib::VRect& bounds)
{
    original_model = model;
    warped_model = warped;
    body_bounds = bounds;
    vectoriser = vectoriser_;
    targets.reset();
    if (root == nullptr || original_model == nullptr || warped_model == nullptr || vectoriser == nullptr)
        return;
    targets = std::make_unique<KYBodySliderTargets>(vectoriser, original_model, body_bounds);
    // The loops below read the vectoriser from several threads; it must
    // know its length before them.
    if (vectoriser->inq_body_model_vector_length(original_model) <= 0 ||
        targets->model_vector.inq_no_elements() == 0) {
        VWarn("KYBodySliderInit::initialise_sliders() -- the person has no shape vector\n");
        targets.reset();
        return;
    }
    vectoriser->inq_body_model_vector_length(warped_model);
    BodySculpting::BodyModelsCurveVisibilitySetter::update_curve_visibility(original_model, body_bounds, 0.3, 0.0);
    // A curve computes its bone frame when first asked for it after its bone
    // moved; asked here, no reader in the loops below writes the person.
    for (BodyModel* person : {original_model, warped_model})
        for (BodySculpting::BodyCurve* c : person->inq_curves())
            c->inq_transform_to_unit_square();

    const Skeleton skeleton = *original_model->inq_skeleton();
    SkeletonManipulator manipulator(&skeleton);
    const VArray current = targets->model_vector;
    const double torso = 1.0 / targets->torso_reach;
    const double limb = 1.0 / targets->limb_reach;

    init_shape_slider(targets->fatten_target, current, torso, "master torso", VStringVector(VString("spine")));

#pragma omp parallel for schedule(static)
    for (int iteration = 0; iteration < 8; ++iteration) {
        for (const Row& row : first_loop) {
            if (row.iteration != iteration)
                continue;
            const double lo = row.limit == Limit::torso   ? torso
                              : row.limit == Limit::waist ? 0.7 * torso
                              : row.limit == Limit::lift  ? -0.5
                                                          : limb;
            const VArray& target = (*targets).*row.target;
            const VStringVector bones = bone_list(row.bones);
            if (row.operation == Operation::shape)
                init_shape_slider(target, current, lo, row.name, bones);
            else if (row.operation == Operation::offset)
                init_offset_slider(target, current, lo, row.name, bones);
            else
                init_shape_slider_const_torso(target, current, lo, row.name, bones);
        }
    }

    if (auto* face = dynamic_cast<KYBodySliderSkeleton*>(root->inq_slider("translate face")))
        face->set(skeleton, manipulator.inq_translate_neck(0.25), -1.0, 1.0);
    if (auto* neck = dynamic_cast<KYBodySliderSkeleton*>(root->inq_slider("stretch neck")))
        neck->set(skeleton, manipulator.inq_stretch_neck(0.25), -1.0, 1.0);

#pragma omp parallel for schedule(static)
    for (int iteration = 0; iteration < 7; ++iteration) {
        switch (iteration) {
        case 0: add_hip_height_slider(); break;
        case 1: add_tilt_hips_slider(); break;
        case 2: add_widen_shoulders_slider(); break;
        case 3: add_leg_length_slider(); break;
        case 4: add_left_elbow_slider(); break;
        case 5: add_stretch_torso_slider(); break;
        default: add_right_elbow_slider(); break;
        }
    }

#pragma omp parallel for schedule(static)
    for (int iteration = 0; iteration < 6; ++iteration) {
        switch (iteration) {
        case 0: add_master_arms_slider(manipulator); break;
        case 1: add_master_legs_slider(manipulator); break;
        case 2: add_curvy_slider(manipulator); break;
        case 3: add_lift_slider(manipulator); break;
        case 4: {
            SkeletonManipulator own(&skeleton);
            add_built_slider(skeleton, own);
            break;
        }
        default: add_tall_slider(); break;
        }
    }

    add_slim_slider(manipulator);
    copy_opacity_masks();
    targets.reset();
}

void KYBodySliderInit::copy_opacity_masks()
{
    auto at = [this](const char* name) { return root->inq_slider(name); };
    auto ones_like = [](const KYBodySliderBase* s) { return VArray::ones_array(s->opacity_mask); };
    KYBodySliderBase* torso = at("master torso");
    KYBodySliderBase* hips = at("hips");
    if (torso != nullptr) {
        if (KYBodySliderBase* s = at("slim"))
            s->opacity_mask = ones_like(torso);
        if (KYBodySliderBase* s = at("curvy"))
            s->opacity_mask = torso->opacity_mask;
        if (KYBodySliderBase* s = at("built"))
            s->opacity_mask = ones_like(torso);
        if (KYBodySliderBase* s = at("tall"))
            s->opacity_mask = ones_like(torso);
        if (KYBodySliderBase* s = at("stretch torso"))
            s->opacity_mask = torso->opacity_mask;
    }
    if (hips != nullptr)
        if (KYBodySliderBase* s = at("tilt hips"))
            s->opacity_mask = hips->opacity_mask;
    if (KYBodySliderBase* arm = at("left arm"))
        if (KYBodySliderBase* s = at("left elbow"))
            s->opacity_mask = arm->opacity_mask;
    if (KYBodySliderBase* arm = at("right arm"))
        if (KYBodySliderBase* s = at("right elbow"))
            s->opacity_mask = arm->opacity_mask;
    if (hips != nullptr)
        if (KYBodySliderBase* s = at("hip height"))
            s->opacity_mask = hips->opacity_mask;
    KYBodySliderBase* left_leg = at("left leg");
    KYBodySliderBase* right_leg = at("right leg");
    if (left_leg != nullptr && right_leg != nullptr) {
        const VArray m = mask_maximum({&left_leg->opacity_mask, &right_leg->opacity_mask});
        if (KYBodySliderBase* s = at("master legs"))
            s->opacity_mask = m;
        if (KYBodySliderBase* s = at("leg length"))
            s->opacity_mask = m;
    }
    KYBodySliderBase* right_upper = at("right upper arm");
    KYBodySliderBase* left_upper = at("left upper arm");
    if (right_upper != nullptr && left_upper != nullptr) {
        if (torso != nullptr)
            if (KYBodySliderBase* s = at("lift"))
                s->opacity_mask =
                    mask_maximum({&right_upper->opacity_mask, &left_upper->opacity_mask, &torso->opacity_mask});
        if (KYBodySliderBase* chest = at("chest"))
            if (KYBodySliderBase* s = at("widen shoulders"))
                s->opacity_mask =
                    mask_maximum({&right_upper->opacity_mask, &left_upper->opacity_mask, &chest->opacity_mask});
    }
}

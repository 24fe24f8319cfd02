/*
 * Builds extra contours inside one person's body and joins leg outlines to the torso outline.
 * Chest and pelvis requests share one path with different fractions t: a validity test on the
 * reference person, then three points computed between the model's two spine curves. That test
 * computes the same points for the person it judges and looks for an arm in front that crosses
 * them. Attaching legs edits the caller's side lists in place, so a second call would move the
 * next contour of a leg list, if there is one.
 */
#include "BodySculpting/Model/BodyModelExtraWarpContours.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VPriority.h"

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Bone indices of the standard skeleton.
constexpr int left_upper_arm = 4;
constexpr int right_upper_arm = 5;
constexpr int left_lower_arm = 6;
constexpr int right_lower_arm = 7;
constexpr int spine_bone = 8;

// Curve n of set s, or null (with the model's warning for a missing set).
const BodyCurve* curve_of(const BodyModel* model, unsigned int s, unsigned int n)
{
    const BodyCurveSet* set = model->inq_curve_set(s);
    if (set == nullptr || n >= set->inq_no_curves())
        return nullptr;
    return set->inq_curve(n);
}

// Moves the leg list's first contour on to the end of the torso list's last
// contour, after the midpoint of the gap between them.
void join(VContourVec& torso, VContourVec& leg)
{
    if (torso.size() == 0 || leg.size() == 0)
        return;
    const VContour c = leg.pop_front();
    VContour& end = torso[torso.size() - 1];
    // The midpoint bridges the gap: a torso ending at (10, 100) and a leg starting at (14, 104)
    // get (12, 102) between them. It must go in before the leg contour, while inq_last_point still
    // gives the torso's end. If either contour is empty there is no gap to halve, and the leg
    // contour is appended without it.
    if (c.inq_no_points() > 0 && end.inq_no_points() > 0)
        end.add_point((c.inq_point(0) + end.inq_last_point()) / 2.0);
    end += c;
}

// An arm in front of the spine whose polygons cross the torso line.
bool arm_blocks(const BodyModel* model, const VPriority& order, int upper, int lower, unsigned int set_index,
                const VLineSegment2D& line)
{
    // A higher priority means further in front. One arm bone above the spine is enough to go on to
    // the polygons; a priority equal to the spine's does not count.
    const int spine = order.inq_priority(spine_bone);
    if (order.inq_priority(upper) <= spine && order.inq_priority(lower) <= spine)
        return false;
    const BodyCurveSet* set = model->inq_curve_set(set_index);
    if (set == nullptr)
        return false;
    // The polygons belong to the arm's whole curve set, so a crossing counts even where it comes
    // from the arm bone that is not in front.
    for (const VContour& p : set->inq_bone_and_intervening_polygons())
        if (p.inq_intersects_line_segment(line))
            return true;
    return false;
}

}  // namespace

VContourVec BodyModelExtraWarpContours::inq_shoulder_points(const BodyModel* model, const BodyModel*)
{
    VContourVec out;
    if (model == nullptr) {
        VWarn("BodyModelExtraWarpContours::inq_shoulder_points -- no body model\n");
        return out;
    }
    const Skeleton* s = model->inq_skeleton();
    const char* const names[2][2] = {{"right_upper_arm", "right_shoulder"}, {"left_upper_arm", "left_shoulder"}};
    for (const auto& n : names) {
        const SkeletonEdge* bone = s->inq_edge(VString(n[0]));
        // A missing or invalid bone skips its side alone, so a contour's index in the result does
        // not tell which shoulder it belongs to.
        if (bone == nullptr || !bone->valid)
            continue;
        const VPoint2D joint = s->inq_vertex_position(VString(n[1]));
        out.push_back(VContour(VPoint2D(joint.x - 1.0, joint.y), VPoint2D(joint.x + 1.0, joint.y), false));
    }
    return out;
}

VContourVec BodyModelExtraWarpContours::inq_chest_points(const BodyModel* model, const BodyModel* reference)
{
    return inq_torso_contour(model, reference, 0.2);
}

VContourVec BodyModelExtraWarpContours::inq_pelvis_points(const BodyModel* model, const BodyModel* reference)
{
    return inq_torso_contour(model, reference, 0.8);
}

VContourVec BodyModelExtraWarpContours::inq_torso_contour(const BodyModel* model, const BodyModel* reference,
                                                          double t)
{
    if (model == nullptr) {
        VWarn("BodyModelExtraWarpContours::inq_torso_contour -- no body model\n");
        return VContourVec();
    }
    // Only the reference person is tested, while the points returned are the model's own. An arm
    // across the model's chest therefore does not suppress the contour when a separate reference
    // is given.
    if (!inq_torso_points_valid(reference != nullptr ? reference : model, t))
        return VContourVec();
    const VPoint2DVec p = inq_torso_points(model, t);
    // With a separate reference the test above says nothing about the model's curves, so the model
    // may still lack points here.
    if (p.inq_no_points() != 3)
        return VContourVec();
    return VContourVec(VContour(p.inq(0u), p.inq(1u), p.inq(2u), false));
}

VPoint2DVec BodyModelExtraWarpContours::inq_torso_points(const BodyModel* model, double t)
{
    VPoint2DVec out;
    if (model == nullptr) {
        VWarn("BodyModelExtraWarpContours::inq_torso_points -- no body model\n");
        return out;
    }
    const BodyCurve* left = curve_of(model, spine_curve_set, 0);
    const BodyCurve* right = curve_of(model, spine_curve_set, 1);
    if (left == nullptr || right == nullptr || left->spline.inq_no_segments() == 0 ||
        right->spline.inq_no_segments() == 0) {
        VWarn("BodyModelExtraWarpContours::inq_torso_points -- the spine has no curves\n");
        return out;
    }
    // Each curve scales t by its own spline count: with four splines, t = 0.2 gives parameter 1.0
    // and t = 0.8 gives 4.0.
    const VPoint2D p = left->inq_curve_posn_in_image((left->inq_no_splines() + 1) * t);
    const VPoint2D q = right->inq_curve_posn_in_image((right->inq_no_splines() + 1) * t);
    // The order runs from the left curve to the right: p.x = 90 and q.x = 150 give x values of
    // 110, 120 and 130. inq_torso_points_valid relies on the first and third being the ends.
    out.push_back((p * 2.0 + q) / 3.0);
    out.push_back((p + q) / 2.0);
    out.push_back((p + q * 2.0) / 3.0);
    return out;
}

bool BodyModelExtraWarpContours::inq_torso_points_valid(const BodyModel* model, double t)
{
    const VPoint2DVec p = inq_torso_points(model, t);
    if (p.inq_no_points() != 3)
        return false;
    const VPriority order = model->inq_bone_priorities();
    // Without an order nothing lies in front of the torso; an order that
    // lacks the arm or spine bones would only warn for every lookup.
    if (order.inq_no_items() <= spine_bone)
        return true;
    // The segment spans just the middle third between the spine curves, so an arm that covers only
    // the torso's edge leaves the points valid.
    const VLineSegment2D line(p.inq(0u), p.inq(2u));
    if (arm_blocks(model, order, left_upper_arm, left_lower_arm, left_arm_curve_set, line))
        return false;
    if (arm_blocks(model, order, right_upper_arm, right_lower_arm, right_arm_curve_set, line))
        return false;
    return true;
}

void BodyModelExtraWarpContours::attach_legs_to_torso(const BodyModel* model, VContourVec& torso_right,
                                                      VContourVec& left_leg_right, VContourVec& torso_left,
                                                      VContourVec& right_leg_left, VContourVec& right_leg_right,
                                                      VContourVec& left_leg_left, const Skeleton* skeleton)
{
    if (model == nullptr) {
        VWarn("BodyModelExtraWarpContours::attach_legs_to_torso -- no body model\n");
        return;
    }
    // A given skeleton decides the flip only; the curves and their visibility still come from the
    // model.
    const bool flipped = BodyModelInfo::inq_hips_flipped(skeleton != nullptr ? skeleton : model->inq_skeleton());
    const BodyCurve* spine_left = curve_of(model, spine_curve_set, 0);
    const BodyCurve* spine_right = curve_of(model, spine_curve_set, 1);
    // The leg outline that continues the spine's right-of-bone outline.
    const BodyCurve* leg_a = curve_of(model, flipped ? left_leg_curve_set : right_leg_curve_set, 3);
    // The list must follow the same flag as the curve: the curve supplies the visibility, the list
    // the contour that is moved.
    VContourVec& list_a = flipped ? left_leg_right : right_leg_right;
    if (leg_a != nullptr && spine_right != nullptr && leg_a->inq_start_visible() && spine_right->inq_end_visible())
        join(torso_right, list_a);
    // And the one that continues its left-of-bone outline.
    const BodyCurve* leg_b = curve_of(model, flipped ? right_leg_curve_set : left_leg_curve_set, 2);
    VContourVec& list_b = flipped ? right_leg_left : left_leg_left;
    if (leg_b != nullptr && spine_left != nullptr && leg_b->inq_start_visible() && spine_left->inq_end_visible())
        join(torso_left, list_b);
}

}  // namespace BodySculpting

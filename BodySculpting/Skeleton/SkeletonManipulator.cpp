/*
 * Derives altered poses from one skeleton: each public operation copies it, moves some joints by
 * an amount a and returns the copy, leaving the original untouched. Positions are read from the
 * original through at() and written to the copy, so a joint already moved does not influence the
 * next one unless the code reads the copy on purpose. Operations that add an offset leave the pose
 * unchanged at a = 0, those that scale a length at a = 1. Without a skeleton the result is an
 * empty one, and with a joint missing it is a plain copy, each with a warning.
 */
#include "BodySculpting/Skeleton/SkeletonManipulator.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

VPoint2D mid(const VPoint2D& p, const VPoint2D& q)
{
    return (p + q) / 2.0;
}

// The unit vector, or the zero vector for a zero vector.
VPoint2D unit(const VPoint2D& v)
{
    return v.inq_normalise();
}

// Two unit vectors pointing (almost) opposite ways sum to rounding noise,
// whose direction means nothing: below this length the sum counts as zero.
const double bisector_noise = 1e-12;

}  // namespace

// Keeps the pointer and not a copy, so the skeleton must outlive this object, and later changes to
// it show up in later operations.
SkeletonManipulator::SkeletonManipulator(const Skeleton* s) : skeleton(s) {}

// This is the one place that warns about a null skeleton; callers therefore call it even when
// their joint check has failed.
Skeleton SkeletonManipulator::copy(const char* operation) const
{
    if (skeleton == nullptr) {
        VWarn("SkeletonManipulator::%s -- there is no skeleton to manipulate\n", operation);
        return Skeleton();
    }
    return *skeleton;
}

// Gives false silently for a null skeleton, because copy() reports that case, and otherwise stops
// at the first missing joint, so one call warns at most once.
bool SkeletonManipulator::has_joints(const char* operation, std::initializer_list<const char*> names) const
{
    if (skeleton == nullptr)
        return false;
    for (const char* name : names) {
        if (skeleton->inq_vertex(VString(name)) == nullptr) {
            VWarn("SkeletonManipulator::%s -- the skeleton has no joint \"%s\"\n", operation, name);
            return false;
        }
    }
    return true;
}

// Dereferences the skeleton unchecked, so it may only be called after has_joints has returned
// true.
VPoint2D SkeletonManipulator::at(const char* name) const
{
    return skeleton->inq_vertex_position(VString(name));
}

Skeleton SkeletonManipulator::inq_stretch_neck(double a) const
{
    Skeleton s = copy("inq_stretch_neck");
    if (!has_joints("inq_stretch_neck", {"chin", "forehead", "chest"}))
        return s;
    const double face = skeleton->inq_face_rect().height;
    // The shift runs from chest to chin and is measured in face heights, which makes a independent
    // of the image scale: a face height of 40 and a = 0.1 give 4 pixels. Chin and forehead get the
    // same shift, so the face keeps its size and tilt.
    const VPoint2D d = unit(at("chin") - at("chest")) * (a * face);
    s.set_vertex_position("chin", at("chin") + d);
    s.set_vertex_position("forehead", at("forehead") + d);
    return s;
}

Skeleton SkeletonManipulator::inq_translate_neck(double a) const
{
    Skeleton s = copy("inq_translate_neck");
    if (!has_joints("inq_translate_neck", {"chin", "forehead", "chest"}))
        return s;
    const double face = skeleton->inq_face_rect().height;
    const VPoint2D neck = at("chin") - at("chest");
    // Of the two normals the one not pointing towards negative x is taken, so a positive a shifts
    // the head towards larger x whether the neck runs up or down in the image.
    VPoint2D n = neck.inq_right_unit_normal();
    if (n.x < 0)
        n = neck.inq_left_unit_normal();
    const VPoint2D d = n * (a * face);
    s.set_vertex_position("chin", at("chin") + d);
    s.set_vertex_position("forehead", at("forehead") + d);
    return s;
}

// Scales the distance of a joint pair about its midpoint, which stays put. With the joints at x =
// 60 and x = 100 and a = 1.5, the midpoint is 80 and the offset goes from -20 to -30, giving 50
// and 110. At a = 0 both land on the midpoint, and a negative a swaps their sides.
Skeleton SkeletonManipulator::widen(const char* operation, const char* left, const char* right, double a) const
{
    Skeleton s = copy(operation);
    if (!has_joints(operation, {left, right}))
        return s;
    const VPoint2D m = mid(at(left), at(right));
    const VPoint2D v = (at(left) - m) * a;
    s.set_vertex_position(left, m + v);
    s.set_vertex_position(right, m - v);
    return s;
}

Skeleton SkeletonManipulator::inq_widen_hips(double a) const
{
    return widen("inq_widen_hips", "left_hip", "right_hip", a);
}

Skeleton SkeletonManipulator::inq_widen_shoulders(double a) const
{
    return widen("inq_widen_shoulders", "left_shoulder", "right_shoulder", a);
}

// Values of a below 1 bring the knees together and values above 1 spread them; hips and ankles
// stay, so both leg bones change direction and length.
Skeleton SkeletonManipulator::inq_converge_knees(double a) const
{
    return widen("inq_converge_knees", "left_knee", "right_knee", a);
}

Skeleton SkeletonManipulator::inq_translate_hips(double a) const
{
    Skeleton s = copy("inq_translate_hips");
    if (!has_joints("inq_translate_hips", {"left_hip", "right_hip", "pelvis"}))
        return s;
    // The unit of a is half the hip distance, and positive values go towards the left hip: with
    // hips at x = 60 and x = 100, a = 0.5 shifts all three joints by -10.
    const VPoint2D d = (at("left_hip") - mid(at("left_hip"), at("right_hip"))) * a;
    s.set_vertex_position("left_hip", at("left_hip") + d);
    s.set_vertex_position("right_hip", at("right_hip") + d);
    s.set_vertex_position("pelvis", at("pelvis") + d);
    return s;
}

Skeleton SkeletonManipulator::inq_tilt_hips(double a) const
{
    Skeleton s = copy("inq_tilt_hips");
    if (!has_joints("inq_tilt_hips", {"left_hip", "right_hip", "pelvis"}))
        return s;
    const VPoint2D lh = at("left_hip"), rh = at("right_hip");
    if (lh == rh) {
        // No hip line to turn; the similarity of the pelvis would be
        // undetermined.
        VWarn("SkeletonManipulator::inq_tilt_hips -- the hips coincide, there is no hip line to tilt\n");
        return s;
    }
    const VPoint2D h = lh - mid(lh, rh);
    // The hips move by a half hip widths at right angles to the hip line, in opposite directions.
    // The line thus turns by the arctangent of a and lengthens by the square root of 1 + a * a: a
    // = 1 turns it by 45 degrees.
    const VPoint2D t = h.inq_right_unit_normal() * (a * h.inq_length());
    const VPoint2D lh_new = lh + t;
    const VPoint2D rh_new = rh - t;
    // Applying the hips' own similarity to the pelvis keeps its place relative to the hip line.
    const VTransform2DSim sim(lh, rh, lh_new, rh_new);
    s.set_vertex_position("left_hip", lh_new);
    s.set_vertex_position("right_hip", rh_new);
    s.set_vertex_position("pelvis", sim.apply(at("pelvis")));
    return s;
}

Skeleton SkeletonManipulator::inq_move_hips_up(double a) const
{
    Skeleton s = copy("inq_move_hips_up");
    if (!has_joints("inq_move_hips_up", {"left_hip", "right_hip", "pelvis", "chest"}))
        return s;
    // The shift is a - 1 spine lengths towards the chest. With a spine of 200 and a = 1.1 the hips
    // move 20 and the pelvis 18. The knees stay, so the upper legs take up the change.
    const VPoint2D d = (at("chest") - at("pelvis")) * (a - 1.0);
    s.set_vertex_position("left_hip", at("left_hip") + d);
    s.set_vertex_position("right_hip", at("right_hip") + d);
    s.set_vertex_position("pelvis", at("pelvis") + d * 0.9);
    return s;
}

Skeleton SkeletonManipulator::inq_stretch_torso_up(double a) const
{
    Skeleton s = copy("inq_stretch_torso_up");
    if (!has_joints("inq_stretch_torso_up", {"chest", "pelvis", "left_shoulder", "right_shoulder", "left_elbow",
                                             "right_elbow", "left_wrist", "right_wrist", "forehead", "chin"}))
        return s;
    // The pelvis stays fixed and the spine becomes a times as long. For a spine of 200 and a = 1.1
    // the chest, shoulders and head move by 20, the elbows by 10 and the wrists by 5, so the shift
    // fades out along the arms.
    const VPoint2D d = (at("chest") - at("pelvis")) * (a - 1.0);
    for (const char* name : {"chest", "left_shoulder", "right_shoulder"})
        s.set_vertex_position(name, at(name) + d);
    for (const char* name : {"left_elbow", "right_elbow"})
        s.set_vertex_position(name, at(name) + d / 2.0);
    for (const char* name : {"left_wrist", "right_wrist"})
        s.set_vertex_position(name, at(name) + d / 4.0);
    for (const char* name : {"forehead", "chin"})
        s.set_vertex_position(name, at(name) + d);
    return s;
}

Skeleton SkeletonManipulator::inq_stretch_torso_down(double a) const
{
    Skeleton s = copy("inq_stretch_torso_down");
    if (!has_joints("inq_stretch_torso_down", {"pelvis", "chest", "left_hip", "right_hip", "left_knee",
                                               "right_knee", "left_ankle", "right_ankle"}))
        return s;
    // Here the chest is the fixed end. Hips, knees and ankles share the pelvis's shift, so the leg
    // bones keep their lengths.
    const VPoint2D d = (at("pelvis") - at("chest")) * (a - 1.0);
    for (const char* name :
         {"pelvis", "left_hip", "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle"})
        s.set_vertex_position(name, at(name) + d);
    return s;
}

Skeleton SkeletonManipulator::inq_stretch_torso(double a) const
{
    // Checking the joints of both partial operations first gives one warning under this
    // operation's name and keeps the averaging from mixing a stretched pose with an unchanged one.
    if (!has_joints("inq_stretch_torso",
                    {"chest", "pelvis", "left_shoulder", "right_shoulder", "left_elbow", "right_elbow", "left_wrist",
                     "right_wrist", "forehead", "chin", "left_hip", "right_hip", "left_knee", "right_knee",
                     "left_ankle", "right_ankle"}))
        return copy("inq_stretch_torso");
    Skeleton up = inq_stretch_torso_up(a);
    const Skeleton down = inq_stretch_torso_down(a);
    const int n = static_cast<int>(up.inq_no_vertices());
    // Averaging splits the stretch between both ends: where each partial operation would move its
    // end by 20, chest and pelvis move 10 apiece and the spine still becomes a times as long. Both
    // results copy the same skeleton, so index i is the same joint in each.
    for (int i = 0; i < n; ++i)
        up.set_vertex_position(i, (up.inq_vertex_position(i) + down.inq_vertex_position(i)) / 2.0);
    return up;
}

Skeleton SkeletonManipulator::inq_stretch_legs(double a) const
{
    Skeleton s = copy("inq_stretch_legs");
    if (!has_joints("inq_stretch_legs",
                    {"left_hip", "left_knee", "left_ankle", "right_hip", "right_knee", "right_ankle"}))
        return s;
    const char* sides[2][3] = {{"left_hip", "left_knee", "left_ankle"}, {"right_hip", "right_knee", "right_ankle"}};
    // The hips stay fixed. Knee and ankle are both worked out from original positions, the ankle
    // from the knee's old place: in a straight leg with bones of 100 and 100, a = 1.1 puts the
    // knee 110 and the ankle 210 from the hip.
    for (const auto& side : sides)
        s.set_vertex_position(side[1], at(side[0]) + (at(side[1]) - at(side[0])) * a);
    for (const auto& side : sides)
        s.set_vertex_position(side[2], at(side[1]) + (at(side[2]) - at(side[1])) * a);
    return s;
}

Skeleton SkeletonManipulator::inq_stretch_body(double a) const
{
    if (!has_joints("inq_stretch_body",
                    {"chest", "pelvis", "left_shoulder", "right_shoulder", "left_elbow", "right_elbow", "left_wrist",
                     "right_wrist", "forehead", "chin", "left_hip", "right_hip", "left_knee", "right_knee",
                     "left_ankle", "right_ankle"}))
        return copy("inq_stretch_body");
    Skeleton up = inq_stretch_torso_up(a);
    const Skeleton legs = inq_stretch_legs(a);
    const int n = static_cast<int>(up.inq_no_vertices());
    // The weights are 2/5 for the torso pose and 3/5 for the leg pose. A joint moved by only one
    // of them gets that share of its shift: a chest moved by 20 ends up 8 away, while the hips and
    // pelvis, moved by neither, stay.
    for (int i = 0; i < n; ++i)
        up.set_vertex_position(i, (up.inq_vertex_position(i) * 2.0 + legs.inq_vertex_position(i) * 3.0) / 5.0);
    return up;
}

// Works from the fixed ankles towards the hips, reading the original and writing pinned positions
// into s. The caller must have checked the six leg joints, and s must be a copy of the same
// skeleton.
void SkeletonManipulator::stretch_legs_up_into(Skeleton& s, double a) const
{
    const char* sides[2][3] = {{"left_hip", "left_knee", "left_ankle"}, {"right_hip", "right_knee", "right_ankle"}};
    for (const auto& side : sides)
        s.set_vertex_position_pinned(side[1], at(side[2]) + (at(side[1]) - at(side[2])) * a);
    for (const auto& side : sides)
        s.set_vertex_position_pinned(side[0], at(side[1]) + (at(side[0]) - at(side[1])) * a);
}

Skeleton SkeletonManipulator::inq_stretch_legs_up(double a) const
{
    Skeleton s = copy("inq_stretch_legs_up");
    if (!has_joints("inq_stretch_legs_up",
                    {"left_hip", "left_knee", "left_ankle", "right_hip", "right_knee", "right_ankle"}))
        return s;
    stretch_legs_up_into(s, a);
    return s;
}

Skeleton SkeletonManipulator::inq_stretch_legs_up_pelvis(double a) const
{
    Skeleton s = copy("inq_stretch_legs_up_pelvis");
    if (!has_joints("inq_stretch_legs_up_pelvis",
                    {"left_hip", "left_knee", "left_ankle", "right_hip", "right_knee", "right_ankle", "pelvis"}))
        return s;
    stretch_legs_up_into(s, a);
    // This reads the hips from s, so it must follow the leg stretch. The pelvis moves by the mean
    // of the two hip shifts; an upper leg of 100 with a = 1.1 shifts its hip by 10.
    const VPoint2D moved = ((s.inq_vertex_position("left_hip") - at("left_hip")) +
                            (s.inq_vertex_position("right_hip") - at("right_hip"))) /
                           2.0;
    s.set_vertex_position_pinned("pelvis", at("pelvis") + moved);
    return s;
}

Skeleton SkeletonManipulator::extrude_elbow(const char* operation, const char* shoulder, const char* elbow,
                                            const char* wrist, double a) const
{
    Skeleton s = copy(operation);
    if (!has_joints(operation, {shoulder, elbow, wrist}))
        return s;
    const VPoint2D e = at(elbow);
    // The sum of the directions from wrist to elbow and from shoulder to elbow points out of the
    // bend along its bisector, so a positive a sharpens the bend and a negative one flattens it.
    VPoint2D sum = unit(e - at(wrist)) + unit(e - at(shoulder));
    // In a straight arm the two directions cancel; the zero vector then keeps the elbow where it
    // is.
    if (sum.inq_length() < bisector_noise)
        sum = VPoint2D(0, 0);
    const VPoint2D u = unit(sum);
    // The shorter arm bone sets the scale: with bones of 100 and 80, a = 0.25 moves the elbow by
    // 20. If the elbow lies on the shoulder or wrist, the reach is 0 and nothing moves.
    const double reach = std::min(e.inq_dist(at(shoulder)), e.inq_dist(at(wrist)));
    s.set_vertex_position(elbow, e + u * (a * reach));
    return s;
}

Skeleton SkeletonManipulator::inq_extrude_left_elbow(double a) const
{
    return extrude_elbow("inq_extrude_left_elbow", "left_shoulder", "left_elbow", "left_wrist", a);
}

Skeleton SkeletonManipulator::inq_extrude_right_elbow(double a) const
{
    return extrude_elbow("inq_extrude_right_elbow", "right_shoulder", "right_elbow", "right_wrist", a);
}

Skeleton SkeletonManipulator::inq_extrude_elbows(double a) const
{
    if (!has_joints("inq_extrude_elbows",
                    {"left_shoulder", "left_elbow", "left_wrist", "right_shoulder", "right_elbow", "right_wrist"}))
        return copy("inq_extrude_elbows");
    Skeleton s = inq_extrude_left_elbow(a);
    // The two arms share no joint, so the right elbow can be computed from the original and its
    // position carried over into the pose with the moved left elbow.
    s.set_vertex_position("right_elbow", inq_extrude_right_elbow(a).inq_vertex_position("right_elbow"));
    return s;
}

}  // namespace BodySculpting

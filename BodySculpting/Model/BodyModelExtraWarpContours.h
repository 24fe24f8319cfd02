// BodyModelExtraWarpContours: what the image warp needs of one person beyond
// the outline curves: each upper-leg outline joined on to the torso outline,
// so that the outline runs on from the spine into the leg, and short
// contours inside the body: a 2-pixel horizontal segment at each shoulder
// of a valid upper arm, and three points across the chest (a fifth of the
// way down the spine curves) and across the pelvis (four fifths), each left
// out when an arm in front of the torso crosses that line on the reference
// person.
//
// Curve numbers are places in a set's list: spine curve 0 left of the bone,
// 1 right of it; leg curves 2 and 3 the upper leg's left and right.
//
// Decisions: a null reference person means the person itself; a person
// whose bone order is empty has nothing in front of its torso; a person
// without the five curve sets, or whose spine curves have no spline, has no
// torso points (a warning) and so no chest or pelvis contour.
//
// No state; every operation is static and reads one person.
#pragma once

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace BodySculpting {

class BodyModel;
class Skeleton;

class BodyModelExtraWarpContours
{
public:
    BodyModelExtraWarpContours() = delete;

    // Right shoulder, then left: an open contour from the joint - (1, 0) to
    // the joint + (1, 0) for each upper arm whose bone is valid. The second
    // person is not used.
    static HLXVisionLib::VContourVec inq_shoulder_points(const BodyModel* model, const BodyModel* reference);
    // inq_torso_contour at 0.2 and at 0.8.
    static HLXVisionLib::VContourVec inq_chest_points(const BodyModel* model, const BodyModel* reference);
    static HLXVisionLib::VContourVec inq_pelvis_points(const BodyModel* model, const BodyModel* reference);
    // One open contour through the person's three torso points at t when
    // the reference person's torso points at t are valid; else no contour.
    static HLXVisionLib::VContourVec inq_torso_contour(const BodyModel* model, const BodyModel* reference,
                                                       double t);
    // With p and q the spine curves' points at parameter (no_splines + 1) t:
    // (2p + q) / 3, (p + q) / 2, (p + 2q) / 3. Empty when there are none.
    static HLXVisionLib::VPoint2DVec inq_torso_points(const BodyModel* model, double t);
    // False when an arm in front of the spine in the person's bone order
    // (its upper or lower bone placed after the spine) has a bone or middle
    // joint polygon that crosses the segment from the first to the third
    // torso point at t; false too without torso points.
    static bool inq_torso_points_valid(const BodyModel* model, double t);
    // Joins, in place, an upper leg's outline to the end of the torso
    // outline on each side: torso_right (the spine's right-of-bone
    // contours), left_leg_right, torso_left, right_leg_left, right_leg_right
    // and left_leg_left are the side lists of the spine and the legs. With
    // the hips not flipped (on skeleton, or the person's own when null) the
    // right leg's right outline joins the spine's right one and the left
    // leg's left outline the spine's left one; flipped, the left leg's right
    // outline and the right leg's left outline. A join needs the leg curve's
    // start and the spine curve's end visible: the leg list's first contour
    // then leaves its list and is appended, after the midpoint of the gap,
    // to the torso list's last contour.
    static void attach_legs_to_torso(const BodyModel* model, HLXVisionLib::VContourVec& torso_right,
                                     HLXVisionLib::VContourVec& left_leg_right, HLXVisionLib::VContourVec& torso_left,
                                     HLXVisionLib::VContourVec& right_leg_left,
                                     HLXVisionLib::VContourVec& right_leg_right,
                                     HLXVisionLib::VContourVec& left_leg_left, const Skeleton* skeleton);
};

}  // namespace BodySculpting

// SkeletonManipulator: changed copies of one skeleton for the body-shape
// sliders. Each operation copies the skeleton (names, bones, flags and
// scale estimate) and moves a few named joints by a closed formula of the
// amount a; the skeleton read is never changed. "Ratio" operations give
// the skeleton back unchanged at a = 1, "offset" operations at a = 0.
//
// Joints are found by name. A skeleton without one of the joints an
// operation reads gets a warning naming the operation and the joint, and
// the result is the plain copy; a manipulator without a skeleton warns
// and gives an empty skeleton. Zero-length directions stay zero, so
// coincident joints and a zero face move nothing and never give NaN.
//
// The manipulator keeps a pointer to the skeleton, which must outlive it.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"

#include <initializer_list>

namespace BodySculpting {

class SkeletonManipulator
{
public:
    explicit SkeletonManipulator(const Skeleton* skeleton);

    // Offset: chin and forehead move by a face lengths along the neck,
    // away from the chest.
    Skeleton inq_stretch_neck(double a) const;
    // Offset: chin and forehead move by a face lengths across the neck,
    // towards positive x for positive a.
    Skeleton inq_translate_neck(double a) const;
    // Ratio: the hips (shoulders, knees) spread by a about their midpoint.
    Skeleton inq_widen_hips(double a) const;
    Skeleton inq_widen_shoulders(double a) const;
    Skeleton inq_converge_knees(double a) const;
    // Offset: both hips and the pelvis move by a half hip widths towards
    // the left hip.
    Skeleton inq_translate_hips(double a) const;
    // Offset: the hip line turns about its midpoint (the left hip by a
    // half hip widths along its right normal, the right hip against it);
    // the pelvis follows the similarity that takes the old hips to the new.
    Skeleton inq_tilt_hips(double a) const;
    // Ratio: hips by (a - 1) spines towards the chest, the pelvis by 0.9 of
    // that.
    Skeleton inq_move_hips_up(double a) const;
    // Ratio: chest, shoulders and head by (a - 1) spines away from the
    // pelvis, elbows by half and wrists by a quarter of that.
    Skeleton inq_stretch_torso_up(double a) const;
    // Ratio: pelvis, hips, knees and ankles by (a - 1) spines away from
    // the chest.
    Skeleton inq_stretch_torso_down(double a) const;
    // Ratio: every joint halfway between the two above.
    Skeleton inq_stretch_torso(double a) const;
    // Ratio: thighs and shins by a, each ankle from its old knee.
    Skeleton inq_stretch_legs(double a) const;
    // Ratio: every joint at (2 torso-up + 3 legs) / 5.
    Skeleton inq_stretch_body(double a) const;
    // Ratio: shins and thighs by a, upwards from the ankles, each hip from
    // its old knee; knees and hips come back pinned.
    Skeleton inq_stretch_legs_up(double a) const;
    // As above, and the pelvis, also pinned, moves by the mean hip move.
    Skeleton inq_stretch_legs_up_pelvis(double a) const;
    // Offset: the elbow moves by a times its shorter arm bone along the
    // bisector of its two bones, away from the bend. A straight arm has no
    // bisector and keeps its elbow.
    Skeleton inq_extrude_left_elbow(double a) const;
    Skeleton inq_extrude_right_elbow(double a) const;
    Skeleton inq_extrude_elbows(double a) const;

private:
    // A copy of the skeleton, or an empty skeleton with a warning when
    // there is none.
    Skeleton copy(const char* operation) const;
    // True when the skeleton has every joint named; otherwise warns with
    // the operation and the first missing joint.
    bool has_joints(const char* operation, std::initializer_list<const char*> names) const;
    HLXVisionLib::VPoint2D at(const char* name) const;

    Skeleton widen(const char* operation, const char* left, const char* right, double a) const;
    Skeleton extrude_elbow(const char* operation, const char* shoulder, const char* elbow, const char* wrist,
                           double a) const;
    // Knees and hips of inq_stretch_legs_up, written pinned into s.
    void stretch_legs_up_into(Skeleton& s, double a) const;

    const Skeleton* skeleton;
};

}  // namespace BodySculpting

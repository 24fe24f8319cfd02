// BodyModelInfo: questions about one person's pose asked of the skeleton
// joints, the belly button, the person's own bone order and the spine's
// curve prior: whether the hips, shoulders or head are the wrong way round,
// how far hips and shoulders are turned towards a side view, which way the
// body faces, and which outline curve is the front, the back, the bottom or
// an inner thigh. The curve table, the extra warp contours and the shape
// sliders ask these. Holds nothing; every query is a static function of a
// body model or a skeleton and reads joints by their standard names.
//
// A joint that the skeleton lacks reads as (0, 0). Degenerate poses (hips
// or shoulders of length 0, a spine of no foreshortening, a spine parallel
// to the hips, legs of length 0) warn and give the frontal answer: an angle
// of 0, a proportion of 0.5, not flipped, a ratio of 0. The curve queries
// need the five curve sets; a model without them warns and gets no curve.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

namespace HLXVisionLib {
class VString;
}

namespace BodySculpting {

class BodyCurve;
class BodyModel;
class Skeleton;
class SkeletonEdge;

class BodyModelInfo
{
public:
    BodyModelInfo() = delete;

    // 30 degrees: turned further than this, hips or shoulders count as seen
    // from the side.
    static constexpr double profile_threshold = 0.5235987755982988;

    // --- Flip tests ------------------------------------------------------------
    // The spine (pelvis to chest) points to the right of the line from the
    // right hip to the left hip: b . n < 0 with n the left unit normal of
    // left_hip - right_hip and b = chest - pelvis.
    static bool inq_hips_flipped(const Skeleton* skeleton);
    // The same with the shoulders.
    static bool inq_shoulders_flipped(const Skeleton* skeleton);
    // Upside down: the forehead lies nearer to the segment between the
    // shoulders than the chin does.
    static bool inq_head_flipped(const Skeleton* skeleton);
    // With m the shoulders' midpoint: false when the right hip lies right of
    // the segment from m to p; else whether its distance from the line
    // through m and p exceeds half the face rectangle's width.
    static bool inq_right_hip_flipped_from_triangle(const Skeleton* skeleton, const HLXVisionLib::VPoint2D& p);
    // The right hip's proportion along the segment from the right to the left
    // shoulder ("Prop Along : %f\n" on standard output) is above 0.9.
    static bool inq_right_hip_flipped_from_shoulders(const Skeleton* skeleton);
    // The right shoulder lies right of the segment from chin to forehead,
    // farther from that line than half the face's length.
    static bool inq_right_shoulder_flipped_rel_to_head(const Skeleton* skeleton);

    // --- Proportions ----------------------------------------------------------------
    // |chest - pelvis| over the longer of the two thighs.
    static double inq_torso_to_leg_ratio(const Skeleton* skeleton);

    // --- Turn towards a side view ------------------------------------------------
    // arccos of the mean foreshortening of the two collar bones over that of
    // the spine, clamped to [-1, 1]: 0 for a frontal view, up to pi.
    static double inq_plus_minus_shoulders_angle(BodyModel* model);
    // The same with the two pelvis bones.
    static double inq_plus_minus_hips_angle(BodyModel* model);
    static bool inq_shoulders_profile(BodyModel* model);
    static bool inq_hips_profile(BodyModel* model);
    // Without a belly button inq_shoulders_profile. With one, its proportion
    // p along the shoulders from the left shoulder: p > 0.85 or p < 0.15.
    static bool inq_shoulders_profile_bb(BodyModel* model);
    // The belly button's proportion across the hips is above 0.85 or below
    // 0.15 (always so without a belly button).
    static bool inq_hips_profile_bb(BodyModel* model);

    // --- Belly button --------------------------------------------------------------
    // Where the line through the belly button parallel to the spine meets the
    // line through the hips, as a proportion along the hips from the left hip
    // (0) to the right hip (1). Without a belly button: 1.0 when the hips are
    // turned beyond the profile threshold, else 0.0.
    static double inq_belly_button_proportion_across_hips(BodyModel* model);
    static double inq_belly_button_proportion_across_hips(const HLXVisionLib::VPoint2D& left_hip,
                                                          const HLXVisionLib::VPoint2D& right_hip,
                                                          const HLXVisionLib::VPoint2D& belly_button,
                                                          const HLXVisionLib::VPoint2D& chest,
                                                          const HLXVisionLib::VPoint2D& pelvis);

    // --- Order and facing ------------------------------------------------------------
    // Bone a lies in front of bone b in the person's own bone order; true for
    // every pair while that order is empty. A bone that the skeleton or the
    // order lacks warns and gives false.
    static bool inq_in_front_of(BodyModel* model, const HLXVisionLib::VString& a, const HLXVisionLib::VString& b);
    // Turned shoulders: the left upper arm in front of the spine, or the
    // spine in front of the right upper arm, or else the left upper arm in
    // front of the right one. Below the profile threshold:
    // belly_button_faces_left.
    static bool inq_shoulders_left(BodyModel* model);
    // Turned hips: the left upper leg in front of the right one; below the
    // profile threshold torso_shape_faces_left.
    static bool inq_hips_left(BodyModel* model);
    // From the spine set's prior (a copy; the positioner is untouched): with
    // F the first spine curve's offsets, S the second's, m the length of F,
    // a and b the means of F and S over elements 3m/25 to 11m/25, c and d
    // over 19m/25 to m - 1 (bounds truncated): (a - c) - (b - d) > 0. True
    // without curve sets, and (with a warning) when the prior has too few
    // positions.
    static bool torso_shape_faces_left(BodyModel* model);
    // True without a belly button. With one, the belly button's proportion
    // across the hips (0 at the left hip, as inq_belly_button_proportion_
    // across_hips) is compared with 0.5: above it the body faces left, and
    // with the hips flipped below it does.
    static bool belly_button_faces_left(BodyModel* model);

    // Signed turns in [-pi, pi]: with h the plus-minus angle, h when neither
    // flipped nor facing left, -h facing left, pi - h flipped, h - pi both.
    static double inq_hips_angle(BodyModel* model);
    static double inq_shoulders_angle(BodyModel* model);

    // --- Curves ------------------------------------------------------------------
    // "Left" is a belly button left of the segment from chest to pelvis;
    // without a belly button the signed hips angle decides (a >= 0 as left).
    // Front: spine curve 0 when left, else 1; back the other one.
    static BodyCurve* inq_front_body_curve(BodyModel* model);
    static BodyCurve* inq_back_body_curve(BodyModel* model);
    // Hips not flipped: the right leg's curve 3 when left, else the left
    // leg's curve 2; flipped: the left leg's curve 3 when left, else the
    // right leg's curve 2.
    static BodyCurve* inq_bottom_curve(BodyModel* model);
    static SkeletonEdge* inq_bottom_bone(BodyModel* model);
    // The left leg's curve 3 (2 with flipped hips); the right leg's curve 2
    // (3 with flipped hips).
    static BodyCurve* inq_left_inner_thigh_curve(BodyModel* model);
    static BodyCurve* inq_right_inner_thigh_curve(BodyModel* model);
    // More than 2 (n + 1) / 3 of the left inner thigh curve's knots (n
    // segments) lie inside the right leg set's polygon of the right inner
    // thigh curve's bone.
    static bool inq_thighs_overlap(BodyModel* model);

    // --- Extent and classes ------------------------------------------------------
    // The axis-aligned rectangle around the face rectangle and every joint,
    // with a border of the face's height (20 cm) on every side.
    static HLXVisionLib::VRect inq_rect(BodyModel* model);
    // With x = 1 - the belly button's proportion across the hips and f = 1
    // for flipped hips: x < 0: 4 f + 2; below 0.25: 4 f + 1; below 0.75:
    // 4 f; below 1: 4 (1 - f) + 3; else 4 (1 - f) + 2. A proportion that is
    // not a number warns and gives 4 f.
    static int inq_hips_class(BodyModel* model);

    // --- Scale ---------------------------------------------------------------------
    // Pixels per centimetre: the face rectangle's height over 20. A model
    // without a face record (or a null model) warns and gives 0.
    static double inq_cm_to_pixels(BodyModel* model);
};

}  // namespace BodySculpting

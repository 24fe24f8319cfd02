// BodyModelInfo: questions about one person's pose asked of the skeleton
// joints, the belly button and the person's own bone order: whether the
// hips or shoulders are the wrong way round, how far they are turned
// towards a side view, and which way the body faces. The curve table asks
// these when it builds a person's curves. Holds nothing; every query is a
// static function of a body model or a skeleton and reads joints by their
// standard names.
//
// A joint that the skeleton lacks reads as (0, 0). Degenerate poses (hips
// or shoulders of length 0, a spine of no foreshortening, a spine parallel
// to the hips) warn and give the frontal answer: an angle of 0, a
// proportion of 0.5, not flipped.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

namespace HLXVisionLib {
class VString;
}

namespace BodySculpting {

class BodyModel;
class Skeleton;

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

    // --- Turn towards a side view ------------------------------------------------
    // arccos of the mean foreshortening of the two collar bones over that of
    // the spine, clamped to [-1, 1]: 0 for a frontal view, up to pi.
    static double inq_plus_minus_shoulders_angle(BodyModel* model);
    // The same with the two pelvis bones.
    static double inq_plus_minus_hips_angle(BodyModel* model);
    static bool inq_shoulders_profile(BodyModel* model);
    static bool inq_hips_profile(BodyModel* model);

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
    // True without a belly button. With one, the belly button's proportion
    // across the hips (0 at the left hip, as inq_belly_button_proportion_
    // across_hips) is compared with 0.5: above it the body faces left, and
    // with the hips flipped below it does.
    static bool belly_button_faces_left(BodyModel* model);

    // --- Scale ---------------------------------------------------------------------
    // Pixels per centimetre: the face rectangle's height over 20. A model
    // without a face record (or a null model) warns and gives 0.
    static double inq_cm_to_pixels(BodyModel* model);
};

}  // namespace BodySculpting

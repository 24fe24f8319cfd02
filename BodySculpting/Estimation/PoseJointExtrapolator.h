// PoseJointExtrapolator: the joints of a person that the picture cuts off.
// The networks see a cut-off limb poorly: they give its hidden joints low
// confidence (the person pose then leaves them unset) or put them inside
// the frame. A joint that is not trusted is placed along its parent bone's
// direction, the bone as long as the skeleton's prior proportions make it
// for the person's scale, and kept only where that lies outside the
// picture; a joint that would lie inside stays unset (the fit places it).
//
// Directions: hips and knees continue the torso (the shoulders' midpoint
// towards the hips' midpoint, or, without the hips, perpendicular to the
// shoulders and away from the head); elbows hang the same way; wrists and
// ankles continue the upper arm and the upper leg. The hips' midpoint lies
// a spine length / 0.8 from the shoulders' midpoint (the chest and pelvis
// sit at a tenth and nine tenths of that line), each hip a pelvis-side
// length from the pelvis, across the torso on its shoulder's side.
//
// The scale: the largest trusted bone length over its prior proportion
// (the least foreshortened bone), as the skeleton scale estimator takes it.
#pragma once

#include "BodySculpting/Estimation/PersonPose.h"

#include <array>

namespace BodySculpting {

class PoseJointExtrapolator
{
public:
    // A joint is trusted from this confidence (the person pose's own
    // floor: BlazePose's visibility).
    static constexpr double trust = 0.5;
    // The confidence of a placed joint: set, below every drawing and
    // trusting threshold.
    static constexpr double placed_confidence = 0.05;

    // The fifteen bones' prior proportions (the skeleton's bone order),
    // summing to one.
    static const std::array<double, 15>& s_bone_proportions();
    // The person's scale in pixels; 0 without a trusted bone.
    static double s_body_scale(const PersonPose& person);

    // Places the cut-off joints of the person for a picture of cols x rows
    // pixels; returns how many were placed. A person without a trusted
    // bone, or a picture of no pixels, is left as it is.
    static int s_extrapolate(PersonPose* person, unsigned cols, unsigned rows);
};

}  // namespace BodySculpting

// BodyCurveSetInitialiser: the curve table. It builds the five curve sets of
// a body model: for each set which bones carry curves, on which side, over
// which stretch of the bone, how the ends meet the neighbouring bones, how
// many spline segments, and the default and largest distance from the bone.
// A few entries follow the pose: the bend at the elbows and knees (on the
// inner side of a bent joint the lower curve starts and the upper curve ends
// closer to it, by up to a tenth of the bone), flipped shoulders or hips
// (which side's upper curve starts at the shoulder or further in) and a
// shoulder profile view (which spine curve starts at the chest). Every
// curve's unit distance is then its bone's estimated length times its
// mean distance.
//
// Sets in order: right arm, left arm, spine, right leg, left leg. Inside a
// limb set: lower bone left side, lower bone right side, upper bone left
// side, upper bone right side; the spine set holds its left and its right
// curve. Stored projects hold the curves in this order.
//
// No state. Needs the standard skeleton; a skeleton without a bone the table
// names warns and gives no sets.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"

#include <vector>

namespace BodySculpting {

class BodyCurveSet;
class BodyModel;

class BodyCurveSetInitialiser
{
public:
    BodyCurveSetInitialiser() = default;

    // Five new sets of model (the caller owns them), each curve on the bone
    // of model's skeleton, unit distances set.
    std::vector<BodyCurveSet*> init_curves(BodyModel* model) const;

    // 1, 0, 2, 4, 3: the set that takes each set's place when the model is
    // mirrored left to right.
    static HLXVisionLib::VArrayInt inq_flipped_curve_set_order();

    // The bend terms of a limb: 0.1 max((pi - A) / pi, 0) for the first
    // angle A at the joint after the upper bone, on the left and on the
    // right side.
    static void inq_bend_terms(const BodyModel* model, const char* upper_bone, double* d_left, double* d_right);
};

}  // namespace BodySculpting

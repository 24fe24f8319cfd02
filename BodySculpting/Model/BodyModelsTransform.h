// BodyModelsTransform: the geometry of whole persons changed in place:
// rescaling about the image origin (between the photograph and the smaller
// image the estimators work on), a plane similarity (from a network's crop
// back to the photograph) and the left-right mirror x -> W - x. The class
// has no state; the free functions below work curve by curve, set by set
// and person by person.
//
// Rescaling and the similarity move a person's skeleton, curves (unit
// distance from the bone, constrained points, spline), belly button (when
// set) and face record; the knot tables, curve parameters, validity,
// visibility, the positioners, the bone order, bulges, hands and feet, skin
// map and photometric parameters stay as they are. The curves keep their
// shapes relative to their bones.
//
// The mirror keeps the meaning of left and right: joints, bones, curves and
// curve sets whose names say "left" describe the person's left side again.
// The skeleton is mirrored and reordered, the right and left arm and leg
// sets change places, the two curves of every pair in a set (left of the
// bone, right of the bone) change places, every curve's side flag turns
// over and "left" and "right" change places in its bone name. A curve keeps
// its bone coordinates, so the positioner of every set follows its curves:
// its curve parameters, the blocks of its current and original Gaussians
// (mean, covariance rows and columns) and its constraints are exchanged as
// the curves are, and the parameters renamed as the curves are. The face
// rectangle is rebuilt from the mirrored forehead and chin (mirrored as it
// is when either is unset), the feature points are mirrored and the yaw
// changes sign. A set belly button is mirrored; the bone order names the
// mirror bones. Bulges, hands and feet, skin map and photometric parameters
// stay. Mirroring twice with one width gives the person back.
//
// A scale that is not a finite positive number, or a similarity whose scale
// is not, warns and changes nothing. A person whose skeleton is not the
// standard one, or whose curve sets are neither none nor the five of the
// curve table, is not mirrored (with a warning); neither is a set with an
// odd number of curves.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DSim.h"

namespace BodySculpting {

class BodyCurve;
class BodyCurveSet;
class BodyModel;
class BodyModels;

class BodyModelsTransform
{
public:
    BodyModelsTransform() = default;

    // Every person in order.
    static void rescale(BodyModels* models, double s);
    static void rescale(BodyModel* model, double s);
    // A deep copy with skin map, rescaled; the caller owns it. Null with a
    // warning for a null model.
    static BodyModel* inq_rescale(const BodyModel* model, double s);
    static void transform(BodyModel* model, HLXVisionLib::VTransform2DSim sim);
    // Every person in order, mirrored about x = width / 2.
    static void flip_x(BodyModels* models, int width);
    static void flip_x(BodyModel* model, int width);
};

}  // namespace BodySculpting

void rescale_curve(BodySculpting::BodyCurve* curve, double s);
void transform_curve(BodySculpting::BodyCurve* curve, HLXVisionLib::VTransform2DSim sim);
void rescale_curve_set(BodySculpting::BodyCurveSet* set, double s);
void transform_curve_set(BodySculpting::BodyCurveSet* set, HLXVisionLib::VTransform2DSim sim);
void rescale_body_model(BodySculpting::BodyModel* model, double s);
void transform_body_model(BodySculpting::BodyModel* model, HLXVisionLib::VTransform2DSim sim);
void flip_curve_x(BodySculpting::BodyCurve* curve, int width);
// Exchanges the set's curve pairs (and its positioner's blocks with them),
// then mirrors every curve.
void flip_curve_set_x(BodySculpting::BodyCurveSet* set, int width);
void flip_body_model_x(BodySculpting::BodyModel* model, int width);
// Every entry b of the person's bone order becomes its mirror bone, in
// place. An entry that is no bone index warns and leaves the order.
void flip_priorities_x(BodySculpting::BodyModel* model);

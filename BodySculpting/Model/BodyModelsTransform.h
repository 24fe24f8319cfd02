// BodyModelsTransform: the geometry of whole persons changed in place:
// rescaling about the image origin (between the photograph and the smaller
// image the estimators work on) and a plane similarity (from a network's
// crop back to the photograph). The class has no state; the free functions
// below work curve by curve, set by set and person by person.
//
// A person's skeleton, curves (unit distance from the bone, constrained
// points, spline), belly button (when set) and face record follow; the knot
// tables, curve parameters, validity, visibility, the positioners, the
// bone order, bulges, hands and feet, skin map and photometric parameters
// stay as they are. The curves keep their shapes relative to their bones.
//
// A scale that is not a finite positive number, or a similarity whose scale
// is not, warns and changes nothing.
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
};

}  // namespace BodySculpting

void rescale_curve(BodySculpting::BodyCurve* curve, double s);
void transform_curve(BodySculpting::BodyCurve* curve, HLXVisionLib::VTransform2DSim sim);
void rescale_curve_set(BodySculpting::BodyCurveSet* set, double s);
void transform_curve_set(BodySculpting::BodyCurveSet* set, HLXVisionLib::VTransform2DSim sim);
void rescale_body_model(BodySculpting::BodyModel* model, double s);
void transform_body_model(BodySculpting::BodyModel* model, HLXVisionLib::VTransform2DSim sim);

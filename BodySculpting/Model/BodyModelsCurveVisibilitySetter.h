// BodyModelsCurveVisibilitySetter: the visibility partitions of the body
// curves (over each curve's spline parameter, positive = visible), computed
// from the depth order of the bones. A stretch of a curve is hidden by a
// nearer bone polygon, by the torso for arms behind a spine, by the
// middle-joint polygon of a curve set that reaches further forward, by any
// person's face and by the area outside the image. Every update starts from
// reset partitions; visibility is only ever narrowed after that.
//
// Bone polygons are numbered as the global order numbers bones: polygon k
// belongs to person k / 15, bone k % 15, and its position is that item's
// position in the order (one model: the model's own order over its bones).
// "Hiding bone k behind an occluder" hides every curve that the bone's
// polygon is made of, in all curve sets of its person
// (BodyModel::inq_curves(bone, false)).
//
// Decisions:
// - A person without curve sets has no torso: the arms behind its spine
//   are not hidden by it (the person just added from a face).
// - Items the order lacks count as back-most (position -1), with one
//   warning per update.
// - A curve whose spline does not have its no_splines segments, or has a
//   knot that is not a number, cannot be tested: an update hides it (one
//   warning for all of them); given alone to update_curve_visibility_one
//   (or add_occlusions) the first kind is left as it is with a warning,
//   the second is hidden. A polygon with a point that is not a number
//   meets nothing and hides nothing.
// - A trial circle whose radius is not a positive number gives the curve's
//   partition as it is, with a warning.
//
// No state; static operations and the three free functions below. Used
// from one thread at a time (the curves' partitions are written).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Graphs/VPriority.h"

namespace BodySculpting {

class BodyCurve;
class BodyCurveSet;
class BodyModel;
class BodyModels;

class BodyModelsCurveVisibilitySetter
{
public:
    BodyModelsCurveVisibilitySetter() = default;

    // All persons under the global order, in the image rectangle; visible
    // stretches shorter than min_fraction x n (a quarter of that on the
    // spine) are removed; nearer bones and torsos hide with the dilation.
    // The project passes 0.3 and 0.
    static void update_curve_visibility(BodyModels* models, const HLXVisionLib::VPriority& order,
                                        HLXVisionLib::VRect image_rect, double min_fraction, double dilation);
    // The same for one person under its own bone order.
    static void update_curve_visibility(BodyModel* model, HLXVisionLib::VRect image_rect, double min_fraction,
                                        double dilation);
    // Reset, then the image bounds alone: all persons, or one curve set.
    static void update_curve_visibility(BodyModels* models, HLXVisionLib::VRect image_rect);
    static void update_curve_visibility(BodyCurveSet* set, HLXVisionLib::VRect image_rect);

    // The curve's partition as it would be with the circle (a 36-gon) or
    // the rectangle hidden; the curve itself is left exactly as it was.
    static HLXVisionLib::VPartition set_invisible_in_circle(BodyCurve* curve, const HLXVisionLib::VPoint2D& centre,
                                                            double radius);
    static HLXVisionLib::VPartition set_invisible_in_rect(BodyCurve* curve, HLXVisionLib::VRect rect);
};

// Narrows the curve's partition by the stretches between knots that the
// mask (one value per knot, 1.0 = inside) and the occluder hide; crossings
// are found to 0.01 of the parameter. A mask of another length warns and
// changes nothing.
void add_occlusions(BodyCurve* curve, const HLXVisionLib::VArray& mask, const HLXVisionLib::VContour& occluder);
// Hides the curve behind one occluder: all of it when its bone is not
// valid; otherwise the stretches inside the occluder and, with a positive
// dilation, the stretches inside the dilated occluder that do not cross its
// edge at a right angle.
void update_curve_visibility_one(BodyCurve* curve, const HLXVisionLib::VContour& occluder, double dilation);
// update_curve_visibility_one of every curve of the bone (all sets).
void update_model_curve_visibility(BodyModel* model, int bone, const HLXVisionLib::VContour& occluder,
                                   double dilation);

}  // namespace BodySculpting

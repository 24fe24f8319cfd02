#include "BodySculpting/Model/BodyModelsTransform.h"

#include "BodySculpting/Model/BodyCurve.h"
#include "BodySculpting/Model/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyModel;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VTransform2DSim;

namespace {

bool scale_fits(double s, const char* where)
{
    if (std::isfinite(s) && s > 0.0)
        return true;
    VWarn("%s -- the scale must be a finite positive number\n", where);
    return false;
}

bool similarity_fits(const VTransform2DSim& sim, const char* where)
{
    if (std::isfinite(sim.scale) && sim.scale > 0.0 && std::isfinite(sim.angle) &&
        std::isfinite(sim.inq_offset().x) && std::isfinite(sim.inq_offset().y))
        return true;
    VWarn("%s -- the similarity must be finite with a positive scale\n", where);
    return false;
}

// The curve's unit distance times f, its constrained points and spline
// mapped by sim.
void map_curve(BodyCurve* curve, const VTransform2DSim& sim, double f)
{
    curve->set_unit_distance_from_bone(curve->inq_unit_distance_from_bone() * f);
    curve->constrained_points = sim * curve->constrained_points;
    curve->spline.transform(&sim);
}

void map_curve_set(BodyCurveSet* set, const VTransform2DSim& sim, double f)
{
    for (BodyCurve* c : set->inq_curves())
        map_curve(c, sim, f);
}

void map_belly_button(BodyModel* model, const VTransform2DSim& sim)
{
    const VPoint2D& bb = model->inq_belly_button();
    if (bb.set_flag)
        model->set_belly_button(sim * bb, true);
}

}  // namespace

void rescale_curve(BodyCurve* curve, double s)
{
    if (curve == nullptr || !scale_fits(s, "rescale_curve"))
        return;
    map_curve(curve, VTransform2DSim(0.0, s, 0.0, 0.0), s);
}

void transform_curve(BodyCurve* curve, VTransform2DSim sim)
{
    if (curve == nullptr || !similarity_fits(sim, "transform_curve"))
        return;
    map_curve(curve, sim, sim.scale);
}

void rescale_curve_set(BodyCurveSet* set, double s)
{
    if (set == nullptr || !scale_fits(s, "rescale_curve_set"))
        return;
    map_curve_set(set, VTransform2DSim(0.0, s, 0.0, 0.0), s);
}

void transform_curve_set(BodyCurveSet* set, VTransform2DSim sim)
{
    if (set == nullptr || !similarity_fits(sim, "transform_curve_set"))
        return;
    map_curve_set(set, sim, sim.scale);
}

void rescale_body_model(BodyModel* model, double s)
{
    if (model == nullptr || !scale_fits(s, "rescale_body_model"))
        return;
    const VTransform2DSim sim(0.0, s, 0.0, 0.0);
    for (BodyCurveSet* set : model->inq_curve_sets())
        map_curve_set(set, sim, s);
    model->inq_skeleton()->rescale(s);
    map_belly_button(model, sim);
    if (model->inq_face() != nullptr)
        model->inq_face()->rescale(s);
}

void transform_body_model(BodyModel* model, VTransform2DSim sim)
{
    if (model == nullptr || !similarity_fits(sim, "transform_body_model"))
        return;
    for (BodyCurveSet* set : model->inq_curve_sets())
        map_curve_set(set, sim, sim.scale);
    model->inq_skeleton()->transform(sim);
    map_belly_button(model, sim);
    if (model->inq_face() != nullptr)
        model->inq_face()->transform(sim);
}

namespace BodySculpting {

void BodyModelsTransform::rescale(BodyModels* models, double s)
{
    if (models == nullptr || !scale_fits(s, "BodyModelsTransform::rescale"))
        return;
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
        rescale_body_model(models->inq_body_model(i), s);
}

void BodyModelsTransform::rescale(BodyModel* model, double s)
{
    rescale_body_model(model, s);
}

BodyModel* BodyModelsTransform::inq_rescale(const BodyModel* model, double s)
{
    if (model == nullptr) {
        VWarn("BodyModelsTransform::inq_rescale -- no person given\n");
        return nullptr;
    }
    BodyModel* copy = new BodyModel(*model);
    rescale_body_model(copy, s);
    return copy;
}

void BodyModelsTransform::transform(BodyModel* model, VTransform2DSim sim)
{
    transform_body_model(model, sim);
}

}  // namespace BodySculpting

/*
 * Scales, moves or mirrors fitted persons in place: their curves, skeleton, belly button and face.
 * Scaling and similarities share one path, in which a public function checks its argument once and
 * the helpers then map each curve with the similarity and a matching factor for its distance.
 * Mirroring has to do more, because curves, curve sets, positioner parameters and bone priorities
 * are also ordered or named by side and must change places. The skeleton is mirrored first, since
 * later steps read it. The BodyModelsTransform methods forward to the global functions, looping
 * over persons where they get a whole collection.
 */
#include "BodySculpting/Model/BodyModelsTransform.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetInitialiser.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <cmath>
#include <limits>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveParams;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyCurveSetPositioner;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelFace;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VCubicSplineMultCurve1DGauss;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace {

bool scale_fits(double s, const char* where)
{
    // The finite test is needed beside the sign test because infinity is greater than zero; NaN
    // fails both.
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
    // The distance is a plain length, so it takes only the factor f, while points take the whole
    // similarity. Callers pass the scale of sim as f: with scale 0.5 a unit distance of 40 becomes
    // 20, whatever the angle and offset.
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
    // An unset belly button stays unset; mapping it would turn a placeholder position into a set
    // point.
    if (bb.set_flag)
        model->set_belly_button(sim * bb, true);
}

// "left" and "right" exchanged in a bone name: every "left" becomes
// "right" when the name has one, otherwise every "right" becomes "left".
void swap_sides(VString& name)
{
    // Only one replacement may run. Doing both in sequence would turn "left" into "right" and
    // straight back into "left".
    if (name.inq_contains("left"))
        name.replace("left", "right");
    else
        name.replace("right", "left");
}

void flip_params(BodyCurveParams& params)
{
    // The side flag and the bone name change together, both in a curve's own parameters and in the
    // positioner's copy, so the two records keep agreeing.
    params.left_of_bone = !params.left_of_bone;
    swap_sides(params.bone_name);
}

// The order of a set's curves after the mirror: the two curves of every
// pair change places. Empty for an odd count.
std::vector<int> pair_exchange(unsigned int n)
{
    if (n % 2 != 0)
        return {};
    std::vector<int> order(n);
    // Flipping the lowest bit pairs neighbours: 0 and 1 swap, 2 and 3 swap, so n = 4 gives 1, 0,
    // 3, 2. With an odd n the last index would point past the end, hence the refusal above.
    for (unsigned int i = 0; i < n; ++i)
        order[i] = static_cast<int>(i ^ 1u);
    return order;
}

// The Gaussian over positions in a new order: new position p is old
// position from[p]; mean entries, covariance rows and columns (or variances)
// move together.
VProbModelMVarGauss permuted_gaussian(const VProbModelMVarGauss& g, const std::vector<unsigned int>& from)
{
    // from must list each old position exactly once; its length sets the size of the result.
    const unsigned int n = static_cast<unsigned int>(from.size());
    VArray mean(n, 1u);
    for (unsigned int p = 0; p < n; ++p)
        *mean.inq_data_ptr(p, 0u) = g.inq_mean().inq_new(from[p], 0u);
    auto permute_square = [&](const VArray& a) {
        VArray out(n, n);
        // Rows and columns use the same order, which keeps the matrix symmetric and each variance
        // on the diagonal. With from = 2, 3, 0, 1 the entry (0, 2) comes from the old (2, 0).
        for (unsigned int r = 0; r < n; ++r)
            for (unsigned int c = 0; c < n; ++c)
                *out.inq_data_ptr(r, c) = a.inq_new(from[r], from[c]);
        return out;
    };
    const VArray& cov = g.inq_covariance();
    VProbModelMVarGauss out;
    if (cov.inq_is_empty()) {
        // Only the information is kept (set_info_log_det).
        out.set_mean(mean);
        // The log determinant is passed on unchanged, because reordering rows and columns alike
        // does not alter a determinant.
        out.set_info_log_det(permute_square(g.inq_information()), g.inq_log_det());
    } else if (cov.inq_no_rows() == n && cov.inq_no_cols() == n) {
        out.set(mean, permute_square(cov));
    } else if (cov.inq_no_rows() == n && cov.inq_no_cols() == 1u) {
        VArray var(n, 1u);
        for (unsigned int p = 0; p < n; ++p)
            *var.inq_data_ptr(p, 0u) = cov.inq_new(from[p], 0u);
        out.set(mean, var);
    } else {
        // A covariance of another shape, such as a single shared variance, is passed on as it is
        // and only the mean is reordered.
        out.set(mean, cov);
    }
    return out;
}

// The spline Gaussian with its curves in a new order (new curve i is old
// curve order[i]): the segment counts, the prior's blocks and the
// constraints move with their curves. A Gaussian without curves stays as
// it is; one whose curve count or dimension does not fit the order warns
// and stays as well.
VCubicSplineMultCurve1DGauss exchanged_curves(const VCubicSplineMultCurve1DGauss& g, const std::vector<int>& order)
{
    if (g.inq_no_curves() == 0)
        return g;
    const VProbModelMVarGauss& prior = g.inq_gaussian();
    // These checks protect the indexing below: order picks curves of g, and the positions derived
    // from them index the rows of the prior's one-column mean.
    if (g.inq_no_curves() != static_cast<int>(order.size()) ||
        static_cast<int>(prior.inq_no_dims()) != g.inq_no_spline_positions() ||
        prior.inq_mean().inq_no_cols() != 1u) {
        VWarn("flip_curve_set_x -- the positioner's Gaussian does not fit the curves; it is kept as it was\n");
        return g;
    }
    // Running sums of the position counts give each curve's first position in the prior. Curves of
    // 4 and 5 positions start at 0 and 4, with 9 as the end.
    std::vector<int> old_start(order.size() + 1, 0);
    for (size_t k = 0; k < order.size(); ++k)
        old_start[k + 1] = old_start[k] + g.inq_no_spline_positions(static_cast<int>(k));
    std::vector<int> counts;
    std::vector<unsigned int> from;
    // Builds the old position for each new one, keeping the order inside a curve. With starts 0
    // and 4 and the order 1, 0, from becomes 4 to 8 followed by 0 to 3. The constructor below
    // takes segment counts, not position counts, so both are collected.
    for (int k : order) {
        counts.push_back(g.inq_no_segments(k));
        for (int j = 0; j < g.inq_no_spline_positions(k); ++j)
            from.push_back(static_cast<unsigned int>(old_start[static_cast<size_t>(k)] + j));
    }
    VCubicSplineMultCurve1DGauss out(counts, permuted_gaussian(prior, from));
    // A different curve count shows that the new Gaussian was not built as asked, so the old one
    // is returned before any constraint is copied.
    if (out.inq_no_curves() != g.inq_no_curves()) {
        VWarn("flip_curve_set_x -- the positioner's Gaussian cannot be exchanged; it is kept as it was\n");
        return g;
    }
    // Constraints are not part of the prior and have to be carried over separately. In the example
    // above, one held at old position 5 moves to new position 1, and its offset is added to the
    // new index.
    for (unsigned int p = 0; p < from.size(); ++p)
        if (g.inq_constraint_set(from[p]))
            out.set_constraint(p + g.inq_constraint_offset(from[p]), g.inq_constraint(from[p]), 0, 0,
                               std::numeric_limits<double>::max());
    return out;
}

// The positioner follows its set's curves: parameters exchanged and
// mirrored, current and original spline Gaussians exchanged.
void exchange_positioner(BodyCurveSetPositioner* positioner, const std::vector<int>& order)
{
    if (positioner == nullptr)
        return;
    const int n = positioner->inq_no_curves();
    std::vector<BodyCurveParams> params;
    // All parameters are copied before any is written. At i = 1 the exchange needs the old entry
    // 0, which the step i = 0 has already overwritten.
    for (int i = 0; i < n; ++i)
        params.push_back(positioner->inq_params(i));
    if (n == static_cast<int>(order.size())) {
        for (int i = 0; i < n; ++i) {
            BodyCurveParams p = params[static_cast<size_t>(order[static_cast<size_t>(i)])];
            flip_params(p);
            positioner->set_params(i, p);
        }
    } else if (n != 0) {
        VWarn("flip_curve_set_x -- the positioner holds %d curves, the set %d; its parameters are only renamed\n", n,
              static_cast<int>(order.size()));
        for (int i = 0; i < n; ++i) {
            flip_params(params[static_cast<size_t>(i)]);
            positioner->set_params(i, params[static_cast<size_t>(i)]);
        }
    }
    // Both results are computed before the first set call, which replaces the current Gaussian
    // they are read from.
    const VCubicSplineMultCurve1DGauss current = exchanged_curves(positioner->inq_mult_curve_gauss(), order);
    const VCubicSplineMultCurve1DGauss original =
        exchanged_curves(positioner->inq_original_mult_curve_gauss(), order);
    // The original is stored by way of the current one: it is set as current, copied across, and
    // then the real current Gaussian is put back. Ending in another order would leave the original
    // in use as the current Gaussian.
    positioner->set_mult_curve_gauss(original);
    positioner->copy_gaussian_to_original();
    positioner->set_mult_curve_gauss(current);
}

// The face record after the mirror: the rectangle rebuilt from the
// mirrored forehead and chin (the rectangle mirrored when either is unset),
// the feature points mirrored, the yaw of the other sign.
void flip_face(BodyModel* model, int width)
{
    BodyModelFace* face = model->inq_face();
    if (face == nullptr)
        return;
    const BodySculpting::Skeleton* s = model->inq_skeleton();
    // Reads vertex positions that must already be mirrored, so the skeleton's flip has to come
    // before this call.
    if (s->inq_vertex_position(0).set_flag && s->inq_vertex_position(1).set_flag)
        face->set_face_rect_from_skeleton(s);
    else
        face->set_face_rect(face->inq_face_rect().inq_flip_x(width));
    VPoint2DVec points = face->inq_feature_points();
    points.flip_x(width);
    face->set_feature_points(points);
    face->set_face_yaw(-face->inq_face_yaw());
}

}  // namespace

void rescale_curve(BodyCurve* curve, double s)
{
    if (curve == nullptr || !scale_fits(s, "rescale_curve"))
        return;
    // Angle and offsets are zero, so this scales about the image origin: with s = 0.5 the point
    // (100, 60) goes to (50, 30).
    map_curve(curve, VTransform2DSim(0.0, s, 0.0, 0.0), s);
}

void transform_curve(BodyCurve* curve, VTransform2DSim sim)
{
    if (curve == nullptr || !similarity_fits(sim, "transform_curve"))
        return;
    // Rotation and offset leave lengths alone, so the distance is multiplied by the scale only.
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
    // Calls the helper instead of rescale_curve_set, as s has been checked already. Curves,
    // skeleton, belly button and face must all get the same factor, or the curves would no longer
    // fit their bones.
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

// Mirrors one curve without touching its bone or its place in the set. The bone is expected to be
// mirrored beforehand, as flip_body_model_x does, because the curve is attached to it again here.
void flip_curve_x(BodyCurve* curve, int width)
{
    if (curve == nullptr)
        return;
    curve->spline.flip_x(width);
    curve->constrained_points.flip_x(width);
    // The cached frames belong to the unmirrored bone.
    curve->set_bone(curve->inq_bone());
    flip_params(curve->params);
}

void flip_curve_set_x(BodyCurveSet* set, int width)
{
    if (set == nullptr)
        return;
    const std::vector<BodyCurve*> curves = set->inq_curves();
    const std::vector<int> order = pair_exchange(static_cast<unsigned int>(curves.size()));
    // An odd count yields an empty order and is refused before anything changes. An empty set also
    // yields an empty order, but the sizes then agree and it passes through.
    if (order.size() != curves.size()) {
        VWarn("flip_curve_set_x -- a set of %d curves has no pairs to exchange; it is not mirrored\n",
              static_cast<int>(curves.size()));
        return;
    }
    std::vector<BodyCurve*> exchanged;
    exchanged.reserve(curves.size());
    for (int k : order)
        exchanged.push_back(curves[static_cast<size_t>(k)]);
    // The same curve objects go back in a new order. If a pair holds a left-of-bone curve and then
    // a right one, slot 0 receives the old right curve, whose flag is flipped below, so slot 0
    // still holds a left-of-bone curve.
    set->set_curves(exchanged);
    exchange_positioner(set->inq_curve_positioner(), order);
    for (BodyCurve* c : exchanged)
        flip_curve_x(c, width);
}

// Mirroring changes no depths, so each place in the order is kept and only the bone in it is
// replaced by its counterpart from the other side.
void flip_priorities_x(BodyModel* model)
{
    if (model == nullptr)
        return;
    const VArrayInt flipped = BodySculpting::SkeletonInitialiser::inq_flipped_bone_order();
    const int n = static_cast<int>(flipped.inq_no_rows());
    // A local copy, so the order being read does not depend on the model when the new priorities
    // are set.
    const VPriority priorities = model->inq_bone_priorities();
    const std::vector<int>& order = priorities.inq_order();
    std::vector<double> mirrored;
    mirrored.reserve(order.size());
    for (int b : order) {
        // The model is written only after the whole list has passed, so a bad index cannot leave a
        // half-mirrored order.
        if (b < 0 || b >= n) {
            VWarn("flip_priorities_x -- the bone order holds %d, which is no bone; it is kept as it was\n", b);
            return;
        }
        mirrored.push_back(flipped.inq(static_cast<unsigned int>(b)));
    }
    model->set_bone_priorities(mirrored.empty() ? VPriority()
                                                : VPriority(VArray(mirrored.data(), static_cast<unsigned int>(mirrored.size()))));
}

void flip_body_model_x(BodyModel* model, int width)
{
    if (model == nullptr)
        return;
    // This and the next two checks come before the first change, so a refused person is left
    // entirely as it was.
    if (!BodyModel::inq_is_standard_skeleton(*model->inq_skeleton())) {
        VWarn("flip_body_model_x -- only a person with the standard skeleton can be mirrored\n");
        return;
    }
    const VArrayInt set_order = BodySculpting::BodyCurveSetInitialiser::inq_flipped_curve_set_order();
    const std::vector<BodyCurveSet*> sets = model->inq_curve_sets();
    // A person without curve sets is accepted; then only the skeleton, belly button, priorities
    // and face are mirrored.
    if (!sets.empty() && sets.size() != set_order.inq_no_rows()) {
        VWarn("flip_body_model_x -- a person of %d curve sets cannot be mirrored\n", static_cast<int>(sets.size()));
        return;
    }
    // flip_curve_set_x would refuse such a set too, but only after the skeleton had been mirrored,
    // leaving that set on the wrong side.
    for (const BodyCurveSet* set : sets)
        if (set->inq_no_curves() % 2 != 0) {
            VWarn("flip_body_model_x -- a curve set of %d curves cannot be mirrored\n",
                  static_cast<int>(set->inq_no_curves()));
            return;
        }
    // Must come first: the curves are attached again to their bones, and the face rectangle is
    // rebuilt from the skeleton's vertices.
    model->inq_skeleton()->flip_x(width);
    for (BodyCurveSet* set : sets)
        flip_curve_set_x(set, width);
    if (!sets.empty()) {
        std::vector<int> order;
        for (unsigned int i = 0; i < set_order.inq_no_rows(); ++i)
            order.push_back(set_order.inq(i));
        // Exchanging curves inside a set is not enough; the sets themselves also move to the index
        // of the opposite limb.
        model->reorder_curve_sets(order);
    }
    // Runs after the reordering, when every set has reached its final index.
    model->update_edge_pointers();
    const VPoint2D& bb = model->inq_belly_button();
    if (bb.set_flag)
        model->set_belly_button(bb.inq_flip_x(width), true);
    flip_priorities_x(model);
    flip_face(model, width);
}

namespace BodySculpting {

void BodyModelsTransform::rescale(BodyModels* models, double s)
{
    // Checking the scale here gives one warning for the whole collection instead of one per
    // person.
    if (models == nullptr || !scale_fits(s, "BodyModelsTransform::rescale"))
        return;
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
        rescale_body_model(models->inq_body_model(i), s);
}

void BodyModelsTransform::rescale(BodyModel* model, double s)
{
    rescale_body_model(model, s);
}

// The given person stays unchanged and the caller owns the returned copy. With an unfit scale the
// copy is still returned, unscaled, after the warning; only a null person gives null.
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

void BodyModelsTransform::flip_x(BodyModels* models, int width)
{
    if (models == nullptr)
        return;
    // Each person is handled independently: one that is refused with a warning stays unmirrored
    // while the others are still mirrored.
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
        flip_body_model_x(models->inq_body_model(i), width);
}

void BodyModelsTransform::flip_x(BodyModel* model, int width)
{
    flip_body_model_x(model, width);
}

}  // namespace BodySculpting

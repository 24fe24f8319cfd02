/*
 * Turns clicks in the image into new curve shapes. One Gaussian covers the spline positions of all
 * curves in the set, laid end to end, so the parameters, the curves and the Gaussian must agree on
 * the segment counts. An ordinary click freezes the other clicked curves, rebuilds the constraints
 * from the points stored on the curves, adds its own and redraws through update_curve_set. A click
 * with a positive sigma bends the mean locally instead. Methods that change only the Gaussian
 * leave the drawn curves as they were until update_curve_set runs.
 */
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Processing/VEdgeMapBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Copies the elements in storage order into an n x 1 array, whatever the shape of the source,
// which is the form used here for a mean.
VArray column(const VArray& a)
{
    VArray c(a.inq_no_elements(), 1);
    std::copy(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements(), c.inq_data_ptr());
    return c;
}

void print_mean(const char* title, const VProbModelMVarGauss& g)
{
    std::string line = std::string(title) + ":";
    const VArray& m = g.inq_mean();
    for (unsigned int i = 0; i < m.inq_no_elements(); ++i)
        line += " " + std::to_string(m.inq_data_ptr()[i]);
    VPrint("%s\n", line.c_str());
}

}  // namespace

// --- Construction -------------------------------------------------------------------

BodyCurveSetPositioner::BodyCurveSetPositioner(BodyCurveSet* set) : curve_set(set) {}

// Copies the Gaussians and parameters but makes no curves in the new set; the caller must see that
// it holds matching ones. A null other leaves the positioner without parameters.
BodyCurveSetPositioner::BodyCurveSetPositioner(BodyCurveSet* set, const BodyCurveSetPositioner* other)
    : curve_set(set)
{
    if (other == nullptr)
        return;
    spline_gauss = other->spline_gauss;
    original_spline_gauss = other->original_spline_gauss;
    curve_params = other->curve_params;
}

// Takes over neither Gaussians nor parameters. A positioner is tied to one curve set, so a copy
// has to go through the constructor above, which names the new set.
BodyCurveSetPositioner::BodyCurveSetPositioner(const BodyCurveSetPositioner&)
{
    VWarn("Copy constructor should never be called\n");
}

BodyCurveSetPositioner& BodyCurveSetPositioner::operator=(const BodyCurveSetPositioner&)
{
    VWarn("Equality operator should never be triggered\n");
    return *this;
}

// original_spline_gauss and the curves in the set are left alone.
void BodyCurveSetPositioner::clear()
{
    spline_gauss = VCubicSplineMultCurve1DGauss();
    curve_params.clear();
}

// --- Curve parameters ------------------------------------------------------------------

bool BodyCurveSetPositioner::add_curve(SkeletonEdge* bone, const BodyCurveParams& params)
{
    if (curve_set == nullptr) {
        VWarn("BodyCurveSetPositioner::add_curve -- no curve set\n");
        return false;
    }
    // Parameters and curve are appended together, so that index i means the same curve in both
    // lists.
    curve_params.push_back(params);
    curve_set->add_curve(bone, params);
    return true;
}

BodyCurveParams BodyCurveSetPositioner::inq_params(int i) const
{
    if (i < 0 || i >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::inq_params -- out of range\n");
        return BodyCurveParams();
    }
    return curve_params[static_cast<size_t>(i)];
}

void BodyCurveSetPositioner::set_params(int i, const BodyCurveParams& params)
{
    if (i < 0 || i >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::set_params -- out of range\n");
        return;
    }
    // Only the parameters change. A different no_splines shifts the start of every later curve,
    // and layout_matches then fails until the curve and the Gaussian have the same count.
    curve_params[static_cast<size_t>(i)] = params;
}

int BodyCurveSetPositioner::inq_no_splines(int i) const
{
    if (i < 0 || i >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::inq_no_splines -- index out of range\n");
        return 0;
    }
    return curve_params[static_cast<size_t>(i)].no_splines;
}

int BodyCurveSetPositioner::inq_no_spline_positions(int i) const
{
    if (i < 0 || i >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::inq_no_spline_positions -- index out of range\n");
        return 0;
    }
    // A curve of n segments has n + 1 knots, numbered 0 to n.
    return curve_params[static_cast<size_t>(i)].no_splines + 1;
}

// Start of curve i in the joint vector. With two curves of 25 segments it gives 0, 26 and, for i =
// 2, 52. The index is clamped rather than refused, so passing the number of curves gives the total
// length.
int BodyCurveSetPositioner::inq_no_spline_positions_before(int i) const
{
    const int last = std::min(std::max(i, 0), inq_no_curves());
    int start = 0;
    for (int k = 0; k < last; ++k)
        start += curve_params[static_cast<size_t>(k)].no_splines + 1;
    return start;
}

// --- Gaussians ----------------------------------------------------------------------

void BodyCurveSetPositioner::set_gaussian(const VProbModelMVarGauss& gauss)
{
    std::vector<int> counts;
    for (int i = 0; i < inq_no_curves(); ++i)
        counts.push_back(inq_no_splines(i));
    // The segment counts are handed over only while there is no Gaussian yet. A later call
    // replaces the Gaussian within the layout already set.
    if (spline_gauss.inq_gaussian().inq_no_dims() > 0)
        spline_gauss.set_gaussian(gauss);
    else
        spline_gauss.initialise(counts, gauss);
}

// Returns the curve's part of the mean, not its values under the present constraints. Any failure
// warns and gives an empty array.
VArray BodyCurveSetPositioner::inq_gaussian_mean(int i) const
{
    const VArray& mean = spline_gauss.inq_gaussian().inq_mean();
    if (i < 0 || i >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::inq_gaussian_mean -- index out of range\n");
        return VArray();
    }
    const int start = inq_no_spline_positions_before(i);
    const int k = inq_no_spline_positions(i);
    if (static_cast<int>(mean.inq_no_elements()) < start + k) {
        VWarn("BodyCurveSetPositioner::inq_gaussian_mean -- the Gaussian does not cover curve %d\n", i);
        return VArray();
    }
    VArray part(static_cast<unsigned int>(k), 1);
    std::copy(mean.inq_data_ptr() + start, mean.inq_data_ptr() + start + k, part.inq_data_ptr());
    return part;
}

// This and the next overload change the Gaussian only; the caller redraws with update_curve_set
// and should look at the result, since a mean can be refused.
bool BodyCurveSetPositioner::set_mean(const VArray& mean)
{
    return spline_gauss.set_mean(mean);
}

bool BodyCurveSetPositioner::set_mean(const VArray& mean, int first, int count)
{
    return spline_gauss.set_mean(mean, first, count);
}

// The original Gaussian that reset_curves goes back to is not replaced here.
void BodyCurveSetPositioner::set_mult_curve_gauss(const VCubicSplineMultCurve1DGauss& gauss)
{
    spline_gauss = gauss;
    mark_out_of_date();
}

// Writes the mean back unchanged, only for the effect set_mean has on the state of spline_gauss.
// The mean is copied first so that the argument does not refer into the object being changed.
void BodyCurveSetPositioner::mark_out_of_date()
{
    if (spline_gauss.inq_gaussian().inq_no_dims() > 0) {
        const VArray mean = spline_gauss.inq_gaussian().inq_mean();
        spline_gauss.set_mean(mean);
    }
}

// Compares the number of curves in the parameters, the set and the Gaussian, then the segment
// count of each curve. Code that indexes the joint vector by these counts relies on it. The number
// of curves has to be compared first, because the loop uses one index for all three.
bool BodyCurveSetPositioner::layout_matches() const
{
    if (curve_set == nullptr || spline_gauss.inq_no_curves() != inq_no_curves()
        || static_cast<int>(curve_set->inq_no_curves()) != inq_no_curves())
        return false;
    for (int i = 0; i < inq_no_curves(); ++i)
        if (spline_gauss.inq_no_segments(i) != inq_no_splines(i)
            || curve_set->inq_curve(static_cast<unsigned int>(i))->params.no_splines != inq_no_splines(i))
            return false;
    return true;
}

// --- Clicks -------------------------------------------------------------------------

BodyCurve* BodyCurveSetPositioner::edited_curve(int index) const
{
    BodyCurve* curve = nullptr;
    // The index has to exist in the set and in the parameters, as callers use it for both.
    if (curve_set != nullptr && index >= 0 && index < static_cast<int>(curve_set->inq_no_curves())
        && index < inq_no_curves())
        curve = curve_set->inq_curve(static_cast<unsigned int>(index));
    if (curve == nullptr)
        VWarn("BodyCurveSetPositioner::set_image_point -- edited curve %d is NULL\n", index);
    return curve;
}

// Compares addresses, so a copy of a curve is not found. Gives -1 for a null or foreign curve.
int BodyCurveSetPositioner::curve_index_in_set(const BodyCurve* curve) const
{
    if (curve_set == nullptr || curve == nullptr)
        return -1;
    for (unsigned int i = 0; i < curve_set->inq_no_curves(); ++i)
        if (curve_set->inq_curve(i) == curve)
            return static_cast<int>(i);
    return -1;
}

// Gives the click as x, in segments along the curve from 0 to no_splines, and y, the distance from
// the bone. The outputs are written only when it returns true.
bool BodyCurveSetPositioner::click_coordinates(const VPoint2D& p, int index, const VEdgeMapBase* edges,
                                               BodyCurve** curve, double* x, double* y) const
{
    if (!p.inq_is_set())
        return false;
    BodyCurve* c = edited_curve(index);
    if (c == nullptr)
        return false;
    if (!layout_matches()) {
        VWarn("BodyCurveSetPositioner::set_image_point -- the Gaussian does not fit the curves\n");
        return false;
    }
    const VPoint2D uv = c->inq_bone_coords(p);
    // This must come before the clamps below, since std::min and std::max do not reliably remove a
    // NaN.
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) {
        VWarn("BodyCurveSetPositioner::set_image_point -- the point has no bone coordinates on curve %d\n", index);
        return false;
    }
    double u = uv.x;
    // A point just short of a knot is moved onto it: 4.995 becomes 5. Otherwise floor would file
    // it under knot 4 with an offset of almost a whole segment.
    if (std::ceil(u) - u < 0.01)
        u = std::ceil(u);
    const BodyCurveParams& params = curve_params[static_cast<size_t>(index)];
    // A click past an end counts as one at the end: on 15 segments 16.2 becomes 15. Likewise, a
    // click across the bone gets distance 0, and one too far out gets max_dist.
    u = std::min(std::max(u, 0.0), static_cast<double>(params.no_splines));
    const double v = std::min(std::max(uv.y, 0.0), params.max_dist);
    // Refused without a warning, because the curve already lies well on an edge near the click.
    if (edges != nullptr && check_on_edge(edges, c, p, VPoint2D(u, v)))
        return false;
    *curve = c;
    *x = u;
    *y = v;
    return true;
}

bool BodyCurveSetPositioner::set_image_point(const VPoint2D& p, int curve_index, int clear_radius,
                                             int slope_radius, const VEdgeMapBase* edges)
{
    BodyCurve* curve = nullptr;
    double x = 0.0;
    double y = 0.0;
    if (!click_coordinates(p, curve_index, edges, &curve, &x, &y))
        return false;
    // The order matters. Freezing reads the current values of the other curves, so it comes before
    // initialise, which clears the constraints and rebuilds them from the stored points. The new
    // constraint goes in last, or initialise would wipe it out.
    update_independence_structure(static_cast<unsigned int>(curve_index));
    initialise(1, false);
    // The factor is 0.02, so positions averaging 0.5 give a threshold of 0.01.
    const double threshold = spline_gauss.inq_gaussian().inq_mean().inq_mean_all() * 0.3 / 15.0;
    spline_gauss.set_constraint(inq_no_spline_positions_before(curve_index) + x, y, clear_radius, slope_radius,
                                threshold);
    // Besides redrawing, this stores the new point on the curve, where the next click's initialise
    // will look for it.
    update_curve_set();
    return true;
}

bool BodyCurveSetPositioner::set_image_point(const VPoint2D& p, const BodyCurve* curve, int clear_radius,
                                             int slope_radius, const VEdgeMapBase* edges, double sigma)
{
    const int index = curve_index_in_set(curve);
    if (index < 0) {
        VWarn("BodyCurveSetPositioner::set_image_point -- cannot find curve index\n");
        return false;
    }
    // A positive sigma chooses the local edit, which takes no notice of the two radii.
    if (sigma > 0)
        return set_image_point_local(p, index, edges, sigma);
    return set_image_point(p, index, clear_radius, slope_radius, edges);
}

bool BodyCurveSetPositioner::set_image_point_local(const VPoint2D& p, int curve_index, const VEdgeMapBase* edges,
                                                   double sigma)
{
    BodyCurve* curve = nullptr;
    double x = 0.0;
    double y = 0.0;
    if (!click_coordinates(p, curve_index, edges, &curve, &x, &y))
        return false;
    const double length = curve->inq_bone() != nullptr ? curve->inq_bone()->inq_length() : 0.0;
    // Written as negated comparisons so that a NaN length or sigma is refused too. This comes
    // before the Gaussian is touched, so a refused click changes nothing.
    if (!(length > 0.0) || !(sigma > 0.0) || !std::isfinite(sigma)) {
        VWarn("BodyCurveSetPositioner::set_image_point_local -- curve %d has no bone length to edit along\n",
              curve_index);
        return false;
    }
    spline_gauss.set_constraints_to_mean();
    const int s = inq_no_spline_positions_before(curve_index);
    const int k = inq_no_spline_positions(curve_index);
    VArray m = column(spline_gauss.inq_curve_values_regular(false));
    // The shift is measured from the curve as it now runs at x, so a click exactly on the curve
    // moves nothing.
    const double y0 = spline_gauss.inq_spline_curve(static_cast<unsigned int>(curve_index)).inq_position(x);
    const double delta = y - y0;
    // Width of the bell in knots. Sigma 20 on a bone of length 100 gives w = 2, so a knot two
    // places from the click moves by exp(-0.5), about 0.61, of delta.
    const double w = sigma * 10.0 / length;
    double* mv = m.inq_data_ptr();
    for (int i = s; i < s + k; ++i) {
        const double d = i - (x + s);
        mv[i] += std::exp(-d * d / (2.0 * w * w)) * delta;
    }
    // x was clamped to no_splines, which is k - 1, so j is a valid knot even for a click at the
    // very end.
    const int j = static_cast<int>(std::floor(x));
    mv[s + j] = y;
    VArray values(1, static_cast<unsigned int>(k));
    VArray offsets = VArray::zeros_array(1, static_cast<unsigned int>(k));
    std::copy(mv + s, mv + s + k, values.inq_data_ptr());
    // For x = 4.3 knot 4 holds y and is shifted by 0.3, which makes the curve pass through the
    // click itself. A remainder below 0.01 counts as being on the knot.
    if (x - j >= 0.01)
        offsets.inq_data_ptr()[j] = x - j;
    // The values now belong to a shifted knot, while the mean has no such offsets, so the curve is
    // fitted and its positions are read back.
    const VArray fitted = VCubicSplineCurve1D(values, offsets, false).inq_positions();
    // Returns before the mean is replaced and before any curve is redrawn.
    if (fitted.inq_no_elements() != static_cast<unsigned int>(k)) {
        VWarn("BodyCurveSetPositioner::set_image_point_local -- the curve cannot be refitted\n");
        return false;
    }
    std::copy(fitted.inq_data_ptr(), fitted.inq_data_ptr() + k, mv + s);
    set_mean(m);
    spline_gauss.set_constraints_to_mean();
    update_curve_set();
    return true;
}

// True means the click should be ignored. The curve's own edge strength must exceed 50 and beat
// the strength at the click, and the click must be near: with a mean distance of 40 pixels, less
// than 2 pixels away. Both strengths are measured along the same direction from the bone, so they
// can be compared.
bool BodyCurveSetPositioner::check_on_edge(const VEdgeMapBase* edges, BodyCurve* curve,
                                           const VPoint2D& image_point, const VPoint2D& bone_point) const
{
    // Without segments there is no drawn curve to compare the click with.
    if (edges == nullptr || curve == nullptr || curve->spline.inq_no_segments() == 0)
        return false;
    BodyCurve* c = curve;
    const VPoint2D p = c->inq_curve_posn_in_image(bone_point.x);
    const VPoint2D n = c->inq_vec_from_bone(bone_point.x);
    const double s1 = edges->inq_edge_strength(p, n);
    if (!(s1 > 50.0))
        return false;
    const double s2 = edges->inq_edge_strength(image_point, n);
    const double d = std::hypot(p.x - image_point.x, p.y - image_point.y);
    return d < 0.05 * c->inq_mean_distance_param_in_pixels() && s1 > s2;
}

// --- Constraint lists ------------------------------------------------------------------

void BodyCurveSetPositioner::set_constraints(const std::vector<VPoint2DVec>& points)
{
    spline_gauss.clear_constraints();
    if (curve_set != nullptr) {
        for (unsigned int i = 0; i < curve_set->inq_no_curves(); ++i) {
            curve_set->inq_curve(i)->reset_constraints();
            if (i >= points.size())
                continue;
            // Every point takes the whole click path, so one that is unset or has no bone
            // coordinates is passed over. No edge map is given, so none is dropped for lying near
            // an edge.
            for (unsigned int k = 0; k < points[i].inq_no_points(); ++k)
                set_image_point(points[i][k], static_cast<int>(i), 1, 2, nullptr);
        }
    }
    mark_out_of_date();
}

bool BodyCurveSetPositioner::remove_image_point(const VPoint2D& p, const BodyCurve* curve)
{
    const int index = curve_index_in_set(curve);
    if (index < 0 || index >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::remove_image_point -- cannot find curve index\n");
        return false;
    }
    double x = curve_set->inq_curve(static_cast<unsigned int>(index))->inq_bone_coords(p).x;
    if (!std::isfinite(x))
        x = 0.0;
    const int n = inq_no_splines(index);
    x = std::min(std::max(x, 0.0), static_cast<double>(n));
    // A constraint is kept at the knot below it: x = 4.3 on a curve starting at 26 is looked up at
    // position 30.
    int position = inq_no_spline_positions_before(index) + static_cast<int>(std::floor(x));
    // A constraint at the curve's end lives on the position before it.
    if (static_cast<int>(std::floor(x)) == n && n > 0
        && spline_gauss.inq_constraint_set(static_cast<unsigned int>(position - 1))
        && spline_gauss.inq_constraint_offset(static_cast<unsigned int>(position - 1)) == 1.0)
        --position;
    if (spline_gauss.inq_constraint_set(static_cast<unsigned int>(position)))
        spline_gauss.clear_constraint(static_cast<unsigned int>(position));
    // Rewrites the stored points from the constraints that remain. Without this the next
    // initialise would bring the removed one back.
    update_curve_set();
    return true;
}

void BodyCurveSetPositioner::clear_constraints()
{
    // The points stored on the curves stay until update_curve_set runs; an initialise before that
    // would restore the constraints from them.
    spline_gauss.clear_constraints();
}

void BodyCurveSetPositioner::clear_constraints(int curve_index, int from, int to)
{
    if (curve_index < 0 || curve_index >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::clear_constraints -- index out of range\n");
        return;
    }
    const int n = inq_no_splines(curve_index);
    const int s = inq_no_spline_positions_before(curve_index);
    // Both ends are included and cut to 0..n, so a range with from above to clears nothing.
    for (int i = std::max(from, 0); i <= std::min(to, n); ++i)
        if (spline_gauss.inq_constraint_set(static_cast<unsigned int>(s + i)))
            spline_gauss.clear_constraint(static_cast<unsigned int>(s + i));
    update_curve_set();
}

void BodyCurveSetPositioner::set_constraints_to_mean()
{
    spline_gauss.set_constraints_to_mean();
}

int BodyCurveSetPositioner::inq_no_constraints() const
{
    return static_cast<int>(spline_gauss.inq_constraint_positions().size());
}

VPoint2DVec BodyCurveSetPositioner::inq_constraints_bone_coords() const
{
    return spline_gauss.inq_constraints_2D();
}

// The range includes both ends. An unknown curve gives false without a warning.
bool BodyCurveSetPositioner::inq_constraint_exists(int curve_index, int from, int to) const
{
    if (curve_index < 0 || curve_index >= inq_no_curves())
        return false;
    const int n = inq_no_splines(curve_index);
    const int s = inq_no_spline_positions_before(curve_index);
    for (int i = std::max(from, 0); i <= std::min(to, n); ++i)
        if (spline_gauss.inq_constraint_set(static_cast<unsigned int>(s + i)))
            return true;
    return false;
}

// A constraint at knot 4 with offset 0.3 gives 4.3. When there is none the result is from itself,
// so a caller who must tell the two cases apart needs inq_constraint_exists.
double BodyCurveSetPositioner::inq_first_constraint(int curve_index, int from, int to) const
{
    if (curve_index < 0 || curve_index >= inq_no_curves())
        return from;
    const int n = inq_no_splines(curve_index);
    const int s = inq_no_spline_positions_before(curve_index);
    for (int i = std::max(from, 0); i <= std::min(to, n); ++i)
        if (spline_gauss.inq_constraint_set(static_cast<unsigned int>(s + i)))
            return i + spline_gauss.inq_constraint_offset(static_cast<unsigned int>(s + i));
    return from;
}

// Rebuilds all constraints from the image points stored on the curves. The points are turned into
// bone coordinates afresh, so after a bone has moved the same image point gives a new position and
// distance. The curves are not redrawn. With round set, a point at 4.6 constrains knot 5.
void BodyCurveSetPositioner::initialise(int clear_radius, bool round)
{
    if (spline_gauss.inq_gaussian().inq_no_dims() == 0 || curve_set == nullptr)
        return;
    spline_gauss.clear_constraints();
    const unsigned int no_curves = std::min(curve_set->inq_no_curves(), static_cast<unsigned int>(inq_no_curves()));
    for (unsigned int i = 0; i < no_curves; ++i) {
        BodyCurve* curve = curve_set->inq_curve(i);
        const int start = inq_no_spline_positions_before(static_cast<int>(i));
        const VPoint2DVec points = curve->constrained_points;
        for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
            const VPoint2D uv = curve->inq_bone_coords(points[k]);
            const double x = round ? std::round(uv.x) : uv.x;
            spline_gauss.set_constraint(start + x, uv.y, clear_radius, 0, std::numeric_limits<double>::max());
        }
    }
}

// --- Independence --------------------------------------------------------------------

void BodyCurveSetPositioner::freeze_curves(const std::vector<bool>& frozen)
{
    if (std::find(frozen.begin(), frozen.end(), true) == frozen.end())
        return;
    const VProbModelMVarGauss& prior = spline_gauss.inq_gaussian();
    const int dims = static_cast<int>(prior.inq_no_dims());
    // The covariance is indexed below as a dims x dims block, so the Gaussian must cover exactly
    // the positions of the curves.
    if (dims == 0 || dims != inq_no_spline_positions_before(inq_no_curves()))
        return;
    // These are the values under the present constraints. They become the mean of the frozen
    // curves, which so keep their shape once the constraints are gone.
    const VArray values = spline_gauss.inq_curve_values_regular(false);
    if (static_cast<int>(values.inq_no_elements()) != dims)
        return;
    VArray mean = column(prior.inq_mean());
    VArray cov = prior.inq_full_covariance();
    double* c = cov.inq_data_ptr();
    for (int i = 0; i < inq_no_curves(); ++i) {
        // The caller must supply one flag for each curve.
        if (!frozen[static_cast<size_t>(i)])
            continue;
        const int s = inq_no_spline_positions_before(i);
        const int e = s + inq_no_spline_positions(i);
        for (int a = s; a < e; ++a) {
            mean.inq_data_ptr()[a] = values.inq_data_ptr()[a];
            for (int b = 0; b < dims; ++b) {
                if (b >= s && b < e)
                    continue;
                // Both mirrored elements are cleared to keep the covariance symmetric. With two
                // curves of 26 positions, freezing the second clears rows 26 to 51 in columns 0 to
                // 25, and the reverse. The curve's own block stays, so it can still be edited.
                c[static_cast<size_t>(a) * dims + b] = 0.0;
                c[static_cast<size_t>(b) * dims + a] = 0.0;
            }
        }
    }
    spline_gauss.set_gaussian(VProbModelMVarGauss(mean, cov));
}

void BodyCurveSetPositioner::update_independence_structure(unsigned int curve_index)
{
    if (curve_set == nullptr)
        return;
    std::vector<bool> frozen(static_cast<size_t>(inq_no_curves()), false);
    // Other curves that hold clicked points are cut loose, so this click cannot move them. Those
    // without points stay correlated and follow the edited curve.
    for (int i = 0; i < inq_no_curves() && i < static_cast<int>(curve_set->inq_no_curves()); ++i)
        frozen[static_cast<size_t>(i)] = static_cast<unsigned int>(i) != curve_index
                                         && curve_set->inq_curve(static_cast<unsigned int>(i))
                                                    ->constrained_points.inq_no_points()
                                                > 0;
    freeze_curves(frozen);
}

void BodyCurveSetPositioner::make_curves_independent()
{
    // With every curve frozen the covariance becomes block-diagonal and the mean takes the current
    // shape.
    freeze_curves(std::vector<bool>(static_cast<size_t>(inq_no_curves()), true));
}

void BodyCurveSetPositioner::incorporate_curve_constraints()
{
    if (spline_gauss.inq_gaussian().inq_no_dims() == 0)
        return;
    // Must be read before the constraints are cleared, because the shape they produce is what
    // becomes the new mean.
    const VArray values = spline_gauss.inq_curve_values_regular(false);
    spline_gauss.clear_constraints();
    if (!spline_gauss.set_mean(column(values)))
        mark_out_of_date();
}

// --- Curves ------------------------------------------------------------------------

void BodyCurveSetPositioner::update_curve_set()
{
    if (spline_gauss.inq_gaussian().inq_no_dims() == 0 || curve_set == nullptr)
        return;
    if (!layout_matches()) {
        VWarn("BodyCurveSetPositioner::update_curve_set -- the Gaussian does not fit the curves\n");
        return;
    }
    const VArray values = spline_gauss.inq_curve_values();
    const VArray coords = spline_gauss.inq_curve_coords();
    const int total = inq_no_spline_positions_before(inq_no_curves());
    // The loops below read both arrays through raw pointers up to this total.
    if (static_cast<int>(coords.inq_no_elements()) != total || static_cast<int>(values.inq_no_elements()) != total)
        return;
    const double* cf = coords.inq_data_ptr();
    const double* vf = values.inq_data_ptr();
    for (int i = 0; i < inq_no_curves(); ++i) {
        BodyCurve* curve = curve_set->inq_curve(static_cast<unsigned int>(i));
        const int s = inq_no_spline_positions_before(i);
        const int n = inq_no_splines(i);
        std::vector<VPoint2D> points;
        VArray offsets(1, static_cast<unsigned int>(n + 1));
        VPoint2DVec constrained;
        for (int f = s; f <= s + n; ++f) {
            // Coordinates count along the joint vector, so the curve's start is taken off: 30.3 on
            // a curve starting at 26 is 4.3 along its bone. Its offset below is the fraction, 0.3.
            const VPoint2D image = curve->inq_image_coords(VPoint2D(cf[f] - s, vf[f]));
            points.push_back(image);
            offsets.inq_data_ptr()[f - s] = cf[f] - std::floor(cf[f]);
            if (!spline_gauss.inq_constraint_set(static_cast<unsigned int>(f)))
                continue;
            // An offset of 1.0 means the constraint really sits on the next knot, so the point is
            // taken from there. The last knot of a curve has no next one, since f + 1 would belong
            // to the following curve.
            if (spline_gauss.inq_constraint_offset(static_cast<unsigned int>(f)) != 1.0 || f == s + n)
                constrained.push_back(image);
            else
                constrained.push_back(curve->inq_image_coords(VPoint2D(f - s + 1, vf[f + 1])));
        }
        curve->spline = VCubicSplineCurve2D(points, offsets, false);
        // Replaces the whole list, so the stored points always mirror the constraints of the
        // Gaussian just drawn.
        curve->constrained_points = constrained;
    }
}

void BodyCurveSetPositioner::reset_curves()
{
    spline_gauss.clear_constraints();
    print_mean("New Gauss Mean", spline_gauss.inq_gaussian());
    spline_gauss = original_spline_gauss;
    print_mean("Orig Gauss Mean", spline_gauss.inq_gaussian());
    // If the original has no dimensions, this returns at once and the curves keep their last
    // shape.
    update_curve_set();
}

void BodyCurveSetPositioner::reset_curve(const BodyCurve* curve)
{
    const int index = curve_index_in_set(curve);
    if (index < 0 || index >= inq_no_curves()) {
        VWarn("BodyCurveSetPositioner::reset_curve -- cannot find curve index\n");
        return;
    }
    const VArray& original = original_spline_gauss.inq_gaussian().inq_mean();
    // Positions are worked out for the current layout, so the original mean must have the same
    // length. The curves are not redrawn here; that is left to a later update_curve_set.
    if (original.inq_no_elements() != spline_gauss.inq_gaussian().inq_mean().inq_no_elements()) {
        VWarn("BodyCurveSetPositioner::reset_curve -- the original Gaussian does not fit the current one\n");
        return;
    }
    spline_gauss.set_mean(original, inq_no_spline_positions_before(index), inq_no_splines(index));
}

}  // namespace BodySculpting

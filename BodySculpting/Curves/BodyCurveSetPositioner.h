// BodyCurveSetPositioner: the shape of all curves of one curve set as a joint
// Gaussian over their knot values, the distances of the knots from their
// bones in each curve's bone coordinates. It derives every curve's plane
// spline from that Gaussian and turns clicks on a curve into constraints that
// condition it (markup and shape section) or into local edits of its mean
// (shape tools).
//
// Positions: curve i has no_splines_i + 1 positions; the curves' positions
// follow each other in curve order, so curve i starts at the sum of
// (no_splines_k + 1) over the curves before it. A real coordinate t names the
// point at fraction t - floor(t) along the segment that starts at position
// floor(t).
//
// It keeps the current spline Gaussian (prior, per-position constraints,
// fitted splines), the original one to which a reset returns, and a copy of
// each curve's parameters. Every caller passes clearing radius 1, slope
// radius 2 and no edge map to the click forms.
//
// The curve set owns its positioner; copies are made only together with the
// set (the two-argument constructor). Used from one thread at a time.
#pragma once

#include "BodySculpting/Curves/BodyCurveParams.h"
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <vector>

namespace HLXVisionLib {
class VArray;
class VEdgeMapBase;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurve;
class BodyCurveSet;
class SkeletonEdge;

class BodyCurveSetPositioner
{
public:
    // Empty Gaussians and no curve parameters.
    explicit BodyCurveSetPositioner(BodyCurveSet* set);
    // Both spline Gaussians and the curve parameters of other, belonging to
    // set; an empty positioner for set when other is null.
    BodyCurveSetPositioner(BodyCurveSet* set, const BodyCurveSetPositioner* other);
    // Not for use: a positioner belongs to one set. The copy reports that it
    // was made and is empty with no set; assignment reports and leaves the
    // target as it was.
    BodyCurveSetPositioner(const BodyCurveSetPositioner& other);
    BodyCurveSetPositioner& operator=(const BodyCurveSetPositioner& other);
    ~BodyCurveSetPositioner() = default;

    // The current spline Gaussian becomes empty and the curve parameters go;
    // the original spline Gaussian stays.
    void clear();

    BodyCurveSet* inq_curve_set() const { return curve_set; }

    // --- Curve parameters ---------------------------------------------------------
    // Records params and has the set create the curve on bone.
    bool add_curve(SkeletonEdge* bone, const BodyCurveParams& params);
    BodyCurveParams inq_params(int i) const;
    void set_params(int i, const BodyCurveParams& params);
    int inq_no_curves() const { return static_cast<int>(curve_params.size()); }
    int inq_no_splines(int i) const;
    int inq_no_spline_positions(int i) const;
    // The first position of curve i (the total for i at the end).
    int inq_no_spline_positions_before(int i) const;
    // Total segment count of the current spline Gaussian.
    int inq_no_splines() const { return spline_gauss.inq_no_segments(); }

    // --- Gaussians ---------------------------------------------------------------
    // Replaces the prior of a current Gaussian that has a dimension (which
    // must match); otherwise lays the Gaussian over the curves' positions.
    void set_gaussian(const HLXVisionLib::VProbModelMVarGauss& gauss);
    HLXVisionLib::VProbModelMVarGauss inq_gaussian() const { return spline_gauss.inq_gaussian(); }
    HLXVisionLib::VProbModelMVarGauss inq_original_gaussian() const { return original_spline_gauss.inq_gaussian(); }
    // The rows of the current mean that belong to curve i; empty with a
    // warning when the Gaussian does not cover the curve.
    HLXVisionLib::VArray inq_gaussian_mean(int i) const;
    bool set_mean(const HLXVisionLib::VArray& mean);
    // Elements first .. first + count (inclusive) of a full-length mean.
    bool set_mean(const HLXVisionLib::VArray& mean, int first, int count);
    void set_mult_curve_gauss(const HLXVisionLib::VCubicSplineMultCurve1DGauss& gauss);
    const HLXVisionLib::VCubicSplineMultCurve1DGauss& inq_mult_curve_gauss() const { return spline_gauss; }
    const HLXVisionLib::VCubicSplineMultCurve1DGauss& inq_original_mult_curve_gauss() const
    {
        return original_spline_gauss;
    }
    // The original spline Gaussian becomes a copy of the current one (after a
    // new prior has been set).
    void copy_gaussian_to_original() { original_spline_gauss = spline_gauss; }

    // --- Constraints -------------------------------------------------------------
    // A constraint of curve curve_index through the image point; false when
    // the point is not set, the curve does not exist or the curve already
    // lies on a stronger edge nearby.
    bool set_image_point(const HLXVisionLib::VPoint2D& p, int curve_index, int clear_radius, int slope_radius,
                         const HLXVisionLib::VEdgeMapBase* edges);
    // A local edit of the mean when sigma > 0, otherwise the constraint form.
    bool set_image_point(const HLXVisionLib::VPoint2D& p, const BodyCurve* curve, int clear_radius,
                         int slope_radius, const HLXVisionLib::VEdgeMapBase* edges, double sigma);
    // Bends the mean of the curve through the point, over a stretch of about
    // sigma pixels along the bone.
    bool set_image_point_local(const HLXVisionLib::VPoint2D& p, int curve_index,
                               const HLXVisionLib::VEdgeMapBase* edges, double sigma);
    // The curve already lies near the click on an edge stronger than the one
    // at the click. bone_point is the click in the curve's bone coordinates.
    bool check_on_edge(const HLXVisionLib::VEdgeMapBase* edges, BodyCurve* curve,
                       const HLXVisionLib::VPoint2D& image_point, const HLXVisionLib::VPoint2D& bone_point) const;
    // Replaces all constraints by the points, one list per curve.
    void set_constraints(const std::vector<HLXVisionLib::VPoint2DVec>& points);
    // Clears the constraint on the position the point falls on; a point at
    // or beyond the curve's end clears the end constraint (kept on the
    // position before the end).
    bool remove_image_point(const HLXVisionLib::VPoint2D& p, const BodyCurve* curve);
    void clear_constraints();
    // The constraints at the curve-local positions from .. to (inclusive),
    // then the curves are rebuilt.
    void clear_constraints(int curve_index, int from, int to);
    void set_constraints_to_mean();
    int inq_no_constraints() const;
    // (position + offset, value) of every constraint.
    HLXVisionLib::VPoint2DVec inq_constraints_bone_coords() const;
    bool inq_constraint_exists(int curve_index, int from, int to) const;
    // The first constrained curve-local position in from .. to plus its
    // offset; from when there is none.
    double inq_first_constraint(int curve_index, int from, int to) const;
    // Rebuilds the constraints from the curves' constrained points.
    void initialise(int clear_radius, bool round);
    // Every other curve with constrained points keeps its current shape as
    // its mean and no longer correlates with the rest.
    void update_independence_structure(unsigned int curve_index);
    // The same for every curve.
    void make_curves_independent();
    // The constrained shape becomes the prior mean; no constraints remain.
    void incorporate_curve_constraints();

    // Rebuilds every curve's spline and constrained points from the current
    // spline Gaussian.
    void update_curve_set();
    void reset_curves();
    // The curve's part of the original mean; the caller updates the curves.
    void reset_curve(const BodyCurve* curve);

private:
    // The curve of the set at index, or null with the message of the click
    // forms.
    BodyCurve* edited_curve(int index) const;
    // Steps shared by both click forms: bone coordinates snapped to the next
    // integer within 0.01 and clipped to the curve's range; false when the
    // click is refused.
    bool click_coordinates(const HLXVisionLib::VPoint2D& p, int index, const HLXVisionLib::VEdgeMapBase* edges,
                           BodyCurve** curve, double* x, double* y) const;
    int curve_index_in_set(const BodyCurve* curve) const;
    // The Gaussian lays out the curves' positions.
    bool layout_matches() const;
    // Freezes the listed curves at their current values.
    void freeze_curves(const std::vector<bool>& frozen);
    void mark_out_of_date();

    BodyCurveSet* curve_set = nullptr;
    HLXVisionLib::VCubicSplineMultCurve1DGauss spline_gauss;
    HLXVisionLib::VCubicSplineMultCurve1DGauss original_spline_gauss;
    std::vector<BodyCurveParams> curve_params;
};

}  // namespace BodySculpting

// VCubicSplineMultCurve1DGauss: several 1-D natural cubic spline curves whose
// knot values share one joint Gaussian prior, fitted to point constraints.
// Every knot without a constraint takes the prior's conditional mean given
// the fitted values of the constrained knots, and every curve passes through
// its constraint values at their parameters.
//
// Positions: curve k of n_k segments owns the knots s_k .. s_k + n_k of one
// global numbering (s_0 = 0, s_(k+1) = s_k + n_k + 1), so N positions and S
// segments in all. A global parameter x lies on curve k when
// s_k <= x <= s_k + n_k; the unit gap after a curve's end belongs to no
// curve. On curve k, x falls in segment floor(x) - s_k at local parameter
// x - floor(x), except that the curve's end falls in its last segment at 1.
//
// A constraint sits at a position j with an offset inside the segment that
// follows it: 0.01 .. 0.99, or exactly 1 for a constraint at a curve's end
// (stored at the knot before the end).
//
// Every curve has at least one segment: initialise refuses a count of 0 or
// below. A value asked for in a gap between curves comes from the nearer
// curve end. The queries that return fitted values refit first when the
// prior or the constraints changed since the last fit; a fit that fails
// keeps the previous segments.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBandedSystem.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <vector>

namespace HLXVisionLib {

class VCubicSplineMultCurve1DGauss
{
public:
    VCubicSplineMultCurve1DGauss() = default;
    VCubicSplineMultCurve1DGauss(std::vector<int> segment_counts, const VProbModelMVarGauss& prior);

    // The sum of (count + 1) must equal the prior's dimension and every count
    // must be at least 1; otherwise a warning, false, and nothing changes.
    // Clears every constraint and gives every curve zero segments.
    bool initialise(std::vector<int> segment_counts, const VProbModelMVarGauss& prior);
    // A mean of the prior's mean size replaces it.
    bool set_mean(const VArray& mean);
    // Elements first .. first + count of mean replace those of the prior's
    // mean (none when count < 0); mean must have the prior's mean size.
    bool set_mean(const VArray& mean, int first, int count);
    // A prior of the current dimension replaces the prior.
    bool set_gaussian(VProbModelMVarGauss prior);
    const VProbModelMVarGauss& inq_gaussian() const { return prior; }

    // The constraint of value v at global parameter x, snapped onto a curve
    // end or start within 0.5; clears the constraints within r positions on
    // the same curve, and within q positions those whose value divided by
    // the distance exceeds threshold. False when x is on no curve or v is
    // not finite.
    bool set_constraint(double x, double v, int r, int q, double threshold);
    void clear_constraint(unsigned int i);
    void clear_constraints();
    // Keeps every constraint's position and offset and gives it the value
    // the prior alone predicts there. False, with the constraints as they
    // were, when the fit to the prior alone cannot be made.
    bool set_constraints_to_mean();

    bool inq_constraint_set(unsigned int i) const;
    double inq_constraint_offset(unsigned int i) const;
    double inq_constraint(unsigned int i) const;
    bool inq_edited() const;
    // i + offset_i of every constrained position, in ascending i.
    std::vector<double> inq_constraint_positions() const;
    // (i + offset_i, value_i) of the same constraints.
    VPoint2DVec inq_constraints_2D() const;
    // The parameters of inq_constraint_positions as a C x 1 column.
    VArray inq_constrained_curve_coords() const;

    // The fit; true when it was made (or was up to date).
    bool calculate_splines();
    bool inq_up_to_date() const { return up_to_date; }

    // The fitted value at global parameter x; no_recompute true evaluates
    // the segments as they are.
    double inq_curve_value(double x, bool no_recompute);
    // One row of N parameters: i, or i + offset_i for a constrained position
    // whose offset is not 1.
    VArray inq_curve_coords() const;
    // The fitted values at inq_curve_coords.
    VArray inq_curve_values();
    // The fitted values at the knots 0 .. N - 1.
    VArray inq_curve_values_regular(bool no_recompute);
    // The fitted values at inq_constrained_curve_coords, in its shape.
    VArray inq_constrained_positions();
    // Segment j of curve k, or the zero segment with a warning.
    VCubicSpline1D inq_spline(unsigned int k, unsigned int j);
    // Curve k as an open curve, or an empty curve with a warning.
    VCubicSplineCurve1D inq_spline_curve(unsigned int k);

    // Position arithmetic; no refit.
    int inq_no_curves() const { return static_cast<int>(no_segments.size()); }
    int inq_no_spline_positions() const;
    int inq_no_spline_positions(int k) const;
    int inq_no_segments() const;
    int inq_no_segments(int k) const;
    // The curve holding x, or -1.
    int inq_curve_index(double x) const;
    // The segment of x inside its curve, or -1.
    int inq_spline_index_in_curve(double x) const;
    // The local parameter of x (1 at a curve's end), or -1.
    double inq_offset(double x) const;
    // The global segment index of x; 0 with a warning on no curve.
    int inq_spline_index(double x) const;
    // x on a curve; a curve's end or start when x is less than tolerance
    // beyond or before it (first curve first); -1 otherwise.
    double clip_position(double x, double tolerance) const;
    bool inq_last_position_on_curve(int i) const;
    // True when both positions are on the same curve or both on none.
    bool inq_same_curve(int i, int j) const;
    // True when x lies strictly inside the gap after a curve other than the
    // last.
    bool inq_between_curves(double x) const;

private:
    // The first position of curve k.
    int curve_start(int k) const;
    // The first global segment of curve k.
    int curve_first_segment(int k) const;
    // The global segment of position i (the last segment at a curve's end).
    int position_segment(int i) const;
    // The segment of curve k and local parameter for x on that curve.
    const VCubicSpline1D& locate(int k, double x, double* t) const;
    // Curve index of an integer position, -1 when outside [0, N).
    int position_curve(int i) const;
    void remove_constraint(unsigned int i);
    // The fit's system in its band order, solved by the kept factors when
    // it is the system they were made from.
    VArray solve_spline_system(const std::vector<VBandedSystem::Entry>& system, const std::vector<int>& band_rows,
                               const std::vector<double>& rhs, int unknowns);

    double regularisation_weight = 0.0;
    VProbModelMVarGauss prior;
    VArray constraint_flags;
    VArray constraint_offsets;
    VArray constraint_values;
    bool up_to_date = false;
    std::vector<std::vector<VCubicSpline1D>> segments;
    std::vector<int> no_segments;
    VBandedSystem solver;
};

}  // namespace HLXVisionLib

/*
 * Fits all curves at once by solving one linear system for the four polynomial coefficients of
 * every segment, then answers value queries from the stored segments. The prior and the three
 * constraint arrays are the input, and up_to_date tells whether segments still match them.
 * calculate_splines turns the input into equations, tries band factors first and a general sparse
 * solve second, and refills segments only when the solution passes a residual check. initialise
 * has to run with at least one curve before constraints can be placed, since it sizes the arrays
 * by position. The remaining methods translate between global positions, curves and segments
 * through no_segments.
 */
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Optimisation/VSparseMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

VArray zero_column(int n)
{
    return n > 0 ? VArray::zeros_array(static_cast<unsigned int>(n), 1) : VArray();
}

// The largest residual |b - A x| of the entries against the size of the
// terms that made it; a solution that misses its equations by more than a
// millionth of that is no solution.
bool solves_system(const std::vector<VBandedSystem::Entry>& entries, const std::vector<double>& rhs, const VArray& x)
{
    const size_t n = rhs.size();
    const double* xv = x.inq_data_ptr();
    // Starts as b and has every term A_ij x_j taken off, so it ends as b - A x without the matrix
    // being assembled.
    std::vector<double> residual(rhs);
    std::vector<double> magnitude(n, 0.0);
    for (const VBandedSystem::Entry& e : entries) {
        const double term = e.value * xv[e.col];
        residual[static_cast<size_t>(e.row)] -= term;
        magnitude[static_cast<size_t>(e.row)] += std::fabs(term);
    }
    for (size_t i = 0; i < n; ++i) {
        // The floor of 1 keeps rows with a zero right side and small terms, such as the continuity
        // rows, from failing on rounding alone. With rhs 3 made from terms 2000 and -1997,
        // magnitude is 3997 and a residual up to 0.003997 passes.
        const double scale = std::max({1.0, std::fabs(rhs[i]), magnitude[i]});
        // Written as a negated <= so that a NaN residual, for which every comparison is false,
        // counts as a failure.
        if (!(std::fabs(residual[i]) <= 1e-6 * scale))
            return false;
    }
    return true;
}

// The general sparse LU of the same entries, for the systems whose band or
// border part is singular; an empty array when it fails too.
VArray solve_general(const std::vector<VBandedSystem::Entry>& entries, const std::vector<double>& rhs, int n)
{
    VSparseMatrix m(static_cast<unsigned int>(n));
    for (const VBandedSystem::Entry& e : entries)
        m.set(e.row, e.col, e.value);
    VArray b(static_cast<unsigned int>(n), 1);
    std::copy(rhs.begin(), rhs.end(), b.inq_data_ptr());
    // A throw from the solver becomes an empty array, which calculate_splines recognises by its
    // size and reports as a failed fit.
    try {
        return m.solve_equations(b, true);
    } catch (...) {
        return VArray();
    }
}

}  // namespace

VCubicSplineMultCurve1DGauss::VCubicSplineMultCurve1DGauss(std::vector<int> segment_counts,
                                                           const VProbModelMVarGauss& gaussian)
{
    // The result is dropped: after a refusal the object is the same as a default-constructed one,
    // with no curves and an empty prior.
    initialise(std::move(segment_counts), gaussian);
}

bool VCubicSplineMultCurve1DGauss::initialise(std::vector<int> segment_counts, const VProbModelMVarGauss& gaussian)
{
    // A curve of no segments would have a single knot that is its own end,
    // where a constraint cannot be moved onto a segment before it.
    long long positions = 0;
    // Both checks finish before any member is written, which is what leaves the object unchanged
    // on failure. The sum is a long long so that large counts cannot overflow it. Counts {3, 2}
    // need a prior of 4 + 3 = 7 rows.
    for (int n : segment_counts) {
        if (n < 1) {
            VWarn("VCubicSplineMultCurve1DGauss::initialise -- every curve needs at least one segment\n");
            return false;
        }
        positions += static_cast<long long>(n) + 1;
    }
    if (positions != static_cast<long long>(gaussian.inq_mean().inq_no_rows())) {
        VWarn("VCubicSplineMultCurve1DGauss::dimensions of Guassian do not match curve sizes\n");
        return false;
    }
    // segment_counts is moved from here, so the code below has to read the counts from
    // no_segments.
    no_segments = std::move(segment_counts);
    prior = gaussian;
    const int n = static_cast<int>(positions);
    constraint_flags = zero_column(n);
    constraint_offsets = zero_column(n);
    constraint_values = zero_column(n);
    // The nested vectors get their final shape here; calculate_splines only overwrites the
    // elements and relies on segments[k] holding no_segments[k] of them.
    segments.assign(no_segments.size(), std::vector<VCubicSpline1D>());
    for (size_t k = 0; k < no_segments.size(); ++k)
        segments[k].assign(static_cast<size_t>(no_segments[k]), VCubicSpline1D());
    up_to_date = false;
    return true;
}

bool VCubicSplineMultCurve1DGauss::set_mean(const VArray& mean)
{
    if (!mean.inq_same_size(prior.inq_mean())) {
        VWarn("VCubicSplineMultCurve1DGauss::set_mean -- incoming dimensions do not match");
        return false;
    }
    if (!prior.set_mean(mean))
        return false;
    // Only the flag is dropped; the refit waits for the next query that needs it, so several
    // changes in a row cost one fit.
    up_to_date = false;
    return true;
}

bool VCubicSplineMultCurve1DGauss::set_mean(const VArray& mean, int first, int count)
{
    if (!mean.inq_same_size(prior.inq_mean())) {
        VWarn("VCubicSplineMultCurve1DGauss::set_mean -- incoming dimensions do not match");
        return false;
    }
    VArray updated = prior.inq_mean();
    if (count >= 0) {
        // Formed as a long long so that first + count cannot overflow before the range check. The
        // range includes both ends: first 2 and count 3 replace the four elements 2, 3, 4 and 5,
        // and count 0 replaces one.
        const long long last = static_cast<long long>(first) + count;
        if (first < 0 || last >= static_cast<long long>(updated.inq_no_elements())) {
            VWarn("VCubicSplineMultCurve1DGauss::set_mean -- the positions to replace are out of range\n");
            return false;
        }
        for (long long i = first; i <= last; ++i)
            updated.inq_data_ptr()[i] = mean.inq_data_ptr()[i];
    }
    if (!prior.set_mean(updated))
        return false;
    up_to_date = false;
    return true;
}

bool VCubicSplineMultCurve1DGauss::set_gaussian(VProbModelMVarGauss gaussian)
{
    // The constraints survive a change of prior, unlike in initialise, so the new one must have a
    // row for each existing position.
    if (static_cast<int>(gaussian.inq_mean().inq_no_rows()) != inq_no_spline_positions()) {
        VWarn("VCubicSplineMultCurve1DGauss::set_gauss-- incoming dimensions do not match");
        return false;
    }
    prior = std::move(gaussian);
    up_to_date = false;
    return true;
}

// ---------------------------------------------------------------------------
// Position arithmetic

int VCubicSplineMultCurve1DGauss::curve_start(int k) const
{
    // Each earlier curve takes one more position than it has segments. With counts {3, 2} curve 1
    // starts at 4, and k equal to the number of curves gives 7, the total that
    // inq_no_spline_positions returns.
    int s = 0;
    for (int l = 0; l < k; ++l)
        s += no_segments[static_cast<size_t>(l)] + 1;
    return s;
}

int VCubicSplineMultCurve1DGauss::curve_first_segment(int k) const
{
    // Unlike positions, segments are numbered without an extra one per curve: with counts {3, 2}
    // curve 1 begins at segment 3, and k equal to the number of curves gives the total, 5.
    int o = 0;
    for (int l = 0; l < k; ++l)
        o += no_segments[static_cast<size_t>(l)];
    return o;
}

int VCubicSplineMultCurve1DGauss::inq_no_spline_positions() const
{
    return curve_start(inq_no_curves());
}

int VCubicSplineMultCurve1DGauss::inq_no_spline_positions(int k) const
{
    if (k < 0 || k >= inq_no_curves()) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_no_segments() -- index out of range\n");
        // A valid curve has at least two positions, so 0 cannot be mistaken for a real count.
        return 0;
    }
    return no_segments[static_cast<size_t>(k)] + 1;
}

int VCubicSplineMultCurve1DGauss::inq_no_segments() const
{
    return curve_first_segment(inq_no_curves());
}

int VCubicSplineMultCurve1DGauss::inq_no_segments(int k) const
{
    if (k < 0 || k >= inq_no_curves()) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_no_segments() -- index out of range\n");
        return 0;
    }
    return no_segments[static_cast<size_t>(k)];
}

int VCubicSplineMultCurve1DGauss::inq_curve_index(double x) const
{
    int s = 0;
    for (int k = 0; k < inq_no_curves(); ++k) {
        const int e = s + no_segments[static_cast<size_t>(k)];
        // Both ends belong to the curve. With counts {3, 2} the curves cover 0 to 3 and 4 to 6, so
        // 3.4 gives -1, as does NaN, which fails both comparisons.
        if (x >= s && x <= e)
            return k;
        s = e + 1;
    }
    return -1;
}

int VCubicSplineMultCurve1DGauss::inq_spline_index_in_curve(double x) const
{
    const int k = inq_curve_index(x);
    if (k < 0)
        return -1;
    const int s = curve_start(k);
    const int n = no_segments[static_cast<size_t>(k)];
    // The end knot has no segment that starts at it. With counts {3, 2}, x = 3 would floor to
    // index 3 of a curve whose last segment is 2, so it is given 2 here, matching the offset of 1
    // from inq_offset.
    if (x >= s + n)
        return n - 1;
    return static_cast<int>(std::floor(x)) - s;
}

double VCubicSplineMultCurve1DGauss::inq_offset(double x) const
{
    const int k = inq_curve_index(x);
    if (k < 0)
        return -1.0;
    if (x >= curve_start(k) + no_segments[static_cast<size_t>(k)])
        return 1.0;
    return x - std::floor(x);
}

int VCubicSplineMultCurve1DGauss::inq_spline_index(double x) const
{
    const int k = inq_curve_index(x);
    if (k < 0) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_spline_index -- spline position invalid\n");
        return 0;
    }
    // With counts {3, 2}, x = 5.25 is on curve 1, whose first segment is 3, and falls in its
    // segment 5 - 4 = 1, giving 4.
    return curve_first_segment(k) + inq_spline_index_in_curve(x);
}

double VCubicSplineMultCurve1DGauss::clip_position(double x, double tolerance) const
{
    int s = 0;
    for (int k = 0; k < inq_no_curves(); ++k) {
        const int e = s + no_segments[static_cast<size_t>(k)];
        if (x >= s && x <= e)
            return x;
        // The limits are strict, and the lower curve is tested first even if the next start is
        // nearer: with counts {3, 2} and tolerance 0.8, x = 3.7 gives 3, not 4.
        if (x > e && x < e + tolerance)
            return e;
        if (x < s && x > s - tolerance)
            return s;
        s = e + 1;
    }
    return -1.0;
}

bool VCubicSplineMultCurve1DGauss::inq_last_position_on_curve(int i) const
{
    int s = 0;
    for (int k = 0; k < inq_no_curves(); ++k) {
        const int e = s + no_segments[static_cast<size_t>(k)];
        if (i == e)
            return true;
        s = e + 1;
    }
    return false;
}

int VCubicSplineMultCurve1DGauss::position_curve(int i) const
{
    // The curves cover the integers 0 to N - 1 without holes, so an integer position inside that
    // range always finds a curve; the gaps hold only fractions.
    return inq_curve_index(static_cast<double>(i));
}

bool VCubicSplineMultCurve1DGauss::inq_same_curve(int i, int j) const
{
    if (no_segments.empty())
        return true;
    // Two positions that are both outside give -1 == -1 and count as the same curve, so a caller
    // about to index arrays has to check the range itself, as set_constraint does.
    return position_curve(i) == position_curve(j);
}

bool VCubicSplineMultCurve1DGauss::inq_between_curves(double x) const
{
    int s = 0;
    // Stops before the last curve, because what lies past its end is outside the numbering and not
    // a gap.
    for (int k = 0; k + 1 < inq_no_curves(); ++k) {
        const int e = s + no_segments[static_cast<size_t>(k)];
        if (x > e && x < e + 1)
            return true;
        s = e + 1;
    }
    return false;
}

int VCubicSplineMultCurve1DGauss::position_segment(int i) const
{
    const int k = position_curve(i);
    if (k < 0)
        return 0;
    const int s = curve_start(k);
    const int n = no_segments[static_cast<size_t>(k)];
    // The end knot shares the segment of the knot before it. With counts {3, 2}, positions 2 and 3
    // both give segment 2, and position 6 gives 3 + min(2, 1) = 4.
    return curve_first_segment(k) + std::min(i - s, n - 1);
}

// The caller must already know that x lies on curve k; nothing is checked here, and any other x
// would index outside the curve's segments.
const VCubicSpline1D& VCubicSplineMultCurve1DGauss::locate(int k, double x, double* t) const
{
    const std::vector<VCubicSpline1D>& curve = segments[static_cast<size_t>(k)];
    const int s = curve_start(k);
    const int n = no_segments[static_cast<size_t>(k)];
    if (x >= s + n) {
        *t = 1.0;
        return curve.back();
    }
    const double f = std::floor(x);
    *t = x - f;
    return curve[static_cast<size_t>(static_cast<int>(f) - s)];
}

// ---------------------------------------------------------------------------
// Constraints

void VCubicSplineMultCurve1DGauss::remove_constraint(unsigned int i)
{
    // The three arrays are cleared together because calculate_splines reads the offset of free
    // positions too, where 0 means the knot itself. There is no range check and up_to_date is left
    // alone; both are up to the callers.
    constraint_flags.inq_data_ptr()[i] = 0.0;
    constraint_offsets.inq_data_ptr()[i] = 0.0;
    constraint_values.inq_data_ptr()[i] = 0.0;
}

bool VCubicSplineMultCurve1DGauss::set_constraint(double x, double v, int r, int q, double threshold)
{
    // Snap onto the first curve that holds x or has an end or start within
    // half a position of it.
    bool placed = false;
    int s = 0;
    // Both half-unit limits are strict, so the exact middle of a gap is refused: with counts {3,
    // 2}, 3.4 becomes 3, 3.6 becomes 4 and 3.5 is out of range. NaN fails every comparison and is
    // refused too.
    for (int k = 0; k < inq_no_curves() && !placed; ++k) {
        const int e = s + no_segments[static_cast<size_t>(k)];
        if (x >= s && x <= e) {
            placed = true;
        } else if (x > e && x < e + 0.5) {
            x = e;
            placed = true;
        } else if (x > s - 0.5 && x < s) {
            x = s;
            placed = true;
        }
        s = e + 1;
    }
    if (!placed) {
        VPrint("VCubicSplineMultCurve1DGauss::set_constraint -- constraint out of valid range\n");
        return false;
    }
    // A value that is not a number would leave every later fit unsolvable.
    if (!std::isfinite(v)) {
        VWarn("VCubicSplineMultCurve1DGauss::set_constraint -- constraint value is not finite\n");
        return false;
    }
    // A position holds one constraint, so 2.2 and 2.7 both land on j = 2 and the later call
    // replaces the earlier one.
    int j = static_cast<int>(std::floor(x));
    // A constraint asked for exactly at a knot is therefore moved slightly: x = 2 is stored as
    // position 2 with offset 0.01 and reads back as 2.01.
    double g = std::min(std::max(x - j, 0.01), 0.99);
    // An end knot starts no segment, so the constraint goes to the end of the segment before it:
    // with counts {3, 2}, x = 3 becomes j = 2 with offset 1. Every curve having a segment keeps j
    // - 1 on the same curve.
    if (inq_last_position_on_curve(j)) {
        j -= 1;
        g = 1.0;
    }
    const unsigned int uj = static_cast<unsigned int>(j);
    constraint_flags.inq_data_ptr()[uj] = 1.0;
    constraint_offsets.inq_data_ptr()[uj] = g;
    constraint_values.inq_data_ptr()[uj] = v;

    // Positions beyond N are on no curve; the loops need not run further.
    const int n = inq_no_spline_positions();
    // The range test has to come first: inq_same_curve alone would not reject a position outside
    // the numbering in every case, and p goes on to index the arrays. Being a long long, p cannot
    // overflow in j + l or j - l.
    auto same_curve_inside = [&](long long p) {
        return p >= 0 && p < n && inq_same_curve(j, static_cast<int>(p));
    };
    // Distances count from j, which for a constraint at a curve's end is the knot before it. A
    // range of zero or below clears nothing.
    const int clear_range = std::min(r, n);
    for (int l = 1; l <= clear_range; ++l)
        for (long long p : {static_cast<long long>(j) + l, static_cast<long long>(j) - l})
            if (same_curve_inside(p))
                remove_constraint(static_cast<unsigned int>(p));
    // The test uses the neighbour's stored value, not its difference from v. With threshold 2.5, a
    // neighbour of value 6 is cleared at distance 2, where 6 / 2 = 3, and kept at distance 3,
    // where it gives 2.
    const int check_range = std::min(q, n);
    for (int l = 1; l <= check_range; ++l)
        for (long long p : {static_cast<long long>(j) + l, static_cast<long long>(j) - l})
            if (same_curve_inside(p) && constraint_values.inq_data_ptr()[p] / l > threshold)
                remove_constraint(static_cast<unsigned int>(p));
    up_to_date = false;
    return true;
}

void VCubicSplineMultCurve1DGauss::clear_constraint(unsigned int i)
{
    if (i >= static_cast<unsigned int>(inq_no_spline_positions())) {
        VWarn("VCubicSplineMultCurve1DGauss::clear constraint -- index is not valid\n");
        return;
    }
    // Clearing a free position changes nothing the fit depends on, so the current fit stays valid;
    // clear_constraints on curves without constraints likewise causes no refit.
    if (constraint_flags.inq_data_ptr()[i] != 0.0) {
        remove_constraint(i);
        up_to_date = false;
    }
}

void VCubicSplineMultCurve1DGauss::clear_constraints()
{
    const unsigned int n = static_cast<unsigned int>(inq_no_spline_positions());
    for (unsigned int i = 0; i < n; ++i)
        clear_constraint(i);
}

bool VCubicSplineMultCurve1DGauss::set_constraints_to_mean()
{
    // Taken before clear_constraints overwrites the arrays, both to restore them after a failed
    // fit and to know where to evaluate after a good one.
    const VArray flags = constraint_flags;
    const VArray offsets = constraint_offsets;
    const VArray values = constraint_values;
    const bool was_up_to_date = up_to_date;
    clear_constraints();
    if (!calculate_splines()) {
        VWarn("VCubicSplineMultCurve1DGauss::set_constraints_to_mean -- the curves of the prior alone could not be "
              "fitted\n");
        constraint_flags = flags;
        constraint_offsets = offsets;
        constraint_values = values;
        // The old flag can be put back because a failed calculate_splines leaves segments
        // untouched, so they still match the restored constraints if they did before.
        up_to_date = was_up_to_date;
        return false;
    }
    // The fit to the prior alone passes through the values it gives the
    // constraints, so it stays the fit of the restored constraints.
    constraint_flags = flags;
    constraint_offsets = offsets;
    // up_to_date is true at this point and must stay so: a refit inside this loop would see flags
    // restored with values still zero. A constraint at position 2 with offset 1 is evaluated at 3,
    // its curve's end.
    const unsigned int n = constraint_values.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i)
        constraint_values.inq_data_ptr()[i] =
            flags.inq_data_ptr()[i] != 0.0 ? inq_curve_value(i + offsets.inq_data_ptr()[i], false) : 0.0;
    return true;
}

bool VCubicSplineMultCurve1DGauss::inq_constraint_set(unsigned int i) const
{
    if (i >= constraint_flags.inq_no_elements()) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_constraint_set -- index out of range\n");
        return false;
    }
    return constraint_flags.inq_data_ptr()[i] == 1.0;
}

double VCubicSplineMultCurve1DGauss::inq_constraint_offset(unsigned int i) const
{
    if (i >= constraint_offsets.inq_no_elements()) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_constraint_offset -- index out of range\n");
        return 0.0;
    }
    return constraint_offsets.inq_data_ptr()[i];
}

double VCubicSplineMultCurve1DGauss::inq_constraint(unsigned int i) const
{
    if (i >= constraint_values.inq_no_elements()) {
        VWarn("VCubicSplineMultCurve1DGauss::inq_constraint -- index out of range\n");
        return 0.0;
    }
    return constraint_values.inq_data_ptr()[i];
}

bool VCubicSplineMultCurve1DGauss::inq_edited() const
{
    return !constraint_flags.inq_is_empty() && constraint_flags.inq_sum_all() > 0.0;
}

std::vector<double> VCubicSplineMultCurve1DGauss::inq_constraint_positions() const
{
    std::vector<double> out;
    for (unsigned int i = 0; i < constraint_flags.inq_no_elements(); ++i)
        if (constraint_flags.inq_data_ptr()[i] != 0.0)
            out.push_back(i + constraint_offsets.inq_data_ptr()[i]);
    return out;
}

VPoint2DVec VCubicSplineMultCurve1DGauss::inq_constraints_2D() const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < constraint_flags.inq_no_elements(); ++i)
        if (constraint_flags.inq_data_ptr()[i] != 0.0)
            out.push_back(VPoint2D(i + constraint_offsets.inq_data_ptr()[i], constraint_values.inq_data_ptr()[i]));
    return out;
}

VArray VCubicSplineMultCurve1DGauss::inq_constrained_curve_coords() const
{
    return VArray(inq_constraint_positions());
}

// ---------------------------------------------------------------------------
// The fit

// The band factors are kept while the constraints' places and the prior stay
// as they were, so that new constraint values alone reuse them.
VArray VCubicSplineMultCurve1DGauss::solve_spline_system(const std::vector<VBandedSystem::Entry>& system,
                                                         const std::vector<int>& band_rows,
                                                         const std::vector<double>& rhs, int unknowns)
{
    // Mean and constraint values enter only the right side, so changing them keeps the entries
    // equal and skips the factorisation. The 4 and 5 are the band's reach below and above the
    // diagonal: the curvature rows extend 4 columns left and the value continuity rows 5 right.
    if (!solver.inq_same_system(system, band_rows))
        solver.factorise(unknowns, 4, 5, system, band_rows);
    std::vector<double> x;
    // Non-finite results are treated like a failed solve, so a nearly singular band still gets the
    // general solver's attempt.
    if (solver.inq_factorised() && solver.solve(rhs, &x) &&
        std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
        VArray out(static_cast<unsigned int>(unknowns), 1);
        std::copy(x.begin(), x.end(), out.inq_data_ptr());
        return out;
    }
    return solve_general(system, rhs, unknowns);
}

bool VCubicSplineMultCurve1DGauss::calculate_splines()
{
    if (up_to_date)
        return true;
    const int n = inq_no_spline_positions();
    const int total_segments = inq_no_segments();
    // Without segments there is nothing to solve, and the fit counts as made.
    if (total_segments == 0) {
        up_to_date = true;
        return true;
    }
    const VArray& mean = prior.inq_mean();
    // The rows of the conditioning operator C = I + (S_UK S_KK^-1 in rows U,
    // columns K) that differ from the identity: the gain G, one row per free
    // position and one column per constrained one, both ascending.
    VArray gain;
    std::vector<unsigned int> constrained, free_positions;
    // The shape checks protect the raw pointer reads below, which walk the gain by free row and
    // constrained column without bounds checks.
    if (mean.inq_no_elements() != static_cast<unsigned int>(n) ||
        !prior.inq_conditional_gain(constraint_flags, &gain, &constrained, &free_positions) ||
        (!gain.inq_is_empty() && (gain.inq_no_rows() != free_positions.size() ||
                                  gain.inq_no_cols() != constrained.size() ||
                                  gain.inq_no_elements() != gain.inq_no_pixels()))) {
        VWarn("VCubicSplineMultCurve1DGauss::calculate_splines -- the prior gives no conditioning of its size\n");
        return false;
    }
    const double* mu = mean.inq_data_ptr();
    const double* flags = constraint_flags.inq_data_ptr();
    const double* offsets = constraint_offsets.inq_data_ptr();
    const double* values = constraint_values.inq_data_ptr();

    // The constrained positions and the columns that hold their knot values:
    // the start value d of their segment, or at a curve's end the end value
    // a + b + c + d of the last segment.
    struct Known {
        int position;
        int column;
        bool at_end;
    };
    // Filled in ascending position so that known[kk] belongs to column kk of the gain; another
    // order would pair coefficients with the wrong knots.
    std::vector<Known> known;
    for (int i = 0; i < n; ++i)
        if (flags[i] != 0.0) {
            const bool at_end = inq_last_position_on_curve(i);
            known.push_back({i, 4 * position_segment(i) + (at_end ? 0 : 3), at_end});
        }

    // The equations match the unknowns: a curve of m segments gives m + 1 position rows, 3(m - 1)
    // continuity rows and 2 natural ends, which is 4m.
    const int unknowns = 4 * total_segments;
    std::vector<VBandedSystem::Entry> system;
    system.reserve(static_cast<size_t>(unknowns) * 4 + known.size() * static_cast<size_t>(n));
    const auto set = [&system](int row, int col, double v) { system.push_back({row, col, v}); };
    // The equations of each curve in the order that makes them banded: its
    // natural start, then per segment the value at its knot and its three
    // continuity equations, the value at its end and its natural end. The
    // couplings of free knots to constrained ones fall outside the band.
    std::vector<int> band_rows(static_cast<size_t>(unknowns), 0);
    std::vector<double> rhs(static_cast<size_t>(unknowns), 0.0);
    double* b = rhs.data();

    // One row per position: the curve's value at the position's parameter.
    unsigned int free_row = 0;
    for (int i = 0; i < n; ++i) {
        const int column = 4 * position_segment(i);
        const int k = position_curve(i);
        const int local = i - curve_start(k);
        const int segs = no_segments[static_cast<size_t>(k)];
        // Places the row inside its curve's block of 4 * segs. With three segments the knots go to
        // 1, 5 and 9 and the end to 10; the natural ends take 0 and 11 and the continuity rows the
        // rest, so each place is used once.
        band_rows[static_cast<size_t>(i)] =
            4 * curve_first_segment(k) + (local == segs ? 4 * segs - 2 : 1 + 4 * local);
        // For a free position the offset is 0 and the row reduces to the knot value d. The end
        // knot has no segment of its own and is read at 1 in the last one.
        const double t = inq_last_position_on_curve(i) ? 1.0 : offsets[i];
        if (t == 0.0) {
            set(i, column + 3, 1.0);
        } else {
            set(i, column, t * t * t);
            set(i, column + 1, t * t);
            set(i, column + 2, t);
            set(i, column + 3, 1.0);
        }
        // The constraint fixes the curve at its offset, not at the knot. The knot value stays an
        // unknown, and the free rows refer to it through known.
        if (flags[i] != 0.0) {
            b[i] = values[i];
            continue;
        }
        // A free knot at its conditional mean given the constrained knots:
        // knot_i - sum_k C_ik knot_k = (2 mu - C mu)_i, which is
        // mu_i - sum_k C_ik mu_k since the free rows of C are the identity
        // outside the constrained columns.
        const double* c_row = gain.inq_is_empty() ? nullptr : gain.inq_data_ptr(free_row, 0u);
        // The gain has rows for free positions only, so constrained ones must leave the loop
        // before this count advances.
        ++free_row;
        // With mu_i = 10, one constrained knot of mean 4 and c = 0.5, base becomes 8 and the row
        // reads knot_i - 0.5 knot_k = 8. If that knot is fitted at 6, knot_i is 11, which is 10 +
        // 0.5 (6 - 4).
        double base = mu[i];
        for (size_t kk = 0; kk < known.size(); ++kk) {
            const Known& kn = known[kk];
            const double c = c_row[kk];
            if (c == 0.0)
                continue;
            base -= c * mu[kn.position];
            if (kn.at_end)
                for (int l = 0; l < 4; ++l)
                    set(i, kn.column + l, -c);
            else
                set(i, kn.column, -c);
        }
        b[i] = base;
    }

    // Per curve: natural start, value, slope and curvature continuous at
    // every inner knot, natural end.
    int row = n;
    // Segments have unit length in the global parameter, so derivatives of a t^3 + b t^2 + c t + d
    // match across a knot without scaling. Rows continue after the N position rows: counts {3, 2}
    // give rows 7 to 19, 8 for the first curve and 5 for the second.
    for (int k = 0; k < inq_no_curves(); ++k) {
        const int o = curve_first_segment(k);
        const int segs = no_segments[static_cast<size_t>(k)];
        band_rows[static_cast<size_t>(row)] = 4 * o;
        set(row++, 4 * o + 1, 2.0);
        for (int j = 0; j + 1 < segs; ++j) {
            const int c = 4 * (o + j);
            const int next = c + 4;
            // The segment's value at 1, a + b + c + d, equals the next segment's d.
            band_rows[static_cast<size_t>(row)] = c + 2;
            set(row, c, 1.0);
            set(row, c + 1, 1.0);
            set(row, c + 2, 1.0);
            set(row, c + 3, 1.0);
            set(row++, next + 3, -1.0);
            // The slope at 1, 3a + 2b + c, equals the next segment's c.
            band_rows[static_cast<size_t>(row)] = c + 3;
            set(row, c, 3.0);
            set(row, c + 1, 2.0);
            set(row, c + 2, 1.0);
            set(row++, next + 2, -1.0);
            // The second derivative at 1, 6a + 2b, equals the next segment's 2b.
            band_rows[static_cast<size_t>(row)] = c + 4;
            set(row, c, 6.0);
            set(row, c + 1, 2.0);
            set(row++, next + 1, -2.0);
        }
        // No equation links this segment to the next curve, so curves influence one another only
        // through the gain.
        const int last = 4 * (o + segs - 1);
        band_rows[static_cast<size_t>(row)] = last + 3;
        set(row, last, 6.0);
        set(row++, last + 1, 2.0);
    }
    if (regularisation_weight != 0.0)
        for (int i = 0; i < unknowns; ++i)
            set(i, i, regularisation_weight);

    const VArray x = solve_spline_system(system, band_rows, rhs, unknowns);
    // The size test must come first, since solves_system reads one element of x per equation and a
    // failed solve returns an empty array.
    if (x.inq_no_elements() != static_cast<unsigned int>(unknowns) || !solves_system(system, rhs, x)) {
        VWarn("VCubicSplineMultCurve1DGauss::calculate_splines -- the system could not be solved\n");
        // Leaves up_to_date false, so the next query that refits tries again, while segments keep
        // the last good fit.
        return false;
    }
    const double* xv = x.inq_data_ptr();
    // g runs on across curves, because the unknowns are laid out by global segment index.
    for (size_t k = 0, g = 0; k < segments.size(); ++k)
        for (VCubicSpline1D& s : segments[k]) {
            s.set(xv[4 * g], xv[4 * g + 1], xv[4 * g + 2], xv[4 * g + 3]);
            ++g;
        }
    up_to_date = true;
    return true;
}

// ---------------------------------------------------------------------------
// Fitted values

double VCubicSplineMultCurve1DGauss::inq_curve_value(double x, bool no_recompute)
{
    // The result is not checked: after a failed fit the value comes from the segments as they
    // were.
    if (!no_recompute && !up_to_date)
        calculate_splines();
    const int n = inq_no_spline_positions();
    int k = inq_curve_index(x);
    if (k < 0) {
        VPrint("VCubicSplineMultCurve1DGauss::inq_position -- the curve parameter is out of range -- clipping\n");
        if (n == 0)
            return 0.0;
        // NaN has to be replaced here, as it would pass through the later index lookups without
        // finding a curve. The clip only handles both outer ends; with counts {3, 2}, 9 becomes 6
        // but 3.4 stays in its gap.
        x = std::isnan(x) ? 0.0 : std::min(std::max(x, 0.0), static_cast<double>(n - 1));
        k = inq_curve_index(x);
    }
    if (k < 0) {
        // In the gap after a curve: the nearer of that curve's end and the
        // next curve's start, the end at the middle.
        int s = 0;
        for (int l = 0; l + 1 < inq_no_curves(); ++l) {
            const int e = s + no_segments[static_cast<size_t>(l)];
            if (x > e && x < e + 1) {
                // The curve has to be chosen before the next line overwrites x. With counts {3,
                // 2}, 3.5 goes to the end at 3 and 3.6 to the start at 4.
                k = x - e <= 0.5 ? l : l + 1;
                x = x - e <= 0.5 ? e : e + 1;
                break;
            }
            s = e + 1;
        }
        if (k < 0)
            return 0.0;
    }
    double t = 0.0;
    const VCubicSpline1D& s = locate(k, x, &t);
    return ((s.a * t + s.b) * t + s.c) * t + s.d;
}

VArray VCubicSplineMultCurve1DGauss::inq_curve_coords() const
{
    const unsigned int n = constraint_flags.inq_no_elements();
    if (n == 0)
        return VArray();
    VArray out(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        double u = i;
        // Offset 1 is left out because i + 1 is the curve's end, which has its own entry; adding
        // it would list that parameter twice and drop knot i.
        if (constraint_flags.inq_data_ptr()[i] != 0.0 && constraint_offsets.inq_data_ptr()[i] != 1.0)
            u += constraint_offsets.inq_data_ptr()[i];
        out.inq_data_ptr()[i] = u;
    }
    return out;
}

VArray VCubicSplineMultCurve1DGauss::inq_curve_values()
{
    // Fitting once up front and then evaluating with no_recompute set keeps a failing fit from
    // being retried for every element.
    calculate_splines();
    VArray out = inq_curve_coords();
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        out.inq_data_ptr()[i] = inq_curve_value(out.inq_data_ptr()[i], true);
    return out;
}

VArray VCubicSplineMultCurve1DGauss::inq_curve_values_regular(bool no_recompute)
{
    if (!no_recompute)
        calculate_splines();
    const int n = inq_no_spline_positions();
    if (n == 0)
        return VArray();
    VArray out(1, static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = inq_curve_value(i, true);
    return out;
}

VArray VCubicSplineMultCurve1DGauss::inq_constrained_positions()
{
    calculate_splines();
    VArray out = inq_constrained_curve_coords();
    // The parameters are overwritten in place by their values, which keeps the column shape and
    // the ascending order of the constraints.
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        out.inq_data_ptr()[i] = inq_curve_value(out.inq_data_ptr()[i], true);
    return out;
}

VCubicSpline1D VCubicSplineMultCurve1DGauss::inq_spline(unsigned int k, unsigned int j)
{
    calculate_splines();
    // Here j counts inside curve k and is not the global index that inq_spline_index returns.
    if (k >= segments.size() || j >= segments[k].size()) {
        VWarn("VCubicSplineCurve1D::inq_spline -- index is out of range\n");
        return VCubicSpline1D();
    }
    return segments[k][j];
}

VCubicSplineCurve1D VCubicSplineMultCurve1DGauss::inq_spline_curve(unsigned int k)
{
    calculate_splines();
    VCubicSplineCurve1D curve;
    if (k >= segments.size()) {
        VWarn("VCubicSplineCurve1D::inq_spline_curve -- index is out of range\n");
        return curve;
    }
    for (const VCubicSpline1D& s : segments[k])
        curve.add_spline(s);
    return curve;
}

}  // namespace HLXVisionLib

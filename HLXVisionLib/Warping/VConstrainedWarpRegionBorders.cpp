/*
 * Fits a weighted affine move for a mesh vertex and corrects it so that a vertex on an image edge
 * is not pulled inside the picture. calculate_local_constrained_transformation runs the chain:
 * weighted means, the sums from calculate_data_terms, one solved row each for x and y, then
 * constrain_row where an edge vertex would move inward. The remaining code builds, copies, stores
 * and reads the region, whose outline chain lives in its metric calculator. Process-wide defaults
 * for spacing and stickiness seed regions built from mesh points.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorBorders.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <atomic>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Both defaults are shared by the whole process and are atomic, so one thread can set them while
// another builds a region. They are loaded separately: a region built during a change can take one
// old and one new value.
std::atomic<double> border_default_stickiness{0.001};
std::atomic<double> border_default_spacing{1.0};
// Bounds an outline count read from a stream, also when the stream cannot tell how many bytes are
// left.
const int kMaxStoredOutlines = 1000000;

}  // namespace

VConstrainedWarpRegionBorders::VConstrainedWarpRegionBorders(int w, int h, const VPoint2DVec& mesh_points)
    : VConstrainedWarpRegionNonLinear(w, h)
{
    control_spacing = border_default_spacing;
    stickiness_factor = border_default_stickiness;
    auto calculator = std::make_unique<VConstrainedWarpRegionMetricCalculatorBorders>(this);
    // The chain is set up before the calculator is handed over: after the move below, the local
    // pointer is empty.
    calculator->init_traced_contour_lines(mesh_points);
    set_metric_calculator(std::move(calculator));
    constraint_lines = VRect(w, h).inq_line_segments();
    mergable_flag = false;
    border_weight_factors = VArray(4, 1);
    stickiness_factors = VArray(4, 1);
}

VConstrainedWarpRegionBorders::VConstrainedWarpRegionBorders(const VConstrainedWarpRegionBorders& other)
    : VConstrainedWarpRegionNonLinear(other), border_weight_factors(4, 1), stickiness_factors(4, 1)
{
    // When the base copy brings no calculator, the new region gets one without a chain, bound to
    // itself and not to the region it was copied from.
    if (!metric_calculator)
        init_metric_calculator();
}

VConstrainedWarpRegionBorders& VConstrainedWarpRegionBorders::operator=(const VConstrainedWarpRegionBorders& other)
{
    if (this == &other)
        return *this;
    VConstrainedWarpRegionNonLinear::copy_common_variables(&other);
    border_weight_factors = other.border_weight_factors;
    stickiness_factors = other.stickiness_factors;
    return *this;
}

VConstrainedWarpRegionBorders::VConstrainedWarpRegionBorders(const VConstrainedWarpRegionLinear& linear)
    : VConstrainedWarpRegionNonLinear(linear), border_weight_factors(4, 1), stickiness_factors(4, 1)
{
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBorders::clone() const
{
    // A copied manager needs its border region: copy it with its chain.
    return std::make_shared<VConstrainedWarpRegionBorders>(*this);
}

void VConstrainedWarpRegionBorders::init_metric_calculator()
{
    // The calculator is given this region's own address, so a calculator cannot simply be shared
    // between two regions.
    set_metric_calculator(std::make_unique<VConstrainedWarpRegionMetricCalculatorBorders>(this));
}

const VLineSegment2DVec& VConstrainedWarpRegionBorders::inq_constraint_lines() const
{
    // Static, so that the returned reference outlives the call. The empty list also steers
    // VConstrainedWarpRegionMetricCalculator::calculate_distance, which takes the line-only paths
    // just for regions whose list has entries.
    static const VLineSegment2DVec none;
    return none;
}

void VConstrainedWarpRegionBorders::set_default_parameters_unless_edited()
{
    // With a border default of 2.5, a spacing of 1.0 becomes 2.5 while 1.5 stays. A value of 1.0
    // set by hand cannot be told from an untouched one and is replaced as well.
    if (control_spacing == 1.0 || control_spacing == 0.0)
        control_spacing = border_default_spacing;
    if (stickiness_factor == 0.001 || stickiness_factor == 0.0)
        stickiness_factor = border_default_stickiness;
}

void VConstrainedWarpRegionBorders::set_default_stickiness_factor(double factor)
{
    // Existing regions keep their factor; the new default reaches them when
    // set_default_parameters_unless_edited runs and finds an unedited value.
    border_default_stickiness = factor;
}

double VConstrainedWarpRegionBorders::inq_default_stickiness_factor()
{
    return border_default_stickiness;
}

void VConstrainedWarpRegionBorders::set_default_control_spacing(double spacing)
{
    border_default_spacing = spacing;
}

double VConstrainedWarpRegionBorders::inq_default_control_spacing()
{
    return border_default_spacing;
}

void VConstrainedWarpRegionBorders::calculate_data_terms(const VPoint2D& ms, const VPoint2D& mt,
                                                         const VPoint2DVec& source, const VPoint2DVec& target,
                                                         const VArray& weights, VArray* BB, VArray* XB, VArray* YB)
{
    if (!BB || !XB || !YB)
        return;
    *BB = VArray(2, 2);
    *XB = VArray(1, 2);
    *YB = VArray(1, 2);
    // The matrices are stored row by row, and the loop adds onto them, so it relies on new arrays
    // starting at zero.
    double* bb = BB->inq_data_ptr();
    double* xb = XB->inq_data_ptr();
    double* yb = YB->inq_data_ptr();
    // Points beyond the shortest of the three lists are left out, so lists of unequal length
    // cannot be read past their end.
    const unsigned int n = std::min({source.inq_no_points(), target.inq_no_points(), weights.inq_no_elements()});
    for (unsigned int i = 0; i < n; ++i) {
        const double w = weights.inq_data_ptr()[i];
        const double Bx = source.inq(i).x - ms.x, By = source.inq(i).y - ms.y;
        const double Ax = target.inq(i).x - mt.x, Ay = target.inq(i).y - mt.y;
        // A single point with w = 2, B = (1, 3) and A = (2, 0) gives BB = (2, 6, 6, 18), XB = (4,
        // 12) and YB = (0, 0).
        bb[0] += w * Bx * Bx;
        bb[1] += w * Bx * By;
        bb[3] += w * By * By;
        xb[0] += w * Ax * Bx;
        xb[1] += w * Ax * By;
        yb[0] += w * Ay * Bx;
        yb[1] += w * Ay * By;
    }
    // BB is symmetric, so the loop sums three entries and the fourth is copied.
    bb[2] = bb[1];
}

// Rows r with r.x * D.x + r.y * D.y = tau form a line in the plane of the two row entries, and the
// fitted row is moved onto it. Point a keeps the first entry and solves for the second, b does the
// reverse. For row (1, 0), D = (-2, -2) and tau = -3, a is (1, 0.5) and b is (1.5, 0); the row
// halfway, (1.25, 0.25), meets tau with the smallest change. Both divisions need D.x and D.y to be
// non-zero.
void VConstrainedWarpRegionBorders::constrain_row(const VPoint2D& D, double tau, VArray* row) const
{
    // Level with the source mean no row reaches the edge: keep the fit.
    if (D.x == 0.0 || D.y == 0.0 || !row || row->inq_no_elements() != 2)
        return;
    double* r = row->inq_data_ptr();
    const VPoint2D a(r[0], (tau - r[0] * D.x) / D.y);
    const VPoint2D b((tau - r[1] * D.y) / D.x, r[1]);
    const VLineSegment2D line(a, b);
    const VPoint2D current(r[0], r[1]);
    // a and b coincide when the row already meets tau; there is then no direction to measure
    // along.
    if (!(line.inq_length() > 0.0)) {
        r[0] = a.x;
        r[1] = a.y;
        return;
    }
    // The current row, a and b form a right angle at the current row, so the foot of the
    // perpendicular lies between a and b.
    const VPoint2D q = line.inq_point_at_prop_along(line.inq_prop_along_segment(current));
    // A result that is not finite is dropped and the fitted row stays as it was.
    if (std::isfinite(q.x) && std::isfinite(q.y)) {
        r[0] = q.x;
        r[1] = q.y;
    }
}

void VConstrainedWarpRegionBorders::calculate_constrained_optimisation_x(const VArray&, const VPoint2D& ms,
                                                                         const VPoint2D& mt, const VPoint2D& v,
                                                                         const VArray&, VArray* row, bool low) const
{
    // The fit maps v.x to row * (v - ms) + mt.x. Setting that to 0 or to width gives the tau
    // passed here: with mt.x = 30 and width 100 it is -30 for the low edge and 70 for the high
    // one.
    constrain_row(VPoint2D(v.x - ms.x, v.y - ms.y), low ? -mt.x : width - mt.x, row);
}

void VConstrainedWarpRegionBorders::calculate_constrained_optimisation_y(const VArray&, const VPoint2D& ms,
                                                                         const VPoint2D& mt, const VPoint2D& v,
                                                                         const VArray&, VArray* row, bool low) const
{
    constrain_row(VPoint2D(v.x - ms.x, v.y - ms.y), low ? -mt.y : height - mt.y, row);
}

// Solves each row as XB or YB times the inverse of BB, then derives the offset from the means. x
// and y are corrected independently, so a corner vertex can have both rows changed.
VArray VConstrainedWarpRegionBorders::calculate_local_constrained_transformation(const VPoint2DVec& source,
                                                                                 const VArray& w,
                                                                                 const VPoint2DVec& target,
                                                                                 const VPoint2D& P, VArray* log_matrix,
                                                                                 VArray* translation) const
{
    const VPoint2D ms = weighted_mean(source, w, 0.1), mt = weighted_mean(target, w, 0.1);
    VArray BB, XB, YB;
    calculate_data_terms(ms, mt, source, target, w, &BB, &XB, &YB);
    const double* bb = BB.inq_data_ptr();
    const double det = bb[0] * bb[3] - bb[1] * bb[2];
    VArray rx(1, 2), ry(1, 2);
    // Tests for exact zero, so a nearly singular spread is still inverted; the finite test catches
    // sums that overflowed or hold NaN.
    if (det != 0.0 && std::isfinite(det)) {
        const double i00 = bb[3] / det, i01 = -bb[1] / det, i10 = -bb[2] / det, i11 = bb[0] / det;
        const double* xb = XB.inq_data_ptr();
        const double* yb = YB.inq_data_ptr();
        rx.inq_data_ptr()[0] = xb[0] * i00 + xb[1] * i10;
        rx.inq_data_ptr()[1] = xb[0] * i01 + xb[1] * i11;
        ry.inq_data_ptr()[0] = yb[0] * i00 + yb[1] * i10;
        ry.inq_data_ptr()[1] = yb[0] * i01 + yb[1] * i11;
    } else {
        // A singular spread (too few or collinear points) takes the
        // identity rows: the vertex moves with the means.
        rx.inq_data_ptr()[0] = 1.0;
        ry.inq_data_ptr()[1] = 1.0;
    }
    auto dot = [](const VArray& r, const VPoint2D& p) { return r.inq_data_ptr()[0] * p.x + r.inq_data_ptr()[1] * p.y; };
    double cx = mt.x - dot(rx, ms);
    const double x_new = dot(rx, P) + cx;
    // Inward motion alone triggers the correction: with width 100, a vertex at x = 100 that would
    // land on 98 is corrected, one that would land on 103 is left alone. The edge test is exact,
    // so a vertex at 99.999 counts as interior.
    if ((P.x == 0.0 && x_new > 0.0) || (P.x == width && x_new < width)) {
        calculate_constrained_optimisation_x(VArray(), ms, mt, P, VArray(), &rx, P.x == 0.0);
        // The offset depends on the row, so it is derived again after the row changed; the old one
        // would put the vertex off the edge.
        cx = mt.x - dot(rx, ms);
    }
    double cy = mt.y - dot(ry, ms);
    const double y_new = dot(ry, P) + cy;
    if ((P.y == 0.0 && y_new > 0.0) || (P.y == height && y_new < height)) {
        calculate_constrained_optimisation_y(VArray(), ms, mt, P, VArray(), &ry, P.y == 0.0);
        cy = mt.y - dot(ry, ms);
    }
    if (translation) {
        const double t[2] = {cx, cy};
        *translation = VArray(t, 2u);
    }
    VArray M(2, 2);
    M.inq_data_ptr()[0] = rx.inq_data_ptr()[0];
    M.inq_data_ptr()[1] = rx.inq_data_ptr()[1];
    M.inq_data_ptr()[2] = ry.inq_data_ptr()[0];
    M.inq_data_ptr()[3] = ry.inq_data_ptr()[1];
    if (log_matrix) {
        // A real logarithm need not exist, for example for a reflection. The zero matrix, which is
        // the logarithm of the identity, stands in for it, while M itself is returned unchanged.
        const VArray L = M.inq_matrix_log();
        bool finite = L.inq_no_elements() == 4;
        for (unsigned int k = 0; finite && k < 4; ++k)
            finite = std::isfinite(L.inq_data_ptr()[k]);
        *log_matrix = finite ? L : VArray(2, 2);
    }
    return M;
}

void VConstrainedWarpRegionBorders::write_to_stream(ZWStream& stream) const
{
    write_base_members_to_stream(stream);
    // Takes the outlines already cached and does not trace any, as this method is const. The
    // conditional yields a vector by value, whose life the reference extends to the end of the
    // method.
    const std::vector<VLineSegment2DVec>& lines =
        metric_calculator ? metric_calculator->inq_cached_traced_contour_lines() : std::vector<VLineSegment2DVec>();
    stream.put(static_cast<int>(lines.size()));
    for (const VLineSegment2DVec& l : lines)
        l.write_to_stream(stream);
}

bool VConstrainedWarpRegionBorders::read_constraint_specific_members_from_stream(ZRStream& stream)
{
    int n = 0;
    // Each stored outline takes at least its 4-byte count.
    const long long left = stream.inq_known_nbytes_left();
    // A negative bytes-left value means the length is unknown, and then just the fixed limit
    // applies. With 39 bytes left, a count of 10 is refused because it needs at least 40.
    if (!stream.get(&n) || n < 0 || n > kMaxStoredOutlines || (left >= 0 && 4LL * n > left)) {
        VWarn("VConstrainedWarpRegionBorders::read_constraint_specific_members_from_stream -- outline count is not "
              "valid\n");
        return false;
    }
    // The outline is traced again from the mesh points: the stored one is
    // skipped.
    for (int i = 0; i < n; ++i) {
        // Each outline still has to be parsed, since its length is known no other way and what
        // follows in the stream starts right after the last one.
        VLineSegment2DVec skipped;
        if (!skipped.read_from_stream(stream)) {
            VWarn("VConstrainedWarpRegionBorders::read_constraint_specific_members_from_stream -- outline %d could "
                  "not be read\n",
                  i);
            return false;
        }
    }
    return true;
}

bool VConstrainedWarpRegionBorders::write(VFile* file) const
{
    // The type word goes first so that read can reject another kind of region before touching the
    // base members. Unlike the stream form, this one holds no outlines.
    return file && file->write(inq_transformation_type()) && write_base_members(file);
}

bool VConstrainedWarpRegionBorders::read(VFile* file)
{
    VString word;
    if (!file || !file->read(&word) || !(word == inq_transformation_type()))
        return false;
    return read_base_members(file);
}

}  // namespace HLXVisionLib

/*
 * Keeps the contours of a body model's bulges together with how far each point is pulled towards
 * its flattened place. set_bulge_data checks its input, stores the contours with zero proportions
 * and then derives the warp targets by smoothing the signed distances along the body contour.
 * Later changes touch the proportions, and the active queries cut contours into runs of positive
 * proportion through positive_runs, so estimated and target runs pair up. Both readers fill local
 * lists, move them into the record and then test the invariant there, clearing the record on a
 * failure. Four parallel lists are the shared state, and a bulge index means the same bulge in
 * each.
 */
#include "BodySculpting/Model/Bulges.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// False for NaN as well as for either infinity, in either coordinate.
bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite_contours(const VContourVec& list)
{
    // An empty list, or a contour without points, passes: there is no coordinate to object to.
    for (const VContour& c : list)
        for (const VPoint2D& p : *c.points.inq_p_points())
            if (!finite_point(p))
                return false;
    return true;
}

// The points of c from first to last, both included, as an open contour.
VContour cut(const VContour& c, unsigned int first, unsigned int last)
{
    // No bounds are tested here, so last must be below the point count. The callers get their
    // bounds from positive_runs, given a count no larger than the contour's.
    VContour out(false);
    for (unsigned int k = first; k <= last; ++k)
        out.add_point(c.points[k]);
    return out;
}

double value(const VArray& a, unsigned int k)
{
    // Flat index into the array's data; for the one-column arrays kept here it equals the row,
    // that is, the point index.
    return a.inq_data_ptr()[k];
}

}  // namespace

double distance_weighting(double d)
{
    // Gives 1 at d = 0 and about 0.37 at d = 4; a negative d gives more than 1.
    return std::exp(-0.25 * d);
}

// --- Queries ----------------------------------------------------------------

bool Bulges::in_range(const char* operation, unsigned int i) const
{
    // The index is held against all four lists and not just the estimated one, because callers go
    // on to index the others without a further test.
    if (i < inq_size() && i < markup_contours.inq_size() && i < warp_target_contours.inq_size() &&
        i < warp_proportions.size())
        return true;
    VWarn("Bulges::%s -- bulge %u is out of range (%u bulges)\n", operation, i, inq_size());
    return false;
}

VContour Bulges::inq_estimated_contour(unsigned int i) const
{
    // Only the list being read is tested, unlike in_range, so this query does not depend on the
    // other three lists.
    if (i >= estimated_contours.inq_size()) {
        VWarn("Bulges::inq_estimated_contour -- bulge %u is out of range (%u bulges)\n", i, inq_size());
        return VContour();
    }
    return estimated_contours[i];
}

VContour Bulges::inq_markup_contour(unsigned int i) const
{
    if (i >= markup_contours.inq_size()) {
        VWarn("Bulges::inq_markup_contour -- bulge %u is out of range (%u bulges)\n", i, inq_size());
        return VContour();
    }
    return markup_contours[i];
}

VArray* Bulges::inq_wap_proportion(unsigned int i)
{
    if (i >= warp_proportions.size()) {
        VWarn("Bulges::inq_wap_proportion -- bulge %u is out of range (%u bulges)\n", i, inq_size());
        return nullptr;
    }
    // The pointer leads into the record's own vector, so values written through it take effect at
    // once, and it must not be kept across a call that clears or replaces the proportions.
    return &warp_proportions[i];
}

BulgeInfo Bulges::inq_bulge_info(unsigned int i)
{
    if (!in_range("inq_bulge_info", i))
        return BulgeInfo();
    // The record does not know which body model it belongs to, hence the -1. inq_valid stays false
    // on this result until the caller fills in body_model_index.
    return BulgeInfo(-1, static_cast<int>(i), &estimated_contours[i], &warp_target_contours[i],
                     &warp_proportions[i]);
}

std::vector<BulgeInfo> Bulges::inq_bulges_info()
{
    std::vector<BulgeInfo> out;
    for (unsigned int i = 0; i < inq_size(); ++i)
        out.push_back(inq_bulge_info(i));
    return out;
}

std::vector<std::pair<unsigned int, unsigned int>> Bulges::positive_runs(const VArray& proportion, unsigned int n)
{
    std::vector<std::pair<unsigned int, unsigned int>> runs;
    // Cutting n to the array's length keeps value() within the data when contour and proportion
    // differ in length.
    n = std::min(n, proportion.inq_no_elements());
    bool open = false;
    unsigned int first = 0;
    for (unsigned int k = 0; k < n; ++k) {
        const double p = value(proportion, k);
        // With proportions 0, 0.5, 1, 0, 0.2 the runs are (1, 2) and (4, 4): point 1 opens the
        // first, point 3 closes it at 2, and the last is closed after the loop.
        if (!open) {
            if (p > 0) {
                open = true;
                first = k;
            }
        } else if (p == 0) {
            // k - 1 cannot wrap below zero: a run is open only if an earlier point opened it, so k
            // is at least 1 here.
            runs.emplace_back(first, k - 1);
            open = false;
        }
    }
    // A run reaching the last point meets no zero to close it. With n = 0 nothing was opened, so n
    // - 1 is not evaluated.
    if (open)
        runs.emplace_back(first, n - 1);
    return runs;
}

VContourVec Bulges::inq_active_estimated_contours() const
{
    VContourVec out;
    for (unsigned int i = 0; i < inq_size() && i < warp_proportions.size(); ++i)
        for (const auto& run : positive_runs(warp_proportions[i], estimated_contours[i].inq_no_points()))
            out.push_back(cut(estimated_contours[i], run.first, run.second));
    return out;
}

VContourVec Bulges::inq_active_markup_contours(unsigned int i) const
{
    VContourVec out;
    if (!in_range("inq_active_markup_contours", i))
        return out;
    // The shorter of the two contours sets the limit, so that the runs match those of the
    // estimated contour and still lie inside the markup contour being cut.
    const unsigned int n = std::min(estimated_contours[i].inq_no_points(), markup_contours[i].inq_no_points());
    for (const auto& run : positive_runs(warp_proportions[i], n))
        out.push_back(cut(markup_contours[i], run.first, run.second));
    return out;
}

VContourVec Bulges::inq_active_markup_contours() const
{
    VContourVec out;
    // Runs of different bulges are appended one after another and never joined, even if one bulge
    // ends where the next begins.
    for (unsigned int i = 0; i < inq_size(); ++i)
        out += inq_active_markup_contours(i);
    return out;
}

VContourVec Bulges::inq_active_warp_target_contour(unsigned int i) const
{
    if (!in_range("inq_active_warp_target_contour", i))
        return VContourVec();
    // Cuts with the same proportions as inq_active_estimated_contours; as long as the lists agree
    // in length, run r here belongs to run r there.
    return calculate_warp_target_contour(warp_target_contours[i], estimated_contours[i], warp_proportions[i]);
}

VContourVec Bulges::inq_active_warp_target_contours() const
{
    VContourVec out;
    for (unsigned int i = 0; i < inq_size(); ++i)
        out += inq_active_warp_target_contour(i);
    return out;
}

VContour Bulges::calculate_warp_target_subcontour(unsigned int i, unsigned int first, unsigned int last) const
{
    if (!in_range("calculate_warp_target_subcontour", i))
        return VContour();
    return calculate_warp_target_subcontour(warp_target_contours[i], estimated_contours[i], warp_proportions[i],
                                            first, last);
}

VContour Bulges::inq_closed_bulge_contour(unsigned int i) const
{
    // Even the empty result is a closed contour, so callers get the same kind of contour in either
    // case.
    if (!in_range("inq_closed_bulge_contour", i))
        return VContour(true);
    VContour out = estimated_contours[i];
    // Reversing the target makes the outline run out along the estimated points and back along the
    // targets: e0, e1, e2, t2, t1, t0. Appended in its own order, the joining edges would cut
    // across the region.
    out.add_points(warp_target_contours[i].inq_reverse());
    out.closed = true;
    return out;
}

VContourVec Bulges::inq_closed_bulge_contours() const
{
    VContourVec out;
    for (unsigned int i = 0; i < inq_size(); ++i)
        out.push_back(inq_closed_bulge_contour(i));
    return out;
}

VContourVec Bulges::inq_active_estimated_external_contours(double d) const
{
    VContourVec out;
    for (unsigned int i = 0; i < inq_size() && i < warp_proportions.size(); ++i) {
        // A squared norm of 0 means that no point is moved; the bulge would give no runs, so the
        // work of displacing its points is spared.
        if (warp_proportions[i].inq_norm_squared() == 0)
            continue;
        const VContour& e = estimated_contours[i];
        const VContour& t = warp_target_contours[i];
        const unsigned int n = std::min(e.inq_no_points(), t.inq_no_points());
        VContour pushed(false);
        // Each point moves along the line from its target through itself. With e = (5, 0), t = (2,
        // 0) and d = 2 it lands on (7, 0); a negative d moves it towards the target instead. The
        // full contour is displaced before cutting, so the run indices still fit.
        for (unsigned int k = 0; k < n; ++k)
            pushed.add_point(e.points[k] + (e.points[k] - t.points[k]).inq_normalise() * d);
        for (const auto& run : positive_runs(warp_proportions[i], n))
            out.push_back(cut(pushed, run.first, run.second));
    }
    return out;
}

bool Bulges::operator==(const Bulges& other) const
{
    // The counts must agree before the loop, which indexes both vectors with one i.
    if (warp_proportions.size() != other.warp_proportions.size())
        return false;
    for (size_t i = 0; i < warp_proportions.size(); ++i)
        if (!(warp_proportions[i] == other.warp_proportions[i]))
            return false;
    return estimated_contours == other.estimated_contours && markup_contours == other.markup_contours;
}

// --- Changes ------------------------------------------------------------------

bool Bulges::distances_fit(const char* operation, const VContourVec& estimated,
                           const std::vector<VArray>& signed_distances, const std::vector<VArray>& positions) const
{
    // The contours come in as an argument rather than from the record, so set_bulge_data can test
    // new contours before it stores them.
    const unsigned int n = estimated.inq_size();
    if (signed_distances.size() != n || positions.size() != n) {
        VWarn("Bulges::%s -- %u bulges need as many distance and position arrays (%u and %u given)\n", operation, n,
              static_cast<unsigned int>(signed_distances.size()), static_cast<unsigned int>(positions.size()));
        return false;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned int points = estimated[i].inq_no_points();
        if (signed_distances[i].inq_no_elements() != points || positions[i].inq_no_elements() != points) {
            VWarn("Bulges::%s -- bulge %u has %u points but %u distances and %u positions\n", operation, i, points,
                  signed_distances[i].inq_no_elements(), positions[i].inq_no_elements());
            return false;
        }
        // One NaN or infinite distance would spread through the weighted means to other points of
        // the bulge, so the whole set is refused.
        if (!signed_distances[i].inq_is_finite() || !positions[i].inq_is_finite()) {
            VWarn("Bulges::%s -- the distances or positions of bulge %u are not finite\n", operation, i);
            return false;
        }
    }
    return true;
}

bool Bulges::set_bulge_data(const VContourVec& markup, const VContourVec& estimated,
                            const std::vector<VArray>& signed_distances, const std::vector<VArray>& positions)
{
    // All the tests come before the first assignment, so a refused call leaves the previous record
    // whole.
    if (markup.inq_size() != estimated.inq_size()) {
        VWarn("Bulges::set_bulge_data -- %u markup contours for %u estimated contours\n", markup.inq_size(),
              estimated.inq_size());
        return false;
    }
    for (unsigned int i = 0; i < estimated.inq_size(); ++i) {
        if (markup[i].inq_no_points() != estimated[i].inq_no_points()) {
            VWarn("Bulges::set_bulge_data -- bulge %u has %u markup points for %u estimated points\n", i,
                  markup[i].inq_no_points(), estimated[i].inq_no_points());
            return false;
        }
    }
    if (!finite_contours(markup) || !finite_contours(estimated)) {
        VWarn("Bulges::set_bulge_data -- the contours hold coordinates that are not finite\n");
        return false;
    }
    if (!distances_fit("set_bulge_data", estimated, signed_distances, positions))
        return false;
    markup_contours = markup;
    estimated_contours = estimated;
    // Old proportions belong to the old contours and are dropped. Each new bulge gets a column of
    // zeros, one row per point, so no run is active until a proportion is set.
    warp_proportions.clear();
    for (const VContour& c : estimated_contours)
        warp_proportions.push_back(VArray(c.inq_no_points(), 1));
    // This step reads the contours just stored and must come after them. It repeats the test of
    // distances and positions, which already passed above against the same contours.
    return calculate_warp_target_contours(signed_distances, positions);
}

bool Bulges::calculate_warp_target_contours(const std::vector<VArray>& signed_distances,
                                            const std::vector<VArray>& positions)
{
    if (!distances_fit("calculate_warp_target_contours", estimated_contours, signed_distances, positions))
        return false;
    // The targets are collected in a local list and stored in one go after the loop. Proportions
    // are left alone, so an amount already applied now refers to the new targets.
    VContourVec targets;
    for (unsigned int i = 0; i < inq_size(); ++i) {
        const VArray smoothed = calculate_warp_target_signed_distances(signed_distances[i], positions[i]);
        targets.push_back(calculate_warp_target_contour(i, signed_distances[i], smoothed));
    }
    warp_target_contours = targets;
    return true;
}

bool Bulges::set_warp_proportion(unsigned int i, const VArray& proportion)
{
    if (!in_range("set_warp_proportion", i))
        return false;
    // Only the length is compared; keeping the values within [0, 1] is up to the caller. The
    // readers, by contrast, refuse a stored record with values outside that range.
    if (proportion.inq_no_elements() != estimated_contours[i].inq_no_points()) {
        VWarn("Bulges::set_warp_proportion -- %u values for the %u points of bulge %u\n", proportion.inq_no_elements(),
              estimated_contours[i].inq_no_points(), i);
        return false;
    }
    warp_proportions[i] = proportion;
    return true;
}

bool Bulges::set_warp_proportions(const std::vector<VArray>& proportions)
{
    // inq_warp_proportions hands out the record's vector by reference, so a caller may edit it in
    // place and pass it back; there is then nothing to copy.
    if (&proportions == &warp_proportions)
        return true;
    if (proportions.size() != inq_size()) {
        VWarn("Bulges::set_warp_proportions -- %u arrays for %u bulges\n", static_cast<unsigned int>(proportions.size()),
              inq_size());
        return false;
    }
    // Every array is tested before any is stored, so one misfit cannot leave some bulges with new
    // proportions and others with old ones.
    for (unsigned int i = 0; i < inq_size(); ++i) {
        if (proportions[i].inq_no_elements() != estimated_contours[i].inq_no_points()) {
            VWarn("Bulges::set_warp_proportions -- %u values for the %u points of bulge %u\n",
                  proportions[i].inq_no_elements(), estimated_contours[i].inq_no_points(), i);
            return false;
        }
    }
    warp_proportions = proportions;
    return true;
}

void Bulges::clear()
{
    estimated_contours.clear();
    markup_contours.clear();
    warp_target_contours.clear();
    warp_proportions.clear();
}

// --- Warp targets ---------------------------------------------------------------

VContourVec Bulges::calculate_warp_target_contour(const VContour& warp_target, const VContour& estimated,
                                                  const VArray& proportion)
{
    VContourVec out;
    // The runs are found within the points both contours have, and positive_runs further limits
    // them to the proportion's length, so the bounds pass the test in
    // calculate_warp_target_subcontour.
    const unsigned int n = std::min(warp_target.inq_no_points(), estimated.inq_no_points());
    for (const auto& run : positive_runs(proportion, n))
        out.push_back(calculate_warp_target_subcontour(warp_target, estimated, proportion, run.first, run.second));
    return out;
}

VContour Bulges::calculate_warp_target_subcontour(const VContour& warp_target, const VContour& estimated,
                                                  const VArray& proportion, unsigned int first, unsigned int last)
{
    VContour out(false);
    const unsigned int n =
        std::min({warp_target.inq_no_points(), estimated.inq_no_points(), proportion.inq_no_elements()});
    // The second test also refuses everything when n is 0. As last is below n, the loop below ends
    // and stays inside all three inputs.
    if (first > last || last >= n) {
        VWarn("Bulges::calculate_warp_target_subcontour -- points %u to %u are not within the %u points\n", first,
              last, n);
        return out;
    }
    for (unsigned int k = first; k <= last; ++k) {
        const double p = value(proportion, k);
        // A straight blend: with p = 0.25, an estimated point (0, 0) and a target (8, 0) give (2,
        // 0). p = 0 leaves the point, p = 1 puts it on the target.
        out.add_point(estimated.points[k] * (1.0 - p) + warp_target.points[k] * p);
    }
    return out;
}

VArray Bulges::calculate_warp_target_signed_distances(const VArray& signed_distances, const VArray& positions) const
{
    const unsigned int n = signed_distances.inq_no_elements();
    if (positions.inq_no_elements() != n) {
        VWarn("Bulges::calculate_warp_target_signed_distances -- %u distances but %u positions\n", n,
              positions.inq_no_elements());
        return VArray();
    }
    VArray out(signed_distances);
    if (n == 0)
        return out;
    // Copying the distances is just a way to get an array of the same shape; the weights are
    // overwritten for each point before they are used.
    VArray weights(signed_distances);
    const double* d = signed_distances.inq_data_ptr();
    const double* pos = positions.inq_data_ptr();
    double* w = weights.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        for (unsigned int j = 0; j < n; ++j)
            w[j] = std::exp(-0.5 * std::fabs(pos[i] - pos[j]));
        const double m = trimmed_weighted_mean(signed_distances, weights, 0.1);
        // A mean on the other side of the body contour would throw the point across it, so it
        // becomes 0, which is the contour itself. With d = -0.2 and a mean of 0.1 the result is 0;
        // with a mean of -0.1 it is -0.1.
        out.inq_data_ptr()[i] = ((m >= 0) == (d[i] >= 0)) ? m : 0.0;
    }
    return out;
}

VContour Bulges::calculate_warp_target_contour(unsigned int i, const VArray& signed_distances,
                                               const VArray& smoothed_distances) const
{
    // Only the two lists used here are tested, not in_range: while targets are being recomputed,
    // the stored target list may still be empty or belong to earlier contours.
    if (i >= estimated_contours.inq_size() || i >= markup_contours.inq_size()) {
        VWarn("Bulges::calculate_warp_target_contour -- bulge %u is out of range (%u bulges)\n", i, inq_size());
        return VContour(false);
    }
    const VContour& e = estimated_contours[i];
    const VContour& m = markup_contours[i];
    const unsigned int n = e.inq_no_points();
    if (m.inq_no_points() != n || signed_distances.inq_no_elements() != n ||
        smoothed_distances.inq_no_elements() != n) {
        VWarn("Bulges::calculate_warp_target_contour -- the distances do not fit the %u points of bulge %u\n", n, i);
        return VContour(false);
    }
    VContour out(false);
    for (unsigned int k = 0; k < n; ++k) {
        const double dk = value(signed_distances, k);
        // Handled apart because the ratio below would divide by zero.
        if (dk == 0) {
            out.add_point(m.points[k]);
            continue;
        }
        // The ratio rescales the step from the body contour to the traced point. With markup (0,
        // 0), estimated (4, 0), distance 4 and smoothed distance 3 the target is (3, 0). Distances
        // smoothed as above agree in sign or are 0, so the ratio is not negative; it can exceed 1,
        // which puts the target beyond the estimated point.
        out.add_point(m.points[k] + (e.points[k] - m.points[k]) * (value(smoothed_distances, k) / dk));
    }
    return out;
}

VArray Bulges::inq_modified_point_warp_proportion(const VPoint2D& point, double radius, double amount,
                                                  const BulgeInfo& info)
{
    // An info straight from inq_bulge_info fails this test, since its body model index is -1; the
    // caller has to set that index first.
    if (!info.inq_valid()) {
        VWarn("Bulges::inq_modified_point_warp_proportion -- the bulge info does not describe a bulge\n");
        return info.warp_proportion != nullptr ? *info.warp_proportion : VArray();
    }
    // Work goes on in a copy; the record changes only when the caller stores the result, for
    // example with set_warp_proportion.
    VArray q(*info.warp_proportion);
    const VContour& e = *info.estimated_contour;
    const unsigned int n = e.inq_no_points();
    // The contour's point indices are used on the proportion's data below, so both must have the
    // same length.
    if (q.inq_no_elements() != n) {
        VWarn("Bulges::inq_modified_point_warp_proportion -- %u proportions for %u points\n", q.inq_no_elements(), n);
        return q;
    }
    if (n == 0)
        return q;
    unsigned int j = 0;
    double dmin = point.inq_dist(e.points[0]);
    for (unsigned int k = 1; k < n; ++k) {
        const double dk = point.inq_dist(e.points[k]);
        // The strict comparison keeps the first of several equally near points.
        if (dk < dmin) {
            dmin = dk;
            j = k;
        }
    }
    // Written as a negation so that a NaN distance or radius also ends here. Since a distance is
    // not negative, the radius is above 0 past this line and f is a valid divisor.
    if (!(dmin < radius))
        return q;
    double* v = q.inq_data_ptr();
    // A negative amount takes warp away; the clamp holds the result at 0 or 1 when the change
    // overshoots.
    v[j] = VClipDouble(v[j] + amount, 0.0, 1.0);
    const double f = 5.0 * radius;
    double walked = 0;
    // The walk stops at the first point outside the radius, so a part of the contour that leaves
    // the circle and comes back is not touched. The fall-off uses length along the contour: with
    // radius 10, a neighbour 5 away gets amount * exp(-5 / 50), about 0.90 of it.
    for (unsigned int k = j + 1; k < n && point.inq_dist(e.points[k]) <= radius; ++k) {
        walked += e.points[k].inq_dist(e.points[k - 1]);
        v[k] = VClipDouble(v[k] + amount * std::exp(-walked / f), 0.0, 1.0);
    }
    // The length starts again from point j, so both sides fall off alike.
    walked = 0;
    // The index is unsigned: it is compared with 0 before being lowered, so the body sees j - 1
    // down to 0 and is not entered when j is 0.
    for (unsigned int k = j; k-- > 0 && point.inq_dist(e.points[k]) <= radius;) {
        walked += e.points[k + 1].inq_dist(e.points[k]);
        v[k] = VClipDouble(v[k] + amount * std::exp(-walked / f), 0.0, 1.0);
    }
    return q;
}

// --- Invariant and encodings ----------------------------------------------------

VString Bulges::inq_invariant_fault() const
{
    // The four counts are compared first because the loop below indexes every list up to n.
    const unsigned int n = estimated_contours.inq_size();
    if (markup_contours.inq_size() != n || warp_target_contours.inq_size() != n || warp_proportions.size() != n)
        return VString::format("the lists hold %u estimated, %u markup and %u target contours and %u proportions", n,
                               markup_contours.inq_size(), warp_target_contours.inq_size(),
                               static_cast<unsigned int>(warp_proportions.size()));
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned int points = estimated_contours[i].inq_no_points();
        if (markup_contours[i].inq_no_points() != points || warp_target_contours[i].inq_no_points() != points)
            return VString::format("the contours of bulge %u differ in length", i);
        const VArray& p = warp_proportions[i];
        // A bulge without points is excused from the shape test, as an empty array need not report
        // one column.
        if (p.inq_no_elements() != points || (points > 0 && (p.inq_no_rows() != points || p.inq_no_cols() != 1)))
            return VString::format("the proportion of bulge %u is not a column of its %u points", i, points);
        for (unsigned int k = 0; k < points; ++k) {
            const double v = value(p, k);
            // The negated form also catches NaN, for which both comparisons are false.
            if (!(v >= 0 && v <= 1))
                return VString::format("the proportion of bulge %u holds a value outside [0, 1]", i);
        }
    }
    if (!finite_contours(estimated_contours) || !finite_contours(markup_contours) ||
        !finite_contours(warp_target_contours))
        return VString("the contours hold coordinates that are not finite");
    return VString();
}

void Bulges::write_to_stream(ZWStream& stream) const
{
    // read_from_stream takes the parts in exactly this order, so the two must be changed together.
    estimated_contours.write_to_stream(stream);
    markup_contours.write_to_stream(stream);
    warp_target_contours.write_to_stream(stream);
    stream.put(static_cast<unsigned int>(warp_proportions.size()));
    for (const VArray& p : warp_proportions)
        p.write_to_stream(stream);
}

bool Bulges::read_from_stream(ZRStream& stream)
{
    clear();
    auto fail = [this, &stream](const VString& why) {
        VWarn(VString("Bulges::read_from_stream -- ") + why + "\n");
        // Marking the stream as failed lets a caller who looks only at the stream notice a record
        // whose bytes could be read but whose contents do not fit.
        stream.set_state(rstreamerr_bad_int);
        clear();
        return false;
    };
    VContourVec estimated, markup, targets;
    // The || chain reads the lists in stored order and stops at the first that fails.
    if (!estimated.read_from_stream(stream) || !markup.read_from_stream(stream) || !targets.read_from_stream(stream))
        return fail("a contour list cannot be read");
    unsigned int n = 0;
    if (!stream.get(&n))
        return fail("the proportion count cannot be read");
    // Tested before the loop, so a damaged count cannot set off a long series of reads.
    if (n != estimated.inq_size())
        return fail(VString::format("%u proportions are stored for %u bulges", n, estimated.inq_size()));
    std::vector<VArray> proportions;
    for (unsigned int i = 0; i < n; ++i) {
        VArray p;
        p.read_from_stream(stream);
        if (!stream.is_good())
            return fail(VString::format("proportion %u cannot be read", i));
        proportions.push_back(std::move(p));
    }
    // The lists move into the record before the check because inq_invariant_fault looks at the
    // members; if it finds a fault, fail empties them again.
    estimated_contours = std::move(estimated);
    markup_contours = std::move(markup);
    warp_target_contours = std::move(targets);
    warp_proportions = std::move(proportions);
    const VString fault = inq_invariant_fault();
    if (!fault.inq_is_empty())
        return fail(fault);
    return true;
}

VXmlNode Bulges::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "bulges");
    VContourVec estimated = estimated_contours, markup = markup_contours, targets = warp_target_contours;
    node.add_property("estimated_contours", estimated, doc);
    node.add_property("markup_contours", markup, doc);
    node.add_property("warp_target_contours", targets, doc);
    // The reader needs this count to know how many numbered properties to ask for: two bulges are
    // stored as warp_proportions0 and warp_proportions1.
    node.add_property("no_contours", static_cast<int>(warp_proportions.size()));
    for (size_t i = 0; i < warp_proportions.size(); ++i)
        node.add_property(VString::format("warp_proportions%d", static_cast<int>(i)), warp_proportions[i], doc);
    return node;
}

bool Bulges::read_from_xml(const VXmlNode& node)
{
    // The old contents go first, so every failing path ends with an empty record and not with the
    // previous one.
    clear();
    auto fail = [this](const VString& why) {
        VWarn(VString("Bulges::read_from_xml -- ") + why + "\n");
        clear();
        return false;
    };
    VContourVec estimated, markup, targets;
    int n = 0;
    if (!node.inq_prop_val("estimated_contours", &estimated) || !node.inq_prop_val("markup_contours", &markup) ||
        !node.inq_prop_val("warp_target_contours", &targets) || !node.inq_prop_val("no_contours", &n))
        return fail("a contour list or the proportion count is missing");
    // The sign is tested before the cast, which would turn -1 into a huge unsigned count.
    if (n < 0 || static_cast<unsigned int>(n) != estimated.inq_size())
        return fail(VString::format("%d proportions are stored for %u bulges", n, estimated.inq_size()));
    std::vector<VArray> proportions;
    for (int i = 0; i < n; ++i) {
        VArray p;
        if (!node.inq_prop_val(VString::format("warp_proportions%d", i), &p))
            return fail(VString::format("proportion %d is missing", i));
        proportions.push_back(std::move(p));
    }
    estimated_contours = std::move(estimated);
    markup_contours = std::move(markup);
    warp_target_contours = std::move(targets);
    warp_proportions = std::move(proportions);
    // The same test as for the stream, so both encodings accept the same records.
    const VString fault = inq_invariant_fault();
    if (!fault.inq_is_empty())
        return fail(fault);
    return true;
}

}  // namespace BodySculpting

/*
 * Measures how strongly a region's traced outline pulls on each mesh point and records, in the
 * same pass, which outline points the pull comes from. calculate_distance_mesh_points replaces the
 * whole share table on each call, with one row per mesh point in the order given and one column
 * per outline segment. VConstrainedWarpRegionNonLinear later reads a row by mesh index and blends
 * the transforms fitted at those outline points, so the column order here must match the count
 * order of its inq_traced_contour_point_index.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorNonLinear.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VConstrainedWarpRegionMetricCalculatorNonLinear::VConstrainedWarpRegionMetricCalculatorNonLinear(
    const VConstrainedWarpRegionBase* r)
    : VConstrainedWarpRegionMetricCalculator(r)
{
}

std::unique_ptr<VConstrainedWarpRegionMetricCalculator> VConstrainedWarpRegionMetricCalculatorNonLinear::create_same(
    const VConstrainedWarpRegionBase* r) const
{
    return std::make_unique<VConstrainedWarpRegionMetricCalculatorNonLinear>(r);
}

void VConstrainedWarpRegionMetricCalculatorNonLinear::copy_variables(const VConstrainedWarpRegionMetricCalculator& other)
{
    VConstrainedWarpRegionMetricCalculator::copy_variables(other);
    // A calculator of another kind has no share table to give, so the one held here stays as it
    // was.
    if (const auto* nl = dynamic_cast<const VConstrainedWarpRegionMetricCalculatorNonLinear*>(&other))
        if (nl != this)
            mesh_to_constraint_point_weight = nl->mesh_to_constraint_point_weight;
}

VArray VConstrainedWarpRegionMetricCalculatorNonLinear::calculate_distance_mesh_points(const VPoint2DVec& points,
                                                                                       double spacing,
                                                                                       double exponent,
                                                                                       double max_weight, bool weights)
{
    const unsigned int n = points.inq_no_points();
    VArray result(1, n);
    double* out = result.inq_data_ptr();
    if (!distance_map)
        update_constraint_strength_map();
    const std::vector<VLineSegment2DVec>& lines = inq_traced_contour_lines();
    std::vector<unsigned int> offsets;
    unsigned int T = 0;
    // Columns run through the contours one after another: contours of 3 and 4 segments get offsets
    // 0 and 3, and T is 7.
    for (const VLineSegment2DVec& contour : lines) {
        offsets.push_back(T);
        T += contour.inq_size();
    }
    mesh_to_constraint_point_weight = VArray(n, T);
    // Without an outline the weights stay 0 and the distances become UNREACHABLE_DISTANCE
    // directly, without passing through the conversion at the end.
    if (lines.empty()) {
        if (!weights)
            std::fill(out, out + n, UNREACHABLE_DISTANCE);
        return result;
    }
    const VCharCompressedArray& brush = region->inq_char_compressed_brush_constraint_map();
    const VPoint2D* p = points.inq_p_points()->data();
    double* table = mesh_to_constraint_point_weight.inq_data_ptr();
    const int team = VParallelTeam(static_cast<long long>(n) * (20 + 10LL * T));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Each iteration writes only its own table row and its own out entry, so the threads need no
    // lock.
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        // A point inside the constraint gets the maximum weight without a look at the outline. Its
        // row stays 0, so a blend over that row adds nothing.
        if (inq_point_within_constraint(brush, p[i])) {
            out[i] = max_weight;
            continue;
        }
        double* row = table + static_cast<size_t>(i) * T;
        double total = 0.0;
        // Segments the point lies on: their pull is infinite, shared among
        // them alone.
        bool on_outline = false;
        for (size_t k = 0; k < lines.size(); ++k) {
            const VLineSegment2DVec& contour = lines[k];
            const unsigned int m = contour.inq_size();
            for (unsigned int j = 0; j < m; ++j) {
                const VLineSegment2D& s = contour[j];
                const VPoint2D q = s.inq_nearest_point(p[i]);
                const double w = inq_integrated_mls_weight(s, VLineSegment2D(q, p[i]), spacing);
                const double L = s.inq_length();
                const VPoint2D a = s.inq_point_at_prop_along(0.0), b = s.inq_point_at_prop_along(1.0);
                // The fraction of the segment at which the nearest point lies. From (0, 0) to (10,
                // 0) with q = (2.5, 0), t is 0.25, so the start gets 0.75 of the pull and the end
                // 0.25. A segment of zero length gives everything to its start.
                double t = L > 0 ? ((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / (L * L) : 0.0;
                t = std::min(1.0, std::max(0.0, t));
                // The end of a segment is the start of the next one, and the last wraps to the
                // first of its own contour: with offset 3 and 4 segments, j = 3 gives c0 = 6 and
                // c1 = 3.
                const unsigned int c0 = offsets[k] + j, c1 = offsets[k] + (j + 1 == m ? 0 : j + 1);
                // The first infinite weight wipes the finite pulls gathered so far, and later
                // finite ones are skipped; mixing them would put infinity into the division below.
                // At a corner shared by two segments both add 1 to the same column, total is 2 and
                // the share comes out as 1.
                if (std::isinf(w)) {
                    if (!on_outline) {
                        std::fill(row, row + T, 0.0);
                        total = 0.0;
                        on_outline = true;
                    }
                    row[c0] += 1.0 - t;
                    row[c1] += t;
                    total += 1.0;
                } else if (!on_outline && w > 0.0) {
                    row[c0] += (1.0 - t) * w;
                    row[c1] += t * w;
                    total += w;
                }
            }
        }
        // Only the row is scaled; total keeps the summed pull, which is then capped as the weight.
        if (total > 0.0)
            for (unsigned int c = 0; c < T; ++c)
                row[c] /= total;
        out[i] = on_outline ? max_weight : std::min(total, max_weight);
    }
    if (!weights)
        for (unsigned int i = 0; i < n; ++i)
            convert_mls_weight_to_distance(out + i, max_weight, exponent);
    return result;
}

}  // namespace HLXVisionLib

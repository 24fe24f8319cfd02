/*
 * Moves each mesh vertex by its own fitted transform, after an optional transform common to the
 * region, and keeps the transforms fitted at outline points for later blending. Derived classes
 * supply the two fits; solve_constrained_mesh_vertices runs them and fills outline_transforms.
 * calculate_constrained_transformation_at_mesh_index then mixes those entries with the share table
 * of the metric calculator. It therefore needs both a solve and a calculate_distance_mesh_points
 * call made on the same outline, or the counts will not match.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorNonLinear.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VConstrainedWarpRegionNonLinear::VConstrainedWarpRegionNonLinear(int w, int h) : VConstrainedWarpRegionBase(w, h)
{
    init();
}

VConstrainedWarpRegionNonLinear::VConstrainedWarpRegionNonLinear(int w, int h, ConstraintCompositePatch* patch)
    : VConstrainedWarpRegionBase(w, h, patch)
{
    init();
}

// outline_transforms is not copied, so a copy has none to blend until it has been solved itself.
VConstrainedWarpRegionNonLinear::VConstrainedWarpRegionNonLinear(const VConstrainedWarpRegionNonLinear& other)
    : VConstrainedWarpRegionBase(other), global_translation(other.global_translation),
      global_linear_matrix(other.global_linear_matrix), global_log_matrix(other.global_log_matrix)
{
}

VConstrainedWarpRegionNonLinear::VConstrainedWarpRegionNonLinear(const VConstrainedWarpRegionLinear& linear)
    : VConstrainedWarpRegionBase(linear)
{
    init();
}

// The three members describe the same transform, one that moves nothing: the logarithm of the
// identity matrix is the zero matrix.
void VConstrainedWarpRegionNonLinear::init()
{
    global_translation = VPoint2D(0, 0, false);
    global_linear_matrix = VArray::eye_array(2);
    global_log_matrix = VArray(2, 2);
}

void VConstrainedWarpRegionNonLinear::init_metric_calculator()
{
    set_metric_calculator(std::make_unique<VConstrainedWarpRegionMetricCalculatorNonLinear>(this));
}

void VConstrainedWarpRegionNonLinear::copy_common_variables(const VConstrainedWarpRegionNonLinear* other)
{
    if (!other || other == this)
        return;
    // The outline transforms of this region are left as they are; only a solve replaces them.
    VConstrainedWarpRegionBase::copy_common_variables(other);
    global_translation = other->global_translation;
    global_linear_matrix = other->global_linear_matrix;
    global_log_matrix = other->global_log_matrix;
}

// Counts segments across the contours in the order of the share table's columns, so the result
// serves as an index into both that table and outline_transforms. The match is by point equality,
// and the first segment that starts there wins.
int VConstrainedWarpRegionNonLinear::inq_traced_contour_point_index(const VPoint2D& point) const
{
    if (!metric_calculator)
        return -1;
    int count = 0;
    for (const VLineSegment2DVec& contour : metric_calculator->inq_cached_traced_contour_lines())
        for (const VLineSegment2D& s : contour) {
            if (s.inq_point_at_prop_along(0.0) == point)
                return count;
            ++count;
        }
    return -1;
}

VPoint2DVec VConstrainedWarpRegionNonLinear::solve_constrained_mesh_vertices(const VPoint2DVec& source_points,
                                                                             const VPoint2DVec& target,
                                                                             const VPoint2DVec& mesh_points,
                                                                             const VArray& vertex_weights,
                                                                             const VArray& point_weights)
{
    const unsigned int n = mesh_points.inq_no_points();
    std::vector<VPoint2D> result(n);
    const bool global = calculate_global_constrained_transformation(source_points, target, point_weights);
    // Taken after the global fit, because the fit may give the matrix new storage.
    const double* G = global_linear_matrix.inq_data_ptr();
    const VPoint2D g = global ? VPoint2D(global_translation.x, global_translation.y) : VPoint2D(0, 0);
    std::vector<VPoint2D> moved(source_points.inq_no_points());
    for (unsigned int i = 0; i < source_points.inq_no_points(); ++i) {
        const VPoint2D& p = source_points.inq(i);
        // The local fits see the source points after the global transform, so they only have to
        // account for what it left over.
        moved[i] = global ? VPoint2D(G[0] * p.x + G[1] * p.y + g.x, G[2] * p.x + G[3] * p.y + g.y) : p;
    }
    const VPoint2DVec source(moved);
    unsigned int T = 0;
    if (metric_calculator)
        for (const VLineSegment2DVec& contour : metric_calculator->inq_traced_contour_lines())
            T += contour.inq_size();
    // Old transforms are dropped first. An outline point that no mesh vertex sits on keeps its
    // empty pair.
    outline_transforms.assign(T, std::make_pair(VArray(), VArray()));
    // The outline entry of every vertex; when two vertices share a place the
    // first one writes the entry, so no two iterations write the same one.
    std::vector<int> entry(n, -1);
    std::vector<long long> owner(T, -1);
    for (unsigned int i = 0; i < n; ++i) {
        const int k = inq_traced_contour_point_index(mesh_points.inq(i));
        entry[i] = k;
        if (k >= 0 && static_cast<unsigned int>(k) < T && owner[static_cast<size_t>(k)] < 0)
            owner[static_cast<size_t>(k)] = i;
    }
    const unsigned int columns = vertex_weights.inq_no_cols();
    // Weights of the wrong shape are not read; each vertex then gets a row of zeros in their
    // place.
    const bool rows_usable = vertex_weights.inq_no_rows() >= n && columns == source.inq_no_points();
    const int team = VParallelTeam(static_cast<long long>(n) * (8LL * source.inq_no_points() + 50));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        const VPoint2D& v = mesh_points.inq(static_cast<unsigned int>(i));
        const int k = entry[static_cast<size_t>(i)];
        const VArray w = rows_usable ? VArray(vertex_weights.inq_data_ptr(static_cast<unsigned int>(i), 0), 1, columns)
                                     : VArray(1, source.inq_no_points());
        VArray L(2, 2), t(2, 1);
        // The log matrix is asked for only at outline vertices, where it is stored; the
        // translation is needed for each vertex's position.
        const VArray M = calculate_local_constrained_transformation(source, w, target, v, k >= 0 ? &L : nullptr, &t);
        const double* m = M.inq_data_ptr();
        const VPoint2D gv = global ? VPoint2D(G[0] * v.x + G[1] * v.y + g.x, G[2] * v.x + G[3] * v.y + g.y) : v;
        // The local transform acts on the globally moved vertex, matching the moved source points
        // it was fitted to.
        result[static_cast<size_t>(i)] =
            VPoint2D(m[0] * gv.x + m[1] * gv.y + t.inq_data_ptr()[0], m[2] * gv.x + m[3] * gv.y + t.inq_data_ptr()[1]);
        if (k >= 0 && static_cast<unsigned int>(k) < T && owner[static_cast<size_t>(k)] == i) {
            // Folds the global step into the stored entry. M(Gv + g) + t equals MGv + (Mg + t), so
            // with M twice the identity, g = (3, 0) and t = (1, 0) the translation becomes (7, 0).
            // Adding the logarithms represents the product MG, exactly so when the two matrices
            // commute.
            if (global) {
                L.add(global_log_matrix, 1.0);
                t.inq_data_ptr()[0] += m[0] * g.x + m[1] * g.y;
                t.inq_data_ptr()[1] += m[2] * g.x + m[3] * g.y;
            }
            outline_transforms[static_cast<size_t>(k)] = std::make_pair(L, t);
        }
    }
    return VPoint2DVec(std::move(result));
}

void VConstrainedWarpRegionNonLinear::calculate_constrained_transformation_at_mesh_index(int index, VArray* log_matrix,
                                                                                         VArray* translation) const
{
    if (!log_matrix || !translation)
        return;
    *log_matrix = VArray(2, 2);
    *translation = VArray(2, 1);
    // Without a calculator that keeps a share table, the outputs stay at the zeros just written.
    const auto* calc = dynamic_cast<const VConstrainedWarpRegionMetricCalculatorNonLinear*>(metric_calculator.get());
    if (!calc)
        return;
    const VArray& W = *calc->inq_mesh_to_constraint_point_weight();
    if (index < 0 || static_cast<unsigned int>(index) >= W.inq_no_rows()) {
        VWarn("VConstrainedWarpRegionNonLinear::calculate_constrained_transformation_at_mesh_index - index exceeds max "
              "row");
        return;
    }
    // Each column weights one outline transform, so a share table made for a different outline
    // cannot be used.
    if (W.inq_no_cols() != outline_transforms.size()) {
        VWarn("VConstrainedWarpRegionNonLinear::calculate_constrained_transformation_at_mesh_index number of transforms "
              "different from number of weights\n");
        return;
    }
    blend(W, index, log_matrix, translation);
}

// Adds up the log matrices and translations, each scaled by its share: translations (4, 0) and (0,
// 8) with shares 0.75 and 0.25 give (3, 2). The caller has already checked the index and the
// column count and zeroed the outputs.
void VConstrainedWarpRegionNonLinear::blend(const VArray& W, int index, VArray* log_matrix, VArray* translation) const
{
    const double* row = W.inq_data_ptr(static_cast<unsigned int>(index), 0);
    for (size_t b = 0; b < outline_transforms.size(); ++b) {
        const std::pair<VArray, VArray>& entry = outline_transforms[b];
        if (entry.first.inq_no_elements() != 4 || entry.second.inq_no_elements() != 2)
            break;
        log_matrix->add(entry.first, row[b]);
        translation->add(entry.second, row[b]);
    }
}

VPoint2D VConstrainedWarpRegionNonLinear::weighted_mean(const VPoint2DVec& points, const VArray& weights,
                                                        double extra)
{
    // extra enters the weight sum but not the coordinate sums, so it draws the mean towards the
    // origin. Points (2, 0) and (4, 0) with weights 1 and 3 give x = 14 / 4 = 3.5; with extra = 4
    // they give 1.75.
    double sw = extra, sx = 0.0, sy = 0.0;
    const unsigned int n = std::min(points.inq_no_points(), weights.inq_no_elements());
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = points.inq(i);
        if (!p.inq_is_set())
            continue;
        const double w = weights.inq_data_ptr()[i];
        sw += w;
        sx += w * p.x;
        sy += w * p.y;
    }
    // Written as a negated test so that a NaN sum is caught too.
    if (!(sw > 0.0) || !std::isfinite(sw))
        return VPoint2D(0, 0);
    return VPoint2D(sx / sw, sy / sw);
}

}  // namespace HLXVisionLib

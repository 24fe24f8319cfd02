/*
 * Turns the manager's warp regions, the control points and the mesh vertices into distance and
 * weight tables, and uses them to move the vertices that lie in a region. Tables are built on
 * first request and kept, some from others: the vertex weights draw on the region distances, which
 * draw on the distances between linear regions. A kept table is returned without comparing the
 * points passed in, so the matching notification at the end must run after control points, mesh or
 * regions change. Those notifications free tables, so a reference obtained earlier must not be
 * used after them.
 */
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VAlgorithms.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

// Used in the curve k / (e * d2), which touches the Gaussian exp(-d2 / k) at d2 = k, where both
// are 1/e, and lies above it elsewhere.
const double kEuler = 2.718281828459045;
// The largest pixel index map built, in pixels (a double per pixel).
const double kMaxIndexMapPixels = 134217728.0;
// Versions of the mesh-to-control-point weights are drawn from one count
// for all solvers, so that a table of another manager, or of a manager
// assigned anew, never carries the number of the one a transform used.
std::atomic<unsigned long long> weights_versions{0};
// A weight: a power or an exponential, about twenty units.
const long long kWeightUnits = 20;

// The manager hands out region indices as doubles in a VArray; they become integers here so that
// they can subscript the region list.
std::vector<unsigned int> index_list(const VArray& column)
{
    std::vector<unsigned int> out;
    for (unsigned int i = 0; i < column.inq_no_elements(); ++i)
        out.push_back(static_cast<unsigned int>(column.inq_data_ptr()[i]));
    return out;
}

// The integer steps t in [0, n) at which start + t * dir lies inside
// [0, w) x [0, h); false when there are none.
bool steps_inside(double sx, double sy, double dx, double dy, long long n, double w, double h, long long* first,
                  long long* last)
{
    // The range starts as all n steps and is narrowed once per axis. For start -5, direction 1,
    // size 10 and n = 30 the crossings are 5 and 15, so the answer is steps 4 to 16.
    double lo = 0.0, hi = static_cast<double>(n - 1);
    auto clip = [&](double s, double d, double size) {
        // A line parallel to an axis has a constant coordinate there: it is inside for the whole
        // length or not at all, and dividing by d must be avoided.
        if (d == 0.0)
            return s >= 0.0 && s < size;
        double t0 = (0.0 - s) / d, t1 = (size - s) / d;
        // A negative direction meets the far border first, so the crossings are put in ascending
        // order.
        if (t0 > t1)
            std::swap(t0, t1);
        // Widened by a step at both ends against rounding in the division. The range may therefore
        // hold steps just outside the image, and the caller still has to test its pixels.
        lo = std::max(lo, std::floor(t0) - 1.0);
        hi = std::min(hi, std::ceil(t1) + 1.0);
        return true;
    };
    // The negated comparison also rejects a range with a NaN bound. On false, first and last are
    // left unwritten.
    if (!clip(sx, dx, w) || !clip(sy, dy, h) || !(lo <= hi))
        return false;
    *first = static_cast<long long>(std::max(0.0, lo));
    *last = static_cast<long long>(hi);
    return true;
}

// One row per listed region: its weights or distances to every control
// point, from the manager's weight function.
std::unique_ptr<VArray> region_rows(const VWarpConstraintManager& manager, const std::vector<unsigned int>& regions,
                                    const VPoint2DVec& cps, bool nonlinear)
{
    const unsigned int K = cps.inq_no_points(), R = static_cast<unsigned int>(regions.size());
    const double a = manager.inq_weight_function_parameter(), max_weight = manager.inq_max_cp_to_constraint_weight();
    // Rows follow the position in the given list, not the region index: for regions {2, 5}, row 1
    // belongs to region 5.
    auto table = std::make_unique<VArray>(R, K);
    for (unsigned int l = 0; l < R; ++l) {
        const VArray row =
            manager.inq_constraints()[regions[l]]->calculate_distance_to_control_points(cps, a, max_weight, nonlinear);
        // The copy is limited to the shorter of the two lengths, so a region answering with a row
        // of another length cannot run past the table row.
        std::copy(row.inq_data_ptr(), row.inq_data_ptr() + std::min(K, row.inq_no_elements()),
                  table->inq_data_ptr(l, 0));
    }
    return table;
}

}  // namespace

// The methods dereference the manager without a test, so m must not be null. Its settings are read
// when a table is built; changing one does not alter a table already kept.
VWarpConstraintManagerSolver::VWarpConstraintManagerSolver(VWarpConstraintManager* m) : manager(m) {}

VWarpConstraintManagerSolver::~VWarpConstraintManagerSolver() = default;

// --- Weights -----------------------------------------------------------------------

void VWarpConstraintManagerSolver::apply_weight(double* v, long long n) const
{
    // With any other weight function the values stay as they are, that is, plain distances.
    const int function = static_cast<int>(manager->inq_weight_function());
    if (function != CONSTRAINED_MLS_INVERSE_POWER && function != CONSTRAINED_MLS_GAUSSIAN)
        return;
    const double c = manager->inq_weight_cut_off_distance();
    const double a = manager->inq_weight_function_parameter();
    if (function == CONSTRAINED_MLS_INVERSE_POWER) {
        const double s = manager->inq_weight_function_scale();
        const double max_weight = manager->inq_max_cp_to_constraint_weight();
        // With exponent and scale both 1 the weight is 1 / d^2, which spares a pow call per value.
        const bool plain = a == 1.0 && s == 1.0;
        const double power = 2.0 * a;
        const int team = VParallelTeam(n * kWeightUnits);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
        for (long long i = 0; i < n; ++i) {
            const double d = v[i];
            // Written as a negation so that a NaN distance gets weight 0 as well, like one at or
            // beyond the cut-off.
            if (!(d < c)) {
                v[i] = 0.0;
            } else if (!(d > 0.0)) {
                // A distance of zero would divide by zero; it gets the largest weight instead.
                v[i] = max_weight;
            } else {
                // For a = 2 and s = 10, a distance of 20 gives (20 / 10)^4 = 16 and a weight of
                // 0.0625. Very small distances are cut to max_weight on the next line.
                const double w = plain ? 1.0 / (d * d) : 1.0 / std::pow(d / s, power);
                v[i] = std::min(w, max_weight);
            }
        }
        return;
    }
    const double k = 2.0 * a * a;
    const int team = VParallelTeam(n * kWeightUnits);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < n; ++i) {
        const double d = v[i];
        if (!(d < c)) {
            v[i] = 0.0;
        } else if (!(d > 0.0)) {
            // This branch has its own ceiling of 1000000, the same as for 1 / d2 below; the
            // manager's maximum weight is not consulted.
            v[i] = 1000000.0;
        } else {
            const double d2 = d * d;
            // A zero parameter makes k zero; the test avoids the division, and 1 / d2 then decides
            // the weight.
            const double g = k > 0.0 ? std::exp(-d2 / k) : 0.0;
            // The largest of three curves, so the weight falls off like 1 / d2 far away and still
            // grows without a bound of 1 close by. With a = 3 (k = 18), d = 3 gives 0.607, 0.736
            // and 0.111, so 0.736; d = 0.5 gives 1 / 0.25 = 4.
            v[i] = std::max({g, std::min(k / (kEuler * d2), 1.0), std::min(1.0 / d2, 1000000.0)});
        }
    }
}

VArray VWarpConstraintManagerSolver::calculate_weight(const VArray& distances) const
{
    // Works on a copy; the caller's distances are not overwritten.
    VArray out(distances);
    apply_weight(out.inq_data_ptr(), static_cast<long long>(out.inq_no_elements()));
    return out;
}

const VArray& VWarpConstraintManagerSolver::inq_mesh_vertex_to_cp_weights(const VPoint2DVec& cps,
                                                                          const VPoint2DVec& mesh, bool extended)
{
    // The plain and the extended table share one slot, so asking for the other form rebuilds it
    // and ends the life of the reference given out before.
    if (mesh_to_cp_weights && mesh_to_cp_weights_extended == extended)
        return *mesh_to_cp_weights;
    drop_mesh_to_cp_weights();
    const bool path = manager->inq_linear_region_path_flag() && manager->inq_no_constraints() > 0;
    // These tables are fetched ahead of the parallel loop because fetching may build and store
    // them, which several threads must not do at once.
    const VArray& cp_linear = inq_control_point_to_linear_region_distance_matrix(cps);
    const VArray* vertex_region = (path || extended) ? &inq_mesh_vertex_to_constraint_distance(mesh) : nullptr;
    const std::vector<unsigned int> linear = index_list(manager->inq_linear_constraint_indices());

    const unsigned int V = mesh.inq_no_points(), K = cps.inq_no_points();
    const unsigned int n = static_cast<unsigned int>(manager->inq_no_constraints());
    // The extended form appends one column per region after the K control point columns; a reader
    // of the first K columns can use either form.
    const unsigned int cols = K + (extended ? n : 0u);
    auto W = std::make_unique<VArray>(V, cols);
    double* w = W->inq_data_ptr();
    const double c = manager->inq_weight_cut_off_distance();
    const double c2 = c * c;
    const VPoint2D* p = cps.inq_p_points()->data();
    const VPoint2D* v = mesh.inq_p_points()->data();
    // The column test skips the path step when the kept region table was made for another number
    // of control points.
    const bool use_path = path && !linear.empty() && cp_linear.inq_no_cols() == K;
    const int team = VParallelTeam(static_cast<long long>(V) * cols * (use_path ? 40 : 10));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < static_cast<long long>(V); ++i) {
        double* row = w + static_cast<size_t>(i) * cols;
        const double x = v[i].x, y = v[i].y;
        for (unsigned int j = 0; j < K; ++j) {
            const double dx = x - p[j].x;
            double e = dx * dx;
            // Once the horizontal part alone reaches the cut-off, the weight will be 0 and the
            // vertical part is not needed.
            if (e < c2) {
                const double dy = y - p[j].y;
                e += dy * dy;
            }
            // Beyond the cut-off the root is saved too: what matters is a value not below c. The
            // maximum is needed for c under 1: with c = 0.5 and e = 0.3, e alone would pass as a
            // distance inside the cut-off, while 0.5 gives weight 0.
            row[j] = e < c2 ? std::sqrt(e) : std::max(e, c);
        }
        if (use_path) {
            // Through the nearest way into a linear region and along the
            // chain of linear regions to the point.
            for (unsigned int l = 0; l < linear.size(); ++l) {
                // The vertex table has a row per region and a column per vertex, with rows
                // numbered by region index; cp_linear is numbered by position among the linear
                // regions, hence linear[l] here and l below.
                const double to_region =
                    vertex_region->inq_data_ptr()[static_cast<size_t>(linear[l]) * V + static_cast<size_t>(i)];
                const double* along = cp_linear.inq_data_ptr(l, 0);
                for (unsigned int j = 0; j < K; ++j)
                    row[j] = std::min(row[j], to_region + along[j]);
            }
        }
        if (extended)
            for (unsigned int k = 0; k < n; ++k)
                row[K + k] = vertex_region->inq_data_ptr()[static_cast<size_t>(k) * V + static_cast<size_t>(i)];
    }
    // The rows hold distances up to here. Converting them last lets the path step compare and add
    // lengths, which would be meaningless for weights.
    apply_weight(w, static_cast<long long>(V) * cols);
    mesh_to_cp_weights = std::move(W);
    mesh_to_cp_weights_extended = extended;
    // A new number tells a transform that remembers the version of its weights that this table is
    // a different one.
    mesh_to_cp_weights_version = ++weights_versions;
    return *mesh_to_cp_weights;
}

// --- Vertex ownership --------------------------------------------------------------

void VWarpConstraintManagerSolver::calculate_mesh_vertex_constraint(const VPoint2DVec& mesh)
{
    // The three vertex tables are stored and dropped together, so testing one of them is enough.
    if (vertex_index_map)
        return;
    const unsigned int V = mesh.inq_no_points();
    auto index = std::make_unique<VArray>(1, V);
    auto strength = std::make_unique<VArray>(1, V);
    auto mask = std::make_unique<VArray>(1, V);
    // Minus one marks a vertex outside the regions, since 0 is a valid region index.
    std::fill(index->inq_data_ptr(), index->inq_data_ptr() + V, -1.0);
    const VWarpConstraintManager::RegionList& regions = manager->inq_constraints();
    for (size_t k = 0; k < regions.size(); ++k) {
        VConstrainedWarpRegionMetricCalculator* calc = regions[k]->inq_metric_calculator();
        if (!calc)
            continue;
        // The same strength array is passed to one region after another, so it gathers their
        // contributions, while the inside flags are separate per region.
        const VArray inside = calc->calculate_mesh_indices_within_region(mesh, strength.get());
        const unsigned int m = std::min(V, inside.inq_no_elements());
        for (unsigned int i = 0; i < m; ++i)
            if (inside.inq_data_ptr()[i] == 1.0)
                index->inq_data_ptr()[i] = static_cast<double>(k);
    }
    // The mask follows the strength, not the index: a vertex counts as constrained when its
    // strength is exactly 1.
    for (unsigned int i = 0; i < V; ++i)
        mask->inq_data_ptr()[i] = strength->inq_data_ptr()[i] != 1.0 ? 1.0 : 0.0;
    vertex_index_map = std::move(index);
    vertex_strength_map = std::move(strength);
    unconstrained_mask = std::move(mask);
}

const VArray& VWarpConstraintManagerSolver::inq_unconstrained_mesh_vertex_mask(const VPoint2DVec& mesh)
{
    calculate_mesh_vertex_constraint(mesh);
    return *unconstrained_mask;
}

double VWarpConstraintManagerSolver::inq_constraint_strength_at_vertex(int vertex) const
{
    // This query never builds the table. Until the vertex ownership has been calculated, and again
    // after it was dropped, the answer is -1 without a warning.
    if (!vertex_strength_map)
        return -1.0;
    if (vertex < 0 || static_cast<unsigned int>(vertex) >= vertex_strength_map->inq_no_elements()) {
        VWarn("VWarpConstraintManagerSolver::inq_constraint_strength_at_vertex -- vertex %d is out of range\n", vertex);
        return -1.0;
    }
    return vertex_strength_map->inq_data_ptr()[vertex];
}

int VWarpConstraintManagerSolver::inq_constraint_index_at_vertex(int vertex) const
{
    // The answer -1 has several meanings: no table yet, a vertex out of range, or a vertex that no
    // region owns.
    if (!vertex_index_map)
        return -1;
    if (vertex < 0 || static_cast<unsigned int>(vertex) >= vertex_index_map->inq_no_elements()) {
        VWarn("VWarpConstraintManagerSolver::inq_constraint_index_at_vertex -- vertex %d is out of range\n", vertex);
        return -1;
    }
    return static_cast<int>(vertex_index_map->inq_data_ptr()[vertex]);
}

const VArray& VWarpConstraintManagerSolver::inq_constraint_index_map()
{
    static const VArray empty;
    if (pixel_index_map)
        return *pixel_index_map;
    const VWarpConstraintManager::RegionList& regions = manager->inq_constraints();
    if (regions.empty())
        return empty;
    const std::shared_ptr<VConstrainedWarpRegionBase>& first = regions.front();
    // The product is formed in double because two int sizes could overflow; negative sizes count
    // as 0. An empty answer is not kept, so the next call tries again.
    if (static_cast<double>(std::max(0, first->inq_width())) * std::max(0, first->inq_height()) > kMaxIndexMapPixels) {
        VWarn("VWarpConstraintManagerSolver::inq_constraint_index_map -- the image of %d x %d is too large\n",
              first->inq_width(), first->inq_height());
        return empty;
    }
    const std::shared_ptr<VCharCompressedArray> base = first->inq_constraint_map();
    if (!base)
        return empty;
    // The first region's map gives the array its size and is turned into indices in place: set
    // pixels become 0, the rest -1 for free.
    auto map = std::make_unique<VArray>(base->reconstruct_array());
    double* m = map->inq_data_ptr();
    const unsigned int H = map->inq_no_rows(), Wd = map->inq_no_cols();
    const size_t count = static_cast<size_t>(H) * Wd;
    for (size_t i = 0; i < count; ++i)
        m[i] = m[i] > 0.0 ? 0.0 : -1.0;
    // Region 0 is already in the map, so the loop begins at 1.
    for (size_t k = 1; k < regions.size(); ++k) {
        const std::shared_ptr<VConstrainedWarpRegionBase>& r = regions[k];
        const double value = static_cast<double>(k);
        if (r->inq_has_brushmap() && !r->inq_traced_contour_lines().empty()) {
            const std::shared_ptr<VCharCompressedArray> cm = r->inq_constraint_map();
            if (!cm)
                continue;
            const VRect& roi = cm->inq_roi_bounding_box();
            // The box is rounded outwards and cut to the image: a box from 10.2 to 20.5 covers
            // columns 10 to 20. The end values x1 and y1 are exclusive.
            const long long x0 = std::max(0LL, static_cast<long long>(std::floor(roi.inq_min_x())));
            const long long y0 = std::max(0LL, static_cast<long long>(std::floor(roi.inq_min_y())));
            const long long x1 = std::min(static_cast<long long>(Wd), static_cast<long long>(std::ceil(roi.inq_max_x())));
            const long long y1 = std::min(static_cast<long long>(H), static_cast<long long>(std::ceil(roi.inq_max_y())));
            for (long long y = y0; y < y1; ++y)
                for (long long x = x0; x < x1; ++x) {
                    double& cell = m[static_cast<size_t>(y) * Wd + static_cast<size_t>(x)];
                    // Only free pixels are claimed, so where regions overlap the lowest index
                    // keeps the pixel. Testing the cell first also spares the lookup in the
                    // compressed map.
                    if (cell == -1.0
                        && cm->inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0) != 0)
                        cell = value;
                }
            continue;
        }
        // A region without a brushed map or a traced outline is drawn as its constraint lines, a
        // pixel per unit step.
        for (const VLineSegment2D& s : r->inq_constraint_lines()) {
            const double L = s.inq_length();
            // Zero length would divide by zero below, and an infinite or NaN length gives no
            // usable direction.
            if (!(L > 0.0) || !std::isfinite(L))
                continue;
            const VPoint2D a = s.inq_point_at_prop_along(0.0), b = s.inq_point_at_prop_along(1.0);
            const double dx = (b.x - a.x) / L, dy = (b.y - a.y) / L;
            // A length of 2.5 gives the steps 0, 1 and 2. The limit keeps the conversion to an
            // integer in range for huge lengths.
            const long long n = static_cast<long long>(std::min(std::ceil(L), 1e15));
            long long t0 = 0, t1 = -1;
            // Restricting the steps beforehand keeps a line that runs far outside the photograph
            // from being walked in full.
            if (!steps_inside(a.x, a.y, dx, dy, n, Wd, H, &t0, &t1))
                continue;
            for (long long t = t0; t <= t1; ++t) {
                const double x = std::trunc(a.x + t * dx), y = std::trunc(a.y + t * dy);
                if (x < 0.0 || y < 0.0 || x >= Wd || y >= H)
                    continue;
                double& cell = m[static_cast<size_t>(y) * Wd + static_cast<size_t>(x)];
                if (cell == -1.0)
                    cell = value;
            }
        }
    }
    pixel_index_map = std::move(map);
    return *pixel_index_map;
}

std::shared_ptr<const VArray> VWarpConstraintManagerSolver::inq_shared_constraint_index_map()
{
    // Called for its effect of building the map. The shared pointer is null when no map could be
    // made, and a holder keeps its map alive after the solver has dropped its own.
    inq_constraint_index_map();
    return pixel_index_map;
}

// --- Region tables -----------------------------------------------------------------

const VArray& VWarpConstraintManagerSolver::inq_control_point_to_linear_region_distance_matrix(const VPoint2DVec& cps)
{
    if (cp_to_linear_region_distances)
        return *cp_to_linear_region_distances;
    const std::vector<unsigned int> linear = index_list(manager->inq_linear_constraint_indices());
    // Passing false asks for distances, not weights: they are added up along paths, and the solve
    // applies the weight function afterwards.
    std::unique_ptr<VArray> table = region_rows(*manager, linear, cps, false);
    if (manager->inq_linear_region_path_flag() && !linear.empty()) {
        const VArray& between = inq_inter_linear_region_distance_matrix();
        std::unique_ptr<VArray> relaxed(VAlgorithms::floyd_warshall(*table, between));
        // Without a result from the path search the direct distances remain in use.
        if (relaxed)
            table = std::move(relaxed);
    }
    cp_to_linear_region_distances = std::move(table);
    return *cp_to_linear_region_distances;
}

const VArray& VWarpConstraintManagerSolver::inq_control_point_to_nonlinear_region_weight_matrix(const VPoint2DVec& cps)
{
    if (cp_to_nonlinear_region_weights)
        return *cp_to_nonlinear_region_weights;
    const std::vector<unsigned int> nonlinear = index_list(manager->inq_nonlinear_constraint_indices());
    // Unlike the linear table this one holds finished weights, so the solve uses its rows without
    // apply_weight.
    std::unique_ptr<VArray> table = region_rows(*manager, nonlinear, cps, true);
    const double max_weight = manager->inq_max_cp_to_constraint_weight();
    double* t = table->inq_data_ptr();
    for (size_t i = 0; i < table->inq_no_elements(); ++i)
        t[i] = std::min(t[i], max_weight);
    cp_to_nonlinear_region_weights = std::move(table);
    return *cp_to_nonlinear_region_weights;
}

const VArray& VWarpConstraintManagerSolver::inq_inter_linear_region_distance_matrix()
{
    if (inter_linear_region_distances)
        return *inter_linear_region_distances;
    const std::vector<unsigned int> linear = index_list(manager->inq_linear_constraint_indices());
    const VWarpConstraintManager::RegionList& regions = manager->inq_constraints();
    const unsigned int L = static_cast<unsigned int>(linear.size());
    const double a = manager->inq_weight_function_parameter(), max_weight = manager->inq_max_cp_to_constraint_weight();
    // The loop below only reads the regions' maps and outlines: build them
    // first.
    for (unsigned int l = 0; l < L; ++l)
        if (VConstrainedWarpRegionMetricCalculator* calc = regions[linear[l]]->inq_metric_calculator()) {
            calc->update_constraint_strength_map();
            calc->inq_traced_contour_lines();
        }
    auto table = std::make_unique<VArray>(L, L);
    double* d = table->inq_data_ptr();
    // A distance between two regions walks one region's outline through the
    // other's map: some hundred thousand units.
    const int team = std::max(1, std::min(static_cast<int>(L), VParallelTeam(100000LL * L * L / 2)));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long l = 0; l < static_cast<long long>(L); ++l) {
        VConstrainedWarpRegionMetricCalculator* calc = regions[linear[static_cast<size_t>(l)]]->inq_metric_calculator();
        // Each pair is measured once, from the region earlier in the list, and written to both
        // mirrored cells: four regions need six measurements. No two iterations write the same
        // cell.
        for (unsigned int m = static_cast<unsigned int>(l) + 1; m < L; ++m) {
            // A region without a metric calculator is placed at the maximum distance from the
            // regions after it.
            const double v = calc ? calc->calculate_distance(regions[linear[m]], a, max_weight)
                                  : VConstrainedWarpRegionMetricCalculator::MAX_REGION_DISTANCE;
            d[static_cast<size_t>(l) * L + m] = d[static_cast<size_t>(m) * L + static_cast<size_t>(l)] = v;
        }
    }
    if (manager->inq_linear_region_path_flag() && L > 0) {
        // Replaces a direct distance by a shorter way through other linear regions: with 10
        // between A and C, but 3 from A to B and 4 from B to C, A and C end up 7 apart.
        std::unique_ptr<VArray> relaxed(VAlgorithms::floyd_warshall(*table));
        if (relaxed)
            table = std::move(relaxed);
    }
    inter_linear_region_distances = std::move(table);
    return *inter_linear_region_distances;
}

const VArray& VWarpConstraintManagerSolver::inq_mesh_vertex_to_constraint_distance(const VPoint2DVec& mesh)
{
    if (vertex_to_region_distances)
        return *vertex_to_region_distances;
    const VWarpConstraintManager::RegionList& regions = manager->inq_constraints();
    const unsigned int V = mesh.inq_no_points(), n = static_cast<unsigned int>(regions.size());
    const double a = manager->inq_weight_function_parameter(), max_weight = manager->inq_max_cp_to_constraint_weight();
    // Here a row's number is the region's index in the manager's list, linear or not, which the
    // vertex weights rely on.
    auto table = std::make_unique<VArray>(n, V);
    for (unsigned int k = 0; k < n; ++k) {
        const VArray row = regions[k]->calculate_distance_to_mesh_points(mesh, a, max_weight, false);
        std::copy(row.inq_data_ptr(), row.inq_data_ptr() + std::min(V, row.inq_no_elements()),
                  table->inq_data_ptr(k, 0));
    }
    vertex_to_region_distances = std::move(table);
    return *vertex_to_region_distances;
}

// --- The constrained solve ---------------------------------------------------------

void VWarpConstraintManagerSolver::solve_constrained_mesh_points(const VPoint2DVec& P, const VPoint2DVec& Q,
                                                                 const VPoint2DVec& V, VPoint2DVec& out)
{
    const unsigned int K = P.inq_no_points(), nV = V.inq_no_points();
    // P and Q are paired by position, and out must already have a point per vertex: the solve
    // replaces points but adds none.
    if (Q.inq_no_points() != K || out.inq_no_points() != nV) {
        VWarn("VWarpConstraintManagerSolver::solve_constrained_mesh_points -- the point lists do not match\n");
        return;
    }
    const VWarpConstraintManager::RegionList& regions = manager->inq_constraints();
    if (regions.empty())
        return;
    // A kept table is taken in either form, since the columns past K are not read below.
    const VArray& W = mesh_to_cp_weights ? *mesh_to_cp_weights : inq_mesh_vertex_to_cp_weights(P, V, false);
    calculate_mesh_vertex_constraint(V);
    const VArray& cp_linear = inq_control_point_to_linear_region_distance_matrix(P);
    const VArray& cp_nonlinear = inq_control_point_to_nonlinear_region_weight_matrix(P);
    const double max_weight = manager->inq_max_cp_to_constraint_weight();
    const unsigned int wcols = W.inq_no_cols();
    // A kept table may stem from another mesh or point set; reading it with these sizes would go
    // out of bounds.
    if (W.inq_no_rows() != nV || wcols < K) {
        VWarn("VWarpConstraintManagerSolver::solve_constrained_mesh_points -- the weight table does not match\n");
        return;
    }
    const double* index = vertex_index_map->inq_data_ptr();
    // Row counters into the linear and the nonlinear table. For a nonlinear, a linear and a
    // nonlinear region the rows used are m = 0, l = 0 and m = 1, so a counter must advance even
    // when its region yields no solution.
    unsigned int l = 0, m = 0;
    for (size_t k = 0; k < regions.size(); ++k) {
        VConstrainedWarpRegionBase& region = *regions[k];
        std::vector<unsigned int> owned;
        for (unsigned int i = 0; i < nV; ++i)
            if (index[i] == static_cast<double>(k))
                owned.push_back(i);
        std::vector<VPoint2D> owned_points;
        owned_points.reserve(owned.size());
        for (unsigned int i : owned)
            owned_points.push_back(V.inq(i));
        const VPoint2DVec owned_vertices(std::move(owned_points));

        VArray contour_weights;
        VPoint2DVec contour;
        if (VConstrainedWarpRegionMetricCalculator* calc = region.inq_metric_calculator())
            contour = calc->inq_contour_control_points_and_weights(&contour_weights);
        const unsigned int r = std::min(contour.inq_no_points(), contour_weights.inq_no_elements());
        VPoint2DVec source = P, target = Q;
        for (unsigned int j = 0; j < r; ++j) {
            // The contour points are added with the same position as source and target, which asks
            // the solve to hold the region's outline in place.
            source.push_back(contour.inq(j));
            target.push_back(contour.inq(j));
        }
        const unsigned int cols = K + r;
        VPoint2DVec solved;
        if (!region.inq_is_linear()) {
            VArray w(1, cols);
            if (m < cp_nonlinear.inq_no_rows())
                std::copy(cp_nonlinear.inq_data_ptr(m, 0), cp_nonlinear.inq_data_ptr(m, 0) + K, w.inq_data_ptr());
            std::copy(contour_weights.inq_data_ptr(), contour_weights.inq_data_ptr() + r, w.inq_data_ptr() + K);
            VArray Wv(static_cast<unsigned int>(owned.size()), cols);
            for (size_t o = 0; o < owned.size(); ++o) {
                double* row = Wv.inq_data_ptr(static_cast<unsigned int>(o), 0);
                const double* from = W.inq_data_ptr(owned[o], 0);
                std::copy(from, from + K, row);
                // The contour weights do not depend on the vertex; the same r values end every
                // row.
                std::copy(contour_weights.inq_data_ptr(), contour_weights.inq_data_ptr() + r, row + K);
            }
            // A region of another class leaves solved empty, and its vertices are then passed over
            // below.
            if (auto* nl = dynamic_cast<VConstrainedWarpRegionNonLinear*>(&region))
                solved = nl->solve_constrained_mesh_vertices(source, target, owned_vertices, Wv, w);
            ++m;
        } else {
            VArray w(1, cols);
            if (l < cp_linear.inq_no_rows())
                std::copy(cp_linear.inq_data_ptr(l, 0), cp_linear.inq_data_ptr(l, 0) + K, w.inq_data_ptr());
            // Only the first K entries are distances to be converted; the contour entries that
            // follow are weights already.
            apply_weight(w.inq_data_ptr(), K);
            std::copy(contour_weights.inq_data_ptr(), contour_weights.inq_data_ptr() + r, w.inq_data_ptr() + K);
            VArray touching(1, cols);
            for (unsigned int j = 0; j < cols; ++j) {
                double& x = w.inq_data_ptr()[j];
                x = std::min(x, max_weight);
                // A point whose weight reaches the maximum is flagged as touching the region. With
                // the inverse power function a control point at distance 0 gets exactly that
                // weight.
                touching.inq_data_ptr()[j] = x >= max_weight ? 1.0 : 0.0;
            }
            // The vertex weights have K columns here, without the contour points that the
            // nonlinear solve includes.
            VArray Wv(static_cast<unsigned int>(owned.size()), K);
            for (size_t o = 0; o < owned.size(); ++o)
                std::copy(W.inq_data_ptr(owned[o], 0), W.inq_data_ptr(owned[o], 0) + K,
                          Wv.inq_data_ptr(static_cast<unsigned int>(o), 0));
            if (auto* linear = dynamic_cast<VConstrainedWarpRegionLinear*>(&region))
                solved = linear->solve_constrained_mesh_vertices(source, target, w, touching, owned_vertices, Wv);
            ++l;
        }
        // A solution of another size cannot be matched to the vertices, so they keep the positions
        // out came in with.
        if (solved.inq_no_points() != owned.size())
            continue;
        for (size_t o = 0; o < owned.size(); ++o) {
            const VPoint2D& q = solved.inq(static_cast<unsigned int>(o));
            // The o-th solved point belongs to vertex owned[o]; vertices outside the regions are
            // never written.
            out.set(owned[o], VPoint2D(q.x, q.y));
        }
    }
}

// --- Notifications -----------------------------------------------------------------

void VWarpConstraintManagerSolver::drop_vertex_tables()
{
    // These are the tables with an entry per mesh vertex that also depend on the regions, so mesh
    // and region changes both end here.
    vertex_index_map.reset();
    vertex_strength_map.reset();
    unconstrained_mask.reset();
    vertex_to_region_distances.reset();
}

void VWarpConstraintManagerSolver::input_control_points_changed()
{
    // Distances between regions, vertex ownership and the pixel map do not involve control points
    // and are kept.
    cp_to_linear_region_distances.reset();
    cp_to_nonlinear_region_weights.reset();
    drop_mesh_to_cp_weights();
}

void VWarpConstraintManagerSolver::input_mesh_points_changed()
{
    // The tables between control points and regions stay, as they do not involve the mesh.
    drop_vertex_tables();
    drop_mesh_to_cp_weights();
}

void VWarpConstraintManagerSolver::linear_regions_changed()
{
    // With the path flag the vertex weights contain ways through the linear regions and are out of
    // date once one of those changes.
    if (manager->inq_linear_region_path_flag())
        drop_mesh_to_cp_weights();
    // The control point distances may have been relaxed with the table between regions, so the two
    // are dropped together.
    inter_linear_region_distances.reset();
    cp_to_linear_region_distances.reset();
    drop_vertex_tables();
    pixel_index_map.reset();
}

void VWarpConstraintManagerSolver::nonlinear_regions_changed()
{
    // The tables of the linear regions are kept; their rows count linear regions alone.
    cp_to_nonlinear_region_weights.reset();
    drop_vertex_tables();
    pixel_index_map.reset();
}

void VWarpConstraintManagerSolver::reset_mesh_to_cp_weights()
{
    drop_mesh_to_cp_weights();
}

void VWarpConstraintManagerSolver::drop_mesh_to_cp_weights()
{
    mesh_to_cp_weights.reset();
    // The number also rises on a drop, so a transform can notice the change before the weights are
    // built again.
    mesh_to_cp_weights_version = ++weights_versions;
}

void VWarpConstraintManagerSolver::delete_null_mesh_vertex_constraint_index()
{
    // Drops the vertex tables unconditionally, including the distances from vertices to regions;
    // the weights to the control points stay.
    drop_vertex_tables();
}

}  // namespace HLXVisionLib

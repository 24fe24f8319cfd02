/*
 * Works out, for each mesh vertex, the part of a weighted affine least-squares fit that depends on
 * the input points alone, so that moving the output control points does not repeat it. Both routes
 * read the manager's weights, note their version, and fill cp_coefficients and
 * weighted_input_means for the base class to read when it places the mesh. The matrix route stores
 * an inverse moment matrix per vertex, the scalar route one coefficient per control point. Both
 * also store a rule that says whether the vertex is kept, translated or fitted.
 */
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

VTransform2DConstrainedMLSAff::VTransform2DConstrainedMLSAff(std::shared_ptr<VWarpConstraintManager> m)
    : VTransform2DConstrainedMLSBase(std::move(m))
{
}

VTransform2DConstrainedMLSAff::~VTransform2DConstrainedMLSAff() = default;

bool VTransform2DConstrainedMLSAff::preprocess_inputs_present() const
{
    if (manager && input_mesh && input_cps)
        return true;
    VWarn("VTransform2DConstrainedMLSAff::preprocess: A necessary member variable is not instantiated. NULL pointer "
          "returned");
    return false;
}

void VTransform2DConstrainedMLSAff::preprocess_matrix_components()
{
    // Existing coefficients count as current here; preprocess() in the base class drops them
    // beforehand when the weights have a newer version.
    if (cp_coefficients || !preprocess_inputs_present())
        return;
    const VArray& W = manager->inq_mesh_vertex_to_cp_weights(*input_cps, *input_mesh, false);
    // Noted after the fetch, so that the recorded version belongs to the matrix used below.
    note_preprocessed_weights();
    const unsigned int V = input_mesh->inq_no_points(), K = input_cps->inq_no_points();
    if (W.inq_no_rows() != V || W.inq_no_cols() < K) {
        VWarn("VTransform2DConstrainedMLSAff::preprocess -- the weights do not match the points\n");
        return;
    }
    double ox = 0.0, oy = 0.0;
    for (unsigned int j = 0; j < K; ++j) {
        ox += input_cps->inq(j).x;
        oy += input_cps->inq(j).y;
    }
    // Taking the points relative to their centroid keeps the products small when coordinates lie
    // far from the origin. The output step must subtract this same offset.
    input_offset = K ? VPoint2D(ox / K, oy / K) : VPoint2D(0, 0);
    std::vector<double> px(K), py(K);
    for (unsigned int j = 0; j < K; ++j) {
        px[j] = input_cps->inq(j).x - input_offset.x;
        py[j] = input_cps->inq(j).y - input_offset.y;
    }
    // Row layout: 0 the rule, 1 the weight sum, 2 to 4 the xx, xy and yy entries of the inverse
    // moment matrix, 5 the number of positive weights.
    auto coefficients = std::make_unique<VArray>(V, 6);
    auto means = std::make_unique<VPoint2DVec>(static_cast<int>(V));
    const unsigned int stride = W.inq_no_cols();
    double* coef = coefficients->inq_data_ptr();
    const int team = VParallelTeam(static_cast<long long>(V) * K * 12);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long ii = 0; ii < static_cast<long long>(V); ++ii) {
        const unsigned int i = static_cast<unsigned int>(ii);
        const double* w = W.inq_data_ptr() + static_cast<size_t>(i) * stride;
        double* c = coef + static_cast<size_t>(i) * 6;
        double g = 0.0, sx = 0.0, sy = 0.0;
        int m = 0;
        for (unsigned int j = 0; j < K; ++j)
            if (w[j] > 0.0) {
                g += w[j];
                sx += w[j] * px[j];
                sy += w[j] * py[j];
                ++m;
            }
        // The rule starts as keep, so that leaving the iteration early still gives a usable row.
        c[0] = RULE_KEEP;
        c[1] = g;
        c[5] = m;
        if (m == 0 || !(g > 0.0) || !std::isfinite(g))
            continue;
        const double mx = sx / g, my = sy / g;
        means->set(i, VPoint2D(mx + input_offset.x, my + input_offset.y));
        // An affine map needs three point pairs; with fewer, the vertex just follows the weighted
        // mean.
        if (m < 3) {
            c[0] = RULE_TRANSLATE;
            continue;
        }
        double a = 0.0, b = 0.0, d = 0.0;
        for (unsigned int j = 0; j < K; ++j)
            if (w[j] > 0.0) {
                const double hx = px[j] - mx, hy = py[j] - my;
                a += w[j] * hx * hx;
                b += w[j] * hx * hy;
                d += w[j] * hy * hy;
            }
        // The determinant is compared with the squared trace, so the test does not change when the
        // points or the weights are scaled.
        const double det = a * d - b * b;
        // Points on one line (or all in one place) fix no affine fit.
        if (!(det > COLLINEAR_TOLERANCE * (a + d) * (a + d)) || !std::isfinite(det)) {
            c[0] = RULE_TRANSLATE;
            continue;
        }
        c[0] = RULE_AFFINE;
        // With unit weights at (0,0), (2,0) and (0,2), a = d = 8/3, b = -4/3 and det = 16/3, so
        // the stored entries are 0.5, 0.25 and 0.5.
        c[2] = d / det;
        c[3] = -b / det;
        c[4] = a / det;
    }
    cp_coefficients = std::move(coefficients);
    weighted_input_means = std::move(means);
}

void VTransform2DConstrainedMLSAff::preprocess_scalar()
{
    if (cp_coefficients || !preprocess_inputs_present())
        return;
    const VArray& W = manager->inq_mesh_vertex_to_cp_weights(*input_cps, *input_mesh, linear_translation_cp_flag);
    note_preprocessed_weights();
    const unsigned int V = input_mesh->inq_no_points(), K = input_cps->inq_no_points();
    // The k-th extra control point (at the origin) pairs with the column of
    // the k-th linear region.
    std::vector<unsigned int> columns;
    for (unsigned int j = 0; j < K; ++j)
        columns.push_back(j);
    if (linear_translation_cp_flag) {
        const VArray linear = manager->inq_linear_constraint_indices();
        // With K = 4 and linear regions 0 and 2, columns becomes 0, 1, 2, 3, 4, 6.
        for (unsigned int k = 0; k < linear.inq_no_elements(); ++k)
            columns.push_back(K + static_cast<unsigned int>(linear.inq_data_ptr()[k]));
    }
    const unsigned int Kx = static_cast<unsigned int>(columns.size());
    if (W.inq_no_rows() != V || W.inq_no_cols() < K
        || (Kx > K && W.inq_no_cols() <= *std::max_element(columns.begin(), columns.end()))) {
        VWarn("VTransform2DConstrainedMLSAff::preprocess -- the weights do not match the points\n");
        return;
    }
    std::vector<double> px(Kx, 0.0), py(Kx, 0.0);
    for (unsigned int j = 0; j < K; ++j) {
        px[j] = input_cps->inq(j).x;
        py[j] = input_cps->inq(j).y;
    }
    // The extra last column holds the rule, which the base class finds at cols - 1.
    const unsigned int cols = Kx + 1;
    auto coefficients = std::make_unique<VArray>(V, cols);
    auto means = std::make_unique<VPoint2DVec>(static_cast<int>(V));
    const unsigned int stride = W.inq_no_cols();
    const double factor = weight_pruning_factor;
    const int team = VParallelTeam(static_cast<long long>(V) * K * 12);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long ii = 0; ii < static_cast<long long>(V); ++ii) {
        const unsigned int i = static_cast<unsigned int>(ii);
        const double* row = W.inq_data_ptr() + static_cast<size_t>(i) * stride;
        double* h = coefficients->inq_data_ptr(i, 0);
        h[Kx] = RULE_KEEP;
        double g = 0.0, sx = 0.0, sy = 0.0;
        bool any = false;
        for (unsigned int j = 0; j < Kx; ++j)
            any = any || row[columns[j]] > 0.0;
        // The mean uses the K control points alone; a vertex with weight only in region columns
        // has g = 0 and is kept.
        for (unsigned int j = 0; j < K; ++j) {
            g += row[j];
            sx += row[j] * px[j];
            sy += row[j] * py[j];
        }
        if (!any || !(g > 0.0) || !std::isfinite(g))
            continue;
        const VPoint2D p_star(sx / g, sy / g);
        means->set(i, p_star);
        double a = 0.0, b = 0.0, d = 0.0;
        int m = 0;
        for (unsigned int j = 0; j < Kx; ++j) {
            const double w = row[columns[j]];
            if (!(w > 0.0))
                continue;
            const double ux = px[j] - p_star.x, uy = py[j] - p_star.y;
            a += w * ux * ux;
            b += w * ux * uy;
            d += w * uy * uy;
            ++m;
        }
        // m counts region slots too, so two control points and one region can carry an affine fit.
        const double det = a * d - b * b;
        if (m < 3 || !(det > COLLINEAR_TOLERANCE * (a + d) * (a + d)) || !std::isfinite(det)) {
            h[Kx] = RULE_TRANSLATE;
            continue;
        }
        const VPoint2D& v = input_mesh->inq(i);
        const double vx = v.x - p_star.x, vy = v.y - p_star.y;
        const double x = (d * vx - b * vy) / det, y = (a * vy - b * vx) / det;
        double total = 0.0;
        for (unsigned int j = 0; j < Kx; ++j) {
            const double w = row[columns[j]];
            // For the three unit-weight points (0,0), (2,0), (0,2) and a vertex at (2,0), (x, y)
            // is (0.5, 0) and h is -1/3, 2/3, -1/3; the output is then exactly the second output
            // point.
            h[j] = w > 0.0 ? w * (px[j] - p_star.x) * x + w * (py[j] - p_star.y) * y : 0.0;
            total += std::fabs(h[j]);
        }
        // The limit is relative to the sum of magnitudes: with factor 0.01 and h = 0.5, -0.496,
        // -0.004 the total is 1 and the last is zeroed. The others are not rescaled.
        if (factor > 0.0)
            for (unsigned int j = 0; j < Kx; ++j)
                if (std::fabs(h[j]) < factor * total)
                    h[j] = 0.0;
        h[Kx] = RULE_AFFINE;
    }
    cp_coefficients = std::move(coefficients);
    weighted_input_means = std::move(means);
}

}  // namespace HLXVisionLib

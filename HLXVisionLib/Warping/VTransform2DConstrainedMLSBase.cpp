/*
 * Places the output mesh of a constrained moving-least-squares warp. Vertices held by a region
 * take the position the constraint manager solves; the free ones follow a weighted affine fit of
 * the control points. The mesh is built on request: preprocessing, the manager's solve, then a
 * loop over the vertices by either the matrix or the scalar route. The matrix route also blends in
 * the region transforms by adding matrix logarithms and taking one exponential of the sum.
 * Coefficients depend on the input points and weights, the output mesh on the output points as
 * well, so new output points alone drop just the mesh.
 */
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"

#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorNonLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionNonLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Failed queries return a reference, so the empty list has to outlive the call.
const VPoint2DVec& empty_points()
{
    static const VPoint2DVec empty;
    return empty;
}

bool finite4(const double m[4])
{
    return std::isfinite(m[0]) && std::isfinite(m[1]) && std::isfinite(m[2]) && std::isfinite(m[3]);
}


}  // namespace

VTransform2DConstrainedMLSBase::VTransform2DConstrainedMLSBase(std::shared_ptr<VWarpConstraintManager> m)
    : manager(std::move(m))
{
}

VTransform2DConstrainedMLSBase::~VTransform2DConstrainedMLSBase() = default;

// --- 2 x 2 matrix functions ----------------------------------------------------------

void VTransform2DConstrainedMLSBase::matrix_exp_2x2(const double in[4], double out[4])
{
    // L = s I + B with B^2 = delta I: exp L = e^s (c I + k B) with c and k
    // cosh and sinh(x)/x of sqrt(delta), or cos and sin(x)/x of sqrt(-delta).
    const double s = 0.5 * (in[0] + in[3]);
    const double b0 = in[0] - s, b3 = in[3] - s;
    // The sign of delta picks the branch. For in = {0, -1, 1, 0}, s = 0 and delta = -1, so c = cos
    // 1, k = sin 1 and the result is a rotation by one radian.
    const double delta = b0 * b0 + in[1] * in[2];
    double c, k;
    // sinh(x)/x and sin(x)/x are 0/0 at zero, so small values use the power series in delta, which
    // is one formula for both signs. At delta = 0 it gives c = k = 1. A NaN delta fails both tests
    // and reaches the last branch, which passes the NaN on to out.
    if (std::fabs(delta) < 1e-3) {
        const double d = delta;
        c = 1.0 + d * (1.0 / 2.0 + d * (1.0 / 24.0 + d * (1.0 / 720.0 + d * (1.0 / 40320.0 + d / 3628800.0))));
        k = 1.0 + d * (1.0 / 6.0 + d * (1.0 / 120.0 + d * (1.0 / 5040.0 + d * (1.0 / 362880.0 + d / 39916800.0))));
    } else if (delta > 0.0) {
        const double x = std::sqrt(delta);
        c = std::cosh(x);
        k = std::sinh(x) / x;
    } else {
        const double x = std::sqrt(-delta);
        c = std::cos(x);
        k = std::sin(x) / x;
    }
    const double e = std::exp(s);
    out[0] = e * (c + k * b0);
    out[1] = e * k * in[1];
    out[2] = e * k * in[2];
    out[3] = e * (c + k * b3);
}

// --- The transform interface ---------------------------------------------------------

void VTransform2DConstrainedMLSBase::set_identity()
{
    output_mesh.reset();
    if (input_cps) {
        // The input side is untouched here, so coefficients already computed still fit.
        output_cps = std::make_unique<VPoint2DVec>(*input_cps);
        return;
    }
    // Without input points the corners of a default rectangle serve as both lists, so that the two
    // sides compare equal.
    const VPoint2DVec corners(VRect().inq_corners());
    input_cps = std::make_unique<VPoint2DVec>(corners);
    output_cps = std::make_unique<VPoint2DVec>(corners);
}

// Compares the control points alone; the regions of the manager play no part. A missing list gives
// false.
bool VTransform2DConstrainedMLSBase::inq_is_identity() const
{
    return input_cps && output_cps && *input_cps == *output_cps;
}

// The warp is defined at mesh vertices, not at a free point, so the argument is ignored and the
// result is the same flagged point that compute_weighted_mean_point returns when it has no mean.
VPoint2D VTransform2DConstrainedMLSBase::apply(const VPoint2D&) const
{
    return VPoint2D(0, 0, false);
}

VArray VTransform2DConstrainedMLSBase::apply_to_image(const VArray& image, VRect box) const
{
    // A default-built affine transform does the work, so neither the control points nor the mesh
    // influence the image. The VImage overload does the same.
    return VTransform2DAff().apply_to_image(image, box);
}

VImage VTransform2DConstrainedMLSBase::apply_to_image(const VImage& image, VRect box) const
{
    return VTransform2DAff().apply_to_image(image, box);
}

VXmlNode VTransform2DConstrainedMLSBase::write_params_to_xml(VXmlDoc&, VString) const
{
    return VXmlNode();
}

bool VTransform2DConstrainedMLSBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

// --- Points and caches ---------------------------------------------------------------

void VTransform2DConstrainedMLSBase::set_input_control_points(const VPoint2DVec& points)
{
    // Using one list for both sides makes inq_is_identity true until the output points are set.
    set_control_points(points, points);
}

void VTransform2DConstrainedMLSBase::set_control_points(const VPoint2DVec& input, const VPoint2DVec& output)
{
    // Setting equal points again keeps the caches, which makes repeated calls cheap.
    if (input_cps && output_cps && *input_cps == input && *output_cps == output)
        return;
    input_cps = std::make_unique<VPoint2DVec>(input);
    output_cps = std::make_unique<VPoint2DVec>(output);
    // The coefficients are dropped even when the output side alone differs;
    // set_output_control_points is the route that keeps them.
    delete_null_output_cp_weights();
    output_mesh.reset();
    if (manager)
        manager->input_control_points_changed();
}

void VTransform2DConstrainedMLSBase::set_input_mesh_points(const VPoint2DVec& points)
{
    if (input_mesh && *input_mesh == points)
        return;
    input_mesh = std::make_unique<VPoint2DVec>(points);
    output_mesh.reset();
    delete_null_output_cp_weights();
    if (manager)
        manager->input_mesh_points_changed();
}

void VTransform2DConstrainedMLSBase::set_output_control_points(const VPoint2DVec& points)
{
    // Input and output points are paired by index in the sums below, so the counts must agree. On
    // a mismatch the old points stay in force.
    if (!input_cps || points.inq_no_points() != input_cps->inq_no_points()) {
        VWarn("VTransform2DConstrainedMLSBase:set_output_control_points: Output number of control points does not "
              "match input, not updating\n");
        return;
    }
    if (output_cps && *output_cps == points)
        return;
    // The coefficients do not depend on the output points, so dragging these costs no new
    // preprocessing.
    output_cps = std::make_unique<VPoint2DVec>(points);
    output_mesh.reset();
}

void VTransform2DConstrainedMLSBase::set_warp_constraint_manager(std::shared_ptr<VWarpConstraintManager> m)
{
    // The coefficients came from the former manager's weights. They are dropped outright, because
    // version numbers of two managers cannot be compared.
    manager = std::move(m);
    delete_null_output_cp_weights();
    output_mesh.reset();
}

void VTransform2DConstrainedMLSBase::preprocess()
{
    // The preprocessing routines return at once while coefficients exist, so outdated ones must go
    // first or they would never be replaced.
    if (inq_preprocessing_outdated()) {
        delete_null_output_cp_weights();
        output_mesh.reset();
    }
    if (matrix_path_flag)
        preprocess_matrix_components();
    else
        preprocess_scalar();
}

bool VTransform2DConstrainedMLSBase::inq_members_present() const
{
    return manager && input_mesh && output_cps && input_cps;
}

// The manager's weights can change without a call to a setter of this class; comparing version
// numbers detects that. Without coefficients there is nothing to be outdated, and the result is
// false.
bool VTransform2DConstrainedMLSBase::inq_preprocessing_outdated() const
{
    return cp_coefficients && manager
           && manager->inq_solver().inq_mesh_to_cp_weights_version() != preprocessed_weights_version;
}

void VTransform2DConstrainedMLSBase::note_preprocessed_weights()
{
    if (manager)
        preprocessed_weights_version = manager->inq_solver().inq_mesh_to_cp_weights_version();
}

// The reference points into the cached mesh, or to the shared empty list on failure, so a caller
// must not hold it across a change that drops the mesh.
const VPoint2DVec& VTransform2DConstrainedMLSBase::inq_output_mesh_points()
{
    // A finished mesh is checked as well, since weights that have moved on make it as stale as the
    // coefficients.
    if (output_mesh && inq_preprocessing_outdated())
        output_mesh.reset();
    if (output_mesh)
        return *output_mesh;
    if (!inq_members_present()) {
        VWarn("VTransform2DConstrainedMLSBase::calculate_output_mesh: A necessary member variable is not "
              "instantiates. NULL pointer returned");
        return empty_points();
    }
    return matrix_path_flag ? inq_output_mesh_points_matrix() : inq_output_mesh_points_scalar();
}

void VTransform2DConstrainedMLSBase::delete_null_input_mesh()
{
    input_mesh.reset();
}

void VTransform2DConstrainedMLSBase::delete_null_output_mesh()
{
    output_mesh.reset();
}

void VTransform2DConstrainedMLSBase::delete_null_input_cp()
{
    input_cps.reset();
}

void VTransform2DConstrainedMLSBase::delete_null_output_cp()
{
    output_cps.reset();
}

// The two tables are filled together and the readers need both, so they are dropped as a pair.
void VTransform2DConstrainedMLSBase::delete_null_output_cp_weights()
{
    cp_coefficients.reset();
    weighted_input_means.reset();
}

VPoint2DVec VTransform2DConstrainedMLSBase::inq_input_mesh_points() const
{
    return input_mesh ? *input_mesh : VPoint2DVec();
}

// The two routes store rows of different layout in cp_coefficients, so rows of one must not reach
// the other. Setting the flag to its present value keeps the caches.
void VTransform2DConstrainedMLSBase::set_matrix_path_flag(bool flag)
{
    if (flag == matrix_path_flag)
        return;
    matrix_path_flag = flag;
    delete_null_output_cp_weights();
    output_mesh.reset();
}

void VTransform2DConstrainedMLSBase::set_weight_pruning_factor(double factor)
{
    // Pruning is already worked into the scalar coefficients, so a new factor takes effect only
    // once they are rebuilt.
    weight_pruning_factor = factor;
    delete_null_output_cp_weights();
    output_mesh.reset();
}

void VTransform2DConstrainedMLSBase::set_linear_translation_cp_flag(bool flag)
{
    // The flag decides how many slots a coefficient row has and which weight columns feed them, so
    // old rows no longer fit.
    linear_translation_cp_flag = flag;
    delete_null_output_cp_weights();
    output_mesh.reset();
}

// --- The per-vertex step -------------------------------------------------------------

VPoint2D VTransform2DConstrainedMLSBase::compute_weighted_mean_point(const VArray& weights, bool use_input) const
{
    const VPoint2DVec* points = use_input ? input_cps.get() : output_cps.get();
    if (!points)
        return VPoint2D(0, 0, false);
    // A weight row may carry further columns after the control points; the shorter length leaves
    // those out of the mean.
    const unsigned int n = std::min(points->inq_no_points(), weights.inq_no_elements());
    double g = 0.0, x = 0.0, y = 0.0;
    for (unsigned int j = 0; j < n; ++j) {
        const double w = weights.inq_data_ptr()[j];
        g += w;
        x += w * points->inq(j).x;
        y += w * points->inq(j).y;
    }
    // Written as a negated comparison so that a NaN sum is rejected together with zero and
    // negative ones.
    if (!(g > 0.0))
        return VPoint2D(0, 0, false);
    return VPoint2D(x / g, y / g);
}

// Does for one vertex what inq_output_mesh_points_matrix does for the mesh: T is the weighted
// cross moment of output and input points times the stored inverse moment matrix. It does not
// preprocess by itself, so the coefficients must already exist. q_star has to be the weighted
// output mean of this same vertex. A false result means there is no affine fit to use.
bool VTransform2DConstrainedMLSBase::calculate_unconstrained_affine_matrix(int vertex, const VPoint2D& q_star,
                                                                           VArray* matrix, double* total,
                                                                           int* count) const
{
    if (matrix)
        *matrix = VArray(2, 2);
    if (!cp_coefficients || !weighted_input_means || !matrix_path_flag || !manager || !input_cps || !output_cps
        || vertex < 0 || static_cast<unsigned int>(vertex) >= cp_coefficients->inq_no_rows())
        return false;
    const double* c = cp_coefficients->inq_data_ptr(static_cast<unsigned int>(vertex), 0);
    // Sum and count are handed out before the rule is tested, so a caller gets them for kept and
    // translated vertices too.
    if (total)
        *total = c[1];
    if (count)
        *count = static_cast<int>(c[5]);
    if (c[0] != RULE_AFFINE)
        return false;
    const VArray* W = manager->inq_solver().inq_cached_mesh_to_cp_weights();
    if (!W || W->inq_no_rows() != cp_coefficients->inq_no_rows())
        return false;
    const double* w = W->inq_data_ptr(static_cast<unsigned int>(vertex), 0);
    const VPoint2D& ps = weighted_input_means->inq(static_cast<unsigned int>(vertex));
    double C[4] = {0, 0, 0, 0};
    for (unsigned int j = 0; j < input_cps->inq_no_points(); ++j) {
        if (!(w[j] > 0.0))
            continue;
        const double px = input_cps->inq(j).x - ps.x, py = input_cps->inq(j).y - ps.y;
        const double qx = output_cps->inq(j).x - q_star.x, qy = output_cps->inq(j).y - q_star.y;
        C[0] += w[j] * qx * px;
        C[1] += w[j] * qx * py;
        C[2] += w[j] * qy * px;
        C[3] += w[j] * qy * py;
    }
    if (matrix) {
        double* T = matrix->inq_data_ptr();
        // c[2], c[3], c[3], c[4] form the symmetric inverse. For unit weights at (0,0), (2,0),
        // (0,2) and outputs at twice those places, C is 16/3, -8/3, -8/3, 16/3 and the inverse
        // 0.5, 0.25, 0.25, 0.5, so T[0] = 8/3 - 2/3 = 2 and T[1] = 4/3 - 4/3 = 0.
        T[0] = C[0] * c[2] + C[1] * c[3];
        T[1] = C[0] * c[3] + C[1] * c[4];
        T[2] = C[2] * c[2] + C[3] * c[3];
        T[3] = C[2] * c[3] + C[3] * c[4];
    }
    return true;
}

VPoint2D VTransform2DConstrainedMLSBase::calculate_unconstrained_translation(const VArray& T, const VPoint2D& p,
                                                                             const VPoint2D& q)
{
    // Without a full matrix the linear part counts as the identity, which leaves the plain shift
    // from p to q.
    if (T.inq_no_elements() < 4)
        return VPoint2D(q.x - p.x, q.y - p.y);
    const double* t = T.inq_data_ptr();
    // Chosen so that T p + t = q. With T twice the identity, p = (1,1) and q = (5,3), the result
    // is (3,1).
    return VPoint2D(q.x - (t[0] * p.x + t[1] * p.y), q.y - (t[2] * p.x + t[3] * p.y));
}

double VTransform2DConstrainedMLSBase::inq_adjusted_constraint_weight(double s, double g, double w, double total)
{
    // The cap g s / (1 - s) keeps a single region's share from exceeding its strength s. With s =
    // 0.5, g = 2 and w = 5 the weight is cut to 2, and against a total of 2 + 2 the share is 0.5.
    // At strength 1 or more there is no cap, which also avoids the division by zero.
    return (s < 1.0 ? std::min(w, g * s / (1.0 - s)) : w) / total;
}

void VTransform2DConstrainedMLSBase::update_partially_constrained_mesh_vertex_by_constraints(int vertex, VArray* L,
                                                                                          VArray* u)
{
    if (!manager || !L || !u || L->inq_no_elements() < 4 || u->inq_no_elements() < 2)
        return;
    // The region's part is added to what L and u already hold, so the caller puts the scaled free
    // part there first. The region data comes from temp_params, so initialiase_temp_params must
    // have run.
    add_own_region(vertex, manager->inq_constraint_strength_at_vertex(vertex), L->inq_data_ptr(), u->inq_data_ptr());
}

void VTransform2DConstrainedMLSBase::update_mesh_vertex_by_weighted_constraints(int vertex, double g, double divisor,
                                                                               VArray* L, VArray* u)
{
    // The vertex is checked against the mesh size in temp_params because add_weighted_regions
    // indexes the weight tables with it unchecked.
    if (!manager || !L || !u || L->inq_no_elements() < 4 || u->inq_no_elements() < 2 || vertex < 0
        || vertex >= temp_params.no_output_mesh_points)
        return;
    add_weighted_regions(vertex, g, divisor, L->inq_data_ptr(), u->inq_data_ptr());
}

void VTransform2DConstrainedMLSBase::add_own_region(int vertex, double s, double* l, double* t) const
{
    const int r = manager->inq_constraint_index_at_vertex(vertex);
    if (r < 0 || r >= manager->inq_no_constraints() || !(s > 0.0))
        return;
    // The linear tables are ordered by position in this list, not by region number, so r has to be
    // looked up. With indices 0, 2, 5, region 5 sits at k = 2.
    const VArray& idx = temp_params.linear_indices;
    for (unsigned int k = 0; k < idx.inq_no_elements(); ++k)
        if (idx.inq_data_ptr()[k] == r) {
            if (k >= temp_params.linear_matrix_logs.size() || k >= temp_params.linear_translations.inq_no_points())
                return;
            const double* m = temp_params.linear_matrix_logs[k].inq_data_ptr();
            for (int e = 0; e < 4; ++e)
                l[e] += s * m[e];
            const VPoint2D& tr = temp_params.linear_translations.inq(k);
            t[0] += s * tr.x;
            t[1] += s * tr.y;
            return;
        }
    // Reached when r is not a linear region. The position k again selects the table entry, and the
    // log matrix and translation arrive together in the six numbers of N.
    const VArray& nidx = temp_params.nonlinear_indices;
    for (unsigned int k = 0; k < nidx.inq_no_elements() && k < temp_params.nonlinear_outline_transforms.size(); ++k)
        if (nidx.inq_data_ptr()[k] == r) {
            double N[6] = {0, 0, 0, 0, 0, 0};
            nonlinear_transformation(k, vertex, N);
            for (int e = 0; e < 4; ++e)
                l[e] += s * N[e];
            t[0] += s * N[4];
            t[1] += s * N[5];
            return;
        }
}

void VTransform2DConstrainedMLSBase::add_weighted_regions(int vertex, double g, double divisor, double* l,
                                                          double* t) const
{
    const unsigned int V = static_cast<unsigned int>(temp_params.no_output_mesh_points);
    // The shortest of the three tables sets the limit, so that k stays inside each of them.
    const unsigned int nl = std::min({temp_params.linear_indices.inq_no_elements(),
                                      static_cast<unsigned int>(temp_params.linear_matrix_logs.size()),
                                      temp_params.linear_translations.inq_no_points()});
    for (unsigned int k = 0; k < nl; ++k) {
        // The weights hold one row of V vertices per region, hence k * V + vertex. For V = 100,
        // region position 2 and vertex 7 this is element 207.
        const double c = temp_params.linear_constraint_weights.inq_data_ptr()[static_cast<size_t>(k) * V + vertex];
        const double beta = inq_adjusted_constraint_weight(temp_params.linear_strengths.inq_data_ptr()[k], g, c, divisor);
        // Shares of one percent or less are dropped, as is a NaN share. Their weight is not handed
        // to the other regions.
        if (!(beta > 0.01))
            continue;
        const double* m = temp_params.linear_matrix_logs[k].inq_data_ptr();
        for (int e = 0; e < 4; ++e)
            l[e] += beta * m[e];
        const VPoint2D& tr = temp_params.linear_translations.inq(k);
        t[0] += beta * tr.x;
        t[1] += beta * tr.y;
    }
    const unsigned int nn = std::min(temp_params.nonlinear_indices.inq_no_elements(),
                                     static_cast<unsigned int>(temp_params.nonlinear_outline_transforms.size()));
    for (unsigned int k = 0; k < nn; ++k) {
        const double c = temp_params.nonlinear_constraint_weights.inq_data_ptr()[static_cast<size_t>(k) * V + vertex];
        const double beta =
            inq_adjusted_constraint_weight(temp_params.nonlinear_strengths.inq_data_ptr()[k], g, c, divisor);
        // Testing the share first also spares the cost of blending the outline transforms for
        // regions that hardly count.
        if (!(beta > 0.01))
            continue;
        double N[6] = {0, 0, 0, 0, 0, 0};
        nonlinear_transformation(k, vertex, N);
        for (int e = 0; e < 4; ++e)
            l[e] += beta * N[e];
        t[0] += beta * N[4];
        t[1] += beta * N[5];
    }
}

void VTransform2DConstrainedMLSBase::nonlinear_transformation(unsigned int k, int vertex, double N[6]) const
{
    // The region's outline transforms blended by the vertex's shares, as
    // the region itself blends them.
    const VArray& rows = temp_params.nonlinear_outline_transforms[k];
    const unsigned int T = rows.inq_no_rows();
    const VArray* shares = temp_params.nonlinear_shares[k];
    // No share table means one transform for the whole region, so the single row is copied as it
    // is.
    if (!shares) {
        if (T > 0)
            std::copy(rows.inq_data_ptr(), rows.inq_data_ptr() + 6, N);
        return;
    }
    // A vertex or table that does not fit leaves N untouched; the callers pass zeros, so the
    // region then adds nothing.
    if (vertex < 0 || static_cast<unsigned int>(vertex) >= shares->inq_no_rows() || shares->inq_no_cols() < T)
        return;
    const double* w = shares->inq_data_ptr() + static_cast<size_t>(vertex) * shares->inq_no_cols();
    const double* r = rows.inq_data_ptr();
    // Two partial sums take the rows in pairs, r moving on by twelve numbers, and an odd last row
    // goes into the first sum. With T = 5, the pairs are rows 0-1 and 2-3, and row 4 is left over.
    double acc[2][6] = {};
    unsigned int b = 0;
    for (; b + 2 <= T; b += 2, r += 12)
        for (int e = 0; e < 6; ++e) {
            acc[0][e] += w[b] * r[e];
            acc[1][e] += w[b + 1] * r[6 + e];
        }
    for (; b < T; ++b, r += 6)
        for (int e = 0; e < 6; ++e)
            acc[0][e] += w[b] * r[e];
    for (int e = 0; e < 6; ++e)
        N[e] += acc[0][e] + acc[1][e];
}

// Collects the region data once, before the parallel loop, which then merely reads it. The points
// and the manager must be present. Several members point into storage owned by the manager or its
// regions rather than copying it, so they hold good only while that storage is unchanged.
void VTransform2DConstrainedMLSBase::initialiase_temp_params()
{
    ConstrainedMLSTempParams& p = temp_params;
    const VPoint2DVec& mesh = *input_mesh;
    const unsigned int V = mesh.inq_no_points();
    p.constraint_strengths = manager->inq_constraints_overall_strength();
    p.constraint_weights = manager->inq_mesh_vertex_to_constraint_weight(mesh);
    p.linear_indices = manager->inq_linear_constraint_indices();
    p.nonlinear_indices = manager->inq_nonlinear_constraint_indices();
    // Picks the rows of the chosen regions out of the full tables and packs them by list position.
    // For indices 1 and 3, weight row 1 goes to row 0 and weight row 3 to row 1. A weight table
    // that does not match the mesh is not copied.
    auto rows = [&](const VArray& indices, VArray* weights, VArray* strengths) {
        const unsigned int n = indices.inq_no_elements();
        *weights = VArray(n, V);
        *strengths = VArray(n, 1);
        for (unsigned int k = 0; k < n; ++k) {
            const unsigned int r = static_cast<unsigned int>(indices.inq_data_ptr()[k]);
            if (r < p.constraint_weights.inq_no_rows() && p.constraint_weights.inq_no_cols() == V)
                std::copy(p.constraint_weights.inq_data_ptr(r, 0), p.constraint_weights.inq_data_ptr(r, 0) + V,
                          weights->inq_data_ptr(k, 0));
            strengths->inq_data_ptr()[k] = p.constraint_strengths.inq_data_ptr()[r];
        }
    };
    rows(p.linear_indices, &p.linear_constraint_weights, &p.linear_strengths);
    rows(p.nonlinear_indices, &p.nonlinear_constraint_weights, &p.nonlinear_strengths);
    p.mesh_to_cp_weights = manager->inq_solver().inq_cached_mesh_to_cp_weights();
    p.unconstrained_mask = &manager->inq_unconstrained_mesh_vertex_mask(mesh);
    p.no_output_control_points = static_cast<int>(output_cps->inq_no_points());
    p.no_output_mesh_points = static_cast<int>(V);
    p.linear_matrix_logs.clear();
    for (const VArray& M : manager->inq_linear_transformation_matrices()) {
        VArray L(2, 2);
        // When the logarithm cannot be taken, NaN marks the entry. It spreads into the sum of any
        // vertex that uses this region, and the finite test in place_vertex then falls back to the
        // unblended map.
        if (M.inq_no_elements() != 4 || !VArray::matrix_log_2x2(M.inq_data_ptr(), L.inq_data_ptr()))
            std::fill(L.inq_data_ptr(), L.inq_data_ptr() + 4, std::nan(""));
        p.linear_matrix_logs.push_back(L);
    }
    p.linear_translations = manager->inq_linear_constraint_translations();
    p.nonlinear_outline_transforms.clear();
    p.nonlinear_shares.clear();
    for (unsigned int k = 0; k < p.nonlinear_indices.inq_no_elements(); ++k) {
        const std::shared_ptr<VConstrainedWarpRegionBase>& region =
            manager->inq_constraints()[static_cast<size_t>(p.nonlinear_indices.inq_data_ptr()[k])];
        VArray rows;
        const VArray* shares = nullptr;
        const auto* vector = dynamic_cast<const VConstrainedWarpRegionVector*>(region.get());
        const auto* nl = dynamic_cast<const VConstrainedWarpRegionNonLinear*>(region.get());
        // A vector region is also a non-linear one, so its global form has to be tested first. It
        // has one log matrix and one translation for all vertices, hence one row and no share
        // table.
        if (vector && vector->inq_global_flag()) {
            rows = VArray(1, 6);
            const VArray& G = vector->inq_global_log_matrix();
            if (G.inq_no_elements() == 4)
                std::copy(G.inq_data_ptr(), G.inq_data_ptr() + 4, rows.inq_data_ptr());
            rows.inq_data_ptr()[4] = vector->inq_global_translation().x;
            rows.inq_data_ptr()[5] = vector->inq_global_translation().y;
        } else if (nl) {
            const auto* calc =
                dynamic_cast<const VConstrainedWarpRegionMetricCalculatorNonLinear*>(nl->inq_metric_calculator());
            const std::vector<std::pair<VArray, VArray>>& outline = nl->inq_outline_transforms();
            // The valid entries up to the first malformed one; a table of
            // another width blends nothing.
            unsigned int T = 0;
            while (T < outline.size() && outline[T].first.inq_no_elements() == 4
                   && outline[T].second.inq_no_elements() == 2)
                ++T;
            // The table width is compared with the whole outline, not with T, so after a malformed
            // entry the first T shares of a row still belong to the T rows kept here.
            if (calc && calc->inq_mesh_to_constraint_point_weight()->inq_no_cols() == outline.size()) {
                shares = calc->inq_mesh_to_constraint_point_weight();
                rows = VArray(T, 6);
                for (unsigned int b = 0; b < T; ++b) {
                    double* row = rows.inq_data_ptr(b, 0);
                    std::copy(outline[b].first.inq_data_ptr(), outline[b].first.inq_data_ptr() + 4, row);
                    row[4] = outline[b].second.inq_data_ptr()[0];
                    row[5] = outline[b].second.inq_data_ptr()[1];
                }
            } else {
                rows = VArray(1, 6);
            }
        } else {
            rows = VArray(1, 6);
        }
        // Every branch ends here with one entry for each list, so position k means the same region
        // in both lists and in nonlinear_indices.
        p.nonlinear_outline_transforms.push_back(std::move(rows));
        p.nonlinear_shares.push_back(shares);
    }
    const unsigned int threads = static_cast<unsigned int>(std::max(1, VInqMaxThreads()));
    p.thread_matrices.assign(threads, VArray(2, 2));
    p.thread_region_matrices.assign(threads, VArray(2, 2));
    p.thread_region_translations.assign(threads, VArray(2, 1));
}

// Blends the free map T, t with the region maps as alpha log T plus the regions' weighted logs,
// takes the exponential and applies it to the vertex. It runs inside the parallel loop and writes
// just this vertex's entry and out.
void VTransform2DConstrainedMLSBase::place_vertex(int i, const double T[4], const double t[2], double g,
                                                  VPoint2D* out)
{
    const VPoint2D v = input_mesh->inq(static_cast<unsigned int>(i));
    const VArray* strengths = manager->inq_solver().inq_vertex_strength_map();
    // A missing strength map reads as -1, which selects the weight-based branch. A positive
    // strength means the vertex lies in a partly binding region, and the free fit keeps the
    // remaining 1 - s.
    const double s = strengths ? strengths->inq_data_ptr()[i] : -1.0;
    double alpha;
    double F = 0.0;
    if (s > 0.0) {
        alpha = 1.0 - s;
    } else {
        const unsigned int n = temp_params.constraint_strengths.inq_no_elements();
        const unsigned int V = static_cast<unsigned int>(temp_params.no_output_mesh_points);
        for (unsigned int k = 0; k < n; ++k) {
            const double sk = temp_params.constraint_strengths.inq_data_ptr()[k];
            const double c = temp_params.constraint_weights.inq_data_ptr()[static_cast<size_t>(k) * V + i];
            // Same cap as in inq_adjusted_constraint_weight, so alpha and the region shares add up
            // to 1 before small ones are dropped. With g = 2, a region of strength 0.5 and weight
            // 5 counts 2 and one of strength 1 and weight 4 counts 4; F is 6, alpha 0.25 and the
            // shares 0.25 and 0.5.
            F += sk < 1.0 ? std::min(c, g * sk / (1.0 - sk)) : c;
        }
        alpha = g / (F + g);
    }
    double* entry = vertex_transformations[static_cast<size_t>(i)].inq_data_ptr();
    double logT[4];
    const bool log_ok = VArray::matrix_log_2x2(T, logT);
    // Fallback that leaves the regions' maps out. The stored entry is log T when there is one,
    // otherwise zeros.
    auto unblended = [&] {
        if (log_ok)
            std::copy(logT, logT + 4, entry);
        else
            std::fill(entry, entry + 4, 0.0);
        *out = VPoint2D(T[0] * v.x + T[1] * v.y + alpha * t[0], T[2] * v.x + T[3] * v.y + alpha * t[1]);
    };
    // At this alpha the regions hold one percent at most, so the blend and its exponential are
    // skipped. Without log T there is nothing to blend in the log domain.
    if (alpha >= 0.99 || !log_ok) {
        unblended();
        return;
    }
    double l[4], tu[2];
    for (int e = 0; e < 4; ++e)
        l[e] = alpha * logT[e];
    tu[0] = alpha * t[0];
    tu[1] = alpha * t[1];
    // The divisor F + g must be the one alpha was formed with, or the shares would not match it.
    // In the other case the own region takes s beside alpha = 1 - s.
    if (s > 0.0)
        add_own_region(i, s, l, tu);
    else
        add_weighted_regions(i, g, F + g, l, tu);
    double E[4];
    matrix_exp_2x2(l, E);
    const VPoint2D blended(E[0] * v.x + E[1] * v.y + tu[0], E[2] * v.x + E[3] * v.y + tu[1]);
    // Catches region logs marked with NaN as well as an exponential that overflows, so that
    // neither reaches the mesh.
    if (!finite4(l) || !finite4(E) || !std::isfinite(blended.x) || !std::isfinite(blended.y)) {
        unblended();
        return;
    }
    // The logarithm is stored, not its exponential, to agree with the other writers of
    // vertex_transformations.
    std::copy(l, l + 4, entry);
    *out = blended;
}

// Records the log of the linear part for a vertex whose position the manager has solved. Zeros,
// the logarithm of the identity, remain when the vertex has no region or its region gives no
// usable matrix.
void VTransform2DConstrainedMLSBase::held_vertex_log(int vertex, double out[4]) const
{
    std::fill(out, out + 4, 0.0);
    const int k = manager->inq_constraint_index_at_vertex(vertex);
    if (k < 0 || k >= manager->inq_no_constraints())
        return;
    const VConstrainedWarpRegionBase* region = manager->inq_constraints()[static_cast<size_t>(k)].get();
    if (const auto* linear = dynamic_cast<const VConstrainedWarpRegionLinear*>(region)) {
        const VArray M = linear->inq_M();
        double l[4];
        if (M.inq_no_elements() == 4 && VArray::matrix_log_2x2(M.inq_data_ptr(), l))
            std::copy(l, l + 4, out);
        return;
    }
    const auto* nonlinear = dynamic_cast<const VConstrainedWarpRegionNonLinear*>(region);
    if (!nonlinear)
        return;
    VArray L, t;
    // The region works out its own log matrix at this vertex. Vector regions come this way too,
    // since they derive from the non-linear class.
    nonlinear->calculate_constrained_transformation_at_mesh_index(vertex, &L, &t);
    if (L.inq_no_elements() == 4 && finite4(L.inq_data_ptr()))
        std::copy(L.inq_data_ptr(), L.inq_data_ptr() + 4, out);
}

const VPoint2DVec& VTransform2DConstrainedMLSBase::inq_output_mesh_points_matrix()
{
    preprocess();
    if (!cp_coefficients || !weighted_input_means)
        return empty_points();
    const unsigned int V = input_mesh->inq_no_points(), K = input_cps->inq_no_points();
    // Starting from a copy of the input mesh lets kept vertices stay in place simply by being
    // skipped.
    auto out = std::make_unique<VPoint2DVec>(*input_mesh);
    // The solve comes before initialiase_temp_params, so that the region transforms gathered there
    // are those present after it for these control points.
    manager->solve_constrained_mesh_points(*input_cps, *output_cps, *input_mesh, *out);
    initialiase_temp_params();
    const VArray* W = temp_params.mesh_to_cp_weights;
    const VArray& mask = *temp_params.unconstrained_mask;
    // The loop below indexes weights, mask and coefficients without checks, so their sizes are
    // settled here.
    if (!W || W->inq_no_rows() != V || W->inq_no_cols() < K || mask.inq_no_elements() != V
        || cp_coefficients->inq_no_rows() != V) {
        VWarn("VTransform2DConstrainedMLSBase::calculate_output_mesh -- the weights do not match the points\n");
        return empty_points();
    }
    if (vertex_transformations.size() != V)
        vertex_transformations.assign(V, VArray(2, 2));

    // The control points relative to their own means, as plain arrays.
    std::vector<double> px(K), py(K), qx(K), qy(K);
    double ox = 0.0, oy = 0.0;
    for (unsigned int j = 0; j < K; ++j) {
        ox += output_cps->inq(j).x;
        oy += output_cps->inq(j).y;
    }
    output_offset = K ? VPoint2D(ox / K, oy / K) : VPoint2D(0, 0);
    for (unsigned int j = 0; j < K; ++j) {
        // The input side must use the offset from preprocessing, while the output side has its own
        // centroid, taken afresh because the output points may have moved.
        px[j] = input_cps->inq(j).x - input_offset.x;
        py[j] = input_cps->inq(j).y - input_offset.y;
        qx[j] = output_cps->inq(j).x - output_offset.x;
        qy[j] = output_cps->inq(j).y - output_offset.y;
    }
    const unsigned int stride = W->inq_no_cols();
    const double* w0 = W->inq_data_ptr();
    const double* coef = cp_coefficients->inq_data_ptr();
    const double* m = mask.inq_data_ptr();
    // About eight units a control point and vertex; chunks handed out as
    // threads come free, so a thread the system holds up holds up little.
    const int team = VParallelTeam(8LL * V * K);
#pragma omp parallel for schedule(dynamic, 64) num_threads(team) if (team > 1)
    for (long long ii = 0; ii < static_cast<long long>(V); ++ii) {
        const unsigned int i = static_cast<unsigned int>(ii);
        double* entry = vertex_transformations[i].inq_data_ptr();
        // A zero in the mask marks a held vertex. Its position in out stays as the solver left it,
        // and just the log of its transform is recorded.
        if (m[i] == 0.0) {
            held_vertex_log(static_cast<int>(i), entry);
            continue;
        }
        const double* c = coef + static_cast<size_t>(i) * 6;
        const double g = c[1];
        // Kept and translated vertices have the identity as linear part.
        std::fill(entry, entry + 4, 0.0);
        if (c[0] == RULE_KEEP || !(g > 0.0))
            continue;
        const double* w = w0 + static_cast<size_t>(i) * stride;
        // Four interleaved partial sums keep the additions independent.
        double acc[4][6] = {};
        unsigned int j = 0;
        // Point j goes into sum j mod 4, and the up to three points left over go into the first
        // sum. For K = 10, points 8 and 9 are the leftovers.
        for (; j + 4 <= K; j += 4)
            for (unsigned int u = 0; u < 4; ++u) {
                const double wq = w[j + u] * qx[j + u], wr = w[j + u] * qy[j + u];
                double* a = acc[u];
                a[0] += wq;
                a[1] += wr;
                a[2] += wq * px[j + u];
                a[3] += wq * py[j + u];
                a[4] += wr * px[j + u];
                a[5] += wr * py[j + u];
            }
        for (; j < K; ++j) {
            const double wq = w[j] * qx[j], wr = w[j] * qy[j];
            double* a = acc[0];
            a[0] += wq;
            a[1] += wr;
            a[2] += wq * px[j];
            a[3] += wq * py[j];
            a[4] += wr * px[j];
            a[5] += wr * py[j];
        }
        double sqx = (acc[0][0] + acc[1][0]) + (acc[2][0] + acc[3][0]);
        double sqy = (acc[0][1] + acc[1][1]) + (acc[2][1] + acc[3][1]);
        double c00 = (acc[0][2] + acc[1][2]) + (acc[2][2] + acc[3][2]);
        double c01 = (acc[0][3] + acc[1][3]) + (acc[2][3] + acc[3][3]);
        double c10 = (acc[0][4] + acc[1][4]) + (acc[2][4] + acc[3][4]);
        double c11 = (acc[0][5] + acc[1][5]) + (acc[2][5] + acc[3][5]);
        // The sums were taken relative to output_offset, so it is added back to get the mean in
        // mesh coordinates.
        const VPoint2D q_star(output_offset.x + sqx / g, output_offset.y + sqy / g);
        const VPoint2D& p_star = weighted_input_means->inq(i);
        VPoint2D& o = out->inq(i);
        if (c[0] == RULE_TRANSLATE) {
            const VPoint2D& v = input_mesh->inq(i);
            // The vertex moves by the shift between the means: with p* = (1,1) and q* = (4,1), a
            // vertex at (2,5) goes to (5,5).
            o = VPoint2D(v.x + q_star.x - p_star.x, v.y + q_star.y - p_star.y);
            continue;
        }
        // sum w q^ p^T = sum w (q - Qo)(p - Po)^T - (sum w (q - Qo)) (p* - Po)^T.
        const double dpx = p_star.x - input_offset.x, dpy = p_star.y - input_offset.y;
        // p* differs from vertex to vertex, so the loop sums about one fixed offset and this moves
        // the result to p*. No output-side term is needed, since the weighted input differences
        // from p* add up to zero.
        c00 -= sqx * dpx;
        c01 -= sqx * dpy;
        c10 -= sqy * dpx;
        c11 -= sqy * dpy;
        const double T[4] = {c00 * c[2] + c01 * c[3], c00 * c[3] + c01 * c[4], c10 * c[2] + c11 * c[3],
                             c10 * c[3] + c11 * c[4]};
        // Makes the map carry p* exactly to q*, before any region is blended in.
        const double t[2] = {q_star.x - (T[0] * p_star.x + T[1] * p_star.y),
                             q_star.y - (T[2] * p_star.x + T[3] * p_star.y)};
        VPoint2D placed;
        place_vertex(static_cast<int>(i), T, t, g, &placed);
        o = placed;
    }
    // The mesh is cached only when complete, so after an early return above the next query tries
    // again.
    output_mesh = std::move(out);
    return *output_mesh;
}

const VPoint2DVec& VTransform2DConstrainedMLSBase::inq_output_mesh_points_scalar()
{
    preprocess();
    if (!cp_coefficients || !weighted_input_means)
        return empty_points();
    const unsigned int V = input_mesh->inq_no_points(), K = input_cps->inq_no_points();
    // The flag must be the same as in preprocess_scalar, which chose the weight columns by it.
    const VArray& W = manager->inq_mesh_vertex_to_cp_weights(*input_cps, *input_mesh, linear_translation_cp_flag);
    auto out = std::make_unique<VPoint2DVec>(*input_mesh);
    manager->solve_constrained_mesh_points(*input_cps, *output_cps, *input_mesh, *out);
    const VArray& mask = manager->inq_unconstrained_mesh_vertex_mask(*input_mesh);
    const unsigned int cols = cp_coefficients->inq_no_cols();
    if (W.inq_no_rows() != V || W.inq_no_cols() < K || mask.inq_no_elements() != V
        || cp_coefficients->inq_no_rows() != V || cols < K + 1) {
        VWarn("VTransform2DConstrainedMLSBase::calculate_output_mesh -- the weights do not match the points\n");
        return empty_points();
    }
    // Q': the output control points, then the linear regions' translations.
    std::vector<VPoint2D> Q(output_cps->inq_p_points()->begin(), output_cps->inq_p_points()->end());
    // A linear region's map sends the origin to its translation, so origin and translation form a
    // point pair like any other. The order must follow the columns list of preprocess_scalar,
    // where these slots come after the K control points.
    if (linear_translation_cp_flag) {
        const VPoint2DVec t = manager->inq_linear_constraint_translations();
        for (unsigned int k = 0; k < t.inq_no_points(); ++k)
            Q.push_back(VPoint2D(t.inq(k).x, t.inq(k).y));
    }
    // Bounds the sum by both the coefficient slots, less the one for the rule, and the points
    // present in Q.
    const unsigned int Kx = std::min(cols - 1, static_cast<unsigned int>(Q.size()));
    const unsigned int stride = W.inq_no_cols();
    const int team = VParallelTeam(4LL * V * (K + Kx));
#pragma omp parallel for schedule(dynamic, 64) num_threads(team) if (team > 1)
    for (long long ii = 0; ii < static_cast<long long>(V); ++ii) {
        const unsigned int i = static_cast<unsigned int>(ii);
        if (mask.inq_data_ptr()[i] == 0.0)
            continue;
        const double* h = cp_coefficients->inq_data_ptr(i, 0);
        const double rule = h[cols - 1];
        if (rule == RULE_KEEP)
            continue;
        const double* w = W.inq_data_ptr() + static_cast<size_t>(i) * stride;
        double g = 0.0, sx = 0.0, sy = 0.0;
        // The mean runs over the K control points alone, like p* in preprocessing; region
        // translations enter just through the coefficients.
        for (unsigned int j = 0; j < K; ++j) {
            g += w[j];
            sx += w[j] * Q[j].x;
            sy += w[j] * Q[j].y;
        }
        if (!(g > 0.0))
            continue;
        const VPoint2D q_star(sx / g, sy / g);
        VPoint2D& o = out->inq(i);
        if (rule == RULE_TRANSLATE) {
            const VPoint2D& v = input_mesh->inq(i);
            const VPoint2D& p_star = weighted_input_means->inq(i);
            o = VPoint2D(v.x + q_star.x - p_star.x, v.y + q_star.y - p_star.y);
            continue;
        }
        // The affine fit in finished form: no matrix is built, and coefficients zeroed by pruning
        // cost nothing more than the test.
        double x = q_star.x, y = q_star.y;
        for (unsigned int j = 0; j < Kx; ++j)
            if (h[j] != 0.0) {
                x += h[j] * (Q[j].x - q_star.x);
                y += h[j] * (Q[j].y - q_star.y);
            }
        o = VPoint2D(x, y);
    }
    // This route yields positions alone; vertex_transformations is not written here.
    output_mesh = std::move(out);
    return *output_mesh;
}

}  // namespace HLXVisionLib

/*
 * Turns the weights of the base class into a coefficient table, one row per mesh point, and later
 * combines the rows with the current output points. The table depends only on the input points,
 * the mesh and the parameters, so moving a handle needs no new one. Both stages share row_states
 * and mean_offsets, which mark the rows without an affine fit and carry their offset. The
 * evaluation runs the preprocessing itself when preprocessed_flag is down.
 */
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// sum_j c_j x_j and sum_j c_j y_j in four interleaved partial sums, added
// in a fixed order: the same bits whichever thread runs a row.
void weighted_sums(const double* c, const double* x, const double* y, std::size_t n, double* sx, double* sy)
{
    double ax0 = 0, ax1 = 0, ax2 = 0, ax3 = 0;
    double ay0 = 0, ay1 = 0, ay2 = 0, ay3 = 0;
    std::size_t j = 0;
    // The condition keeps the four-wide step inside the arrays. With n = 6 this loop takes pairs 0
    // to 3, and the tail adds pairs 4 and 5 to ax0 and ay0.
    for (; j + 4 <= n; j += 4) {
        ax0 += c[j] * x[j];
        ax1 += c[j + 1] * x[j + 1];
        ax2 += c[j + 2] * x[j + 2];
        ax3 += c[j + 3] * x[j + 3];
        ay0 += c[j] * y[j];
        ay1 += c[j + 1] * y[j + 1];
        ay2 += c[j + 2] * y[j + 2];
        ay3 += c[j + 3] * y[j + 3];
    }
    for (; j < n; ++j) {
        ax0 += c[j] * x[j];
        ay0 += c[j] * y[j];
    }
    *sx = (ax0 + ax1) + (ax2 + ax3);
    *sy = (ay0 + ay1) + (ay2 + ay3);
}

}  // namespace

VTransform2DMLSAff::~VTransform2DMLSAff() = default;

bool VTransform2DMLSAff::preprocess()
{
    if (!compute_weights())
        return false;
    const std::size_t n_mesh = input_mesh_points.size();
    const std::size_t n_ctrl = input_control_points.size();
    coefficients.resize(n_mesh * n_ctrl);
    coefficient_indices.resize(n_mesh);
    reset_rows();
    // Stored with the table, because the evaluation must read the rows the way they were filled:
    // folded rows already contain the weighted mean of the handles.
    folded = weight_threshold == 0 && coefficient_threshold == 0;

    std::vector<double> px(n_ctrl), py(n_ctrl);
    for (std::size_t j = 0; j < n_ctrl; ++j) {
        px[j] = input_control_points[j].x;
        py[j] = input_control_points[j].y;
    }
    const double* cx = px.data();
    const double* cy = py.data();
    const bool fold = folded;
    const double w_threshold = weight_threshold;
    const double c_threshold = coefficient_threshold;
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(n_mesh);
    std::size_t unweighted = 0;

    // The moments and the coefficient of a pair: about twenty units.
    const int team = VParallelTeam(static_cast<long long>(n_mesh) * static_cast<long long>(n_ctrl) * 20);
#pragma omp parallel for schedule(static) reduction(+ : unweighted) num_threads(team) if (team > 1)
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const double* w = &weights[r * n_ctrl];
        double* c = &coefficients[r * n_ctrl];
        std::vector<int32_t>& selected = coefficient_indices[r];
        selected.clear();

        // p*_i over the selected pairs (all without a weight threshold).
        double sum = 0, sx = 0, sy = 0, total = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j)
            total += w[j];
        if (w_threshold > 0) {
            for (int32_t j : weight_indices[r]) {
                sum += w[j];
                sx += w[j] * cx[j];
                sy += w[j] * cy[j];
            }
        } else {
            sum = total;
            for (std::size_t j = 0; j < n_ctrl; ++j) {
                sx += w[j] * cx[j];
                sy += w[j] * cy[j];
            }
        }
        // The form !(sum > 0) also catches a NaN sum, which sum <= 0 would let through. A zero sum
        // arises when a large alpha makes every weight of the row underflow. The evaluation leaves
        // such a mesh point where it is.
        if (!(sum > 0) || !std::isfinite(sum) || !std::isfinite(total)) {
            std::fill(c, c + n_ctrl, 0.0);
            row_states[r] = row_unweighted;
            ++unweighted;
            continue;
        }
        const VPoint2D mean(sx / sum, sy / sum);
        const double dx = input_mesh_points[r].x - mean.x;
        const double dy = input_mesh_points[r].y - mean.y;
        mean_offsets[r] = VPoint2D(dx, dy);

        // The centred moments over all pairs.
        double sxx = 0, sxy = 0, syy = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            const double hx = cx[j] - mean.x;
            const double hy = cy[j] - mean.y;
            sxx += w[j] * hx * hx;
            sxy += w[j] * hx * hy;
            syy += w[j] * hy * hy;
        }
        const double trace = sxx + syy;
        const double det = sxx * syy - sxy * sxy;
        // The determinant is measured against the squared trace, so the test does not depend on
        // the scale of the weights. With sxx = 1, sxy = 0 and syy = 1e-13 the determinant 1e-13 is
        // below the limit of about 1e-12, and no division by it takes place.
        if (negligible_spread(trace, total, mean) || !(det > 1e-12 * trace * trace)) {
            // Collinear or coincident input points: a translation.
            row_states[r] = row_translated;
            // A folded row yields q*_i alone and the evaluation adds the stored offset; otherwise
            // q*_i comes from weighted_mean and the coefficients have nothing to add.
            for (std::size_t j = 0; j < n_ctrl; ++j)
                c[j] = fold ? w[j] / sum : 0.0;
            continue;
        }
        // The offset times the inverse moment matrix. Points (0,0), (2,0), (0,2), (2,2) of weight
        // 1 give mean (1,1), sxx = syy = 4, sxy = 0, det = 16. An offset of (0.5, 0) gives rx =
        // 0.125, so the folded coefficients are 0.375 at x = 2 and 0.125 at x = 0, which reproduce
        // x = 1.5.
        const double rx = (dx * syy - dy * sxy) / det;
        const double ry = (dy * sxx - dx * sxy) / det;
        // With p*_i the mean over all pairs the coefficients of a row sum to
        // zero. What they sum to here comes from the rounding of p*_i,
        // shared by every pair in proportion to its weight: taking it out
        // keeps the coefficient of a heavy handle next to the mesh point,
        // whose centred position is only the last bits of p*_i, exact.
        double residual = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            c[j] = (rx * (cx[j] - mean.x) + ry * (cy[j] - mean.y)) * w[j];
            residual += c[j];
        }
        // Under a weight threshold p*_i leaves pairs out while the row still covers all of them,
        // so the sum of the row is more than rounding and has to stay.
        const double correction = w_threshold > 0 ? 0.0 : residual / total;
        double largest = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            const double a = c[j] - w[j] * correction;
            largest = std::max(largest, std::fabs(a));
            c[j] = fold ? a + w[j] / sum : a;
        }
        if (c_threshold > 0) {
            // The limit is relative to the row: a threshold of 0.1 and a largest coefficient of
            // 0.5 keep magnitudes above 0.05. A row of zeros selects nothing and its point lands
            // on q*_i.
            const double limit = c_threshold * largest;
            for (std::size_t j = 0; j < n_ctrl; ++j)
                if (std::fabs(c[j]) > limit)
                    selected.push_back(static_cast<int32_t>(j));
        }
    }
    report_unweighted_rows("VTransform2DMLSAff", unweighted);
    preprocessed_flag = n_mesh > 0;
    return true;
}

const std::vector<VPoint2D>* VTransform2DMLSAff::transform()
{
    if (!control_points_match("VTransform2DMLSAff"))
        return nullptr;
    // A failed preprocessing leaves the flag down, which the check further on turns into null. An
    // empty mesh is answered before that, with an empty list.
    if (!preprocessed_flag)
        preprocess();
    const std::size_t n_mesh = input_mesh_points.size();
    const std::size_t n_ctrl = input_control_points.size();
    if (n_mesh == 0) {
        output_mesh_points.clear();
        return &output_mesh_points;
    }
    if (!preprocessed_flag || !tables_match() || coefficients.size() != n_mesh * n_ctrl ||
        coefficient_indices.size() != n_mesh)
        return nullptr;

    std::vector<double> qx(n_ctrl), qy(n_ctrl);
    for (std::size_t j = 0; j < n_ctrl; ++j) {
        qx[j] = output_control_points[j].x;
        qy[j] = output_control_points[j].y;
    }
    output_mesh_points.resize(n_mesh);
    const double* x = qx.data();
    const double* y = qy.data();
    const bool selected_pairs = coefficient_threshold > 0;
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(n_mesh);

    // A coefficient times a handle, vectorised: about a quarter of a
    // nanosecond a pair, measured.
    const int team = VParallelTeam(static_cast<long long>(n_mesh) * static_cast<long long>(n_ctrl) / 4);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const double* c = &coefficients[r * n_ctrl];
        const unsigned char state = row_states[r];
        if (state == row_unweighted) {
            output_mesh_points[r] = unfitted_point(r, VPoint2D());
            continue;
        }
        double sx = 0, sy = 0;
        if (folded) {
            weighted_sums(c, x, y, n_ctrl, &sx, &sy);
            // The row of a translation holds only the weights of q*_i, so v_i - p*_i is still to
            // be added; a fitted row already contains it.
            if (state == row_translated) {
                sx += mean_offsets[r].x;
                sy += mean_offsets[r].y;
            }
            output_mesh_points[r] = VPoint2D(sx, sy);
            continue;
        }
        VPoint2D q_mean;
        // The mean uses the same selection of pairs as p*_i did. Mixing the two selections would
        // shift the point even with every handle at rest.
        if (!weighted_mean(static_cast<unsigned int>(r), true, true, &q_mean)) {
            output_mesh_points[r] = unfitted_point(r, VPoint2D());
            continue;
        }
        if (state == row_translated) {
            output_mesh_points[r] = unfitted_point(r, q_mean);
            continue;
        }
        if (selected_pairs) {
            for (int32_t j : coefficient_indices[r]) {
                sx += c[j] * (x[j] - q_mean.x);
                sy += c[j] * (y[j] - q_mean.y);
            }
        } else {
            for (std::size_t j = 0; j < n_ctrl; ++j) {
                sx += c[j] * (x[j] - q_mean.x);
                sy += c[j] * (y[j] - q_mean.y);
            }
        }
        output_mesh_points[r] = VPoint2D(q_mean.x + sx, q_mean.y + sy);
    }
    return &output_mesh_points;
}

QString VTransform2DMLSAff::inq_warp_details() const
{
    return QString("Method:  Affine Moving Least Squares\n") + VTransform2DMLSBase::inq_warp_details();
}

// Empty until a preprocessing has filled the table, and also when its size disagrees with the
// weight table, whose dimensions describe it.
VArray VTransform2DMLSAff::inq_coefficients() const
{
    if (coefficients.empty() || coefficients.size() != weight_rows * weight_cols)
        return VArray();
    return VArray(coefficients.data(), static_cast<unsigned int>(weight_rows),
                  static_cast<unsigned int>(weight_cols));
}

}  // namespace HLXVisionLib

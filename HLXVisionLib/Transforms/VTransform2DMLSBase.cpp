/*
 * Holds what the moving-least-squares kinds share: the control point pairs, the mesh, the
 * parameters and the weight of each pair of mesh point and control point. Setters that change an
 * input of the tables lower preprocessed_flag, and inq_output_mesh_points calls the transform of
 * the derived kind and merges the moved points back into the full mesh. A preprocessing must run
 * compute_weights first and then reset_rows, since the later steps index the weights, row_states
 * and mean_offsets by the same rows. The two rotation table methods are a build and evaluate pair
 * for kinds whose map is a rotation, with or without scaling.
 */
#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HLXVisionLib {

namespace {

const char* const size_message = "VTransform2DMLSBase -- points vectors not the same size\n";

std::vector<VPoint2D> to_points(const std::vector<QPointF>& points)
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.emplace_back(p);
    return out;
}

// Raises every weight of a row to alpha; the common exponents without pow.
void raise_row(double* row, std::size_t n, double alpha)
{
    // For 1.5 the power is w * sqrt(w): a weight of 4 gives 4 * 2 = 8. An alpha of 1 does not get
    // here from compute_weights, which skips the call.
    if (alpha == 2.0) {
        for (std::size_t j = 0; j < n; ++j)
            row[j] = row[j] * row[j];
    } else if (alpha == 1.5) {
        for (std::size_t j = 0; j < n; ++j)
            row[j] = row[j] * std::sqrt(row[j]);
    } else if (alpha == 0.5) {
        for (std::size_t j = 0; j < n; ++j)
            row[j] = std::sqrt(row[j]);
    } else {
        for (std::size_t j = 0; j < n; ++j)
            row[j] = std::pow(row[j], alpha);
    }
}

// Goes through raise_row so that a single weight takes the same branch, and gets the same
// rounding, as the row it came from.
double raise(double w, double alpha)
{
    raise_row(&w, 1, alpha);
    return w;
}

}  // namespace

VTransform2DMLSBase::~VTransform2DMLSBase() = default;

// --- Interface ------------------------------------------------------------------

void VTransform2DMLSBase::set_identity()
{
    // Both lists get the same points, so p*_i and q*_i agree and each mesh point maps to itself,
    // whether its row is fitted or only translated. The mesh is left alone.
    const std::vector<VPoint2D> corners = VRect().inq_corners();
    input_control_points = corners;
    output_control_points = corners;
    preprocessed_flag = false;
    if (input_control_points.size() != output_control_points.size())
        VWarn(size_message);
}

// The warp is done by a default-constructed VTransform2DAff, so neither the control points nor the
// mesh influence the image. The deformation itself is available only through the mesh points.
VArray VTransform2DMLSBase::apply_to_image(const VArray& image, VRect box) const
{
    return VTransform2DAff().apply_to_image(image, box);
}

VImage VTransform2DMLSBase::apply_to_image(const VImage& image, VRect box) const
{
    return VTransform2DAff().apply_to_image(image, box);
}

VXmlNode VTransform2DMLSBase::write_params_to_xml(VXmlDoc& doc, VString) const
{
    return VXmlNode(doc, "MLS_Params (not_implemented yet)");
}

bool VTransform2DMLSBase::read_params_from_xml(const VXmlNode&)
{
    VWarn("VTransform2DMLSBase::read_params_from_xml");
    return false;
}

bool VTransform2DMLSBase::compute(const VArray& in, const VArray& out)
{
    return compute(VPoint2D::array_to_point_vector(in), VPoint2D::array_to_point_vector(out));
}

bool VTransform2DMLSBase::compute(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out)
{
    // The input points go first, because the output setter compares its size with them; in the
    // other order it would compare with the previous set. Lists of different length only warn here
    // and still return true; control_points_match is what refuses them.
    set_input_control_points(in);
    set_output_control_points(out);
    return true;
}

bool VTransform2DMLSBase::compute(const VPoint2DVec& in, const VPoint2DVec& out)
{
    return compute(*in.inq_p_points(), *out.inq_p_points());
}

QString VTransform2DMLSBase::inq_warp_details() const
{
    return QString("Alpha = %1\n").arg(alpha);
}

// --- Control points ---------------------------------------------------------------

void VTransform2DMLSBase::set_input_control_points(std::vector<VPoint2D> points)
{
    input_control_points = std::move(points);
    // The weights depend on the input points, so the tables have to be rebuilt. The sizes are not
    // compared here, since the matching output points usually follow.
    preprocessed_flag = false;
}

void VTransform2DMLSBase::set_input_control_points(const std::vector<QPointF>& points)
{
    set_input_control_points(to_points(points));
}

void VTransform2DMLSBase::add_input_control_points(const std::vector<QPointF>& points)
{
    for (const QPointF& p : points)
        input_control_points.emplace_back(p);
    preprocessed_flag = false;
}

void VTransform2DMLSBase::set_output_control_points(std::vector<VPoint2D> points)
{
    // The flag stays up on purpose of reuse: the weights and coefficients do not depend on the
    // output points, so dragging a handle costs only an evaluation.
    output_control_points = std::move(points);
    if (output_control_points.size() != input_control_points.size())
        VWarn(size_message);
}

void VTransform2DMLSBase::set_output_control_points(const std::vector<QPointF>& points)
{
    set_output_control_points(to_points(points));
}

void VTransform2DMLSBase::add_output_control_points(const std::vector<QPointF>& points)
{
    for (const QPointF& p : points)
        output_control_points.emplace_back(p);
    // Appending, unlike replacing, makes the next transform rebuild the tables. No size warning is
    // given, so input and output points can be appended one list after the other.
    preprocessed_flag = false;
}

// --- Mesh -----------------------------------------------------------------------------

void VTransform2DMLSBase::set_input_mesh_points(std::vector<VPoint2D> points, const VRect& r)
{
    region = r;
    region_positions.clear();
    preprocessed_flag = false;
    // Without a region the mesh is simply the list, and full_mesh_points stays empty.
    if (region.inq_is_empty()) {
        full_mesh_points.clear();
        input_mesh_points = std::move(points);
        return;
    }
    // With a region the list is split. For points A, B, C with B and C inside, input_mesh_points
    // becomes {B, C}, region_positions {1, 2}, and full_mesh_points keeps A with blanks in the
    // places of B and C. Entry k of region_positions must belong to entry k of input_mesh_points,
    // since the merge relies on it.
    full_mesh_points = std::move(points);
    input_mesh_points.clear();
    for (std::size_t k = 0; k < full_mesh_points.size(); ++k) {
        if (region.inq_contains_point(full_mesh_points[k])) {
            input_mesh_points.push_back(full_mesh_points[k]);
            full_mesh_points[k] = VPoint2D();
            region_positions.push_back(k);
        }
    }
}

// The grid setters call this before they push into input_mesh_points directly. Positions left from
// an old region would no longer correspond to the new points.
void VTransform2DMLSBase::clear_input_mesh_points()
{
    input_mesh_points.clear();
    full_mesh_points.clear();
    region_positions.clear();
    region = VRect();
    preprocessed_flag = false;
}

void VTransform2DMLSBase::add_input_mesh_point(VPoint2D p)
{
    // The point is taken without testing it against the region. It still needs a blank at the end
    // of the full list and a position pointing there, or the merge would lose it.
    if (!region.inq_is_empty()) {
        region_positions.push_back(full_mesh_points.size());
        full_mesh_points.push_back(VPoint2D());
    }
    input_mesh_points.push_back(p);
    preprocessed_flag = false;
}

void VTransform2DMLSBase::set_input_mesh_grid(unsigned int width, unsigned int height, unsigned int nx,
                                              unsigned int ny)
{
    clear_input_mesh_points();
    // The product is formed in 64 bits, so it cannot wrap below the limit. The old mesh is already
    // gone at this point, and a refused grid leaves an empty one.
    if (static_cast<std::uint64_t>(nx) * ny > max_grid_points) {
        VWarn("VTransform2DMLSBase::set_input_mesh_grid -- %u x %u points are more than a mesh may hold\n", nx, ny);
        return;
    }
    input_mesh_points.reserve(static_cast<std::size_t>(nx) * ny);
    for (unsigned int i = 0; i < nx; ++i) {
        // Integer division rounds down and still reaches the last pixel: width 10 and nx = 5 give
        // x = 0, 2, 4, 6, 9. A single column sits at x = 0. Points are stored column by column, y
        // running fastest.
        const unsigned int x = nx > 1 ? i * (width - 1) / (nx - 1) : 0;
        for (unsigned int j = 0; j < ny; ++j) {
            const unsigned int y = ny > 1 ? j * (height - 1) / (ny - 1) : 0;
            input_mesh_points.emplace_back(x, y);
        }
    }
}

void VTransform2DMLSBase::set_input_mesh_grid(unsigned int width, unsigned int height, unsigned int step)
{
    clear_input_mesh_points();
    if (width == 0 || height == 0 || step == 0) {
        VWarn("VTransform2DMLSBase::set_input_mesh_grid -- width, height and step must be at least 1\n");
        return;
    }
    // The last row or column is added separately when the step does not land on it. Height 10 and
    // step 4 give y = 0, 4, 8 and then 9, so rows = 9 / 4 + 1 + 1 = 4; height 9 ends on 8 by
    // itself and needs 3.
    const bool extra_row = (height - 1) % step != 0;
    const bool extra_col = (width - 1) % step != 0;
    const std::uint64_t rows = (height - 1) / step + 1 + (extra_row ? 1 : 0);
    const std::uint64_t cols = (width - 1) / step + 1 + (extra_col ? 1 : 0);
    if (rows * cols > max_grid_points) {
        VWarn("VTransform2DMLSBase::set_input_mesh_grid -- a step of %u over %u x %u makes more points than a mesh "
              "may hold\n",
              step, width, height);
        return;
    }
    input_mesh_points.reserve(static_cast<std::size_t>(rows * cols));
    auto add_column = [&](double x) {
        // The counter is 64 bits wide: a 32-bit one could wrap past a height near its maximum and
        // never end the loop.
        for (std::uint64_t y = 0; y < height; y += step)
            input_mesh_points.emplace_back(x, static_cast<double>(y));
        if (extra_row)
            input_mesh_points.emplace_back(x, height - 1);
    };
    for (std::uint64_t x = 0; x < width; x += step)
        add_column(static_cast<double>(x));
    if (extra_col)
        add_column(width - 1);
}

// Pins the border by adding each mesh point on it as a control point that maps to itself. The mesh
// must be set beforehand, and with a region only the points inside it are seen. A second call adds
// the same pairs again, which gives them double influence.
void VTransform2DMLSBase::add_border_mesh_points(int width, int height)
{
    const double right = static_cast<double>(width) - 1;
    const double bottom = static_cast<double>(height) - 1;
    for (const VPoint2D& p : input_mesh_points) {
        // Exact comparison works for the grids made above, whose coordinates are whole numbers
        // ending at width - 1 and height - 1. A point a fraction off the border is not pinned.
        if (p.x == 0 || p.x == right || p.y == 0 || p.y == bottom) {
            input_control_points.push_back(p);
            output_control_points.push_back(p);
        }
    }
    preprocessed_flag = false;
}

void VTransform2DMLSBase::set_output_mesh_points(std::vector<VPoint2D> points)
{
    output_mesh_points = std::move(points);
}

std::vector<VPoint2D> VTransform2DMLSBase::inq_output_mesh_points()
{
    // The transform is evaluated on each call. If it gives null, the input points stand in, so the
    // caller gets an unmoved mesh rather than an error.
    const std::vector<VPoint2D>* moved = transform();
    const std::vector<VPoint2D>& source = moved ? *moved : input_mesh_points;
    if (region.inq_is_empty())
        return source;
    // Starts from the full list, whose points outside the region pass through unmoved, and
    // overwrites the blanks. With region_positions {1, 2}, moved point 0 goes to place 1 and moved
    // point 1 to place 2.
    merged_mesh_points = full_mesh_points;
    for (std::size_t k = 0; k < region_positions.size(); ++k) {
        const VPoint2D& p = k < source.size() ? source[k] : input_mesh_points[k];
        merged_mesh_points[region_positions[k]] = p;
    }
    return merged_mesh_points;
}

// --- Parameters ---------------------------------------------------------------------

void VTransform2DMLSBase::set_alpha(double a)
{
    // Written as !(a == alpha) so that a NaN counts as a change.
    if (!(a == alpha))
        preprocessed_flag = false;
    alpha = a;
}

void VTransform2DMLSBase::set_sigma(double s)
{
    if (!std::isfinite(s)) {
        VWarn("VTransform2DMLSBase::set_sigma -- sigma must be finite\n");
        return;
    }
    // Zero selects the plain inverse-square weights and other values the Gaussian mixture. The
    // sign has no effect on the weights, as sigma is only used squared.
    if (s != sigma)
        preprocessed_flag = false;
    sigma = s;
}

void VTransform2DMLSBase::set_weight_threshold(double t)
{
    // The threshold is a fraction of the largest weight in a row. Staying below 1 lets a positive,
    // finite largest weight pass the strict comparison, so such a row keeps at least one pair. NaN
    // fails the test and is refused too.
    if (!(t >= 0 && t < 1)) {
        VWarn("VTransform2DMLSBase::set_weight_threshold -- the threshold must lie in [0, 1)\n");
        return;
    }
    if (t != weight_threshold)
        preprocessed_flag = false;
    weight_threshold = t;
}

void VTransform2DMLSBase::set_coefficient_threshold(double t)
{
    // The fraction refers to the largest coefficient of a row. Because the limit stays below 1,
    // that coefficient itself is selected whenever it is not zero.
    if (!(t >= 0 && t < 1)) {
        VWarn("VTransform2DMLSBase::set_coefficient_threshold -- the threshold must lie in [0, 1)\n");
        return;
    }
    if (t != coefficient_threshold)
        preprocessed_flag = false;
    coefficient_threshold = t;
}

// --- Weights and means --------------------------------------------------------------

bool VTransform2DMLSBase::compute_weights()
{
    const std::size_t n_mesh = input_mesh_points.size();
    const std::size_t n_ctrl = input_control_points.size();
    if (n_mesh == 0 || n_ctrl == 0) {
        VWarn("Size of weight array will be zero");
        return false;
    }
    // Dividing the limit avoids a product that could overflow; n_mesh is known to be nonzero from
    // the check above.
    if (n_ctrl > max_table_entries / n_mesh) {
        VWarn("VTransform2DMLSBase::compute_weights -- %zu mesh points x %zu control points are more than the "
              "tables may hold\n",
              n_mesh, n_ctrl);
        return false;
    }
    weights.resize(n_mesh * n_ctrl);
    // The shape is recorded with the table, so that tables_match and weighted_mean can tell when
    // the mesh or control points have since changed in number.
    weight_rows = n_mesh;
    weight_cols = n_ctrl;
    weight_indices.resize(n_mesh);

    std::vector<double> px(n_ctrl), py(n_ctrl);
    for (std::size_t j = 0; j < n_ctrl; ++j) {
        px[j] = input_control_points[j].x;
        py[j] = input_control_points[j].y;
    }
    const double* cx = px.data();
    const double* cy = py.data();
    const double s = 2 * sigma * sigma;
    const bool gaussian = sigma != 0;
    // The cap keeps a handle on top of a mesh point finite: 1 / 0 becomes 100, a value reached at
    // distance 0.1, or 10000 at distance 0.01. It applies before alpha, so with alpha 2 the cap of
    // 100 becomes 10000. Because the weight is finite, the other handles keep some influence even
    // there.
    const double cap = gaussian ? 10000.0 : 100.0;
    const double a = alpha;
    const double threshold = weight_threshold;
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(n_mesh);

    // A weight: a squared distance and a power, about ten units.
    const int team = VParallelTeam(static_cast<long long>(n_mesh) * static_cast<long long>(n_ctrl) * 10);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        double* row = &weights[static_cast<std::size_t>(i) * n_ctrl];
        const double vx = input_mesh_points[i].x;
        const double vy = input_mesh_points[i].y;
        if (!gaussian) {
#pragma omp simd
            for (std::size_t j = 0; j < n_ctrl; ++j) {
                const double dx = vx - cx[j];
                const double dy = vy - cy[j];
                const double w = 1.0 / (dx * dx + dy * dy);
                row[j] = cap < w ? cap : w;
            }
        } else {
            for (std::size_t j = 0; j < n_ctrl; ++j) {
                const double dx = vx - cx[j];
                const double dy = vy - cy[j];
                const double d2 = dx * dx + dy * dy;
                const double inverse = 1.0 / d2;
                // With sigma = 10, s is 200; at distance 10, w1 = exp(-0.5) = 0.607, w2 = 200 /
                // 271.8 = 0.736 and w3 = 0.01, so the weight is 0.736. Far away w2 falls only with
                // the squared distance, where the exponential would underflow to zero. Nearer than
                // distance 1, w3 rises above 1 and favours the closest handle.
                const double w1 = std::exp(-d2 / s);
                const double w2 = std::min(s / (2.718281828459045 * d2), 1.0);
                const double w3 = cap < inverse ? cap : inverse;
                row[j] = std::max(std::max(w1, w2), w3);
            }
        }
        double largest = row[0];
        for (std::size_t j = 1; j < n_ctrl; ++j)
            largest = row[j] > largest ? row[j] : largest;
        if (a != 1.0) {
            raise_row(row, n_ctrl, a);
            // A positive alpha keeps the order of the weights, so raising the maximum replaces a
            // second scan of the row.
            largest = raise(largest, a);
        }
        std::vector<int32_t>& selected = weight_indices[i];
        selected.clear();
        // Without a threshold the list stays empty, and readers must take that as all pairs, not
        // none. With a threshold of 0.01 and a largest weight of 4, pairs above 0.04 are selected.
        if (threshold > 0) {
            const double limit = threshold * largest;
            for (std::size_t j = 0; j < n_ctrl; ++j)
                if (row[j] > limit)
                    selected.push_back(static_cast<int32_t>(j));
        }
    }
    return true;
}

// Guards the indexing in the evaluations. Matching weights are not enough: row_states and
// mean_offsets get their size from reset_rows, so a call of compute_weights alone does not satisfy
// this on a new mesh.
bool VTransform2DMLSBase::tables_match() const
{
    const std::size_t n_mesh = input_mesh_points.size();
    return weight_rows == n_mesh && weight_cols == input_control_points.size() &&
           weights.size() == n_mesh * weight_cols && weight_indices.size() == n_mesh &&
           row_states.size() == n_mesh && mean_offsets.size() == n_mesh;
}

// Averages the input or output points with the weights of row i, over the selected pairs if asked
// and if a weight threshold is in force. On false, mean is left untouched.
bool VTransform2DMLSBase::weighted_mean(unsigned int i, bool output, bool selected, VPoint2D* mean) const
{
    const std::vector<VPoint2D>& points = output ? output_control_points : input_control_points;
    // The row is indexed with the control point number, so both lists must still have the length
    // the weights were built for.
    if (i >= weight_rows || weight_cols != points.size() || weight_cols != input_control_points.size() ||
        weights.size() != weight_rows * weight_cols)
        return false;
    const double* row = &weights[static_cast<std::size_t>(i) * weight_cols];
    double sum = 0, sx = 0, sy = 0;
    if (selected && weight_threshold > 0 && i < weight_indices.size()) {
        for (int32_t j : weight_indices[i]) {
            sum += row[j];
            sx += row[j] * points[j].x;
            sy += row[j] * points[j].y;
        }
    } else {
        for (std::size_t j = 0; j < weight_cols; ++j) {
            sum += row[j];
            sx += row[j] * points[j].x;
            sy += row[j] * points[j].y;
        }
    }
    // Rejects a NaN, zero or infinite sum, any of which would make the quotient meaningless.
    if (!(sum > 0) || !std::isfinite(sum))
        return false;
    *mean = VPoint2D(sx / sum, sy / sum);
    return true;
}

// Needs weights that are already computed. A failed mean comes back as VPoint2D(), which a caller
// cannot tell from a real mean with that value; weighted_mean reports the difference.
VPoint2D VTransform2DMLSBase::compute_mean_input_point(unsigned int i) const
{
    VPoint2D mean;
    return weighted_mean(i, false, true, &mean) ? mean : VPoint2D();
}

VPoint2D VTransform2DMLSBase::compute_mean_output_point(unsigned int i) const
{
    VPoint2D mean;
    return weighted_mean(i, true, true, &mean) ? mean : VPoint2D();
}

// The full variants ignore the weight threshold, so they differ from the plain ones only when it
// is above 0.
VPoint2D VTransform2DMLSBase::compute_mean_input_point_full(unsigned int i) const
{
    VPoint2D mean;
    return weighted_mean(i, false, false, &mean) ? mean : VPoint2D();
}

VPoint2D VTransform2DMLSBase::compute_mean_output_point_full(unsigned int i) const
{
    VPoint2D mean;
    return weighted_mean(i, true, false, &mean) ? mean : VPoint2D();
}

VArray VTransform2DMLSBase::inq_weights() const
{
    if (weights.empty())
        return VArray();
    return VArray(weights.data(), static_cast<unsigned int>(weight_rows), static_cast<unsigned int>(weight_cols));
}

// --- Shared parts of the kinds ------------------------------------------------------

bool VTransform2DMLSBase::control_points_match(const char* cls) const
{
    // Checked before the evaluation loops, which read both lists with one index.
    if (input_control_points.empty() || output_control_points.empty() ||
        input_control_points.size() != output_control_points.size()) {
        VWarn(VString(cls) + "::transform - input control points and output points do not match");
        return false;
    }
    return true;
}

void VTransform2DMLSBase::reset_rows()
{
    const std::size_t n_mesh = input_mesh_points.size();
    // Each row starts as fitted with a zero offset; the preprocessing loops then mark only the
    // exceptions.
    row_states.assign(n_mesh, row_fitted);
    mean_offsets.assign(n_mesh, VPoint2D());
}

void VTransform2DMLSBase::report_unweighted_rows(const char* cls, std::size_t count)
{
    if (count > 0)
        VWarn(VString(cls) + "::preprocess -- %zu mesh points have no usable weights and stay in place\n", count);
}

// An unweighted row returns the mesh point itself, a translated one moves with the mean of the
// handles. For v = (5, 5), p* = (3, 4) and q* = (10, 4) the stored offset is (2, 1) and the result
// (12, 5).
VPoint2D VTransform2DMLSBase::unfitted_point(std::size_t i, const VPoint2D& q_mean) const
{
    if (row_states[i] == row_unweighted)
        return VPoint2D(input_mesh_points[i].x, input_mesh_points[i].y);
    return VPoint2D(q_mean.x + mean_offsets[i].x, q_mean.y + mean_offsets[i].y);
}

bool VTransform2DMLSBase::negligible_spread(double spread, double weight_sum, const VPoint2D& mean)
{
    // The spread is compared with the squared distance of the mean from the origin, since
    // coordinates far out carry larger rounding errors. At distance 1000 and weight sum 1 the
    // limit is 1e-14. The negated comparison also accepts a NaN, and a zero spread around the
    // origin.
    return !(spread > 1e-20 * weight_sum * mean.inq_length_squared());
}

// Fills a 2 x 2 block per pair, spread over four tables, that turns a centred handle into its
// share of the moved offset. With scaled the blocks are divided by mu and give the full offset;
// without it their sum has the right direction but not the length, which evaluate_rotation_tables
// restores when rigid is set.
bool VTransform2DMLSBase::build_rotation_tables(const char* cls, bool scaled, std::vector<double>* a11,
                                                std::vector<double>* a12, std::vector<double>* a21,
                                                std::vector<double>* a22)
{
    const std::size_t n_mesh = input_mesh_points.size();
    const std::size_t n_ctrl = input_control_points.size();
    if (n_mesh == 0 || n_ctrl == 0) {
        VWarn(VString(cls) + "::preprocess - either input control points or output mesh points empty");
        return false;
    }
    if (!compute_weights())
        return false;
    std::vector<double>* tables[] = {a11, a12, a21, a22};
    for (std::vector<double>* t : tables) {
        // Releasing the old storage first lets the old and new tables avoid being held together.
        // The zeros remain in the rows that are skipped below.
        t->clear();
        t->shrink_to_fit();
        t->assign(n_mesh * n_ctrl, 0.0);
    }
    reset_rows();
    std::size_t unweighted = 0;
    for (std::size_t i = 0; i < n_mesh; ++i) {
        VPoint2D mean;
        if (!weighted_mean(static_cast<unsigned int>(i), false, true, &mean)) {
            row_states[i] = row_unweighted;
            ++unweighted;
            continue;
        }
        const double* w = &weights[i * n_ctrl];
        const VPoint2D d(input_mesh_points[i].x - mean.x, input_mesh_points[i].y - mean.y);
        mean_offsets[i] = d;
        // The weighted sum of squared distances from p*_i, taken over all pairs even when p*_i
        // itself came from a selection.
        double mu = 0, total = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            const double hx = input_control_points[j].x - mean.x;
            const double hy = input_control_points[j].y - mean.y;
            mu += w[j] * (hx * hx + hy * hy);
            total += w[j];
        }
        if (negligible_spread(mu, total, mean)) {
            // All input points in one place: a translation.
            row_states[i] = row_translated;
            continue;
        }
        double* b11 = &(*a11)[i * n_ctrl];
        double* b12 = &(*a12)[i * n_ctrl];
        double* b21 = &(*a21)[i * n_ctrl];
        double* b22 = &(*a22)[i * n_ctrl];
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            const double hx = input_control_points[j].x - mean.x;
            const double hy = input_control_points[j].y - mean.y;
            const double f = scaled ? w[j] / mu : w[j];
            // For centred points (1, 0) and (-1, 0) of weight 1 and d = (0, 2), mu is 2 and the
            // scaled blocks have b12 = 1, b21 = -1 for the first and the opposite signs for the
            // second. Handles turned by 90 degrees, (0, 1) and (0, -1), then give (-2, 0), which
            // is d turned by 90 degrees.
            b11[j] = b22[j] = f * (hx * d.x + hy * d.y);
            b12[j] = f * (hx * d.y - hy * d.x);
            b21[j] = f * (hy * d.x - hx * d.y);
        }
    }
    report_unweighted_rows(cls, unweighted);
    preprocessed_flag = true;
    return true;
}

const std::vector<VPoint2D>* VTransform2DMLSBase::evaluate_rotation_tables(const char* cls, bool rigid,
                                                                           const std::vector<double>& a11,
                                                                           const std::vector<double>& a12,
                                                                           const std::vector<double>& a21,
                                                                           const std::vector<double>& a22)
{
    const std::size_t n_mesh = input_mesh_points.size();
    const std::size_t n_ctrl = input_control_points.size();
    const std::size_t entries = n_mesh * n_ctrl;
    // The tables belong to the derived kind, so their sizes are checked along with the shared ones
    // before any row is read.
    if (!preprocessed_flag || !tables_match() || a11.size() != entries || a12.size() != entries ||
        a21.size() != entries || a22.size() != entries) {
        VWarn(VString(cls) + "::transform -- the tables do not match the mesh and the control points\n");
        return nullptr;
    }
    output_mesh_points.clear();
    output_mesh_points.reserve(n_mesh);
    for (std::size_t i = 0; i < n_mesh; ++i) {
        VPoint2D q_mean;
        if (row_states[i] == row_unweighted || !weighted_mean(static_cast<unsigned int>(i), true, true, &q_mean)) {
            output_mesh_points.push_back(VPoint2D(input_mesh_points[i].x, input_mesh_points[i].y));
            continue;
        }
        if (row_states[i] == row_translated) {
            output_mesh_points.push_back(unfitted_point(i, q_mean));
            continue;
        }
        const std::size_t row = i * n_ctrl;
        double fx = 0, fy = 0;
        for (std::size_t j = 0; j < n_ctrl; ++j) {
            const double hx = output_control_points[j].x - q_mean.x;
            const double hy = output_control_points[j].y - q_mean.y;
            // The centred handle is a row vector multiplied from the left: a11 and a21 feed x, a12
            // and a22 feed y.
            fx += hx * a11[row + j] + hy * a21[row + j];
            fy += hx * a12[row + j] + hy * a22[row + j];
        }
        if (rigid) {
            const double length = std::sqrt(fx * fx + fy * fy);
            // Gives the turned offset the length of v_i - p*_i: (3, 4) with a stored length of 10
            // is scaled by 2 to (6, 8). A zero vector has no direction, so the point then stays on
            // q*_i.
            if (length > 0) {
                const double scale = mean_offsets[i].inq_length() / length;
                fx *= scale;
                fy *= scale;
            }
        }
        output_mesh_points.push_back(VPoint2D(q_mean.x + fx, q_mean.y + fy));
    }
    return &output_mesh_points;
}

// --- One point or a list ------------------------------------------------------------

VPoint2D VTransform2DMLSBase::apply(VPoint2D p)
{
    // This replaces the mesh and region that were set before, and the tables are built anew for
    // the one point. If the transform fails, the point comes back unmoved.
    set_input_mesh_points(std::vector<VPoint2D>(1, p), VRect());
    const std::vector<VPoint2D> moved = inq_output_mesh_points();
    return moved.empty() ? p : moved[0];
}

std::vector<VPoint2D> VTransform2DMLSBase::apply_to_vec(const std::vector<VPoint2D>& points)
{
    // Also replaces the stored mesh. A list is weighted in one preprocessing, while calling apply
    // for each point would run one per point.
    set_input_mesh_points(points, VRect());
    return inq_output_mesh_points();
}

VPoint2DVec VTransform2DMLSBase::apply_to_vec(const VPoint2DVec& points)
{
    return VPoint2DVec(apply_to_vec(*points.inq_p_points()));
}

}  // namespace HLXVisionLib

/*
 * Fits the outline curves of a body to a picture. The strip beside a curve's bone is cropped into
 * an upright image with the bone along row 0, a chain model traces one outline row per column
 * there from prior, colour and edge costs, and the rows found near the spline knots are reconciled
 * with the positioner's original Gaussian before they are mapped back into new splines. Gaussians
 * are kept in the bone frame's V units and scaled by height over distance range into curve-image
 * rows. A project, when set, supplies the picture and the models; otherwise the estimator's own
 * are used. One chain model is cached and reused between strips, so one estimator serves one call
 * at a time.
 */
#include "BodySculpting/Curves/BodyCurveEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VCallingThreadOnly.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourChainModel;
using HLXVisionLib::VContourColorModelGlobal;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DProj;

namespace BodySculpting {

namespace {

// The largest curve image side; the chain model limits the cells anyway.
constexpr double k_max_side = 8192.0;
// The cost of a constrained cell: it wins over every other row of its column.
constexpr double k_constraint_cost = -1e10;
// A taken point counts as observed when it lies less than this many columns
// from its mean point.
constexpr double k_match_distance = 3.0;
// More missing points than this fraction: the prior mean is used throughout.
constexpr double k_missing_fraction = 0.9;

// The mask of the dimensions first .. first + count - 1 (D x 1).
void mark_positions(VArray* mask, int first, int count)
{
    // There is no bounds check: the range must lie inside the mask. Other entries keep their
    // values, so several calls build up one mask.
    for (int i = first; i < first + count; ++i)
        mask->inq_data_ptr()[i] = 1.0;
}

// Used as a gate before a Gaussian's moments enter any arithmetic. One without dimensions counts
// as unusable, and its moments are then not asked for.
bool finite_gauss(const VProbModelMVarGauss& g)
{
    return g.inq_no_dims() > 0 && g.inq_mean().inq_is_finite() && g.inq_covariance().inq_is_finite();
}

// Whether the curve's strip (bone start, bone end, far end, far start) is a
// convex quadrilateral. A strip folded over itself (the far side crossing
// the bone side, as where the offsets at a short bone's ends turn towards
// each other) has the vanishing line of its projective map inside it: the
// outline mapped back from the curve image lands anywhere in the plane.
bool strip_is_convex(BodyCurve* curve, double range)
{
    const double n = curve->inq_no_splines();
    // The corners go round the perimeter, bone side first and then the far side backwards; listed
    // in another order, a good strip would look crossed. A curve without a frame gives four unset
    // (0, 0) points, whose cross products are 0, so it is reported as not convex.
    const VPoint2D q[4] = {curve->inq_image_coords(VPoint2D(0.0, 0.0)), curve->inq_image_coords(VPoint2D(n, 0.0)),
                           curve->inq_image_coords(VPoint2D(n, range)),
                           curve->inq_image_coords(VPoint2D(0.0, range))};
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const VPoint2D& a = q[i];
        const VPoint2D& b = q[(i + 1) % 4];
        const VPoint2D& c = q[(i + 2) % 4];
        // Cross product of two successive sides, whose sign is the turning direction at b. The
        // square (0,0), (1,0), (1,1), (0,1) gives 1 at all four corners. The crossed order (0,0),
        // (1,0), (0,1), (1,1) gives 1 and then -1, and is refused.
        const double z = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // Three corners in a line, or two that coincide, make z 0. Such a strip is refused too,
        // since its projective map would be degenerate.
        if (!std::isfinite(z) || z == 0.0)
            return false;
        const int s = z > 0.0 ? 1 : -1;
        // sign is 0 only before the first corner, so the first turn sets the direction that the
        // other three must share.
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

}  // namespace

// One chain model for every strip of the size: its pairwise table is set
// once, its external costs are overwritten by each strip, its fixed costs
// are cleared again after each, and its prior and feature costs stay zero.
struct BodyCurveEstimator::StripWork {
    StripWork(int w, int h) : width(w), height(h), model(w, h) {}

    // The size the model was built for; strip_work compares it with the wanted size to decide
    // whether the model can be reused.
    int width;
    int height;
    VContourChainModel model;
    // Prior terms with one entry per column: the mean row, 1 / (2 variance) and the logarithm of
    // the density's normaliser. prior_columns resizes and overwrites them for every strip.
    std::vector<double> centre;
    std::vector<double> half_precision;
    std::vector<double> log_norm;
    // The chain's result per column, in rows and squared rows. Kept here so that their storage is
    // reused from strip to strip.
    std::vector<double> means;
    std::vector<double> variances;
    // Indices into the model's fixed costs that the current strip has set, so that clearing
    // touches those cells and not the whole table.
    std::vector<size_t> fixed_cells;
};

// The slot's special members are defined here because StripWork is complete only in this file, and
// destroying the owned object needs the complete type.
BodyCurveEstimator::WorkSlot::WorkSlot() = default;
// Copying takes nothing over: the copy starts with an empty slot and builds its own chain model on
// first use, so two estimators never share working buffers.
BodyCurveEstimator::WorkSlot::WorkSlot(const WorkSlot&) {}
// The target keeps the work it already has. That stays correct when the sizes assigned along with
// it differ, because strip_work checks the size on every use.
BodyCurveEstimator::WorkSlot& BodyCurveEstimator::WorkSlot::operator=(const WorkSlot&)
{
    return *this;
}
BodyCurveEstimator::WorkSlot::~WorkSlot() = default;

BodyCurveEstimator::BodyCurveEstimator() = default;

// The height comes before the width here, whereas sizes_ok and strip_work take the width first.
// The values are not checked until a method needs them.
BodyCurveEstimator::BodyCurveEstimator(const BodyModelProject* p, const double& height, const double& width,
                                       const double& range)
    : project(p), curve_image_height(height), curve_image_width(width), distance_range(range)
{
}

// Without a project, the picture is the one given here and the models are those in the estimator's
// own list.
BodyCurveEstimator::BodyCurveEstimator(const ImageData* data, const double& height, const double& width,
                                       const double& range)
    : image_data(data), curve_image_height(height), curve_image_width(width), distance_range(range)
{
}

const ImageData* BodyCurveEstimator::inq_image_data() const
{
    return project != nullptr ? project->inq_image_data() : image_data;
}

// The list is a fresh vector of pointers, and the models stay owned elsewhere. With a project it
// is read anew on every call, so models added since the last call are included. Callers test the
// entries for null.
std::vector<BodyModel*> BodyCurveEstimator::inq_body_models() const
{
    if (project == nullptr)
        return body_models;
    std::vector<BodyModel*> out;
    const BodyModels* models = project->inq_body_models();
    if (models == nullptr)
        return out;
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
        out.push_back(project->inq_body_model(i));
    return out;
}

bool BodyCurveEstimator::sizes_ok(const char* who, int* w, int* h) const
{
    // Both sides must be at least 2 because prior_columns divides by w - 1, and the range must be
    // positive because it divides the height. The finiteness tests also keep the conversions to
    // int defined. The sizes are truncated, so a width of 100.7 gives 100 columns; w and h are
    // written only on success.
    const bool ok = std::isfinite(curve_image_width) && std::isfinite(curve_image_height) &&
                    std::isfinite(distance_range) && curve_image_width >= 2.0 && curve_image_height >= 2.0 &&
                    curve_image_width <= k_max_side && curve_image_height <= k_max_side && distance_range > 0.0;
    if (!ok) {
        VWarn("BodyCurveEstimator::%s -- unusable curve image size %g x %g or distance range %g\n", who,
              curve_image_width, curve_image_height, distance_range);
        return false;
    }
    *w = static_cast<int>(curve_image_width);
    *h = static_cast<int>(curve_image_height);
    return true;
}

// --- Gaussians --------------------------------------------------------------------------

namespace {

// The Gaussian with mean and covariance scaled by factor and factor^2 (a
// linear map factor I with zero offset), built once from the scaled moments.
void scale_gauss(VProbModelMVarGauss* gauss, double factor)
{
    *gauss = VProbModelMVarGauss(gauss->inq_mean() * factor, gauss->inq_full_covariance() * (factor * factor));
}

}  // namespace

// Converts V units to curve-image rows in place. With a height of 50 and a range of 2 the factor
// is 25: a mean of 0.8 becomes row 20 and a variance of 0.01 becomes 6.25. A null or empty
// Gaussian, or a range that is not positive, leaves everything as it was.
void BodyCurveEstimator::transform_gauss_to_image(VProbModelMVarGauss* gauss) const
{
    if (gauss == nullptr || gauss->inq_no_dims() == 0 || !(distance_range > 0.0))
        return;
    scale_gauss(gauss, curve_image_height / distance_range);
}

// The inverse of transform_gauss_to_image. The guard tests the height here, since that is now the
// divisor.
void BodyCurveEstimator::transform_gauss_from_image(VProbModelMVarGauss* gauss) const
{
    if (gauss == nullptr || gauss->inq_no_dims() == 0 || !(curve_image_height > 0.0))
        return;
    scale_gauss(gauss, distance_range / curve_image_height);
}

// Keeps only the part of the deviation from the mean that lies along the k leading eigenvectors of
// the covariance. With mean (0, 0), variances 4 and 1, no correlation and k = 1, the values (3, 5)
// become (3, 0). A k of 0 or less switches the projection off, and on failure the values come back
// unchanged, so a caller can go on with the result.
VArray BodyCurveEstimator::project_points(const VArray& values, const VProbModelMVarGauss& gauss, int k)
{
    if (k <= 0)
        return values;
    const unsigned int d = gauss.inq_no_dims();
    if (d == 0 || values.inq_no_rows() != d || values.inq_no_cols() != 1 || !finite_gauss(gauss)) {
        VWarn("BodyCurveEstimator::project_points -- the Gaussian does not fit the values\n");
        return values;
    }
    const VArray cov = gauss.inq_full_covariance();
    Eigen::MatrixXd s(d, d);
    for (unsigned int r = 0; r < d; ++r)
        for (unsigned int c = 0; c < d; ++c)
            s(r, c) = cov.inq_new(r, c);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(s);
    if (eig.info() != Eigen::Success) {
        VWarn("BodyCurveEstimator::project_points -- no eigenvectors of the covariance\n");
        return values;
    }
    // More components than dimensions would overrun rightCols. With all d kept, the projection
    // gives the values back up to rounding.
    const int kk = std::min<int>(k, static_cast<int>(d));
    // Eigen sorts the eigenvalues ascending: the leading vectors are last.
    const Eigen::MatrixXd b = eig.eigenvectors().rightCols(kk).transpose();
    Eigen::VectorXd x(d), m(d);
    for (unsigned int i = 0; i < d; ++i) {
        x(i) = values.inq_data_ptr()[i];
        m(i) = gauss.inq_mean().inq_data_ptr()[i];
    }
    // The inner product is bracketed so that only matrix-vector products are formed, never the d x
    // d projection matrix.
    const Eigen::VectorXd y = m + b.transpose() * (b * (x - m));
    VArray out(d, 1);
    for (unsigned int i = 0; i < d; ++i)
        out.inq_data_ptr()[i] = y(i);
    return out;
}

// --- Curve images ---------------------------------------------------------------------------

VImage BodyCurveEstimator::inq_curve_image(BodyCurve* curve, VTransform2DProj* transform) const
{
    // Column 0 of the image is U = 0 and its right edge U = n; the top edge is the bone and the
    // bottom edge V = distance_range. Failures give an empty image, which callers recognise by its
    // size.
    int w = 0, h = 0;
    if (curve == nullptr || !sizes_ok("inq_curve_image", &w, &h))
        return VImage();
    const ImageData* picture = inq_image_data();
    if (picture == nullptr || !picture->inq_original_image_exists()) {
        VWarn("BodyCurveEstimator::inq_curve_image -- there is no picture to crop\n");
        return VImage();
    }
    const double n = curve->inq_no_splines();
    const VPoint2D bone_start = curve->inq_image_coords(VPoint2D(0.0, 0.0));
    const VPoint2D bone_end = curve->inq_image_coords(VPoint2D(n, 0.0));
    const VPoint2D far_end = curve->inq_image_coords(VPoint2D(n, distance_range));
    const VPoint2D far_start = curve->inq_image_coords(VPoint2D(0.0, distance_range));
    // The corners are unset when the curve's frame cannot be built. They would otherwise pass as
    // four points at (0, 0) and give a meaningless map.
    if (!bone_start.inq_is_set() || !bone_end.inq_is_set() || !far_end.inq_is_set() || !far_start.inq_is_set()) {
        VWarn("BodyCurveEstimator::inq_curve_image -- the curve has no frame on its bone\n");
        return VImage();
    }
    const VQuad strip(bone_start, bone_end, far_end, far_start);
    const VQuad rect(VPoint2D(0.0, 0.0), VPoint2D(w, 0.0), VPoint2D(w, h), VPoint2D(0.0, h));
    // Written only after all the checks above, so an early return leaves the caller's transform
    // untouched. It maps picture coordinates to curve-image coordinates.
    if (transform != nullptr)
        *transform = VTransform2DProj(strip, rect);
    const VRect size(w, h);
    // For a bone running to the right, the left side lies above it in the picture, so the strip's
    // corners wind the opposite way to the rectangle's. Cropping with the far side first restores
    // the winding, and the flip then puts the bone back on row 0. The transform above therefore
    // holds for both sides.
    if (curve->params.left_of_bone) {
        const VImage image = picture->inq_cropped_region(VQuad(far_start, far_end, bone_end, bone_start), size);
        return image.inq_is_empty() ? image : image.inq_flip_y();
    }
    return picture->inq_cropped_region(strip, size);
}

// The indices count within inq_body_models, the model's sets and the set's curves. An index out of
// range or a null entry gives an empty image without a warning, and the transform is not written.
VImage BodyCurveEstimator::inq_contour_image(unsigned int model, unsigned int set, unsigned int curve,
                                             VTransform2DProj* transform) const
{
    const std::vector<BodyModel*> persons = inq_body_models();
    if (model >= persons.size() || persons[model] == nullptr || set >= persons[model]->inq_no_curve_sets())
        return VImage();
    const BodyCurveSet* s = persons[model]->inq_curve_set(set);
    if (s == nullptr || curve >= s->inq_no_curves())
        return VImage();
    return inq_curve_image(s->inq_curve(curve), transform);
}

// --- Costs and one outline ------------------------------------------------------------------

VArray BodyCurveEstimator::interpolate_y_across_domain(const VPoint2DVec& points, const int& from,
                                                       const int& to) const
{
    // Piecewise linear through the points, sampled at the whole columns from .. to - 1, so the end
    // column is excluded. Outside the points the end values continue flat; without points the
    // result is all zeros. The points must be sorted by x.
    if (to <= from)
        return VArray();
    VArray out(1, static_cast<unsigned int>(to - from));
    const unsigned int n = points.inq_no_points();
    for (int x = from; x < to; ++x) {
        double y = 0.0;
        if (n == 1) {
            y = points[0].y;
        } else if (n > 1) {
            if (x <= points[0].x) {
                y = points[0].y;
            } else if (x >= points[n - 1].x) {
                y = points[n - 1].y;
            } else {
                // Finds the first point at or beyond x, so that points k - 1 and k enclose it.
                // Between (10, 2) and (20, 4), x = 15 gives 2 + 2 * 5 / 10 = 3.
                unsigned int k = 1;
                while (k < n - 1 && points[k].x < x)
                    ++k;
                const VPoint2D& a = points[k - 1];
                const VPoint2D& b = points[k];
                const double dx = b.x - a.x;
                y = dx > 0.0 ? a.y + (b.y - a.y) * (x - a.x) / dx : b.y;
            }
        }
        out.inq_data_ptr()[x - from] = y;
    }
    return out;
}

// Dimension k of the marginal belongs to point k of the mean, so the counts must agree. Only the
// diagonal is read: correlations between knots play no part in tracing, and enter later when
// fit_curve_set reconciles the outline. The variances keep the marginal's units.
bool BodyCurveEstimator::knot_variances(const VProbModelMVarGauss& marginal, const VContour& mean,
                                        std::vector<double>* variances) const
{
    const unsigned int n = mean.inq_no_points();
    if (n < 2 || marginal.inq_no_dims() != n || !finite_gauss(marginal)) {
        VWarn("BodyCurveEstimator::calculate_model_unary_cost -- the marginal does not fit the mean contour\n");
        return false;
    }
    const VArray cov = marginal.inq_full_covariance();
    variances->resize(n);
    for (unsigned int k = 0; k < n; ++k)
        (*variances)[k] = cov.inq_new(k, k);
    return true;
}

// Turns the knots' means and variances into one Gaussian per column. Mean rows and variances must
// both be in curve-image rows already.
bool BodyCurveEstimator::prior_columns(const std::vector<double>& variances, const VContour& mean, int w,
                                       std::vector<double>* centre, std::vector<double>* half_precision,
                                       std::vector<double>* log_norm) const
{
    const unsigned int n = mean.inq_no_points();
    if (n < 2 || variances.size() != n) {
        VWarn("BodyCurveEstimator::calculate_model_unary_cost -- the variances do not fit the mean contour\n");
        return false;
    }
    VPoint2DVec deviations;
    for (unsigned int k = 0; k < n; ++k)
        deviations.push_back(VPoint2D(mean.inq_point(k).x, std::sqrt(std::max(variances[k], 0.0))));
    // Standard deviations are interpolated, not variances. Halfway between knots of variance 1 and
    // 9 the deviation is 2 and the variance 4, where interpolating the variances would give 5.
    const VArray s = interpolate_y_across_domain(deviations, 0, w);
    const VCubicSplineCurve2D spline(mean.inq_points(), false);
    centre->resize(static_cast<size_t>(w));
    half_precision->resize(static_cast<size_t>(w));
    log_norm->resize(static_cast<size_t>(w));
    // Columns 0 .. w - 1 are spread evenly over the spline parameter 0 .. n - 1, which presumes
    // evenly spaced knots. With 5 knots and 101 columns, column 50 has parameter 4 * 50 / 100 = 2,
    // the middle knot.
    for (int c = 0; c < w; ++c) {
        (*centre)[c] = spline.inq_y_position(static_cast<double>(n - 1) * c / (w - 1));
        // A deviation of zero would make the density singular; a tenth of a
        // row keeps the cost finite and still pins the column to its mean.
        const double var = std::max(s.inq_data_ptr()[c] * s.inq_data_ptr()[c], 0.01);
        (*half_precision)[c] = 0.5 / var;
        (*log_norm)[c] = 0.5 * std::log(2.0 * M_PI * var);
    }
    return true;
}

// The cost of a cell is the negative log density of its row under its column's Gaussian. With
// variance 4 and a distance of 2 rows it is 0.5 log(8 pi) + 4 / 8, about 2.11. trace_strip
// computes the same expression in its own loop, so a change here has to be repeated there.
// Unusable input gives an empty array.
VArray BodyCurveEstimator::calculate_model_unary_cost(const VProbModelMVarGauss& marginal,
                                                      const VContour& mean) const
{
    int w = 0, h = 0;
    if (!sizes_ok("calculate_model_unary_cost", &w, &h))
        return VArray();
    std::vector<double> variances, centre, half_precision, log_norm;
    if (!knot_variances(marginal, mean, &variances) ||
        !prior_columns(variances, mean, w, &centre, &half_precision, &log_norm))
        return VArray();
    VArray cost(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    double* out = cost.inq_data_ptr();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double d = r - centre[c];
            out[static_cast<size_t>(r) * w + c] = log_norm[c] + d * d * half_precision[c];
        }
    return cost;
}

// Returns the cached model for this size, or builds one. The pointer belongs to the slot and is
// valid until a call with another size replaces it. Null means that no model of this size could be
// set up.
BodyCurveEstimator::StripWork* BodyCurveEstimator::strip_work(int w, int h) const
{
    if (slot.work && slot.work->width == w && slot.work->height == h)
        return slot.work.get();
    // The old model is released before the new one is built, so the two never occupy memory
    // together. If the setup below fails the slot stays empty and the next call tries again.
    slot.work.reset();
    auto work = std::make_unique<StripWork>(w, h);
    // A model whose state count is not the wanted number of rows has not taken the size, and
    // writing h rows of costs into it would overrun its arrays.
    if (work->model.no_states != h || !work->model.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0))
        return nullptr;
    slot.work = std::move(work);
    return slot.work.get();
}

VContour BodyCurveEstimator::extract_contour(const VImage& image, const VContour& mean,
                                             const VProbModelMVarGauss& marginal, const VArray& colour_cost) const
{
    return extract_contour(image, mean, marginal, colour_cost, VPoint2DVec());
}

VContour BodyCurveEstimator::extract_contour(const VImage& image, const VContour& mean,
                                             const VProbModelMVarGauss& marginal, const VArray& colour_cost,
                                             const VPoint2DVec& constraint_points) const
{
    int w = 0, h = 0;
    if (!sizes_ok("extract_contour", &w, &h))
        return VContour(false);
    // trace_strip indexes the costs by w and h without further checks, so the sizes have to match
    // exactly here.
    if (image.inq_no_cols() != static_cast<unsigned int>(w) || image.inq_no_rows() != static_cast<unsigned int>(h) ||
        colour_cost.inq_no_cols() != static_cast<unsigned int>(w) ||
        colour_cost.inq_no_rows() != static_cast<unsigned int>(h)) {
        VWarn("BodyCurveEstimator::extract_contour -- the curve image or the colour cost is not %d x %d\n", w, h);
        return VContour(false);
    }
    std::vector<double> variances;
    if (!knot_variances(marginal, mean, &variances))
        return VContour(false);
    StripWork* work = strip_work(w, h);
    if (work == nullptr)
        return VContour(false);
    // On the calling thread, as in estimate_curve_set.
    const HLXVisionLib::VCallingThreadOnly alone;
    // Here the colour cost is a single strip's array, so its row stride is w; fit_curve_set passes
    // a wider one.
    return trace_strip(work, image, mean, variances, colour_cost.inq_data_ptr(), static_cast<size_t>(w),
                       constraint_points);
}

VContour BodyCurveEstimator::trace_strip(StripWork* work, const VImage& image, const VContour& mean,
                                         const std::vector<double>& point_variances, const double* colour,
                                         size_t colour_stride, const VPoint2DVec& constraint_points) const
{
    // The size comes from the work object, and the image and colour cost must match it. An empty
    // contour means that nothing could be traced.
    const int w = work->width, h = work->height;
    if (!prior_columns(point_variances, mean, w, &work->centre, &work->half_precision, &work->log_norm))
        return VContour(false);
    VContourChainModel& model = work->model;
    // The weighted prior and colour costs summed in one pass into the
    // model's external costs.
    {
        double* e = model.external_costs.inq_data_ptr();
        const double* centre = work->centre.data();
        const double* half_precision = work->half_precision.data();
        const double* log_norm = work->log_norm.data();
        for (int r = 0; r < h; ++r) {
            const double* b = colour + static_cast<size_t>(r) * colour_stride;
            double* row = e + static_cast<size_t>(r) * w;
            for (int c = 0; c < w; ++c) {
                const double d = r - centre[c];
                const double prior = log_norm[c] + d * d * half_precision[c];
                // An assignment, not an addition: it wipes out the previous strip's costs in the
                // shared model.
                row[c] = prior * prior_weight + b[c] * colour_weight;
            }
        }
    }
    // Comes before the constraints are written, so that this early return leaves no fixed costs
    // behind.
    if (!model.initialise_canny_edge_costs(image, edge_parameter, 20.0f, 3))
        return VContour(false);
    double* fixed = model.fixed_costs.inq_data_ptr();
    work->fixed_cells.clear();
    for (unsigned int i = 0; i < constraint_points.inq_no_points(); ++i) {
        // The test below is a negated conjunction, so a NaN coordinate is skipped as well. What
        // passes has a floor inside 0 .. w - 1 and 0 .. h - 1.
        const VPoint2D& p = constraint_points[i];
        // Points on the border of the curve image or outside it do not
        // constrain the chain.
        if (!(p.x > 0.0 && p.x < w && p.y > 0.0 && p.y < h))
            continue;
        // Row-major index: the point (12.7, 5.2) in a strip 100 columns wide gives 5 * 100 + 12 =
        // 512. Two points in one cell merely set it twice.
        const size_t cell = static_cast<size_t>(std::floor(p.y)) * w + static_cast<size_t>(std::floor(p.x));
        fixed[cell] = k_constraint_cost;
        work->fixed_cells.push_back(cell);
    }
    const bool ready = model.set_chain_unary_costs();
    // Cleared before ready is tested, because a failed strip must not leave its constraints in the
    // model for the next one.
    for (size_t cell : work->fixed_cells)
        fixed[cell] = 0.0;
    // Costs that are not finite have been named by the chain model.
    if (!ready)
        return VContour(false);
    // Every column's mean and variance straight from the chain's marginal
    // probabilities: no logarithms and no strip-sized array of them.
    std::vector<double>& means = work->means;
    std::vector<double>& variances = work->variances;
    if (!model.chain.infer_marginal_moments(&means, &variances) || means.size() != static_cast<size_t>(w))
        return VContour(false);
    // Columns whose marginal is too spread out, or not finite, are left out, so the contour may
    // have gaps or be empty. The remaining points come in strictly increasing columns, which
    // match_extracted_points exploits. The mean gives a fractional row.
    VContour out(false);
    for (int c = 0; c < w; ++c)
        if (std::isfinite(variances[c]) && variances[c] < variance_limit)
            out.add_point(VPoint2D(c, means[c]));
    return out;
}

// Returns exactly one point per mean point, in the same order: the nearest traced point, or the
// mean point itself where none is close enough. Nearness is measured along the columns only; the
// row does not matter.
VContour BodyCurveEstimator::match_extracted_points(const VContour& mean, const VContour& extracted,
                                                    std::vector<bool>* observed) const
{
    const unsigned int n = mean.inq_no_points();
    std::vector<bool> seen(n, false);
    VContour taken(false);
    // fit_curve_set puts the last knot on the right edge of the image, one past the last column.
    // In an image 100 wide, the knot at x = 100 is looked up at column 99.
    const double last_column = curve_image_width - 1.0;
    const unsigned int count = extracted.inq_no_points();
    // The traced outline comes in strictly increasing columns: the nearest
    // point is then one of the two about the column, found by bisection.
    bool increasing = true;
    for (unsigned int i = 1; i < count && increasing; ++i)
        increasing = extracted.inq_point(i - 1).x < extracted.inq_point(i).x;
    for (unsigned int j = 0; j < n; ++j) {
        const VPoint2D& m = mean.inq_point(j);
        double xc = m.x < curve_image_width ? m.x : last_column;
        xc = std::max(xc, 0.0);
        int best = -1;
        double best_distance = 0.0;
        unsigned int first = 0, last = count;
        if (increasing && count > 2) {
            // Finds the first point at or beyond xc. With columns 10, 11, 15 and xc = 13, lo ends
            // at 2 and the candidates are points 1 and 2. If all points lie before xc, lo equals
            // count and only the last point is left to test.
            unsigned int lo = 0, hi = count;
            while (lo < hi) {
                const unsigned int mid = lo + (hi - lo) / 2;
                if (extracted.inq_point(mid).x < xc)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            first = lo > 0 ? lo - 1 : 0;
            last = std::min(lo + 1, count);
        }
        for (unsigned int i = first; i < last; ++i) {
            const double d = std::fabs(extracted.inq_point(i).x - xc);
            // The strict comparison gives a tie to the earlier point: 11 and 15 are both 2 away
            // from 13, and 11 is taken.
            if (best < 0 || d < best_distance) {
                best = static_cast<int>(i);
                best_distance = d;
            }
        }
        if (best >= 0 && best_distance < k_match_distance) {
            // The traced point's own column is kept, so the knot may shift along the bone by less
            // than k_match_distance columns. Neighbouring knots that are close together can take
            // the same point.
            taken.add_point(extracted.inq_point(static_cast<unsigned int>(best)));
            seen[j] = true;
        } else {
            taken.add_point(m);
        }
    }
    if (observed != nullptr)
        *observed = seen;
    return taken;
}

// --- Curve sets ---------------------------------------------------------------------------------

bool BodyCurveEstimator::estimate_curve_set(BodyCurveSet* set) const
{
    // The strips are small: a thread pool would cost more in waking its
    // workers (milliseconds on a busy machine) than its loops save, so the
    // fit's OpenMP and OpenCV loops run on the calling thread. The choice is
    // this thread's alone: other threads' loops keep their teams meanwhile.
    const HLXVisionLib::VCallingThreadOnly alone;
    // The guard above is a named object, so it lasts until the whole fit has returned.
    return fit_curve_set(set);
}

// Builds the strips of all usable curves, traces them one by one, then reconciles their knots
// jointly, so that a clearly seen curve can inform a poorly seen one. No spline is replaced until
// all checks have passed: on false the shapes are as before, though the curves' validity may have
// been updated.
bool BodyCurveEstimator::fit_curve_set(BodyCurveSet* set) const
{
    int w = 0, h = 0;
    if (set == nullptr || !sizes_ok("estimate_curve_set", &w, &h))
        return false;
    BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
    const unsigned int total = static_cast<unsigned int>(set->inq_no_spline_positions());
    VProbModelMVarGauss g = positioner->inq_gaussian();
    // The two Gaussians have different roles. The current one gives the mean outline and the
    // variances for tracing; the original one is the prior for reconciling the traced rows.
    const VProbModelMVarGauss original = positioner->inq_original_gaussian();
    if (total == 0 || g.inq_no_dims() != total || original.inq_no_dims() != total || !finite_gauss(g) ||
        !finite_gauss(original)) {
        VWarn("BodyCurveEstimator::estimate_curve_set -- the positioner's Gaussians do not cover the set's "
              "%u spline positions\n",
              total);
        return false;
    }
    // The knots' means and variances in curve-image rows: the strips need
    // nothing else of the current Gaussian.
    const double k = curve_image_height / distance_range;
    const VArray g_mean = g.inq_mean() * k;
    // Stays in squared V units, unlike g_mean; the factor k * k is applied where the diagonal is
    // read.
    const VArray g_cov = g.inq_full_covariance();

    // The strips' pictures and mean outlines are kept in the lists the
    // colour model takes.
    struct Strip {
        BodyCurve* curve;
        VTransform2DProj transform;
        std::vector<double> variances;
        VPoint2DVec constraints;
    };
    // strips, images and means run in parallel: index r is the same curve in all three, and also
    // the strip's place in the colour cost.
    std::vector<Strip> strips;
    std::vector<VImage> images;
    std::vector<VContour> means;
    VArray used = VArray::zeros_array(total, 1);
    // The position of the current curve's first knot in the set-wide vectors, in which a curve
    // with n segments takes n + 1 places.
    int l = 0;
    bool folded_warned = false;
    for (BodyCurve* curve : set->inq_curves()) {
        const int n = curve->inq_no_splines();
        // Refreshed first because validity depends on the bones' present pose, and the decision
        // below relies on it.
        curve->update_curve_validity();
        // A folded strip has no curve image: the curve keeps its shape and
        // takes no part, as an invalid one.
        const bool folded = curve->curve_valid && !strip_is_convex(curve, distance_range);
        if (folded && !folded_warned) {
            VWarn("BodyCurveEstimator::estimate_curve_set -- the strip beside the bone of curve %d is folded over "
                  "itself; that curve keeps its shape\n",
                  curve->inq_curve_index_in_set());
            folded_warned = true;
        }
        if (curve->curve_valid && !folded) {
            Strip s{curve, VTransform2DProj(), std::vector<double>(), VPoint2DVec()};
            VImage image = inq_curve_image(curve, &s.transform);
            if (image.inq_no_cols() != static_cast<unsigned int>(w) ||
                image.inq_no_rows() != static_cast<unsigned int>(h)) {
                VWarn("BodyCurveEstimator::estimate_curve_set -- no curve image for curve %d; the set is left "
                      "as it was\n",
                      curve->inq_curve_index_in_set());
                return false;
            }
            // Constraints are stored in picture pixels, whereas trace_strip expects them in
            // curve-image columns and rows.
            for (unsigned int i = 0; i < curve->constrained_points.inq_no_points(); ++i)
                s.constraints.push_back(s.transform.apply(curve->constrained_points[i]));
            VContour mean(false);
            for (int j = 0; j <= n; ++j) {
                // Knot j sits at column w j / n: with 100 columns and 4 segments the knots are at
                // 0, 25, 50, 75 and 100.
                mean.add_point(VPoint2D(static_cast<double>(w) * j / n, g_mean.inq_data_ptr()[l + j]));
                s.variances.push_back(k * k * g_cov.inq_new(l + j, l + j));
            }
            mark_positions(&used, l, n + 1);
            strips.push_back(std::move(s));
            images.push_back(std::move(image));
            means.push_back(std::move(mean));
        }
        // Advances for skipped curves too; otherwise the following curves would read their
        // neighbours' means and variances.
        l += n + 1;
    }
    // A set without a valid curve keeps its shape: there is no strip to build
    // a colour model over and nothing to reconcile.
    if (strips.empty())
        return false;

    // The model's cost as built: no region model is fitted before it is
    // asked, so the cost is zero everywhere. Fitted models would give zero
    // as well, the gradient magnitude of their log-likelihood ratio being the
    // zero image.
    VContourColorModelGlobal colours(images, means, 5.0, HLXVisionLib::V_COLOR_CONVERT_RGB2LAB);
    VArray colour_cost = colours.inq_cost_function(0, 1, true);
    const unsigned int all_columns = static_cast<unsigned int>(w) * static_cast<unsigned int>(strips.size());
    if (colour_cost.inq_no_rows() != static_cast<unsigned int>(h) || colour_cost.inq_no_cols() != all_columns) {
        VWarn("BodyCurveEstimator::estimate_curve_set -- the colour cost is not %d x %u; no colour term\n", h,
              all_columns);
        // Zeros of the expected shape keep the indexing below valid, and tracing goes on with the
        // prior and edge costs.
        colour_cost = VArray::zeros_array(static_cast<unsigned int>(h), all_columns);
    }

    // Each strip traced over its own columns of the colour cost, read in
    // place.
    StripWork* work = strip_work(w, h);
    std::vector<VContour> taken;
    std::vector<bool> missing;
    for (size_t r = 0; r < strips.size(); ++r) {
        const Strip& s = strips[r];
        // The strips lie side by side in one wide array, so a strip begins at column r w and its
        // rows are all_columns apart. With 3 strips of 100 columns, row 2, column 5 of strip 1 is
        // element 2 * 300 + 100 + 5 = 705.
        const double* cost = colour_cost.inq_data_ptr() + r * static_cast<size_t>(w);
        // Without a chain model the outline is empty, which makes match_extracted_points return
        // the mean points, all marked as missing.
        const VContour extracted = work == nullptr ? VContour(false)
                                                   : trace_strip(work, images[r], means[r], s.variances, cost,
                                                                 all_columns, s.constraints);
        std::vector<bool> observed;
        taken.push_back(match_extracted_points(means[r], extracted, &observed));
        for (bool o : observed)
            missing.push_back(!o);
    }

    const unsigned int m = static_cast<unsigned int>(missing.size());
    VArray observation(m, 1), missing_mask(m, 1);
    size_t no_missing = 0;
    {
        unsigned int i = 0;
        for (const VContour& t : taken)
            for (unsigned int j = 0; j < t.inq_no_points(); ++j, ++i) {
                // The entries run strip by strip and knot by knot, the order in which the curves
                // were marked in used, so entry i belongs to dimension i of the prior below. A
                // missing entry holds the current mean's row.
                observation.inq_data_ptr()[i] = t.inq_point(j).y;
                missing_mask.inq_data_ptr()[i] = missing[i] ? 1.0 : 0.0;
                no_missing += missing[i] ? 1 : 0;
            }
    }

    // With every curve valid the marginal is the whole prior.
    VProbModelMVarGauss p = used.inq_min_val() > 0.0 ? original : original.inq_marginal_distribution(used);
    // A marginal of another size would pair outline points with the wrong dimensions.
    if (p.inq_no_dims() != m) {
        VWarn("BodyCurveEstimator::estimate_curve_set -- the prior does not fit the %u outline points\n", m);
        return false;
    }
    {
        // Into curve-image rows and regularised, the Gaussian built once.
        VArray cov = p.inq_full_covariance() * (k * k);
        // The term added to the diagonal is proportional to the mean variance, so its relative
        // strength does not depend on the image height or the distance range.
        double mean_variance = 0.0;
        for (unsigned int i = 0; i < m; ++i)
            mean_variance += cov.inq_new(i, i);
        mean_variance /= m;
        for (unsigned int i = 0; i < m; ++i)
            cov.inq_data_ptr(i, i)[0] += covariance_regulariser * mean_variance;
        p = VProbModelMVarGauss(p.inq_mean() * k, cov);
    }
    // Three cases by the number of missing points. With m = 20 the limit is 18: 19 or more missing
    // points give the prior mean, 1 to 18 are predicted from the observed ones, and with none
    // missing the traced rows stand as they are.
    VArray values;
    if (static_cast<double>(no_missing) > k_missing_fraction * m)
        values = p.inq_mean();
    else if (no_missing > 0)
        values = p.predict_missing(observation, missing_mask);
    else
        values = observation;
    if (values.inq_no_rows() != m || !values.inq_is_finite()) {
        VWarn("BodyCurveEstimator::estimate_curve_set -- the reconciled outline is unusable; the prior mean is "
              "used\n");
        values = p.inq_mean();
    }
    // Also moves observed points when a number of components is set, since the whole outline is
    // brought into the space of the leading components. values and p are both in curve-image rows
    // here.
    values = project_points(values, p, no_principal_components);

    // Runs on across the strips and is not reset per strip, matching the order in which
    // observation was filled.
    unsigned int i = 0;
    for (size_t r = 0; r < strips.size(); ++r) {
        // Takes curve-image points back to the picture. The column is that of the matched point;
        // only the row is replaced by its reconciled value.
        const VTransform2DProj back = strips[r].transform.inq_inverse();
        VPoint2DVec points;
        for (unsigned int j = 0; j < taken[r].inq_no_points(); ++j, ++i)
            points.push_back(back.apply(VPoint2D(taken[r].inq_point(j).x, values.inq_data_ptr()[i])));
        // The strip has n + 1 taken points, so the new spline keeps the curve's n segments.
        strips[r].curve->spline = VCubicSplineCurve2D(points, false);
    }

    // Runs only after all the splines have been replaced, so the set and its positioner see the
    // finished outline and never a mixture of old and new curves.
    set->update_curves_from_splines();
    positioner->update_curve_set();
    set->update_curves_from_splines();
    return true;
}

void BodyCurveEstimator::estimate_all_curves(bool all) const
{
    for (BodyModel* model : inq_body_models()) {
        if (model == nullptr)
            continue;
        if (!all && model->inq_no_curve_sets() > 0)
            continue;
        // The result is ignored on purpose of the loop: a set that cannot be fitted does not keep
        // the remaining sets from being tried.
        for (BodyCurveSet* set : model->inq_curve_sets())
            estimate_curve_set(set);
    }
}

}  // namespace BodySculpting

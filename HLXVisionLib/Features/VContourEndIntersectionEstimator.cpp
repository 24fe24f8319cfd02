/*
 * Finds where the contours of a bundle join by cutting a window around one end, building one chain
 * model with edge, pairwise and corner costs, and running it per contour with that contour's known
 * points as an extra cost. The summed log marginals pick a cell, which is mapped back to frame
 * coordinates. The row range has to be known first, since it fixes the window's height, its shift
 * and the rows of the known points. An estimate only reads the settings and distributions. Once a
 * corner estimate has been read, a failed check hands that estimate back as the result.
 */
#include "HLXVisionLib/Features/VContourEndIntersectionEstimator.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/V1DSignalProcessing.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// Coordinates beyond this are no window position.
constexpr double s_max_coordinate = 1.0e8;

// NaN and infinities fail here as well as large values. Below 1e8 a coordinate also fits an int
// with room for the margins and offsets added later, so the casts to int further down stay
// defined.
bool usable(double v)
{
    return std::isfinite(v) && std::fabs(v) < s_max_coordinate;
}

template <class T>
void copy_into(std::unique_ptr<T>& target, const T& source)
{
    // Assigning to an existing object keeps its address, so a pointer handed out earlier by an
    // inq_ method still points at the current distribution.
    if (target)
        *target = source;
    else
        target = std::make_unique<T>(source);
}

// A null source gives null, so a copied estimator lacks the same distributions as its source.
template <class T>
std::unique_ptr<T> clone_of(const std::unique_ptr<T>& source)
{
    return source ? std::make_unique<T>(*source) : nullptr;
}

// Each column of a log array shifted by its log-sum-exp; a column without
// any finite value is left as it is.
VArray normalised_columns(const VArray& logs)
{
    VArray out(logs);
    const int rows = static_cast<int>(logs.inq_no_rows()), cols = static_cast<int>(logs.inq_no_cols());
    // The data lies row by row: row r, column c is at r * cols + c.
    double* p = out.inq_data_ptr();
    for (int c = 0; c < cols; ++c) {
        double top = -std::numeric_limits<double>::infinity();
        for (int r = 0; r < rows; ++r)
            top = std::max(top, p[static_cast<size_t>(r) * cols + c]);
        if (!std::isfinite(top))
            continue;
        // Subtracting the column's largest value first keeps exp from underflowing. For a column
        // of -1000 and -1000, exp alone would give 0 and a log of minus infinity; here total is 2,
        // shift is about -999.307 and both entries become -0.693, a probability of 0.5.
        double total = 0.0;
        for (int r = 0; r < rows; ++r)
            total += std::exp(p[static_cast<size_t>(r) * cols + c] - top);
        const double shift = top + std::log(total);
        for (int r = 0; r < rows; ++r)
            p[static_cast<size_t>(r) * cols + c] -= shift;
    }
    return out;
}

}  // namespace

VContourEndIntersectionEstimator::VContourEndIntersectionEstimator() = default;

// Clones the distributions, since unique_ptr members cannot be copied; the two estimators can then
// be changed independently.
VContourEndIntersectionEstimator::VContourEndIntersectionEstimator(const VContourEndIntersectionEstimator& o)
    : crop_width(o.crop_width),
      row_margin(o.row_margin),
      lambda_pairwise(o.lambda_pairwise),
      contour_lambda(o.contour_lambda),
      edge_lambda(o.edge_lambda),
      model_lambda(o.model_lambda),
      canny_threshold(o.canny_threshold),
      variance_threshold(o.variance_threshold),
      use_maximum(o.use_maximum),
      left_gaussian(clone_of(o.left_gaussian)),
      right_gaussian(clone_of(o.right_gaussian)),
      left_mixture(clone_of(o.left_mixture)),
      right_mixture(clone_of(o.right_mixture))
{
}

VContourEndIntersectionEstimator& VContourEndIntersectionEstimator::operator=(
    const VContourEndIntersectionEstimator& o)
{
    if (this == &o)
        return *this;
    crop_width = o.crop_width;
    row_margin = o.row_margin;
    lambda_pairwise = o.lambda_pairwise;
    contour_lambda = o.contour_lambda;
    edge_lambda = o.edge_lambda;
    model_lambda = o.model_lambda;
    canny_threshold = o.canny_threshold;
    variance_threshold = o.variance_threshold;
    use_maximum = o.use_maximum;
    // An empty pointer in the source is skipped, so assignment differs from copy construction: a
    // target with a mixture keeps it when the source has only Gaussians, and estimate_endpoint
    // goes on preferring that mixture.
    if (o.left_gaussian)
        copy_into(left_gaussian, *o.left_gaussian);
    if (o.right_gaussian)
        copy_into(right_gaussian, *o.right_gaussian);
    if (o.left_mixture)
        copy_into(left_mixture, *o.left_mixture);
    if (o.right_mixture)
        copy_into(right_mixture, *o.right_mixture);
    return *this;
}

VContourEndIntersectionEstimator::~VContourEndIntersectionEstimator() = default;

// Stored mixtures stay in place, and estimate_endpoint uses a mixture before a Gaussian, so these
// take effect for an end only while it has no mixture.
void VContourEndIntersectionEstimator::set_endpoints_gaussian_error_distributions(const VProbModelMVarGauss& left,
                                                                                  const VProbModelMVarGauss& right)
{
    copy_into(left_gaussian, left);
    copy_into(right_gaussian, right);
}

void VContourEndIntersectionEstimator::set_endpoints_gmm_error_distributions(const VProbModelMixGauss& left,
                                                                             const VProbModelMixGauss& right)
{
    copy_into(left_mixture, left);
    copy_into(right_mixture, right);
}

// Of the estimator's settings only lambda_pairwise enters here. A null model is passed over
// without a warning.
void VContourEndIntersectionEstimator::set_pairwise_properties(VContourChainModel* model) const
{
    if (!model)
        return;
    model->set_contour_pairwise_costs(0.8000305466385385, 0.8000305466385385, 2.3000305466385385,
                                      6.8000305466385385, 10.0, lambda_pairwise);
    model->chain.max_state_change = 4;
}

bool VContourEndIntersectionEstimator::calculate_min_max_row(const VContourVec& contours, bool left, int& min_row,
                                                             int& max_row) const
{
    // Half the window lies on the contours' side of the end, so this many points are needed per
    // contour: 20 for a width of 40.
    const unsigned int half = static_cast<unsigned int>(crop_width / 2);
    if (contours.inq_size() == 0 || half == 0) {
        VWarn("VContourEndIntersectionEstimator::calculate_min_max_row -- there is no contour\n");
        return false;
    }
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const VContour& c : contours) {
        const unsigned int n = c.inq_no_points();
        if (n < half) {
            VWarn("VContourEndIntersectionEstimator::calculate_min_max_row -- a contour has %u points, fewer than "
                  "the %u the window needs\n",
                  n, half);
            return false;
        }
        for (unsigned int j = 0; j < half; ++j) {
            // Points are counted inwards from the end: with 100 points and half = 20 the left end
            // reads 0 to 19, the right end 99 down to 80.
            const double y = c.inq_point(left ? j : n - 1 - j).y;
            if (!usable(y)) {
                VWarn("VContourEndIntersectionEstimator::calculate_min_max_row -- a contour point is not finite\n");
                return false;
            }
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    // The outputs are written only here, after the whole check. The casts cut towards zero: y from
    // 57.8 to 63.2 with a margin of 10 gives 47 and 73. The caller takes the difference, 26, as
    // the height, so max_row itself lies just outside the window.
    min_row = static_cast<int>(lo) - row_margin;
    max_row = static_cast<int>(hi) + row_margin;
    return true;
}

VPoint2D VContourEndIntersectionEstimator::estimate_endpoint(const VContourVec& contours, const VImage& image,
                                                             const VTransform2DAff& to_frame,
                                                             const VPoint2DVec& corners, bool left) const
{
    const unsigned int end = left ? 0u : 1u;
    if (corners.inq_no_points() <= end) {
        VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- two corner estimates are needed\n");
        return VPoint2D();
    }
    const VPoint2D guess(corners[end].x, corners[end].y);
    if (!usable(guess.x) || !usable(guess.y)) {
        VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- the corner estimate is not finite\n");
        return guess;
    }
    if (image.inq_is_empty()) {
        VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- the image is empty\n");
        return guess;
    }
    const int W = crop_width;
    const int half = W / 2;
    int min_row = 0, max_row = 0;
    // Success also means that there is at least one contour with points, so max_x_value below is
    // finite when it is cast to int.
    if (!calculate_min_max_row(contours, left, min_row, max_row))
        return guess;
    // The right end is taken to be at the largest whole x of the bundle. For the left end the scan
    // serves only as a check that the x values are usable.
    double max_x_value = -std::numeric_limits<double>::infinity();
    for (const VContour& c : contours)
        for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
            const double x = c.inq_point(i).x;
            if (!usable(x)) {
                VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- a contour point is not finite\n");
                return guess;
            }
            max_x_value = std::max(max_x_value, std::trunc(x));
        }
    const int max_x = static_cast<int>(max_x_value);
    const int H = max_row - min_row;
    // The product is formed in long long because rows times W can pass the int range before it is
    // compared with the limit.
    if (H <= 0 || static_cast<long long>(H) * W > VContourChainModel::s_max_cells) {
        VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- the search window has %d rows\n", H);
        return guess;
    }

    // The window: the frame shifted so that the end sits at column half.
    const VTransform2DAff shift(1.0, 0.0, 0.0, 1.0, left ? half : half - max_x, -min_row);
    // to_frame is applied first, then the shift. With half = 20, frame x = 0 goes to column 20 for
    // the left end; for the right end with max_x = 300 the shift is -280, so x = 300 goes to
    // column 20.
    const VTransform2DAff window = shift * to_frame;
    const VImage strip = window.apply_to_image(image, VRect::image_rect(W, H));
    if (strip.inq_no_rows() != static_cast<unsigned int>(H) || strip.inq_no_cols() != static_cast<unsigned int>(W)) {
        VWarn("VContourEndIntersectionEstimator::estimate_endpoint -- the window could not be cut out\n");
        return guess;
    }

    // Edge and corner costs are set once and serve the whole bundle; the loop over the contours
    // replaces only external_costs.
    VContourChainModel model(W, H);
    set_pairwise_properties(&model);
    if (!model.initialise_canny_edge_costs(strip, edge_lambda, static_cast<float>(canny_threshold), 3))
        return guess;

    // The corner prior in window coordinates and its model.
    const VPoint2D p(left ? half + guess.x : half + guess.x - max_x, guess.y - min_row);
    const VProbModelMixGauss* mixture = left ? left_mixture.get() : right_mixture.get();
    const VProbModelMVarGauss* gaussian = left ? left_gaussian.get() : right_gaussian.get();
    // The mixture wins where both kinds are stored; with neither, the chain runs without a corner
    // prior.
    if (mixture) {
        // The mixture describes offsets from the corner, so a copy is moved to the corner's window
        // position. Moving the stored one would add up the shifts from call to call.
        VProbModelMixGauss moved(*mixture);
        VArray offset(2, 1);
        offset.inq_data_ptr()[0] = p.x;
        offset.inq_data_ptr()[1] = p.y;
        if (moved.inq_no_dims() == 2)
            moved.add_mean_offset(offset);
        model.initialise_model_feature_costs(moved, model_lambda, -100.0);
    } else if (gaussian) {
        model.initialise_model_feature_costs(VContour(std::vector<VPoint2D>{p}, false), *gaussian, model_lambda,
                                             -100.0);
    }

    // Every contour traced into the window with its known part attracting.
    VArray sum = VArray::zeros_array(H, W);
    for (const VContour& c : contours) {
        const unsigned int n = c.inq_no_points();
        // A fresh array per contour, so that no attraction of the previous contour is left over.
        VArray known = VArray::zeros_array(H, W);
        for (int j = 0; j < half; ++j) {
            const VPoint2D& q = c.inq_point(left ? j : n - 1 - j);
            // The column follows from the point's index, not from its x. With half = 20 the left
            // end fills columns 20 to 39 and the right end 19 down to 0; the rest of the window
            // stays 0, and there the other costs alone lead the chain.
            const int col = left ? half + j : half - 1 - j;
            const int r = static_cast<int>(q.y) - min_row;
            // With a margin of 0 the point with the largest y can have r == H, which would be
            // written past the last row.
            if (r >= 0 && r < H)
                *known.inq_data_ptr(r, col) = contour_lambda;
        }
        model.external_costs = known;
        const VArray marginal = model.estimate_contour_marginal();
        if (marginal.inq_no_rows() != static_cast<unsigned int>(H) ||
            marginal.inq_no_cols() != static_cast<unsigned int>(W))
            return guess;
        // Adding logs multiplies probabilities, so a cell scores high only when it is plausible
        // for the whole bundle.
        sum += marginal;
    }

    int u = 0;
    double v = 0.0;
    const double* s = sum.inq_data_ptr();
    if (use_maximum) {
        size_t best = 0;
        // The strict comparison keeps the first of equal cells, so ties go to the smaller row,
        // then the smaller column. With W = 40, best = 530 is column 10, row 13.
        for (size_t i = 1; i < static_cast<size_t>(H) * W; ++i)
            if (s[i] > s[best])
                best = i;
        u = static_cast<int>(best % W);
        v = static_cast<double>(best / W);
    } else {
        // The summed log marginals of several contours are no log
        // distribution: each column is normalised first, so that its mean
        // is a row of the window and its variance a spread in rows.
        VArray variance;
        const VArray mean =
            VContourChainModel::extract_contour_mean_variance_from_marginal(normalised_columns(sum), &variance);
        if (mean.inq_no_elements() != static_cast<unsigned int>(W))
            return guess;
        VArray g = V1DSignalProcessing::calculate_first_derivative(variance, 1.0, 4);
        double total = 0.0;
        for (int c = 0; c < W; ++c) {
            double& gc = g.inq_data_ptr()[c];
            // The negated test also catches a NaN variance. A slope of 0 takes the column out of
            // the search for a fall.
            if (!(variance.inq_data_ptr()[c] < variance_threshold))
                gc = 0.0;
            total += gc;
        }
        // When no column is below the threshold, total is 0 and the corner estimate, in window
        // coordinates, is used instead. Otherwise the smallest slope wins, where the variance
        // falls fastest from left to right.
        if (total != 0.0) {
            for (int c = 1; c < W; ++c)
                if (g.inq_data_ptr()[c] < g.inq_data_ptr()[u])
                    u = c;
            v = mean.inq_data_ptr()[u];
        } else {
            u = static_cast<int>(p.x);
            v = p.y;
        }
    }
    // Undoes the window shift. With half = 20 and min_row = 47, the left cell u = 22, v = 13
    // becomes (2, 60); on the right with max_x = 300 the same cell becomes (302, 60). The result
    // lies on whole coordinates.
    return VPoint2D((left ? 0 : max_x) + u - half, min_row + static_cast<int>(v), true);
}

VPoint2DVec VContourEndIntersectionEstimator::estimate_end_intersection_points(const VContourVec& contours,
                                                                               const VImage& image,
                                                                               const VTransform2DAff& to_frame,
                                                                               const VPoint2DVec& corners) const
{
    if (corners.inq_no_points() < 2) {
        VWarn("VContourEndIntersectionEstimator::estimate_end_intersection_points -- two corner estimates are "
              "needed\n");
        return VPoint2DVec(VPoint2D(0.0, 0.0, false), VPoint2D(0.0, 0.0, false));
    }
    // Each iteration writes its own element, and estimate_endpoint builds its model and arrays
    // locally, so the two ends need no locking. Without OpenMP they run one after the other.
    VPoint2D ends[2];
#pragma omp parallel for schedule(static)
    for (int k = 0; k < 2; ++k)
        ends[k] = estimate_endpoint(contours, image, to_frame, corners, k == 0);
    return VPoint2DVec(ends[0], ends[1]);
}

}  // namespace HLXVisionLib

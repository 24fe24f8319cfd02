/*
 * Builds the costs of a strip with one row per state and one column per node, and has a chain find
 * the states of the nodes. Initialisers turn mixtures, contours, distance maps or strip images
 * into the prior, feature or edge cost array, replacing it once their checks have passed. The
 * pairwise setters store the unweighted costs and hand weighted ones to the chain. Estimation goes
 * through prepare_unary, which checks the arrays, sums them and writes the sums transposed into
 * the chain's table before the chain is run. Costs and weights must therefore be set before an
 * estimate; later changes show in the next one.
 */
#include "HLXVisionLib/Features/VContourChainModel.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HLXVisionLib {

namespace {

bool all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

bool finite_values(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A bound truncated toward zero as an int, kept far inside int range so that
// huge or infinite means cannot overflow the conversion.
int truncated(double v)
{
    return static_cast<int>(std::max(-1.0e9, std::min(1.0e9, v)));
}

// The truncated box mean +- 2 variance along one axis, clamped to
// [0, size - 1]; false when it is empty or the values are not numbers.
bool axis_range(double mean, double variance, int size, int* lo, int* hi)
{
    // The test on variance is negated so that NaN fails too. Mean 10, variance 1.5 and size 12
    // give 7 and 13, the latter clamped to 11.
    if (!std::isfinite(mean) || !(variance >= 0) || size <= 0)
        return false;
    *lo = std::max(truncated(mean - 2.0 * variance), 0);
    *hi = std::min(truncated(mean + 2.0 * variance), size - 1);
    return *lo <= *hi;
}

// A true 2-D convolution of one plane with a 3 x 3 kernel (given row by
// row, rotated by 180 degrees when applied), zero padding: terms outside
// the plane are left out and nothing is renormalised. OpenCV's filter2D
// correlates, so it is given the rotated kernel.
void convolve_3x3(const double* in, double* out, int rows, int cols, const double kernel[9])
{
    double rotated[9];
    for (int i = 0; i < 9; ++i)
        rotated[i] = kernel[8 - i];
    const cv::Mat k(3, 3, CV_64F, rotated);
    const cv::Mat src(rows, cols, CV_64F, const_cast<double*>(in));
    cv::Mat dst(rows, cols, CV_64F, out);
    cv::filter2D(src, dst, CV_64F, k, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
}

// The grey weights of the vision arrays times every byte value.
struct GreyWeights {
    double r[256];
    double g[256];
    double b[256];
};

const GreyWeights& grey_weights()
{
    static const GreyWeights weights = [] {
        GreyWeights w{};
        for (int v = 0; v < 256; ++v) {
            w.r[v] = 0.2989 * v;
            w.g[v] = 0.587 * v;
            w.b[v] = 0.114 * v;
        }
        return w;
    }();
    return weights;
}

const double kBlur3x3[9] = {1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9};
const double kSobelX3x3[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
// Applied by convolve_3x3 as a true convolution, this gives the weighted row below minus the
// weighted row above, so it is positive where values rise downwards.
const double kSobelY3x3[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};

}  // namespace

VContourChainModel::VContourChainModel(const int& nodes, const int& states) : chain(0u, 0u)
{
    pairwise_parameters = VArray(1, 3);
    pairwise_parameters.inq_data_ptr()[1] = 1.0;
    pairwise_parameters.inq_data_ptr()[2] = 1.0;
    // The product is taken in long long, since 100000 nodes times 100000 states would overflow an
    // int. A refused size returns before the chain and the cost arrays are sized.
    if (nodes < 1 || states < 1 || static_cast<long long>(nodes) * states > s_max_cells) {
        VWarn("VContourChainModel::VContourChainModel -- a strip of %d nodes and %d states cannot be searched\n",
              nodes, states);
        chain.max_state_change = 2;
        return;
    }
    if (states == 1)
        VWarn("VContourChainModel::VContourChainModel -- the strip has one state: every node takes state 0\n");
    no_nodes = nodes;
    no_states = states;
    chain = VInferChain(static_cast<unsigned int>(nodes), static_cast<unsigned int>(states));
    // Set after the assignment, which replaces the whole chain object and with it this limit.
    chain.max_state_change = 2;
    prior_costs = VArray(states, nodes);
    external_costs = VArray(states, nodes);
    feature_costs = VArray(states, nodes);
    edge_costs = VArray(states, nodes);
    fixed_costs = VArray(states, nodes);
}

// Shared shape check: rows are states and columns are nodes. The test on no_states makes it fail
// for a model without cells, where a 0 x 0 array would otherwise match.
bool VContourChainModel::strip_sized(const VArray& a, const char* who, const char* what) const
{
    if (a.inq_no_rows() == static_cast<unsigned int>(no_states) &&
        a.inq_no_cols() == static_cast<unsigned int>(no_nodes) && a.inq_no_dims() <= 2 && no_states > 0)
        return true;
    VWarn("VContourChainModel::%s -- the %s must have %d rows and %d columns\n", who, what, no_states, no_nodes);
    return false;
}

// --- Pairwise costs ------------------------------------------------------------------

bool VContourChainModel::set_contour_pairwise_costs(const VArray& kernels, const double& far, const double& lambda)
{
    // An edge joins two neighbouring nodes, so n nodes need n - 1 kernel rows; the test on
    // no_nodes keeps the subtraction from going negative. A kernel array without columns fails the
    // odd test too, as 0 % 2 is 0.
    const unsigned int edges = no_nodes > 0 ? static_cast<unsigned int>(no_nodes - 1) : 0;
    if (no_nodes < 1 || kernels.inq_no_dims() > 2 || kernels.inq_no_rows() != edges || kernels.inq_no_cols() % 2 != 1) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the kernels must have one row per edge (%u) and an "
              "odd number of columns\n",
              edges);
        return false;
    }
    if (!all_finite(kernels) || !finite_values({far, lambda})) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the kernels, far cost and weight must be finite\n");
        return false;
    }
    // Kept without the weight, so that a later weight replaces the old one instead of multiplying
    // it: a cost of 2 under weight 3 and then 0.5 reaches the chain as 6 and then 1.
    pairwise_parameters = kernels;
    far_cost = far;
    lambda_pairwise = lambda;
    chain.set_pairwise_costs(kernels * lambda, far_cost * lambda);
    return true;
}

bool VContourChainModel::set_contour_pairwise_costs(double c0, const double& c1, const double& c2, const double& far,
                                                    const double& lambda)
{
    if (!finite_values({c0, c1, c2, far, lambda})) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the costs and weight must be finite\n");
        return false;
    }
    if (no_nodes < 1) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the model has no nodes\n");
        return false;
    }
    const double values[3] = {c0, c1, c2};
    pairwise_parameters = VArray(values, 1, 3);
    far_cost = far;
    lambda_pairwise = lambda;
    chain.set_pairwise_costs(c0 * lambda, c1 * lambda, c2 * lambda, far_cost * lambda);
    return true;
}

bool VContourChainModel::set_contour_pairwise_costs(double c0, const double& c1, const double& c2, const double& c3,
                                                    const double& far, const double& lambda)
{
    if (!finite_values({c0, c1, c2, c3, far, lambda})) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the costs and weight must be finite\n");
        return false;
    }
    if (no_nodes < 1) {
        VWarn("VContourChainModel::set_contour_pairwise_costs -- the model has no nodes\n");
        return false;
    }
    const double values[4] = {c0, c1, c2, c3};
    pairwise_parameters = VArray(values, 1, 4);
    far_cost = far;
    lambda_pairwise = lambda;
    chain.set_pairwise_costs(c0 * lambda, c1 * lambda, c2 * lambda, c3 * lambda, far_cost * lambda);
    return true;
}

// Stores the weight, then goes back through a pairwise setter with the stored parameters so that
// the chain's weighted costs are rebuilt. Without stored parameters the weight alone changes.
bool VContourChainModel::set_lambda_pairwise(const double& lambda)
{
    if (!std::isfinite(lambda)) {
        VWarn("VContourChainModel::set_lambda_pairwise -- the weight must be finite\n");
        return false;
    }
    lambda_pairwise = lambda;
    if (pairwise_parameters.inq_is_empty())
        return true;
    // Copies: the forms below replace pairwise_parameters.
    const VArray p(pairwise_parameters);
    const double far = far_cost;
    const double* v = p.inq_data_ptr();
    if (p.inq_no_elements() == 4)
        return set_contour_pairwise_costs(v[0], v[1], v[2], v[3], far, lambda);
    if (p.inq_no_elements() == 3)
        return set_contour_pairwise_costs(v[0], v[1], v[2], far, lambda);
    return set_contour_pairwise_costs(p, far, lambda);
}

// --- Unary cost initialisers ------------------------------------------------------------

bool VContourChainModel::initialise_prior_costs(const VArray& map, const double& lambda)
{
    // The cost of putting a column's boundary at row r is -(sum of log p over rows 0 .. r plus sum
    // of log(1 - p) over rows r .. S - 1), so row r counts on both sides. For p = 0.9, 0.5, 0.1
    // the costs are about 3.21, 1.60 and 3.21: the path is drawn to where the map falls from high
    // above to low below.
    if (!strip_sized(map, "initialise_prior_costs", "probability map"))
        return false;
    if (!all_finite(map) || !std::isfinite(lambda)) {
        VWarn("VContourChainModel::initialise_prior_costs -- the map and weight must be finite\n");
        return false;
    }
    const int S = no_states, N = no_nodes;
    VArray costs(S, N);
    std::vector<double> below(S);
    for (int c = 0; c < N; ++c) {
        // b(r): the log-probabilities of the other side, summed from the
        // last row up to row r.
        double b = 0.0;
        for (int r = S - 1; r >= 0; --r) {
            // The clamp keeps log(p) and log(1 - p) finite when the map holds 0 or 1, and limits
            // one such term to about 6.91 in size.
            const double p = std::min(0.999, std::max(0.001, map.inq_new(r, c)));
            b += std::log(1.0 - p);
            below[r] = b;
        }
        double a = 0.0;
        for (int r = 0; r < S; ++r) {
            const double p = std::min(0.999, std::max(0.001, map.inq_new(r, c)));
            a += std::log(p);
            *costs.inq_data_ptr(r, c) = -(a + below[r]);
        }
    }
    prior_costs = costs;
    prior_lambda = lambda;
    return true;
}

// Treats the mixture as pairs of dimensions, 2i the column and 2i + 1 the row of a point, and
// lowers the cells near a point to the negative log density of its two-dimensional marginal where
// that is smaller. The array must come filled with high starting costs, as cells are lowered and
// not raised. With an odd number of dimensions the last one is left out.
bool VContourChainModel::set_unary_function_from_gmm(const VProbModelMixGauss& mixture, VArray* costs)
{
    if (!costs || costs->inq_is_empty() || costs->inq_no_dims() > 2) {
        VWarn("VContourChainModel::set_unary_function_from_gmm -- no cost array to lower\n");
        return false;
    }
    const unsigned int D = mixture.inq_no_dims();
    const int rows = static_cast<int>(costs->inq_no_rows());
    const int cols = static_cast<int>(costs->inq_no_cols());
    // m is the highest cost written to a cell so far and becomes the ceiling at the end. It starts
    // at 0, so negative costs do not pull the ceiling below 0.
    double m = 0.0;
    for (unsigned int i = 0; D >= 2 && i < D / 2; ++i) {
        VArray mask(1, D);
        mask.inq_data_ptr()[2 * i] = 1.0;
        mask.inq_data_ptr()[2 * i + 1] = 1.0;
        const VProbModelMixGauss marginal = mixture.inq_marginal_distribution(mask);
        if (marginal.inq_no_gaussians() == 0)
            continue;
        // The search box around the components that weigh more than 0.01:
        // two variances (not standard deviations) either side of the means.
        int x_lo = cols, x_hi = 0, y_lo = rows, y_hi = 0;
        const VProbModelCat weights = marginal.inq_weights();
        for (unsigned int k = 0; k < marginal.inq_no_gaussians(); ++k) {
            // Negated so that a NaN weight is skipped too. Skipped components do not widen the
            // box, but they still count in the density below, which is evaluated on the whole
            // marginal.
            if (!(weights.inq_prob(k) > 0.01))
                continue;
            const VArray mean = marginal.inq_mean(k);
            const VArray cov = marginal.inq_gaussian(k).inq_full_covariance();
            if (mean.inq_no_elements() < 2 || cov.inq_no_rows() < 2 || cov.inq_no_cols() < 2)
                continue;
            const double mx = mean.inq_data_ptr()[0], my = mean.inq_data_ptr()[1];
            const double vxx = cov.inq_new(0, 0), vyy = cov.inq_new(1, 1);
            if (!finite_values({mx, my, vxx, vyy}))
                continue;
            x_lo = std::min(x_lo, truncated(mx - 2.0 * vxx));
            x_hi = std::max(x_hi, truncated(mx + 2.0 * vxx));
            y_lo = std::min(y_lo, truncated(my - 2.0 * vyy));
            y_hi = std::max(y_hi, truncated(my + 2.0 * vyy));
        }
        x_lo = std::max(x_lo, 0);
        x_hi = std::min(x_hi, cols - 1);
        y_lo = std::max(y_lo, 0);
        y_hi = std::min(y_hi, rows - 1);
        // If no component was counted, x_lo is still cols and x_hi at most 0, so the pair is
        // skipped.
        if (x_lo > x_hi || y_lo > y_hi)
            continue;
        double* cells = costs->inq_data_ptr();
        // Threads split the box by columns and so write different cells; the highest cost is
        // shared between them and therefore goes through the reduction.
        double box_max = m;
#pragma omp parallel for schedule(static) reduction(max : box_max)
        for (int x = x_lo; x <= x_hi; ++x) {
            VArray point(2, 1);
            for (int y = y_lo; y <= y_hi; ++y) {
                point.inq_data_ptr()[0] = x;
                point.inq_data_ptr()[1] = y;
                const double c = -marginal.inq_one_log_prob(point, 0.001);
                double& cell = cells[static_cast<size_t>(y) * cols + x];
                if (c < cell) {
                    cell = c;
                    if (c > box_max)
                        box_max = c;
                }
            }
        }
        m = std::max(m, box_max);
    }
    // Brings untouched cells down to the worst cost written: with written costs of 2 to 7 the
    // starting 100 becomes 7, which leaves the far cells equal among themselves. If no cell was
    // lowered, the ceiling is 0.
    costs->clip_above(m);
    return true;
}

bool VContourChainModel::initialise_mixture_model_prior_costs(const VProbModelMixGauss& mixture, double /*lambda*/)
{
    if (no_states < 1) {
        VWarn("VContourChainModel::initialise_mixture_model_prior_costs -- the model has no cells\n");
        return false;
    }
    // 100 is the starting cost that the mixture lowers. Working on a local array keeps the old
    // prior costs when the call below fails. The weight argument is not used, so prior_lambda
    // stays as it was.
    VArray costs = VArray::ones_array(no_states, no_nodes) * 100.0;
    if (!set_unary_function_from_gmm(mixture, &costs))
        return false;
    prior_costs = costs;
    return true;
}

bool VContourChainModel::initialise_model_feature_costs(const VProbModelMixGauss& mixture, double lambda,
                                                        double /*pinned_cost*/)
{
    if (no_states < 1 || !std::isfinite(lambda)) {
        VWarn("VContourChainModel::initialise_model_feature_costs -- the model has no cells or the weight is not "
              "finite\n");
        return false;
    }
    VArray costs = VArray::ones_array(no_states, no_nodes) * 100.0;
    if (!set_unary_function_from_gmm(mixture, &costs))
        return false;
    feature_costs = costs;
    model_lambda = lambda;
    return true;
}

// Reads the Gaussian as a distribution of offsets from the contour: its mean is shifted by the
// contour's points, and the two-dimensional marginal of a point then lowers the cells of its box.
// Coordinates alternate x, y, hence two dimensions per point; x is the column and y the row.
bool VContourChainModel::initialise_model_feature_costs(const VContour& contour, const VProbModelMVarGauss& gaussian,
                                                        double lambda, double pinned_cost)
{
    const unsigned int P = contour.inq_no_points();
    if (no_states < 1 || P == 0 || gaussian.inq_no_dims() != 2 * P) {
        VWarn("VContourChainModel::initialise_model_feature_costs -- the Gaussian must have two dimensions per "
              "contour point\n");
        return false;
    }
    if (!finite_values({lambda, pinned_cost})) {
        VWarn("VContourChainModel::initialise_model_feature_costs -- the weight and pinned cost must be finite\n");
        return false;
    }
    VArray costs = VArray::ones_array(no_states, no_nodes) * (100.0 * lambda);
    VProbModelMVarGauss moved(gaussian);
    VArray mean(gaussian.inq_mean());
    for (unsigned int i = 0; i < P; ++i) {
        mean.inq_data_ptr()[2 * i] += contour.inq_point(i).x;
        mean.inq_data_ptr()[2 * i + 1] += contour.inq_point(i).y;
    }
    moved.set_mean(mean);
    for (unsigned int i = 0; i < P; ++i) {
        VArray mask(2 * P, 1);
        mask.inq_data_ptr()[2 * i] = 1.0;
        mask.inq_data_ptr()[2 * i + 1] = 1.0;
        const VProbModelMVarGauss marginal = moved.inq_marginal_distribution(mask);
        if (marginal.inq_no_dims() != 2)
            continue;
        const VArray cov = marginal.inq_full_covariance();
        const double mx = marginal.inq_mean().inq_data_ptr()[0], my = marginal.inq_mean().inq_data_ptr()[1];
        const double vxx = cov.inq_new(0, 0), vyy = cov.inq_new(1, 1);
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        if (axis_range(mx, vxx, no_nodes, &c0, &c1) && axis_range(my, vyy, no_states, &r0, &r1)) {
            VArray point(2, 1);
            for (int c = c0; c <= c1; ++c)
                for (int r = r0; r <= r1; ++r) {
                    point.inq_data_ptr()[0] = c;
                    point.inq_data_ptr()[1] = r;
                    const double cost = -marginal.inq_one_log_prob(point);
                    double& cell = *costs.inq_data_ptr(r, c);
                    if (cost < cell)
                        cell = cost;
                }
        }
        // A point with hardly any variance counts as pinned: the cell that holds its mean takes
        // pinned_cost whatever stood there. A mean of (12.7, 5.2) pins row 5, column 12. The box
        // of a later point can still lower that cell.
        if (finite_values({mx, my}) && 0.5 * (vxx + vyy) < 0.001) {
            const int x = truncated(mx), y = truncated(my);
            if (x >= 0 && y >= 0 && y < no_states && x < no_nodes)
                *costs.inq_data_ptr(y, x) = pinned_cost;
        }
    }
    feature_costs = costs;
    model_lambda = lambda;
    return true;
}

bool VContourChainModel::initialise_feature_costs(const VContour& contour, const double& lambda, int max_distance,
                                                  double sigma)
{
    if (no_states < 1) {
        VWarn("VContourChainModel::initialise_feature_costs -- the model has no cells\n");
        return false;
    }
    return initialise_feature_costs_from_signed_vertical_distance(
        contour.inq_signed_vertical_distance_image(no_nodes, no_states), lambda, max_distance, sigma);
}

bool VContourChainModel::initialise_feature_costs(const VCubicSplineCurve2D& spline, double lambda, int max_distance,
                                                  double sigma)
{
    if (no_states < 1) {
        VWarn("VContourChainModel::initialise_feature_costs -- the model has no cells\n");
        return false;
    }
    return initialise_feature_costs_from_signed_vertical_distance(
        spline.inq_signed_vertical_distance_image(no_nodes, no_states), lambda, max_distance, sigma);
}

bool VContourChainModel::initialise_feature_costs_from_signed_vertical_distance(const VArray& distance, double lambda,
                                                                                int max_distance, double sigma)
{
    if (!strip_sized(distance, "initialise_feature_costs_from_signed_vertical_distance", "distance array"))
        return false;
    if (!all_finite(distance) || !std::isfinite(lambda) || !std::isfinite(sigma) || sigma == 0.0) {
        VWarn("VContourChainModel::initialise_feature_costs_from_signed_vertical_distance -- the distances and "
              "weight must be finite and sigma finite and not 0\n");
        return false;
    }
    VArray costs(distance);
    double* p = costs.inq_data_ptr();
    // The cost is d * d * lambda / (2 * sigma * sigma), the same for both signs of d. With lambda
    // 1, sigma 2 and max_distance 10, a distance of -4 costs 2 and one of 11 costs the flat 1000.
    // The weight is inside the costs here and model_lambda is left alone.
    const double scale = lambda / (2.0 * sigma * sigma);
    for (unsigned int i = 0; i < costs.inq_no_elements(); ++i) {
        const double d = p[i];
        p[i] = std::fabs(d) <= max_distance ? d * d * scale : 1000.0 * lambda;
    }
    feature_costs = costs;
    return true;
}

bool VContourChainModel::initialise_canny_edge_costs(const VImage& strip, double lambda, const float& low_threshold,
                                                     const int& ratio)
{
    if (!std::isfinite(lambda) || !std::isfinite(low_threshold) || std::fabs(low_threshold) > 1.0e9f) {
        VWarn("VContourChainModel::initialise_canny_edge_costs -- the weight and threshold must be finite\n");
        return false;
    }
    if (strip.inq_no_rows() != static_cast<unsigned int>(no_states) ||
        strip.inq_no_cols() != static_cast<unsigned int>(no_nodes) || no_states < 1) {
        VWarn("VContourChainModel::initialise_canny_edge_costs -- the strip image must have %d rows and %d columns\n",
              no_states, no_nodes);
        return false;
    }
    const unsigned int layers = strip.inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("VContourChainModel::initialise_canny_edge_costs -- the strip image must have one or three layers\n");
        return false;
    }
    // The grey bytes straight from the strip's planes, the grey the vision
    // arrays make of a colour image: floor((0.2989 r + 0.587 g) + 0.114 b),
    // the weighted bytes read from tables of the same products, the sum
    // never negative, so truncated.
    const size_t plane = static_cast<size_t>(no_states) * static_cast<size_t>(no_nodes);
    const unsigned char* bytes = static_cast<const unsigned char*>(strip.inq_void_ptr());
    grey_scratch.resize(plane);
    edge_scratch.resize(plane);
    if (layers == 1) {
        std::copy(bytes, bytes + plane, grey_scratch.begin());
    } else {
        // The weights add up to 0.9999, so white gives 254.97 and the cast to a byte cannot
        // overflow; 200, 100, 50 give 124.18, stored as 124.
        const GreyWeights& weights = grey_weights();
        const unsigned char* g = bytes + plane;
        const unsigned char* b = bytes + 2 * plane;
        for (size_t i = 0; i < plane; ++i)
            grey_scratch[i] = static_cast<unsigned char>(
                static_cast<int>((weights.r[bytes[i]] + weights.g[g[i]]) + weights.b[b[i]]));
    }
    const cv::Mat grey(no_states, no_nodes, CV_8UC1, grey_scratch.data());
    cv::Mat edges(no_states, no_nodes, CV_8UC1, edge_scratch.data());
    const int low = static_cast<int>(low_threshold);
    try {
        cv::Canny(grey, edges, static_cast<double>(low), static_cast<double>(low) * ratio, 3, false);
    } catch (const cv::Exception& e) {
        VWarn("VContourChainModel::initialise_canny_edge_costs -- OpenCV refused the strip: %s\n", e.what());
        return false;
    }
    // Canny would allocate a new output if size or type did not match; the result would then not
    // be in edge_scratch, which is read below.
    if (edges.data != edge_scratch.data()) {
        VWarn("VContourChainModel::initialise_canny_edge_costs -- the edge map has the wrong size\n");
        return false;
    }
    // (255 - edge) / 25.5, 0 on edges and 10 elsewhere, written over the
    // array kept from before.
    edge_costs.create(no_states, no_nodes, 1);
    double* cost = edge_costs.inq_data_ptr();
    const double scale = 1.0 / 25.5;
    for (size_t i = 0; i < plane; ++i)
        cost[i] = (255.0 - edge_scratch[i]) * scale;
    edge_lambda = lambda;
    return true;
}

bool VContourChainModel::initialise_sobel_edge_costs(const VArray& strip, const double& lambda,
                                                     const double& threshold, bool vertical_only)
{
    if (strip.inq_no_rows() != static_cast<unsigned int>(no_states) ||
        strip.inq_no_cols() != static_cast<unsigned int>(no_nodes) || no_states < 1 || strip.inq_no_dims() > 3) {
        VWarn("VContourChainModel::initialise_sobel_edge_costs -- the strip must have %d rows and %d columns\n",
              no_states, no_nodes);
        return false;
    }
    if (!all_finite(strip) || !finite_values({lambda, threshold})) {
        VWarn("VContourChainModel::initialise_sobel_edge_costs -- the strip, weight and threshold must be finite\n");
        return false;
    }
    const int S = no_states, N = no_nodes;
    const size_t plane = static_cast<size_t>(S) * N;
    const unsigned int layers = strip.inq_no_layers();
    std::vector<double> blurred(plane), d(plane), gx(plane, 0.0), gy(plane, 0.0);
    for (unsigned int l = 0; l < layers; ++l) {
        const double* in = strip.inq_data_ptr() + plane * l;
        convolve_3x3(in, blurred.data(), S, N, kBlur3x3);
        convolve_3x3(blurred.data(), d.data(), S, N, kSobelY3x3);
        for (size_t i = 0; i < plane; ++i)
            gy[i] += d[i];
        if (!vertical_only) {
            convolve_3x3(blurred.data(), d.data(), S, N, kSobelX3x3);
            for (size_t i = 0; i < plane; ++i)
                gx[i] += d[i];
        }
    }
    VArray g(S, N);
    double* m = g.inq_data_ptr();
    for (int r = 0; r < S; ++r)
        for (int c = 0; c < N; ++c) {
            const size_t i = static_cast<size_t>(r) * N + c;
            // Two border rows and columns carry no response.
            if (r < 2 || r >= S - 2 || c < 2 || c >= N - 2) {
                // The zero padding pulls the blur down in the outer ring, and the Sobel step reads
                // one cell further, so the two outer rings would respond to the padding even in a
                // flat strip.
                m[i] = 0.0;
                continue;
            }
            const double y = gy[i] / layers, x = gx[i] / layers;
            m[i] = vertical_only ? std::fabs(y) : std::sqrt(x * x + y * y);
        }
    const double lo = g.inq_min_val(), hi = g.inq_max_val();
    // A response without contrast, or with differences only at the level of
    // rounding (a flat strip's blur and Sobel sums), has no edge anywhere.
    const double scale = 1.0 + std::max(std::fabs(strip.inq_max_val()), std::fabs(strip.inq_min_val()));
    // Stretched to 0 .. 1, so the threshold is relative to the strongest response of this strip.
    if (hi - lo > 1e-10 * scale) {
        for (size_t i = 0; i < plane; ++i)
            m[i] = (m[i] - lo) / (hi - lo);
    } else {
        std::fill(m, m + plane, 0.0);
    }
    // Vertical non-maximum suppression in place, top to bottom: a cell is
    // compared with its already suppressed upper neighbour.
    for (int r = 1; r + 1 < S; ++r)
        for (int c = 1; c + 1 < N; ++c) {
            // Both comparisons are strict. In a column 0.4, 0.9, 0.9, 0.3 the first 0.9 falls to
            // the equal cell below it, and the second survives because the cell above it is 0 by
            // then, so a tie keeps its lower cell.
            const size_t i = static_cast<size_t>(r) * N + c;
            if (!(m[i] > m[i - N] && m[i] > m[i + N]))
                m[i] = 0.0;
        }
    // Turned into costs from 0 for a response of 1 to 10 for none, the range of the Canny costs:
    // under a threshold of 0.5 a response of 0.7 costs 3 and one of 0.4 costs 10.
    for (size_t i = 0; i < plane; ++i) {
        if (!(m[i] > threshold))
            m[i] = 0.0;
        m[i] = 10.0 - 10.0 * m[i];
    }
    edge_costs = g;
    edge_lambda = lambda;
    return true;
}

// --- Estimation -----------------------------------------------------------------------------

bool VContourChainModel::costs_ready(const char* who) const
{
    // sum_unary walks the five arrays through raw pointers with one cell count, so it relies on
    // this check having passed. The first array of the wrong shape is reported and ends the test.
    return no_states >= 1 && strip_sized(external_costs, who, "external costs") &&
           strip_sized(feature_costs, who, "feature costs") && strip_sized(prior_costs, who, "prior costs") &&
           strip_sized(edge_costs, who, "edge costs") && strip_sized(fixed_costs, who, "fixed costs");
}

VArray VContourChainModel::inq_unary_cost() const
{
    if (!costs_ready("inq_unary_cost"))
        return VArray();
    VArray u(no_states, no_nodes);
    sum_unary(u.inq_data_ptr());
    return u;
}

// Writes one cost per cell and tells whether they are all finite. out must hold states * nodes
// values and must not overlap the cost arrays, as the __restrict pointers promise.
bool VContourChainModel::sum_unary(double* out) const
{
    const size_t cells = static_cast<size_t>(no_states) * static_cast<size_t>(no_nodes);
    const double* __restrict x = external_costs.inq_data_ptr();
    const double* __restrict f = feature_costs.inq_data_ptr();
    const double* __restrict pr = prior_costs.inq_data_ptr();
    const double* __restrict e = edge_costs.inq_data_ptr();
    const double* __restrict fx = fixed_costs.inq_data_ptr();
    double* __restrict u = out;
    const double ml = model_lambda, pl = prior_lambda, el = edge_lambda;
    // Zero while every sum is finite (a sum that is not makes its lane NaN),
    // in eight lanes that the processor adds side by side.
    double check[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    auto cell = [&](size_t k) {
        const double sum = x[k] + (ml * f[k] + pl * pr[k] + el * e[k]);
        // A fixed cost replaces the sum instead of adding to it. 0 means not fixed, so a cell
        // cannot be fixed at a cost of exactly 0.
        const double v = fx[k] != 0.0 ? fx[k] : sum;
        u[k] = v;
        // A finite value times 0 is 0, while infinity or NaN gives NaN, which sticks in the lane's
        // sum. This needs IEEE arithmetic; a build that assumes finite maths could drop the test.
        return v * 0.0;
    };
    for (; i + 8 <= cells; i += 8)
        for (size_t j = 0; j < 8; ++j)
            check[j] += cell(i + j);
    // Fewer than eight cells are left, so j stays inside check: of 20 cells the loop above takes
    // 16 and lanes 0 .. 3 take the rest.
    for (size_t j = 0; i < cells; ++i, ++j)
        check[j] += cell(i);
    double all = 0.0;
    for (double c : check)
        all += c;
    return all == 0.0;
}

bool VContourChainModel::set_chain_unary_costs()
{
    return prepare_unary("set_chain_unary_costs");
}

// Checks, sums and hands over the costs in that order, and names its caller in the warnings. The
// chain's own size is compared as well, because its table is written directly.
bool VContourChainModel::prepare_unary(const char* who)
{
    double* table = chain.inq_unary_table();
    if (!costs_ready(who) || table == nullptr || chain.inq_no_states() != static_cast<unsigned int>(no_states) ||
        chain.inq_no_variables() != static_cast<unsigned int>(no_nodes)) {
        VWarn("VContourChainModel::%s -- the model has no usable costs\n", who);
        return false;
    }
    // Summed in the strip's layout, then turned into the chain's, whose
    // entry v * S + s is row s of column v.
    sum_scratch.resize(static_cast<size_t>(no_states) * static_cast<size_t>(no_nodes));
    // Summing into the scratch array first leaves the chain's table as it was when a sum is not
    // finite.
    const bool finite = sum_unary(sum_scratch.data());
    if (!finite) {
        VWarn("VContourChainModel::%s -- the unary costs are not all finite\n", who);
        return false;
    }
    // Both matrices wrap existing memory; transpose keeps the buffer of by_node because its size
    // and type already fit, so the values land in the chain's table. With 4 states, row 2 of
    // column 3 goes to entry 3 * 4 + 2 = 14.
    const cv::Mat strip(no_states, no_nodes, CV_64F, sum_scratch.data());
    cv::Mat by_node(no_nodes, no_states, CV_64F, table);
    cv::transpose(strip, by_node);
    return true;
}

VArrayInt VContourChainModel::estimate_contour()
{
    if (!prepare_unary("estimate_contour"))
        return VArrayInt();
    return chain.get_map();
}

// Same preparation as estimate_contour, but the chain returns marginals over the states instead of
// one best path; extract_contour_mean_variance_from_marginal takes such an array and reads it as
// logarithms.
VArray VContourChainModel::estimate_contour_marginal()
{
    if (!prepare_unary("estimate_contour_marginal"))
        return VArray();
    return chain.infer_marginals();
}

// Reduces each column of log probabilities to its mean state and, if asked, its variance. The
// probabilities are used as they are, without normalising, so a column has to sum to 1: 0.25, 0.5,
// 0.25 gives mean 1 and variance 0.5.
VArray VContourChainModel::extract_contour_mean_variance_from_marginal(const VArray& marginals, VArray* variance)
{
    const int n = static_cast<int>(marginals.inq_no_cols());
    const int S = static_cast<int>(marginals.inq_no_rows());
    // variance is reset before the marginals are read, so it must not point to the same array.
    // Empty marginals leave it empty.
    if (variance)
        variance->zeros(marginals.inq_is_empty() ? 0 : 1, marginals.inq_is_empty() ? 0 : n, 1);
    if (marginals.inq_is_empty())
        return VArray();
    const double* p = marginals.inq_data_ptr();
    // Minus infinity is let through: it is the logarithm of probability 0, and exp turns it back
    // into 0.
    for (unsigned int i = 0; i < marginals.inq_no_elements(); ++i)
        if (std::isnan(p[i]) || p[i] == std::numeric_limits<double>::infinity()) {
            VWarn("VContourChainModel::extract_contour_mean_variance_from_marginal -- the marginals are not log "
                  "probabilities\n");
            if (variance)
                variance->clear();
            return VArray();
        }
    if (marginals.inq_no_dims() > 2)
        VWarn("VContourChainModel::extract_contour_mean_variance_from_marginal -- only the first layer is used\n");
    VArray mean(1, n);
    double* mu = mean.inq_data_ptr();
    double* var = variance ? variance->inq_data_ptr() : nullptr;
#pragma omp parallel for schedule(static)
    for (int c = 0; c < n; ++c) {
        double m = 0.0;
        for (int s = 0; s < S; ++s)
            m += s * std::exp(p[static_cast<size_t>(s) * n + c]);
        mu[c] = m;
        // The variance needs the finished mean, hence a second pass over the states.
        if (var) {
            double v = 0.0;
            for (int s = 0; s < S; ++s)
                v += (s - m) * (s - m) * std::exp(p[static_cast<size_t>(s) * n + c]);
            var[c] = v;
        }
    }
    return mean;
}

}  // namespace HLXVisionLib

// VContourChainModel: finds one contour inside a rectified search strip.
// The strip has no_nodes columns (positions along the contour, left to
// right) and no_states rows (candidate positions across it, row 0 first);
// a contour gives every node one state. Its cost is a unary cost per chosen
// cell plus a pairwise cost per pair of neighbouring nodes that depends on
// how far the state changes between them. The unary cost is assembled from
// five cost arrays (prior, external, model or distance, edge and fixed
// overrides) and handed with the pairwise costs to a chain inference
// engine, which gives the least-cost labelling or the log marginal of every
// cell.
//
//   VContourChainModel model(100, 200);            // 100 nodes, 200 states
//   model.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0);
//   model.initialise_canny_edge_costs(strip, 1.0, 20.0f, 3);
//   model.external_costs = shape_costs;            // written by the caller
//   VArray marginals = model.estimate_contour_marginal();
//   VArray variance;
//   VArray mean = VContourChainModel::extract_contour_mean_variance_from_marginal(marginals, &variance);
//
// Every cost array is no_states x no_nodes doubles, element (row r, column
// c) being state r of node c; costs are negative natural-log probabilities.
// The chain is open (the last node does not join the first) and its state
// changes are limited to the transition band chain.max_state_change (2
// after construction; callers widen it directly).
//
// Inputs of the wrong size, values that are not finite and unusable
// parameters warn and leave the model as it was (the initialisers then give
// false); estimates over such costs warn and give an empty array.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Models/VInferChain.h"

#include <cstddef>
#include <vector>

namespace HLXVisionLib {

class VContour;
class VCubicSplineCurve2D;
class VImage;
class VProbModelMixGauss;
class VProbModelMVarGauss;

class VContourChainModel
{
public:
    // The chain (no_nodes variables of no_states states), zero cost arrays,
    // pairwise parameters 0, 1, 1, far cost 1000, every weight 1 and a
    // transition band of 2. The chain gets no pairwise table: one of the
    // set_contour_pairwise_costs forms must run before an estimate. A count
    // below 1, or a strip too large to hold, warns and makes an empty model;
    // a strip of one state warns that every node takes state 0.
    VContourChainModel(const int& no_nodes, const int& no_states);

    // --- Pairwise costs --------------------------------------------------------
    // Per-edge costs from a kernel table (no_nodes - 1 rows, an odd number
    // of columns; column a + d holds the cost of the state change d, a the
    // half-width) times lambda, far_cost times lambda beyond the table.
    bool set_contour_pairwise_costs(const VArray& kernels, const double& far_cost, const double& lambda);
    // One shared table: changes of 0, 1 and 2 cost c0, c1 and c2, larger
    // ones far_cost, all times lambda.
    bool set_contour_pairwise_costs(double c0, const double& c1, const double& c2, const double& far_cost,
                                    const double& lambda);
    // The same with changes of 0 .. 3 costing c0 .. c3, 4 or more far_cost.
    bool set_contour_pairwise_costs(double c0, const double& c1, const double& c2, const double& c3,
                                    const double& far_cost, const double& lambda);
    // Stores the weight and, when pairwise_parameters holds something,
    // applies the stored set-up again with it: 4 elements the four-value
    // form, 3 the three-value form, any other count the kernel form.
    bool set_lambda_pairwise(const double& lambda);

    // --- Unary cost initialisers -------------------------------------------------
    // Prior costs from a map (strip size) of the probability that a cell
    // lies on the row-0 side of the contour: the cost of state r at node c
    // is minus the log-probability that rows 0 .. r lie on one side and rows
    // r .. last on the other. Sets prior_lambda.
    bool initialise_prior_costs(const VArray& map, const double& lambda);
    // Prior costs from a mixture over the strip positions of the contour's
    // points (x0, y0, x1, y1, ...; x the column, y the row). The lambda has
    // no effect: prior_lambda keeps its value.
    bool initialise_mixture_model_prior_costs(const VProbModelMixGauss& mixture, double lambda);
    // Feature costs from such a mixture; sets model_lambda. The pinned cost
    // has no effect in this form.
    bool initialise_model_feature_costs(const VProbModelMixGauss& mixture, double lambda, double pinned_cost);
    // Feature costs from a Gaussian over the displacements of the contour's
    // P points (2P dimensions, x0, y0, x1, y1, ...) from their positions:
    // 100 lambda everywhere, lowered to minus the log density of each
    // point's marginal inside two variances of its mean; a point whose mean
    // variance is below 0.001 pins its cell to pinned_cost. Sets
    // model_lambda.
    bool initialise_model_feature_costs(const VContour& contour, const VProbModelMVarGauss& gaussian, double lambda,
                                        double pinned_cost);
    // Quadratic distance costs from a reference contour or spline in strip
    // coordinates; model_lambda is not changed.
    bool initialise_feature_costs(const VContour& contour, const double& lambda, int max_distance, double sigma);
    bool initialise_feature_costs(const VCubicSplineCurve2D& spline, double lambda, int max_distance, double sigma);
    // From a signed distance array d of strip size: lambda d^2 / (2 sigma^2)
    // where |d| <= max_distance, 1000 lambda elsewhere.
    bool initialise_feature_costs_from_signed_vertical_distance(const VArray& distance, double lambda, int max_distance,
                                                                double sigma);
    // Edge costs (255 - edge) / 25.5 from the Canny edges of the strip image
    // (thresholds int(low_threshold) and that times ratio, aperture 3): 0 on
    // edges, 10 elsewhere. Sets edge_lambda.
    bool initialise_canny_edge_costs(const VImage& strip, double lambda, const float& low_threshold,
                                     const int& ratio);
    // Edge costs 10 - 10 g from the Sobel response g of the 3 x 3-blurred
    // layers averaged over the layers (the absolute vertical response, or
    // the gradient magnitude), two border rows and columns cleared, scaled
    // to [0, 1], kept only where it is strictly larger than both vertical
    // neighbours and larger than the threshold. Sets edge_lambda.
    bool initialise_sobel_edge_costs(const VArray& strip, const double& lambda, const double& threshold,
                                     bool vertical_only);
    // Lowers each cell of costs to minus the log density of each point's
    // marginal mixture inside the point's search box, then clips the array
    // from above at the largest cost so stored.
    static bool set_unary_function_from_gmm(const VProbModelMixGauss& mixture, VArray* costs);

    // --- Estimation ------------------------------------------------------------------
    // external + model_lambda feature + prior_lambda prior + edge_lambda
    // edge, with the non-zero fixed_costs cells replacing the sum.
    VArray inq_unary_cost() const;
    // The same sum written into the chain's unary table, as the estimates
    // below do before they run; false, with a warning and the chain's table
    // unchanged, when a cost array does not fit or a sum is not finite.
    bool set_chain_unary_costs();
    // The state of each node in the least-cost labelling (1 x no_nodes).
    VArrayInt estimate_contour();
    // The natural logarithm of the marginal of every cell, each column
    // normalised (no_states x no_nodes).
    VArray estimate_contour_marginal();
    // The mean state of each column of the log marginals (1 x n) and, when
    // variance is given, the variances (reset to 1 x n first). The columns
    // are used as they are, without renormalising.
    static VArray extract_contour_mean_variance_from_marginal(const VArray& marginals, VArray* variance);

    // --- Members, written by callers directly ----------------------------------------
    VInferChain chain;
    VArray prior_costs;
    VArray pairwise_parameters;
    VArray external_costs;
    VArray feature_costs;
    VArray edge_costs;
    VArray fixed_costs;
    double prior_lambda = 1.0;
    double model_lambda = 1.0;
    double lambda_pairwise = 1.0;
    double edge_lambda = 1.0;
    double far_cost = 1000.0;
    int no_states = 0;
    int no_nodes = 0;

    // The most cells a strip may have.
    static constexpr long long s_max_cells = 1LL << 24;

private:
    // The unary cost ready for the chain, or false with a warning naming the
    // caller.
    bool prepare_unary(const char* who);
    // Whether every cost array has the strip's size, warning otherwise.
    bool costs_ready(const char* who) const;
    // The unary sum into out (the strip's layout); whether all of it is
    // finite.
    bool sum_unary(double* out) const;
    // Whether the array has the strip's size (one layer), warning otherwise.
    bool strip_sized(const VArray& a, const char* who, const char* what) const;

    // The edge pass's grey strip and edge map, kept between calls.
    std::vector<unsigned char> grey_scratch;
    std::vector<unsigned char> edge_scratch;
    // The unary sum before it goes into the chain's layout.
    std::vector<double> sum_scratch;
};

}  // namespace HLXVisionLib

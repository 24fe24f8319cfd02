// VProbModelMixGauss: a mixture of K multivariate Gaussians of one
// covariance kind with categorical mixing weights, fitted by
// expectation-maximisation (optionally with one weight per sample, or with
// missing values). It evaluates densities, responsibilities and cluster
// assignments, climbs to the mode, samples, forms marginal and conditional
// mixtures and predicts missing values. Data sets are D x N, one sample per
// column; missing values are marked by a same-sized array that is not 0
// where a value is missing.
//
// The E-step, the complete-data M-step and inq_log_prob run OpenMP loops
// with a static schedule over the components (or the columns), serially
// below 50000 component-samples of work; each
// iteration works on its own row or component with serial sums, so a fit
// gives the same bits whatever the number of threads. The loops only call
// the components' const queries.
//
// File form (write / read, VFile binary): K (unsigned int), the K
// components and the global Gaussian (VProbModelMVarGauss records), the
// kind (int), the weights (VProbModelCat), the covariance floor factor
// (double), the maximum and the minimum number of iterations (unsigned
// int), the log-likelihood and the responsibility tolerances (doubles) and
// the eigenvalue floor flag (bool). The settings can only be changed
// through this form. read starts from an empty mixture and refuses, leaving
// it empty, a record whose components differ in dimension or kind, whose
// weights are not K finite non-negative values, or whose global Gaussian
// has another dimension.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VProbModelBase.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <vector>

namespace HLXVisionLib {

class VDimRedKMeans;

class VFile;

class VProbModelMixGauss : public VProbModelBase
{
public:
    // --- Construction and access ---------------------------------------------------
    // No components and the default settings.
    VProbModelMixGauss();
    // K copies of VProbModelMVarGauss(D, kind), weights 1/K each.
    VProbModelMixGauss(unsigned int D, unsigned int K, VGaussCovarType kind);
    void initialise(unsigned int D, unsigned int K, VGaussCovarType kind);

    // Component k becomes a copy of g; k >= K or a Gaussian of another kind
    // warns and changes nothing.
    void set_gaussian(unsigned int k, const VProbModelMVarGauss& g);
    // Weights over another number of categories warn and change nothing.
    void set_weights(const VProbModelCat& w);
    VProbModelMVarGauss inq_gaussian(unsigned int k) const;
    VProbModelMVarGauss* inq_p_gaussian(unsigned int k);
    VArray inq_mean(unsigned int k) const;
    VProbModelCat inq_weights() const { return weights; }
    // The row count of the first component's mean, 0 without components.
    unsigned int inq_no_dims() const;
    unsigned int inq_no_gaussians() const { return static_cast<unsigned int>(gaussians.size()); }
    VGaussCovarType inq_type() const { return type; }
    const VProbModelMVarGauss& inq_global_gaussian() const { return global; }
    double inq_floor_factor() const { return floor_factor; }
    unsigned int inq_max_iterations() const { return max_iterations; }
    // The most expectation-maximisation updates a fit makes.
    void set_max_iterations(unsigned int n) { max_iterations = n; }
    unsigned int inq_min_iterations() const { return min_iterations; }
    double inq_log_like_tolerance() const { return log_like_tolerance; }
    double inq_responsibility_tolerance() const { return responsibility_tolerance; }
    bool inq_eigenvalue_floor() const { return eigenvalue_floor; }
    // The updates the last fit made (0 before one).
    unsigned int inq_last_no_iterations() const { return last_iterations; }
    // Adds the offset (D x 1) to every component's mean.
    void add_mean_offset(const VArray& offset);

    // --- Fitting ------------------------------------------------------------------
    // Expectation-maximisation from a k-means start. Refused data (empty,
    // more than two dimensions, values that are not finite, K = 0 or not
    // below the number of samples, weights that are not one finite
    // non-negative value per sample with at least two above 0, marks of
    // another size) warn, leave the mixture as it was and give false.
    bool fit_ml(const VArray& data, unsigned int K, VGaussCovarType kind);
    bool fit_ml_weighted(const VArray& data, const VArray& weights, unsigned int K, VGaussCovarType kind);
    bool fit_ml_missing(const VArray& data, const VArray& missing, unsigned int K, VGaussCovarType kind);
    bool fit_ml_internal(const VArray& data, unsigned int K, VGaussCovarType kind, const VArray& weights);

    // The steps of the fits. initialise and initialise_missing check the
    // data as the fits do; the others need a mixture of the data's rows.
    bool initialise(const VArray& data, unsigned int K, VGaussCovarType kind, const VArray& weights);
    VArray e_step(const VArray& data) const;
    void m_step(const VArray& data, const VArray& responsibilities);
    double compute_log_like(const VArray& data) const;
    bool initialise_missing(const VArray& data, const VArray& missing, unsigned int K, VGaussCovarType kind);
    VArray e_step_missing(const VArray& data, const VArray& missing) const;
    void m_step_missing(const VArray& data, const VArray& missing, const VArray& responsibilities);
    double compute_log_like_missing(const VArray& data, const VArray& missing) const;
    // The covariance with every eigenvalue below the floor factor raised to
    // it (unchanged when none is below).
    VArray invertible_covariance(VArray covariance) const;
    // The lower bound sum R (log w + log N(x) - log R).
    double compute_bound(const VArray& data, const VArray& responsibilities) const;

    // --- Evaluation ----------------------------------------------------------------
    // The log density of one D x 1 vector; components whose weight is below
    // min_weight count as -100000. Without components or for a vector of
    // another size: a warning and -1e30.
    double inq_one_log_prob(const VArray& x, double min_weight) const;
    double inq_one_prob(const VArray& x) const;
    // The 1 x N row of log densities; with one component that component's.
    VArray inq_log_prob(const VArray& data) const;
    double inq_total_log_prob(const VArray& data) const;
    // The K x N responsibilities of the E-step.
    VArray inq_responsibilities(const VArray& data) const;
    // The 1 x N row of the most probable component of each column.
    VArray inq_cluster(const VArray& data) const;
    // The component nearest to g (divergence of the component from g), or
    // to x (sum of absolute differences to the mean); -1 when there is none.
    int inq_closest_index(const VProbModelMVarGauss& g) const;
    int inq_closest_index(const VArray& x) const;

    // The highest end point of the climbs from every component's mean.
    VArray inq_mode() const;
    // Gradient ascent of the density from start (at most 100 L-BFGS steps).
    VArray optimise(VArray start) const;
    VArray inq_dprob_ddata(const VArray& x) const;
    // w_k times component k's derivative; k >= K warns and gives an empty
    // array.
    VArray inq_dprob_dmean(int k, const VArray& x) const;
    VArray inq_dprob_dcov(int k, const VArray& data) const;
    // The K x 1 column of the component densities at x.
    VArray inq_dprob_dweights(const VArray& x) const;

    // D x n samples; a component the weights cannot draw warns and gives an
    // empty array.
    VArray inq_sample(unsigned int n);

    // --- Marginals, conditionals and prediction ------------------------------------
    // Masks and values have D elements; a mask is not 0 at the kept (or
    // known) dimensions. Bad sizes, or no dimension left, warn and give an
    // empty mixture.
    VProbModelMixGauss inq_marginal_distribution(const VArray& mask) const;
    VProbModelMixGauss inq_conditional_distribution(const VArray& mask, const VArray& values) const;
    void conditional_distribution(const VArray& mask, const VArray& values);
    // first_n: the first D - m dimensions given the last m values; last_n:
    // the last D - m given the first m.
    VProbModelMixGauss inq_conditional_distribution_first_n(const VArray& values) const;
    void conditional_distribution_first_n(const VArray& values);
    VProbModelMixGauss inq_conditional_distribution_last_n(const VArray& values) const;
    void conditional_distribution_last_n(const VArray& values);
    // x with its missing elements (marks 1) replaced by the mode of the
    // conditional mixture given the present ones; all missing gives the
    // mode, none missing gives x.
    VArray predict_missing(const VArray& x, const VArray& missing) const;

    // --- Persistence ---------------------------------------------------------------
    bool write(VFile* file) const;
    bool read(VFile* file);
    // A path that cannot be opened warns and gives false.
    bool save(const VString& path) const;
    bool load(const VString& path);

private:
    // The starting mixture from the overall Gaussian and the clusters.
    void start_from(VProbModelMVarGauss g, VDimRedKMeans& kmeans, unsigned int K, VGaussCovarType kind);
    void reset();
    // Data a fit can use; warns with the method's name when it cannot.
    bool fit_data_ok(const VArray& data, unsigned int K, const char* who) const;
    // A mixture that can evaluate data of D rows; warns otherwise.
    bool data_rows_ok(const VArray& data, const char* who) const;
    // Stores w_k = sum_j R_kj / N.
    void update_weights(const VArray& responsibilities);
    // The iteration loop shared by the complete-data and missing-value fits.
    void run_em(const VArray& data, const VArray* missing, const VArray& weights);
    // The floor of the diagonal and spherical variances of the M-step.
    double variance_floor() const;
    // The K x 1 column of log w_k.
    std::vector<double> log_weights() const;
    // The conditional given m values at the last (first_n) or the first
    // (last_n) dimensions, the rest filled from the first component's mean.
    VProbModelMixGauss conditional_of_block(const VArray& values, bool known_last, const char* who) const;

    std::vector<VProbModelMVarGauss> gaussians;
    VGaussCovarType type = V_GAUSS_FULL;
    VProbModelCat weights;
    double floor_factor = 0.01;
    VProbModelMVarGauss global;
    unsigned int max_iterations = 1000;
    unsigned int min_iterations = 20;
    double log_like_tolerance = 0.0;
    double responsibility_tolerance = 0.001;
    bool eigenvalue_floor = true;
    unsigned int last_iterations = 0;
};

}  // namespace HLXVisionLib

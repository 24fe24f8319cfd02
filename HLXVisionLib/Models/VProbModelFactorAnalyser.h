// VProbModelFactorAnalyser: a factor analyser. Observations x (D x 1) are
// modelled as mu + Phi h + e with K standard normal factors h and noise e of
// per-dimension variances sigma_sq, so x ~ N(mu, Phi Phi^T + diag(sigma_sq)).
// Densities go through the Woodbury identity with the derived quantities
// kept beside the model: ln|M| + sum ln sigma_sq, M^-1, 1 / sigma_sq and
// Phi with row d divided by sigma_sq[d], where M = I + Phi^T diag(sigma_sq)^-1 Phi.
//
// Binary form (VFile): mu, Phi, the log-determinant term, sigma_sq, the
// log-determinant term again, M^-1, 1 / sigma_sq, the scaled loadings.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"

namespace HLXVisionLib {

class VFile;
class VProbModelPPCA;

class VProbModelFactorAnalyser
{
public:
    // An empty model (no dimensions).
    VProbModelFactorAnalyser();
    VProbModelFactorAnalyser(const VArray& data, unsigned int K, unsigned int iterations);
    explicit VProbModelFactorAnalyser(VFile& file);

    // Expectation maximisation over the columns of data from random
    // loadings; false, with the model unchanged, when K is not below D.
    bool train(const VArray& data, unsigned int K, unsigned int iterations);

    // Data of another dimension, and a model whose shapes disagree, warn and
    // give -1e30 (an empty array). The total of no columns is 0.
    double inq_one_log_prob(const VArray& x) const;
    VArray inq_log_prob(const VArray& X) const;
    double inq_total_log_prob(const VArray& X) const;
    VArray inq_log_prob_deriv(const VArray& x) const;
    VArray inq_sample() const;
    VArray inq_sample_no_noise() const;
    // Posterior means of the factors, K x N.
    VArray inq_hidden(const VArray& X) const;
    // Phi H + mu, D x N.
    VArray inq_observed(const VArray& H) const;
    VArray project_to_subspace(const VArray& X) const;
    // E (K x N) and S (K x K, the summed second moments) of centred data.
    void compute_e_step(VArray* E, VArray* S, const VArray& Xc) const;
    // x with its missing entries (missing != 0) replaced by the conditional
    // estimate given the others.
    VArray predict_missing_data(const VArray& x, const VArray& missing) const;

    bool set(const VArray& mean, const VArray& phi, const VArray& sigma_sq);
    bool set_mean(const VArray& mean);
    bool set_phi(const VArray& phi);
    bool set_sigma_sq(const VArray& sigma_sq);

    const VArray& inq_mean() const { return mean; }
    const VArray& inq_phi() const { return phi; }
    const VArray& inq_sigma_sq() const { return sigma_sq; }
    double inq_log_det() const { return log_det; }
    const VArray& inq_inner_inverse() const { return inner_inverse; }
    const VArray& inq_reciprocal_noise() const { return reciprocal_noise; }
    const VArray& inq_scaled_loadings() const { return scaled_loadings; }

    // Stop at the first failing item; reading keeps what was read before it
    // while the shapes still agree. Arrays of shapes that disagree (mu
    // D x 1, Phi D x K, sigma_sq D x 1, M^-1 K x K, ...) warn and leave an
    // empty model; the result is then false.
    bool write(VFile& file) const;
    bool read(VFile& file);
    bool save(const VString& path) const;
    bool load(const VString& path);

private:
    friend class VProbModelPPCA;
    // The derived quantities from phi and sigma_sq.
    void refresh();
    // mu D x 1, Phi D x K, sigma_sq D x 1, M^-1 K x K, 1 / sigma_sq D x 1
    // and the scaled loadings D x K, with D > 0.
    bool shapes_agree() const;
    void clear();
    // The model's shapes agree and X has D rows; else a warning naming
    // where.
    bool dimension_ok(const VArray& X, const char* where) const;
    // x holds a column; else a warning naming where.
    static bool one_column(const VArray& x, const char* where);

    VArray mean;
    VArray phi;
    VArray sigma_sq;
    double log_det = 1.0;
    VArray inner_inverse;
    VArray reciprocal_noise;
    VArray scaled_loadings;
};

}  // namespace HLXVisionLib

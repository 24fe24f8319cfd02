// VProbModelPPCA: probabilistic PCA fitted in closed form: a Gaussian with
// covariance phi phi^T + sigma^2 I over D-dimensional columns, from the
// eigen-decomposition of the scatter matrix Xc Xc^T (the plain sum of outer
// products of the centred samples, not divided by N). It hands the result
// over as a factor analyser, which evaluates, samples and projects.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"

namespace HLXVisionLib {

class VProbModelPPCA
{
public:
    VProbModelPPCA();

    // X holds one sample per column; k factors. Refused, with a warning and
    // the model unchanged, when k is not below D or when no noise variance
    // is left (k at or above the centred data's rank). Prints
    // "PPCA Model: L = %f\n" with the fit's total log-likelihood.
    bool train(const VArray& X, unsigned int k);
    VProbModelFactorAnalyser to_factor_analyser() const;

    const VArray& inq_mean() const { return mean; }
    const VArray& inq_phi() const { return phi; }
    const VArray& inq_sigma_sq() const { return sigma_sq; }
    double inq_log_det() const { return log_det; }

private:
    VArray mean;
    VArray phi;
    VArray sigma_sq;
    double log_det = 1.0;
    VArray inner_inverse;
    VArray reciprocal_noise;
    VArray scaled_loadings;
};

}  // namespace HLXVisionLib

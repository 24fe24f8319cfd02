// VProbModelGauss: the univariate normal distribution N(mean, variance),
// fitted by maximum likelihood, maximum a posteriori or Bayesian updating
// of a normal-inverse-gamma prior. The second number everywhere is the
// variance, not the standard deviation.
//
// The static members are the standard normal's density, two approximations
// of its distribution function (Cody's rational Chebyshev one and the
// erf approximation 7.1.26 of Abramowitz and Stegun) and two inverses
// (Acklam's rational approximation and a bisection).
//
// Data vectors are row or column vectors; the array results are 1 x N rows.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelBase.h"
#include "HLXVisionLib/Models/VProbModelNormInvGam.h"

namespace HLXVisionLib {

class VProbModelGauss : public VProbModelBase
{
public:
    // How the parameters were last set.
    enum FitType { FIT_NONE = 0, FIT_ML = 1, FIT_MAP = 2, FIT_BAYES = 3 };

    VProbModelGauss() = default;
    VProbModelGauss(double mean, double variance);

    // Stores both unchecked; always true.
    bool set(double mean, double variance);

    double inq_mean() const { return mean; }
    double inq_variance() const { return variance; }
    int inq_fit_type() const { return fit_type; }
    const VProbModelNormInvGam& inq_posterior() const { return posterior; }

    double inq_log_prob(double x) const;
    double inq_log_prob_main(double x) const;
    double inq_prob(double x) const;
    // One log density per element of a data vector; anything else warns and
    // gives an empty array.
    VArray inq_log_prob(const VArray& data) const;
    double inq_total_log_prob(const VArray& data) const;
    // mean + sqrt(variance) times a standard normal draw.
    double inq_sample() const;

    // Maximum likelihood (the variance divided by N); the total log density
    // of the data under the fit. Not a data vector, or no elements: a
    // warning, 0 and the model unchanged.
    double fit_ml(const VArray& data);
    // Maximum a posteriori under the prior; data of more than one row warn
    // and give 0 with the model unchanged.
    double fit_map(const VArray& data, const VProbModelNormInvGam& prior);
    // Stores the posterior of the prior given the data; the mean and the
    // variance are left as they were, and the result is the total log
    // density of the data under them.
    double fit_bayes(const VArray& data, const VProbModelNormInvGam& prior);
    // The log posterior predictive density of x under the stored posterior.
    double inq_log_prob_bayesian(double x) const;

    // The standard normal density.
    static double gauss(double x);
    // The standard normal distribution function by Cody's approximation,
    // exact to double precision; results below 2^-52 are 0.
    static double cum_gauss(double x);
    // The same from erf by Abramowitz and Stegun 7.1.26 (error below 7.5e-8).
    static double cum_gauss2(double x);
    // The quantile by Acklam's approximation, p outside (0, 1) taken as the
    // lower or upper break point.
    static double gauss_inv(double p);
    // The quantile by bisection of cum_gauss on [-10, 10] to 0.001.
    static double cum_gauss_inv(double p);

private:
    int fit_type = FIT_NONE;
    double mean = 0.0;
    double variance = 1.0;
    VProbModelNormInvGam posterior;
};

}  // namespace HLXVisionLib

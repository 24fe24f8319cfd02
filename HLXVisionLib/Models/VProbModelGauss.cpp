/*
 * Evaluates, samples and fits a univariate normal held as a mean and a variance, and computes the
 * standard normal's density, distribution function and quantile. fit_ml and fit_map replace the
 * mean and variance, so later densities and samples follow the new fit. fit_bayes writes just the
 * posterior, which inq_log_prob_bayesian reads in place of the mean and variance, so that call
 * needs a fit_bayes before it. The totals returned by the fits are sums of the scalar log density
 * over the training data. The static functions use no model state.
 */
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// ln(sqrt(2 pi)).
constexpr double s_log_sqrt_2pi = 0.9189385332046727;
// The double machine epsilon, 2^-52.
constexpr double s_eps = 2.220446049250313e-16;

// The elements of a data vector (row or column); false for anything else.
bool data_vector(const VArray& data)
{
    return data.inq_is_row_vector() || data.inq_is_column_vector();
}

// The number of values of a data vector held in its first row (rows of
// fewer than one row hold none).
unsigned int first_row_count(const VArray& data)
{
    if (data.inq_no_rows() == 0)
        return 0;
    return std::min(data.inq_no_cols(), data.inq_no_elements());
}

}  // namespace

// fit_type stays FIT_NONE here, whereas set() with the same two numbers marks the model FIT_ML.
VProbModelGauss::VProbModelGauss(double m, double v) : mean(m), variance(v) {}

bool VProbModelGauss::set(double m, double v)
{
    mean = m;
    variance = v;
    fit_type = FIT_ML;
    return true;
}

double VProbModelGauss::inq_log_prob(double x) const
{
    const double d = x - mean;
    // The variance has to be above 0; at 0 the result is NaN for any x. With mean 0, variance 1
    // and x = 1 the terms are -0.9189 - 0.5 = -1.4189.
    return -0.5 * std::log(2.0 * M_PI * variance) - d * d / (2.0 * variance);
}

double VProbModelGauss::inq_log_prob_main(double x) const
{
    return inq_log_prob(x);
}

double VProbModelGauss::inq_prob(double x) const
{
    return std::exp(inq_log_prob(x));
}

VArray VProbModelGauss::inq_log_prob(const VArray& data) const
{
    if (!data_vector(data)) {
        VWarn("VProbModelGauss:inq_log_prob - requires vector of univariate values\n");
        return VArray();
    }
    const unsigned int n = data.inq_no_elements();
    VArray out(1, n);
    const double* x = data.inq_data_ptr();
    double* r = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        r[i] = inq_log_prob(x[i]);
    return out;
}

double VProbModelGauss::inq_total_log_prob(const VArray& data) const
{
    const VArray lp = inq_log_prob(data);
    return lp.inq_is_empty() ? 0.0 : lp.inq_sum_all();
}

double VProbModelGauss::inq_sample() const
{
    return mean + std::sqrt(variance) * VRandNormal();
}

double VProbModelGauss::fit_ml(const VArray& data)
{
    if (!data_vector(data)) {
        VWarn("VProbModelGauss:fit_ml - must be trained with vector\n");
        return 0.0;
    }
    // No elements would give a mean of 0 / 0: the model keeps its values.
    const unsigned int n = data.inq_no_elements();
    if (n == 0) {
        VWarn("VProbModelGauss:fit_ml - no data to train with\n");
        return 0.0;
    }
    const double* x = data.inq_data_ptr();
    double s = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        s += x[i];
    const double m = s / n;
    // The second pass needs the finished mean. For the data 1, 3: m = 2, ss = 1 + 1 = 2 and the
    // variance is 2 / 2 = 1.
    double ss = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        ss += (x[i] - m) * (x[i] - m);
    set(m, ss / n);
    return inq_total_log_prob(data);
}

double VProbModelGauss::fit_map(const VArray& data, const VProbModelNormInvGam& prior)
{
    // A row of values is expected: a column of two or more, which fit_ml accepts, is refused here.
    if (data.inq_no_rows() >= 2 || data.inq_no_dims() > 2) {
        VWarn("VProbModelGauss:fit_map - number of dimensions must be one");
        return 0.0;
    }
    const unsigned int n = first_row_count(data);
    const double* x = data.inq_data_ptr();
    const double alpha = prior.inq_alpha(), beta = prior.inq_beta(), gamma = prior.inq_gamma(),
                 delta = prior.inq_delta();
    double s = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        s += x[i];
    // The prior counts as gamma further samples at delta. Data 1, 3 with alpha = beta = gamma = 1
    // and delta = 2 give m = (4 + 2) / 3 = 2, ss = 2 and a variance of (2 + 2 + 0) / (2 + 3 + 2) =
    // 4/7. With no data m is delta, so gamma must not be 0 then.
    const double m = (s + gamma * delta) / (n + gamma);
    double ss = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        ss += (x[i] - m) * (x[i] - m);
    // Assigned directly, as set() would mark the fit FIT_ML.
    mean = m;
    variance = (ss + 2.0 * beta + gamma * (delta - m) * (delta - m)) / (n + 3.0 + 2.0 * alpha);
    fit_type = FIT_MAP;
    double total = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        total += inq_log_prob(x[i]);
    return total;
}

double VProbModelGauss::fit_bayes(const VArray& data, const VProbModelNormInvGam& prior)
{
    if (data.inq_no_rows() >= 2 || data.inq_no_dims() > 2) {
        VWarn("VProbModelGauss:fit_bayes - number of dimensions must be one");
        return 0.0;
    }
    const unsigned int n = first_row_count(data);
    const double* x = data.inq_data_ptr();
    // The prior's numbers are copied before posterior.set() below, so the model's own
    // inq_posterior() can be passed as the prior to add data batch by batch.
    const double alpha = prior.inq_alpha(), beta = prior.inq_beta(), gamma = prior.inq_gamma(),
                 delta = prior.inq_delta();
    // The count, the sum and the sum of squares are all the update needs. Data 1, 3 with alpha =
    // beta = gamma = 1, delta = 0 give s1 = 4, s2 = 10, gd = 4, and a posterior of alpha 2, beta 5
    // + 1 + 0 - 16/6 = 3.33, gamma 3, delta 4/3.
    double s1 = 0.0, s2 = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        s1 += x[i];
        s2 += x[i] * x[i];
    }
    const double gd = gamma * delta + s1;
    posterior.set(alpha + n / 2.0, s2 / 2.0 + beta + gamma * delta * delta / 2.0 - gd * gd / (2.0 * (gamma + n)),
                  gamma + n, gd / (gamma + n));
    fit_type = FIT_BAYES;
    double total = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        total += inq_log_prob(x[i]);
    return total;
}

double VProbModelGauss::inq_log_prob_bayesian(double x) const
{
    const double alpha = posterior.inq_alpha(), beta = posterior.inq_beta(), gamma = posterior.inq_gamma(),
                 delta = posterior.inq_delta();
    const double alpha_p = alpha + 0.5;
    const double gd = gamma * delta + x;
    const double beta_p = x * x / 2.0 + beta + gamma * delta * delta / 2.0 - gd * gd / (2.0 * (gamma + 1.0));
    const double gamma_p = gamma + 1.0;
    // The log of the ratio of the normalising constants after and before x is added as one more
    // sample, the update being that of fit_bayes with n = 1. Staying in logs keeps the gamma
    // functions from overflowing at large alpha; beta and gamma must be above 0.
    return -s_log_sqrt_2pi + 0.5 * std::log(gamma) - 0.5 * std::log(gamma_p) + alpha * std::log(beta) -
           alpha_p * std::log(beta_p) + VGammaLn(alpha_p) - VGammaLn(alpha);
}

double VProbModelGauss::gauss(double x)
{
    return std::exp(-x * x / 2.0 - s_log_sqrt_2pi);
}

// W. J. Cody, "Rational Chebyshev approximations for the error function",
// Math. Comp. 23 (1969), as in his routine ANORM: three ranges of |x|, each
// a ratio of polynomials; the exponential of the two outer ranges is split
// at s = floor(1.6 |x|) / 1.6, which keeps its value.
double VProbModelGauss::cum_gauss(double x)
{
    static const double a[5] = {2.2352520354606839287e00, 1.6102823106855587881e02, 1.0676894854603709582e03,
                                1.8154981253343561249e04, 6.5682337918207449113e-2};
    static const double b[4] = {4.7202581904688241870e01, 9.7609855173777669322e02, 1.0260932208618978205e04,
                                4.5507789335026729956e04};
    static const double c[9] = {3.9894151208813466764e-1, 8.8831497943883759412e00, 9.3506656132177855979e01,
                                5.9727027639480026226e02, 2.4945375852903726711e03, 6.8481904505362823326e03,
                                1.1602651437647350124e04, 9.8427148383839780218e03, 1.0765576773720192317e-8};
    static const double d[8] = {2.2266688044328115691e01, 2.3538790178262499861e02, 1.5193775994075548050e03,
                                6.4855582982667607550e03, 1.8615571640885098091e04, 3.4900952721145977266e04,
                                3.8912003286093271411e04, 1.9685429676859990727e04};
    static const double p[6] = {2.1589853405795699e-1, 1.274011611602473639e-1, 2.2235277870649807e-2,
                                1.421619193227893466e-3, 2.9112874951168792e-5, 2.307344176494017303e-2};
    static const double q[5] = {1.28426009614491121e00, 4.68238212480865118e-1, 6.59881378689285515e-2,
                                3.78239633202758244e-3, 7.29751555083966205e-5};
    static const double one_over_sqrt_2pi = 3.9894228040143267794e-1;
    if (std::isnan(x))
        return x;

    const double y = std::fabs(x);
    double result = 0.0;
    if (y <= 0.66291) {
        const double xsq = y > s_eps ? x * x : 0.0;
        // Horner's scheme: a[4] leads the numerator, the denominator's leading coefficient is 1,
        // and a[3] and b[3] are the constant terms. For |x| up to s_eps the ratio is a[3] / b[3],
        // about 0.3989, the slope at 0.
        double num = a[4] * xsq, den = xsq;
        for (int i = 0; i < 3; ++i) {
            num = (num + a[i]) * xsq;
            den = (den + b[i]) * xsq;
        }
        result = 0.5 + x * (num + a[3]) / (den + b[3]);
    } else {
        double tail = 0.0;
        if (y <= 5.656854248) {
            double num = c[8] * y, den = y;
            for (int i = 0; i < 7; ++i) {
                num = (num + c[i]) * y;
                den = (den + d[i]) * y;
            }
            tail = (num + c[7]) / (den + d[7]);
        } else {
            const double z = 1.0 / (x * x);
            double num = p[5] * z, den = z;
            for (int i = 0; i < 4; ++i) {
                num = (num + p[i]) * z;
                den = (den + q[i]) * z;
            }
            tail = (one_over_sqrt_2pi - z * (num + p[4]) / (den + q[4])) / y;
        }
        const double s = std::floor(1.6 * y) / 1.6;
        // For y = 2: s = floor(3.2) / 1.6 = 1.875 and del = 0.125 * 3.875 = 0.484375, so s^2 + del
        // = 3.515625 + 0.484375 = 4 = y^2. s has few digits, so squaring it adds next to no
        // rounding to the exponent.
        const double del = (y - s) * (y + s);
        tail *= std::exp(-s * s * 0.5) * std::exp(-del * 0.5);
        // tail is the area beyond |x|. For negative x it is the answer itself, so no digits are
        // lost in a subtraction from 1.
        result = x > 0 ? 1.0 - tail : tail;
    }
    return result < s_eps ? 0.0 : result;
}

// Abramowitz and Stegun 7.1.26: erf(a) = 1 - t P(t) exp(-a^2) with
// t = 1 / (1 + 0.3275911 a).
double VProbModelGauss::cum_gauss2(double x)
{
    const double a = std::fabs(x) / std::sqrt(2.0);
    const double t = 1.0 / (1.0 + 0.3275911 * a);
    const double poly =
        0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)));
    const double erf = 1.0 - t * poly * std::exp(-a * a);
    // The erf formula holds for a >= 0, so the sign of x is put back here by symmetry. At x = 0, t
    // is 1 and erf comes out as 1e-9, so the result is 0.5 + 5e-10 and not exactly 0.5.
    return x >= 0 ? 0.5 * (1.0 + erf) : 0.5 * (1.0 - erf);
}

// P. J. Acklam's rational approximation of the normal quantile, relative
// error below 1.15e-9, here with the lower break point 0.002425 (and its
// mirror 0.997575), so the central ratio covers more of the tails.
double VProbModelGauss::gauss_inv(double p)
{
    static const double a[6] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[5] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[6] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[4] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                3.754408661907416e+00};
    const double low = 0.002425, high = 1.0 - low;
    if (std::isnan(p)) {
        VWarn("VProbModelGauss::gauss_inv -- probability is not a number\n");
        return 0.0;
    }
    // A p of 0 or 1 would make the logarithm below infinite; the break points give about -2.82 and
    // 2.82 instead. A small p inside the range is used as it is: 0.001 gives q = 3.717 and a
    // quantile of -3.09.
    if (p <= 0.0)
        p = low;
    if (p >= 1.0)
        p = high;
    if (p < low || p > high) {
        const double q = std::sqrt(-2.0 * std::log(p < low ? p : 1.0 - p));
        const double v = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
                         ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
        return p < low ? v : -v;
    }
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

// Halves [-10, 10] 15 times, as 20 / 2^15 = 0.0006 is the first width not above 0.001, and returns
// the last midpoint. A p of 1 or more, or NaN, keeps moving lo up and ends just below 10; p = 0
// ends near -8.1, where cum_gauss becomes 0.
double VProbModelGauss::cum_gauss_inv(double p)
{
    double lo = -10.0, hi = 10.0, mid = 0.0;
    do {
        mid = (lo + hi) / 2.0;
        if (cum_gauss(mid) > p)
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 0.001);
    return mid;
}

}  // namespace HLXVisionLib

/*
 * Evaluates and samples a gamma distribution given by shape and scale. set is the gate through
 * which both parameters pass, and the densities and the sampler read them without further tests.
 * The single-value density works in logs and inq_prob exponentiates it, while the array form
 * repeats the formula with its constant terms computed once.
 */
#include "HLXVisionLib/Models/VProbModelGamma.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

VProbModelGamma::VProbModelGamma(double k, double theta)
{
    set(k, theta);
}

bool VProbModelGamma::set(double k, double theta)
{
    // Written as negated comparisons so that NaN is refused too; a refusal keeps the earlier
    // parameters.
    if (!(k > 0.0) || !(theta > 0.0)) {
        VWarn("VProbModelGamma::set shape or scale parameters <= 0");
        return false;
    }
    shape = k;
    scale = theta;
    set_flag = 1;
    return true;
}

double VProbModelGamma::inq_log_prob(double x) const
{
    // For shape 2, scale 1 and x = 1 this is 0 - 1 - 0 - 0 = -1.
    return (shape - 1.0) * std::log(x) - x / scale - shape * std::log(scale) - VGammaLn(shape);
}

double VProbModelGamma::inq_log_prob_main(double x) const
{
    return inq_log_prob(x);
}

double VProbModelGamma::inq_prob(double x) const
{
    return std::exp(inq_log_prob(x));
}

VArray VProbModelGamma::inq_log_prob(const VArray& data) const
{
    if (!data.inq_is_row_vector() && !data.inq_is_column_vector()) {
        VWarn("VProbModelGamma:inq_log_prob - requires vector of univariate values\n");
        return VArray();
    }
    const unsigned int n = data.inq_no_elements();
    VArray out(1, n);
    const double lg = VGammaLn(shape), ls = std::log(scale);
    const double* x = data.inq_data_ptr();
    double* r = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        r[i] = (shape - 1.0) * std::log(x[i]) - x[i] / scale - shape * ls - lg;
    return out;
}

double VProbModelGamma::inq_total_log_prob(const VArray& data) const
{
    const VArray lp = inq_log_prob(data);
    // An array that is not a vector therefore totals 0, after the warning.
    return lp.inq_is_empty() ? 0.0 : lp.inq_sum_all();
}

// G. Marsaglia and W. W. Tsang, "A simple method for generating gamma
// variables", ACM TOMS 26 (2000): squeeze-free rejection from a cubed
// normal; shapes below 1 are drawn at k + 1 and scaled by u^(1/k).
double VProbModelGamma::inq_sample() const
{
    const bool boost = shape < 1.0;
    // The boost keeps d at 2/3 or more, so the square root below is real: shape 0.5 gives d = 1.5
    // - 1/3 = 7/6.
    const double d = (boost ? shape + 1.0 : shape) - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    double v = 0.0;
    for (;;) {
        const double x = VRandNormal();
        const double u = VRandUniform(0.0, 1.0);
        v = 1.0 + c * x;
        v = v * v * v;
        // Must come before the test below, which takes the log of v.
        if (v <= 0.0)
            continue;
        if (std::log(u) < x * x / 2.0 + d - d * v + d * std::log(v))
            break;
    }
    double variate = d * v;
    if (boost)
        variate *= std::pow(VRandUniform(0.0, 1.0), 1.0 / shape);
    return variate * scale;
}

}  // namespace HLXVisionLib

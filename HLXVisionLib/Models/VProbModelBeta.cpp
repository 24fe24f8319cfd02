/*
 * Evaluates and samples a beta distribution, with the normaliser computed once in set_params,
 * through which both constructors go.
 */
#include "HLXVisionLib/Models/VProbModelBeta.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Models/VProbModelGamma.h"

#include <cmath>

namespace HLXVisionLib {

VProbModelBeta::VProbModelBeta()
{
    set_params(1.0, 1.0);
}

VProbModelBeta::VProbModelBeta(double pa, double pb)
{
    set_params(pa, pb);
}

void VProbModelBeta::set_params(double pa, double pb)
{
    a = pa;
    b = pb;
    log_norm = VGammaLn(a + b) - VGammaLn(a) - VGammaLn(b);
}

double VProbModelBeta::inq_log_prob(double x) const
{
    return (a - 1.0) * std::log(x) + (b - 1.0) * std::log(1.0 - x) + log_norm;
}

double VProbModelBeta::inq_sample() const
{
    const VProbModelGamma ga(a, 1.0), gb(b, 1.0);
    double x = 0.0, y = 0.0;
    // Small shapes can make both variates vanish, and x / (x + y) would then become 0 / 0; a pair
    // with only one tiny value is kept.
    do {
        x = ga.inq_sample();
        y = gb.inq_sample();
    } while (x < 1e-8 && y < 1e-8);
    return x / (x + y);
}

}  // namespace HLXVisionLib

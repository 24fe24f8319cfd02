/*
 * Stores the four parameters exactly as given, without a range check, through one setter that the
 * constructor shares.
 */
#include "HLXVisionLib/Models/VProbModelNormInvGam.h"

namespace HLXVisionLib {

VProbModelNormInvGam::VProbModelNormInvGam(double alpha, double beta, double gamma, double delta)
{
    set(alpha, beta, gamma, delta);
}

void VProbModelNormInvGam::set(double a, double b, double g, double d)
{
    alpha = a;
    beta = b;
    gamma = g;
    delta = d;
}

}  // namespace HLXVisionLib

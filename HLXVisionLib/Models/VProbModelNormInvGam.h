// VProbModelNormInvGam: a normal-inverse-gamma distribution, the conjugate
// prior of a univariate normal with unknown mean and variance: shape alpha,
// scale beta, precision weight gamma and mean delta (defaults 1, 1, 1, 0).
#pragma once

namespace HLXVisionLib {

class VProbModelNormInvGam
{
public:
    VProbModelNormInvGam() = default;
    VProbModelNormInvGam(double alpha, double beta, double gamma, double delta);

    void set(double alpha, double beta, double gamma, double delta);

    double inq_alpha() const { return alpha; }
    double inq_beta() const { return beta; }
    double inq_gamma() const { return gamma; }
    double inq_delta() const { return delta; }

private:
    double alpha = 1.0;
    double beta = 1.0;
    double gamma = 1.0;
    double delta = 0.0;
};

}  // namespace HLXVisionLib

// VProbModelBeta: the beta distribution on (0, 1) with parameters a and b,
// keeping its log normaliser lnGamma(a + b) - lnGamma(a) - lnGamma(b).
#pragma once

namespace HLXVisionLib {

class VProbModelBeta
{
public:
    // a = b = 1, the uniform distribution.
    VProbModelBeta();
    VProbModelBeta(double a, double b);

    void set_params(double a, double b);

    double inq_a() const { return a; }
    double inq_b() const { return b; }
    double inq_log_normaliser() const { return log_norm; }

    // Outside (0, 1) the formula's own values (infinities, NaN).
    double inq_log_prob(double x) const;
    // X / (X + Y) of gamma variates of shapes a and b.
    double inq_sample() const;

private:
    double a = 1.0;
    double b = 1.0;
    double log_norm = 0.0;
};

}  // namespace HLXVisionLib

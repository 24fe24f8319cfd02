// VProbModelGamma: the gamma distribution of shape k and scale theta, with
// density x^(k-1) exp(-x / theta) / (Gamma(k) theta^k).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelBase.h"

namespace HLXVisionLib {

class VProbModelGamma : public VProbModelBase
{
public:
    // Shape 1, scale 1.
    VProbModelGamma() = default;
    // As set: values that are not above 0 warn and leave shape 1, scale 1.
    VProbModelGamma(double shape, double scale);

    // A shape or scale not above 0 (or not a number) warns and gives false
    // with nothing changed.
    bool set(double shape, double scale);

    double inq_shape() const { return shape; }
    double inq_scale() const { return scale; }
    bool inq_is_set() const { return set_flag != 0; }

    // Outside x > 0 the formula's own values (infinities, NaN).
    double inq_log_prob(double x) const;
    double inq_log_prob_main(double x) const;
    double inq_prob(double x) const;
    // One log density per element of a data vector; anything else warns and
    // gives an empty array.
    VArray inq_log_prob(const VArray& data) const;
    double inq_total_log_prob(const VArray& data) const;
    // One variate by the method of Marsaglia and Tsang.
    double inq_sample() const;

private:
    int set_flag = 0;
    double shape = 1.0;
    double scale = 1.0;
};

}  // namespace HLXVisionLib

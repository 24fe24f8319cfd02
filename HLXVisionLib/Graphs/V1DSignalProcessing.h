// V1DSignalProcessing: filters of a sampled 1-D signal, a 1 x N row (the
// filters run along the first row, over the columns): finite-difference
// first and second derivatives of accuracy 2, 4 or 6, a 7-tap Gaussian
// smoothing and the matching high-pass filter. Every filter is a
// correlation whose first and last (K - 1) / 2 outputs stay 0 for a kernel
// of K taps.
//
//   VArray slope = V1DSignalProcessing::calculate_first_derivative(signal, 1.0, 4);
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class V1DSignalProcessing
{
public:
    // A result of the signal's shape, zeros except at the columns c from h
    // to N - h - 1 (h = (K - 1) / 2, K the kernel's columns), which hold
    // sum_j kernel[j] signal[c - h + j]: the kernel is not reversed.
    static VArray convolve_filter(const VArray& signal, const VArray& kernel);
    // The central difference of the accuracy (2, 4 or 6) divided by the
    // spacing; another accuracy warns and gives zeros.
    static VArray calculate_first_derivative(const VArray& signal, const double& spacing, unsigned int accuracy);
    // The central second difference of the accuracy (2, 4 or 6), divided
    // once by the given value (the callers pass 1), not by its square.
    static VArray calculate_second_derivative(const VArray& signal, const double& spacing, unsigned int accuracy);
    // The seven normal densities of variance sigma^2 at -3 ... 3, not
    // renormalised, as the kernel. A sigma that is not positive and finite
    // warns and gives zeros.
    static VArray apply_gaussian(const VArray& signal, const double& sigma);
    // The kernel 1 at the middle tap minus the Gaussian's seven taps.
    static VArray apply_high_pass(const VArray& signal, const double& sigma);

    // The Gaussian's seven taps (empty for a sigma that is not positive and
    // finite).
    static VArray inq_gaussian_kernel(double sigma);
};

}  // namespace HLXVisionLib

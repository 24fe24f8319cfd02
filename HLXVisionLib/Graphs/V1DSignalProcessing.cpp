/*
 * Builds small row kernels and runs them over a signal through convolve_filter, the one place
 * where samples are read and summed. The derivatives pick fixed taps by accuracy and then scale
 * the result, while the smoothing and high-pass filters share the taps of inq_gaussian_kernel. An
 * empty kernel is the common sign of a bad argument, and it ends in zeros of the signal's shape.
 * Nothing is kept between calls.
 */
#include "HLXVisionLib/Graphs/V1DSignalProcessing.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// One row of n columns, since convolve_filter takes the tap count from the columns.
VArray kernel_of(const double* taps, unsigned int n)
{
    return VArray(taps, 1u, n);
}

}  // namespace

VArray V1DSignalProcessing::convolve_filter(const VArray& signal, const VArray& kernel)
{
    VArray out = VArray::zeros_array(signal);
    if (signal.inq_is_empty())
        return out;
    const int N = static_cast<int>(signal.inq_no_cols());
    // With no kernel, K is 0 and h is -1 / 2, which truncates to 0; each sum then runs over no
    // taps, so the null k is never read and the output stays zero.
    const int K = kernel.inq_is_empty() ? 0 : static_cast<int>(kernel.inq_no_cols());
    const int h = (K - 1) / 2;
    const double* s = signal.inq_data_ptr();
    const double* k = kernel.inq_is_empty() ? nullptr : kernel.inq_data_ptr();
    double* o = out.inq_data_ptr();
    // For N = 10 and K = 5, h is 2 and c runs from 2 to 7. Starting at h keeps i from going below
    // 0, and a signal shorter than an odd kernel gets no pass at all.
    for (int c = h; c < N - h; ++c) {
        double sum = 0.0;
        for (int j = 0; j < K; ++j) {
            const int i = c - h + j;
            // An even kernel reaches one tap past the end on the right.
            if (i < N)
                sum += k[j] * s[i];
        }
        o[c] = sum;
    }
    return out;
}

VArray V1DSignalProcessing::calculate_first_derivative(const VArray& signal, const double& spacing,
                                                       unsigned int accuracy)
{
    // The kernel is not reversed, so the negative taps weigh the earlier samples and a rising
    // signal gives a positive slope: 1, 4, 9 with k2 gives (9 - 1) / 2 = 4 at the middle.
    static const double k2[] = {-0.5, 0.0, 0.5};
    static const double k4[] = {1.0 / 12.0, -2.0 / 3.0, 0.0, 2.0 / 3.0, -1.0 / 12.0};
    static const double k6[] = {-1.0 / 60.0, 3.0 / 20.0, -3.0 / 4.0, 0.0, 3.0 / 4.0, -3.0 / 20.0, 1.0 / 60.0};
    VArray kernel;
    switch (accuracy) {
    case 2: kernel = kernel_of(k2, 3); break;
    case 4: kernel = kernel_of(k4, 5); break;
    case 6: kernel = kernel_of(k6, 7); break;
    // The kernel stays empty here, which makes the convolution below return zeros.
    default: VWarn("V1DSignalProcessing::calculate_first_derivative: incorrect choice of accuracy"); break;
    }
    VArray out = convolve_filter(signal, kernel);
    if (!out.inq_is_empty())
        out /= spacing;
    return out;
}

VArray V1DSignalProcessing::calculate_second_derivative(const VArray& signal, const double& spacing,
                                                        unsigned int accuracy)
{
    // The taps of each table sum to 0, so a constant signal gives 0 up to rounding; 1, 4, 9 with
    // k2 gives 1 - 8 + 9 = 2.
    static const double k2[] = {1.0, -2.0, 1.0};
    static const double k4[] = {-1.0 / 12.0, 4.0 / 3.0, -5.0 / 2.0, 4.0 / 3.0, -1.0 / 12.0};
    static const double k6[] = {1.0 / 90.0, -3.0 / 20.0, 3.0 / 2.0, -49.0 / 18.0, 3.0 / 2.0, -3.0 / 20.0, 1.0 / 90.0};
    VArray kernel;
    switch (accuracy) {
    case 2: kernel = kernel_of(k2, 3); break;
    case 4: kernel = kernel_of(k4, 5); break;
    case 6: kernel = kernel_of(k6, 7); break;
    default: VWarn("V1DSignalProcessing::calculate_second_derivative: incorrect choice of accuracy"); break;
    }
    VArray out = convolve_filter(signal, kernel);
    if (!out.inq_is_empty())
        out /= spacing;
    return out;
}

VArray V1DSignalProcessing::inq_gaussian_kernel(double sigma)
{
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        return VArray();
    // The normal density of mean 3 and variance sigma^2 at the taps 0 ... 6.
    const double variance = sigma * sigma;
    // For sigma = 1 the taps sum to about 0.9997, for sigma = 3 only to about 0.76, so a wide
    // Gaussian also lowers the signal's level.
    const double norm = 1.0 / std::sqrt(2.0 * M_PI * variance);
    double taps[7];
    for (int k = 0; k < 7; ++k)
        taps[k] = norm * std::exp(-0.5 * (k - 3) * (k - 3) / variance);
    return kernel_of(taps, 7);
}

VArray V1DSignalProcessing::apply_gaussian(const VArray& signal, const double& sigma)
{
    const VArray kernel = inq_gaussian_kernel(sigma);
    // inq_gaussian_kernel gives no warning itself, so each caller reports the bad sigma.
    if (kernel.inq_is_empty()) {
        VWarn("V1DSignalProcessing::apply_gaussian -- sigma must be positive\n");
        return VArray::zeros_array(signal);
    }
    return convolve_filter(signal, kernel);
}

VArray V1DSignalProcessing::apply_high_pass(const VArray& signal, const double& sigma)
{
    VArray kernel = inq_gaussian_kernel(sigma);
    if (kernel.inq_is_empty()) {
        VWarn("V1DSignalProcessing::apply_high_pass -- sigma must be positive\n");
        return VArray::zeros_array(signal);
    }
    // Negate first, then add 1 to the middle of the seven taps; the other order would negate the 1
    // as well. For sigma = 1 the middle tap becomes about 0.601, and away from the ends the result
    // is the signal minus its smoothed form.
    kernel *= -1.0;
    kernel.inq_data_ptr()[3] += 1.0;
    return convolve_filter(signal, kernel);
}

}  // namespace HLXVisionLib

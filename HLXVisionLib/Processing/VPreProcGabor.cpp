/*
 * Filters a one-layer image with complex Gabor filters by recursion along lines instead of a
 * sampled kernel, so the work per pixel does not grow with the standard deviation. The vector form
 * of compute checks its arguments, leaves sizes, parameters and the output pointer in members, and
 * runs a row pass and then a column pass for each filter. The passes share these members and the
 * scratch lines, so one object must not compute from two threads at once.
 */
#include "HLXVisionLib/Processing/VPreProcGabor.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace HLXVisionLib {

VPreProcGabor::VPreProcGabor() = default;

VPreProcGabor::~VPreProcGabor() = default;

VArray VPreProcGabor::compute(const VArray& image, double stddev, double orientation, double ratio)
{
    VArray s(1, 1), o(1, 1);
    s.inq_data_ptr()[0] = stddev;
    o.inq_data_ptr()[0] = orientation;
    return compute(image, s, o, ratio);
}

// Element j of stddevs pairs with element j of orientations; combinations are not formed. Two of
// each give two filters and four result layers. Input that fails a check warns and gives a
// default-constructed array.
VArray VPreProcGabor::compute(const VArray& image, VArray stddevs, VArray orientations, double ratio)
{
    if (image.inq_no_layers() >= 2) {
        VWarn("VPreprocGabor::compute -- the number of layers must be one\n");
        return VArray();
    }
    if (!(stddevs.inq_is_column_vector() || stddevs.inq_is_row_vector()) || stddevs.inq_is_empty() ||
        stddevs.inq_no_elements() != orientations.inq_no_elements()) {
        VWarn("VPreProcGabor::compute -- the standard deviation and orientations must be vectors of same size\n");
        return VArray();
    }
    if (image.inq_is_empty()) {
        VWarn("VPreprocGabor::compute -- the input image is empty");
        return VArray();
    }
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    // The recursions start from three samples at either end.
    if (rows < 3 || cols < 3) {
        VWarn("VPreprocGabor::compute -- the image has fewer than 3 rows or columns\n");
        return VArray();
    }
    // Rows and columns use the same scratch lines, hence the longer side: a 480 x 640 image needs
    // 640 values.
    if (cols != cached_cols || rows != cached_rows) {
        cached_cols = cols;
        cached_rows = rows;
        scratch_real.assign(std::max(rows, cols), 0.0);
        scratch_imag.assign(std::max(rows, cols), 0.0);
    }
    const unsigned int n = stddevs.inq_no_elements();
    VArray result(rows, cols, 2 * n);
    // Points into the local result, so it holds only until the filtering below is done and is
    // cleared before returning.
    output_data = result.inq_data_ptr();
    stddevs_used = stddevs;
    orientations_used = orientations;
    // Radians per pixel, for a wavelength of stddev times ratio: stddev 4 and ratio 1 give 1.571,
    // a period of 4 pixels.
    frequencies = VArray(n, 1);
    for (unsigned int j = 0; j < n; ++j)
        frequencies.inq_data_ptr()[j] = 1.0 / stddevs.inq_data_ptr()[j] * 2.0 * 3.141592653589793 / ratio;
    gabor_filter_2d(image.inq_data_ptr());
    output_data = nullptr;
    return result;
}

void VPreProcGabor::gabor_filter_2d(const double* image_data)
{
    if (output_data == nullptr || image_data == nullptr)
        return;
    const unsigned int rows = cached_rows, cols = cached_cols;
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (unsigned int j = 0; j < frequencies.inq_no_elements(); ++j) {
        const double w = frequencies.inq_data_ptr()[j];
        const double theta = orientations_used.inq_data_ptr()[j];
        const double sd = stddevs_used.inq_data_ptr()[j];
        // Filter j fills layers 2j (real) and 2j + 1 (imaginary).
        double* re = output_data + plane * (2 * j);
        double* im = output_data + plane * (2 * j + 1);
        for (unsigned int r = 0; r < rows; ++r)
            gabor_filter(re + static_cast<size_t>(r) * cols, im + static_cast<size_t>(r) * cols,
                         image_data + static_cast<size_t>(r) * cols, cols, 1, w * std::cos(theta), sd);
        // Works in place on the row pass's output, so it must come second. The frequency is split
        // between the passes by the cosine and sine of the orientation, in radians.
        for (unsigned int c = 0; c < cols; ++c)
            gabor_filter_comp(re + c, im + c, re + c, im + c, rows, cols, w * std::sin(theta), sd);
    }
}

void VPreProcGabor::gabor_filter(double* out_real, double* out_imag, const double* in, unsigned int length,
                                 unsigned int stride, double frequency, double stddev)
{
    filter(out_real, out_imag, in, nullptr, length, stride, frequency, stddev);
}

void VPreProcGabor::gabor_filter_comp(double* out_real, double* out_imag, const double* in_real, double* in_imag,
                                      unsigned int length, unsigned int stride, double frequency, double stddev)
{
    filter(out_real, out_imag, in_real, in_imag, length, stride, frequency, stddev);
}

// Runs a third-order recursion forward into the scratch lines, then backward into the output.
// Input is read only in the forward pass, which is why output and input may be the same memory.
void VPreProcGabor::filter(double* out_real, double* out_imag, const double* in_real, const double* in_imag,
                           unsigned int length, unsigned int stride, double frequency, double stddev)
{
    using C = std::complex<double>;
    if (length < 3)
        return;
    if (scratch_real.size() < length) {
        scratch_real.assign(length, 0.0);
        scratch_imag.assign(length, 0.0);
    }
    // The two branches nearly meet at 3.556, both giving about 2.509; stddev 4 gives about 2.944.
    const double q = stddev >= 3.556 ? 2.5091 + 0.9804 * (stddev - 3.556)
                                     : 0.0561 * stddev * stddev + 0.5784 * stddev - 0.2568;
    const double b0 = (q * q + 2.21566 * q + 3.2037296485) * (1.1668 + q);
    const double b1 = -q * (3 * q * q + 6.76492 * q + 5.7889617365) / b0;
    const double b2 = q * q * (3 * q + 3.38246) / b0;
    const double b3 = -q * q * q / b0;
    // Equals 1 + b1 + b2 + b3. Each pass amplifies the tuned frequency by 1 / g, so the squared
    // gain brings it back to one.
    const double g = 3.7381117538698008 / b0;
    const double gain = g * g;
    // Rotating the real coefficients by the frequency moves the smoothing response from zero to
    // that frequency.
    const C a1 = b1 * std::polar(1.0, frequency), a2 = b2 * std::polar(1.0, 2 * frequency),
            a3 = b3 * std::polar(1.0, 3 * frequency);
    // A constant input x settles at x / d, which gives the start values at both ends.
    const C d = 1.0 + a1 + a2 + a3;
    auto x = [&](unsigned int k) {
        const size_t i = static_cast<size_t>(k) * stride;
        return C(in_real[i], in_imag ? in_imag[i] : 0.0);
    };
    // Forward pass from the steady state of the first sample.
    double* wr = scratch_real.data();
    double* wi = scratch_imag.data();
    const C w0 = x(0) / d;
    C w1 = w0, w2 = w0, w3 = w0;  // w[n-1], w[n-2], w[n-3]
    for (unsigned int k = 0; k < 3; ++k) {
        wr[k] = w0.real();
        wi[k] = w0.imag();
    }
    for (unsigned int k = 3; k < length; ++k) {
        const C w = x(k) - (a1 * w1 + a2 * w2 + a3 * w3);
        wr[k] = w.real();
        wi[k] = w.imag();
        w3 = w2;
        w2 = w1;
        w1 = w;
    }
    // Backward pass from the steady state of the last sample; the gain once.
    const C c1 = std::conj(a1), c2 = std::conj(a2), c3 = std::conj(a3);
    const C yl = gain * C(wr[length - 1], wi[length - 1]) / std::conj(d);
    C y1 = yl, y2 = yl, y3 = yl;  // y[n+1], y[n+2], y[n+3]
    for (unsigned int k = length - 3; k < length; ++k) {
        out_real[static_cast<size_t>(k) * stride] = yl.real();
        out_imag[static_cast<size_t>(k) * stride] = yl.imag();
    }
    // The index is signed so that the loop can end below zero; with length 3 it starts at -1 and
    // does not run.
    for (int k = static_cast<int>(length) - 4; k >= 0; --k) {
        const C y = gain * C(wr[k], wi[k]) - (c1 * y1 + c2 * y2 + c3 * y3);
        out_real[static_cast<size_t>(k) * stride] = y.real();
        out_imag[static_cast<size_t>(k) * stride] = y.imag();
        y3 = y2;
        y2 = y1;
        y1 = y;
    }
}

}  // namespace HLXVisionLib

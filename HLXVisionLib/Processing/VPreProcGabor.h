// VPreProcGabor: a bank of complex Gabor filters on a one-layer image,
// each a separable recursive filter (the recursive Gabor filter of Young,
// van Vliet and van Ginkel on their recursive Gaussian), so the cost per
// pixel does not depend on the width. Filter j has Gaussian standard
// deviation sd[j] pixels, orientation theta[j] radians and wavelength
// ratio * sd[j]; its response is the image convolved with the unit-mass
// Gaussian times exp(i omega (cos theta x + sin theta y)), real part in
// layer 2j, imaginary part in layer 2j + 1.
//
//   VPreProcGabor bank;
//   VArray responses = bank.compute(grey, sds, thetas, 2.0);
//
// The object keeps scratch rows between calls: one object per thread.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <vector>

namespace HLXVisionLib {

class VPreProcGabor
{
public:
    VPreProcGabor();
    ~VPreProcGabor();
    VPreProcGabor(const VPreProcGabor&) = delete;
    VPreProcGabor& operator=(const VPreProcGabor&) = delete;

    // Rows x columns x 2n responses. An image of two or more layers,
    // vectors of different sizes (or not vectors, or empty), an empty image
    // and images of fewer than three rows or columns warn and give an empty
    // array.
    VArray compute(const VArray& image, VArray stddevs, VArray orientations, double ratio);
    VArray compute(const VArray& image, double stddev, double orientation, double ratio);

    // Every filter of the current bank over the image data into the result.
    void gabor_filter_2d(const double* image_data);
    // One-dimensional filters of length samples stride apart; the complex
    // form may work in place.
    void gabor_filter(double* out_real, double* out_imag, const double* in, unsigned int length, unsigned int stride,
                      double frequency, double stddev);
    void gabor_filter_comp(double* out_real, double* out_imag, const double* in_real, double* in_imag,
                           unsigned int length, unsigned int stride, double frequency, double stddev);

private:
    void filter(double* out_real, double* out_imag, const double* in_real, const double* in_imag,
                unsigned int length, unsigned int stride, double frequency, double stddev);

    double* output_data = nullptr;
    std::vector<double> scratch_real;
    std::vector<double> scratch_imag;
    VArray frequencies;
    VArray orientations_used;
    VArray stddevs_used;
    unsigned int cached_cols = 0;
    unsigned int cached_rows = 0;
};

}  // namespace HLXVisionLib

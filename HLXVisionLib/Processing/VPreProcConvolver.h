// VPreProcConvolver: the one 2-D kernel filter of the vision library and its
// named kernels. The convolution is direct (no separation, no FFT), a true
// convolution (the kernel is turned by 180 degrees) with zero padding:
// terms that fall outside the picture are left out and nothing is
// renormalised. The anchor is kernel row kh / 2, column kw / 2 for odd and
// even sizes alike.
//
// Inputs and outputs may be double, float, int or byte arrays; kernels are
// double or float matrices (their first layer). Sums run in the kernel's
// type; int outputs truncate toward zero, byte outputs clip to 0 ... 255
// and truncate. Layers min(input layers, output layers) are filtered; the
// output is never resized: it must have the input's columns and rows.
//
//   VArray gx(image.inq_no_rows(), image.inq_no_cols());
//   VPreProcConvolver::convolve_raw_kernel(image, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
//
// Single-threaded and stateless: calls on distinct outputs may run in
// parallel. The input and the output must be different arrays.
#pragma once

namespace HLXVisionLib {

class VArrayBase;
class VArrayMatrixBase;

class VPreProcConvolver
{
public:
    // Row by row.
    static const double FILTER_SMOOTH_3x3[9];
    static const double FILTER_BLUR_3x3[9];
    static const double FILTER_DEFOCUS_3x3[9];
    static const double FILTER_IMPULSE_3x3[9];
    static const double FILTER_EDGE_ENHANCE_3x3[9];
    static const double FILTER_SHARPEN_3x3[9];
    static const double FILTER_SOBELX_3x3[9];
    static const double FILTER_SOBELY_3x3[9];
    // The 5 x 5 kernels are not normalised (sums 273, 100, 25 and 16).
    static const double FILTER_GAUSSIAN_5x5[25];
    static const double FILTER_SMOOTH_5x5[25];
    static const double FILTER_BLUR_5x5[25];
    static const double FILTER_DEFOCUS_5x5[25];

    // Filters input into output with kernel (element types 'c', 'i', 'f',
    // 'd' for the arrays, 'd' or 'f' for the kernel; any other code writes
    // nothing). An output whose columns or rows differ from the input's
    // warns and is left untouched. The caller's kernel is not changed.
    static void convolve(const VArrayBase& input, VArrayBase* output, const VArrayMatrixBase& kernel);
    // The same with a double kernel of kh rows of kw values, row after row.
    // Negative sizes, or no values for a non-empty kernel, warn and write
    // nothing.
    static void convolve_raw_kernel(const VArrayBase& input, VArrayBase* output, const double* values, int kw,
                                    int kh);

    // Byte stores of a sum: 255 above 255, 0 below 0 (and for NaN), else the
    // value truncated toward zero.
    static void assign_and_normalise(unsigned char* out, double* value);
    static void assign_and_normalise(unsigned char* out, float* value);
};

}  // namespace HLXVisionLib

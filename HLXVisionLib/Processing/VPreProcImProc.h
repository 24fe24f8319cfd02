// VPreProcImProc: the image operations of the preprocessing chain on the
// first layer of double arrays: cropping by fractions, logarithm, global and
// local (grid of cells) variance normalisation and histogram equalisation,
// and the local orientation map. Each takes the output first and the input
// second; the output is made a zero array of the input's rows and columns
// (one layer) unless it already has them, and every element of it is
// written.
//
//   VArray out;
//   VPreProcImProc::local_histogram_equalise(&out, &face, 5, 5);
//
// Stateless; safe on distinct arrays from several threads.
#pragma once

namespace HLXVisionLib {

class VArray;

class VPreProcImProc
{
public:
    // Columns trunc(left W) ... trunc(right W) and rows trunc(top H) ...
    // trunc(bottom H), both ends included and clamped into the picture
    // (right and bottom 1.0 take the last column and row). Fewer than one
    // column or row, fractions that are not numbers, or a missing array
    // warn and give false.
    static bool crop(VArray* output, VArray* input, double left, double right, double top, double bottom);
    // log(max(x, 1e-305)).
    static void logarithm(VArray* output, VArray* input);
    // (x - mean) / sd over all elements (sd 0 taken as 1); false for sd 0.
    static bool variance_normalise(VArray* output, VArray* input);
    // The same with mean and sd interpolated bilinearly between the cells
    // of an nx x ny grid (at most one cell per pixel in each direction);
    // false when an interpolated sd was 0.
    static bool local_variance_normalise(VArray* output, VArray* input, int nx, int ny);
    // Standardised values mapped to 42 grey levels per sd around 128, then
    // equalised through their cumulative histogram; false for sd 0.
    static bool histogram_equalise(VArray* output, VArray* input);
    // The standardised values truncated, times 42, clamped to -128 ... 127,
    // plus 128, equalised per cell and blended bilinearly between the cells'
    // tables; false for sd 0.
    static bool local_histogram_equalise(VArray* output, VArray* input, int nx, int ny);

    // Rows r0 ... r1 and columns c0 ... c1, inclusive, of layer 0.
    static double compute_mean_sub_image(VArray* a, int r0, int r1, int c0, int c1);
    static double compute_std_sub_image(VArray* a, double mean, int r0, int r1, int c0, int c1);
    // 256 values (one row): cumulative count of bin k times 255 over the
    // cells' count, each value counted in bin (int) value & 255.
    static VArray compute_he_look_up(VArray& a, int r0, int r1, int c0, int c1);

    // atan2(below - above, right - left) inside, 0 on the border and for
    // pictures of fewer than 3 rows or columns.
    static VArray compute_local_orientation_map(const VArray& input);
};

}  // namespace HLXVisionLib

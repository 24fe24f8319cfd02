/*
 * Crops and normalises the first layer of an image. The global functions derive one mean,
 * deviation or look-up table from the whole picture; the local ones do so per cell of a grid and
 * interpolate between cells at each pixel. Statistics are complete before the first output pixel
 * is written, and that order must stay, since the output may be the input. Where a normalising
 * function returns false for a zero deviation, the output has still been written; for a null
 * pointer nothing is written.
 */
#include "HLXVisionLib/Processing/VPreProcImProc.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

// The output sized like the input (zeros) unless it already is.
void prepare(VArray* output, const VArray& input)
{
    // Only rows and columns are compared. An output that already fits keeps its old contents and
    // any further layers, so callers must write every pixel of layer 0.
    if (output->inq_no_rows() != input.inq_no_rows() || output->inq_no_cols() != input.inq_no_cols())
        output->zeros(input.inq_no_rows(), input.inq_no_cols(), 1);
}

// Population mean and sd of layer 0.
void mean_and_sd(const VArray& a, double* mean, double* sd)
{
    // Two passes, the mean first and then the squared distances from it, divided by n rather than
    // n - 1. An image without pixels gives 0 for both.
    const size_t n = static_cast<size_t>(a.inq_no_rows()) * a.inq_no_cols();
    const double* p = a.inq_data_ptr();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i];
    const double m = n ? sum / static_cast<double>(n) : 0.0;
    double ss = 0.0;
    for (size_t i = 0; i < n; ++i)
        ss += (p[i] - m) * (p[i] - m);
    *mean = m;
    *sd = n ? std::sqrt(ss / static_cast<double>(n)) : 0.0;
}

// The grid's cell counts, at most one cell per pixel; a count below 1 is
// taken as 1 with a warning.
void grid_counts(const char* who, int W, int H, int* nx, int* ny)
{
    // Changes the caller's counts in place. The upper limits ensure that the cell sizes W / nx and
    // H / ny computed afterwards are at least 1 and can be used as divisors: 8 cells over 5
    // columns become 5 cells of one column.
    if (*nx < 1 || *ny < 1) {
        VWarn("VPreProcImProc::%s -- a grid of %d x %d cells is taken as at least 1 x 1\n", who, *nx, *ny);
        *nx = std::max(*nx, 1);
        *ny = std::max(*ny, 1);
    }
    *nx = std::min(*nx, std::max(W, 1));
    *ny = std::min(*ny, std::max(H, 1));
}

// First and last (inclusive) index of cell i of n cells of size s over len.
inline void cell_range(int i, int n, int s, int len, int* first, int* last)
{
    *first = i * s;
    *last = i == n - 1 ? len - 1 : (i + 1) * s - 1;
}

// The look-up table of counts over n values: cumulative(k) * 255 / n.
void look_up_from_histogram(const std::vector<long long>& hist, double n, double* table)
{
    // The table never decreases and reaches 255 at the highest occupied bin. Values in bins 10,
    // 10, 20 and 30 give 127.5 at 10, 191.25 at 20 and 255 from 30 on.
    long long cumulative = 0;
    for (int k = 0; k < 256; ++k) {
        cumulative += hist[static_cast<size_t>(k)];
        table[k] = n > 0 ? static_cast<double>(cumulative) * 255.0 / n : 0.0;
    }
}

// (int) of a value already clamped into 0 ... 255.
inline int bin_of(double t)
{
    return static_cast<int>(t);
}

}  // namespace

// The four limits are fractions of the width and height, and both ends are included: with 100
// columns, left 0.25 and right 0.75 keep columns 25 to 75, which is 51 columns. Only layer 0 is
// kept.
bool VPreProcImProc::crop(VArray* output, VArray* input, double left, double right, double top, double bottom)
{
    if (output == nullptr || input == nullptr) {
        VWarn("VPreProcImProc::crop - either input or output array is NULL\n");
        return false;
    }
    const int W = static_cast<int>(input->inq_no_cols()), H = static_cast<int>(input->inq_no_rows());
    const double fx0 = left * W, fx1 = right * W, fy0 = top * H, fy1 = bottom * H;
    // Must come before the clamp: converting NaN to int is undefined, and a width or height of 0
    // would make the upper limit -1.
    if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fy0) || !std::isfinite(fy1) || W == 0 ||
        H == 0) {
        VWarn("VPreProcImProc:: crop - output image is less than 1x1\n");
        return false;
    }
    // Clamped into the picture before the truncation: a right or bottom of
    // 1.0 names the column or row just past the end.
    auto clamp_trunc = [](double v, int n) {
        return static_cast<int>(std::min(std::max(v, 0.0), static_cast<double>(n - 1)));
    };
    const int x0 = clamp_trunc(fx0, W), x1 = clamp_trunc(fx1, W);
    const int y0 = clamp_trunc(fy0, H), y1 = clamp_trunc(fy1, H);
    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    // Reached when the limits are reversed by at least one pixel. Equal limits still give one row
    // or column.
    if (cols < 1 || rows < 1) {
        VWarn("VPreProcImProc:: crop - output image is less than 1x1\n");
        return false;
    }
    // Built apart from the output, which is assigned only at the end, so output and input may be
    // the same array and a failed crop leaves the output as it was.
    VArray result(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    for (int r = 0; r < rows; ++r) {
        const double* src = input->inq_data_ptr() + static_cast<size_t>(y0 + r) * W + x0;
        std::copy(src, src + cols, result.inq_data_ptr() + static_cast<size_t>(r) * cols);
    }
    *output = result;
    return true;
}

void VPreProcImProc::logarithm(VArray* output, VArray* input)
{
    if (output == nullptr || input == nullptr)
        return;
    const VArray in(*input);
    prepare(output, in);
    const size_t n = static_cast<size_t>(in.inq_no_rows()) * in.inq_no_cols();
    // The floor keeps zero and negative pixels finite: they all become about -702.3, the natural
    // logarithm of 1e-305.
    for (size_t i = 0; i < n; ++i)
        output->inq_data_ptr()[i] = std::log(std::max(in.inq_data_ptr()[i], 1e-305));
}

bool VPreProcImProc::variance_normalise(VArray* output, VArray* input)
{
    if (output == nullptr || input == nullptr)
        return false;
    const VArray in(*input);
    prepare(output, in);
    double m, s;
    mean_and_sd(in, &m, &s);
    // With no spread the divisor is 1, so only the mean is removed and the result is about zero
    // everywhere; the false return tells the caller.
    const double d = s == 0.0 ? 1.0 : s;
    const size_t n = static_cast<size_t>(in.inq_no_rows()) * in.inq_no_cols();
    for (size_t i = 0; i < n; ++i)
        output->inq_data_ptr()[i] = (in.inq_data_ptr()[i] - m) / d;
    return s != 0.0;
}

bool VPreProcImProc::local_variance_normalise(VArray* output, VArray* input, int nx, int ny)
{
    if (output == nullptr || input == nullptr)
        return false;
    VArray in(*input);
    prepare(output, in);
    const int W = static_cast<int>(in.inq_no_cols()), H = static_cast<int>(in.inq_no_rows());
    // An empty picture counts as success here, whereas variance_normalise returns false for one
    // because its deviation is 0.
    if (W == 0 || H == 0)
        return true;
    grid_counts("local_variance_normalise", W, H, &nx, &ny);
    // The remainder goes to the last cell: 10 columns in 3 cells give cw = 3 and the ranges 0 to
    // 2, 3 to 5 and 6 to 9.
    const int cw = W / nx, ch = H / ny;
    // One entry per grid cell, rows for j and columns for i, so that the small arrays can be
    // sampled like images at a fractional grid position.
    VArray means(static_cast<unsigned int>(ny), static_cast<unsigned int>(nx));
    VArray sds(static_cast<unsigned int>(ny), static_cast<unsigned int>(nx));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            int c0, c1, r0, r1;
            cell_range(i, nx, cw, W, &c0, &c1);
            cell_range(j, ny, ch, H, &r0, &r1);
            const double m = compute_mean_sub_image(&in, r0, r1, c0, c1);
            *means.inq_data_ptr(static_cast<unsigned int>(j), static_cast<unsigned int>(i)) = m;
            *sds.inq_data_ptr(static_cast<unsigned int>(j), static_cast<unsigned int>(i)) =
                compute_std_sub_image(&in, m, r0, r1, c0, c1);
        }
    bool ok = true;
    for (int y = 0; y < H; ++y) {
        // Position in cells, counted from a cell's first row rather than its centre, so a cell's
        // own statistics apply exactly at its top left pixel. With H = 10 and ny = 2, row 2 is at
        // 0.4 and row 7, at 1.4, is held at the last cell, 1.
        const double gy = std::min(static_cast<double>(ny - 1), static_cast<double>(y) / ch);
        for (int x = 0; x < W; ++x) {
            const double gx = std::min(static_cast<double>(nx - 1), static_cast<double>(x) / cw);
            const double m = means.inq_bilin(gy, gx, 0);
            double s = sds.inq_bilin(gy, gx, 0);
            // A flat spot loses only its mean. One such pixel makes the whole call return false,
            // but the remaining pixels are still processed.
            if (s == 0.0) {
                ok = false;
                s = 1.0;
            }
            const size_t i = static_cast<size_t>(y) * W + x;
            output->inq_data_ptr()[i] = (in.inq_data_ptr()[i] - m) / s;
        }
    }
    return ok;
}

bool VPreProcImProc::histogram_equalise(VArray* output, VArray* input)
{
    if (output == nullptr || input == nullptr)
        return false;
    const VArray in(*input);
    prepare(output, in);
    double m, s;
    mean_and_sd(in, &m, &s);
    const double d = s == 0.0 ? 1.0 : s;
    const size_t n = static_cast<size_t>(in.inq_no_rows()) * in.inq_no_cols();
    std::vector<double> t(n);
    std::vector<long long> hist(256, 0);
    for (size_t i = 0; i < n; ++i) {
        // The mean goes to level 128 and each standard deviation spans 42 levels, so one deviation
        // above the mean is 170 and about three on either side fit before clamping.
        double v = (in.inq_data_ptr()[i] - m) / d * 42.0 + 128.0;
        // NaN goes to bin 0 with the values below the range.
        v = v > 255.0 ? 255.0 : (v >= 0.0 ? v : 0.0);
        // The clamped value is kept so that counting and look-up use the same bin for each pixel.
        t[i] = v;
        ++hist[static_cast<size_t>(bin_of(v))];
    }
    double table[256];
    look_up_from_histogram(hist, static_cast<double>(n), table);
    // If the deviation is 0, the pixels share one bin, whose table entry is 255, so a constant
    // image comes out white, with false returned.
    for (size_t i = 0; i < n; ++i)
        output->inq_data_ptr()[i] = table[bin_of(t[i])];
    return s != 0.0;
}

bool VPreProcImProc::local_histogram_equalise(VArray* output, VArray* input, int nx, int ny)
{
    if (output == nullptr || input == nullptr)
        return false;
    const VArray in(*input);
    prepare(output, in);
    const int W = static_cast<int>(in.inq_no_cols()), H = static_cast<int>(in.inq_no_rows());
    double m, s;
    mean_and_sd(in, &m, &s);
    if (W == 0 || H == 0)
        return s != 0.0;
    const double d = s == 0.0 ? 1.0 : s;
    VArray q(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    for (size_t i = 0, n = static_cast<size_t>(W) * H; i < n; ++i) {
        // Unlike histogram_equalise, the deviation count is cut to a whole number before scaling:
        // 1.7 deviations count as 1 and give level 170. So q holds whole levels, at most nine
        // different ones.
        const double z = std::trunc((in.inq_data_ptr()[i] - m) / d) * 42.0;
        const double c = z > 127.0 ? 127.0 : (z >= -128.0 ? z : -128.0);
        q.inq_data_ptr()[i] = c + 128.0;
    }
    grid_counts("local_histogram_equalise", W, H, &nx, &ny);
    const int cw = W / nx, ch = H / ny;
    // Tables are stored by grid column first, i * ny + j; the filling loop and the table lambda
    // must agree on this.
    std::vector<VArray> tables(static_cast<size_t>(nx) * ny);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            int c0, c1, r0, r1;
            cell_range(i, nx, cw, W, &c0, &c1);
            cell_range(j, ny, ch, H, &r0, &r1);
            tables[static_cast<size_t>(i) * ny + j] = compute_he_look_up(q, r0, r1, c0, c1);
        }
    auto table = [&](int i, int j, int bin) { return tables[static_cast<size_t>(i) * ny + j].inq_data_ptr()[bin]; };
    for (int y = 0; y < H; ++y) {
        const double gy = std::min(static_cast<double>(ny - 1), static_cast<double>(y) / ch);
        const int j = static_cast<int>(gy);
        const double fy = gy - j;
        for (int x = 0; x < W; ++x) {
            const double gx = std::min(static_cast<double>(nx - 1), static_cast<double>(x) / cw);
            const int i = static_cast<int>(gx);
            const double fx = gx - i;
            const size_t p = static_cast<size_t>(y) * W + x;
            const int bin = static_cast<int>(q.inq_data_ptr()[p]);
            // Each pixel's level is looked up in up to four neighbouring tables and the results
            // are blended with weights that sum to 1.
            double v = (1 - fx) * (1 - fy) * table(i, j, bin);
            // These tests also guard the index. In the last grid column gx is held at nx - 1, so
            // fx is 0 and table i + 1, which does not exist, is not read; the same holds for fy
            // and j + 1.
            if (fx != 0)
                v += fx * (1 - fy) * table(i + 1, j, bin);
            if (fy != 0)
                v += (1 - fx) * fy * table(i, j + 1, bin);
            if (fx != 0 && fy != 0)
                v += fx * fy * table(i + 1, j + 1, bin);
            output->inq_data_ptr()[p] = v;
        }
    }
    // Reports only the deviation of the whole picture; a flat cell inside a varied picture does
    // not make it false, unlike in local_variance_normalise.
    return s != 0.0;
}

// All four bounds are inclusive and are not checked against the image, so the caller must keep
// them inside. A reversed range gives 0.
double VPreProcImProc::compute_mean_sub_image(VArray* a, int r0, int r1, int c0, int c1)
{
    const int W = static_cast<int>(a->inq_no_cols());
    double sum = 0.0;
    long long n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c, ++n)
            sum += a->inq_data_ptr()[static_cast<size_t>(r) * W + c];
    return n ? sum / static_cast<double>(n) : 0.0;
}

// The deviation is taken about the mean passed in, so that must be the mean of the same rectangle.
double VPreProcImProc::compute_std_sub_image(VArray* a, double mean, int r0, int r1, int c0, int c1)
{
    const int W = static_cast<int>(a->inq_no_cols());
    double ss = 0.0;
    long long n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c, ++n) {
            const double d = a->inq_data_ptr()[static_cast<size_t>(r) * W + c] - mean;
            ss += d * d;
        }
    return n ? std::sqrt(ss / static_cast<double>(n)) : 0.0;
}

VArray VPreProcImProc::compute_he_look_up(VArray& a, int r0, int r1, int c0, int c1)
{
    const int W = static_cast<int>(a.inq_no_cols());
    std::vector<long long> hist(256, 0);
    long long n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c, ++n) {
            // The value is truncated and its low eight bits select the bin, so 256 counts in bin 0
            // and -1 in bin 255. The levels from local_histogram_equalise already lie in 0 to 255
            // and are not changed by this.
            const double v = a.inq_data_ptr()[static_cast<size_t>(r) * W + c];
            // Values beyond the int range (and NaN) land in bin 0.
            const int k = (v > -2147483648.0 && v < 2147483647.0) ? static_cast<int>(v) & 255 : 0;
            ++hist[static_cast<size_t>(k)];
        }
    VArray table(1, 256);
    look_up_from_histogram(hist, static_cast<double>(n), table.inq_data_ptr());
    return table;
}

// Gives the gradient direction from centred differences as atan2 returns it, from -pi to pi
// without folding: brightness rising to the right gives 0, rising downwards pi / 2.
VArray VPreProcImProc::compute_local_orientation_map(const VArray& input)
{
    const unsigned int H = input.inq_no_rows(), W = input.inq_no_cols();
    VArray out(H, W);
    if (H < 3 || W < 3)
        return out;
    const double* p = input.inq_data_ptr();
    // Both neighbours must exist, so the loops leave out the outermost rows and columns, whose
    // entries are not set here.
    for (unsigned int r = 1; r + 1 < H; ++r)
        for (unsigned int c = 1; c + 1 < W; ++c) {
            const size_t i = static_cast<size_t>(r) * W + c;
            *out.inq_data_ptr(r, c) = std::atan2(p[i + W] - p[i - W], p[i + 1] - p[i - 1]);
        }
    return out;
}

}  // namespace HLXVisionLib

#include "BodySculpting/Estimation/PhotometricManipulator.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using HLXVisionLib::VImage;

namespace BodySculpting {

namespace {

constexpr int half_width = 3;  // 7 taps
constexpr int taps = 2 * half_width + 1;

// Weights and the rounding of the passes. Every weight is an integer below
// 2^22 and every sample below 2^8, so the weighted sums of seven samples are
// integers far below 2^53 and exact in double; (sum + W / 2) / W in integer
// arithmetic is then floor((sum + floor(W / 2)) / W), whose fractional part
// is at least 1 / W (W < 2^25) away from the next integer, well clear of the
// reciprocal's rounding, which the small bias absorbs.
struct Window
{
    double w[taps] = {};
    int lo = 0, count = 0;  // first sample and samples in the window
    double half = 0.0, inv = 0.0;
    bool any = false;
};

inline double rounded(double sum, const Window& win)
{
    // Non-negative: truncation is the floor.
    return static_cast<double>(static_cast<long long>((sum + win.half) * win.inv + 1e-9));
}

// One weight table per phase p of a cell of size o: tap j sits at
// x = j - 0.5 + 0.5 / o + p / o; weight trunc(exp(-4 (x - 3)^2 / s^2) * 9e6 / 3).
std::vector<std::vector<double>> phase_tables(int o, double s)
{
    const double sharpness = 8.0;
    const double scale = 9000000.0 / half_width;
    std::vector<std::vector<double>> t(static_cast<size_t>(o), std::vector<double>(taps));
    for (int p = 0; p < o; ++p)
        for (int j = 0; j < taps; ++j) {
            const double x = j - 0.5 + 0.5 / o + static_cast<double>(p) / o - half_width;
            t[p][j] = std::trunc(std::exp(-(sharpness / 2.0) * x * x / (s * s)) * scale);
        }
    return t;
}

// The window of output i along a line of n reduced samples: cell k = i / o,
// phase i % o, samples k - 3 .. k + 3 within the line, sample b of the full
// window weighted by table[phase][6 - b].
Window window_for(int i, int n, int o, const std::vector<std::vector<double>>& tables)
{
    Window win;
    const int k = i / o, phase = i % o;
    const int lo = std::max(k - half_width, 0), hi = std::min(k + half_width, n - 1);
    win.lo = lo;
    win.count = hi - lo + 1;
    double total = 0.0;
    for (int q = lo; q <= hi; ++q) {
        win.w[q - lo] = tables[phase][taps - 1 - (q - (k - half_width))];
        total += win.w[q - lo];
    }
    win.any = total > 0.0;
    win.half = std::floor(total / 2.0);
    win.inv = win.any ? 1.0 / total : 0.0;
    return win;
}

// Mean of every o x o cell of one plane (cells cut at the plane's edges),
// rounded to the nearest integer: u x v samples, row-major.
std::vector<double> mean_reduce(const unsigned char* plane, int rows, int cols, int o, int u, int v)
{
    std::vector<double> out(static_cast<size_t>(u) * v);
    for (int k = 0; k < v; ++k) {
        const int r0 = k * o, r1 = std::min(rows, r0 + o);
        for (int c = 0; c < u; ++c) {
            const int c0 = c * o, c1 = std::min(cols, c0 + o);
            std::uint64_t sum = 0, n = 0;
            for (int r = r0; r < r1; ++r)
                for (int x = c0; x < c1; ++x) {
                    sum += plane[static_cast<size_t>(r) * cols + x];
                    ++n;
                }
            out[static_cast<size_t>(k) * u + c] = static_cast<double>(n ? (sum + n / 2) / n : 0);
        }
    }
    return out;
}

// Output row r: the column pass over the reduced rows of its window into
// line (u samples), then the row pass along it into dst (cols bytes). A
// window without weight keeps the cell's own sample.
template <typename Sample>
void blur_row(const Sample* reduced, int u, int v, int r, int cols, int o,
              const std::vector<std::vector<double>>& tables, const std::vector<Window>& across,
              double* line, unsigned char* dst)
{
    const Window down = window_for(r, v, o, tables);
    const int k = std::min(r / o, v - 1);
    if (!down.any) {
        const Sample* src = reduced + static_cast<size_t>(k) * u;
        for (int c = 0; c < u; ++c)
            line[c] = src[c];
    } else {
        std::fill(line, line + u, 0.0);
        for (int q = 0; q < down.count; ++q) {
            const double w = down.w[q];
            const Sample* src = reduced + static_cast<size_t>(down.lo + q) * u;
            for (int c = 0; c < u; ++c)
                line[c] += src[c] * w;
        }
        for (int c = 0; c < u; ++c)
            line[c] = rounded(line[c], down);
    }
    for (int i = 0; i < cols; ++i) {
        const Window& win = across[static_cast<size_t>(i)];
        double value;
        if (win.any && win.count == taps) {
            const double* src = line + win.lo;
            const double* w = win.w;
            const double sum = src[0] * w[0] + src[1] * w[1] + src[2] * w[2] + src[3] * w[3] + src[4] * w[4] +
                               src[5] * w[5] + src[6] * w[6];
            value = rounded(sum, win);
        } else if (win.any) {
            const double* src = line + win.lo;
            double sum = 0.0;
            for (int q = 0; q < win.count; ++q)
                sum += src[q] * win.w[q];
            value = rounded(sum, win);
        } else {
            value = line[std::min(i / o, u - 1)];
        }
        dst[i] = static_cast<unsigned char>(value);
    }
}

}  // namespace

VImage PhotometricManipulator::blur_filter(const VImage& image, double radius)
{
    if (image.inq_is_empty())
        return VImage();
    const int layers = static_cast<int>(image.inq_no_layers());
    if (layers != 1 && layers != 3) {
        VWarn("PhotometricManipulator::blur_filter -- the image should have 1 or 3 layers\n");
        return image;
    }
    if (!std::isfinite(radius)) {
        VWarn("PhotometricManipulator::blur_filter -- the radius is not finite\n");
        return image;
    }
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    const double width = std::max(radius, 0.001) / s_sample_factor;
    const double cell = std::ceil(width);
    // A cell beyond the picture's size blurs everything to one mean; the
    // limit keeps the work area's arithmetic in range.
    if (cell > 4.0 * std::max(rows, cols) + 8.0) {
        VWarn("PhotometricManipulator::blur_filter -- the radius is too large for the image\n");
        return image;
    }
    const int o = std::max(1, static_cast<int>(cell));
    // The work area, the whole picture widened by 3 o and aligned to the
    // cells, is clipped to the picture: it is the picture itself.
    const int u = (cols + o - 1) / o, v = (rows + o - 1) / o;
    const auto tables = phase_tables(o, half_width * (width / o));

    std::vector<Window> across(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i)
        across[static_cast<size_t>(i)] = window_for(i, u, o, tables);

    VImage out(image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers());
    for (int l = 0; l < layers; ++l) {
        const unsigned char* plane = image.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
        // One-pixel cells: the reduction is the plane itself.
        const std::vector<double> reduced = o == 1 ? std::vector<double>() : mean_reduce(plane, rows, cols, o, u, v);
        unsigned char* dst = out.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
        // Areas of 65 rows and 257 columns and more run in bands of rows.
        const bool parallel = rows >= 65 && cols >= 257;
#pragma omp parallel if (parallel)
        {
            std::vector<double> line(static_cast<size_t>(u));
#pragma omp for schedule(static)
            for (int r = 0; r < rows; ++r)
                if (o == 1)
                    blur_row(plane, u, v, r, cols, o, tables, across, line.data(), dst + static_cast<size_t>(r) * cols);
                else
                    blur_row(reduced.data(), u, v, r, cols, o, tables, across, line.data(),
                             dst + static_cast<size_t>(r) * cols);
        }
    }
    return out;
}

}  // namespace BodySculpting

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

// One weight table per phase p of a cell of size o: tap j sits at
// x = j - 0.5 + 0.5 / o + p / o; weight trunc(exp(-4 (x - 3)^2 / s^2) * 9e6 / 3).
std::vector<std::vector<std::uint64_t>> phase_tables(int o, double s)
{
    const double sharpness = 8.0;
    const double scale = 9000000.0 / half_width;
    std::vector<std::vector<std::uint64_t>> t(static_cast<size_t>(o), std::vector<std::uint64_t>(taps));
    for (int p = 0; p < o; ++p)
        for (int j = 0; j < taps; ++j) {
            const double x = j - 0.5 + 0.5 / o + static_cast<double>(p) / o - half_width;
            t[p][j] = static_cast<std::uint64_t>(std::exp(-(sharpness / 2.0) * x * x / (s * s)) * scale);
        }
    return t;
}

// Mean of every o x o cell of one plane (cells cut at the plane's edges),
// rounded to the nearest integer.
std::vector<std::uint64_t> mean_reduce(const unsigned char* plane, int rows, int cols, int o, int u, int v)
{
    std::vector<std::uint64_t> out(static_cast<size_t>(u) * v);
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
            out[static_cast<size_t>(k) * u + c] = n ? (sum + n / 2) / n : 0;
        }
    }
    return out;
}

// One pass along a line of n reduced samples (stride apart) to m outputs.
// Output i: cell k = i / o, phase i % o, samples k - 3 .. k + 3 within the
// line, sample b of the window weighted by table[phase][6 - b]. A zero
// weight sum gives the cell's own sample.
template <typename Out>
void interpolate_line(const std::uint64_t* in, size_t in_stride, int n, Out* out, size_t out_stride, int m, int o,
                      const std::vector<std::vector<std::uint64_t>>& tables)
{
    for (int i = 0; i < m; ++i) {
        const int k = i / o, phase = i % o;
        const int lo = std::max(k - half_width, 0), hi = std::min(k + half_width, n - 1);
        std::uint64_t sum = 0, w = 0;
        for (int q = lo; q <= hi; ++q) {
            const std::uint64_t weight = tables[phase][taps - 1 - (q - (k - half_width))];
            sum += in[static_cast<size_t>(q) * in_stride] * weight;
            w += weight;
        }
        const std::uint64_t value = w ? (sum + w / 2) / w : in[static_cast<size_t>(std::min(k, n - 1)) * in_stride];
        out[static_cast<size_t>(i) * out_stride] = static_cast<Out>(value);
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

    VImage out(image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers());
    std::vector<std::uint64_t> column_pass(static_cast<size_t>(u) * rows);
    for (int l = 0; l < layers; ++l) {
        const unsigned char* plane = image.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
        const std::vector<std::uint64_t> reduced = mean_reduce(plane, rows, cols, o, u, v);
        for (int c = 0; c < u; ++c)
            interpolate_line(reduced.data() + c, static_cast<size_t>(u), v, column_pass.data() + c,
                             static_cast<size_t>(u), rows, o, tables);
        unsigned char* dst = out.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
        for (int r = 0; r < rows; ++r)
            interpolate_line(column_pass.data() + static_cast<size_t>(r) * u, 1, u,
                             dst + static_cast<size_t>(r) * cols, 1, cols, o, tables);
    }
    return out;
}

}  // namespace BodySculpting

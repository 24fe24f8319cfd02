#include "ImagingCore/SwatchModel.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/WarpGrid.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Record
{
    int v[3];
};

// Sample s of pixel x in row y of a one- or two-byte map, at the depth asked.
template <bool wide>
int sample_at(const ZGeneralPixelMap* map, int x, int y, int s)
{
    const int spp = map->inq_samples_per_pixel();
    if (map->inq_bytes_per_sample() == 2) {
        const int v = reinterpret_cast<const std::uint16_t*>(map->inq_row(y))[x * spp + s];
        return wide ? v : v >> 8;
    }
    const int v = map->inq_row(y)[x * spp + s];
    return wide ? v * 257 : v;
}

bool readable_mask(const ZGeneralPixelMap* mask, const ZGeneralPixelMap* image, const char* where)
{
    if (mask->inq_width() < image->inq_width() || mask->inq_height() < image->inq_height() ||
        (mask->inq_bytes_per_sample() != 1 && mask->inq_bytes_per_sample() != 2)) {
        VWarn("%s -- the mask should cover the picture with one- or two-byte samples\n", where);
        return false;
    }
    return true;
}

template <bool wide>
Record pixel_at(const ZGeneralPixelMap* map, int x, int y)
{
    Record r;
    for (int h = 0; h < 3; ++h)
        r.v[h] = sample_at<wide>(map, x, y, h);
    return r;
}

// Missing records repeat the filled ones from the start.
void repeat_filled(std::vector<Record>& r, int filled)
{
    if (filled == 0)
        return;
    for (int k = filled; k < static_cast<int>(r.size()); ++k)
        r[static_cast<size_t>(k)] = r[static_cast<size_t>(k - filled)];
}

template <bool wide>
void sample_unmasked(const ZGeneralPixelMap* image, std::vector<Record>& r)
{
    const int n = static_cast<int>(r.size());
    const double scale = std::sqrt(double(n) / (double(image->inq_width()) * image->inq_height()));
    const int w = std::max(1, static_cast<int>(std::ceil(image->inq_width() * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(image->inq_height() * scale)));
    ZGeneralPixelMap small(w, h, image->inq_pixelformat());
    small.stretch_copy(image);
    int k = 0;
    for (int y = 0; y < h && k < n; ++y)
        for (int x = 0; x < w && k < n; ++x)
            r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
    repeat_filled(r, k);
}

template <bool wide>
void sample_masked(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double threshold,
                   std::vector<Record>& r)
{
    const int n = static_cast<int>(r.size());
    const int full = wide ? 65535 : 255;
    const int lowest = wide ? 2047 : 7;
    const int W = image->inq_width(), H = image->inq_height();
    const int step = std::max(1, H / 255);
    int t = static_cast<int>(threshold * full);

    // The extremes of the sparse grid of pixels at or above the threshold.
    long long counted = 0;
    auto scan = [&]() {
        counted = 0;
        for (int y = 0; y < H; y += step)
            for (int x = 0; x < W; x += step) {
                if (sample_at<wide>(mask, x, y, 0) < t)
                    continue;
                const Record p = pixel_at<wide>(image, x, y);
                for (int h = 0; h < 3; ++h) {
                    if (counted == 0 || p.v[h] <= r[static_cast<size_t>(h)].v[h])
                        r[static_cast<size_t>(h)] = p;
                    if (counted == 0 || p.v[h] >= r[static_cast<size_t>(h + 3)].v[h])
                        r[static_cast<size_t>(h + 3)] = p;
                }
                ++counted;
            }
    };
    scan();
    while (counted == 0) {
        t /= 2;
        if (t <= lowest)
            break;
        scan();
    }
    if (counted == 0) {
        std::fill(r.begin(), r.end(), Record{{0, 0, 0}});
        return;
    }

    const double scale = std::sqrt(n / (double(step) * step * double(counted))) * 1.04;
    const int w = static_cast<int>(W * scale), h = static_cast<int>(H * scale);
    int k = 6;
    if (w > 0 && h > 0) {
        ZGeneralPixelMap small(w, h, image->inq_pixelformat());
        small.stretch_copy(image);
        ZGeneralPixelMap small_mask(w, h, mask->inq_pixelformat());
        small_mask.stretch_copy(mask);
        for (int y = 0; y < h && k < n; ++y)
            for (int x = 0; x < w && k < n; ++x)
                if (sample_at<wide>(&small_mask, x, y, 0) >= t)
                    r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
        const int band = wide ? 8191 : 31;
        const int lower = t < band + 1 ? 1 : t - band;
        for (int y = 0; y < h && k < n; ++y)
            for (int x = 0; x < w && k < n; ++x) {
                const int m = sample_at<wide>(&small_mask, x, y, 0);
                if (m > lower && m <= t)
                    r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
            }
    }
    repeat_filled(r, std::min(k, n));
}

// Red-mean weighted colour distance of reference swatch i and candidate j.
int swatch_cost(const short* a, const short* b)
{
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    const int m = (a[2] + b[2]) / 2;
    return ((d2 * d2 * (m + 512)) >> 8) + 4 * d1 * d1 + ((d0 * d0 * (767 - m)) >> 8);
}

// One pixel through the lattice: the interpolated offsets o of its level.
template <bool wide>
void interpolate(const WarpGrid* grid, const int* v, int* o)
{
    const int c = grid->inq_no_components();
    const short* nodes = grid->inq_nodes();
    int cell[3], f[3];
    for (int h = 0; h < 3; ++h) {
        const int level = wide ? v[h] / 257 : v[h];
        cell[h] = level >> 4;
        f[h] = level & 15;
    }
    long long acc[4] = {0, 0, 0, 0};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) {
                const int w = (a ? f[0] : 16 - f[0]) * (b ? f[1] : 16 - f[1]) * (d ? f[2] : 16 - f[2]);
                if (w == 0)
                    continue;
                const short* node =
                    nodes + (((cell[0] + a) * WarpGrid::lattice_size + cell[1] + b) * WarpGrid::lattice_size +
                             cell[2] + d) * c;
                for (int h = 0; h < c; ++h)
                    acc[h] += static_cast<long long>(w) * node[h];
            }
    for (int h = 0; h < c; ++h)
        o[h] = static_cast<int>(acc[h] / 4096);
}

template <bool wide, bool scaled>
void run_kernel(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                const WarpGrid* grid, bool blend)
{
    using sample_t = std::conditional_t<wide, std::uint16_t, unsigned char>;
    const int full = wide ? 65535 : 255;
    const bool alpha_grid = grid->inq_no_components() == 4;
    const short* gain = grid->inq_gain();
    const int W = src->inq_width(), H = src->inq_height();
#pragma omp parallel for if (static_cast<long long>(W) * H > 65536)
    for (int y = 0; y < H; ++y) {
        const sample_t* in = reinterpret_cast<const sample_t*>(src->inq_row(y));
        sample_t* out = reinterpret_cast<sample_t*>(dst->inq_row(y));
        for (int x = 0; x < W; ++x) {
            int v[3] = {in[4 * x], in[4 * x + 1], in[4 * x + 2]};
            int o[4];
            interpolate<wide>(grid, v, o);
            int res[3];
            for (int h = 0; h < 3; ++h) {
                int r;
                if (wide)
                    r = scaled ? o[h] * 257 + (v[h] * gain[h]) / 256 : v[h] + o[h] * 257;
                else
                    r = scaled ? ((gain[h] * v[h]) >> 8) + o[h] : v[h] + o[h];
                res[h] = std::clamp(r, 0, full);
            }
            sample_t* p = out + 4 * x;
            if (alpha_grid) {
                for (int h = 0; h < 3; ++h)
                    p[h] = static_cast<sample_t>(res[h]);
                p[3] = static_cast<sample_t>(std::clamp((o[3] * static_cast<long long>(p[3])) / 255, 0LL,
                                                        static_cast<long long>(full)));
                continue;
            }
            if (mask) {
                const int m = sample_at<wide>(mask, x, y, 0);
                for (int h = 0; h < 3; ++h) {
                    if (m == 0)
                        p[h] = static_cast<sample_t>(v[h]);
                    else if (!blend)
                        p[h] = static_cast<sample_t>(res[h]);
                    else if (wide)
                        p[h] = static_cast<sample_t>(
                            (static_cast<long long>(res[h]) * m + static_cast<long long>(v[h]) * (65535 - m)) >> 16);
                    else
                        p[h] = static_cast<sample_t>((v[h] * (255 - m) + res[h] * m) >> 8);
                }
                continue;
            }
            for (int h = 0; h < 3; ++h)
                p[h] = static_cast<sample_t>(res[h]);
        }
    }
}

// The maps a kernel can run on: the same four-sample format at the depth of
// the kernel, a destination at least as large, a mask covering the source.
bool kernel_maps_fit(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                     const WarpGrid* grid, bool wide, const char* where)
{
    if (!src || !dst || !grid) {
        VWarn("%s -- no source, destination or grid\n", where);
        return false;
    }
    const bool src_wide = src->inq_pixelformat() == zpf_bgra16;
    if (src_wide != wide || (!wide && src->inq_bytes_per_pixel() != 4) ||
        dst->inq_bytes_per_pixel() != src->inq_bytes_per_pixel() || dst->inq_width() < src->inq_width() ||
        dst->inq_height() < src->inq_height()) {
        VWarn("%s -- the source should have four %d-bit samples and the destination its format and size\n", where,
              wide ? 16 : 8);
        return false;
    }
    return !mask || readable_mask(mask, src, where);
}

}  // namespace

int SwatchModel::inq_n_modes(int) const
{
    return 0;
}

void SwatchModel::extract_swatches(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, ZShortVectorN& out,
                                   double threshold, int n) const
{
    if (n <= 0)
        n = default_swatches;
    n = std::min(n, max_swatches);
    std::vector<Record> r(static_cast<size_t>(std::max(n, 6)), Record{{0, 0, 0}});
    const bool wide = image && image->inq_pixelformat() == zpf_bgra16;
    if (!image || image->inq_width() < 1 || image->inq_height() < 1 || (!wide && image->inq_bytes_per_pixel() != 4)) {
        VWarn("SwatchModel::extract_swatches -- the picture should be a non-empty map of four samples\n");
    } else if (!mask) {
        r.resize(static_cast<size_t>(n));
        if (wide)
            sample_unmasked<true>(image, r);
        else
            sample_unmasked<false>(image, r);
    } else if (readable_mask(mask, image, "SwatchModel::extract_swatches")) {
        if (wide)
            sample_masked<true>(image, mask, threshold, r);
        else
            sample_masked<false>(image, mask, threshold, r);
    }
    out.set_size(3 * n);
    for (int k = 0; k < n; ++k)
        for (int h = 0; h < 3; ++h)
            out[3 * k + h] = static_cast<short>(wide ? r[static_cast<size_t>(k)].v[h] / 257 : r[static_cast<size_t>(k)].v[h]);
}

unsigned long long swap_optimise(ZShortVectorN& p, int** costs, unsigned long long total)
{
    const int m = p.inq_size();
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            const long long now = static_cast<long long>(costs[i][p[i]]) + costs[j][p[j]];
            const long long swapped = static_cast<long long>(costs[i][p[j]]) + costs[j][p[i]];
            if (now > swapped) {
                std::swap(p[i], p[j]);
                total -= static_cast<unsigned long long>(now - swapped);
            }
        }
    return total;
}

unsigned long long map_swatches(const ZShortVectorN& reference, const ZShortVectorN& candidates,
                                ZShortVectorN& permutation, int reference_stride, int candidate_stride)
{
    const int m = candidates.inq_size() / candidate_stride;
    std::vector<int> table(static_cast<size_t>(m) * static_cast<size_t>(m));
    std::vector<int*> rows(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        rows[static_cast<size_t>(i)] = table.data() + static_cast<size_t>(i) * static_cast<size_t>(m);
        for (int j = 0; j < m; ++j)
            rows[static_cast<size_t>(i)][j] =
                swatch_cost(reference.inq_data() + i * reference_stride, candidates.inq_data() + j * candidate_stride);
    }
    permutation.set_size(m);
    unsigned long long total = 0;
    for (int i = 0; i < m; ++i) {
        permutation[i] = static_cast<short>(i);
        total += static_cast<unsigned long long>(rows[static_cast<size_t>(i)][i]);
    }
    for (;;) {
        const unsigned long long next = swap_optimise(permutation, rows.data(), total);
        if (next == total)
            return total;
        total = next;
    }
}

unsigned long long SwatchModel::align(ZShortVectorN& swatches, const ZShortVectorN& reference, int stride,
                                      int reference_stride)
{
    if (stride < 3 || reference_stride < 3 || swatches.inq_size() / stride > reference.inq_size() / reference_stride ||
        swatches.inq_size() / stride > 32767) {
        VWarn("SwatchModel::align -- %d swatches against a reference of %d; left in their order\n",
              stride > 0 ? swatches.inq_size() / stride : 0, reference_stride > 0 ? reference.inq_size() / reference_stride : 0);
        return 0;
    }
    ZShortVectorN p;
    const unsigned long long total = map_swatches(reference, swatches, p, reference_stride, stride);
    const ZShortVectorN from(swatches);
    for (int i = 0; i < p.inq_size(); ++i)
        for (int h = 0; h < stride; ++h)
            swatches[i * stride + h] = from[p[i] * stride + h];
    return total;
}

void SwatchModel::apply_warp_grid(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                                  const WarpGrid* grid, bool blend)
{
    if (!src || !grid) {
        VWarn("SwatchModel::apply_warp_grid -- no source or grid\n");
        return;
    }
    const bool wide = src->inq_pixelformat() == zpf_bgra16;
    if (wide)
        grid->is_gained() ? apply_warp_grid_scaled_16bit(src, dst, mask, grid, blend)
                          : apply_warp_grid_16bit(src, dst, mask, grid, blend);
    else
        grid->is_gained() ? apply_warp_grid_scaled_8bit(src, dst, mask, grid, blend)
                          : apply_warp_grid_8bit(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_scaled_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                              const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, false, "SwatchModel::apply_warp_grid_scaled_8bit"))
        run_kernel<false, true>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, false, "SwatchModel::apply_warp_grid_8bit"))
        run_kernel<false, false>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_scaled_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                               const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, true, "SwatchModel::apply_warp_grid_scaled_16bit"))
        run_kernel<true, true>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                        const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, true, "SwatchModel::apply_warp_grid_16bit"))
        run_kernel<true, false>(src, dst, mask, grid, blend);
}

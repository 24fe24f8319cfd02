#include "HLXVisionLib/Features/VTopoScaleSift.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HLXVisionLib {

namespace {

constexpr int kBins = VTopoScaleSift::kChannels;
constexpr double kFourOverPi = 1.2732395447351628;
// tan(pi/8) = sqrt(2) - 1.
constexpr double kTanEighthPi = 0.41421356237309503;

bool keeps(const unsigned char* mask, int k)
{
    return mask == nullptr || mask[k] != 0;
}

// A thread for every this many pixels, up to the team OpenMP offers: two
// for a 256 x 256 face crop. Smaller shares gain little and lose more when
// the cores are busy with other work.
constexpr size_t kPixelsPerThread = 256 * 128;

// The bin of a gradient: VRound((atan2(gy + 1e-10, gx + 1e-10) + pi) * 4 / pi),
// 8 wrapping to 0. Only for finite gradients.
int formula_bin(double gx, double gy)
{
    const int b = VRound((std::atan2(gy + 1e-10, gx + 1e-10) + M_PI) * kFourOverPi);
    return b == kBins ? 0 : b;
}

// The bin of a gradient off the bins' edges, from whether |gy| < tan(pi/8)
// |gx| (horizontal), |gx| < tan(pi/8) |gy| (vertical; at most one of the
// two holds there) and the signs of the offset gx and gy.
int octant_bin(bool horizontal, bool vertical, bool right, bool down)
{
    static constexpr unsigned char kBinOf[3][4] = {{0, 0, 4, 4}, {2, 6, 2, 6}, {1, 7, 3, 5}};
    return kBinOf[2 - 2 * horizontal - vertical][2 * right + down];
}

// How near an edge, relative to |gx| + |gy|, the formula decides.
constexpr double kNearEdge = 1e-9;

// The formula's bin without the arc tangent. The bins' edges lie where the
// smaller of |gy| and |gx| (offset as above) is tan(pi/8) times the larger:
// below that the gradient is horizontal (bin 4 to the right, 0 to the
// left) or vertical (6 down, 2 up), between the two a diagonal. Within
// kNearEdge of an edge, far more than the rounding of either way, the
// formula decides, so that both give one bin for every gradient.
int octant_bin(double gx, double gy)
{
    const double ax = gx + 1e-10, ay = gy + 1e-10;
    const double X = std::fabs(ax), Y = std::fabs(ay);
    const double across = Y - kTanEighthPi * X, along = X - kTanEighthPi * Y;
    const double near = kNearEdge * (X + Y);
    if (std::fabs(across) <= near || std::fabs(along) <= near)
        return formula_bin(gx, gy);
    return octant_bin(across < 0, along < 0, ax > 0, ay > 0);
}

// One pixel's magnitude m = sqrt(gx^2 + gy^2) and bin. A magnitude that is
// not a number, or an infinite one, has no direction; neither has a pixel
// that is not finite itself (centre), whose terms the kernels' zeros would
// make not a number. Such pixels get magnitude 0.
void direction(double gx, double gy, double centre, double m, double* magnitude, unsigned char* bin)
{
    if (!std::isfinite(m) || !std::isfinite(centre)) {
        *magnitude = 0.0;
        *bin = 0;
        return;
    }
    *magnitude = m;
    *bin = static_cast<unsigned char>(octant_bin(gx, gy));
}

// The magnitudes and bins of n pixels, two at a time where SSE2 is there:
// pairs that are finite and off the edges take the bins of the comparisons
// directly, the others go pixel by pixel.
void directions(const double* gx, const double* gy, const double* centre, double* magnitude, unsigned char* bin,
                size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d offset = _mm_set1_pd(1e-10), tan_eighth = _mm_set1_pd(kTanEighthPi);
    const __m128d rel = _mm_set1_pd(kNearEdge);
    const __m128d zero = _mm_setzero_pd();
    const __m128d no_sign = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    for (; i + 2 <= n; i += 2) {
        const __m128d x = _mm_loadu_pd(gx + i), y = _mm_loadu_pd(gy + i);
        const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
        const __m128d ax = _mm_add_pd(x, offset), ay = _mm_add_pd(y, offset);
        const __m128d X = _mm_and_pd(ax, no_sign), Y = _mm_and_pd(ay, no_sign);
        const __m128d across = _mm_sub_pd(Y, _mm_mul_pd(tan_eighth, X));
        const __m128d along = _mm_sub_pd(X, _mm_mul_pd(tan_eighth, Y));
        const __m128d near = _mm_mul_pd(rel, _mm_add_pd(X, Y));
        // x - x is 0 exactly for finite x; not-a-numbers fail every test.
        // A pixel that is not finite leaves its row neighbours without a
        // finite magnitude, so its pair goes pixel by pixel whichever lane
        // it is in.
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(m, m), zero);
        const __m128d clear = _mm_and_pd(_mm_cmpgt_pd(_mm_and_pd(across, no_sign), near),
                                         _mm_cmpgt_pd(_mm_and_pd(along, no_sign), near));
        if (_mm_movemask_pd(_mm_and_pd(finite, clear)) != 3) {
            double mv[2];
            _mm_storeu_pd(mv, m);
            direction(gx[i], gy[i], centre[i], mv[0], magnitude + i, bin + i);
            direction(gx[i + 1], gy[i + 1], centre[i + 1], mv[1], magnitude + i + 1, bin + i + 1);
            continue;
        }
        _mm_storeu_pd(magnitude + i, m);
        const int h = _mm_movemask_pd(_mm_cmplt_pd(across, zero)), v = _mm_movemask_pd(_mm_cmplt_pd(along, zero));
        const int right = _mm_movemask_pd(_mm_cmpgt_pd(ax, zero)), down = _mm_movemask_pd(_mm_cmpgt_pd(ay, zero));
        bin[i] = static_cast<unsigned char>(octant_bin(h & 1, v & 1, right & 1, down & 1));
        bin[i + 1] = static_cast<unsigned char>(octant_bin(h >> 1, v >> 1, right >> 1, down >> 1));
    }
#endif
    for (; i < n; ++i)
        direction(gx[i], gy[i], centre[i], std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]), magnitude + i, bin + i);
}

// Every pixel's magnitude and bin; the one-pixel border, and pixels
// without a finite magnitude, get magnitude 0. Each row is written whole,
// so the buffers start uninitialised.
struct Directions {
    explicit Directions(size_t pixels) : magnitude(new double[pixels]), bin(new unsigned char[pixels]) {}
    std::unique_ptr<double[]> magnitude;
    std::unique_ptr<unsigned char[]> bin;
};

// Row r of the directions. The Sobel responses add the kernel's non-zero
// terms in the convolver's order (kernel turned by 180 degrees, row by
// row), so they are VPreProcConvolver's to the bit; gx and gy are the
// calling thread's row buffers.
void direction_row(const double* p, size_t R, size_t C, size_t r, Directions& d, double* gx, double* gy)
{
    double* magnitude = d.magnitude.get() + r * C;
    unsigned char* bin = d.bin.get() + r * C;
    if (r == 0 || r + 1 >= R || C < 3) {
        std::fill_n(magnitude, C, 0.0);
        std::fill_n(bin, C, 0);
        return;
    }
    const double* a = p + (r - 1) * C;
    const double* m = p + r * C;
    const double* b = p + (r + 1) * C;
    for (size_t c = 1; c + 1 < C; ++c) {
        gx[c] = -a[c - 1] + a[c + 1] - 2 * m[c - 1] + 2 * m[c + 1] - b[c - 1] + b[c + 1];
        gy[c] = -a[c - 1] - 2 * a[c] - a[c + 1] + b[c - 1] + 2 * b[c] + b[c + 1];
    }
    magnitude[0] = magnitude[C - 1] = 0.0;
    bin[0] = bin[C - 1] = 0;
    directions(gx + 1, gy + 1, m + 1, magnitude + 1, bin + 1, C - 2);
}

// Row b: 1 for channel b, 0 for the others.
struct OneHot {
    double of[kBins][kBins];
    constexpr OneHot() : of()
    {
        for (int b = 0; b < kBins; ++b)
            for (int k = 0; k < kBins; ++k)
                of[b][k] = b == k ? 1.0 : 0.0;
    }
};
constexpr OneHot kOneHot;

// The integral images of channels first..first+G-1 in one sweep: along
// each row the running sum of the magnitudes in the channel's bin (each
// magnitude times 1 or 0, so the sums are exact sums of the kept ones),
// plus the element above, in the order the integral image adds them. The
// first row, a border row, holds zeros.
template <int G>
void integrate_channels(const Directions& d, size_t R, size_t C, int first, double* const* out)
{
    for (int g = 0; g < G; ++g)
        std::fill_n(out[first + g], C, 0.0);
    for (size_t r = 1; r < R; ++r) {
        const double* magnitude = d.magnitude.get() + r * C;
        const unsigned char* bin = d.bin.get() + r * C;
        double* row[G];
        const double* above[G];
        for (int g = 0; g < G; ++g) {
            row[g] = out[first + g] + r * C;
            above[g] = row[g] - C;
        }
        double sum[G] = {};
        size_t c = 0;
#if defined(__SSE2__)
        if constexpr (G % 2 == 0) {
            // Two pixels at a time: the sums of channel pairs after each
            // pixel, added in the same order, regrouped into each channel's
            // two consecutive elements.
            __m128d pair[G / 2];
            for (int q = 0; q < G / 2; ++q)
                pair[q] = _mm_setzero_pd();
            for (; c + 2 <= C; c += 2) {
                const __m128d v0 = _mm_set1_pd(magnitude[c]), v1 = _mm_set1_pd(magnitude[c + 1]);
                const double* hot0 = kOneHot.of[bin[c]] + first;
                const double* hot1 = kOneHot.of[bin[c + 1]] + first;
                for (int q = 0; q < G / 2; ++q) {
                    const __m128d after0 = _mm_add_pd(pair[q], _mm_mul_pd(v0, _mm_loadu_pd(hot0 + 2 * q)));
                    pair[q] = _mm_add_pd(after0, _mm_mul_pd(v1, _mm_loadu_pd(hot1 + 2 * q)));
                    _mm_storeu_pd(row[2 * q] + c,
                                  _mm_add_pd(_mm_unpacklo_pd(after0, pair[q]), _mm_loadu_pd(above[2 * q] + c)));
                    _mm_storeu_pd(row[2 * q + 1] + c,
                                  _mm_add_pd(_mm_unpackhi_pd(after0, pair[q]), _mm_loadu_pd(above[2 * q + 1] + c)));
                }
            }
            for (int q = 0; q < G / 2; ++q)
                _mm_storeu_pd(sum + 2 * q, pair[q]);
        }
#endif
        for (; c < C; ++c) {
            const double v = magnitude[c];
            const double* hot = kOneHot.of[bin[c]] + first;
            for (int g = 0; g < G; ++g) {
                sum[g] += v * hot[g];
                row[g][c] = sum[g] + above[g][c];
            }
        }
    }
}

}  // namespace

VTopoScaleSift::VTopoScaleSift() = default;

VTopoScaleSift::VTopoScaleSift(const VTopoScaleSift& other, bool flip)
    : VTopoScaleBase(), region_descriptor(other.region_descriptor), bilinear_sampling(other.bilinear_sampling)
{
    // The base part is that of a new component; the extent stays empty.
    for (int k = 0; k < kChannels; ++k)
        channels[k] = flip ? other.channels[k].inq_flip_x() : other.channels[k];
}

VTopoScaleSift::~VTopoScaleSift() = default;

VString VTopoScaleSift::inq_sub_component_name() const
{
    return VString("VTopoScaleSift2Scale");
}

VXmlNode VTopoScaleSift::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "VTopoScaleSift");
}

bool VTopoScaleSift::read_config_from_xml(const VXmlNode&)
{
    return true;
}

bool VTopoScaleSift::compute(const VArray& image)
{
    const unsigned int R = image.inq_no_rows(), C = image.inq_no_cols();
    if (image.inq_is_empty()) {
        for (VArray& channel : channels)
            channel = VArray(R, C);
        extent = VArray(R, C);
        return false;
    }
    // Every element of the channels is written below; the extent is only
    // read for its size, so its zeros are written when it is reallocated.
    for (VArray& channel : channels)
        channel.create(R, C, 1);
    if (extent.inq_no_rows() != R || extent.inq_no_cols() != C || extent.inq_no_layers() != 1)
        extent = VArray(R, C);
    double* out[kChannels];
    for (int k = 0; k < kChannels; ++k)
        out[k] = channels[k].inq_data_ptr();
    // The first layer is the first R x C values.
    const double* grey = image.inq_data_ptr();
    const size_t rows = R, cols = C, pixels = rows * cols;
    Directions directions(pixels);
    const int threads = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(omp_get_max_threads()), std::max<size_t>(1, pixels / kPixelsPerThread)));
#pragma omp parallel num_threads(threads)
    {
        const std::unique_ptr<double[]> gx(new double[cols]), gy(new double[cols]);
#pragma omp for schedule(static)
        for (long long r = 0; r < static_cast<long long>(rows); ++r)
            direction_row(grey, rows, cols, static_cast<size_t>(r), directions, gx.get(), gy.get());
        // The channels in as many groups as there are threads, up to one
        // channel a thread.
        const int team = omp_get_num_threads();
        const int per_group = team >= 8 ? 1 : team >= 4 ? 2 : team >= 2 ? 4 : 8;
#pragma omp for schedule(static)
        for (int first = 0; first < kChannels; first += per_group) {
            switch (per_group) {
            case 1:
                integrate_channels<1>(directions, rows, cols, first, out);
                break;
            case 2:
                integrate_channels<2>(directions, rows, cols, first, out);
                break;
            case 4:
                integrate_channels<4>(directions, rows, cols, first, out);
                break;
            default:
                integrate_channels<8>(directions, rows, cols, first, out);
                break;
            }
        }
    }
    return true;
}

bool VTopoScaleSift::channels_usable() const
{
    const VArray& first = channels[0];
    return first.inq_no_rows() >= 2 && first.inq_no_cols() >= 2;
}

int VTopoScaleSift::calculate_block_values(double r_lo, double c_lo, double r_hi, double c_hi, double* total,
                                           double* out, int stride, const unsigned char* mask) const
{
    const size_t C = channels[0].inq_no_cols();
    const size_t rl = static_cast<size_t>(r_lo), cl = static_cast<size_t>(c_lo);
    const size_t rh = static_cast<size_t>(r_hi), ch = static_cast<size_t>(c_hi);
    int w = 0;
    for (int k = 0; k < kBins; ++k) {
        const double* I = channels[k].inq_data_ptr();
        const double v = I[rh * C + ch] + I[rl * C + cl] - I[rh * C + cl] - I[rl * C + ch];
        *total += v;
        if (keeps(mask, k))
            out[static_cast<ptrdiff_t>(stride) * w++] = v;
    }
    return w;
}

int VTopoScaleSift::calculate_block_values_bilin(double r_lo, double c_lo, double r_hi, double c_hi, double* total,
                                                 double* out, int stride, const unsigned char* mask) const
{
    int w = 0;
    for (int k = 0; k < kBins; ++k) {
        const VArray& I = channels[k];
        const double v = I.inq_bilin(r_hi, c_hi, 0) + I.inq_bilin(r_lo, c_lo, 0) - I.inq_bilin(r_hi, c_lo, 0)
                         - I.inq_bilin(r_lo, c_hi, 0);
        *total += v;
        if (keeps(mask, k))
            out[static_cast<ptrdiff_t>(stride) * w++] = v;
    }
    return w;
}

int VTopoScaleSift::calculate_descriptor(double x, double y, double size, double* out, int cells, int stride,
                                         const unsigned char* mask) const
{
    if (cells <= 0)
        return 0;
    int count = 0;
    if (!channels_usable() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size)) {
        // Nothing to read, or no place to read it: the zeros of a region
        // outside the image.
        for (int cell = 0; cell < cells * cells; ++cell)
            for (int k = 0; k < kBins; ++k)
                if (keeps(mask ? mask + kBins * cell : nullptr, k))
                    out[static_cast<ptrdiff_t>(stride) * count++] = 0.0;
        return count;
    }
    const double R = channels[0].inq_no_rows(), C = channels[0].inq_no_cols();
    const double d = size / cells;
    const double y0 = y - size / 2 - 1, x0 = x - size / 2 - 1;
    double total = 0.0;
    for (int i = 0; i < cells; ++i) {
        const double r_lo = VClipDouble(y0 + i * d, 0, R - 2), r_hi = VClipDouble(y0 + (i + 1) * d, 0, R - 2);
        for (int j = 0; j < cells; ++j) {
            const double c_lo = VClipDouble(x0 + j * d, 0, C - 2), c_hi = VClipDouble(x0 + (j + 1) * d, 0, C - 2);
            const unsigned char* cell_mask = mask ? mask + kBins * (cells * i + j) : nullptr;
            double* start = out + static_cast<ptrdiff_t>(stride) * count;
            count += bilinear_sampling
                         ? calculate_block_values_bilin(r_lo, c_lo, r_hi, c_hi, &total, start, stride, cell_mask)
                         : calculate_block_values(r_lo, c_lo, r_hi, c_hi, &total, start, stride, cell_mask);
        }
    }
    if (total == 0.0)
        total = 1.0;
    for (int t = 0; t < count; ++t)
        out[static_cast<ptrdiff_t>(stride) * t] /= total;
    return count;
}

VArray VTopoScaleSift::inq_descriptor(double x, double y, double size) const
{
    VArray d(128, 1);
    calculate_descriptor(x, y, size, d.inq_data_ptr(), 4, 1, nullptr);
    return d;
}

VArray VTopoScaleSift::inq_descriptor(int x, int y, double size) const
{
    return inq_descriptor(static_cast<double>(x), static_cast<double>(y), size);
}

VArray VTopoScaleSift::inq_descriptor(int x, int y) const
{
    return inq_descriptor(x, y, static_cast<double>(region_descriptor.inq_region_height()));
}

VArray VTopoScaleSift::inq_descriptor(double x, double y, double size, bool flip) const
{
    VArray d = inq_descriptor(x, y, size);
    if (flip)
        permute_blocks(d.inq_data_ptr());
    return d;
}

bool VTopoScaleSift::permute_orientations(double* bins) const
{
    double source[kBins];
    std::memcpy(source, bins, sizeof source);
    for (int p = 0; p < kBins; ++p)
        bins[p] = source[(4 - p + kBins) % kBins];
    return true;
}

bool VTopoScaleSift::permute_blocks(double* descriptor) const
{
    double source[128];
    std::memcpy(source, descriptor, sizeof source);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double* cell = descriptor + kBins * (4 * i + j);
            std::memcpy(cell, source + kBins * (4 * i + 3 - j), kBins * sizeof(double));
            permute_orientations(cell);
        }
    return true;
}

VRect VTopoScaleSift::inq_measurement_rect(double margin) const
{
    return VRect(extent.inq_center(), extent.inq_no_cols() - margin, extent.inq_no_rows() - margin, 0.0);
}

void VTopoScaleSift::set_region_scale(double s)
{
    const int side = math_detail::saturating_trunc(s);
    region_descriptor.set_height_width(side, side, true);
}

void VTopoScaleSift::set_parameters(int height, int width, bool fixed_size, int sub_blocks_x, int sub_blocks_y,
                                    bool flip)
{
    region_descriptor.set_parameters(height, width, fixed_size, sub_blocks_x, sub_blocks_y, flip);
}

}  // namespace HLXVisionLib

/*
 * Blurs images and carries skin detail from one to another. blur_filter averages the picture into
 * cells and runs a seven-tap Gaussian down the rows and then across, with results rounded as in
 * integer arithmetic; smart_blur_filter hands bands of rows to SmartBlurInternalTyped instead. The
 * retexturing methods use that second blur to split images into a smooth part and the detail left
 * over, then blend detail under weights that rise from a part's edge inward.
 * precompute_retextured_belly stores belly_detail and belly_weights, which the other belly methods
 * read, so it has to run first and for a rectangle of the same size.
 */
#include "BodySculpting/Estimation/PhotometricManipulator.h"

#include "BodySculpting/Manipulation/SmartBlurInternal.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayBase;
using HLXVisionLib::VImage;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// blur_row writes out its seven products by hand, so another value here needs that sum changed
// too; the weight scale and the Gaussian width are also derived from it.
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
    // w[0] belongs to sample lo, not to the first tap: at a line's end the cut-off taps are
    // dropped and the rest move to the front. Entries from count on stay 0.
    double w[taps] = {};
    int lo = 0, count = 0;  // first sample and samples in the window
    // half is floor(W / 2) and inv is 1 / W for the sum W of the weights kept, so a window cut at
    // the edge is still normalised to its own total.
    double half = 0.0, inv = 0.0;
    // False when every weight in the window was truncated to 0; inv is then 0 and the callers must
    // take a sample directly instead of calling rounded.
    bool any = false;
};

// Nearest-integer division of sum by the window's total. With W = 7 and half = 3, a sum of 24
// gives 27 / 7 and so 3, while 25 gives 28 / 7, exactly 4; there a reciprocal slightly too small
// would truncate to 3 without the bias.
inline double rounded(double sum, const Window& win)
{
    // Non-negative: truncation is the floor.
    return static_cast<double>(static_cast<long long>((sum + win.half) * win.inv + 1e-9));
}

// One weight table per phase p of a cell of size o: tap j sits at
// x = j - 0.5 + 0.5 / o + p / o; weight trunc(exp(-4 (x - 3)^2 / s^2) * 9e6 / 3).
std::vector<std::vector<double>> phase_tables(int o, double s)
{
    // Half of this is the 4 in the exponent, so at s = 3 a sample three cells away weighs exp(-4),
    // about 1.8 percent of the peak.
    const double sharpness = 8.0;
    // The peak weight, 3,000,000, is what keeps every weight below the 2^22 that Window's
    // arithmetic counts on. Raising it narrows the margin that the rounding bias relies on.
    const double scale = 9000000.0 / half_width;
    std::vector<std::vector<double>> t(static_cast<size_t>(o), std::vector<double>(taps));
    for (int p = 0; p < o; ++p)
        for (int j = 0; j < taps; ++j) {
            // The signed distance, in cells, between the centre of the output pixel and the centre
            // of a reduced cell. For o = 4 and p = 1 the pixel's centre lies at 1.5 / 4 = 0.375 of
            // its cell and the cell's at 0.5, so tap 3 gets x = -0.125. With o = 1 the distance is
            // simply j - 3.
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
    // Taps past either end are left out rather than repeated from the border. For i = 0 on a line
    // of 10 samples the window is samples 0 to 3 and count is 4.
    const int lo = std::max(k - half_width, 0), hi = std::min(k + half_width, n - 1);
    win.lo = lo;
    win.count = hi - lo + 1;
    double total = 0.0;
    for (int q = lo; q <= hi; ++q) {
        // The index runs backwards because x grows with j while the distance from sample to pixel
        // shrinks as q grows. For q = k the index is 3, the centre tap.
        win.w[q - lo] = tables[phase][taps - 1 - (q - (k - half_width))];
        total += win.w[q - lo];
    }
    win.any = total > 0.0;
    win.half = std::floor(total / 2.0);
    // A total of 0 would otherwise put an infinity into inv.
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
            // Adding half the count rounds halves up: a sum of 6 over 4 pixels is 1.5 and gives 2.
            // Keeping whole numbers here is what makes the later weighted sums exact in double.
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
    // The row window is computed for each call, since one row needs just one; the column windows
    // are the same for every row and come in ready-made through across.
    const Window down = window_for(r, v, o, tables);
    const int k = std::min(r / o, v - 1);
    if (!down.any) {
        const Sample* src = reduced + static_cast<size_t>(k) * u;
        for (int c = 0; c < u; ++c)
            line[c] = src[c];
    } else {
        // Whole reduced rows are added one after another, so memory is read in order instead of
        // column by column.
        std::fill(line, line + u, 0.0);
        for (int q = 0; q < down.count; ++q) {
            const double w = down.w[q];
            const Sample* src = reduced + static_cast<size_t>(down.lo + q) * u;
            for (int c = 0; c < u; ++c)
                line[c] += src[c] * w;
        }
        // Rounding between the passes puts line back to whole numbers up to 255, which the second
        // pass needs for its own sum to be exact. Dropping it would change results and break the
        // reasoning behind rounded.
        for (int c = 0; c < u; ++c)
            line[c] = rounded(line[c], down);
    }
    for (int i = 0; i < cols; ++i) {
        const Window& win = across[static_cast<size_t>(i)];
        double value;
        // Away from the left and right ends the window holds all seven samples, and the
        // written-out sum avoids the inner loop; the next branch does the same sum for windows cut
        // short at an end.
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
        // No clamp is needed: a rounded weighted mean of values from 0 to 255 stays in that range.
        dst[i] = static_cast<unsigned char>(value);
    }
}

// The Gaussian width and cell size of a blur of the image: false, with a
// warning, for another layer count than 1 and 3, a radius that is not
// finite, or a cell beyond the picture's size (which blurs everything to
// one mean; the limit keeps the work area's arithmetic in range).
bool blur_cell(const VImage& image, double radius, double* width, int* o)
{
    const int layers = static_cast<int>(image.inq_no_layers());
    if (layers != 1 && layers != 3) {
        VWarn("PhotometricManipulator::blur_filter -- the image should have 1 or 3 layers\n");
        return false;
    }
    if (!std::isfinite(radius)) {
        VWarn("PhotometricManipulator::blur_filter -- the radius is not finite\n");
        return false;
    }
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    *width = std::max(radius, 0.001) / PhotometricManipulator::s_sample_factor;
    const double cell = std::ceil(*width);
    // The comparison is made in double, before the cast, because converting a value beyond int's
    // range is undefined. For a picture of 100 by 50 pixels the largest cell accepted is 408.
    if (cell > 4.0 * std::max(rows, cols) + 8.0) {
        VWarn("PhotometricManipulator::blur_filter -- the radius is too large for the image\n");
        return false;
    }
    *o = std::max(1, static_cast<int>(cell));
    return true;
}

// Areas of 65 rows and 257 columns and more run in bands of rows.
inline bool banded(int rows, int cols)
{
    return rows >= 65 && cols >= 257;
}

// The table weight of a window sample scaled by a mask value: table x m >> 8,
// in integers.
inline std::uint64_t mask_weight(double table, unsigned int m)
{
    return (static_cast<std::uint64_t>(table) * m) >> 8;
}

// Divides by total, so each caller tests for 0 first.
inline std::uint64_t rounded_mean(std::uint64_t sum, std::uint64_t total)
{
    return (sum + total / 2) / total;
}

}  // namespace

// Blurs under a mask in two senses: mask values weight the samples, so masked skin dominates the
// mean, and they also set how much of the blurred value replaces each pixel. An empty mask means
// the plain blur; a mask of another size warns and returns the image unchanged.
VImage PhotometricManipulator::blur_filter(const VImage& image, const VImage& mask, double radius)
{
    if (mask.inq_is_empty())
        return blur_filter(image, radius);
    if (image.inq_is_empty())
        return VImage();
    double width = 0.0;
    int o = 1;
    if (!blur_cell(image, radius, &width, &o))
        return image;
    if (image.inq_no_rows() != mask.inq_no_rows() || image.inq_no_cols() != mask.inq_no_cols()) {
        VWarn("PhotometricManipulator::blur_filter -- the mask's size differs from the image's\n");
        return image;
    }
    const int layers = static_cast<int>(image.inq_no_layers());
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    // Rounded up so that a partial cell at the right or bottom still gets a sample; this also
    // keeps i / o below u and r / o below v for every pixel.
    const int u = (cols + o - 1) / o, v = (rows + o - 1) / o;
    // The Gaussian width is passed in cells, not pixels. A width of 4.5 pixels gives o = 5 and s =
    // 3 * 0.9 = 2.7; since o is at least the width, s never exceeds 3 and the seven taps cover
    // most of the curve.
    const auto tables = phase_tables(o, half_width * (width / o));
    std::vector<Window> across(static_cast<size_t>(cols)), down(static_cast<size_t>(rows));
    for (int i = 0; i < cols; ++i)
        across[static_cast<size_t>(i)] = window_for(i, u, o, tables);
    for (int r = 0; r < rows; ++r)
        down[static_cast<size_t>(r)] = window_for(r, v, o, tables);

    // The mask (its first layer) reduced like the picture; a cell is near
    // the mask when a reduced-mask sample of its row within three cells
    // either side is set.
    const unsigned char* m = mask.inq_data_ptr();
    const std::vector<double> reduced_mask = o == 1 ? std::vector<double>(m, m + static_cast<size_t>(rows) * cols)
                                                    : mean_reduce(m, rows, cols, o, u, v);
    // Works on reduced values, so a faintly covered cell can count as unmasked: with o = 4 a
    // single pixel of 1 gives (1 + 8) / 16 = 0, while a single 255 gives 16.
    std::vector<unsigned char> near(static_cast<size_t>(u) * v, 0);
    for (int k = 0; k < v; ++k)
        for (int c = 0; c < u; ++c)
            for (int q = std::max(0, c - half_width); q <= std::min(u - 1, c + half_width); ++q)
                if (reduced_mask[static_cast<size_t>(k) * u + q] != 0.0) {
                    near[static_cast<size_t>(k) * u + c] = 1;
                    break;
                }

    // Vertical pass of the mask: the weighted mean of max(mask, 1) with the
    // weights table x max(mask, 1) >> 8, only near the mask; cells skipped
    // (or without weight) hold 0.
    std::vector<std::uint64_t> inter_mask(static_cast<size_t>(u) * rows, 0);
    // Shared by the mask pass and the picture pass, which must weight each sample alike. The floor
    // of 1 leaves unmasked samples a small say, about 1/256 of their table weight, instead of
    // removing them.
    auto vertical_weight = [&](const Window& win, int q, int c) {
        const double rm = reduced_mask[static_cast<size_t>(win.lo + q) * u + c];
        return mask_weight(win.w[q], std::max(1u, static_cast<unsigned int>(rm)));
    };
#pragma omp parallel for schedule(static) if (banded(rows, cols))
    for (int r = 0; r < rows; ++r) {
        const Window& win = down[static_cast<size_t>(r)];
        const int k = std::min(r / o, v - 1);
        for (int c = 0; c < u; ++c) {
            if (!near[static_cast<size_t>(k) * u + c])
                continue;
            std::uint64_t W = 0, sum = 0;
            for (int q = 0; q < win.count; ++q) {
                const std::uint64_t w = vertical_weight(win, q, c);
                const double rm = reduced_mask[static_cast<size_t>(win.lo + q) * u + c];
                W += w;
                sum += w * std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rm));
            }
            // Every term of the mean is at least 1, so a cell that gets a value here is never 0.
            // That lets 0 stand for a skipped cell in the row pass below.
            if (W > 0)
                inter_mask[static_cast<size_t>(r) * u + c] = rounded_mean(sum, W);
        }
    }

    VImage out(image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers());
    for (int l = 0; l < layers; ++l) {
        const unsigned char* plane = image.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
        const std::vector<double> reduced =
            o == 1 ? std::vector<double>(plane, plane + static_cast<size_t>(rows) * cols)
                   : mean_reduce(plane, rows, cols, o, u, v);
        unsigned char* dst = out.inq_data_ptr(0u, 0u, static_cast<unsigned int>(l));
#pragma omp parallel if (banded(rows, cols))
        {
            // One scratch line per thread, declared inside the parallel region; rows write to
            // separate stretches of the output, so no other coordination is needed.
            std::vector<std::uint64_t> line(static_cast<size_t>(u));
#pragma omp for schedule(static)
            for (int r = 0; r < rows; ++r) {
                const Window& win = down[static_cast<size_t>(r)];
                const int k = std::min(r / o, v - 1);
                for (int c = 0; c < u; ++c) {
                    // The 0 left in a skipped cell does not darken the result, because inter_mask
                    // is 0 in the same place and gives that sample no weight in the row pass.
                    line[static_cast<size_t>(c)] = 0;
                    if (!near[static_cast<size_t>(k) * u + c])
                        continue;
                    std::uint64_t W = 0, sum = 0;
                    for (int q = 0; q < win.count; ++q) {
                        const std::uint64_t w = vertical_weight(win, q, c);
                        W += w;
                        sum += w * static_cast<std::uint64_t>(reduced[static_cast<size_t>(win.lo + q) * u + c]);
                    }
                    line[static_cast<size_t>(c)] =
                        W > 0 ? rounded_mean(sum, W)
                              : static_cast<std::uint64_t>(reduced[static_cast<size_t>(k) * u + c]);
                }
                const std::uint64_t* im = inter_mask.data() + static_cast<size_t>(r) * u;
                const unsigned char* src = plane + static_cast<size_t>(r) * cols;
                const unsigned char* gate = m + static_cast<size_t>(r) * cols;
                unsigned char* d = dst + static_cast<size_t>(r) * cols;
                for (int i = 0; i < cols; ++i) {
                    const Window& h = across[static_cast<size_t>(i)];
                    const unsigned int g = gate[i];
                    std::uint64_t W = 0, sum = 0;
                    bool any_mask = false;
                    for (int q = 0; q < h.count; ++q) {
                        const std::uint64_t mq = im[h.lo + q];
                        any_mask = any_mask || mq != 0;
                        // The row pass weights each sample by the blurred mask, not the raw one,
                        // so the mask acts on both directions of the separable blur. A skipped
                        // cell has mq = 0 and drops out.
                        const std::uint64_t w = mask_weight(h.w[q], static_cast<unsigned int>(mq));
                        W += w;
                        sum += w * line[static_cast<size_t>(h.lo + q)];
                    }
                    // W can be 0 even with mask values in reach, when every product is shifted
                    // down to 0; the source pixel is kept then, which also guards the division
                    // below.
                    if ((g == 0 && !any_mask) || W == 0) {
                        d[i] = src[i];
                        continue;
                    }
                    const std::uint64_t blurred = rounded_mean(sum, W);
                    // The pixel's own unreduced mask value is the blend factor. Source 100,
                    // blurred 200 and g = 128 give (100 * 127 + 200 * 128) >> 8 = 149. The factors
                    // sum to 255, so the result fits a byte.
                    d[i] = static_cast<unsigned char>((src[i] * (255u - g) + blurred * g) >> 8);
                }
            }
        }
    }
    return out;
}

// Each layer is reduced and then blurred row by row through blur_row, independently of the others.
// With one-pixel cells the layer's bytes are read directly, which is why blur_row is a template on
// the sample type.
VImage PhotometricManipulator::blur_filter(const VImage& image, double radius)
{
    if (image.inq_is_empty())
        return VImage();
    double width = 0.0;
    int o = 1;
    if (!blur_cell(image, radius, &width, &o))
        return image;
    const int layers = static_cast<int>(image.inq_no_layers());
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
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
#pragma omp parallel if (banded(rows, cols))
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

namespace BodySculpting {

namespace {

// Truncates after clamping, so 127.9 becomes 127. With the arguments in this order a NaN compares
// false in std::max and comes out as 0 instead of reaching the cast.
unsigned char clamp_byte(double v)
{
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
}

// Compares rows and columns only; callers that index layers in both images check the layer counts
// themselves.
bool same_size(const VImage& a, const VArrayBase& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols();
}

// The smart blur of source (guided by guide when given) into a copy of it.
template <typename Sample, typename Acc>
void run_smart_blur(const ZGeneralPixelMap& source, const ZGeneralPixelMap* guide, int channels, double radius,
                    bool parallel, ZGeneralPixelMap* result)
{
    const int w = source.inq_width(), h = source.inq_height();
    if (w <= 0 || h <= 0)
        return;
    // The radius is raised to at least 0.001, so zero and negative radii still reach the filter as
    // a small positive width. Acc is the wider type for sums of Sample values.
    SmartBlurInternalTyped<Sample, Acc> op(channels, std::max(static_cast<float>(radius), 0.001f), guide != nullptr);
    auto band = [&](int i, int y0, int y1) {
        if (y1 <= y0)
            return;
        // The const_casts only fit apply's parameter types; both maps are passed as inputs.
        // Without a guide the second entry is null, matching the false given to the constructor.
        ZGeneralPixelMap* in[2] = {const_cast<ZGeneralPixelMap*>(&source), const_cast<ZGeneralPixelMap*>(guide)};
        ZGeneralPixelMap* out[1] = {result};
        ZIntRect rects[2] = {ZIntRect(ZIntVector2(0, y0), w, y1 - y0), ZIntRect(ZIntVector2(0, y0), w, y1 - y0)};
        ZIntVector2 offset(0, y0), second(0, 0);
        op.apply(in, rects, out, offset, second, i);
    };
    if (!parallel) {
        band(0, 0, h);
        return;
    }
    // All bands share op and tell it apart by their index i, so n must not exceed s_n_slots.
    const int n = std::max(1, std::min(SmartBlurInternal::s_n_slots, HLXVisionLib::VInqMaxThreads()));
#pragma omp parallel for schedule(static)
    // Consecutive bands meet exactly: h = 100 and n = 3 give 0-33, 33-66 and 66-100. With fewer
    // rows than bands some are empty and return at once. The product is taken in long long so that
    // it cannot overflow int.
    for (int i = 0; i < n; ++i)
        band(i, static_cast<int>(static_cast<long long>(i) * h / n),
             static_cast<int>(static_cast<long long>(i + 1) * h / n));
}

bool usable_radius(double radius, const char* where)
{
    if (std::isfinite(radius))
        return true;
    VWarn("PhotometricManipulator::%s -- the radius is not finite; nothing is blurred\n", where);
    return false;
}

// 255 where the weight is above 0.
VImage positive_mask(const VArray& weights)
{
    VImage mask(weights.inq_no_rows(), weights.inq_no_cols(), 1);
    for (unsigned int r = 0; r < weights.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < weights.inq_no_cols(); ++c)
            *mask.inq_data_ptr(r, c) = *weights.inq_data_ptr(r, c) > 0.0 ? 255 : 0;
    return mask;
}

// 1 where labels equals value, as a ramp over two_cm pixels inside.
VArray edge_ramp(const VImage& labels, int value, double two_cm)
{
    VArray inside(labels.inq_no_rows(), labels.inq_no_cols());
    for (unsigned int r = 0; r < labels.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < labels.inq_no_cols(); ++c)
            *inside.inq_data_ptr(r, c) = *labels.inq_data_ptr(r, c) == value ? 1.0 : 0.0;
    HLXVisionLib::VDistanceTransform dt;
    dt.calculate_distance_transform(inside);
    VArray d = dt.inq_distance_transform();
    // Without a positive, finite scale the division is skipped and the weights become a hard 0 or
    // 1 mask, after a warning.
    const bool scaled = std::isfinite(two_cm) && two_cm > 0.0;
    if (!scaled)
        VWarn("PhotometricManipulator -- no usable centimetre scale; the weights are not ramped\n");
    const size_t n = static_cast<size_t>(d.inq_no_rows()) * d.inq_no_cols();
    for (size_t k = 0; k < n; ++k) {
        double& v = d.inq_data_ptr()[k];
        v = scaled ? std::min(v, two_cm) / two_cm : (v > 0.0 ? 1.0 : 0.0);
    }
    return d;
}

}  // namespace

// Loads the torso exemplars from the application folder; the sex picks the file name. Only
// torso_maker is set here, not the leg makers.
PhotometricManipulator::PhotometricManipulator(bool female)
{
    ZFileLocation location = ZDataPath::inq_app_folder_path();
    location.set_filename(ZUString(inq_torso_file_name(female)));
    torso_maker = std::make_unique<PhotometricTargetMakerPart>(VString(location.inq_path()));
}

PhotometricManipulator::PhotometricManipulator(bool female, const VString& folder)
{
    std::string base = folder.to_std_string();
    // Trailing slashes are removed so that "data//" joins as "data/" plus the file name; the size
    // test keeps a lone "/" from becoming an empty path.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    torso_maker = std::make_unique<PhotometricTargetMakerPart>(VString(base + "/" + inq_torso_file_name(female)));
}

PhotometricManipulator::~PhotometricManipulator() = default;

// Each refusal returns the image itself, so a caller that subtracts the result from its input
// finds zero detail rather than an image of another size.
VImage PhotometricManipulator::smart_blur_filter(const VImage& image, const VImage& mask, double radius, bool parallel)
{
    if (image.inq_is_empty() || !usable_radius(radius, "smart_blur_filter"))
        return image;
    const unsigned int layers = image.inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("PhotometricManipulator::smart_blur_filter -- only images of one or three layers are blurred\n");
        return image;
    }
    const bool guided = !mask.inq_is_empty();
    if (guided && !same_size(image, mask)) {
        VWarn("PhotometricManipulator::smart_blur_filter -- the mask's size differs from the image's\n");
        return image;
    }
    const ZGeneralPixelMap source = image.to_z_general_pixel_map(false, true);
    ZGeneralPixelMap result(source);
    if (guided) {
        const ZGeneralPixelMap guide = mask.to_z_general_pixel_map(false, true);
        run_smart_blur<unsigned char, unsigned int>(source, &guide, static_cast<int>(layers), radius, parallel,
                                                    &result);
    } else {
        run_smart_blur<unsigned char, unsigned int>(source, nullptr, static_cast<int>(layers), radius, parallel,
                                                    &result);
    }
    return VImage(result);
}

VImage PhotometricManipulator::smart_blur_filter(const VImage& image, double radius, bool parallel)
{
    return smart_blur_filter(image, VImage(), radius, parallel);
}

// Works on a new map that the caller owns and must delete; null gives null. A format other than
// zpf_bgra16 and zpf_bgra8, or a radius that is not finite, returns a plain copy.
ZGeneralPixelMap* PhotometricManipulator::smart_blur_filter(const ZGeneralPixelMap* pixels, double radius,
                                                            bool parallel)
{
    if (pixels == nullptr)
        return nullptr;
    auto* result = new ZGeneralPixelMap(*pixels);
    if (!usable_radius(radius, "smart_blur_filter"))
        return result;
    // Sixteen-bit samples need the 64-bit accumulator, as their weighted sums outgrow 32 bits far
    // sooner than those of bytes.
    if (pixels->inq_pixelformat() == zpf_bgra16)
        run_smart_blur<unsigned short, unsigned long long>(*pixels, nullptr, 3, radius, parallel, result);
    else if (pixels->inq_pixelformat() == zpf_bgra8)
        run_smart_blur<unsigned char, unsigned int>(*pixels, nullptr, 3, radius, parallel, result);
    return result;
}

// Keeps the smooth part of source and mixes the two images' detail by weight, writing into out
// with rect's smallest corner as the offset. Pixels of weight 0, or falling outside out, are left
// as they were, so out should already hold the picture to be changed.
void PhotometricManipulator::copy_laplacian(const VImage& source, const VImage& target, const VArray& weights,
                                            double radius, const VRect& rect, VImage* out)
{
    if (out == nullptr)
        return;
    if (!same_size(source, target) || !same_size(source, weights) || source.inq_no_layers() != target.inq_no_layers()) {
        VWarn("PhotometricManipulator::copy_laplacian -- input images should have the same size\n");
        return;
    }
    if (source.inq_is_empty())
        return;
    const VImage mask = positive_mask(weights);
    // Both blurs use the same guide and radius, so the two detail layers are split off at the same
    // scale and can replace each other.
    const VImage low_s = smart_blur_filter(source, mask, radius, true);
    const VImage low_t = smart_blur_filter(target, mask, radius, true);
    const long long ox = static_cast<long long>(rect.inq_min_x()), oy = static_cast<long long>(rect.inq_min_y());
    const unsigned int layers = std::min(source.inq_no_layers(), out->inq_no_layers());
    for (unsigned int i = 0; i < source.inq_no_rows(); ++i) {
        const long long oi = i + oy;
        if (oi < 0 || oi >= out->inq_no_rows())
            continue;
        for (unsigned int j = 0; j < source.inq_no_cols(); ++j) {
            const long long oj = j + ox;
            const double w = *weights.inq_data_ptr(i, j);
            if (!(w > 0.0) || oj < 0 || oj >= out->inq_no_cols())
                continue;
            // Source 120 over a smooth 100 has detail 20; target 80 over 90 has detail -10. At w =
            // 0.5 the result is 100 - 5 + 10 = 105: the source's tone with half of each detail.
            for (unsigned int k = 0; k < layers; ++k) {
                const double ls = *low_s.inq_data_ptr(i, j, k), lt = *low_t.inq_data_ptr(i, j, k);
                const double hs = *source.inq_data_ptr(i, j, k) - ls, ht = *target.inq_data_ptr(i, j, k) - lt;
                *out->inq_data_ptr(static_cast<unsigned int>(oi), static_cast<unsigned int>(oj), k) =
                    clamp_byte(ls + w * ht + (1.0 - w) * hs);
            }
        }
    }
}

// Uses the stored belly as the target, so source must have the size given to
// precompute_retextured_belly. The 127 added to the stored detail does no harm, since only its
// difference from its own blur is used.
void PhotometricManipulator::copy_laplacian(const VImage& source, double radius, VImage* out, double strength) const
{
    if (!same_size(source, belly_detail)) {
        VWarn("PhotometricManipulator::copy_laplacian -- input images should have the same size\n");
        return;
    }
    // A copy is scaled, leaving belly_weights intact for the next call. A strength that is not
    // finite becomes 0, which leaves out untouched.
    VArray weights = belly_weights;
    weights *= std::isfinite(strength) ? strength : 0.0;
    copy_laplacian(source, belly_detail, weights, radius, VRect(), out);
}

// Warps the torso exemplar into rect, limits its weights and reduces it to detail centred on 127.
// The two results are stored together at the end, because the readers index both with the same
// coordinates. torso_maker is set by either constructor and is used without a test.
void PhotometricManipulator::precompute_retextured_belly(BodyModel* model, const VImage& priority, const VRect& rect,
                                                         double cm_to_pixels)
{
    const double r = smoothing_radius_cm * cm_to_pixels;
    VArray W;
    VImage detail = torso_maker->inq_warped_target(model, rect, &W, 0.0);
    if (!same_size(priority, W)) {
        VWarn("PhotometricManipulator::precompute_retextured_belly -- the priority image is not of the rectangle's "
              "size\n");
        // Zero weights switch the belly off: the methods that read them then skip every pixel in
        // their blending loops.
        W = VArray::zeros_array(W.inq_no_rows(), W.inq_no_cols());
    } else {
        const VArray ramp = edge_ramp(priority, 2, 2.0 * cm_to_pixels);
        const size_t n = static_cast<size_t>(W.inq_no_rows()) * W.inq_no_cols();
        // The smaller weight wins, so a pixel counts only where the exemplar's mask and the
        // distance from the edge of label 2 both allow it.
        for (size_t k = 0; k < n; ++k)
            W.inq_data_ptr()[k] = std::min(W.inq_data_ptr()[k], ramp.inq_data_ptr()[k]);
    }
    const double blur_radius = std::isfinite(r) ? std::trunc(r) : 0.0;
    const VImage low = smart_blur_filter(detail, positive_mask(W), blur_radius, true);
    if (same_size(low, detail) && low.inq_no_layers() == detail.inq_no_layers()) {
        const size_t n = static_cast<size_t>(detail.inq_no_rows()) * detail.inq_no_cols() * detail.inq_no_layers();
        // Bytes cannot hold negative detail, hence the offset: 150 over a smooth 140 is stored as
        // 137. Differences below -127 or above 128 are cut off.
        for (size_t k = 0; k < n; ++k)
            detail.inq_data_ptr()[k] = clamp_byte(double(detail.inq_data_ptr()[k]) - low.inq_data_ptr()[k] + 127.0);
    }
    belly_detail = detail;
    belly_weights = W;
}

// Blends the guided blur with region by weight: blurred 100, region 140 and w = 0.25 give 25 + 105
// = 130. Where the weight is 0 the result keeps what smart_blur_filter returned.
VImage PhotometricManipulator::inq_blurred_belly(const VImage& region, double cm_to_pixels) const
{
    if (!same_size(region, belly_weights) || belly_weights.inq_is_empty()) {
        VWarn("PhotometricManipulator::inq_blurred_belly -- the region is not of the torso rectangle's size\n");
        return region;
    }
    const double r = smoothing_radius_cm * cm_to_pixels;
    VImage b = smart_blur_filter(region, positive_mask(belly_weights), std::isfinite(r) ? std::trunc(r) : 0.0, true);
    for (unsigned int i = 0; i < region.inq_no_rows(); ++i)
        for (unsigned int j = 0; j < region.inq_no_cols(); ++j) {
            const double w = *belly_weights.inq_data_ptr(i, j);
            if (!(w > 0.0))
                continue;
            for (unsigned int k = 0; k < region.inq_no_layers(); ++k)
                *b.inq_data_ptr(i, j, k) =
                    clamp_byte(*b.inq_data_ptr(i, j, k) * w + *region.inq_data_ptr(i, j, k) * (1.0 - w));
        }
    return b;
}

// Adds the stored detail to region in proportion to the weight: a stored 137 at w = 0.5 raises 200
// to 205. Before anything is precomputed belly_detail is empty and region comes back without a
// warning.
VImage PhotometricManipulator::compute_retextured_belly(const VImage& region) const
{
    VImage out = region;
    if (belly_detail.inq_is_empty())
        return out;
    if (!same_size(region, belly_detail) || region.inq_no_layers() != belly_detail.inq_no_layers()) {
        VWarn("PhotometricManipulator::compute_retextured_belly -- the region is not of the torso rectangle's size\n");
        return out;
    }
    for (unsigned int i = 0; i < region.inq_no_rows(); ++i)
        for (unsigned int j = 0; j < region.inq_no_cols(); ++j) {
            const double w = *belly_weights.inq_data_ptr(i, j);
            if (!(w > 0.0))
                continue;
            for (unsigned int k = 0; k < region.inq_no_layers(); ++k)
                *out.inq_data_ptr(i, j, k) =
                    clamp_byte((*belly_detail.inq_data_ptr(i, j, k) - 127.0) * w + *region.inq_data_ptr(i, j, k));
        }
    return out;
}

// Replaces the detail of one labelled part with that of its exemplar, keeping the image's tones.
// *weights is written only once a target and labels of matching size exist; on an earlier return
// it keeps its former content.
VImage PhotometricManipulator::compute_retextured_part(const VImage& image, BodyModel* model, const VImage& labels,
                                                       int part, double angle, const VRect& rect,
                                                       VArray* weights) const
{
    VImage result = image;
    const double c = BodyModelInfo::inq_cm_to_pixels(model);
    // Part 3 or 4 without a maker leaves the target empty, and the image is returned unchanged.
    const PhotometricTargetMakerPart* maker =
        part == 2 ? torso_maker.get() : part == 3 ? right_leg_maker.get() : part == 4 ? left_leg_maker.get() : nullptr;
    VImage target;
    VArray maker_weights;
    if (maker != nullptr) {
        target = maker->inq_warped_target(model, rect, &maker_weights, angle);
    } else if (part < 2 || part > 4) {
        // For other parts the image is its own target, so both details are the same and the ramped
        // weights are the useful result.
        target = image;
        maker_weights = VArray::ones_array(image.inq_no_rows(), image.inq_no_cols(), 1);
    }
    if (target.inq_is_empty())
        return result;
    if (!same_size(labels, maker_weights)) {
        VWarn("PhotometricManipulator::compute_retextured_part -- the part labels are not of the target's size\n");
        return result;
    }
    VArray part_weights = edge_ramp(labels, part, 2.0 * c);
    const size_t n = static_cast<size_t>(part_weights.inq_no_rows()) * part_weights.inq_no_cols();
    for (size_t k = 0; k < n; ++k)
        part_weights.inq_data_ptr()[k] = std::min(part_weights.inq_data_ptr()[k], maker_weights.inq_data_ptr()[k]);
    if (weights != nullptr)
        *weights = part_weights;
    const double r = smoothing_radius_cm * c;
    // result starts as a copy of image, so pixels outside the part keep their values.
    copy_laplacian(image, target, part_weights, std::isfinite(r) ? std::trunc(r) : 0.0, VRect(image), &result);
    return result;
}

}  // namespace BodySculpting

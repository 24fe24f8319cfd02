/*
 * Keeps an 8-bit brush map in an indexed image, paints round dabs into it, and shows it through a
 * colour table that turns each byte into a colour. A dab is clipped to the picture, worked out row
 * by row as a hard disc, from a table of bumps or by an exponential, and handed back as a
 * footprint holding the new map bytes. Large dabs are split over threads by rows, so the table is
 * built and the image's pixels are fetched before any thread starts. The inclusive bounds
 * brushed_min and brushed_max tie the rest together: dabs widen them, loading a map or filling
 * sets them afresh, and exporting and painting look only at the region they span.
 */
#include "Source/Canvas/VQBrushDraw.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <opencv2/core/hal/intrin.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <omp.h>

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using HLXVisionLib::VArray;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VCompressedArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VParallelTeam;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// v truncated toward zero and clamped to [0, hi] (hi a whole number, so
// truncating first gives the same).
int clamp_index(double v, int hi)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (!(v > 0.0))
        return 0;
    // The comparison comes before the cast, as a double beyond int's range has no defined
    // conversion. With hi = 100, 57.9 gives 57 and 1e12 gives 100.
    return v >= hi ? hi : static_cast<int>(v);
}

// Here x1 and y1 are one past the last pixel, so the width is x1 - x0: corners 40 and 60 hold
// columns 40 to 59.
VRect corner_rect(int x0, int y0, int x1, int y1)
{
    return VRect(VPoint2D(x0, y0), VPoint2D(x1, y1));
}

// Work units of one pixel of a dab: an exponential for a soft brush too
// large for its table, a look-up and an add otherwise.
constexpr long long exp_pixel_units = 20;
constexpr long long stamp_pixel_units = 2;
// The units scale the pixel count given to VParallelTeam: a 200 x 200 box counts as 40,000 units
// hard, 80,000 tabulated and 800,000 by exponentials.
constexpr long long hard_pixel_units = 1;

// The largest radius whose bumps are tabulated: a (2 x 1024 + 3)^2 table of
// 4 MB.
constexpr double largest_stamp_radius = 1024.0;

// line[i] = out[i] = min(255, line[i] + bump[i]) for i in [0, n), on the
// build's baseline vectors.
void add_saturated_baseline(unsigned char* line, const unsigned char* bump, unsigned char* out, int n)
{
    int i = 0;
#if CV_SIMD
    for (; i + cv::v_uint8::nlanes <= n; i += cv::v_uint8::nlanes) {
        // Addition of 8-bit lanes saturates.
        const cv::v_uint8 sum = cv::vx_load(line + i) + cv::vx_load(bump + i);
        cv::v_store(line + i, sum);
        cv::v_store(out + i, sum);
    }
#endif
    // Finishes the bytes that do not fill a vector, or the whole row in a build without vectors.
    // The sum is taken as an int, so 200 + 100 is clamped to 255 and does not wrap to 44.
    for (; i < n; ++i) {
        const int v = std::min(255, line[i] + bump[i]);
        line[i] = static_cast<unsigned char>(v);
        out[i] = static_cast<unsigned char>(v);
    }
}

// One row of a tabulated soft dab: foot[0, a) and foot[b, cols) become 0
// and, over the chord, line[i] = foot[a + i] = min(255, line[i] + bump[i])
// for i in [0, b - a).
using StampRow = void (*)(unsigned char* foot, int cols, int a, int b, unsigned char* line,
                          const unsigned char* bump);

// Needs 0 <= a <= b <= cols. Both line and bump already point at the chord's first pixel, while
// foot points at the start of the footprint row.
void stamp_row_baseline(unsigned char* foot, int cols, int a, int b, unsigned char* line, const unsigned char* bump)
{
    std::memset(foot, 0, static_cast<size_t>(a));
    std::memset(foot + b, 0, static_cast<size_t>(cols - b));
    add_saturated_baseline(line, bump, foot + a, b - a);
}

#if defined(__x86_64__) || defined(__i386__)
#define KY_BRUSH_AVX2 1
// The same sums 32 bytes at a time where the processor has AVX2: a
// saturating byte add is exact, so the bytes are the same. A row's last
// (partial) block is summed ahead of the loop from the bytes as they were
// and stored after it, over bytes the loop gave the same sums; shorter
// rows take one block from each end the same way.
__attribute__((target("avx2"))) inline __m256i sum32(const unsigned char* p, const unsigned char* q)
{
    return _mm256_adds_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)));
}

__attribute__((target("avx2"))) inline void add_saturated_avx2(unsigned char* line, const unsigned char* bump,
                                                                unsigned char* out, int n)
{
    if (n >= 32) {
        // With n = 40 the loop sums bytes 0 to 31 and this block bytes 8 to 39. Read after the
        // loop, bytes 8 to 31 would get their bump twice.
        const __m256i last = sum32(line + n - 32, bump + n - 32);
        for (int i = 0; i + 32 <= n; i += 32) {
            const __m256i sum = sum32(line + i, bump + i);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i), sum);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sum);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + n - 32), last);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n - 32), last);
        return;
    }
    // For 16 to 31 bytes the two blocks overlap, so both sums are formed before either is stored.
    // With n = 20 they cover bytes 0 to 15 and 4 to 19.
    if (n >= 16) {
        const __m128i first = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bump)));
        const __m128i last = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + n - 16)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(bump + n - 16)));
        for (unsigned char* p : {line, out}) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), last);
        }
        return;
    }
    if (n >= 8) {
        const __m128i first = _mm_adds_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bump)));
        const __m128i last = _mm_adds_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + n - 8)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bump + n - 8)));
        for (unsigned char* p : {line, out}) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), first);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + n - 8), last);
        }
        return;
    }
    // Fewer than 8 bytes are left to the plain loop, since even the smallest block would run past
    // the row.
    add_saturated_baseline(line, bump, out, n);
}

// The row with AVX2: the zero blocks go first and may reach into the
// chord, which the sums then write.
__attribute__((target("avx2"))) void stamp_row_avx2(unsigned char* foot, int cols, int a, int b, unsigned char* line,
                                                     const unsigned char* bump)
{
    // Each block starts no later than cols - 32, which keeps it inside this footprint row; the
    // next row may belong to another thread. With cols = 40, a = 5 and b = 35 the blocks clear
    // bytes 0 to 31 and 8 to 39, and the sums then fill 5 to 34.
    if (cols >= 32) {
        const __m256i zero = _mm256_setzero_si256();
        for (int i = 0; i < a; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(foot + std::min(i, cols - 32)), zero);
        for (int i = b; i < cols; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(foot + std::min(i, cols - 32)), zero);
    } else {
        std::memset(foot, 0, static_cast<size_t>(a));
        std::memset(foot + b, 0, static_cast<size_t>(cols - b));
    }
    // Has to come after the zero blocks, which may have cleared part of the chord in the
    // footprint.
    add_saturated_avx2(line, bump, foot + a, b - a);
}

bool has_avx2()
{
    // The processor is asked once; a function-local static is initialised by one thread while
    // others wait, so the row threads may call this together.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Both choices give the same bytes, so a map does not depend on the processor it was painted on.
StampRow stamp_row_for_processor()
{
#if KY_BRUSH_AVX2
    if (has_avx2())
        return stamp_row_avx2;
#endif
    return stamp_row_baseline;
}

// The rows [ya, yb) of a tabulated soft dab over a map without protected
// pixels, each row of the footprint written whole: 0 outside the disc's
// chord, the new map bytes on it. The arithmetic is the general row's
// (VQBrushDraw::draw_at_point); everything arrives by value, so that the
// byte stores cannot make the loop fetch its parameters again.
void stamp_rows(unsigned char* bits, qsizetype stride, unsigned char* foot, int cols, int x0, int x1, int y0, int W,
                double cx, double cy, const unsigned char* stamp, int side, int half, const double* chords, int ya,
                int yb)
{
    const StampRow row = stamp_row_for_processor();
    const long long icx = static_cast<long long>(cx);
    for (int y = ya; y < yb; ++y) {
        unsigned char* foot_row = foot + static_cast<size_t>(y - y0) * cols;
        // Since cy is a whole number, y - cy is exact and half turns it into a table row: with
        // radius 10, half is 11 and the centre row is entry 11.
        const int offset = static_cast<int>(y - cy) + half;
        const double m = chords[offset];
        // A row that misses the disc has a chord of -1 and gets xa = xb = x1, which the test below
        // treats as empty. Otherwise the span is half-open: cx = 50 and m = 20 give columns 40 to
        // 59, cut to the box.
        const int xa = m > 0.0 ? std::max(clamp_index((2.0 * cx - m) / 2.0, W), x0) : x1;
        const int xb = m > 0.0 ? std::min(clamp_index((2.0 * cx + m) / 2.0, W), x1) : x1;
        if (xa >= xb) {
            std::memset(foot_row, 0, static_cast<size_t>(cols));
            continue;
        }
        // Adding half to the start of the table's row reaches the entry for dx = 0, and xa - icx
        // moves to the chord's first pixel. When the picture's left edge cuts the dab, this skips
        // the bumps that fall outside.
        row(foot_row, cols, xa - x0, xb - x0, bits + y * stride + xa,
            stamp + static_cast<size_t>(offset) * side + half + (xa - icx));
    }
}

// The soft dab's bump at squared distance d2: 255 at the centre.
int soft_bump(double d2, double k)
{
    // k is 4 (1 - softness) / radius^2, so the bump at the rim is 255 exp(-4 (1 - softness)),
    // truncated: 4 for softness 0 and 34 for softness 0.5. At softness 1 it would be 255
    // everywhere, which is the hard disc.
    return static_cast<int>(255.0 * std::exp(-d2 * k));
}

}  // namespace

VQBrushDraw::VQBrushDraw() = default;

VQBrushDraw::VQBrushDraw(int width, int height, const QColor& c, const VImage* protected_mask)
    : image(std::max(width, 0), std::max(height, 0), QImage::Format_Indexed8), mask(protected_mask)
{
    set_color(c);
    if (!image.isNull())
        image.fill(0);
    // Minimum at the size and maximum at 0 mean nothing is painted: inq_painted_region then finds
    // its start at or past its end, and the first dab's min and max replace both.
    brushed_min_x = image.width();
    brushed_min_y = image.height();
    brushed_max_x = 0;
    brushed_max_y = 0;
    // A mask of another size is still used; inq_protected checks each pixel against the mask's own
    // rows and columns.
    if (mask && (static_cast<int>(mask->inq_no_rows()) != image.height() ||
                 static_cast<int>(mask->inq_no_cols()) != image.width()))
        VWarn("VQBrushDraw: the protected-pixels mask is %u x %u, the brush map %d x %d; pixels "
                            "outside the mask are not protected\n",
                            mask->inq_no_cols(), mask->inq_no_rows(), image.width(), image.height());
}

// Entry v is the colour at alpha v * maximum / 255, truncated: with a maximum of 128, map value
// 100 gives 50 and 255 gives 128. The colour's own alpha is not used.
QVector<QRgb> VQBrushDraw::alpha_color_table(const QColor& c, unsigned char maximum)
{
    QVector<QRgb> table(256);
    for (int v = 0; v < 256; ++v) {
        const int alpha = static_cast<int>(std::min(v * static_cast<double>(maximum) / 255.0, 255.0));
        table[v] = qRgba(c.red(), c.green(), c.blue(), alpha);
    }
    return table;
}

// With a palette the map bytes are indices, not strengths. The table is padded to 256 entries, so
// a byte past the palette's end shows as transparent: three colours leave 3 to 255 clear.
QVector<QRgb> VQBrushDraw::palette_color_table(const std::vector<QColor>& palette)
{
    QVector<QRgb> table;
    table.reserve(static_cast<int>(std::max<size_t>(palette.size(), 256)));
    for (const QColor& c : palette)
        table.push_back(c.rgba());
    while (table.size() < 256)
        table.push_back(qRgba(0, 0, 0, 0));
    return table;
}

// Only the colour table changes, so pixels already painted take the new colour too. A palette set
// earlier is replaced.
void VQBrushDraw::set_color(const QColor& c)
{
    color = c;
    image.setColorTable(alpha_color_table(color, maximum_alpha));
}

void VQBrushDraw::set_color_palette(const std::vector<QColor>& palette)
{
    image.setColorTable(palette_color_table(palette));
}

void VQBrushDraw::set_maximum_alpha_value(unsigned char alpha)
{
    // Returning here also leaves a palette in place; a changed value rebuilds the table from the
    // single colour.
    if (alpha == maximum_alpha)
        return;
    maximum_alpha = alpha;
    image.setColorTable(alpha_color_table(color, maximum_alpha));
}

void VQBrushDraw::set_brush_softness(double softness)
{
    // Softness runs against its name: 1 is the hard disc and 0 falls off most steeply. NaN is
    // taken as hard, because clamp would let it through.
    brush_softness = std::isnan(softness) ? 1.0 : std::clamp(softness, 0.0, 1.0);
}

bool VQBrushDraw::inq_protected(int row, int col) const
{
    // Pixels beyond the mask, or a mask without layers, count as unprotected. Row and column must
    // not be negative, as only the upper ends are tested.
    if (!mask || mask->inq_no_layers() < 1 || row >= static_cast<int>(mask->inq_no_rows()) ||
        col >= static_cast<int>(mask->inq_no_cols()))
        return false;
    return *mask->inq_data_ptr(static_cast<unsigned int>(row), static_cast<unsigned int>(col), 0u) != 0;
}

// Builds the bump table and the chord lengths for one radius and softness, and keeps them for the
// following dabs. False means the radius is too large, and the caller then computes each bump
// itself. It writes members, so it must not run while rows are being painted.
bool VQBrushDraw::prepare_stamp(double radius, double softness)
{
    if (!(radius <= largest_stamp_radius))
        return false;
    // Radius and softness are the whole key: dab centres are truncated to whole pixels, so the
    // same offsets recur wherever the dab lands.
    if (radius == stamp_radius && softness == stamp_softness)
        return true;
    // One spare offset on every side of the disc.
    const int half = static_cast<int>(std::ceil(radius)) + 1;
    const int side = 2 * half + 1;
    // Must stay the same formula as k in draw_at_point, or a brush would change its look on
    // crossing the table's size limit.
    const double k = 4.0 * (1.0 - softness) / (radius * radius);
    stamp.assign(static_cast<size_t>(side) * side, 0);
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            stamp[static_cast<size_t>(dy + half) * side + (dx + half)] =
                static_cast<unsigned char>(soft_bump(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy, k));
    // Rows that miss the disc keep -1, which the row painters read as no chord.
    stamp_chords.assign(static_cast<size_t>(side), -1.0);
    for (int dy = -half; dy <= half; ++dy) {
        const double d = dy;
        // The square of the chord's full length: radius 10 at d = 6 gives 4 * (100 - 36) = 256, a
        // chord of 16. At d = 10 it is 0, so that row counts as outside.
        const double chord2 = 4.0 * (radius * radius - d * d);
        if (chord2 > 0.0)
            stamp_chords[static_cast<size_t>(dy + half)] = std::sqrt(chord2);
    }
    stamp_half = half;
    stamp_radius = radius;
    stamp_softness = softness;
    return true;
}

// Paints one dab into the map and returns its box with the map's new values, not the amounts
// added. Zero in the footprint marks a pixel the dab did not write, or one whose value is still 0.
// An unusable radius or point, or a null image, returns an array without a crop and leaves the map
// alone.
VCharCompressedArray VQBrushDraw::draw_at_point(const QPointF& point)
{
    const int W = image.width(), H = image.height();
    const double r = brush_radius;
    if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(point.x()) || !std::isfinite(point.y()) ||
        image.isNull())
        return VCharCompressedArray(VRect::image_rect(W, H));

    const double cx = std::trunc(point.x()), cy = std::trunc(point.y());
    // The box is half-open and cut to the picture: cx = 50, r = 10 and W = 55 give columns 40 to
    // 54.
    const int x0 = clamp_index(cx - r, W), x1 = clamp_index(cx + r, W);
    const int y0 = clamp_index(cy - r, H), y1 = clamp_index(cy + r, H);
    const int cols = x1 - x0, rows = y1 - y0;
    // A box without pixels gives a footprint without pixels at its corner.
    // The crop is not cleared: every row writes all of its bytes.
    VImage crop;
    if (rows > 0 && cols > 0) {
        // A failed allocation returns here, before the map or the painted bounds have been
        // touched.
        if (!crop.create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1u))
            return VCharCompressedArray(VRect::image_rect(W, H));
        crop.set_color_type(VImage::COLOR_GRAY);
    }
    unsigned char* foot = crop.inq_data_ptr();

    const double softness = brush_softness;
    // Only exactly 1 takes the hard path; 0.999 still goes through the bumps.
    const bool hard = softness == 1.0;
    const double k = 4.0 * (1.0 - softness) / (r * r);
    const bool tabulated = !hard && prepare_stamp(r, softness);
    // Read after prepare_stamp, which may have just changed stamp_half. Both values are used for
    // tabulated dabs only.
    const int half = stamp_half, side = 2 * stamp_half + 1;
    // bits() detaches an image that shares its pixels, so it is called once here and the threads
    // work from the plain pointer.
    uchar* bits = rows > 0 && cols > 0 ? image.bits() : nullptr;
    const qsizetype stride = image.bytesPerLine();
    const long long units = hard ? hard_pixel_units : tabulated ? stamp_pixel_units : exp_pixel_units;
    const int team = VParallelTeam(static_cast<long long>(rows) * cols * units);
    // The general row, for dabs with a mask, hard dabs and those too large for the table. It
    // writes only its own line of the map and its own footprint row, so rows can run in any order
    // on several threads.
    const auto paint_row = [&](int y) {
        unsigned char* foot_row = foot + static_cast<size_t>(y - y0) * cols;
        const double dy = y - cy;
        double m = -1.0;
        if (tabulated) {
            // Rows of the box lie within the table's offsets.
            m = stamp_chords[static_cast<size_t>(static_cast<int>(dy) + half)];
        } else {
            const double chord2 = 4.0 * (r * r - dy * dy);
            if (chord2 > 0.0)
                m = std::sqrt(chord2);
        }
        // With r = 10 the box's first row lies at dy = -10, where the chord is 0. It still has to
        // be cleared, as the crop starts out unset.
        if (!(m > 0.0)) {
            std::memset(foot_row, 0, static_cast<size_t>(cols));
            return;
        }
        const int xa = std::max(clamp_index((2.0 * cx - m) / 2.0, W), x0);
        const int xb = std::min(clamp_index((2.0 * cx + m) / 2.0, W), x1);
        if (xa >= xb) {
            std::memset(foot_row, 0, static_cast<size_t>(cols));
            return;
        }
        // The box outside the chord reads 0; the chord is written below.
        std::memset(foot_row, 0, static_cast<size_t>(xa - x0));
        std::memset(foot_row + (xb - x0), 0, static_cast<size_t>(x1 - xb));
        uchar* line = bits + y * stride;
        // Shifted by x0 so that out[x] and line[x] take the same picture column.
        unsigned char* out = foot_row - x0;
        // Without a mask a hard dab is a plain fill of the chord, whatever the map held before.
        if (!mask && hard) {
            std::memset(line + xa, 255, static_cast<size_t>(xb - xa));
            std::memset(out + xa, 255, static_cast<size_t>(xb - xa));
            return;
        }
        // The table's entry for (0, dy): a written pixel's offset x - cx lies
        // within the disc, inside the table.
        const long long icx = static_cast<long long>(cx);
        const unsigned char* bump_row =
            tabulated ? stamp.data() + static_cast<size_t>(static_cast<int>(dy) + half) * side + half : nullptr;
        for (int x = xa; x < xb; ++x) {
            // A protected pixel keeps its map value, and the footprint shows 0 there.
            if (mask && inq_protected(y, x)) {
                out[x] = 0;
                continue;
            }
            unsigned char value = 255;
            if (!hard) {
                const double dx = x - cx;
                const int bump = tabulated ? bump_row[x - icx] : soft_bump(dx * dx + dy * dy, k);
                // Soft dabs build up: a bump of 100 on a value of 120 gives 220, and a second one
                // stops at 255.
                value = static_cast<unsigned char>(std::min(255, line[x] + bump));
            }
            line[x] = value;
            out[x] = value;
        }
    };
    // A box without pixels (a dab beside the picture, level with its rows)
    // paints no row: there is no crop to write them to.
    const bool has_pixels = rows > 0 && cols > 0;
    // A dab for one thread stays out of the parallel runtime altogether.
    if (has_pixels && !mask && tabulated) {
        // Rows of the box lie within the table's offsets.
        const unsigned char* table = stamp.data();
        const double* chords = stamp_chords.data();
        if (team > 1) {
#pragma omp parallel num_threads(team)
            {
                // The split uses the number of threads actually running, which may be below team;
                // dividing by team could leave rows unpainted. Ten rows on three threads become 0
                // to 2, 3 to 5 and 6 to 9.
                const int n = omp_get_num_threads(), i = omp_get_thread_num();
                stamp_rows(bits, stride, foot, cols, x0, x1, y0, W, cx, cy, table, side, half, chords,
                           y0 + static_cast<int>(static_cast<long long>(rows) * i / n),
                           y0 + static_cast<int>(static_cast<long long>(rows) * (i + 1) / n));
            }
        } else {
            stamp_rows(bits, stride, foot, cols, x0, x1, y0, W, cx, cy, table, side, half, chords, y0, y1);
        }
    } else if (has_pixels && team > 1) {
#pragma omp parallel for schedule(static) num_threads(team)
        for (int y = y0; y < y1; ++y)
            paint_row(y);
    } else if (has_pixels) {
        for (int y = y0; y < y1; ++y)
            paint_row(y);
    }

    // The bounds follow the box rather than the disc, so its corners and any protected pixels in
    // it count as painted. The maxima are inclusive, hence the - 1.
    brushed_min_x = std::min(brushed_min_x, x0);
    brushed_min_y = std::min(brushed_min_y, y0);
    brushed_max_x = std::max(brushed_max_x, x1 - 1);
    brushed_max_y = std::max(brushed_max_y, y1 - 1);
    const VRect box = rows > 0 && cols > 0 ? corner_rect(x0, y0, x1, y1) : corner_rect(x0, y0, x0, y0);
    return VCharCompressedArray(std::move(crop), box, VRect::image_rect(W, H));
}

// Turns the inclusive bounds into a half-open rectangle cut to the picture: columns 40 to 59
// become 40 to 60, width 20. Bounds that span nothing give an empty rectangle at the origin.
VRect VQBrushDraw::inq_painted_region() const
{
    const int x0 = std::max(brushed_min_x, 0), y0 = std::max(brushed_min_y, 0);
    const int x1 = std::min(brushed_max_x + 1, image.width()), y1 = std::min(brushed_max_y + 1, image.height());
    if (x0 >= x1 || y0 >= y1)
        return corner_rect(0, 0, 0, 0);
    return corner_rect(x0, y0, x1, y1);
}

// The whole map as doubles from 0 to 1, byte 51 becoming 0.2. Only the painted region is written;
// the other elements stay as VArray's constructor leaves them.
VArray VQBrushDraw::inq_brush_map() const
{
    const int W = image.width(), H = image.height();
    VArray map(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    const VRect region = inq_painted_region();
    const int x0 = static_cast<int>(region.inq_min_x()), x1 = static_cast<int>(region.inq_max_x());
    const int y0 = static_cast<int>(region.inq_min_y()), y1 = static_cast<int>(region.inq_max_y());
    const int team = VParallelTeam(static_cast<long long>(y1 - y0) * (x1 - x0));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int y = y0; y < y1; ++y) {
        // constScanLine does not detach the image, so the threads can each read their rows from
        // the shared pixels.
        const uchar* line = image.constScanLine(y);
        double* out = map.inq_data_ptr(static_cast<unsigned int>(y), 0u);
        for (int x = x0; x < x1; ++x)
            out[x] = line[x] / 255.0;
    }
    return map;
}

// The same values as inq_brush_map, but stored for the painted region alone with its place in the
// picture. Nothing painted leaves the crop empty and the loop without rows.
VCompressedArray VQBrushDraw::inq_compressed_brush_map() const
{
    const VRect region = inq_painted_region();
    const int x0 = static_cast<int>(region.inq_min_x()), y0 = static_cast<int>(region.inq_min_y());
    const int cols = static_cast<int>(region.width), rows = static_cast<int>(region.height);
    VArray crop;
    if (rows > 0 && cols > 0)
        crop = VArray(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    const int team = VParallelTeam(static_cast<long long>(rows) * cols);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int y = 0; y < rows; ++y) {
        const uchar* line = image.constScanLine(y0 + y) + x0;
        double* out = crop.inq_data_ptr(static_cast<unsigned int>(y), 0u);
        for (int x = 0; x < cols; ++x)
            out[x] = line[x] / 255.0;
    }
    return VCompressedArray(crop, region, VRect::image_rect(image.width(), image.height()));
}

VCharCompressedArray VQBrushDraw::inq_char_compressed_brush_map() const
{
    const VRect region = inq_painted_region();
    const int x0 = static_cast<int>(region.inq_min_x()), y0 = static_cast<int>(region.inq_min_y());
    const int cols = static_cast<int>(region.width), rows = static_cast<int>(region.height);
    VImage crop;
    if (rows > 0 && cols > 0)
        crop = VImage(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    const int team = VParallelTeam(static_cast<long long>(rows) * cols);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Copied row by row because an image line is as long as the whole picture plus padding, while
    // a crop row holds just cols bytes.
    for (int y = 0; y < rows; ++y)
        std::memcpy(crop.inq_data_ptr(static_cast<unsigned int>(y), 0u), image.constScanLine(y0 + y) + x0,
                    static_cast<size_t>(cols));
    return VCharCompressedArray(crop, region, VRect::image_rect(image.width(), image.height()));
}

void VQBrushDraw::set_brush_map(const VArray& values)
{
    const int W = image.width(), H = image.height();
    // A map of another size is refused before anything changes, so the old map and its bounds
    // stay.
    if (image.isNull() || static_cast<int>(values.inq_no_rows()) != H ||
        static_cast<int>(values.inq_no_cols()) != W) {
        VWarn("VQBrushDraw::set_brush_map -- a map of %u x %u does not fit the brush map of %d x %d\n",
                            values.inq_no_cols(), values.inq_no_rows(), W, H);
        return;
    }
    // Starts from the empty bounds and lets the pixels widen them. The loop runs on one thread, as
    // every row may move the same four values.
    brushed_min_x = W;
    brushed_min_y = H;
    brushed_max_x = 0;
    brushed_max_y = 0;
    for (int y = 0; y < H; ++y) {
        uchar* line = image.scanLine(y);
        const double* in = values.inq_data_ptr(static_cast<unsigned int>(y), 0u);
        for (int x = 0; x < W; ++x) {
            const double v = in[x];
            // NaN, negative and tiny values become 0 and stay out of the bounds.
            if (!(v > 0.000001)) {
                line[x] = 0;
                continue;
            }
            // Truncates, so 0.5 is stored as 127; values above 1 stop at 255.
            line[x] = static_cast<uchar>(std::min(v * 255.0, 255.0));
            brushed_min_x = std::min(brushed_min_x, x);
            brushed_min_y = std::min(brushed_min_y, y);
            brushed_max_x = std::max(brushed_max_x, x);
            brushed_max_y = std::max(brushed_max_y, y);
        }
    }
}

// Replaces the whole map: bytes inside the stored box are copied and everything else is cleared.
// The box is cut to this picture, so an array made for another size is taken as far as it
// overlaps.
void VQBrushDraw::set_brush_map(const VCharCompressedArray& stored)
{
    const int W = image.width(), H = image.height();
    if (image.isNull())
        return;
    const VRect& roi = stored.inq_roi_bounding_box();
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (std::isfinite(roi.inq_min_x()) && std::isfinite(roi.inq_max_x()) && std::isfinite(roi.inq_min_y()) &&
        std::isfinite(roi.inq_max_y())) {
        x0 = clamp_index(std::trunc(roi.inq_min_x()), W);
        x1 = clamp_index(std::trunc(roi.inq_max_x()), W);
        y0 = clamp_index(std::trunc(roi.inq_min_y()), H);
        y1 = clamp_index(std::trunc(roi.inq_max_y()), H);
    }
    // An empty or non-finite box becomes all zeros. The maxima below are then -1, which
    // inq_painted_region reads as nothing painted, and every row is cleared.
    if (x0 >= x1 || y0 >= y1)
        x0 = x1 = y0 = y1 = 0;
    brushed_min_x = x0;
    brushed_max_x = x1 - 1;
    brushed_min_y = y0;
    brushed_max_y = y1 - 1;

    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int team = VParallelTeam(static_cast<long long>(H) * W);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int y = 0; y < H; ++y) {
        uchar* line = bits + y * stride;
        if (y < y0 || y >= y1) {
            std::memset(line, 0, static_cast<size_t>(W));
            continue;
        }
        std::memset(line, 0, static_cast<size_t>(x0));
        // The stored array is addressed by picture row and column, not relative to its box.
        for (int x = x0; x < x1; ++x)
            line[x] = stored.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0u);
        std::memset(line + x1, 0, static_cast<size_t>(W - x1));
    }
}

bool VQBrushDraw::inq_inside(const VPoint2D& point, int* col, int* row) const
{
    // Tested before truncating, since -0.5 would otherwise become column 0. NaN fails too, and the
    // outputs are then left unset; for a width of 100, 99.9 is column 99 and 100 is outside.
    if (!(point.x >= 0.0) || !(point.y >= 0.0) || !(point.x < image.width()) || !(point.y < image.height()))
        return false;
    *col = static_cast<int>(point.x);
    *row = static_cast<int>(point.y);
    return true;
}

unsigned char VQBrushDraw::inq_brush_value(const VPoint2D& point) const
{
    int col = 0, row = 0;
    if (!inq_inside(point, &col, &row))
        return 0;
    return image.constScanLine(row)[col];
}

void VQBrushDraw::set_brush_value(const VPoint2D& point, unsigned char value)
{
    int col = 0, row = 0;
    if (inq_inside(point, &col, &row))
        image.scanLine(row)[col] = value;
}

void VQBrushDraw::fill(const QColor& c)
{
    // Puts back a single-colour table, even after a palette. The pixels then take the colour's
    // alpha as their map value, because the table itself ignores that alpha.
    set_color(c);
    if (!image.isNull())
        image.fill(static_cast<uint>(c.alpha()));
    brushed_min_x = image.width();
    brushed_min_y = image.height();
    brushed_max_x = 0;
    brushed_max_y = 0;
}

void VQBrushDraw::paint(QPainter& painter, const QTransform& view)
{
    if (inq_painted_rect_empty() || image.isNull())
        return;
    const VRect region = inq_painted_region();
    if (region.inq_is_empty())
        return;
    QRect source(static_cast<int>(region.inq_min_x()), static_cast<int>(region.inq_min_y()),
                 static_cast<int>(region.width), static_cast<int>(region.height));
    // Only the part of the painted rectangle the device shows is drawn.
    bool invertible = false;
    // QTransform products apply the left factor first: canvas to view, then whatever the painter
    // already has.
    const QTransform to_device = view * painter.transform();
    const QTransform to_canvas = to_device.inverted(&invertible);
    // A transform that cannot be inverted, or a painter without a device, skips the cut and the
    // whole painted region is drawn.
    if (invertible && painter.device()) {
        const QRectF shown = to_canvas.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
        // Rounded outwards and widened by a pixel on each side, so pixels partly in view at the
        // border are kept.
        source &= shown.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (source.isEmpty())
            return;
    }
    QImage part(image.constScanLine(source.y()) + source.x(), source.width(), source.height(), image.bytesPerLine(),
                QImage::Format_Indexed8);
    // The wrapper starts without colours, so it needs the map's table before its indices can be
    // drawn.
    part.setColorTable(image.colorTable());
    set_painter_transform(painter, view);
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Drawn at its own canvas coordinates, so cutting the source does not shift the picture.
    painter.drawImage(QRectF(source), part);
    // The painter gets its composition mode and transform back, so the caller's later drawing is
    // not affected.
    painter.setCompositionMode(previous);
    restore_painter_transform(painter);
}

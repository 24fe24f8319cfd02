// The alpha-weighted blur and the single-pixel smart average of
// B3PixelMapBlur.
#include "Beautifier/PixelOps/B3PixelMapBlur.h"

#include "Beautifier/PixelOps/BlurInternal.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Declared without a body, so only the two sample types specialised below can be used; linear_blur
// with another type does not compile.
template <typename T>
struct AlphaRules;

template <>
struct AlphaRules<unsigned char>
{
    static constexpr std::int64_t threshold = 63;  // alpha counts above this
    // Brings the product of table entry and alpha back to the table's range: an entry of 1000 with
    // alpha 255 gives 255000 >> 8 = 996.
    static constexpr int shift = 8;
    static constexpr double scale = 3000000.0;
};

template <>
struct AlphaRules<unsigned short>
{
    static constexpr std::int64_t threshold = 16383;
    static constexpr int shift = 16;
    static constexpr double scale = 11666.666666666666;
};

// Reach of the blur in reduced cells on each side. It gives up to seven cells per sum and table
// indices 0 to 6.
constexpr int k_half = 3;

// Blurs on a reduced copy. The work rectangle is shrunk to cells of o by o pixels, then a vertical
// pass produces full-height rows that are still u cells wide, and a horizontal pass brings them to
// full width. Each pixel picks its table by its position within its cell, so the enlarged result
// does not show the cells as steps. Any failed check returns with the object's map untouched.
template <typename T>
void linear_blur(B3PixelMapBlur* self, double radius, const ZGeneralPixelMap* source_map, const ZIntRect& area,
                 const ZIntVector2& offset)
{
    using Rules = AlphaRules<T>;
    ZGeneralPixelMap* map = self->inq_map();
    const zpixelformat_t format = ZGeneralPixelMap::rgba_pixelformat(int(sizeof(T)));
    if (map == nullptr || source_map == nullptr || source_map->inq_is_empty() || map->inq_is_empty() ||
        source_map->inq_pixelformat() != format || map->inq_pixelformat() != format)
        return;
    // Written as a negated comparison so that NaN is turned away too.
    if (!(radius > 0.0) || !std::isfinite(radius))
        return;
    // The area must lie wholly within the source; it is not clipped here.
    if (area.inq_is_null() || area.x0 < 0 || area.y0 < 0 || area.x1 <= area.x0 || area.y1 <= area.y0 ||
        area.x1 > source_map->inq_width() || area.y1 > source_map->inq_height())
        return;
    const int aw = area.x1 - area.x0, ah = area.y1 - area.y0;
    // The sums are made in 64 bits, since a large offset plus the width could overflow an int and
    // pass the test.
    if (offset.x < 0 || offset.y < 0 || std::int64_t(offset.x) + aw > map->inq_width() ||
        std::int64_t(offset.y) + ah > map->inq_height())
        return;
    // Writing elsewhere into the map being read: read from a copy.
    std::unique_ptr<ZGeneralPixelMap> copy;
    const ZGeneralPixelMap* source = source_map;
    // When both start at the same pixel no copy is needed: the blur data is in reduced and inter
    // by then, and the last loop reads the source only at the pixel it is about to write.
    if (BlurInternal::s_maps_overlap(map, source_map) &&
        map->inq_pixel(offset.x, offset.y) != source_map->inq_pixel(area.x0, area.y0)) {
        copy = std::make_unique<ZGeneralPixelMap>(*source_map);
        source = copy.get();
    }

    // Sets the cell size from the radius: radius 10 gives s = 4.88 and cells of o = 5 pixels.
    const double s = radius / 2.049999952316284;
    const int limit = std::max(source->inq_width(), source->inq_height());
    const double cell = std::ceil(s);
    // The comparison is made in double before the cast, because a huge radius would not fit an
    // int. The result is at least 1, so the divisions by o below are defined.
    const int o = cell >= double(limit) ? limit : std::max(1, int(cell));
    ZIntRect work = area;
    B3PixelMapBlur::extend_boxed_border_rect(&work, int(std::min<std::int64_t>(std::int64_t(k_half) * o, INT_MAX / 2)),
                                             o);
    work.x0 = std::max(work.x0, 0);
    work.y0 = std::max(work.y0, 0);
    work.x1 = std::min(work.x1, source->inq_width());
    work.y1 = std::min(work.y1, source->inq_height());
    if (work.x1 <= work.x0 || work.y1 <= work.y0)
        return;
    // Rounded up so that a partial last cell counts: 23 columns with o = 5 give 5 cells, the last
    // one covering 3 columns.
    const int u = int(std::ceil(float(work.x1 - work.x0) / float(o)));
    const int v = int(std::ceil(float(work.y1 - work.y0) / float(o)));
    ZGeneralPixelMap reduced(u, v, format);
    reduced.mean_reduce_alpha(source, work, o);
    // Must run before the tables are read, as they depend on this radius and cell size. The radius
    // is passed in cells: for radius 10 it is 3 * 4.88 / 5 = 2.93.
    self->calc_lookup(k_half, k_half * s / o, o, Rules::scale);
    const std::vector<std::vector<int>>& tables = self->inq_phase_tables();

    // Result of the vertical pass: one row per area row, but one column per cell.
    std::vector<T> inter(std::size_t(u) * std::size_t(ah) * 4);
    for (int r = 0; r < ah; ++r) {
        // Rows are counted from the top of work, where the cells begin. With o = 5, yy = 17 lies
        // in cell k = 3 at phase 2, and cells 0 to 6 are read with table indices 6 down to 0.
        const int yy = (area.y0 - work.y0) + r;
        const int k = yy / o;
        const int* tab = tables[std::size_t(yy % o)].data();
        const int lo = std::max(k - k_half, 0), hi = std::min(k + k_half, v - 1);
        for (int c = 0; c < u; ++c) {
            T* out = inter.data() + (std::size_t(r) * std::size_t(u) + std::size_t(c)) * 4;
            const T* own = reduced.inq_row_as<T>(k) + std::ptrdiff_t(c) * 4;
            std::int64_t sum[4] = {0, 0, 0, 0}, W = 0;
            // A fully transparent cell is passed on unchanged; its zero alpha also switches off
            // the sum of the horizontal pass.
            if (own[3] != 0)
                for (int kk = lo; kk <= hi; ++kk) {
                    const T* p = reduced.inq_row_as<T>(kk) + std::ptrdiff_t(c) * 4;
                    if (p[3] <= Rules::threshold)
                        continue;
                    const std::int64_t w = (std::int64_t(tab[k + k_half - kk]) * p[3]) >> Rules::shift;
                    // Alpha is averaged along with the colours, since the horizontal pass weights
                    // by it again.
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += p[ch] * w;
                    W += w;
                }
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = (own[3] == 0 || W == 0) ? own[ch] : T((sum[ch] + W / 2) / W);
        }
    }
    for (int r = 0; r < ah; ++r) {
        const T* irow = inter.data() + std::size_t(r) * std::size_t(u) * 4;
        const T* srow = source->inq_row_as<T>(area.y0 + r) + std::ptrdiff_t(area.x0) * 4;
        T* drow = map->inq_row_as<T>(offset.y + r) + std::ptrdiff_t(offset.x) * 4;
        for (int i = 0; i < aw; ++i) {
            const int xx = (area.x0 - work.x0) + i;
            const int k = xx / o;
            const int* tab = tables[std::size_t(xx % o)].data();
            const int lo = std::max(k - k_half, 0), hi = std::min(k + k_half, u - 1);
            const T* sp = srow + std::ptrdiff_t(i) * 4;
            T* dp = drow + std::ptrdiff_t(i) * 4;
            std::int64_t sum[3] = {0, 0, 0}, W = 0;
            // With zero alpha here W stays 0, and the source pixel's colours are written instead
            // of a mean.
            if (irow[std::size_t(k) * 4 + 3] != 0)
                for (int cc = lo; cc <= hi; ++cc) {
                    const T* p = irow + std::size_t(cc) * 4;
                    if (p[3] <= Rules::threshold)
                        continue;
                    const std::int64_t w = (std::int64_t(tab[k + k_half - cc]) * p[3]) >> Rules::shift;
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += p[ch] * w;
                    W += w;
                }
            // The output keeps the source pixel's own alpha; only the three colour samples are
            // blurred.
            const T alpha = sp[3];
            for (int ch = 0; ch < 3; ++ch)
                dp[ch] = W == 0 ? sp[ch] : T((sum[ch] + W / 2) / W);
            dp[3] = alpha;
        }
    }
}

// The single-pixel average, for one sample width.
struct SingleRules8
{
    static constexpr double table_factor = 1.0;
    static bool source_ok(zpixelformat_t f) { return f == zpf_y8 || f == zpf_bgra8; }
    static zpixelformat_t mask_format() { return zpf_y8; }
    static std::int64_t mask_at(const ZGeneralPixelMap* m, int x, int y) { return m->inq_row(y)[x]; }
    // The weight factor of a mask value, 0 when it does not count.
    static std::int64_t factor(std::int64_t m) { return m < 64 ? 0 : m < 127 ? m : 256 - m; }
    static bool one_sample(zpixelformat_t f) { return f == zpf_y8; }
    static std::int64_t value(const unsigned char* p) { return p[0]; }
    // The two averaged samples of the colour layout: saturation, value.
    static std::int64_t first(const unsigned char* p) { return p[1]; }
    static std::int64_t second(const unsigned char* p) { return p[2]; }
    // The unaveraged pixel as three ints; a one-sample pixel repeats its value in all three.
    static void own(const unsigned char* p, bool single, int* out)
    {
        if (single) {
            out[0] = out[1] = out[2] = p[0];
        } else {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
};

// Copies the bytes because p is a plain byte pointer and need not be aligned for a 16-bit read.
inline std::int64_t load16(const unsigned char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

struct SingleRules16
{
    // 1 / 256, which keeps the table entries smaller for the wider samples they are multiplied
    // with.
    static constexpr double table_factor = 0.00390625;
    static bool source_ok(zpixelformat_t f) { return f == zpf_y16 || f == zpf_bgrx8; }
    static zpixelformat_t mask_format() { return zpf_y16; }
    static std::int64_t mask_at(const ZGeneralPixelMap* m, int x, int y) { return m->inq_row_as<std::uint16_t>(y)[x]; }
    // Works on the mask divided by 257. Values up to 16383 count as 0; 16384 gives 63, 32638 gives
    // 126, 32639 gives 256 - 127 = 129, and from there the factor falls to 1 at 65535. Mid-range
    // mask values thus weigh most.
    static std::int64_t factor(std::int64_t m)
    {
        if (m <= 16383)
            return 0;
        return m < 32639 ? m / 257 : 256 - m / 257;
    }
    static bool one_sample(zpixelformat_t f) { return f == zpf_y16; }
    static std::int64_t value(const unsigned char* p) { return load16(p); }
    static std::int64_t first(const unsigned char* p) { return p[1]; }
    static std::int64_t second(const unsigned char* p) { return load16(p + 2); }
    static void own(const unsigned char* p, bool single, int* out)
    {
        if (single) {
            out[0] = out[1] = out[2] = int(load16(p));
        } else {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = int(load16(p + 2));
        }
    }
};

// Averages a sparse grid of samples around (x, y), weighted by a Gaussian table and the mask. The
// first usable call allocates the table and leaves it with the caller, who passes it to later
// calls of the same width and frees it with release_single_table. Unusable input gives three zeros
// and allocates nothing.
template <typename Rules>
void single_average(double width, const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask, int x, int y,
                    unsigned int*& table, int* out)
{
    if (out == nullptr)
        return;
    const bool usable = source != nullptr && mask != nullptr && !source->inq_is_empty() && !mask->inq_is_empty() &&
                        Rules::source_ok(source->inq_pixelformat()) &&
                        mask->inq_pixelformat() == Rules::mask_format() && width > 0.0 &&
                        width <= double(B3PixelMapBlur::s_max_lookup_width) && x >= 0 && y >= 0 &&
                        x < source->inq_width() && y < source->inq_height();
    if (!usable) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const int c = int(std::ceil(width));
    const int n = 2 * c + 1;
    if (table == nullptr) {
        // One more entry in front holds the side, so that a table of
        // another width is recognised.
        const std::size_t entries = std::size_t(n) * std::size_t(n);
        unsigned int* block = new unsigned int[entries + 1];
        block[0] = unsigned(n);
        table = block + 1;
        // The peak weight shrinks with the square of the half width: c = 3 gives a 7 by 7 table
        // and a scale of 1000000.
        const double scale = 9000000.0 / (double(c) * double(c));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double di = i - width, dj = j - width;
                const double w = std::exp(-1.5 * (di * di + dj * dj) / (width * width)) * scale * Rules::table_factor;
                // The range test comes before the cast, which is undefined for values an unsigned
                // int cannot hold.
                table[std::size_t(j) * std::size_t(n) + std::size_t(i)] = w >= 0.0 && w < 4294967295.0 ? unsigned(w) : 0u;
            }
    } else if (table[-1] != unsigned(n)) {
        VWarn("B3PixelMapBlur::smart_blur_single -- table made for another width\n");
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const bool single = Rules::one_sample(source->inq_pixelformat());
    const unsigned char* centre = source->inq_pixel(x, y);
    // Near the border the window would leave the source, so the pixel's own values are returned.
    // Past this test the sampled coordinates cannot be negative.
    if (x <= c || y <= c || x >= source->inq_width() - c || y >= source->inq_height() - c) {
        Rules::own(centre, single, out);
        return;
    }
    // Keeps the cost constant, with at most four samples per axis: c = 3 gives n = 7, step 2 and
    // offsets -3, -1 and 1; c = 10 gives step 6 and offsets -10, -4, 2 and 8.
    const int step = n / 4 + 1;
    std::uint64_t s1 = 0, s2 = 0, W = 0;
    for (int dy = -c; dy < c; dy += step)
        for (int dx = -c; dx < c; dx += step) {
            const int mx = x + dx, my = y + dy;
            // The mask may be smaller than the source; samples beyond it are left out.
            if (mx >= mask->inq_width() || my >= mask->inq_height())
                continue;
            const std::int64_t f = Rules::factor(Rules::mask_at(mask, mx, my));
            if (f == 0)
                continue;
            const std::uint64_t w = std::uint64_t(f) * table[std::size_t(dy + c) * std::size_t(n) + std::size_t(dx + c)];
            const unsigned char* p = source->inq_pixel(mx, my);
            if (single) {
                s1 += std::uint64_t(Rules::value(p)) * w;
            } else {
                s1 += std::uint64_t(Rules::first(p)) * w;
                s2 += std::uint64_t(Rules::second(p)) * w;
            }
            W += w;
        }
    // A one-sample average fills only out[0] and is rounded down.
    if (single) {
        out[0] = W == 0 ? int(Rules::value(centre)) : int(s1 / W);
        return;
    }
    // The colour average is rounded to nearest and fills out[1] and out[2]; out[0] stays as the
    // caller passed it.
    out[1] = W == 0 ? int(Rules::first(centre)) : int((s1 + W / 2) / W);
    out[2] = W == 0 ? int(Rules::second(centre)) : int((s2 + W / 2) / W);
}

}  // namespace

void B3PixelMapBlur::clipped_smart_linear_blur(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                               const ZIntVector2& offset, int unused)
{
    if (source == nullptr)
        return;
    // Every other format takes the 16-bit path, which checks the format itself and returns without
    // writing if it does not fit.
    if (source->inq_pixelformat() == zpf_bgra8)
        clipped_smart_linear_blur8(radius, source, area, offset, unused);
    else
        clipped_smart_linear_blur16(radius, source, area, offset, unused);
}

void B3PixelMapBlur::clipped_smart_linear_blur8(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                                const ZIntVector2& offset, int)
{
    linear_blur<unsigned char>(this, radius, source, area, offset);
}

void B3PixelMapBlur::clipped_smart_linear_blur16(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                                 const ZIntVector2& offset, int)
{
    linear_blur<unsigned short>(this, radius, source, area, offset);
}

void B3PixelMapBlur::smart_blur_single8(double width, const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask,
                                        int x, int y, unsigned int*& table, int* out)
{
    single_average<SingleRules8>(width, source, mask, x, y, table, out);
}

void B3PixelMapBlur::smart_blur_single16(double width, const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask,
                                         int x, int y, unsigned int*& table, int* out)
{
    single_average<SingleRules16>(width, source, mask, x, y, table, out);
}

void B3PixelMapBlur::release_single_table(unsigned int*& table)
{
    // The allocation starts one entry before table, at the stored side, so that address must be
    // deleted. Clearing the pointer lets the next average build a new table.
    if (table != nullptr)
        delete[] (table - 1);
    table = nullptr;
}

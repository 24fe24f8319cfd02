// Resampling of ZGeneralPixelMap onto maps of any size: the nearest-pixel
// stretch, the stretch through a mip-map level (or the triangle warp when
// enlarging), rectangle-to-rectangle stretches, the aspect-keeping
// variants, and the box-filter reductions by an integer factor. Whole grey
// maps enlarged bilinearly take a dedicated form of the warp's drawing;
// other large rectangle stretches are drawn in row bands on the threads,
// with the bytes of one warp.
//
// The reductions read only source pixels: block positions at or past the
// source's right or bottom edge are read one block back, and every block
// they write starts inside the source and lands inside this map.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include <omp.h>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZMipMap.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// Like has_rows, and false for no map at all.
inline bool present(const ZGeneralPixelMap* m)
{
    return m != nullptr && has_rows(m);
}

// ---- Nearest-pixel tables -----------------------------------------------------------

// tab[i] = floor((2 i + 1) * sn / (2 n)) for i < n, without a division per
// entry: the remainder is carried from entry to entry.
void fill_centre_table(int* tab, int n, int sn)
{
    const int64_t two_n = 2 * int64_t(n);
    int64_t entry = int64_t(sn) / two_n;
    int64_t rem = int64_t(sn) - entry * two_n;
    const int64_t step_q = (2 * int64_t(sn)) / two_n;
    const int64_t step_r = (2 * int64_t(sn)) % two_n;
    for (int i = 0; i < n; ++i) {
        tab[i] = int(entry);
        entry += step_q;
        rem += step_r;
        if (rem >= two_n) {
            ++entry;
            rem -= two_n;
        }
    }
}

enum stretch_pair_t {
    sp_none,
    sp_same1,
    sp_same2,
    sp_same4,
    sp_same8,
    sp_y8_y16,
    sp_y16_y8,
    sp_bgra8_bgra16,
    sp_bgra16_bgra8
};

stretch_pair_t stretch_pair(zpixelformat_t s, zpixelformat_t d)
{
    if (s == d) {
        switch (s) {
        case zpf_y8: return sp_same1;
        case zpf_y16: return sp_same2;
        case zpf_bgra8: return sp_same4;
        case zpf_bgra16: return sp_same8;
        default: return sp_none;
        }
    }
    if (s == zpf_y8 && d == zpf_y16)
        return sp_y8_y16;
    if (s == zpf_y16 && d == zpf_y8)
        return sp_y16_y8;
    if (s == zpf_bgra8 && d == zpf_bgra16)
        return sp_bgra8_bgra16;
    if (s == zpf_bgra16 && d == zpf_bgra8)
        return sp_bgra16_bgra8;
    return sp_none;
}

void stretch_row(stretch_pair_t pair, const unsigned char* s, unsigned char* d, const int* tx, int n)
{
    switch (pair) {
    case sp_same1:
        for (int x = 0; x < n; ++x)
            d[x] = s[tx[x]];
        break;
    case sp_same2:
        for (int x = 0; x < n; ++x)
            std::memcpy(d + 2 * x, s + 2 * std::ptrdiff_t(tx[x]), 2);
        break;
    case sp_same4:
        for (int x = 0; x < n; ++x)
            std::memcpy(d + 4 * x, s + 4 * std::ptrdiff_t(tx[x]), 4);
        break;
    case sp_same8:
        for (int x = 0; x < n; ++x)
            std::memcpy(d + 8 * x, s + 8 * std::ptrdiff_t(tx[x]), 8);
        break;
    case sp_y8_y16:
        for (int x = 0; x < n; ++x)
            st16(d + 2 * x, uint32_t(s[tx[x]]) * 257u);
        break;
    case sp_y16_y8:
        for (int x = 0; x < n; ++x)
            d[x] = (unsigned char)(ld16(s + 2 * std::ptrdiff_t(tx[x])) / 257u);
        break;
    case sp_bgra8_bgra16:
        for (int x = 0; x < n; ++x) {
            const unsigned char* p = s + 4 * std::ptrdiff_t(tx[x]);
            for (int c = 0; c < 4; ++c)
                st16(d + 8 * x + 2 * c, uint32_t(p[c]) * 257u);
        }
        break;
    case sp_bgra16_bgra8:
        for (int x = 0; x < n; ++x) {
            const unsigned char* p = s + 8 * std::ptrdiff_t(tx[x]);
            for (int c = 0; c < 4; ++c)
                d[4 * x + c] = (unsigned char)(ld16(p + 2 * c) / 257u);
        }
        break;
    case sp_none:
        break;
    }
}

// The mip level whose height is the smallest still at least the target's:
// floor(log2(source height / height)), negative when enlarging.
int mip_level_for(int source_height, int height)
{
    return int(std::floor(std::log(double(source_height) / double(height)) / std::log(2.0)));
}

// ---- Block reductions ---------------------------------------------------------------

// Source position of a block position under the edge rule: at or past the
// edge it is read one block back (kept inside the source in every case).
inline int moved_back(int p, int n, int f)
{
    if (p >= n) {
        p -= f;
        if (p >= n)
            p = n - 1;
        if (p < 0)
            p = 0;
    }
    return p;
}

struct Reduction
{
    const ZGeneralPixelMap* src;
    ZGeneralPixelMap* dst;
    int left, top;  // source position of block (0, 0)
    int factor;
    bool inside_only;  // count only samples inside the source (rule for small sources)
    int dx0, dy0;      // destination pixel of block (0, 0)
    int nbx, nby;      // blocks to write
    int channels;      // samples averaged per pixel: 1, 3 or 4
};

inline uint32_t sample_at(const unsigned char* row, int x, int c, int spp, bool wide)
{
    const std::ptrdiff_t i = std::ptrdiff_t(x) * spp + c;
    return wide ? ld16(row + 2 * i) : row[i];
}
inline void put_sample(unsigned char* row, int x, int c, int spp, bool wide, uint64_t v)
{
    const std::ptrdiff_t i = std::ptrdiff_t(x) * spp + c;
    if (wide)
        st16(row + 2 * i, uint32_t(v));
    else
        row[i] = (unsigned char)v;
}

void run_reduction(Reduction const& r)
{
    const ZGeneralPixelMap* s = r.src;
    const bool wide = s->inq_bytes_per_sample() == 2;
    const int spp = s->inq_samples_per_pixel();
    const int f = r.factor;
    const int sw = s->width, sh = s->height;
    const uint64_t f2 = uint64_t(f) * uint64_t(f);
    for (int i = 0; i < r.nby; ++i) {
        const int by = r.top + f * i;
        const int kmax = r.inside_only ? std::min(f, sh - by) : f;
        unsigned char* drow = r.dst->inq_row(r.dy0 + i);
        for (int j = 0; j < r.nbx; ++j) {
            const int bx = r.left + f * j;
            const int lmax = r.inside_only ? std::min(f, sw - bx) : f;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < kmax; ++k) {
                const unsigned char* row = s->inq_row(r.inside_only ? by + k : moved_back(by + k, sh, f));
                for (int l = 0; l < lmax; ++l) {
                    const int x = r.inside_only ? bx + l : moved_back(bx + l, sw, f);
                    for (int c = 0; c < r.channels; ++c)
                        sum[c] += sample_at(row, x, c, spp, wide);
                }
            }
            const uint64_t n = r.inside_only ? uint64_t(kmax) * uint64_t(lmax) : f2;
            for (int c = 0; c < r.channels; ++c)
                put_sample(drow, r.dx0 + j, c, spp, wide, (sum[c] + n / 2) / n);
        }
    }
}

void run_masked_reduction(Reduction const& r, const ZGeneralPixelMap* mask, int mleft, int mtop)
{
    const ZGeneralPixelMap* s = r.src;
    const bool wide = s->inq_bytes_per_sample() == 2;
    const int f = r.factor;
    const int sw = s->width, sh = s->height;
    const uint64_t f2 = uint64_t(f) * uint64_t(f);
    for (int i = 0; i < r.nby; ++i) {
        const int by = r.top + f * i;
        const int kmax = r.inside_only ? std::min(f, sh - by) : f;
        unsigned char* drow = r.dst->inq_row(r.dy0 + i);
        for (int j = 0; j < r.nbx; ++j) {
            const int bx = r.left + f * j;
            const int lmax = r.inside_only ? std::min(f, sw - bx) : f;
            uint64_t sum[3] = {0, 0, 0};
            uint64_t weight = 0;
            for (int k = 0; k < kmax; ++k) {
                const int y = r.inside_only ? by + k : moved_back(by + k, sh, f);
                const unsigned char* row = s->inq_row(y);
                const unsigned char* mrow = mask->inq_row(mtop + (y - r.top));
                for (int l = 0; l < lmax; ++l) {
                    const int x = r.inside_only ? bx + l : moved_back(bx + l, sw, f);
                    const int mx = mleft + (x - r.left);
                    const uint64_t m = wide ? ld16(mrow + 2 * std::ptrdiff_t(mx)) : mrow[mx];
                    weight += m;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += uint64_t(sample_at(row, x, c, 4, wide)) * m;
                }
            }
            const uint64_t n = r.inside_only ? uint64_t(kmax) * uint64_t(lmax) : f2;
            const int dx = r.dx0 + j;
            if (weight == 0) {
                for (int c = 0; c < 4; ++c)
                    put_sample(drow, dx, c, 4, wide, 0);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                put_sample(drow, dx, c, 4, wide, (sum[c] + weight / 2) / weight);
            put_sample(drow, dx, 3, 4, wide, (weight + n / 2) / n);
        }
    }
}

// Common checks of the reductions: a source of this map's format among
// those served, a factor of at least 1 and a block origin inside the
// source. Fills the geometry of mean_reduce (blocks from this map's pixel
// (0, 0), as many as this map has and the source covers); with check_cover
// a map larger than that is reported (its extra pixels are left alone).
bool setup_reduction(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZIntRect& rect,
                     int factor, bool colour_only, int line, Reduction& r, bool check_cover = true)
{
    if (src == nullptr || src->pixelformat != dst->pixelformat)
        return false;
    const zpixelformat_t f = dst->pixelformat;
    const bool colour = f == zpf_bgra8 || f == zpf_bgra16;
    if (!colour && (colour_only || (f != zpf_y8 && f != zpf_y16)))
        return false;
    if (factor < 1) {
        ZProgramErrorOutput::do_warn("Reduction factor below 1", k_source, line);
        return false;
    }
    if (!present(src) || !present(dst))
        return false;
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x0 >= src->width || rect.y0 >= src->height) {
        ZProgramErrorOutput::do_warn("Reduction rectangle outside the source", k_source, line + 1);
        return false;
    }
    r.src = src;
    r.dst = dst;
    r.left = rect.x0;
    r.top = rect.y0;
    r.factor = factor;
    r.inside_only = src->width < factor || src->height < factor;
    r.dx0 = 0;
    r.dy0 = 0;
    const int64_t cover_x = (int64_t(src->width) - rect.x0 + factor - 1) / factor;
    const int64_t cover_y = (int64_t(src->height) - rect.y0 + factor - 1) / factor;
    r.nbx = int(std::min<int64_t>(dst->width, cover_x));
    r.nby = int(std::min<int64_t>(dst->height, cover_y));
    if (check_cover && (r.nbx < dst->width || r.nby < dst->height))
        ZProgramErrorOutput::do_warn("Reduction target larger than the source covers", k_source,
                                     line + 2);
    r.channels = colour ? 3 : 1;
    return true;
}

// ---- Whole grey enlargements -------------------------------------------------------

// The stretch of a whole grey map onto the whole of a larger one, drawn as
// the bilinear two-triangle warp of stretch_copy_rect draws it (its edges,
// spans, clipping and rounding, so the same bytes), with the rows shared
// out between threads: every row's edge positions are its first row's plus
// whole steps.

// One span of a row between the left and right edges, i rows after the
// segment's first.
template <class T>
void stretch_span(const ZGeneralPixelMap& src, T* out, const ZGeneralPixelMap::WEdge& left,
                  const ZGeneralPixelMap::WEdge& right, std::int64_t i, int width)
{
    const std::int64_t xl = left.x + i * left.x_step, xr = right.x + i * right.x_step;
    const std::int64_t m = std::max<std::int64_t>((xl + 8192) >> 14, 0);
    const std::int64_t end = std::min<std::int64_t>((xr + 8192) >> 14, width);
    if (m >= end)
        return;
    const std::int64_t lu = left.u + i * left.u_step, lv = left.v + i * left.v_step;
    const std::int64_t ru = right.u + i * right.u_step, rv = right.v + i * right.v_step;
    const double k = 16384.0 / double(xr - xl);
    const std::int64_t du = zwarp::rnd(double(ru - lu) * k), dv = zwarp::rnd(double(rv - lv) * k);
    const double w = double(m * 16384 + 8192 - xl) / 16384.0;
    std::uint32_t u = std::uint32_t(lu + zwarp::rnd(double(du) * w));
    std::uint32_t v = std::uint32_t(lv + zwarp::rnd(double(dv) * w));
    // Locals, so that the stores (possibly of bytes) need not reload them.
    const unsigned char* const data = src.inq_row(0);
    const std::ptrdiff_t stride = src.inq_bytes_per_row();
    const int sw = src.inq_width(), sh = src.inq_height();
    const std::int32_t bx1 = sw * 16384 - 8192, by1 = sh * 16384 - 8192;
    // Positions whose four neighbours all lie inside need no clamping.
    const std::uint32_t inner_x = std::uint32_t(sw - 1) * 16384u, inner_y = std::uint32_t(sh - 1) * 16384u;
    const std::uint32_t step_u = std::uint32_t(du), step_v = std::uint32_t(dv);
    T* const o = out;
    // With one pair of source rows for the whole span (no vertical step,
    // inside the level) the inner pixels need neither row nor bounds work.
    const std::int32_t row_py = std::int32_t(v - 8192u);
    const bool one_row = step_v == 0 && std::uint32_t(row_py) < inner_y;
    const std::uint32_t row_fy = std::uint32_t(row_py) & 16383u, row_gy = 16384u - row_fy;
    const T* row_a = reinterpret_cast<const T*>(data + std::ptrdiff_t(one_row ? row_py >> 14 : 0) * stride);
    const T* row_b = one_row ? reinterpret_cast<const T*>(data + std::ptrdiff_t((row_py >> 14) + 1) * stride)
                             : row_a;
    for (std::int64_t x = m; x < end; ++x, u += step_u, v += step_v) {
        if (one_row) {
            for (; x < end; ++x, u += step_u) {
                const std::int32_t px = std::int32_t(u - 8192u);
                if (std::uint32_t(px) >= inner_x)
                    break;
                const int x0 = px >> 14;
                const T a = row_a[x0], b = row_a[x0 + 1], c = row_b[x0], d = row_b[x0 + 1];
                // The weights add up to 16384: four equal neighbours give their value.
                if (a == b && a == c && a == d) {
                    if (du <= 0) {
                        o[x] = a;
                        continue;
                    }
                    // Columns x0 .. j hold a in both rows: every position
                    // before column j gives a.
                    int j = x0 + 1;
                    while (j + 1 < sw && row_a[j + 1] == a && row_b[j + 1] == a)
                        ++j;
                    const std::int64_t n = std::min<std::int64_t>(end - x, (std::int64_t(j) * 16384 - 1 - px) / du + 1);
                    std::fill(o + x, o + x + n, a);
                    x += n - 1;
                    u += std::uint32_t(n - 1) * step_u;
                    continue;
                }
                const std::uint32_t fx = std::uint32_t(px) & 16383u, gx = 16384u - fx;
                const std::uint32_t w0 = (row_gy * gx) >> 14, w1 = (row_gy * fx) >> 14, w2 = (gx * row_fy) >> 14;
                const std::uint32_t w3 = 16384u - w0 - w1 - w2;
                o[x] = T((w0 * a + w1 * b + w2 * c + w3 * d + 8192u) >> 14);
            }
            if (x == end)
                break;
        }
        const std::int32_t px = std::int32_t(u - 8192u), py = std::int32_t(v - 8192u);
        const std::uint32_t fx = std::uint32_t(px) & 16383u, fy = std::uint32_t(py) & 16383u;
        const std::uint32_t w0 = ((16384u - fy) * (16384u - fx)) >> 14;
        const std::uint32_t w1 = ((16384u - fy) * fx) >> 14;
        const std::uint32_t w2 = ((16384u - fx) * fy) >> 14;
        const std::uint32_t w3 = 16384u - w0 - w1 - w2;
        const int x0 = px >> 14, y0 = py >> 14;
        if (std::uint32_t(px) < inner_x && std::uint32_t(py) < inner_y) {
            const T* ra = reinterpret_cast<const T*>(data + std::ptrdiff_t(y0) * stride) + x0;
            const T* rb = reinterpret_cast<const T*>(data + std::ptrdiff_t(y0 + 1) * stride) + x0;
            const std::uint32_t sum = w0 * ra[0] + w1 * ra[1] + w2 * rb[0] + w3 * rb[1];
            o[x] = T((sum + 8192u) >> 14);
            continue;
        }
        if (px < -8192 || px >= bx1 || py < -8192 || py >= by1)
            continue;
        int xa = x0, xb = x0 + 1, ya = y0, yb = y0 + 1;
        if (x0 < 0)
            xa = xb = 0;
        if (y0 < 0)
            ya = yb = 0;
        if (x0 >= sw - 1)
            xa = xb = sw - 1;
        if (y0 >= sh - 1)
            ya = yb = sh - 1;
        const T* ra = reinterpret_cast<const T*>(data + std::ptrdiff_t(ya) * stride);
        const T* rb = reinterpret_cast<const T*>(data + std::ptrdiff_t(yb) * stride);
        const std::uint32_t sum = w0 * ra[xa] + w1 * ra[xb] + w2 * rb[xa] + w3 * rb[xb];
        o[x] = T((sum + 8192u) >> 14);
    }
}

template <class T>
void stretch_whole_rows(const ZGeneralPixelMap& src, ZGeneralPixelMap* dst)
{
    typedef ZGeneralPixelMap::WPt WPt;
    typedef ZGeneralPixelMap::WEdge WEdge;
    const int W = dst->inq_width() * 16384, H = dst->inq_height() * 16384;
    const int w = src.inq_width() * 16384, h = src.inq_height() * 16384;
    const int rows = dst->inq_height(), width = dst->inq_width();
    // The triangles (0, 0) (W, 0) (W, H) and (W, H) (0, H) (0, 0), rows
    // down: the upper right one spans from the diagonal to the right side,
    // the lower left one from the left side to the diagonal.
    const WEdge diagonal(WPt(0, 0), WPt(W, H), WPt(0, 0), WPt(w, h), 0, rows);
    const WEdge right(WPt(W, 0), WPt(W, H), WPt(w, 0), WPt(w, h), 0, rows);
    const WEdge left(WPt(0, 0), WPt(0, H), WPt(0, 0), WPt(0, h), 0, rows);
    const int y_end = std::max(diagonal.first_row + diagonal.row_count, left.first_row + left.row_count);
#pragma omp parallel for schedule(static) if (rows >= 64)
    for (int y = std::min(diagonal.first_row, left.first_row); y < y_end; ++y) {
        T* out = dst->inq_row_as<T>(y);
        if (y >= diagonal.first_row && y < diagonal.first_row + diagonal.row_count)
            stretch_span<T>(src, out, diagonal, right, y - diagonal.first_row, width);
        if (y >= left.first_row && y < left.first_row + left.row_count)
            stretch_span<T>(src, out, left, diagonal, y - left.first_row, width);
    }
}

// Whether stretch_whole_rows draws this stretch: the whole of a grey source
// onto the whole of a map of its format with bilinear sampling, enlarging
// (so that the warp samples level 0), within the warp's sizes, samples
// aligned.
bool stretch_is_whole_grey(const ZGeneralPixelMap& src, const ZGeneralPixelMap& dst, const ZIntRect& source_rect,
                           const ZIntRect& dest_rect)
{
    const zpixelformat_t f = dst.inq_pixelformat();
    if ((f != zpf_y8 && f != zpf_y16) || src.inq_pixelformat() != f ||
        !(dst.inq_flags() & ZGeneralPixelMap::flag_bilinear) || !(source_rect == src.inq_irect()) ||
        !(dest_rect == dst.inq_irect()) || src.inq_is_empty() || dst.inq_is_empty())
        return false;
    if (src.inq_width() > dst.inq_width() || src.inq_height() > dst.inq_height() ||
        dst.inq_width() > zwarp::k_max_position || dst.inq_height() > zwarp::k_max_position)
        return false;
    const std::uintptr_t align = f == zpf_y16 ? 1 : 0;
    return ((reinterpret_cast<std::uintptr_t>(src.inq_row(0)) | std::uintptr_t(src.inq_bytes_per_row()) |
             reinterpret_cast<std::uintptr_t>(dst.inq_row(0)) | std::uintptr_t(dst.inq_bytes_per_row())) &
            align) == 0;
}

// ---- Row bands of the rectangle warp ---------------------------------------------------

// The least work (about a nanosecond of one core a unit, four units a
// bilinear sample) for which the bands go to the threads, and the team:
// the process's whole team or the calling thread alone.
constexpr long long k_band_min_work = 2000000;

int band_team(long long work)
{
    if (work < k_band_min_work || omp_in_parallel())
        return 1;
    return std::max(1, omp_get_max_threads());
}

// Whether the rectangle warp may be drawn in row bands, each through a view
// of its rows with the destination rectangle moved up by the band's first
// row, giving the bytes of one warp of the whole map. An edge's position on
// a band's first row is then worked out from the edge's start, where the
// whole warp steps to it a row at a time; both give the same integers while
// every step times a distance in 1/16384 rows stays exact in doubles. The
// warp must read level 0 only (the pyramid is shared by the bands and builds
// its levels on demand): the source rectangle covers at most twice the
// destination's area, so the level the warp picks, log4 of the ratio
// rounded down, is 0.
bool stretch_in_bands(const ZIntRect& source_rect, const ZIntRect& dest_rect, int dest_height, int limit)
{
    // The moved rectangles' corners stay within the warp's coordinates.
    if (std::llabs(static_cast<long long>(dest_rect.y0)) + dest_height > limit ||
        std::llabs(static_cast<long long>(dest_rect.y1)) + dest_height > limit)
        return false;
    const long long sw = std::llabs(static_cast<long long>(source_rect.x1) - source_rect.x0);
    const long long sh = std::llabs(static_cast<long long>(source_rect.y1) - source_rect.y0);
    const long long dw = std::llabs(static_cast<long long>(dest_rect.x1) - dest_rect.x0);
    const long long dh = std::llabs(static_cast<long long>(dest_rect.y1) - dest_rect.y0);
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || sw * sh > 2 * dw * dh)
        return false;
    // The steps of the edges that span rows (dy >= dh) in 1/16384 pixel, and
    // the distances from an edge's start to a band's row in 1/16384 rows.
    const double step = double(std::max({dw, sw, sh})) * 16384.0 / double(dh) + 2.0;
    const double reach = (double(std::llabs(dest_rect.y0)) + double(std::llabs(dest_rect.y1)) +
                          double(dest_height) + 2.0) * 16384.0;
    return step * reach < 4503599627370496.0;  // 2^52
}

}  // namespace

// ---- Nearest pixel ----------------------------------------------------------------------

void ZGeneralPixelMap::stretch_copy(const ZGeneralPixelMap* source)
{
    if (width <= 0 || height <= 0 || data == nullptr || source == nullptr)
        return;
    const stretch_pair_t pair = stretch_pair(source->pixelformat, pixelformat);
    if (pair == sp_none)
        return;
    if (!present(source)) {
        ZProgramErrorOutput::do_warn("Stretch from an empty pixel map", k_source, 7410);
        return;
    }
    std::vector<int> tab(std::size_t(width) + std::size_t(height));
    int* tx = tab.data();
    int* ty = tab.data() + width;
    fill_centre_table(tx, width, source->width);
    fill_centre_table(ty, height, source->height);
    const std::size_t row_bytes = std::size_t(width) * std::size_t(bytes_per_pixel);
    for (int y = 0; y < height; ++y) {
        unsigned char* d = inq_row(y);
        if (y > 0 && ty[y] == ty[y - 1])
            std::memcpy(d, d - bytes_per_row, row_bytes);
        else
            stretch_row(pair, source->inq_row(ty[y]), d, tx, width);
    }
}

// ---- Through the pyramid -------------------------------------------------------------

void ZGeneralPixelMap::stretch_copy_mip(const ZGeneralPixelMap* source, bool straight)
{
    if (source == nullptr || source->width <= 0 || source->height <= 0 || source->data == nullptr)
        return;
    if (width <= 0 || height <= 0 || data == nullptr)
        return;
    const int level = mip_level_for(source->height, height);
    if (level >= 0) {
        ZMipMap mip(source, true, false);
        stretch_copy(mip.inq_pixmap(level));
        return;
    }
    flags = straight ? (flag_bilinear | flag_straight) : (flag_bilinear | flag_colour_only);
    stretch_copy_rect(source, source->inq_irect(), inq_irect());
}

void ZGeneralPixelMap::stretch_copy_mip(ZMipMap* mip)
{
    if (mip == nullptr || mip->inq_width() <= 0 || mip->inq_height() <= 0)
        return;
    if (width <= 0 || height <= 0 || data == nullptr)
        return;
    const int level = mip_level_for(mip->inq_height(), height);
    if (level >= 0) {
        stretch_copy(mip->inq_pixmap(level));
        return;
    }
    flags = flag_bilinear | flag_colour_only;
    stretch_copy_rect(mip->inq_pixmap(0), mip->inq_irect(), inq_irect());
}

void ZGeneralPixelMap::stretch_copy_rect(const ZGeneralPixelMap* source, const ZIntRect& source_rect,
                                         const ZIntRect& dest_rect)
{
    if (!present(source) || width <= 0 || height <= 0 || data == nullptr)
        return;
    // Corners go to the warp in 1/256 pixel; coordinates that would not fit
    // are refused here (the warp itself takes at most 131071 pixels).
    const int limit = INT_MAX / 256;
    for (int v : {source_rect.x0, source_rect.y0, source_rect.x1, source_rect.y1, dest_rect.x0,
                  dest_rect.y0, dest_rect.x1, dest_rect.y1})
        if (v > limit || v < -limit) {
            ZProgramErrorOutput::do_warn("Stretch rectangle too large", k_source, 7440);
            return;
        }
    auto corners = [](const ZIntRect& r) {
        return ZIntVector{r.x0 * 256, r.y0 * 256, r.x1 * 256, r.y0 * 256,
                          r.x1 * 256, r.y1 * 256, r.x0 * 256, r.y1 * 256};
    };
    if (stretch_is_whole_grey(*source, *this, source_rect, dest_rect)) {
        if (pixelformat == zpf_y16)
            stretch_whole_rows<uint16_t>(*source, this);
        else
            stretch_whole_rows<uint8_t>(*source, this);
        return;
    }
    const ZIntVector sp = corners(source_rect);
    const ZIntVector triangles{0, 1, 2, 2, 3, 0};
    ZMipMap mip(source, true, false);
    const int team = band_team(4LL * width * height);
    const bool sizes_ok = width <= zwarp::k_max_position && height <= zwarp::k_max_position &&
                          source->width <= zwarp::k_max_position && source->height <= zwarp::k_max_position;
    if (team <= 1 || height < 2 * team || !sizes_ok || !stretch_in_bands(source_rect, dest_rect, height, limit)) {
        warp(&mip, sp, corners(dest_rect), triangles, zwinding_all);
        return;
    }
    // Four bands a thread, so that a thread the machine holds back delays
    // a quarter of its share.
    const int bands = std::min(height, 4 * team);
#pragma omp parallel for schedule(dynamic) num_threads(team)
    for (int i = 0; i < bands; ++i) {
        const int y0 = int(int64_t(height) * i / bands);
        const int y1 = int(int64_t(height) * (i + 1) / bands);
        if (y1 <= y0)
            continue;
        ZGeneralPixelMap band(this, ZIntRect(ZIntVector2(0, y0), width, y1 - y0));
        band.flags = flags;
        ZIntRect moved = dest_rect;
        moved.y0 -= y0;
        moved.y1 -= y0;
        band.warp(&mip, sp, corners(moved), triangles, zwinding_all);
    }
}

// ---- Aspect-keeping variants ---------------------------------------------------------

void ZGeneralPixelMap::stretch_copy_maintain_aspect(const ZGeneralPixelMap* source)
{
    if (!present(source) || width <= 0 || height <= 0 || data == nullptr)
        return;
    const int64_t sw = source->width, sh = source->height, dw = width, dh = height;
    ZIntRect part_rect;
    if (dw * sh > sw * dh) {
        const int64_t h = sw * dh / dw;
        const int64_t y0 = (sh - h) / 2;
        part_rect = ZIntRect(ZIntVector2(0, int(y0)), int(sw), int(h));
    } else {
        const int64_t w = dw * sh / dh;
        const int64_t x0 = (sw - w) / 2;
        part_rect = ZIntRect(ZIntVector2(int(x0), 0), int(w), int(sh));
    }
    ZGeneralPixelMap part(source, part_rect);
    stretch_copy_mip(&part, false);
}

void ZGeneralPixelMap::stretch_copy_maintain_aspect_pad(const ZGeneralPixelMap* source, bool straight)
{
    if (!present(source) || width <= 0 || height <= 0 || data == nullptr)
        return;
    const int64_t sw = source->width, sh = source->height, dw = width, dh = height;
    ZIntRect part_rect;
    if (dw * sh > sw * dh) {
        const int64_t w = sw * dh / sh;
        const int64_t x0 = (dw - w) / 2;
        part_rect = ZIntRect(ZIntVector2(int(x0), 0), int(w), int(dh));
    } else {
        const int64_t h = dw * sh / sw;
        const int64_t y0 = (dh - h) / 2;
        part_rect = ZIntRect(ZIntVector2(0, int(y0)), int(dw), int(h));
    }
    ZGeneralPixelMap part(this, part_rect);
    part.stretch_copy_mip(source, straight);
}

// ---- Block reductions ---------------------------------------------------------------

void ZGeneralPixelMap::mean_reduce(const ZGeneralPixelMap* source, const ZIntRect& rect, int factor)
{
    Reduction r;
    if (!setup_reduction(source, this, rect, factor, false, 7460, r))
        return;
    run_reduction(r);
}

void ZGeneralPixelMap::mean_reduce_alpha(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                         int factor)
{
    Reduction r;
    if (!setup_reduction(source, this, rect, factor, true, 7470, r))
        return;
    r.channels = 4;
    run_reduction(r);
}

void ZGeneralPixelMap::mean_reduce_masked(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                          const ZGeneralPixelMap* mask, const ZIntRect& mask_rect,
                                          int factor)
{
    Reduction r;
    if (mask == nullptr || !present(mask)) {
        if (source != nullptr && source->pixelformat == pixelformat &&
            (pixelformat == zpf_bgra8 || pixelformat == zpf_bgra16))
            ZProgramErrorOutput::do_warn("Reduction without a mask", k_source, 7480);
        return;
    }
    if (!setup_reduction(source, this, rect, factor, true, 7481, r))
        return;
    // The mask is read as rows of 8-bit (beside zpf_bgra8) or 16-bit values
    // through its own stride; every position the blocks use must lie in it.
    const int value_bytes = pixelformat == zpf_bgra16 ? 2 : 1;
    const int64_t mask_cols = int64_t(mask->width) * mask->bytes_per_pixel / value_bytes;
    const int sw = source->width, sh = source->height;
    auto used_span = [&](int origin, int blocks, int n, int64_t& lo, int64_t& hi) {
        const int64_t end = int64_t(origin) + int64_t(factor) * blocks;  // one past the last
        hi = std::min<int64_t>(end, n) - 1;
        lo = origin;
        if (!r.inside_only && end > n)
            lo = std::min<int64_t>(lo, std::max<int64_t>(int64_t(n) - factor, 0));
    };
    int64_t xlo, xhi, ylo, yhi;
    used_span(r.left, r.nbx, sw, xlo, xhi);
    used_span(r.top, r.nby, sh, ylo, yhi);
    const int64_t mx_lo = int64_t(mask_rect.x0) + (xlo - r.left);
    const int64_t mx_hi = int64_t(mask_rect.x0) + (xhi - r.left);
    const int64_t my_lo = int64_t(mask_rect.y0) + (ylo - r.top);
    const int64_t my_hi = int64_t(mask_rect.y0) + (yhi - r.top);
    if (mx_lo < 0 || my_lo < 0 || mx_hi >= mask_cols || my_hi >= mask->height) {
        ZProgramErrorOutput::do_warn("Reduction mask does not cover the blocks", k_source, 7485);
        return;
    }
    run_masked_reduction(r, mask, mask_rect.x0, mask_rect.y0);
}

void ZGeneralPixelMap::mean_reduce2(const ZGeneralPixelMap* source, const ZIntRect& rect, int factor,
                                    const ZIntVector2& offset)
{
    Reduction r;
    if (!setup_reduction(source, this, rect, factor, false, 7490, r, false))
        return;
    // Every block uses all factor x factor positions, whatever the source's
    // size; the rectangle is cut to the source.
    r.inside_only = false;
    const int right = std::min(rect.x1, source->width);
    const int bottom = std::min(rect.y1, source->height);
    if (right <= rect.x0 || bottom <= rect.y0)
        return;
    const int nbx = int(std::ceil(float(right - rect.x0) / float(factor)));
    const int nby = int(std::ceil(float(bottom - rect.y0) / float(factor)));
    // Destination of block (0, 0); blocks landing outside this map are
    // skipped.
    const int64_t dx0 = offset.x / factor;
    const int64_t dy0 = offset.y / factor;
    const int64_t jlo = std::max<int64_t>(0, -dx0);
    const int64_t ilo = std::max<int64_t>(0, -dy0);
    const int64_t jhi = std::min<int64_t>(nbx, int64_t(width) - dx0);
    const int64_t ihi = std::min<int64_t>(nby, int64_t(height) - dy0);
    if (jhi <= jlo || ihi <= ilo)
        return;
    r.left = int(rect.x0 + jlo * factor);
    r.top = int(rect.y0 + ilo * factor);
    r.dx0 = int(dx0 + jlo);
    r.dy0 = int(dy0 + ilo);
    r.nbx = int(jhi - jlo);
    r.nby = int(ihi - ilo);
    // Blocks that start beyond the source (a float count rounded up) would
    // read nothing of their own.
    r.nbx = int(std::min<int64_t>(r.nbx, (int64_t(source->width) - r.left + factor - 1) / factor));
    r.nby = int(std::min<int64_t>(r.nby, (int64_t(source->height) - r.top + factor - 1) / factor));
    if (r.nbx <= 0 || r.nby <= 0)
        return;
    run_reduction(r);
}

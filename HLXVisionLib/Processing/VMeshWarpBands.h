// The parts the two many-plane mesh warps (VPlanarMeshWarp, VLayeredMeshWarp)
// share: the rasteriser's bilinear weights, its triangle order, the bands of
// rows the triangles reach, the points in its fixed point, a row's span as
// its renderers step it, the level's lines asked for ahead of a triangle's
// rows, and the AVX2 steps that weigh eight pixels at a time.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KY_MESH_WARP_AVX2 1
#endif

namespace HLXVisionLib {
namespace mesh_warp_detail {

// The rasteriser draws nothing beyond this many pixels from the origin.
const int max_side = 131071;

// Bilinear weights of a position p = (u - 8192, v - 8192) in 1/16384
// pixel, as the rasteriser's rules make them (sum 16384).
struct Weights
{
    uint32_t w[4];
    Weights(int32_t px, int32_t py)
    {
        const uint32_t fx = uint32_t(px) & 16383u, fy = uint32_t(py) & 16383u;
        w[0] = ((16384u - fy) * (16384u - fx)) >> 14;
        w[1] = ((16384u - fy) * fx) >> 14;
        w[2] = ((16384u - fx) * fy) >> 14;
        w[3] = 16384u - w[0] - w[1] - w[2];
    }
    // (I + 8192) >> 14 of the interpolated sum of one plane's neighbours
    // a, a + da (row y0) and b, b + db (row y0 + 1).
    unsigned char sample(const unsigned char* a, std::ptrdiff_t da, const unsigned char* b,
                         std::ptrdiff_t db) const
    {
        return static_cast<unsigned char>((w[0] * a[0] + w[1] * a[da] + w[2] * b[0] + w[3] * b[db] + 8192u) >> 14);
    }
};

// A triangle of the list with its point numbers ordered by destination y
// (a, b, c) and as the list gives them (i0, i1, i2).
struct OrderedTriangle
{
    int a, b, c, i0, i1, i2;
};

// The triangles the rasteriser draws, ordered as it orders them; those
// with a point number beyond either list or a point beyond its range are
// left out with one warning each, named after caller ("Class::method").
std::vector<OrderedTriangle> ordered_triangles(const ZIntVector& tris, const ZIntVector& sv, const ZIntVector& tv,
                                               const char* caller);

// For each of n bands of band_rows rows, the triangles (numbers into tris,
// in its order) whose destination rows may reach it: every row from a
// pixel above the topmost point to one below the lowest.
std::vector<std::vector<int>> triangles_by_band(const std::vector<OrderedTriangle>& tris, const int* dp, int n,
                                                int band_rows);

// (x, h - y) of every point, moved by -origin first, in 1/256 pixel.
ZIntVector flipped_fixed_point(const std::vector<VPoint2D>& points, const VPoint2D& origin, double h);

// One row's span of pixel centres between a left and a right edge: its
// first pixel m and n pixels, the first sample (u, v) and the step (du, dv)
// in 1/16384 pixel.
struct RowSpan
{
    int64_t m;
    int n;
    int64_t u, v, du, dv;
};

// The span between the edges on their current row, kept to the whole
// pixels [clip_l, clip_r), its first position and step rounded as the core
// renderers round them; false when it holds no pixel.
inline bool row_span(const ZGeneralPixelMap::WEdge& left, const ZGeneralPixelMap::WEdge& right, int64_t clip_l,
                     int64_t clip_r, RowSpan* s)
{
    const int64_t xl = left.x, xr = right.x;
    const int64_t m = std::max((xl + 8192) >> 14, clip_l);
    const int64_t end = std::min((xr + 8192) >> 14, clip_r);
    if (m >= end)
        return false;
    // m < end implies xr > xl.
    const double k = 16384.0 / double(xr - xl);
    s->du = zwarp::rnd(double(right.u - left.u) * k);
    s->dv = zwarp::rnd(double(right.v - left.v) * k);
    const double w = double(m * 16384 + 8192 - xl) / 16384.0;
    s->u = left.u + zwarp::rnd(double(s->du) * w);
    s->v = left.v + zwarp::rnd(double(s->dv) * w);
    s->m = m;
    s->n = int(end - m);
    return true;
}

// Whether the span's first and last samples (and so all between) have
// their four neighbours inside a w x h level.
inline bool row_span_inside(const RowSpan& s, int w, int h)
{
    const int64_t ul = s.u + int64_t(s.n - 1) * s.du, vl = s.v + int64_t(s.n - 1) * s.dv;
    return std::min(s.u, ul) >= 8192 && std::min(s.v, vl) >= 8192 && std::max(s.u, ul) < int64_t(w) * 16384 - 8192 &&
           std::max(s.v, vl) < int64_t(h) * 16384 - 8192;
}

// The rows [y0, y1] and columns [x0, x1] of a level that the span between
// two edges reads `ahead` rows further down them, at most four rows, kept
// inside a w x h level; false when nothing of it is inside.
struct LevelWindow
{
    int64_t x0, x1, y0, y1;
};

inline bool window_ahead(const ZGeneralPixelMap::WEdge& left, const ZGeneralPixelMap::WEdge& right, int64_t ahead,
                         int w, int h, LevelWindow* win)
{
    const int64_t ul = left.u + ahead * left.u_step, vl = left.v + ahead * left.v_step;
    const int64_t ur = right.u + ahead * right.u_step, vr = right.v + ahead * right.v_step;
    win->y0 = std::max<int64_t>(0, (std::min(vl, vr) - 8192) >> 14);
    win->y1 = std::min<int64_t>({int64_t(h) - 1, win->y0 + 3, ((std::max(vl, vr) - 8192) >> 14) + 1});
    win->x0 = std::max<int64_t>(0, (std::min(ul, ur) - 8192) >> 14);
    win->x1 = std::min<int64_t>(int64_t(w) - 1, ((std::max(ul, ur) - 8192) >> 14) + 1);
    return win->x0 <= win->x1 && win->y0 <= win->y1;
}

// The cache lines of the window's rows in one plane (row y at data + y *
// stride, bpp bytes a pixel) asked for ahead of their reads, at most the
// first kilobyte of each row: the rest of a long span is read in order,
// which the processor follows by itself. A triangle's rows step down the
// level about a row at a time, each reading lines no row before it has,
// and a band's triangles go across it one after another, so without this
// the renderers wait on memory for most of those lines.
//
// Always inlined: a function whose only effect is prefetching counts as
// having none, and the compiler drops its calls.
__attribute__((always_inline)) inline void prefetch_window(const unsigned char* data, std::ptrdiff_t stride, int bpp,
                                                           const LevelWindow& win)
{
    const uintptr_t max_bytes = 1024;
    for (int64_t y = win.y0; y <= win.y1; ++y) {
        const unsigned char* row = data + y * stride;
        const uintptr_t first = reinterpret_cast<uintptr_t>(row + win.x0 * bpp) & ~uintptr_t(63);
        const uintptr_t last = std::min(reinterpret_cast<uintptr_t>(row + win.x1 * bpp + bpp - 1), first + max_bytes);
        for (uintptr_t a = first; a <= last; a += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(a), 0, 3);
    }
}

// How many rows ahead the renderers ask for their lines.
const int64_t prefetch_rows = 3;

// The rows of a window that the previous row's window (of the same edges)
// did not hold, so that each level row is asked for about once as a
// triangle's rows go down it; false when there are none.
struct WindowsAhead
{
    int64_t y0 = 1, y1 = 0;

    bool fresh_rows(const LevelWindow& win, LevelWindow* out)
    {
        *out = win;
        if (win.y0 >= y0 && win.y0 <= y1)
            out->y0 = y1 + 1;
        if (win.y1 >= y0 && win.y1 <= y1)
            out->y1 = y0 - 1;
        y0 = win.y0;
        y1 = win.y1;
        return out->y0 <= out->y1;
    }
};

#ifdef KY_MESH_WARP_AVX2
bool have_avx2();

// Eight pixels' positions from (u, v) on by (du, dv), in 1/16384 pixel less
// half a pixel, and their bilinear weights as Weights makes them, lane for
// lane; xa, xb (ya, yb) the columns (rows) of the first and the last.
struct EightPixels
{
    __m256i p, q;
    __m256i w00, w10, w01, w11;
    // w00 | w10 << 16 and w01 | w11 << 16.
    __m256i wa, wb;
    int32_t xa, xb, ya, yb;
};

__attribute__((target("avx2"))) inline EightPixels eight_pixels(uint32_t u, uint32_t v, __m256i step_u,
                                                                __m256i step_v, uint32_t du, uint32_t dv)
{
    const __m256i half = _mm256_set1_epi32(8192);
    const __m256i frac = _mm256_set1_epi32(16383);
    const __m256i unit = _mm256_set1_epi32(16384);
    EightPixels e;
    e.p = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(u)), step_u), half);
    e.q = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(v)), step_v), half);
    // Positions step evenly along the span, so the first and the last
    // pixel bound the columns and rows of all eight.
    e.xa = int32_t(u - 8192u) >> 14;
    e.xb = int32_t(u + 7 * du - 8192u) >> 14;
    e.ya = int32_t(v - 8192u) >> 14;
    e.yb = int32_t(v + 7 * dv - 8192u) >> 14;
    const __m256i fx = _mm256_and_si256(e.p, frac);
    const __m256i fy = _mm256_and_si256(e.q, frac);
    const __m256i gx = _mm256_sub_epi32(unit, fx);
    const __m256i gy = _mm256_sub_epi32(unit, fy);
    e.w00 = _mm256_srli_epi32(_mm256_mullo_epi32(gy, gx), 14);
    e.w10 = _mm256_srli_epi32(_mm256_mullo_epi32(gy, fx), 14);
    e.w01 = _mm256_srli_epi32(_mm256_mullo_epi32(gx, fy), 14);
    e.w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(unit, e.w00), e.w10), e.w01);
    e.wa = _mm256_or_si256(e.w00, _mm256_slli_epi32(e.w10, 16));
    e.wb = _mm256_or_si256(e.w01, _mm256_slli_epi32(e.w11, 16));
    return e;
}

// The eight bytes of eight sums below 256.
__attribute__((target("avx2"))) inline void store8(unsigned char* out, __m256i sums)
{
    const __m256i words = _mm256_packus_epi32(sums, sums);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t lo = uint32_t(_mm256_cvtsi256_si32(bytes));
    const uint32_t hi = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    const uint64_t both = uint64_t(lo) | (uint64_t(hi) << 32);
    std::memcpy(out, &both, 8);
}

// The low 16 bits of each 32-bit lane, in lane order.
__attribute__((target("avx2"))) inline __m128i low_halves(__m256i lanes)
{
    const __m256i packed = _mm256_packus_epi32(lanes, lanes);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// The shuffle that takes each pixel's pair (x0, x0 + 1) as a 16-bit lane
// out of a 16-byte row window whose byte k is column x_lo + k; x0 the
// pixels' columns.
__attribute__((target("avx2"))) inline __m128i window_pick(__m256i x0, int32_t x_lo)
{
    const __m256i d = _mm256_sub_epi32(x0, _mm256_set1_epi32(x_lo));
    return low_halves(_mm256_or_si256(d, _mm256_slli_epi32(_mm256_add_epi32(d, _mm256_set1_epi32(1)), 8)));
}

// The blend mask of the pixels one row below y_lo (their lanes all ones),
// which take the window pair below; y0 the pixels' rows.
__attribute__((target("avx2"))) inline __m128i window_lower(__m256i y0, int32_t y_lo)
{
    const __m256i dy = _mm256_sub_epi32(y0, _mm256_set1_epi32(y_lo));
    return low_halves(_mm256_mullo_epi32(dy, _mm256_set1_epi32(0xFFFF)));
}

// Eight rounded sums of one plane from the neighbour bytes of eight pixels,
// 16 bytes each for the upper and the lower row (x0 and x0 + 1 of a pixel
// side by side), against wa = w00 | w10 << 16 and wb = w01 | w11 << 16.
__attribute__((target("avx2"))) inline __m256i pair_sums(__m128i top, __m128i bottom, __m256i wa, __m256i wb)
{
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(top), wa),
                                         _mm256_madd_epi16(_mm256_cvtepu8_epi16(bottom), wb));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8192)), 14);
}

inline __m128i load16(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

}  // namespace mesh_warp_detail
}  // namespace HLXVisionLib

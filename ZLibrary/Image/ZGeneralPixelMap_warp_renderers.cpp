// Per-format triangle rasterisers of the mesh warp: the row and span loop
// shared by all renderers and the per-pixel rules of each.
#include "ZLibrary/Image/ZGeneralPixelMap_warp_renderers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ZLibrary/Image/ZMipMap.h"

namespace zwarp {

namespace {

// Fills the rows between two triangle edges with pixels sampled from one source level.
// render_segment and render_segment_clip both enter render_rows, which turns each row into a span
// with a start position and a step per pixel, then calls the span method of the renderer's rule. A
// rule says how a sample is fetched and written: copied whole, interpolated, or blended by alpha.
// For 8-bit colour the spans go through vector loops that hand difficult pixels back to the rule's
// scalar write, so both must agree to the last bit. The unclipped forms do no bounds tests and
// depend on the caller having proved that all neighbours lie inside the level.
template <int Bytes> struct Sample;
template <> struct Sample<1> { typedef uint8_t T; enum { max = 255 }; };
template <> struct Sample<2> { typedef uint16_t T; enum { max = 65535 }; };

// The source level as the per-pixel loops see it.
struct SourceView
{
    // The pixels are borrowed from the level. The stride is signed and pointer-wide, so row
    // offsets are formed without 32-bit overflow and may run backwards.
    const unsigned char* data;
    std::ptrdiff_t stride;
    int w, h;
    int32_t nx1, ny1;            // nearest-sample rectangle (from (0, 0))
    int32_t bx0, by0, bx1, by1;  // bilinear-sample rectangle

    // The rectangles are copied from the renderer, so its set_clip must already have run for this
    // same level.
    SourceView(const ZGeneralPixelMap::WRenderTriangle& rt, const ZGeneralPixelMap* s)
        : data(s->data), stride(s->bytes_per_row), w(s->width), h(s->height),
          nx1(rt.nearest_rect.x1), ny1(rt.nearest_rect.y1), bx0(rt.bilinear_rect.x0),
          by0(rt.bilinear_rect.y0), bx1(rt.bilinear_rect.x1), by1(rt.bilinear_rect.y1)
    {
    }
};

// The four neighbours of a bilinear sample and their weights (sum 16384).
struct Bilin
{
    // At the border of the level several of these pointers may name the same pixel.
    const unsigned char* p[4];  // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    uint32_t w[4];
};

template <bool Clip, int SrcBpp>
inline bool bilinear_fetch(const SourceView& s, uint32_t u, uint32_t v, Bilin& b)
{
    // Pixel centres lie at half positions, so half a pixel is taken off to find the left and upper
    // neighbour. For u = 28672 (1.75 pixels) px is 20480, which gives x0 = 1 and fx = 4096: three
    // quarters of column 1 and one quarter of column 2.
    const int32_t px = int32_t(u - 8192u);
    const int32_t py = int32_t(v - 8192u);
    // False means that the sample lies outside the level; the callers that test the result then
    // leave the destination pixel as it was.
    if (Clip && (px < s.bx0 || px >= s.bx1 || py < s.by0 || py >= s.by1))
        return false;
    const int x0 = px >> 14;
    const int y0 = py >> 14;
    const uint32_t fx = uint32_t(px) & 16383u;
    const uint32_t fy = uint32_t(py) & 16383u;
    // The products reach at most 2^28. Three weights are rounded down and the last takes the
    // remainder, so the sum is exactly 16384 and an even colour is reproduced unchanged. With fx =
    // fy = 1 the weights are 16382, 0, 0 and 2.
    b.w[0] = ((16384u - fy) * (16384u - fx)) >> 14;
    b.w[1] = ((16384u - fy) * fx) >> 14;
    b.w[2] = ((16384u - fx) * fy) >> 14;
    b.w[3] = 16384u - b.w[0] - b.w[1] - b.w[2];
    int xa = x0, xb = x0 + 1, ya = y0, yb = y0 + 1;
    if (Clip) {
        // A position in the outer half pixel has a neighbour beyond the edge, so both columns
        // become the border column. On a level 4 pixels wide, u at 3.75 pixels gives x0 = 3 and
        // reads column 3 twice. A level one pixel wide ends at column 0 either way.
        if (x0 < 0)
            xa = xb = 0;
        if (y0 < 0)
            ya = yb = 0;
        if (x0 >= s.w - 1)
            xa = xb = s.w - 1;
        if (y0 >= s.h - 1)
            ya = yb = s.h - 1;
    }
    const unsigned char* ra = s.data + ya * s.stride;
    const unsigned char* rb = s.data + yb * s.stride;
    b.p[0] = ra + std::ptrdiff_t(xa) * SrcBpp;
    b.p[1] = ra + std::ptrdiff_t(xb) * SrcBpp;
    b.p[2] = rb + std::ptrdiff_t(xa) * SrcBpp;
    b.p[3] = rb + std::ptrdiff_t(xb) * SrcBpp;
    return true;
}

// Sample c of a pixel; rows of wrapped memory need not be aligned.
template <class T> inline T ld(const unsigned char* p, int c)
{
    // The copy through memcpy avoids a misaligned read, which a cast to a 16-bit pointer could
    // cause.
    T v;
    std::memcpy(&v, p + c * int(sizeof(T)), sizeof(T));
    return v;
}
template <class T> inline void st(unsigned char* p, int c, T v)
{
    std::memcpy(p + c * int(sizeof(T)), &v, sizeof(T));
}

// Interpolated sum of channel c of the four neighbours.
template <class T> inline uint32_t interp(const Bilin& b, int c)
{
    // The largest sum is 16384 * 65535 = 1073725440, so 32 bits suffice for 16-bit samples too,
    // even after the rounding term is added.
    return b.w[0] * ld<T>(b.p[0], c) + b.w[1] * ld<T>(b.p[1], c) + b.w[2] * ld<T>(b.p[2], c) +
           b.w[3] * ld<T>(b.p[3], c);
}

// Rounding of an interpolated sum from SrcBytes to DstBytes samples.
template <int SrcBytes, int DstBytes> struct Depth;
// A sum is the sample value times 16384, so adding 8192 before the shift rounds to the nearest
// value.
template <> struct Depth<1, 1> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 14; } };
template <> struct Depth<2, 2> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 14; } };
// Shifting by 6 instead of 14 leaves the result 256 times larger and keeps eight bits of the
// fraction: an even 200 sums to 3276800 and comes out as 51328.
template <> struct Depth<1, 2> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 6; } };
// The shift by 22 removes the weights and the low byte together, so 51328 comes out as 200.
template <> struct Depth<2, 1> { static uint32_t out(uint32_t i) { return (i + 8192u) >> 22; } };

// A bilinear span: sample and write n pixels from (u, v) on.
template <class Rule, bool Clip>
inline void bilinear_span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                          uint32_t du, uint32_t dv)
{
    // Positions are stepped as unsigned numbers, where wrapping round is defined, and read as
    // signed when sampled. A rejected sample still advances out, u and v, as the loop header does
    // that.
    for (; n > 0; --n, out += Rule::dst_bpp, u += du, v += dv) {
        Bilin b;
        if (!bilinear_fetch<Clip, Rule::src_bpp>(s, u, v, b))
            continue;
        Rule::write(out, b);
    }
}

#if defined(__SSE2__)
// The four interpolated sums I(blue), I(green), I(red), I(alpha) of an 8-bit
// colour sample whose neighbours all lie inside the level (the fast path),
// in exactly the integer arithmetic of the scalar rules: the weights fit in
// 16 bits, each product and sum in 32.
inline __m128i interp_bgra8(const SourceView& s, uint32_t u, uint32_t v, uint32_t w[4],
                            const unsigned char** ra_out)
{
    // There is no clamping here. The column x0 + 1 and the row y0 + 1 must exist, because eight
    // bytes are read from each of two rows.
    const int32_t px = int32_t(u - 8192u);
    const int32_t py = int32_t(v - 8192u);
    const int x0 = px >> 14;
    const int y0 = py >> 14;
    const uint32_t fx = uint32_t(px) & 16383u;
    const uint32_t fy = uint32_t(py) & 16383u;
    w[0] = ((16384u - fy) * (16384u - fx)) >> 14;
    w[1] = ((16384u - fy) * fx) >> 14;
    w[2] = ((16384u - fx) * fy) >> 14;
    w[3] = 16384u - w[0] - w[1] - w[2];
    const unsigned char* ra = s.data + y0 * s.stride + std::ptrdiff_t(x0) * 4;
    const unsigned char* rb = ra + s.stride;
    *ra_out = ra;
    const __m128i z = _mm_setzero_si128();
    // The eight bytes hold the left and the right neighbour. They are widened to 16 bits, and the
    // right pixel is then interleaved with the left one so that each channel's two values stand
    // side by side.
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra)), z);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rb)), z);
    // Channel pairs of the left and right neighbour: b0 b1 g0 g1 r0 r1 a0 a1.
    a = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 8));
    b = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 8));
    // A 32-bit lane holds the left weight in its low half and the right weight in its high half,
    // matching the channel pairs. The multiply-add then yields left * w[0] + right * w[1] per
    // channel; the lower row does the same with w[2] and w[3].
    const __m128i wa = _mm_set1_epi32(int32_t(w[0] | (w[1] << 16)));
    const __m128i wb = _mm_set1_epi32(int32_t(w[2] | (w[3] << 16)));
    return _mm_add_epi32(_mm_madd_epi16(a, wa), _mm_madd_epi16(b, wb));
}

// (I + 8192) >> 14 of each channel, packed as the four bytes of a pixel.
inline uint32_t round_pack8(__m128i sums)
{
    // The weights sum to 16384, so each rounded value is at most 255 and the saturating packs
    // change nothing. Blue ends in the lowest byte and alpha in the highest.
    __m128i r = _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(8192)), 14);
    r = _mm_packs_epi32(r, r);
    r = _mm_packus_epi16(r, r);
    return uint32_t(_mm_cvtsi128_si32(r));
}
#endif

#if defined(__SSE2__)
// The 8-bit colour rules. Straight and colour-only samples are the rounded
// sums; an alpha-weighted sample whose rounded alpha is 255 is too (colour by
// the grey rule, alpha 255), which is every sample of an opaque photograph.
// Other alpha-weighted samples, and samples whose neighbours need clamping,
// go through the scalar rule. Pixels are written exactly as the scalar rules
// write them.
enum { mode_straight, mode_colour_only, mode_alpha };

// (a * b) >> 14 of 16-bit lanes holding values up to 16384.
inline __m128i mul14(__m128i a, __m128i b)
{
    // A product is high * 65536 + low, so shifting it by 14 is high * 4 plus the top two bits of
    // low. For 16384 * 16384 high is 4096 and low is 0, giving 16384, the largest result, which
    // still fits the lane.
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(a, b), 2),
                        _mm_srli_epi16(_mm_mullo_epi16(a, b), 14));
}

inline __m128i sums_at(const unsigned char* ra, std::ptrdiff_t stride, __m128i wa, __m128i wb)
{
    // Same channel pairing as in interp_bgra8, but the weights come ready-made as pairs in every
    // lane, and the result is already rounded and shifted down to channel values.
    const __m128i z = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra)), z);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra + stride)), z);
    a = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 8));
    b = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 8));
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(a, wa), _mm_madd_epi16(b, wb)),
                                        _mm_set1_epi32(8192)),
                          14);
}

template <int Mode, class Rule>
inline void put_one(unsigned char* out, uint32_t px, const unsigned char* ra, std::ptrdiff_t stride,
                    const uint32_t w[4])
{
    // px is the finished, rounded pixel. The mode is a template constant, so only one branch
    // matters for a given renderer.
    if (Mode == mode_straight) {
        std::memcpy(out, &px, 4);
    } else if (Mode == mode_colour_only) {
        uint32_t old;
        std::memcpy(&old, out, 4);
        // The top byte is alpha; it is taken from the destination so that only the three colours
        // change.
        px = (px & 0x00FFFFFFu) | (old & 0xFF000000u);
        std::memcpy(out, &px, 4);
    } else if ((px >> 24) == 255u) {
        std::memcpy(out, &px, 4);
    } else {
        // A rounded alpha below 255 needs blending, which cannot be done from the rounded pixel.
        // The four neighbours and weights are rebuilt and passed to the rule, which also leaves
        // the destination untouched when the alpha rounds to zero.
        Bilin b;
        b.p[0] = ra;
        b.p[1] = ra + 4;
        b.p[2] = ra + stride;
        b.p[3] = ra + stride + 4;
        for (int i = 0; i < 4; ++i)
            b.w[i] = w[i];
        Rule::write(out, b);
    }
}


#if defined(__GNUC__) && defined(__x86_64__)
// Guards the call in bgra8_span, so that it is compiled only where the function below exists.
#define ZWARP_AVX2 1
// Eight pixels at a time with 256-bit vectors, on processors that have them
// (chosen at run time; the rest of the library keeps the baseline
// instruction set). The arithmetic is that of the scalar rules, lane for
// lane, so the pixels are the same on every processor. Returns the number of
// pixels drawn, a multiple of 8, and advances out, u and v past them.
bool have_avx2()
{
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

template <int Mode, class Rule>
__attribute__((target("avx2"))) int bgra8_span_avx2(const SourceView& s, unsigned char*& out_ref,
                                                     int n, uint32_t& u_ref, uint32_t& v_ref,
                                                     uint32_t du, uint32_t dv)
{
    // Must be called only when have_avx2 is true, as this function alone is compiled for those
    // instructions. It works on copies and writes the positions back at the end.
    unsigned char* out = out_ref;
    uint32_t u = u_ref;
    uint32_t v = v_ref;
    const std::ptrdiff_t stride = s.stride;
    const unsigned char* const data = s.data;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i half = _mm256_set1_epi32(8192);
    const __m256i frac = _mm256_set1_epi32(16383);
    const __m256i unit = _mm256_set1_epi32(16384);
    const __m256i round = _mm256_set1_epi32(8192);
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    // Bytes b0 g0 r0 a0 b1 g1 r1 a1 to b0 b1 g0 g1 r0 r1 a0 a1, per pixel pair.
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // The packs work within each 128-bit half and leave the pixels as 0 2 4 6 1 3 5 7; this
    // permutation restores their order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Tests whether the whole level, with one spare row, spans fewer than 2^31 bytes. A 20000 by
    // 20000 level with rows of 80000 bytes needs about 1.6 billion and qualifies; at 30000 by
    // 30000 with rows of 120000 it is 3.6 billion and the offsets must be 64-bit.
    const bool small_level =
        (int64_t(s.h) + 1) * (stride < 0 ? -int64_t(stride) : int64_t(stride)) + int64_t(s.w) * 4 <
        (int64_t(1) << 31);
    const __m256i vstride = _mm256_set1_epi32(int32_t(stride));
    int done = 0;
    for (; n - done >= 8; done += 8, out += 32) {
        // Lane i holds u + i * du less half a pixel. The 32-bit arithmetic wraps exactly like the
        // unsigned stepping of the scalar loop.
        const __m256i p = _mm256_sub_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
                             _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(du)))),
            half);
        const __m256i q = _mm256_sub_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)),
                             _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(dv)))),
            half);
        const __m256i fx = _mm256_and_si256(p, frac);
        const __m256i fy = _mm256_and_si256(q, frac);
        const __m256i gx = _mm256_sub_epi32(unit, fx);
        const __m256i gy = _mm256_sub_epi32(unit, fy);
        // These are the weights of bilinear_fetch for eight pixels at once, with the last one
        // again taken as the remainder so that the sum stays 16384.
        const __m256i w00 = _mm256_srli_epi32(_mm256_mullo_epi32(gy, gx), 14);
        const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi32(gy, fx), 14);
        const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi32(gx, fy), 14);
        const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(unit, w00), w10), w01);
        // Each 32-bit lane now carries the two weights of one row for one pixel, ready for the
        // multiply-add.
        const __m256i wa = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
        const __m256i wb = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
        const unsigned char* ra[8];
        if (small_level) {
            // Byte offsets of the neighbourhoods fit in 32 bits.
            alignas(32) int32_t off[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                               _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(q, 14), vstride),
                                                _mm256_slli_epi32(_mm256_srai_epi32(p, 14), 2)));
            for (int i = 0; i < 8; ++i)
                ra[i] = data + off[i];
        } else {
            // The row offset is formed with the pointer-wide stride, since a 32-bit product could
            // overflow on such a level.
            alignas(32) int32_t xs[8], ys[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), _mm256_srai_epi32(p, 14));
            _mm256_store_si256(reinterpret_cast<__m256i*>(ys), _mm256_srai_epi32(q, 14));
            for (int i = 0; i < 8; ++i)
                ra[i] = data + ys[i] * stride + std::ptrdiff_t(xs[i]) * 4;
        }
        __m256i r[4];
        // Each round handles two pixels, 2k in the low half of the vector and 2k + 1 in the high
        // half. The upper and lower neighbour rows are loaded separately.
        for (int k = 0; k < 4; ++k) {
            const unsigned char* a0 = ra[2 * k];
            const unsigned char* a1 = ra[2 * k + 1];
            const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a0)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a1)));
            const __m128i bot = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a0 + stride)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a1 + stride)));
            const __m256i t = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(top, pairs));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(bot, pairs));
            // Spreads the weight pair of pixel 2k over the four channels of the low half and that
            // of pixel 2k + 1 over the high half.
            const __m256i idx = _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1,
                                                  2 * k + 1, 2 * k + 1);
            const __m256i sa = _mm256_madd_epi16(t, _mm256_permutevar8x32_epi32(wa, idx));
            const __m256i sb = _mm256_madd_epi16(b, _mm256_permutevar8x32_epi32(wb, idx));
            r[k] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(sa, sb), round), 14);
        }
        // Pixels 0 2 4 6 | 1 3 5 7 after the packs, put back in order.
        const __m256i packed = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3])),
            order);
        // The positions move on before the branches below, which leave the round early through
        // continue. The addresses and weights of this round are already held in ra and w00 to w11.
        u += 8 * du;
        v += 8 * dv;
        if (Mode == mode_straight) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
            continue;
        }
        if (Mode == mode_colour_only) {
            // The old pixels are loaded for their alpha bytes only, and the colours come from the
            // new ones.
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_or_si256(_mm256_andnot_si256(alpha, packed),
                                                _mm256_and_si256(alpha, old)));
            continue;
        }
        // Outside the alpha bytes both sides of the comparison are zero and so compare equal. The
        // mask 0x88888888 picks the fourth byte of each pixel, set only where alpha is 255.
        const uint32_t opaque = uint32_t(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(packed, alpha), alpha)));
        if ((opaque & 0x88888888u) == 0x88888888u) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
            continue;
        }
        // At least one of the eight is not opaque. Weights and pixels are spilled to memory and
        // put_one decides for each pixel, so the opaque ones among them are still stored directly.
        alignas(32) uint32_t w[4][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[0]), w00);
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[1]), w10);
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[2]), w01);
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[3]), w11);
        alignas(32) uint32_t px[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(px), packed);
        for (int i = 0; i < 8; ++i) {
            const uint32_t wi[4] = {w[0][i], w[1][i], w[2][i], w[3][i]};
            put_one<Mode, Rule>(out + 4 * i, px[i], ra[i], stride, wi);
        }
    }
    // Handing the positions back lets the caller carry on with the pixels that are left.
    out_ref = out;
    u_ref = u;
    v_ref = v;
    return done;
}
#endif

template <int Mode, class Rule, bool Clip>
void bgra8_span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v, uint32_t du,
                uint32_t dv)
{
    const std::ptrdiff_t stride = s.stride;
    const unsigned char* const data = s.data;
    // Only unclipped spans use the vector loops. A span of 23 pixels is drawn as 16 by the
    // eight-wide loop where available, then 4, then 3 singly; without it, as five groups of 4 and
    // 3 singly.
    if (!Clip) {
#ifdef ZWARP_AVX2
        if (n >= 8 && have_avx2())
            n -= bgra8_span_avx2<Mode, Rule>(s, out, n, u, v, du, dv);
#endif
        // Four pixels at a time: positions, fractions and weights in vector
        // lanes, then one neighbourhood per pixel.
        const __m128i half = _mm_set1_epi32(8192);
        const __m128i frac = _mm_set1_epi32(16383);
        const __m128i unit = _mm_set1_epi16(16384);
        for (; n >= 4; n -= 4, out += 16) {
            // The four positions are built by repeated unsigned addition, giving the same values
            // as stepping one pixel at a time.
            const uint32_t u0 = u, u1 = u + du, u2 = u1 + du, u3 = u2 + du;
            const uint32_t v0 = v, v1 = v + dv, v2 = v1 + dv, v3 = v2 + dv;
            const __m128i p = _mm_sub_epi32(
                _mm_setr_epi32(int32_t(u0), int32_t(u1), int32_t(u2), int32_t(u3)), half);
            const __m128i q = _mm_sub_epi32(
                _mm_setr_epi32(int32_t(v0), int32_t(v1), int32_t(v2), int32_t(v3)), half);
            u = u3 + du;
            v = v3 + dv;
            // Both sets of fractions are below 16384 and fit 16 bits, so one vector holds fx in
            // its lower four lanes and fy in its upper four. The shifts by eight bytes below bring
            // the upper sets down.
            const __m128i f = _mm_packs_epi32(_mm_and_si128(p, frac), _mm_and_si128(q, frac));
            const __m128i g = _mm_sub_epi16(unit, f);
            const __m128i fx = f, fy = _mm_srli_si128(f, 8);
            const __m128i gx = g, gy = _mm_srli_si128(g, 8);
            // Only the lower four lanes of these weights belong to pixels. The unpacks take just
            // those, and the spill further down reads no others.
            const __m128i w00 = mul14(gy, gx);
            const __m128i w10 = mul14(gy, fx);
            const __m128i w01 = mul14(gx, fy);
            const __m128i w11 = _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(unit, w00), w10), w01);
            const __m128i wa = _mm_unpacklo_epi16(w00, w10);
            const __m128i wb = _mm_unpacklo_epi16(w01, w11);
            const uint32_t us[4] = {u0, u1, u2, u3};
            const uint32_t vs[4] = {v0, v1, v2, v3};
            const unsigned char* ra[4];
            // The shift comes after the cast to signed, so it rounds downwards and agrees with the
            // vector fractions.
            for (int i = 0; i < 4; ++i)
                ra[i] = data + (int32_t(vs[i] - 8192u) >> 14) * stride +
                        std::ptrdiff_t(int32_t(us[i] - 8192u) >> 14) * 4;
            // The shuffle constants 0x00, 0x55, 0xAA and 0xFF copy the weight pair of pixel 0, 1,
            // 2 or 3 into every lane.
            const __m128i r0 = sums_at(ra[0], stride, _mm_shuffle_epi32(wa, 0x00), _mm_shuffle_epi32(wb, 0x00));
            const __m128i r1 = sums_at(ra[1], stride, _mm_shuffle_epi32(wa, 0x55), _mm_shuffle_epi32(wb, 0x55));
            const __m128i r2 = sums_at(ra[2], stride, _mm_shuffle_epi32(wa, 0xAA), _mm_shuffle_epi32(wb, 0xAA));
            const __m128i r3 = sums_at(ra[3], stride, _mm_shuffle_epi32(wa, 0xFF), _mm_shuffle_epi32(wb, 0xFF));
            // With 128-bit vectors the packs keep the pixels in order, so no permutation is
            // needed.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
            if (Mode == mode_straight) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
                continue;
            }
            const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
            if (Mode == mode_colour_only) {
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_or_si128(_mm_andnot_si128(alpha, packed), _mm_and_si128(alpha, old)));
                continue;
            }
            // As in the eight-wide loop, the colour bytes compare equal by construction and only
            // the bits of 0x8888 tell something about alpha.
            const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(packed, alpha), alpha));
            if ((opaque & 0x8888) == 0x8888) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
                continue;
            }
            // Mixed groups are settled pixel by pixel. The weight arrays have eight places because
            // a whole vector is stored, of which the first four are used.
            alignas(16) uint16_t w[4][8];
            _mm_store_si128(reinterpret_cast<__m128i*>(w[0]), w00);
            _mm_store_si128(reinterpret_cast<__m128i*>(w[1]), w10);
            _mm_store_si128(reinterpret_cast<__m128i*>(w[2]), w01);
            _mm_store_si128(reinterpret_cast<__m128i*>(w[3]), w11);
            alignas(16) uint32_t px[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(px), packed);
            for (int i = 0; i < 4; ++i) {
                const uint32_t wi[4] = {w[0][i], w[1][i], w[2][i], w[3][i]};
                put_one<Mode, Rule>(out + 4 * i, px[i], ra[i], stride, wi);
            }
        }
    }
    // Draws what the vector loops left over, and entire spans in the clipped form.
    for (; n > 0; --n, out += 4, u += du, v += dv) {
        const int32_t px = int32_t(u - 8192u);
        const int32_t py = int32_t(v - 8192u);
        if (Clip && (px < s.bx0 || px >= s.bx1 || py < s.by0 || py >= s.by1))
            continue;
        const int x0 = px >> 14;
        const int y0 = py >> 14;
        // The unsigned comparison catches both ends at once: x0 = -1 becomes a very large number,
        // and x0 = w - 1 has no right neighbour. On a level one pixel wide or high every sample
        // goes this way.
        if (Clip && (unsigned(x0) >= unsigned(s.w - 1) || unsigned(y0) >= unsigned(s.h - 1))) {
            // A neighbour beyond the level: clamped, by the scalar rule.
            Bilin b;
            // The result can be ignored, as the same rectangle test has just been passed.
            bilinear_fetch<true, 4>(s, u, v, b);
            Rule::write(out, b);
            continue;
        }
        uint32_t w[4];
        const unsigned char* ra;
        // All four neighbours are inside here, also in the clipped form, so the unclamped fetch
        // may be used.
        const uint32_t r = round_pack8(interp_bgra8(s, u, v, w, &ra));
        put_one<Mode, Rule>(out, r, ra, stride, w);
    }
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

template <int Bpp> struct PointRule
{
    // The values tell render_rows that a missing source draws nothing and that a sample needs no
    // neighbours.
    enum { dst_bpp = Bpp, clears = 0, bilinear = 0 };
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        for (; n > 0; --n, out += Bpp, u += du, v += dv) {
            // The pixel that contains the position is taken, without the half-pixel shift of the
            // bilinear rules: 1.75 reads column 1. All bytes are copied, alpha included, so source
            // and destination must have the same pixel size.
            const int32_t x = int32_t(u);
            const int32_t y = int32_t(v);
            if (Clip && (x < 0 || x >= s.nx1 || y < 0 || y >= s.ny1))
                continue;
            std::memcpy(out, s.data + (y >> 14) * s.stride + std::ptrdiff_t(x >> 14) * Bpp, Bpp);
        }
    }
};

template <int SrcBytes, int DstBytes> struct GreyRule
{
    typedef typename Sample<SrcBytes>::T SrcT;
    typedef typename Sample<DstBytes>::T DstT;
    // With clears set, pixels without a source level become zero, unlike in the colour rules. With
    // a source, a sample outside the level still leaves its pixel alone.
    enum { src_bpp = SrcBytes, dst_bpp = DstBytes, clears = 1, bilinear = 1 };
    static void write(unsigned char* o, const Bilin& b)
    {
        st<DstT>(o, 0, DstT(Depth<SrcBytes, DstBytes>::out(interp<SrcT>(b, 0))));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
        bilinear_span<GreyRule, Clip>(s, out, n, u, v, du, dv);
    }
};

// Bilinear samples written as they are: the first Channels samples of each
// four-sample pixel. Rule is the derived rule, which the span walkers call
// back.
template <int SrcBytes, int DstBytes, int Channels, int Mode, class Rule> struct DirectRule
{
    typedef typename Sample<SrcBytes>::T SrcT;
    typedef typename Sample<DstBytes>::T DstT;
    enum { src_bpp = 4 * SrcBytes, dst_bpp = 4 * DstBytes, clears = 0, bilinear = 1 };
    static void write(unsigned char* o, const Bilin& b)
    {
        // With three channels the fourth sample of the destination is never written and keeps its
        // value.
        for (int c = 0; c < Channels; ++c)
            st<DstT>(o, c, DstT(Depth<SrcBytes, DstBytes>::out(interp<SrcT>(b, c))));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
#if defined(__SSE2__)
        // Mode matters only on this path; elsewhere Channels alone decides what is written, so the
        // two parameters have to describe the same behaviour. Rule is passed on, rather than this
        // base, because the loops call its write.
        if constexpr (SrcBytes == 1 && DstBytes == 1) {
            bgra8_span<Mode, Rule, Clip>(s, out, n, u, v, du, dv);
            return;
        }
#endif
        bilinear_span<Rule, Clip>(s, out, n, u, v, du, dv);
    }
};

// Three channels go together with mode_colour_only, so the scalar and the vector path both keep
// the destination's alpha.
template <int SrcBytes, int DstBytes>
struct ColourOnlyRule
    : DirectRule<SrcBytes, DstBytes, 3, mode_colour_only, ColourOnlyRule<SrcBytes, DstBytes>>
{
};

// Four channels and mode_straight: the sampled alpha is stored as it is, without blending.
template <int SrcBytes, int DstBytes>
struct StraightRule
    : DirectRule<SrcBytes, DstBytes, 4, mode_straight, StraightRule<SrcBytes, DstBytes>>
{
};

template <int Bytes, bool Composite> struct AlphaRule
{
    typedef typename Sample<Bytes>::T SrcT;
    typedef typename Sample<Bytes>::T DstT;
    // 32 bits hold every weighted term at 8 bits; 16 bits need 64.
    typedef typename std::conditional<Bytes == 1, uint32_t, uint64_t>::type Wide;
    enum { src_bpp = 4 * Bytes, dst_bpp = 4 * Bytes, clears = 0, bilinear = 1 };
    // M is the opaque alpha. S undoes the weights (14 bits) and one sample depth (8 or 16 bits),
    // so the blend below divides by 256 or 65536 rather than by M.
    static const uint32_t M = Sample<Bytes>::max;
    static const int S = Bytes == 1 ? 22 : 30;

    static void write(unsigned char* o, const Bilin& b)
    {
        // p keeps the full precision of the interpolated alpha, and ua is its rounded form.
        const uint32_t p = interp<SrcT>(b, 3);
        const uint32_t ua = (p + 8192u) >> 14;
        // An opaque result takes the plainly interpolated colours, not weighted by alpha. The
        // vector loops store exactly this case directly, so the two must stay in step.
        if (ua == M) {
            for (int c = 0; c < 3; ++c)
                st<DstT>(o, c, DstT((interp<SrcT>(b, c) + 8192u) >> 14));
            st<DstT>(o, 3, DstT(M));
            return;
        }
        if (ua == 0)
            return;
        // Each neighbour counts by its weight times its own alpha, so the colour of a transparent
        // neighbour has no influence.
        Wide wa[4];
        for (int i = 0; i < 4; ++i)
            wa[i] = Wide(b.w[i]) * ld<SrcT>(b.p[i], 3);
        const uint32_t da = ld<DstT>(o, 3);
        // There is no old colour to blend with, so the alpha-weighted mean is stored. With equal
        // weights of 8192, a neighbour of alpha 255 and colour 200 beside a transparent one gives
        // p = 2088960, colour 200 and alpha 128. The divisor p cannot be zero, since ua is at
        // least 1.
        if (da == 0) {
            for (int c = 0; c < 3; ++c) {
                const Wide sum = wa[0] * ld<SrcT>(b.p[0], c) + wa[1] * ld<SrcT>(b.p[1], c) +
                                 wa[2] * ld<SrcT>(b.p[2], c) + wa[3] * ld<SrcT>(b.p[3], c);
                st<DstT>(o, c, DstT(sum / p));
            }
            st<DstT>(o, 3, DstT(ua));
            return;
        }
        // The old colour gets the remaining share, scaled by 16384 to match the sums. For old
        // colour 100, new colour 200 and an even alpha of 128 at 8 bits, the result is (100 * 127
        // + 200 * 128) / 256, about 149.6, stored as 150.
        const Wide keep = Wide(M - ua) * 16384u;
        const Wide half = Wide(1) << (S - 1);
        for (int c = 0; c < 3; ++c) {
            const Wide sum = wa[0] * ld<SrcT>(b.p[0], c) + wa[1] * ld<SrcT>(b.p[1], c) +
                             wa[2] * ld<SrcT>(b.p[2], c) + wa[3] * ld<SrcT>(b.p[3], c);
            st<DstT>(o, c, DstT((Wide(ld<DstT>(o, c)) * keep + sum + half) >> S));
        }
        // Alpha is written last, from da as read before the blend. The composite form keeps the
        // larger of the two alphas, the other one takes that of the sample.
        st<DstT>(o, 3, DstT(Composite ? std::max<uint32_t>(da, ua) : ua));
    }
    template <bool Clip>
    static void span(const SourceView& s, unsigned char* out, int n, uint32_t u, uint32_t v,
                     uint32_t du, uint32_t dv)
    {
#if defined(__SSE2__)
        if constexpr (Bytes == 1) {
            bgra8_span<mode_alpha, AlphaRule, Clip>(s, out, n, u, v, du, dv);
            return;
        }
#endif
        bilinear_span<AlphaRule, Clip>(s, out, n, u, v, du, dv);
    }
};

// ---------------------------------------------------------------------------
// Rows and spans, shared by every renderer
// ---------------------------------------------------------------------------

namespace {

// floor(a / b) for b != 0.
inline int64_t floor_div(int64_t a, int64_t b)
{
    // C++ division cuts towards zero, so a quotient with a remainder and unlike signs is lowered
    // by one: -7 / 2 gives -3 and becomes -4.
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Narrows [*k0, *k1) to the steps k with lo <= p + k d < end.
inline void steps_inside(int64_t p, int64_t d, int64_t lo, int64_t end, int64_t* k0, int64_t* k1)
{
    int64_t a, b;
    // A constant position is either inside for the whole span or never; the second case sets the
    // end to 0, which empties the interval.
    if (d == 0) {
        a = 0;
        b = p >= lo && p < end ? *k1 : 0;
    } else if (d > 0) {
        // The first step is the rounded-up quotient, written as a negated floor; the last is a
        // floor, plus one for the open end. For p = -10, d = 4, lo = 0 and end = 20 the interval
        // is [3, 8): step 3 stands at 2, step 7 at 18 and step 8 would be at 22.
        a = -floor_div(p - lo, d);
        b = floor_div(end - 1 - p, d) + 1;
    } else {
        // With a negative step the limits swap roles: the upper one decides where the interval
        // begins and the lower one where it ends.
        a = -floor_div(p - (end - 1), d);
        b = floor_div(lo - p, d) + 1;
    }
    *k0 = std::max(*k0, a);
    *k1 = std::min(*k1, b);
}

template <class Rule, bool Clip>
void render_rows(const ZGeneralPixelMap::WRenderTriangle& rt, int first_row, int row_count,
                 ZGeneralPixelMap::WEdge* left, ZGeneralPixelMap::WEdge* right,
                 const ZGeneralPixelMap* source)
{
    // Returning before any step matters: the long edge shared with the other part of the triangle
    // must stay on its row.
    if (row_count <= 0)
        return;
    ZGeneralPixelMap* d = rt.dest;
    const int bpp = Rule::dst_bpp;
    const int64_t clip_l = rt.clip_left >> 14;
    const int64_t clip_r = rt.clip_right >> 14;
    if (!source) {
        // Without a source only the rules with clears set touch the pixels, but the edges are
        // stepped in either case so that the next segment starts on the right row.
        for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
            const int64_t m = std::max((left->x + 8192) >> 14, clip_l);
            const int64_t end = std::min((right->x + 8192) >> 14, clip_r);
            if (Rule::clears && m < end)
                std::memset(d->inq_row(first_row + i) + m * bpp, 0, size_t(end - m) * bpp);
        }
        return;
    }
    const SourceView s(rt, source);
    for (int i = 0; i < row_count; ++i, left->step(), right->step()) {
        const int64_t xl = left->x;
        const int64_t xr = right->x;
        // Rounding both ends alike makes neighbouring spans meet. An edge at x = 40960 (2.5
        // pixels) gives 3, so the triangle on its left ends with column 2 and the one on its right
        // begins with column 3.
        const int64_t m = std::max((xl + 8192) >> 14, clip_l);
        const int64_t end = std::min((xr + 8192) >> 14, clip_r);
        // The continue still steps both edges, as the loop header does it, so an empty or clipped
        // row does not shift the rows below.
        if (m >= end)
            continue;
        // m < end implies xr > xl.
        const double k = 16384.0 / double(xr - xl);
        // The step per pixel is derived anew on each row from the source positions at the two
        // edges, divided by the unclipped width in pixels.
        const int64_t du = rnd(double(right->u - left->u) * k);
        const int64_t dv = rnd(double(right->v - left->v) * k);
        // Distance in pixels from the left edge to the centre of the first pixel drawn. For xl =
        // 36864 (2.25 pixels) m is 2 and w is (40960 - 36864) / 16384 = 0.25. If the clip moves m
        // to the right, w grows with it and the sample position follows.
        const double w = double(m * 16384 + 8192 - xl) / 16384.0;
        const int64_t u = left->u + rnd(double(du) * w);
        const int64_t v = left->v + rnd(double(dv) * w);
        unsigned char* out = d->inq_row(first_row + i) + m * bpp;
        const int n = int(end - m);
        if (Clip) {
            // The positions of a span are exact steps from its first one, so
            // its first and last sample bound them all: a span whose samples
            // (bilinear neighbours included) all lie inside the level needs
            // no per-pixel test and is drawn as by the unclipped form.
            const int64_t ul = u + int64_t(n - 1) * du;
            const int64_t vl = v + int64_t(n - 1) * dv;
            // A bilinear sample has all its neighbours inside from half a pixel within the left or
            // top side to half a pixel before the right or bottom one. On a level 10 pixels wide u
            // may run from 8192 up to but not including 155648. A nearest sample only needs to be
            // within the level.
            const int64_t lo = Rule::bilinear ? 8192 : 0;
            const int64_t hi = Rule::bilinear ? 8192 - 16384 : 0;
            const int64_t u_end = int64_t(s.w) * 16384 + hi;
            const int64_t v_end = int64_t(s.h) * 16384 + hi;
            if (std::min(u, ul) >= lo && std::min(v, vl) >= lo && std::max(u, ul) < u_end &&
                std::max(v, vl) < v_end) {
                Rule::template span<false>(s, out, n, uint32_t(u), uint32_t(v), uint32_t(du),
                                           uint32_t(dv));
                continue;
            }
            // A span crossing the level's border: the stretch of it whose
            // samples all lie inside (an interval, the positions being
            // linear) is drawn by the unclipped form, the ends by the
            // clipped one.
            int64_t a = 0, b = n;
            // Both calls narrow the same interval, so what remains is inside in u and in v. It may
            // be empty, with b not above a, which the length test below rejects.
            steps_inside(u, du, lo, u_end, &a, &b);
            steps_inside(v, dv, lo, v_end, &a, &b);
            if (b - a >= 16) {
                const int64_t ua = u + a * du, va = v + a * dv;
                const int64_t ub = u + (b - 1) * du, vb = v + (b - 1) * dv;
                // The ends of the stretch are tested once more against the limits, because the
                // unclipped form has no check of its own.
                if (std::min(ua, ub) >= lo && std::min(va, vb) >= lo && std::max(ua, ub) < u_end &&
                    std::max(va, vb) < v_end) {
                    // With n = 100, a = 10 and b = 90 the three calls draw 10, 80 and 10 pixels. A
                    // part of length zero does nothing. Each part starts from the exact position
                    // of its first pixel, so the split does not change any sample.
                    Rule::template span<true>(s, out, int(a), uint32_t(u), uint32_t(v), uint32_t(du),
                                              uint32_t(dv));
                    Rule::template span<false>(s, out + a * bpp, int(b - a), uint32_t(ua), uint32_t(va),
                                               uint32_t(du), uint32_t(dv));
                    Rule::template span<true>(s, out + b * bpp, int(n - b), uint32_t(u + b * du),
                                              uint32_t(v + b * dv), uint32_t(du), uint32_t(dv));
                    continue;
                }
            }
        }
        // Reached by the fast path and by clipped spans with no inner stretch of at least 16
        // pixels. Cutting the positions to 32 bits keeps them intact wherever they lie within the
        // level.
        Rule::template span<Clip>(s, out, n, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv));
    }
}

}  // namespace

// Both overrides share render_rows and differ in the Clip constant alone, so the bounds tests
// disappear at compile time from the form without them.
template <class Rule>
void WRenderTriangleT<Rule>::render_segment(int first_row, int row_count,
                                            ZGeneralPixelMap::WEdge* left,
                                            ZGeneralPixelMap::WEdge* right,
                                            const ZGeneralPixelMap* source)
{
    render_rows<Rule, false>(*this, first_row, row_count, left, right, source);
}

template <class Rule>
void WRenderTriangleT<Rule>::render_segment_clip(int first_row, int row_count,
                                                 ZGeneralPixelMap::WEdge* left,
                                                 ZGeneralPixelMap::WEdge* right,
                                                 const ZGeneralPixelMap* source)
{
    render_rows<Rule, true>(*this, first_row, row_count, left, right, source);
}

// The member bodies are defined in this source file, so a rule can be used by other files only if
// it is instantiated here. A new rule needs a line in this list as well.
template class WRenderTriangleT<PointRule<1>>;
template class WRenderTriangleT<PointRule<2>>;
template class WRenderTriangleT<PointRule<4>>;
template class WRenderTriangleT<PointRule<8>>;
template class WRenderTriangleT<GreyRule<1, 1>>;
template class WRenderTriangleT<GreyRule<2, 2>>;
template class WRenderTriangleT<GreyRule<1, 2>>;
template class WRenderTriangleT<GreyRule<2, 1>>;
template class WRenderTriangleT<AlphaRule<1, false>>;
template class WRenderTriangleT<AlphaRule<1, true>>;
template class WRenderTriangleT<ColourOnlyRule<1, 1>>;
template class WRenderTriangleT<StraightRule<1, 1>>;
template class WRenderTriangleT<AlphaRule<2, false>>;
template class WRenderTriangleT<AlphaRule<2, true>>;
template class WRenderTriangleT<ColourOnlyRule<2, 2>>;
template class WRenderTriangleT<StraightRule<2, 2>>;
template class WRenderTriangleT<ColourOnlyRule<1, 2>>;
template class WRenderTriangleT<StraightRule<1, 2>>;
template class WRenderTriangleT<ColourOnlyRule<2, 1>>;
template class WRenderTriangleT<StraightRule<2, 1>>;

}  // namespace zwarp

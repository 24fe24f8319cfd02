// Row loops of the separable blurs. They are written so that the compiler
// vectorises them; on x86-64 a second, AVX2 build of each is chosen at load
// time when the processor has it. Both builds compute the same integers.
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZBLUR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZBLUR_CLONES
#endif

namespace zblur {

namespace {

template <class T> inline void accumulate_t(uint32_t* __restrict acc, const T* __restrict s, int n,
                                            uint32_t w)
{
    for (int i = 0; i < n; ++i)
        acc[i] += w * uint32_t(s[i]);
}

template <class T>
inline void accumulate_masked_t(uint32_t* __restrict acc, const T* __restrict s, int npix,
                                uint32_t w)
{
    for (int p = 0; p < npix; ++p) {
        uint32_t m = s[4 * p + 3] != 0 ? w : 0u;
        acc[4 * p + 0] += m * uint32_t(s[4 * p + 0]);
        acc[4 * p + 1] += m * uint32_t(s[4 * p + 1]);
        acc[4 * p + 2] += m * uint32_t(s[4 * p + 2]);
        acc[4 * p + 3] += m;
    }
}

// floor((v + 0.5) / d) through the reciprocal is exact here: the quotient
// is at most 65535 and d below 2^32, so the rounding error stays far below
// the distance 0.5 / d to the next integer.
template <class T>
inline void divide_t(const uint32_t* __restrict acc, T* __restrict out, int n, uint32_t d,
                     bool round, const T* __restrict keep)
{
    if (d == 0) {
        std::memcpy(out, keep, size_t(n) * sizeof(T));
        return;
    }
    const double inv = 1.0 / double(d);
    const uint32_t add = round ? d / 2 : 0u;
    for (int i = 0; i < n; ++i) {
        uint32_t v = acc[i] + add;
        // Unsigned to double through the signed conversion, exactly.
        double dv = double(int32_t(v ^ 0x80000000u)) + 2147483648.0;
        out[i] = T(int32_t((dv + 0.5) * inv));
    }
}

}  // namespace

ZBLUR_CLONES void accumulate(uint32_t* acc, const uint8_t* s, int n, uint32_t w)
{
    accumulate_t(acc, s, n, w);
}
ZBLUR_CLONES void accumulate(uint32_t* acc, const uint16_t* s, int n, uint32_t w)
{
    accumulate_t(acc, s, n, w);
}
ZBLUR_CLONES void accumulate_masked(uint32_t* acc, const uint8_t* s, int npix, uint32_t w)
{
    accumulate_masked_t(acc, s, npix, w);
}
ZBLUR_CLONES void accumulate_masked(uint32_t* acc, const uint16_t* s, int npix, uint32_t w)
{
    accumulate_masked_t(acc, s, npix, w);
}
ZBLUR_CLONES void divide(const uint32_t* acc, uint8_t* out, int n, uint32_t d, bool round,
                         const uint8_t* keep)
{
    divide_t(acc, out, n, d, round, keep);
}
ZBLUR_CLONES void divide(const uint32_t* acc, uint16_t* out, int n, uint32_t d, bool round,
                         const uint16_t* keep)
{
    divide_t(acc, out, n, d, round, keep);
}

}  // namespace zblur

// ---------------------------------------------------------------------------
// Tap-pointer convolutions of 8-bit rows
// ---------------------------------------------------------------------------

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZBLUR_HAVE_AVX2_PATH 1
#endif

#include <atomic>

namespace zblur {

namespace {

std::atomic<bool> g_simd_enabled{true};

void convolve8_scalar(const uint8_t* const* src, const uint32_t* w, int ntaps, int n, uint32_t d,
                      bool round, uint8_t* out, const uint8_t* centre, bool keep_alpha)
{
    const uint32_t add = round ? d / 2 : 0u;
    for (int i = 0; i < n; ++i) {
        if (keep_alpha && (i & 3) == 3) {
            out[i] = centre[i];
            continue;
        }
        uint32_t a = add;
        for (int k = 0; k < ntaps; ++k)
            a += w[k] * src[k][i];
        out[i] = uint8_t(a / d);
    }
}

void convolve8_masked_scalar(const uint8_t* const* src, const uint32_t* w, int ntaps, int npix,
                             uint8_t* out, const uint8_t* centre)
{
    for (int p = 0; p < npix; ++p) {
        const uint8_t* cp = centre + 4 * p;
        uint8_t* o = out + 4 * p;
        uint32_t a0 = 0, a1 = 0, a2 = 0, ws = 0;
        if (cp[3] != 0)
            for (int k = 0; k < ntaps; ++k) {
                const uint8_t* s = src[k] + 4 * p;
                if (s[3] == 0)
                    continue;
                a0 += w[k] * s[0];
                a1 += w[k] * s[1];
                a2 += w[k] * s[2];
                ws += w[k];
            }
        if (ws == 0) {
            o[0] = cp[0]; o[1] = cp[1]; o[2] = cp[2];
        } else {
            o[0] = uint8_t(a0 / ws); o[1] = uint8_t(a1 / ws); o[2] = uint8_t(a2 / ws);
        }
        o[3] = cp[3];
    }
}

void convolve8_premasked_scalar(const uint8_t* const* src, const uint32_t* w, int ntaps,
                                int npix, uint8_t* out, const uint8_t* centre)
{
    for (int p = 0; p < npix; ++p) {
        const uint8_t* cp = centre + 4 * p;
        uint8_t* o = out + 4 * p;
        uint32_t a[4] = {0, 0, 0, 0};
        for (int k = 0; k < ntaps; ++k)
            for (int l = 0; l < 4; ++l)
                a[l] += w[k] * src[k][4 * p + l];
        if (cp[3] == 0 || a[3] == 0) {
            o[0] = cp[0]; o[1] = cp[1]; o[2] = cp[2];
        } else {
            o[0] = uint8_t(a[0] / a[3]); o[1] = uint8_t(a[1] / a[3]); o[2] = uint8_t(a[2] / a[3]);
        }
        o[3] = cp[3];
    }
}

#ifdef ZBLUR_HAVE_AVX2_PATH

// The tap rows moved on by offset bytes, for the scalar rest of a row.
inline std::vector<const uint8_t*> taps_from(const uint8_t* const* src, int ntaps,
                                             std::ptrdiff_t offset)
{
    std::vector<const uint8_t*> ts(static_cast<size_t>(ntaps));
    for (int k = 0; k < ntaps; ++k)
        ts[size_t(k)] = src[k] + offset;
    return ts;
}

// floor(a / d) for quotients up to 256 and d below 2^30. inv2 is 2 / d
// lowered by a factor (1 - 2^-20) (see scaled_inverse), so the float
// estimate never exceeds the quotient and falls short by less than one; the
// remainder then tells whether to add one.
__attribute__((target("avx2"))) inline __m256i div_avx2(__m256i a, __m256i vd, __m256 inv2)
{
    __m256 f = _mm256_cvtepi32_ps(_mm256_srli_epi32(a, 1));
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(f, inv2));
    __m256i r = _mm256_sub_epi32(a, _mm256_mullo_epi32(q, vd));
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(vd, _mm256_set1_epi32(1))));
}

inline float scaled_inverse(double d) { return float(2.0 / d * (1.0 - 1.0 / 1048576.0)); }

// 16 quotients (0 .. 255) to 16 bytes in order.
__attribute__((target("avx2"))) inline __m128i pack16_avx2(__m256i q0, __m256i q1)
{
    __m256i p = _mm256_packus_epi32(q0, q1);
    p = _mm256_permute4x64_epi64(p, 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
}

__attribute__((target("avx2"))) void convolve8_avx2(const uint8_t* const* src, const uint32_t* w,
                                                    int ntaps, int n, uint32_t d, bool round,
                                                    uint8_t* out, const uint8_t* centre,
                                                    bool keep_alpha)
{
    const __m256i vd = _mm256_set1_epi32(int32_t(d));
    const __m256 inv2 = _mm256_set1_ps(scaled_inverse(double(d)));
    const __m256i vadd = _mm256_set1_epi32(int32_t(round ? d / 2 : 0u));
    const __m128i amask = keep_alpha ? _mm_set1_epi32(int32_t(0xFF000000u)) : _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a0 = vadd, a1 = vadd;
        for (int k = 0; k < ntaps; ++k) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + i));
            __m256i wk = _mm256_set1_epi32(int32_t(w[k]));
            a0 = _mm256_add_epi32(a0, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(b), wk));
            a1 = _mm256_add_epi32(
                a1, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(b, 8)), wk));
        }
        __m128i bytes = pack16_avx2(div_avx2(a0, vd, inv2), div_avx2(a1, vd, inv2));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i));
        bytes = _mm_blendv_epi8(bytes, c, amask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    if (i < n) {
        const std::vector<const uint8_t*> ts = taps_from(src, ntaps, i);
        convolve8_scalar(ts.data(), w, ntaps, n - i, d, round, out + i, centre + i, keep_alpha);
    }
}

// ---------------------------------------------------------------------------
// Division by a fixed divisor as a multiplication and a shift
// ---------------------------------------------------------------------------
//
// For a divisor d >= 2 and numerators a in [0, A], with A < 2^32:
//
//  - rounding up, m = ceil(2^s / d) = (2^s + e) / d with 0 <= e < d:
//    a m / 2^s = a / d + a e / (d 2^s). With a = q d + r (0 <= r < d) the
//    fraction r / d is at most (d - 1) / d, so floor(a m / 2^s) = q for
//    every a <= A when A e < 2^s (then a e / (d 2^s) < 1 / d).
//  - rounding down, m = floor(2^s / d) = (2^s - e) / d with 0 < e < d:
//    (a + 1) m / 2^s = q + (r + 1) / d - (a + 1) e / (d 2^s), which lies
//    in [q, q + 1) for every a <= A when (A + 1) e <= 2^s (the worst case
//    is r = 0; e > 0 keeps r = d - 1 below q + 1).
//
// For 32-bit numerators one of the two holds at s = 32 + floor(log2 d)
// with m below 2^32 (Robison, "N-bit unsigned division via N-bit
// multiply-add", 2005); find_magic checks the inequality itself for the A
// at hand, so nothing rests on the theorem. The lanes multiply 32 x 32 ->
// 64 bits, and a rounding term added before the division (a = sum + add)
// goes into the 64-bit constant: (sum + add) m + [m] = sum m + c. Every
// product stays below (A + 1) 2^32 <= 2^64.
struct Magic
{
    uint32_t m = 0;
    int s = 0;
    uint64_t c = 0;  // add m, plus m when rounding down
};

// A: the largest numerator, add included; add is folded into c.
bool find_magic(uint32_t d, uint64_t A, uint32_t add, Magic& out)
{
    if (d < 2 || A >= (uint64_t(1) << 32) || add > A)
        return false;
    int l = 0;
    while ((uint64_t(2) << l) <= d)
        ++l;
    typedef unsigned __int128 u128;
    for (int s = 32 + l; s < 64; ++s)
        for (int down = 0; down < 2; ++down) {
            const uint64_t p = uint64_t(1) << s;
            const uint64_t m = p / d + (down == 0 && p % d != 0 ? 1 : 0);
            if (m == 0 || m >= (uint64_t(1) << 32))
                continue;
            const uint64_t md = m * d;  // below 2^64: m and d are below 2^32
            const uint64_t e = down == 0 ? md - p : p - md;
            if (down == 0 ? u128(A) * e >= p : (e == 0 || u128(A + 1) * e > p))
                continue;
            out.m = uint32_t(m);
            out.s = s;
            out.c = uint64_t(add) * m + (down != 0 ? m : 0);
            return true;
        }
    return false;
}

// floor((a + add) / d) in each 32-bit lane: the even lanes' products hold
// the quotient in their low half after a shift by s, the odd lanes' in
// their high half after a shift by s - 32 (s >= 32, quotients below 2^32).
template <bool ADD>
__attribute__((target("avx2"))) inline __m256i div_magic_avx2(__m256i a, __m256i vm, __m256i vc,
                                                              __m128i sh, __m128i sh32)
{
    __m256i pe = _mm256_mul_epu32(a, vm);
    __m256i po = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), vm);
    if (ADD) {
        pe = _mm256_add_epi64(pe, vc);
        po = _mm256_add_epi64(po, vc);
    }
    return _mm256_blend_epi32(_mm256_srl_epi64(pe, sh), _mm256_srl_epi64(po, sh32), 0xAA);
}

// The magic divisor for a convolution of weights w (total of the weights
// times 255, plus the rounding term, is the largest numerator); false when
// the sums could pass 32 bits or the quotients 255 (the other loops keep
// their own behaviour there) or no multiplier fits.
bool magic_for(const uint32_t* w, int ntaps, uint32_t d, uint32_t add, Magic& mg)
{
    uint64_t total = 0;
    for (int k = 0; k < ntaps; ++k)
        total += w[k];
    const uint64_t A = 255 * total + add;
    return A < (uint64_t(1) << 32) && A / d <= 255 && find_magic(d, A, add, mg);
}

// Taps of equal weight are added first (two 8-bit samples fit 16 bits),
// then pairs of such terms go through the 16-bit multiply-add with each
// weight split into two 15-bit halves: sum = 2^15 * sum(hi) + sum(lo). Both
// partial sums stay below 2^31 for up to 120 terms.
struct Term
{
    const uint8_t* a;
    const uint8_t* b;  // null: a single tap
    uint32_t w;
};

__attribute__((target("avx2"))) inline __m256i load_term(const Term& t, int i)
{
    __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.a + i)));
    if (t.b != nullptr)
        u = _mm256_add_epi16(
            u, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.b + i))));
    return u;
}

// per_pixel: the rows are premasked pixels; each pixel is divided by its own
// alpha-lane total and keeps its centre where that is 0 or the centre is
// transparent (d, round and keep_alpha are then not used).
// DIV: 0 the float estimate and its correction, 1 the magic divisor mg, 2
// the magic divisor with its constant (rounding is then in mg).
template <int DIV>
__attribute__((target("avx2"))) bool convolve8_pairs_avx2(const uint8_t* const* src,
                                                          const uint32_t* w, int ntaps, int n,
                                                          uint32_t d, bool round, uint8_t* out,
                                                          const uint8_t* centre, bool keep_alpha,
                                                          bool per_pixel, const Magic* mg)
{
    Term terms[128];
    int nterms = 0;
    for (int j = 0, k = ntaps - 1; j <= k; ++j, --k) {
        if (nterms + 2 > 120)
            return false;
        if (j == k) {
            terms[nterms++] = Term{src[j], nullptr, w[j]};
        } else if (w[j] == w[k]) {
            terms[nterms++] = Term{src[j], src[k], w[j]};
        } else {
            terms[nterms++] = Term{src[j], nullptr, w[j]};
            terms[nterms++] = Term{src[k], nullptr, w[k]};
        }
    }
    for (int j = 0; j < nterms; ++j)
        if (terms[j].w >= (1u << 30))
            return false;
    if (nterms % 2 == 1)
        terms[nterms++] = Term{src[0], nullptr, 0};
    const int ngroups = nterms / 2;
    __m256i whi[64], wlo[64];
    for (int g = 0; g < ngroups; ++g) {
        uint32_t w1 = terms[2 * g].w, w2 = terms[2 * g + 1].w;
        whi[g] = _mm256_set1_epi32(int32_t(((w2 >> 15) << 16) | (w1 >> 15)));
        wlo[g] = _mm256_set1_epi32(int32_t(((w2 & 0x7FFFu) << 16) | (w1 & 0x7FFFu)));
    }
    const __m256i vd = _mm256_set1_epi32(int32_t(per_pixel ? 1u : d));
    const __m256 inv2 = _mm256_set1_ps(scaled_inverse(per_pixel ? 1.0 : double(d)));
    const __m256 two_low = _mm256_set1_ps(float(2.0 * (1.0 - 1.0 / 1048576.0)));
    const __m256i vadd =
        _mm256_set1_epi32(int32_t(round && !per_pixel && DIV == 0 ? d / 2 : 0u));
    const __m128i amask = keep_alpha ? _mm_set1_epi32(int32_t(0xFF000000u)) : _mm_setzero_si128();
    const __m256i vm = _mm256_set1_epi64x(int64_t(DIV != 0 ? mg->m : 0u));
    const __m256i vc = _mm256_set1_epi64x(int64_t(DIV != 0 ? mg->c : 0u));
    const __m128i sh = _mm_cvtsi32_si128(DIV != 0 ? mg->s : 0);
    const __m128i sh32 = _mm_cvtsi32_si128(DIV != 0 ? mg->s - 32 : 0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i hl = _mm256_setzero_si256(), hh = hl, ll = hl, lh = hl;
        for (int g = 0; g < ngroups; ++g) {
            __m256i u1 = load_term(terms[2 * g], i);
            __m256i u2 = load_term(terms[2 * g + 1], i);
            __m256i lo = _mm256_unpacklo_epi16(u1, u2);  // outputs 0-3, 8-11
            __m256i hi = _mm256_unpackhi_epi16(u1, u2);  // outputs 4-7, 12-15
            hl = _mm256_add_epi32(hl, _mm256_madd_epi16(lo, whi[g]));
            hh = _mm256_add_epi32(hh, _mm256_madd_epi16(hi, whi[g]));
            ll = _mm256_add_epi32(ll, _mm256_madd_epi16(lo, wlo[g]));
            lh = _mm256_add_epi32(lh, _mm256_madd_epi16(hi, wlo[g]));
        }
        __m256i a0 = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(hl, 15), ll), vadd);
        __m256i a1 = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(hh, 15), lh), vadd);
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i));
        __m128i bytes;
        if (per_pixel) {
            // Each 128-bit half of a0 and a1 is one pixel (pixels 0, 2 and 1, 3).
            const __m256i one = _mm256_set1_epi32(1);
            __m256i d0 = _mm256_max_epi32(_mm256_shuffle_epi32(a0, 0xFF), one);
            __m256i d1 = _mm256_max_epi32(_mm256_shuffle_epi32(a1, 0xFF), one);
            __m256 i0 = _mm256_div_ps(two_low, _mm256_cvtepi32_ps(d0));
            __m256 i1 = _mm256_div_ps(two_low, _mm256_cvtepi32_ps(d1));
            __m256i p = _mm256_packus_epi32(div_avx2(a0, d0, i0), div_avx2(a1, d1, i1));
            bytes = _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
            const __m128i alpha_lane = _mm_set1_epi32(int32_t(0xFF000000u));
            __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(c, alpha_lane), _mm_setzero_si128());
            __m128i unweighted =
                _mm_cmpeq_epi32(_mm_and_si128(bytes, alpha_lane), _mm_setzero_si128());
            bytes = _mm_blendv_epi8(
                bytes, c, _mm_or_si128(_mm_or_si128(transparent, unweighted), alpha_lane));
        } else if (DIV != 0) {
            __m256i p = _mm256_packus_epi32(div_magic_avx2<DIV == 2>(a0, vm, vc, sh, sh32),
                                            div_magic_avx2<DIV == 2>(a1, vm, vc, sh, sh32));
            bytes = _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
            bytes = _mm_blendv_epi8(bytes, c, amask);
        } else {
            __m256i p = _mm256_packus_epi32(div_avx2(a0, vd, inv2), div_avx2(a1, vd, inv2));
            bytes = _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
            bytes = _mm_blendv_epi8(bytes, c, amask);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    if (i < n) {
        const std::vector<const uint8_t*> ts = taps_from(src, ntaps, i);
        if (per_pixel)
            convolve8_premasked_scalar(ts.data(), w, ntaps, (n - i) / 4, out + i, centre + i);
        else
            convolve8_scalar(ts.data(), w, ntaps, n - i, d, round, out + i, centre + i,
                             keep_alpha);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Convolution of few taps by a fixed divisor
// ---------------------------------------------------------------------------

// Mirrored taps of equal weight merged: pairs (a + b, summed as 16 bits)
// first, then single taps.
struct TermPlan
{
    static const int k_max = 64;
    const uint8_t* pa[k_max];
    const uint8_t* pb[k_max];
    uint32_t pw[k_max];
    int np = 0;
    const uint8_t* sa[k_max];
    uint32_t sw[k_max];
    int ns = 0;
};

bool plan_terms(const uint8_t* const* src, const uint32_t* w, int ntaps, TermPlan& t)
{
    if (ntaps > TermPlan::k_max)
        return false;
    for (int j = 0, k = ntaps - 1; j <= k; ++j, --k) {
        if (j != k && w[j] == w[k]) {
            t.pa[t.np] = src[j];
            t.pb[t.np] = src[k];
            t.pw[t.np++] = w[j];
        } else {
            t.sa[t.ns] = src[j];
            t.sw[t.ns++] = w[j];
            if (j != k) {
                t.sa[t.ns] = src[k];
                t.sw[t.ns++] = w[k];
            }
        }
    }
    return true;
}

// 16 outputs at a time, NP pairs and NS single taps: each term's bytes
// widen to 16 bits (a pair's two bytes added there, at most 510), then to
// 32 bits in the order (0-3, 8-11) and (4-7, 12-15), and are multiplied by
// the weight. The sums are those of the scalar loop: integers below 2^32,
// so grouping the taps differently changes nothing.
template <int NP, int NS, bool ADD>
__attribute__((target("avx2"))) int convolve8_few_avx2(const TermPlan& t, int n, const Magic& mg,
                                                       uint8_t* out, const uint8_t* centre,
                                                       bool keep_alpha)
{
    const uint8_t* pa[NP > 0 ? NP : 1];
    const uint8_t* pb[NP > 0 ? NP : 1];
    const uint8_t* sa[NS > 0 ? NS : 1];
    __m256i pw[NP > 0 ? NP : 1], sw[NS > 0 ? NS : 1];
    for (int p = 0; p < NP; ++p) {
        pa[p] = t.pa[p];
        pb[p] = t.pb[p];
        pw[p] = _mm256_set1_epi32(int32_t(t.pw[p]));
    }
    for (int q = 0; q < NS; ++q) {
        sa[q] = t.sa[q];
        sw[q] = _mm256_set1_epi32(int32_t(t.sw[q]));
    }
    const __m256i vm = _mm256_set1_epi64x(int64_t(mg.m));
    const __m256i vc = _mm256_set1_epi64x(int64_t(mg.c));
    const __m128i sh = _mm_cvtsi32_si128(mg.s);
    const __m128i sh32 = _mm_cvtsi32_si128(mg.s - 32);
    const __m256i zero = _mm256_setzero_si256();
    const __m128i amask = keep_alpha ? _mm_set1_epi32(int32_t(0xFF000000u)) : _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i lo = zero, hi = zero;
#pragma GCC unroll 8
        for (int p = 0; p < NP; ++p) {
            __m256i u = _mm256_add_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa[p] + i))),
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pb[p] + i))));
            lo = _mm256_add_epi32(lo, _mm256_mullo_epi32(_mm256_unpacklo_epi16(u, zero), pw[p]));
            hi = _mm256_add_epi32(hi, _mm256_mullo_epi32(_mm256_unpackhi_epi16(u, zero), pw[p]));
        }
#pragma GCC unroll 8
        for (int q = 0; q < NS; ++q) {
            __m256i u = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(sa[q] + i)));
            lo = _mm256_add_epi32(lo, _mm256_mullo_epi32(_mm256_unpacklo_epi16(u, zero), sw[q]));
            hi = _mm256_add_epi32(hi, _mm256_mullo_epi32(_mm256_unpackhi_epi16(u, zero), sw[q]));
        }
        __m256i p = _mm256_packus_epi32(div_magic_avx2<ADD>(lo, vm, vc, sh, sh32),
                                        div_magic_avx2<ADD>(hi, vm, vc, sh, sh32));
        __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i));
        bytes = _mm_blendv_epi8(bytes, c, amask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

// The same for four-sample pixels whose fourth sample is the centre's
// (keep_alpha), 32 samples (8 pixels) at a time: the samples are split by
// their place in the pixel with masks and shifts, so each vector holds one
// sample of 8 pixels as 32-bit lanes, and the fourth sample is neither
// weighted nor divided. A pair's samples are added as 16-bit halves of a
// lane (samples 0 and 2, then samples 1 and 3, each sum at most 510).
template <int NP, int NS, bool ADD>
__attribute__((target("avx2"))) int convolve8_few_rgbx_avx2(const TermPlan& t, int n,
                                                            const Magic& mg, uint8_t* out,
                                                            const uint8_t* centre, bool)
{
    const uint8_t* pa[NP > 0 ? NP : 1];
    const uint8_t* pb[NP > 0 ? NP : 1];
    const uint8_t* sa[NS > 0 ? NS : 1];
    __m256i pw[NP > 0 ? NP : 1], sw[NS > 0 ? NS : 1];
    for (int p = 0; p < NP; ++p) {
        pa[p] = t.pa[p];
        pb[p] = t.pb[p];
        pw[p] = _mm256_set1_epi32(int32_t(t.pw[p]));
    }
    for (int q = 0; q < NS; ++q) {
        sa[q] = t.sa[q];
        sw[q] = _mm256_set1_epi32(int32_t(t.sw[q]));
    }
    const __m256i vm = _mm256_set1_epi64x(int64_t(mg.m));
    const __m256i vc = _mm256_set1_epi64x(int64_t(mg.c));
    const __m128i sh = _mm_cvtsi32_si128(mg.s);
    const __m128i sh32 = _mm_cvtsi32_si128(mg.s - 32);
    const __m256i byte0 = _mm256_set1_epi32(0xFF);
    const __m256i bytes02 = _mm256_set1_epi32(0x00FF00FF);
    const __m256i half0 = _mm256_set1_epi32(0xFFFF);
    const __m256i byte3 = _mm256_set1_epi32(int32_t(0xFF000000u));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0;
#pragma GCC unroll 8
        for (int p = 0; p < NP; ++p) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa[p] + i));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb[p] + i));
            const __m256i even = _mm256_add_epi16(_mm256_and_si256(x, bytes02),
                                                  _mm256_and_si256(y, bytes02));
            const __m256i odd = _mm256_add_epi16(_mm256_srli_epi16(x, 8), _mm256_srli_epi16(y, 8));
            s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_and_si256(even, half0), pw[p]));
            s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(_mm256_and_si256(odd, half0), pw[p]));
            s2 = _mm256_add_epi32(s2, _mm256_mullo_epi32(_mm256_srli_epi32(even, 16), pw[p]));
        }
#pragma GCC unroll 8
        for (int q = 0; q < NS; ++q) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sa[q] + i));
            s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_and_si256(x, byte0), sw[q]));
            s1 = _mm256_add_epi32(
                s1, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(x, 8), byte0), sw[q]));
            s2 = _mm256_add_epi32(
                s2, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(x, 16), byte0), sw[q]));
        }
        // Quotients are at most 255 (see magic_for): they fit their bytes.
        const __m256i q0 = div_magic_avx2<ADD>(s0, vm, vc, sh, sh32);
        const __m256i q1 = div_magic_avx2<ADD>(s1, vm, vc, sh, sh32);
        const __m256i q2 = div_magic_avx2<ADD>(s2, vm, vc, sh, sh32);
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + i));
        const __m256i px = _mm256_or_si256(
            _mm256_or_si256(q0, _mm256_slli_epi32(q1, 8)),
            _mm256_or_si256(_mm256_slli_epi32(q2, 16), _mm256_and_si256(c, byte3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
    }
    return i;
}

typedef int (*FewLoop)(const TermPlan&, int, const Magic&, uint8_t*, const uint8_t*, bool);

template <bool ADD> FewLoop few_loop(int np, int ns, bool rgbx)
{
#define ZBLUR_NP(P)                                                                               \
    case P:                                                                                       \
        if (rgbx)                                                                                 \
            return ns == 0 ? convolve8_few_rgbx_avx2<P, 0, ADD> : convolve8_few_rgbx_avx2<P, 1, ADD>; \
        return ns == 0 ? convolve8_few_avx2<P, 0, ADD> : convolve8_few_avx2<P, 1, ADD>;
    if (ns <= 1)
        switch (np) {
            ZBLUR_NP(0) ZBLUR_NP(1) ZBLUR_NP(2) ZBLUR_NP(3) ZBLUR_NP(4) ZBLUR_NP(5) ZBLUR_NP(6)
            ZBLUR_NP(7) ZBLUR_NP(8)
        default: break;
        }
#undef ZBLUR_NP
    return nullptr;
}

// Symmetric kernels of up to 17 taps (at most one tap without a mirror of
// its weight) through the loops above; false for other tap sets (wider
// kernels run faster through the pair loop).
bool convolve8_few(const uint8_t* const* src, const uint32_t* w, int ntaps, int n, uint32_t d,
                   bool round, const Magic& mg, uint8_t* out, const uint8_t* centre,
                   bool keep_alpha)
{
    TermPlan t;
    if (!plan_terms(src, w, ntaps, t))
        return false;
    const FewLoop loop = mg.c != 0 ? few_loop<true>(t.np, t.ns, keep_alpha)
                                   : few_loop<false>(t.np, t.ns, keep_alpha);
    if (loop == nullptr)
        return false;
    const int i = loop(t, n, mg, out, centre, keep_alpha);
    if (i < n) {
        const std::vector<const uint8_t*> ts = taps_from(src, ntaps, i);
        convolve8_scalar(ts.data(), w, ntaps, n - i, d, round, out + i, centre + i, keep_alpha);
    }
    return true;
}

__attribute__((target("avx2"))) void convolve8_masked_avx2(const uint8_t* const* src,
                                                           const uint32_t* w, int ntaps,
                                                           int npix, uint8_t* out,
                                                           const uint8_t* centre)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    // 2 (1 - 2^-20), rounded down: the divisors are exact floats (below
    // 2^24), so each lane gets at most 2 (1 - 2^-20) / d (1 + 2^-24).
    const __m256 two = _mm256_set1_ps(float(2.0 * (1.0 - 1.0 / 1048576.0)));
    const __m128i alpha_lane = _mm_set1_epi32(int32_t(0xFF000000u));
    int p = 0;
    for (; p + 4 <= npix; p += 4) {
        __m256i a0 = zero, a1 = zero;
        for (int k = 0; k < ntaps; ++k) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + 4 * p));
            __m256i wk = _mm256_set1_epi32(int32_t(w[k]));
            __m256i v0 = _mm256_cvtepu8_epi32(b);
            __m256i v1 = _mm256_cvtepu8_epi32(_mm_srli_si128(b, 8));
            // Weight 0 for pixels of alpha 0; the alpha lane counts the weight.
            __m256i w0 = _mm256_andnot_si256(
                _mm256_cmpeq_epi32(_mm256_shuffle_epi32(v0, 0xFF), zero), wk);
            __m256i w1 = _mm256_andnot_si256(
                _mm256_cmpeq_epi32(_mm256_shuffle_epi32(v1, 0xFF), zero), wk);
            a0 = _mm256_add_epi32(a0, _mm256_mullo_epi32(_mm256_blend_epi32(v0, one, 0x88), w0));
            a1 = _mm256_add_epi32(a1, _mm256_mullo_epi32(_mm256_blend_epi32(v1, one, 0x88), w1));
        }
        __m256i d0 = _mm256_max_epi32(_mm256_shuffle_epi32(a0, 0xFF), one);
        __m256i d1 = _mm256_max_epi32(_mm256_shuffle_epi32(a1, 0xFF), one);
        __m256 i0 = _mm256_div_ps(two, _mm256_cvtepi32_ps(d0));
        __m256 i1 = _mm256_div_ps(two, _mm256_cvtepi32_ps(d1));
        __m128i bytes = pack16_avx2(div_avx2(a0, d0, i0), div_avx2(a1, d1, i1));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 4 * p));
        // Centre pixels of alpha 0, and pixels without any weight (their
        // alpha lane holds total / max(total, 1) = 0), keep the centre.
        __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(c, alpha_lane), _mm_setzero_si128());
        __m128i unweighted = _mm_cmpeq_epi32(_mm_and_si128(bytes, alpha_lane), _mm_setzero_si128());
        bytes = _mm_blendv_epi8(bytes, c,
                                _mm_or_si128(_mm_or_si128(transparent, unweighted), alpha_lane));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * p), bytes);
    }
    if (p < npix) {
        const std::vector<const uint8_t*> ts = taps_from(src, ntaps, 4 * p);
        convolve8_masked_scalar(ts.data(), w, ntaps, npix - p, out + 4 * p, centre + 4 * p);
    }
}

bool cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

}  // namespace

void set_simd_enabled(bool on) { g_simd_enabled = on; }

bool inq_simd_active()
{
#ifdef ZBLUR_HAVE_AVX2_PATH
    return g_simd_enabled && cpu_has_avx2();
#else
    return false;
#endif
}

void convolve8(const uint8_t* const* src, const uint32_t* w, int ntaps, int n, uint32_t d,
               bool round, uint8_t* out, const uint8_t* centre, bool keep_alpha)
{
    if (n <= 0)
        return;
    if (d == 0) {
        std::memcpy(out, centre, size_t(n));
        return;
    }
#ifdef ZBLUR_HAVE_AVX2_PATH
    // The float estimate needs d below 2^30 (always so for 8-bit kernels).
    if (d < (1u << 30) && inq_simd_active()) {
        Magic mg;
        if (magic_for(w, ntaps, d, round ? d / 2 : 0u, mg)) {
            if (convolve8_few(src, w, ntaps, n, d, round, mg, out, centre, keep_alpha))
                return;
            const bool done =
                mg.c != 0
                    ? convolve8_pairs_avx2<2>(src, w, ntaps, n, d, round, out, centre, keep_alpha,
                                              false, &mg)
                    : convolve8_pairs_avx2<1>(src, w, ntaps, n, d, round, out, centre, keep_alpha,
                                              false, &mg);
            if (done)
                return;
        } else if (convolve8_pairs_avx2<0>(src, w, ntaps, n, d, round, out, centre, keep_alpha,
                                           false, nullptr)) {
            return;
        }
        convolve8_avx2(src, w, ntaps, n, d, round, out, centre, keep_alpha);
        return;
    }
#endif
    convolve8_scalar(src, w, ntaps, n, d, round, out, centre, keep_alpha);
}

ZBLUR_CLONES void premask8(const uint8_t* s, uint8_t* out, int npix)
{
    for (int p = 0; p < npix; ++p) {
        uint32_t u;
        std::memcpy(&u, s + 4 * p, 4);
        u = (u >> 24) != 0 ? ((u & 0x00FFFFFFu) | 0x01000000u) : 0u;
        std::memcpy(out + 4 * p, &u, 4);
    }
}

void convolve8_premasked(const uint8_t* const* src, const uint32_t* w, int ntaps, int npix,
                         uint8_t* out, const uint8_t* centre)
{
    if (npix <= 0)
        return;
#ifdef ZBLUR_HAVE_AVX2_PATH
    if (inq_simd_active() &&
        convolve8_pairs_avx2<0>(src, w, ntaps, 4 * npix, 1, false, out, centre, false, true,
                                   nullptr))
        return;
#endif
    convolve8_premasked_scalar(src, w, ntaps, npix, out, centre);
}

void convolve8_masked(const uint8_t* const* src, const uint32_t* w, int ntaps, int npix,
                      uint8_t* out, const uint8_t* centre)
{
    if (npix <= 0)
        return;
#ifdef ZBLUR_HAVE_AVX2_PATH
    if (inq_simd_active()) {
        convolve8_masked_avx2(src, w, ntaps, npix, out, centre);
        return;
    }
#endif
    convolve8_masked_scalar(src, w, ntaps, npix, out, centre);
}

}  // namespace zblur

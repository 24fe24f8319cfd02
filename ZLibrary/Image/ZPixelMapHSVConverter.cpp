#include "ZLibrary/Image/ZPixelMapHSVConverter.h"


#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

namespace {

const int s_table_bytes = 256 * 256 * 3;

std::mutex& table_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<unsigned char>& table_storage()
{
    static std::vector<unsigned char> t;
    return t;
}

// Published once the table is complete; readers never see a half-built one.
std::atomic<const unsigned char*> s_table{nullptr};

unsigned char unit_to_byte(double v)
{
    return static_cast<unsigned char>(std::trunc(v * 255.0 + 0.5));
}

// Caller holds the mutex.
void build_table_locked()
{
    if (s_table.load(std::memory_order_acquire))
        return;
    std::vector<unsigned char>& t = table_storage();
    // One byte beyond the last entry, so that a four-byte read of any
    // entry stays inside.
    t.assign(size_t(s_table_bytes) + 1, 0);
    for (int h = 0; h < 256; ++h) {
        double x = double(h) / 252.0 * 6.0;
        if (x >= 6.0)
            x -= 6.0;
        int i = int(std::floor(x));
        double f = x - i;
        for (int s = 0; s < 256; ++s) {
            double sat = double(s) / 255.0;
            double p = 1.0 - sat;
            double q = 1.0 - f * sat;
            double u = 1.0 - (1.0 - f) * sat;
            double r, g, b;
            switch (i) {
            case 0: r = 1; g = u; b = p; break;
            case 1: r = q; g = 1; b = p; break;
            case 2: r = p; g = 1; b = u; break;
            case 3: r = p; g = q; b = 1; break;
            case 4: r = u; g = p; b = 1; break;
            default: r = 1; g = p; b = q; break;
            }
            unsigned char* e = &t[size_t((h * 256 + s) * 3)];
            e[0] = unit_to_byte(r);
            e[1] = unit_to_byte(g);
            e[2] = unit_to_byte(b);
        }
    }
    s_table.store(t.data(), std::memory_order_release);
}

const unsigned char* table()
{
    const unsigned char* t = s_table.load(std::memory_order_acquire);
    if (!t) {
        ZPixelMapHSVConverter::ensure_cache();
        t = s_table.load(std::memory_order_acquire);
    }
    return t;
}

// Hue parts of (R, G, B) with d = M - m > 0: hue in sixths = base - num / d.
// Written as selections rather than branches: on photographs the smallest
// component changes from pixel to pixel unpredictably.
inline void hue_parts(int64_t r, int64_t g, int64_t b, int64_t m, int64_t& base, int64_t& num)
{
    const bool is_r = m == r;
    const bool is_g = !is_r && m == g;
    base = is_r ? 3 : (is_g ? 5 : 1);
    num = is_r ? g - b : (is_g ? b - r : r - g);
}

// The rectangle cut to both maps; false when nothing is left.
bool clip_region(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZIntRect& rect,
                 const ZIntVector2& at, ZIntRect& r, ZIntVector2& o)
{
    if (!src || !dst || src->inq_is_empty() || dst->inq_is_empty() || rect.inq_is_empty())
        return false;
    r = rect;
    o = at;
    if (!ZGeneralPixelMap::clip_copy_rect(src, dst, r, o))
        return false;
    return r.x1 > r.x0 && r.y1 > r.y0;
}

const int64_t s_one20 = int64_t(1) << 20;

// Division by a divisor of 1..255 through a multiplier, exact (truncating
// toward zero) for numerators below 2^28 in magnitude: with k = 36 and
// m = ceil(2^k / d), m d - 2^k < d <= 2^(k - 28). The 8-bit conversion
// divides only such numerators (at most 255 * 2^20), and 64-bit division is
// the slowest step of the loop.
struct Reciprocals
{
    uint64_t m[256];
    Reciprocals()
    {
        m[0] = 0;
        for (int d = 1; d < 256; ++d)
            m[d] = ((uint64_t(1) << 36) + uint64_t(d) - 1) / uint64_t(d);
    }
};

const Reciprocals s_recip;

inline int64_t div8(int64_t n, int64_t d)
{
    const uint64_t a = uint64_t(n < 0 ? -n : n);
    const int64_t q = int64_t((a * s_recip.m[d]) >> 36);
    return n < 0 ? -q : q;
}

}  // namespace

void ZPixelMapHSVConverter::ensure_cache()
{
    if (s_table.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(table_mutex());
    build_table_locked();
}

void ZPixelMapHSVConverter::ensure_cache_thread_safe()
{
    std::lock_guard<std::mutex> lock(table_mutex());
    build_table_locked();
}

const unsigned char* ZPixelMapHSVConverter::inq_cache_entry(int h, int s)
{
    const unsigned char* t = table();
    h = std::min(255, std::max(0, h));
    s = std::min(255, std::max(0, s));
    return t + (h * 256 + s) * 3;
}

// --- single colour -------------------------------------------------------------

void ZPixelMapHSVConverter::rgb_to_hsv(int a, int b, int c, int& h, int& s, int& v)
{
    const int r = c, g = b, bl = a;
    const int M = std::max(r, std::max(g, bl));
    const int m = std::min(r, std::min(g, bl));
    const int d = M - m;
    v = M;
    if (d == 0 || M <= 0) {
        h = 0;
        s = 0;
        return;
    }
    int64_t base, num;
    hue_parts(r, g, bl, m, base, num);
    h = int(42 * base - (num * 42) / d);
    s = int((int64_t(d) * 255) / M);
}

// --- older maps --------------------------------------------------------------

void ZPixelMapHSVConverter::rgb_to_hsv(ZPixelMap* map)
{
    if (!map || !map->inq_data())
        return;
    unsigned char* p = map->inq_data();
    const int64_t total = int64_t(map->inq_height()) * map->inq_bytes_per_row();
    const int64_t n = total / 4;
    for (int64_t i = 0; i < n; ++i, p += 4) {
        const double B = p[0] / 255.0, G = p[1] / 255.0, R = p[2] / 255.0;
        const double M = std::max(R, std::max(G, B));
        const double m = std::min(R, std::min(G, B));
        const double d = M - m;
        double hue = 0.0, sat = 0.0;
        if (d > 0.0) {
            if (m == R)
                hue = 3.0 - (G - B) / d;
            else if (m == G)
                hue = 5.0 - (B - R) / d;
            else
                hue = 1.0 - (R - G) / d;
            sat = d / M;
        }
        p[0] = static_cast<unsigned char>(std::trunc(hue * 42.0));
        p[1] = static_cast<unsigned char>(std::trunc(sat * 255.0));
        p[2] = static_cast<unsigned char>(std::trunc(M * 255.0));
    }
}

void ZPixelMapHSVConverter::hsv_to_rgb(ZPixelMap* map)
{
    if (!map || !map->inq_data())
        return;
    const unsigned char* t = table();
    unsigned char* p = map->inq_data();
    const int64_t total = int64_t(map->inq_height()) * map->inq_bytes_per_row();
    const int64_t n = total / 4;
    for (int64_t i = 0; i < n; ++i, p += 4) {
        const unsigned char* e = t + (p[0] * 256 + p[1]) * 3;
        const unsigned v = p[2];
        p[0] = static_cast<unsigned char>((e[2] * v) >> 8);
        p[1] = static_cast<unsigned char>((e[1] * v) >> 8);
        p[2] = static_cast<unsigned char>((e[0] * v) >> 8);
    }
}

// --- general maps ------------------------------------------------------------

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZHSV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZHSV_CLONES
#endif

namespace {

// --- error-diffusing conversion ------------------------------------------------
//
// Every quantity of the conversion fits 32 bits: hue entries are at most
// 252 * 2^20, saturation entries 2^20, errors below 2^20 and sums below
// 3 * 252 * 2^20 < 2^31, all non-negative, so int32_t gives the values of
// the 64-bit formulation.
//
// The quotients 2^20 |num| / d and 2^20 d / M (|num| <= d <= M <= 65535)
// are at most 2^20; the correctly rounded double quotient differs from the
// exact one by at most 2^20 * 2^-53 = 2^-33, less than the 1 / d >= 2^-16
// by which a quotient that is not an integer stays from the next integer,
// so truncating it gives the truncated quotient exactly (an integral
// quotient is exact as it is). A zero d or M only ever meets a divisor of
// 1, and its result is then replaced by 0.

// Step 1 of a row without the value: hue and saturation entries and M.
template <class T> inline void entries_t(const T* s, int32_t* hue, int32_t* sat, int32_t* val, int w)
{
    for (int i = 0; i < w; ++i) {
        const int32_t R = s[std::ptrdiff_t(i) * 4], G = s[std::ptrdiff_t(i) * 4 + 1],
                      B = s[std::ptrdiff_t(i) * 4 + 2];
        const int32_t M = std::max(R, std::max(G, B));
        const int32_t m = std::min(R, std::min(G, B));
        const int32_t d = M - m;
        // The tie rule of the hue formula: R first, then G.
        const bool is_r = m == R;
        const bool is_g = !is_r && m == G;
        const int32_t base = is_r ? 3 : (is_g ? 5 : 1);
        const int32_t num = is_r ? G - B : (is_g ? B - R : R - G);
        const int32_t an = num < 0 ? -num : num;
        const int32_t q = int32_t(double(an * 1048576.0) / double(std::max(d, 1)));
        const int32_t sq = int32_t(double(d * 1048576.0) / double(std::max(M, 1)));
        const int32_t h = (base * 1048576 - (num < 0 ? -q : q)) * 42;
        hue[i] = d == 0 ? 0 : h;
        sat[i] = d == 0 ? 0 : sq;
        val[i] = M;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZHSV_HAVE_AVX2_PATH 1

// floor(n / d) in each lane for n = k 2^20 with 0 <= k <= d <= 255: n and
// d are exact floats, the division rounds once (relative 2^-24) and the
// quotient is at most 2^20, so the float quotient is within 2^-4 of n / d
// and its truncation off by at most one; the remainder n - q d (exact in
// 32 bits, |n - q d| <= 2 d) puts it right.
__attribute__((target("avx2"))) inline __m256i div_small_avx2(__m256i n, __m256i d)
{
    __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
    // r < 0: one less; r >= d: one more (cmpgt gives -1 for true).
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, _mm256_set1_epi32(1))));
}

// Byte k of each of eight four-byte pixels.
__attribute__((target("avx2"))) inline __m256i byte_lane(__m256i px, int k)
{
    return _mm256_and_si256(_mm256_srli_epi32(px, 8 * k), _mm256_set1_epi32(0xFF));
}

// floor(k 2^20 / d) in each lane for 0 <= k <= d, 1 <= d <= 255.
struct SmallQuotient
{
    __attribute__((target("avx2"), always_inline)) __m256i operator()(__m256i k, __m256i d) const
    {
        return div_small_avx2(_mm256_slli_epi32(k, 20), d);
    }
};

// The same for d up to 65535, through the doubles of entries_t (whose
// truncated quotient is exact, see above), four lanes at a time.
struct WideQuotient
{
    __attribute__((target("avx2"), always_inline)) static __m128i half(__m128i k, __m128i d)
    {
        const __m256d n = _mm256_mul_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(1048576.0));
        return _mm256_cvttpd_epi32(_mm256_div_pd(n, _mm256_cvtepi32_pd(d)));
    }
    __attribute__((target("avx2"), always_inline)) __m256i operator()(__m256i k, __m256i d) const
    {
        return _mm256_set_m128i(half(_mm256_extracti128_si256(k, 1), _mm256_extracti128_si256(d, 1)),
                                half(_mm256_castsi256_si128(k), _mm256_castsi256_si128(d)));
    }
};

// entries_t of eight pixels from their components, stored at hue, sat and
// val; with Reorder through the lane order `order` (entry j from lane
// order[j]).
template <bool Reorder, class Quotient>
__attribute__((target("avx2"), always_inline)) inline void entry_lanes(__m256i R, __m256i G, __m256i B,
                                                                       const Quotient& quotient, __m256i order,
                                                                       int32_t* hue, int32_t* sat, int32_t* val)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i two = _mm256_set1_epi32(2), four = _mm256_set1_epi32(4);
    const __m256i M = _mm256_max_epi32(R, _mm256_max_epi32(G, B));
    const __m256i m = _mm256_min_epi32(R, _mm256_min_epi32(G, B));
    const __m256i d = _mm256_sub_epi32(M, m);
    const __m256i is_r = _mm256_cmpeq_epi32(m, R);
    const __m256i is_g = _mm256_andnot_si256(is_r, _mm256_cmpeq_epi32(m, G));
    const __m256i base =
        _mm256_add_epi32(one, _mm256_or_si256(_mm256_and_si256(is_r, two), _mm256_and_si256(is_g, four)));
    const __m256i num = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi32(R, G), _mm256_sub_epi32(B, R), is_g),
                                           _mm256_sub_epi32(G, B), is_r);
    const __m256i q = quotient(_mm256_abs_epi32(num), _mm256_max_epi32(d, one));
    const __m256i sq = quotient(d, _mm256_max_epi32(M, one));
    const __m256i h = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_slli_epi32(base, 20), _mm256_sign_epi32(q, num)),
                                         _mm256_set1_epi32(42));
    const __m256i grey = _mm256_cmpeq_epi32(d, _mm256_setzero_si256());
    __m256i out[3] = {_mm256_andnot_si256(grey, h), _mm256_andnot_si256(grey, sq), M};
    int32_t* to[3] = {hue, sat, val};
    for (int k = 0; k < 3; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[k]),
                            Reorder ? _mm256_permutevar8x32_epi32(out[k], order) : out[k]);
}

// entries_t for 8-bit pixels, 8 at a time; the same integers.
__attribute__((target("avx2"))) void entries8_avx2(const unsigned char* s, int32_t* hue,
                                                   int32_t* sat, int32_t* val, int w)
{
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        entry_lanes<false>(byte_lane(px, 0), byte_lane(px, 1), byte_lane(px, 2), SmallQuotient(),
                           _mm256_setzero_si256(), hue + i, sat + i, val + i);
    }
    if (i < w)
        entries_t(s + 4 * i, hue + i, sat + i, val + i, w - i);
}

// entries_t for 16-bit pixels, 8 at a time. Each half of the eight pixels
// holds them as 64-bit words; a component of pixel k of the first half and
// of pixel k of the second side by side in one 64-bit lane puts the lanes
// in the order 0, 4, 1, 5, 2, 6, 3, 7, which the stores undo.
__attribute__((target("avx2"))) void entries16_avx2(const uint16_t* s, int32_t* hue, int32_t* sat, int32_t* val,
                                                    int w)
{
    const __m256i mask = _mm256_set1_epi64x(0xFFFF);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 16));
        __m256i c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(a, 16 * k), mask),
                                   _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(b, 16 * k), mask), 32));
        entry_lanes<true>(c[0], c[1], c[2], WideQuotient(), order, hue + i, sat + i, val + i);
    }
    if (i < w)
        entries_t(s + 4 * i, hue + i, sat + i, val + i, w - i);
}

bool cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The processor-specific loop where the processor has it; the rest of a row
// (and other processors) through the plain one.
void entries8(const unsigned char* s, int32_t* hue, int32_t* sat, int32_t* val, int w)
{
#ifdef ZHSV_HAVE_AVX2_PATH
    if (cpu_has_avx2()) {
        entries8_avx2(s, hue, sat, val, w);
        return;
    }
#endif
    entries_t(s, hue, sat, val, w);
}

void entries16(const uint16_t* s, int32_t* hue, int32_t* sat, int32_t* val, int w)
{
#ifdef ZHSV_HAVE_AVX2_PATH
    if (cpu_has_avx2()) {
        entries16_avx2(s, hue, sat, val, w);
        return;
    }
#endif
    entries_t(s, hue, sat, val, w);
}

// Steps 3 and 4 over pixels x0 .. x1 - 1 of a row, resumable: the carries
// and the errors of the last two pixels of both passes live in `Diffusion`.
// Hue and saturation run side by side (neither reads the other). Only the
// carries chain from pixel to pixel; the next row's slots and the bytes
// follow from the sums, in a second loop without that chain.
struct Diffusion
{
    int32_t hcarry = 0, he1 = 0, he2 = 0;
    int32_t scarry = 0, se1 = 0, se2 = 0;
};

const int32_t s_one20_32 = int32_t(1) << 20;
const int32_t s_mask20 = s_one20_32 - 1;

inline int32_t spread(int32_t e, int32_t e1, int32_t e2)
{
    return ((3 * e) >> 4) + ((5 * e1) >> 4) + (e2 >> 4);
}

// The hue byte of a sum (less 252 from 252 * 2^20 on: the sign of
// 252 * 2^20 - 1 - sum) and the saturation byte (255 from 2^20 on, where
// sum >> 12 is 256 or more; 0 below 0), hue in the low byte.
inline int32_t codes(int32_t hs, int32_t ss)
{
    const int32_t hb = (hs >> 20) + (((252 * s_one20_32 - 1 - hs) >> 31) & -252);
    const int32_t sb = std::min(255, std::max(0, ss >> 12));
    return hb | (sb << 8);
}

// Slots and bytes of pixels 2 .. n - 1 of a run of sums (pixels 0 and 1
// are done by the caller, who knows the errors before the run).
ZHSV_CLONES void spread_run(const int32_t* hs, const int32_t* ss, int32_t* hnext, int32_t* snext,
                            uint16_t* code, int n)
{
    for (int i = 2; i < n; ++i) {
        hnext[i] = spread(hs[i] & s_mask20, hs[i - 1] & s_mask20, hs[i - 2] & s_mask20);
        snext[i] = spread(ss[i] & 0xFFF, ss[i - 1] & 0xFFF, ss[i - 2] & 0xFFF);
        code[i] = uint16_t(codes(hs[i], ss[i]));
    }
}

// The bytes of pixels x0 .. x1 - 1: hue and saturation from code, the value
// from val; an 8-bit value leaves the fourth byte as it was. On a
// little-endian processor each pixel is one 32-bit word (the fourth byte
// read and written back unchanged), which the compiler vectorises.
template <int VALUE>
inline void write_pixels(const uint16_t* code, const int32_t* val, unsigned char* drow, int x0,
                         int x1)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (int i = x0; i < x1; ++i) {
        unsigned char* dp = drow + std::ptrdiff_t(i) * 4;
        uint32_t px;
        if (VALUE == 2) {
            px = uint32_t(code[i]) | (uint32_t(uint16_t(val[i])) << 16);
        } else {
            uint32_t old;
            std::memcpy(&old, dp, 4);
            const uint32_t v = VALUE == 0 ? uint32_t(val[i]) : uint32_t(val[i]) >> 8;
            px = (old & 0xFF000000u) | uint32_t(code[i]) | ((v & 0xFFu) << 16);
        }
        std::memcpy(dp, &px, 4);
    }
#else
    for (int i = x0; i < x1; ++i) {
        unsigned char* dp = drow + std::ptrdiff_t(i) * 4;
        dp[0] = static_cast<unsigned char>(code[i]);
        dp[1] = static_cast<unsigned char>(code[i] >> 8);
        if (VALUE == 0) {
            dp[2] = static_cast<unsigned char>(val[i]);
        } else if (VALUE == 1) {
            dp[2] = static_cast<unsigned char>(val[i] >> 8);
        } else {
            const uint16_t v16 = static_cast<uint16_t>(val[i]);
            std::memcpy(dp + 2, &v16, 2);
        }
    }
#endif
}

// hue and sat hold the entries and receive the sums; code is room for the
// bytes of the row.
template <int VALUE>
void diffuse(int32_t* hue, int32_t* sat, const int32_t* val, const int32_t* hcur,
             int32_t* hnext, const int32_t* scur, int32_t* snext, uint16_t* code,
             unsigned char* drow, int x0, int x1, Diffusion& st)
{
    // The entry and the error from above are added first: only the carry
    // waits for the pixel before.
    int32_t hc = st.hcarry, sc = st.scarry;
    for (int i = x0; i < x1; ++i) {
        const int32_t ha = hue[i] + hcur[i + 1];
        const int32_t sa = sat[i] + scur[i + 1];
        const int32_t hs = hc + ha;
        hue[i] = hs;
        hc = (7 * (hs & s_mask20)) >> 4;
        const int32_t ss = sc + sa;
        sat[i] = ss;
        sc = (7 * (ss & 0xFFF)) >> 4;
    }
    st.hcarry = hc;
    st.scarry = sc;

    const int n = x1 - x0;
    int32_t h1 = st.he1, h2 = st.he2, s1 = st.se1, s2 = st.se2;
    for (int i = x0; i < x0 + std::min(n, 2); ++i) {
        const int32_t he = hue[i] & s_mask20, se = sat[i] & 0xFFF;
        hnext[i] = spread(he, h1, h2);
        snext[i] = spread(se, s1, s2);
        code[i] = uint16_t(codes(hue[i], sat[i]));
        h2 = h1;
        h1 = he;
        s2 = s1;
        s1 = se;
    }
    if (n > 2) {
        spread_run(hue + x0, sat + x0, hnext + x0, snext + x0, code + x0, n);
        h1 = hue[x1 - 1] & s_mask20;
        h2 = hue[x1 - 2] & s_mask20;
        s1 = sat[x1 - 1] & 0xFFF;
        s2 = sat[x1 - 2] & 0xFFF;
    }
    st.he1 = h1;
    st.he2 = h2;
    st.se1 = s1;
    st.se2 = s2;

    write_pixels<VALUE>(code, val, drow, x0, x1);
}

// The two next-row slots past the last pixel.
void finish_row(int32_t* hnext, int32_t* snext, int w, const Diffusion& st)
{
    hnext[w] = ((5 * st.he1) >> 4) + (st.he2 >> 4);
    hnext[w + 1] = st.he1 >> 4;
    snext[w] = ((5 * st.se1) >> 4) + (st.se2 >> 4);
    snext[w + 1] = st.se1 >> 4;
}

// One row's entries (step 1 without the value written) for pixels x0 .. x1 - 1.
template <int VALUE>
inline void row_entries(const unsigned char* srow, int32_t* hue, int32_t* sat, int32_t* val, int x0, int x1)
{
    if (VALUE == 0)
        entries8(srow + std::ptrdiff_t(x0) * 4, hue + x0, sat + x0, val + x0, x1 - x0);
    else
        entries16(reinterpret_cast<const uint16_t*>(srow) + std::ptrdiff_t(x0) * 4, hue + x0, sat + x0, val + x0,
                  x1 - x0);
}

// --- eight rows at once --------------------------------------------------------------
//
// The carries chain pixel to pixel within a row, and a row's errors from
// above need the row above two pixels ahead (its pixel x + 1). Eight rows
// run side by side in the eight lanes of a vector, lane k (row k of the
// group) k_lane_lag = 3 pixels behind lane k - 1: at step t lane k does
// pixel t - 3k. The errors lane k takes from above, those of pixels
// x + 1, x and x - 1 of lane k - 1, were made at steps t - 2, t - 3 and
// t - 4, and come over in registers one lane down; lane 0 reads the error
// row left by the group above. A lane outside its row (before pixel 0 or
// past the last) has its error masked to 0, as the rows' ends have none,
// so its carry starts at 0 and the lane below sees nothing beyond the row.
// Entries go in and sums come out through 8 x 8 transposes of eight
// pixels of each row. The codes, the bytes and the bottom row's errors for
// the next group then follow from the sums row by row. Every sum is the
// one the single row computes, so the bytes are the same.

// Entries of an error row past its w + 2 slots that lane 0 may read.
const int k_error_pad = 32;

#ifdef ZHSV_HAVE_AVX2_PATH

const int k_lanes = 8;
const int k_lane_lag = 3;
// Entries on either side of each lane's row: the transposes read and
// write up to 3 * 7 pixels before a row and 7 + 21 after it.
const int k_lane_pad = 32;

// Eight rows' entries and values, each with k_lane_pad entries on either
// side; the steps leave each pass's sums in place of its entries.
struct LaneRows
{
    explicit LaneRows(int w)
        : stride(size_t(w) + 2 * k_lane_pad), buf(3 * k_lanes * stride, 0), code(static_cast<size_t>(w))
    {
    }
    // a: 0 hue entries (then sums), 1 saturation entries (then sums), 2
    // values.
    int32_t* row(int a, int k) { return buf.data() + (size_t(a) * k_lanes + size_t(k)) * stride + k_lane_pad; }

    size_t stride;
    std::vector<int32_t> buf;
    std::vector<uint16_t> code;
};

__attribute__((target("avx2"), always_inline)) inline void transpose8(__m256i* r)
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// (3 a >> 4) + (5 b >> 4) + (c >> 4) in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i spread_lanes(__m256i a, __m256i b, __m256i c)
{
    const __m256i a3 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(a, 1), a), 4);
    const __m256i b5 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(b, 2), b), 4);
    return _mm256_add_epi32(_mm256_add_epi32(a3, b5), _mm256_srli_epi32(c, 4));
}

// One of the two passes of one step: the sums of the eight lanes from the
// carries, entries and errors from above (lane 0's from the error row),
// then the new carries and the masked errors moved one lane down.
struct LanePass
{
    __m256i carry, f1, f2, f3, f4;

    __attribute__((target("avx2"), always_inline)) __m256i step(__m256i entry, int32_t row_above, __m256i mask,
                                                               __m256i valid)
    {
        const __m256i down = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
        const __m256i above = _mm256_blend_epi32(spread_lanes(f2, f3, f4), _mm256_set1_epi32(row_above), 1);
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(carry, entry), above);
        const __m256i e = _mm256_and_si256(_mm256_and_si256(sum, mask), valid);
        carry = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(e, 3), e), 4);
        f4 = f3;
        f3 = f2;
        f2 = f1;
        f1 = _mm256_permutevar8x32_epi32(e, down);
        return sum;
    }
};

// The number of steps of a group of rows w wide: every lane through its
// row, in whole blocks of eight.
inline int lane_steps(int w)
{
    return (w + k_lane_lag * (k_lanes - 1) + 7) & ~7;
}

// Steps 3 and 4 of eight rows: hue and saturation sums of every pixel, in
// place of the rows' entries, from them and the error rows above the first.
__attribute__((target("avx2"))) void diffuse_lanes(LaneRows& lr, const int32_t* hcur,
                                                   const int32_t* scur, int w)
{
    const __m256i zero = _mm256_setzero_si256();
    LanePass hp{zero, zero, zero, zero, zero}, sp{zero, zero, zero, zero, zero};
    const __m256i lag = _mm256_setr_epi32(0, -3, -6, -9, -12, -15, -18, -21);
    const __m256i wv = _mm256_set1_epi32(w), before = _mm256_set1_epi32(-1);
    const __m256i hmask = _mm256_set1_epi32(s_mask20), smask = _mm256_set1_epi32(0xFFF);
    int32_t* he[k_lanes];
    int32_t* se[k_lanes];
    int32_t* hs[k_lanes];
    int32_t* ss[k_lanes];
    for (int k = 0; k < k_lanes; ++k) {
        he[k] = lr.row(0, k) - k_lane_lag * k;
        se[k] = lr.row(1, k) - k_lane_lag * k;
        hs[k] = lr.row(0, k) - k_lane_lag * k;
        ss[k] = lr.row(1, k) - k_lane_lag * k;
    }
    const int steps = lane_steps(w);
    for (int t = 0; t < steps; t += 8) {
        __m256i H[8], S[8];
        for (int k = 0; k < k_lanes; ++k) {
            H[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(he[k] + t));
            S[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(se[k] + t));
        }
        transpose8(H);
        transpose8(S);
        for (int s = 0; s < 8; ++s) {
            const __m256i p = _mm256_add_epi32(lag, _mm256_set1_epi32(t + s));
            const __m256i valid = _mm256_and_si256(_mm256_cmpgt_epi32(p, before), _mm256_cmpgt_epi32(wv, p));
            H[s] = hp.step(H[s], hcur[t + s + 1], hmask, valid);
            S[s] = sp.step(S[s], scur[t + s + 1], smask, valid);
        }
        transpose8(H);
        transpose8(S);
        for (int k = 0; k < k_lanes; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(hs[k] + t), H[k]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(ss[k] + t), S[k]);
        }
    }
}

// The bytes of row k of a group from its sums and values; for the bottom
// row (hnext given) also the next row's error slots.
template <int VALUE>
__attribute__((target("avx2"))) void finish_lane(LaneRows& lr, int k, int w, unsigned char* drow,
                                                 int32_t* hnext, int32_t* snext)
{
    const int32_t* hs = lr.row(0, k);
    const int32_t* ss = lr.row(1, k);
    uint16_t* code = lr.code.data();
    if (hnext) {
        // As diffuse does it, from errors 0 before the row.
        Diffusion st;
        for (int i = 0; i < std::min(w, 2); ++i) {
            const int32_t he = hs[i] & s_mask20, se = ss[i] & 0xFFF;
            hnext[i] = spread(he, st.he1, st.he2);
            snext[i] = spread(se, st.se1, st.se2);
            code[i] = uint16_t(codes(hs[i], ss[i]));
            st.he2 = st.he1;
            st.he1 = he;
            st.se2 = st.se1;
            st.se1 = se;
        }
        if (w > 2) {
            spread_run(hs, ss, hnext, snext, code, w);
            st.he1 = hs[w - 1] & s_mask20;
            st.he2 = hs[w - 2] & s_mask20;
            st.se1 = ss[w - 1] & 0xFFF;
            st.se2 = ss[w - 2] & 0xFFF;
        }
        finish_row(hnext, snext, w, st);
    } else {
        for (int i = 0; i < w; ++i)
            code[i] = uint16_t(codes(hs[i], ss[i]));
    }
    write_pixels<VALUE>(code, lr.row(2, k), drow, 0, w);
}

// Step 1 of eight rows from row j of the rectangle (without the values
// written) into lr.
template <int VALUE>
void group_entries(const ZGeneralPixelMap* src, const ZIntRect& r, int j, LaneRows& lr)
{
    const int w = r.x1 - r.x0;
    for (int k = 0; k < k_lanes; ++k)
        row_entries<VALUE>(src->inq_pixel(r.x0, r.y0 + j + k), lr.row(0, k), lr.row(1, k), lr.row(2, k), 0, w);
}

// Steps 2 to 5 of eight rows from row j of the rectangle, from their
// entries in lr.
template <int VALUE>
__attribute__((target("avx2"))) void convert_group(ZGeneralPixelMap* dst, const ZIntRect& r, const ZIntVector2& o,
                                                   int j, LaneRows& lr, const int32_t* hcur,
                                                   const int32_t* scur, int32_t* hnext, int32_t* snext)
{
    const int w = r.x1 - r.x0;
    diffuse_lanes(lr, hcur, scur, w);
    for (int k = 0; k < k_lanes; ++k) {
        const bool bottom = k == k_lanes - 1;
        finish_lane<VALUE>(lr, k, w, dst->inq_pixel(o.x, o.y + j + k), bottom ? hnext : nullptr,
                           bottom ? snext : nullptr);
    }
}

#endif

// Whether the converted rectangle's bytes in dst overlap the bytes read from
// src other than pixel for pixel in place. The rows must then run in order,
// each pixel read before the next is written, as the conversion is written:
// a later pixel may read what an earlier one wrote.
bool overlaps_elsewhere(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst,
                        const ZIntRect& r, const ZIntVector2& o)
{
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    auto span = [&](const ZGeneralPixelMap* m, int x, int y, uintptr_t& lo, uintptr_t& hi) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(m->inq_pixel(x, y));
        const uintptr_t b = reinterpret_cast<uintptr_t>(m->inq_pixel(x, y + h - 1));
        lo = std::min(a, b);
        hi = std::max(a, b) + uintptr_t(w) * uintptr_t(m->inq_bytes_per_pixel());
    };
    uintptr_t slo, shi, dlo, dhi;
    span(src, r.x0, r.y0, slo, shi);
    span(dst, o.x, o.y, dlo, dhi);
    if (shi <= dlo || dhi <= slo)
        return false;
    const bool same_place = src->inq_pixel(r.x0, r.y0) == dst->inq_pixel(o.x, o.y) &&
                            src->inq_bytes_per_row() == dst->inq_bytes_per_row() &&
                            src->inq_bytes_per_pixel() == dst->inq_bytes_per_pixel();
    return !same_place;
}

// The conversion pixel by pixel in order, for maps that overlap.
void convert_in_order(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZIntRect& r,
                      const ZIntVector2& o, bool src16, bool value16)
{
    const int w = r.x1 - r.x0;
    std::vector<int64_t> hue(static_cast<size_t>(w)), sat(static_cast<size_t>(w));
    std::vector<int64_t> herr_a(size_t(w) + 2, 0), herr_b(size_t(w) + 2, 0);
    std::vector<int64_t> serr_a(size_t(w) + 2, 0), serr_b(size_t(w) + 2, 0);
    int64_t* hcur = herr_a.data();
    int64_t* hnext = herr_b.data();
    int64_t* scur = serr_a.data();
    int64_t* snext = serr_b.data();

    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* srow = src->inq_pixel(r.x0, y);
        unsigned char* drow = dst->inq_pixel(o.x, o.y + (y - r.y0));

        // 1. value, and the exact hue and saturation in fixed point
        for (int i = 0; i < w; ++i) {
            int64_t R, G, B;
            if (src16) {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(srow) + std::ptrdiff_t(i) * 4;
                R = s[0];
                G = s[1];
                B = s[2];
            } else {
                const unsigned char* s = srow + std::ptrdiff_t(i) * 4;
                R = s[0];
                G = s[1];
                B = s[2];
            }
            const int64_t M = std::max(R, std::max(G, B));
            const int64_t m = std::min(R, std::min(G, B));
            const int64_t d = M - m;
            unsigned char* dp = drow + std::ptrdiff_t(i) * 4;
            if (!src16) {
                dp[2] = static_cast<unsigned char>(M);
            } else if (value16) {
                const uint16_t v16 = static_cast<uint16_t>(M);
                std::memcpy(dp + 2, &v16, 2);
            } else {
                dp[2] = static_cast<unsigned char>(M >> 8);
            }
            if (d == 0) {
                hue[size_t(i)] = 0;
                sat[size_t(i)] = 0;
            } else {
                int64_t base, num;
                hue_parts(R, G, B, m, base, num);
                if (src16) {
                    hue[size_t(i)] = (base * s_one20 - (num * s_one20) / d) * 42;
                    sat[size_t(i)] = (d * s_one20) / M;
                } else {
                    hue[size_t(i)] = (base * s_one20 - div8(num * s_one20, d)) * 42;
                    sat[size_t(i)] = div8(d * s_one20, M);
                }
            }
        }

        // 2.-4. Hue (20 fraction bits, wrapping at 252) and saturation (12
        // fraction bits, clamped to 255) with their errors carried 7/16 to
        // the right and 3/16, 5/16 and 1/16 to the next row below-left,
        // below and below-right. Every error is non-negative, so the
        // sixteenths are shifts. Slot s of a next row (pixel s - 1) collects
        // from pixels s, s - 1 and s - 2, and is written once, when pixel s
        // has been done; slot 0 and slot w + 1 are never read.
        {
            int64_t carry = 0, e1 = 0, e2 = 0;
            for (int i = 0; i < w; ++i) {
                const int64_t sum = carry + hue[size_t(i)] + hcur[i + 1];
                int64_t byte = sum >> 20;
                if (sum >= 252 * s_one20)
                    byte -= 252;
                drow[std::ptrdiff_t(i) * 4] = static_cast<unsigned char>(byte);
                const int64_t e = sum & (s_one20 - 1);
                carry = (7 * e) >> 4;
                hnext[i] = ((3 * e) >> 4) + ((5 * e1) >> 4) + (e2 >> 4);
                e2 = e1;
                e1 = e;
            }
            hnext[w] = ((5 * e1) >> 4) + (e2 >> 4);
            hnext[w + 1] = e1 >> 4;
        }
        {
            int64_t carry = 0, e1 = 0, e2 = 0;
            for (int i = 0; i < w; ++i) {
                const int64_t sum = carry + sat[size_t(i)] + scur[i + 1];
                int64_t byte;
                if (sum >= s_one20)
                    byte = 255;
                else if (sum < 0)
                    byte = 0;
                else
                    byte = sum >> 12;
                drow[std::ptrdiff_t(i) * 4 + 1] = static_cast<unsigned char>(byte);
                const int64_t e = sum & 0xFFF;
                carry = (7 * e) >> 4;
                snext[i] = ((3 * e) >> 4) + ((5 * e1) >> 4) + (e2 >> 4);
                e2 = e1;
                e1 = e;
            }
            snext[w] = ((5 * e1) >> 4) + (e2 >> 4);
            snext[w + 1] = e1 >> 4;
        }

        // 5. the next row's errors become current
        std::swap(hcur, hnext);
        std::swap(scur, snext);
    }
}

// The rows one after another on the calling thread, eight at a time where
// the processor has the vector lanes. Pixel x of a row needs the carry of
// pixel x - 1 and the errors of pixels x - 1 .. x + 1 of the row above, so
// the diffusion is one chain through the whole rectangle. With the same
// bytes, on 24 megapixels on a 15-core machine at a load of about 40,
// beside 67 - 80 ms on one thread:
// - rows, or groups of eight rows, as a wavefront (each a run behind the
//   one above, waiting on its progress counter): a thread the system held
//   up held up every row after it, 37 - 270 ms (medians 140 ms on 11
//   threads, 78 ms on 2) with sleeping waits, more with yielding ones,
//   seconds with spinning ones (column stripes before: 50 ms at a load of
//   13, 640 - 740 ms at 35);
// - the entries of the groups ahead made by three helpers in a ring of
//   buffers, the calling thread never waiting for them: 55 - 75 ms, as the
//   chain then reads every entry from another core's cache (its own steps
//   took 48 ms instead of 30);
// - the hue and the saturation chain (which never read each other) on two
//   threads, each making only its own entries, the team then putting the
//   hue bytes in: 62 - 80 ms, each chain alone taking 50 - 55 ms (one chain
//   waits on its carries, two side by side fill each other's waits).
template <int VALUE>
void convert_rows(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZIntRect& r,
                  const ZIntVector2& o)
{
    const int w = r.x1 - r.x0;
    const int rows = r.y1 - r.y0;
    // Error rows with room past their slots for the eight-row steps.
    const size_t ew = size_t(w) + 2 + k_error_pad;
    std::vector<int32_t> err(4 * ew, 0);
    int32_t* hcur = err.data();
    int32_t* hnext = hcur + ew;
    int32_t* scur = hnext + ew;
    int32_t* snext = scur + ew;
    int j = 0;
#ifdef ZHSV_HAVE_AVX2_PATH
    if (cpu_has_avx2() && rows >= k_lanes) {
        LaneRows lr(w);
        for (; j + k_lanes <= rows; j += k_lanes) {
            group_entries<VALUE>(src, r, j, lr);
            convert_group<VALUE>(dst, r, o, j, lr, hcur, scur, hnext, snext);
            std::swap(hcur, hnext);
            std::swap(scur, snext);
        }
    }
#endif
    std::vector<int32_t> rowv(3 * size_t(w));
    int32_t* hue = rowv.data();
    int32_t* sat = hue + w;
    int32_t* val = sat + w;
    std::vector<uint16_t> code(static_cast<size_t>(w));
    for (; j < rows; ++j) {
        row_entries<VALUE>(src->inq_pixel(r.x0, r.y0 + j), hue, sat, val, 0, w);
        Diffusion st;
        diffuse<VALUE>(hue, sat, val, hcur, hnext, scur, snext, code.data(),
                       dst->inq_pixel(o.x, o.y + j), 0, w, st);
        finish_row(hnext, snext, w, st);
        std::swap(hcur, hnext);
        std::swap(scur, snext);
    }
}

}  // namespace

void ZPixelMapHSVConverter::rgb_to_hsv(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZIntRect& rect, const ZIntVector2& at)
{
    if (!src || !dst)
        return;
    const zpixelformat_t sf = src->inq_pixelformat(), df = dst->inq_pixelformat();
    const bool src16 = sf == zpf_bgra16;
    if (!((sf == zpf_bgra8 && df == zpf_bgra8) ||
          (sf == zpf_bgra16 && (df == zpf_bgra8 || df == zpf_bgrx8))))
        return;
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const bool value16 = df == zpf_bgrx8;
    // Where the maps overlap other than pixel for pixel, a row may read what
    // the rows before it wrote: then the pixels go one after another.
    if (overlaps_elsewhere(src, dst, r, o)) {
        convert_in_order(src, dst, r, o, src16, value16);
        return;
    }
    if (!src16)
        convert_rows<0>(src, dst, r, o);
    else if (value16)
        convert_rows<2>(src, dst, r, o);
    else
        convert_rows<1>(src, dst, r, o);
}

void ZPixelMapHSVConverter::rgb_to_v(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                     const ZIntRect& rect, const ZIntVector2& at)
{
    if (!src || !dst)
        return;
    const zpixelformat_t sf = src->inq_pixelformat(), df = dst->inq_pixelformat();
    const bool eight = sf == zpf_bgra8 && df == zpf_y8;
    const bool sixteen = sf == zpf_bgra16 && df == zpf_y16;
    if (!eight && !sixteen) {
        ZProgramErrorOutput::do_warn("rgb_to_v: pixel format not supported",
                                     "ZPixelMapHSVConverter", 514);
        return;
    }
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const int w = r.x1 - r.x0;
    for (int y = r.y0; y < r.y1; ++y) {
        const int dy = o.y + (y - r.y0);
        if (eight) {
            const unsigned char* s = src->inq_pixel(r.x0, y);
            unsigned char* d = dst->inq_pixel(o.x, dy);
            for (int i = 0; i < w; ++i, s += 4)
                d[i] = std::max(s[0], std::max(s[1], s[2]));
        } else {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(src->inq_pixel(r.x0, y));
            uint16_t* d = reinterpret_cast<uint16_t*>(dst->inq_pixel(o.x, dy));
            for (int i = 0; i < w; ++i, s += 4)
                d[i] = std::max(s[0], std::max(s[1], s[2]));
        }
    }
}

namespace {

// One row of the way back (see hsv_to_rgb): w pixels from sp into dp.
void hsv_row_to_rgb(const unsigned char* sp, unsigned char* dp, int w, bool src8, bool dst16, int sbpp,
                    int dbpp, const unsigned char* t)
{
    for (int i = 0; i < w; ++i) {
        // the source pixel steps by four bytes in both HSV layouts
        const unsigned char* s = src8 ? sp + std::ptrdiff_t(i) * sbpp : sp + std::ptrdiff_t(i) * 4;
        const unsigned char* e = t + (s[0] * 256 + s[1]) * 3;
        if (src8) {
            const unsigned v = s[2];
            unsigned char* d = dp + std::ptrdiff_t(i) * 4;
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<unsigned char>((e[k] * v + 128) / 255);
            continue;
        }
        uint16_t v16;
        std::memcpy(&v16, s + 2, 2);
        const uint32_t v = v16;
        if (dst16) {
            uint16_t* d = reinterpret_cast<uint16_t*>(dp + std::ptrdiff_t(i) * dbpp);
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint16_t>((e[k] * v + 128) / 255);
        } else {
            unsigned char* d = dp + std::ptrdiff_t(i) * 4;
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<unsigned char>((e[k] * v + 32768) / 65535);
        }
    }
}

#ifdef ZHSV_HAVE_AVX2_PATH
// The 8-bit way back, eight pixels at a time: the table entries gathered
// as four-byte words (the table has a byte to spare after its last entry),
// (c v + 128) div 255 as (x 32897) >> 23, exact for x below 2^16; the
// fourth destination byte read and written back unchanged.
__attribute__((target("avx2"))) void hsv8_row_to_rgb_avx2(const unsigned char* sp, unsigned char* dp, int w,
                                                          const unsigned char* t)
{
    const __m256i round = _mm256_set1_epi32(128);
    const __m256i magic = _mm256_set1_epi32(32897), keep = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + 4 * i));
        const __m256i h = byte_lane(px, 0), s = byte_lane(px, 1), v = byte_lane(px, 2);
        const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(h, _mm256_set1_epi32(768)),
                                             _mm256_add_epi32(s, _mm256_slli_epi32(s, 1)));
        const __m256i e = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t), idx, 1);
        __m256i out = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + 4 * i)), keep);
        for (int k = 0; k < 3; ++k) {
            const __m256i c = byte_lane(e, k);
            const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(c, v), round);
            const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(x, magic), 23);
            out = _mm256_or_si256(out, _mm256_slli_epi32(q, 8 * k));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 4 * i), out);
    }
    if (i < w)
        hsv_row_to_rgb(sp + 4 * i, dp + 4 * i, w - i, true, false, 4, 4, t);
}
#endif

// Rows split over the thread team from this many pixels.
const int64_t s_team_pixels = int64_t(1) << 16;

}  // namespace

void ZPixelMapHSVConverter::hsv_to_rgb(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZIntRect& rect, const ZIntVector2& at)
{
    const unsigned char* t = table();
    if (!src || !dst)
        return;
    // Every layout here is read and written in whole four-byte pixels (or
    // 16-bit colour pixels); narrower maps would be overrun.
    if (src->inq_bytes_per_pixel() < 4 || dst->inq_bytes_per_pixel() < 4) {
        ZProgramErrorOutput::do_warn("hsv_to_rgb: pixel format not supported",
                                     "ZPixelMapHSVConverter", 560);
        return;
    }
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const int w = r.x1 - r.x0;
    const bool src8 = src->inq_pixelformat() == zpf_bgra8;
    const bool dst16 = dst->inq_pixelformat() == zpf_bgra16;
    const int sbpp = src->inq_bytes_per_pixel();
    const int dbpp = dst->inq_bytes_per_pixel();
    bool lanes = false;
#ifdef ZHSV_HAVE_AVX2_PATH
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    lanes = has_avx2 && src8 && sbpp == 4;
#endif
    auto row = [&](int y) {
        const unsigned char* sp = src->inq_pixel(r.x0, y);
        unsigned char* dp = dst->inq_pixel(o.x, o.y + (y - r.y0));
#ifdef ZHSV_HAVE_AVX2_PATH
        if (lanes) {
            hsv8_row_to_rgb_avx2(sp, dp, w, t);
            return;
        }
#endif
        hsv_row_to_rgb(sp, dp, w, src8, dst16, sbpp, dbpp, t);
    };
    // Rows depend on nothing but their own pixels: unless the maps overlap
    // other than pixel for pixel (then each row reads what the rows before
    // wrote), they are split over the team.
    const int64_t pixels = int64_t(w) * int64_t(r.y1 - r.y0);
    if (pixels >= s_team_pixels && !overlaps_elsewhere(src, dst, r, o)) {
#pragma omp parallel for schedule(static)
        for (int y = r.y0; y < r.y1; ++y)
            row(y);
        return;
    }
    for (int y = r.y0; y < r.y1; ++y)
        row(y);
}

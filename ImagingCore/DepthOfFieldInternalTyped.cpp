#include "ImagingCore/DepthOfFieldInternalTyped.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Values of r above this one weigh as this one in every kernel form: the
// first form saturates from r = 361, the fine part ends at 1019 and the
// coarse factor stops growing at 828.
const int k_r_cap = 1020;

// The weights of one neighbourhood as functions of r (0 .. k_r_cap).
struct WeightTables
{
    // First form: direct and diagonal neighbours.
    std::uint32_t first_direct[k_r_cap + 1];
    std::uint32_t first_diagonal[k_r_cap + 1];
    // Fine part of the later form, by squared distance 0, 1, 2, bare and
    // times the ramp min(r - 63, 1020 - r, 63) / 63; 0 outside 64 .. 1019.
    std::uint32_t fine[3][k_r_cap + 1];
    std::uint32_t fine_ramped[3][k_r_cap + 1];
    // ceil(2^20 / k) for k = 1 .. 64: w / k = (w m) >> 20 for every w < 1024.
    std::uint32_t reciprocal[65];
    // 1 / n for the total weights n = 1 .. k_max_total (0 for 0).
    static const int k_max_total = 6400;
    double inverse[k_max_total + 1];
    // ceil(2^34 / n): a / n = (a m) >> 34 for every a < 2^21 and n < 8192
    // (the error a (m n - 2^34) / (n 2^34) stays below 1 / n), which holds
    // all 8-bit sums (below 6400 * 255).
    std::uint64_t inverse_34[k_max_total + 1];

    WeightTables()
    {
        for (int r = 0; r <= k_r_cap; ++r) {
            const std::uint32_t r2 = static_cast<std::uint32_t>(r) * static_cast<std::uint32_t>(r);
            first_direct[r] = r == 0 ? 0u : 65025u / (65025u / r2 + 255u);
            first_diagonal[r] = r == 0 ? 0u : 65025u / (130050u / r2 + 255u);
            const bool in_fine = r >= 64 && r <= 1019;
            const std::uint32_t g = static_cast<std::uint32_t>(std::min({r - 63, 1020 - r, 63}));
            for (std::uint32_t dist2 = 0; dist2 < 3; ++dist2) {
                const std::uint32_t w = in_fine ? 65025u / (dist2 * 132651000u / r2 + 255u) : 0u;
                fine[dist2][r] = w;
                fine_ramped[dist2][r] = in_fine ? w * g / 63u : 0u;
            }
        }
        reciprocal[0] = 0;
        for (std::uint32_t k = 1; k <= 64; ++k)
            reciprocal[k] = ((1u << 20) + k - 1) / k;
        inverse[0] = 0.0;
        inverse_34[0] = 0;
        for (int n = 1; n <= k_max_total; ++n) {
            inverse[n] = 1.0 / double(n);
            inverse_34[n] = ((std::uint64_t(1) << 34) + std::uint64_t(n) - 1) / std::uint64_t(n);
        }
    }
};

const WeightTables& tables()
{
    static const WeightTables t;
    return t;
}

#if defined(__SSE2__)
// The coarse sums of a colour pixel without cut weights are multiplied and
// added in 16-bit pairs: per row of the previous result, the pixels at
// cx - 1 and cx paired channel by channel and the pixel at cx + 1 beside 0.
// The two fine pixels of one coarse column read the same lanes with other
// weights, so the lanes of the last column are kept (cx -1: none yet).
struct CoarseLanes
{
    int cx = -1;
    __m128i paired[3];
    __m128i alone[3];
};

// 8 bits: weights below 1024, samples below 256, every pair sum fits 32
// bits.
inline void load_coarse_bgra8(const unsigned char* const prev[3], int cx, CoarseLanes* l)
{
    const __m128i zero = _mm_setzero_si128();
    for (int dr = 0; dr < 3; ++dr) {
        const unsigned char* p = prev[dr] + static_cast<std::ptrdiff_t>(cx - 1) * 4;
        const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        int third_bytes;
        std::memcpy(&third_bytes, p + 8, 4);
        l->alone[dr] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(third_bytes), zero), zero);
        l->paired[dr] = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
    }
    l->cx = cx;
}

// 16 bits: each sample taken as the signed s - 32768, so that it fits one
// 16-bit lane; the sums then start from 32768 times the block's weight
// total (the signed lane sums stay within 9 * 1023 * 32768 < 2^29, the full
// sums below 4090 * 65535 < 2^31).
inline void load_coarse_bgra16(const unsigned short* const prev[3], int cx, CoarseLanes* l)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    for (int dr = 0; dr < 3; ++dr) {
        const unsigned short* p = prev[dr] + static_cast<std::ptrdiff_t>(cx - 1) * 4;
        const __m128i two = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bias);
        const __m128i third = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)), bias);
        l->paired[dr] = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        l->alone[dr] = _mm_unpacklo_epi16(third, zero);
    }
    l->cx = cx;
}

// The sums from start; weight_lanes holds the block's weights as
// CoarseTables lays them out.
inline void add_coarse_lanes(const CoarseLanes& l, const std::int16_t* weight_lanes, __m128i sum, std::uint32_t* acc)
{
    const __m128i* w = reinterpret_cast<const __m128i*>(weight_lanes);
    const __m128i s0 = _mm_add_epi32(_mm_madd_epi16(l.paired[0], _mm_loadu_si128(w)),
                                     _mm_madd_epi16(l.alone[0], _mm_loadu_si128(w + 1)));
    const __m128i s1 = _mm_add_epi32(_mm_madd_epi16(l.paired[1], _mm_loadu_si128(w + 2)),
                                     _mm_madd_epi16(l.alone[1], _mm_loadu_si128(w + 3)));
    const __m128i s2 = _mm_add_epi32(_mm_madd_epi16(l.paired[2], _mm_loadu_si128(w + 4)),
                                     _mm_madd_epi16(l.alone[2], _mm_loadu_si128(w + 5)));
    sum = _mm_add_epi32(_mm_add_epi32(sum, s0), _mm_add_epi32(s1, s2));
    std::uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
    acc[0] += lanes[0];
    acc[1] += lanes[1];
    acc[2] += lanes[2];
}

// The fine sums of an 8-bit colour pixel without cut weights, straight from
// the three rows: the centre, the four direct neighbours and the four
// diagonal ones added per channel in 16 bits (at most 4 * 255), then
// weighed in 16-bit pairs.
inline void add_fine_bgra8(const unsigned char* const rows[3], int x, const std::uint32_t w[3], std::uint32_t* acc)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i left_mid[3], right[3];
    for (int j = 0; j < 3; ++j) {
        const unsigned char* p = rows[j] + static_cast<std::ptrdiff_t>(x - 1) * 4;
        left_mid[j] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        int r;
        std::memcpy(&r, p + 8, 4);
        right[j] = _mm_unpacklo_epi8(_mm_cvtsi32_si128(r), zero);
    }
    // Low halves: the left pixels; high halves: the middle ones.
    const __m128i mid_row_mid = _mm_srli_si128(left_mid[1], 8);
    const __m128i vertical = _mm_add_epi16(left_mid[0], left_mid[2]);  // left | middle of rows 0 and 2
    const __m128i cross = _mm_add_epi16(_mm_add_epi16(left_mid[1], right[1]), _mm_srli_si128(vertical, 8));
    const __m128i diagonal = _mm_add_epi16(vertical, _mm_add_epi16(right[0], right[2]));
    const __m128i paired = _mm_unpacklo_epi16(mid_row_mid, cross);
    const __m128i alone = _mm_unpacklo_epi16(diagonal, zero);
    const short w0 = static_cast<short>(w[0]), w1 = static_cast<short>(w[1]), w2 = static_cast<short>(w[2]);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(paired, _mm_set_epi16(w1, w0, w1, w0, w1, w0, w1, w0)),
                                      _mm_madd_epi16(alone, _mm_set_epi16(0, w2, 0, w2, 0, w2, 0, w2)));
    std::uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
    acc[0] += lanes[0];
    acc[1] += lanes[1];
    acc[2] += lanes[2];
}
#endif

// Coarse weights: the 36 of the table, then the sums of its four blocks.
const int k_coarse_weights = DepthOfFieldInternal::s_no_upsample_weights + 4;

void add_block_sums(std::uint32_t* w)
{
    for (int b = 0; b < 4; ++b) {
        w[36 + b] = 0;
        for (int i = 0; i < 9; ++i)
            w[36 + b] += w[9 * b + i];
    }
}

// The coarse weights of the colour form for f = 0 .. 63: entry * f / 63.
struct CoarseTables
{
    std::uint32_t ramped[64][k_coarse_weights];
    // The same as 16-bit product lanes, per f, block and row offset: the
    // left and middle weights alternating, then the right one and 0
    // alternating (the pairs the colour sums multiply).
    std::int16_t lanes[64][4][3][16];

    explicit CoarseTables(const std::int32_t* upsample)
    {
        for (std::uint32_t f = 0; f < 64; ++f) {
            for (int i = 0; i < DepthOfFieldInternal::s_no_upsample_weights; ++i)
                ramped[f][i] = static_cast<std::uint32_t>(upsample[i]) * f / 63u;
            add_block_sums(ramped[f]);
            for (int b = 0; b < 4; ++b)
                for (int dr = 0; dr < 3; ++dr) {
                    const std::uint32_t* block = ramped[f] + 9 * b;
                    std::int16_t* l = lanes[f][b][dr];
                    for (int i = 0; i < 4; ++i) {
                        l[2 * i] = static_cast<std::int16_t>(block[dr]);
                        l[2 * i + 1] = static_cast<std::int16_t>(block[3 + dr]);
                        l[8 + 2 * i] = static_cast<std::int16_t>(block[6 + dr]);
                        l[8 + 2 * i + 1] = 0;
                    }
                }
        }
    }
};

// One pass over R at one level. C colour samples of S per pixel; Q the
// depth step, D the sample scale.
//
// Where no neighbour of a neighbourhood lies q or more below the centre's
// blur sample, no weight is cut and the sums take a shorter form: the fine
// neighbourhood from the column sums of the rows above and below, the
// coarse one without the per-neighbour checks. Both forms give the same
// integers.
template <class T, int C, int S>
struct Pass
{
    static constexpr std::uint32_t D = sizeof(T) == 1 ? 255u : 65535u;
    static constexpr std::uint32_t Q = sizeof(T) == 1 ? 4u : 1024u;
#if defined(__SSE2__)
    // The 8-bit colour fine sums read the rows themselves.
    static constexpr bool k_uses_vsum = !(sizeof(T) == 1 && C == 3 && S == 4);
#else
    static constexpr bool k_uses_vsum = true;
#endif

    const WeightTables& t = tables();

    // w cut for a neighbour dn below the centre's d.
    std::uint32_t attenuate(std::uint32_t w, std::uint32_t d, std::uint32_t dn) const
    {
        if (dn >= d)
            return w;
        const std::uint32_t k = (d - dn) / Q + 1u;
        return static_cast<std::uint32_t>((std::uint64_t(w) * t.reciprocal[k]) >> 20);
    }

    static std::int64_t r_of(std::int64_t level_strength, std::uint32_t d)
    {
        return level_strength * static_cast<std::int64_t>(d) / static_cast<std::int64_t>(D);
    }

    // Row state of the fine neighbourhoods: the rows (clamped), the blur
    // map's minimum over the three rows per column and the sum of the rows
    // above and below per sample (S per column).
    struct FineRow
    {
        const T* img[3];
        const T* blur[3];
        const T* vmin;
        const std::uint32_t* vsum;
        int width;
    };

    __attribute__((always_inline)) void add_fine(const FineRow& row, int x, std::uint32_t d, const std::uint32_t w[3],
                                                 std::uint32_t* acc, std::uint32_t* total) const
    {
        if (x >= 1 && x + 1 < row.width &&
            std::uint32_t(std::min({row.vmin[x - 1], row.vmin[x], row.vmin[x + 1]})) + Q > d) {
#if defined(__SSE2__)
            if constexpr (sizeof(T) == 1 && C == 3 && S == 4) {
                add_fine_bgra8(row.img, x, w, acc);
                *total += w[0] + 4u * w[1] + 4u * w[2];
                return;
            }
#endif
            const T* centre = row.img[1] + static_cast<std::ptrdiff_t>(x) * S;
            const std::uint32_t* v = row.vsum + static_cast<std::ptrdiff_t>(x) * S;
            for (int c = 0; c < C; ++c) {
                const std::uint32_t cross = std::uint32_t(centre[c - S]) + centre[c + S] + v[c];
                const std::uint32_t diagonal = v[c - S] + v[c + S];
                acc[c] += w[0] * centre[c] + w[1] * cross + w[2] * diagonal;
            }
            *total += w[0] + 4u * w[1] + 4u * w[2];
            return;
        }
        for (int j = 0; j < 3; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int xx = x + i;
                if (xx < 0 || xx >= row.width)
                    continue;
                std::uint32_t wt = w[(j != 1) + (i != 0)];
                if (j != 1 || i != 0)
                    wt = attenuate(wt, d, row.blur[j][xx]);
                if (wt == 0)
                    continue;
                const T* px = row.img[j] + static_cast<std::ptrdiff_t>(xx) * S;
                for (int c = 0; c < C; ++c)
                    acc[c] += wt * px[c];
                *total += wt;
            }
    }

    // The same for the coarse neighbourhood in the previous result.
    struct CoarseRow
    {
        const T* prev[3];
        const T* blur[3];
        const T* vmin;
        int width;
        int parity_y;
#if defined(__SSE2__)
        mutable CoarseLanes lanes;
#endif
    };

    __attribute__((always_inline)) void add_coarse(const CoarseRow& row, int x, std::uint32_t d,
                                                   const std::uint32_t* weights, const std::int16_t* lanes,
                                                   std::uint32_t* acc,
                                                   std::uint32_t* total) const
    {
        const int cx = std::min(x / 2, row.width - 1);
        const int block_index = 2 * (x & 1) + row.parity_y;
        const std::uint32_t* block = weights + 9 * block_index;
        if (cx >= 1 && cx + 1 < row.width &&
            std::uint32_t(std::min({row.vmin[cx - 1], row.vmin[cx], row.vmin[cx + 1]})) + Q > d) {
#if defined(__SSE2__)
            if constexpr (C == 3 && S == 4) {
                CoarseLanes& l = row.lanes;
                if constexpr (sizeof(T) == 1) {
                    if (l.cx != cx)
                        load_coarse_bgra8(row.prev, cx, &l);
                    add_coarse_lanes(l, lanes + 48 * block_index, _mm_setzero_si128(), acc);
                } else {
                    if (l.cx != cx)
                        load_coarse_bgra16(row.prev, cx, &l);
                    const int start = static_cast<int>(32768u * weights[36 + block_index]);
                    add_coarse_lanes(l, lanes + 48 * block_index, _mm_set1_epi32(start), acc);
                }
                *total += weights[36 + block_index];
                return;
            }
#endif
            for (int dc = -1; dc <= 1; ++dc) {
                const std::uint32_t* wc = block + 3 * (dc + 1);
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(cx + dc) * S;
                const T* p0 = row.prev[0] + at;
                const T* p1 = row.prev[1] + at;
                const T* p2 = row.prev[2] + at;
                for (int c = 0; c < C; ++c)
                    acc[c] += wc[0] * p0[c] + wc[1] * p1[c] + wc[2] * p2[c];
                *total += wc[0] + wc[1] + wc[2];
            }
            return;
        }
        for (int dc = -1; dc <= 1; ++dc) {
            const int xx = cx + dc;
            if (xx < 0 || xx >= row.width)
                continue;
            for (int dr = -1; dr <= 1; ++dr) {
                std::uint32_t wt = block[3 * (dc + 1) + (dr + 1)];
                if (dc != 0 || dr != 0)
                    wt = attenuate(wt, d, row.blur[dr + 1][xx]);
                if (wt == 0)
                    continue;
                const T* px = row.prev[dr + 1] + static_cast<std::ptrdiff_t>(xx) * S;
                for (int c = 0; c < C; ++c)
                    acc[c] += wt * px[c];
                *total += wt;
            }
        }
    }

    void run(const ZGeneralPixelMap& img, const ZGeneralPixelMap& blur, const ZGeneralPixelMap* prev,
             const ZGeneralPixelMap* prev_blur, ZGeneralPixelMap& out, int x0, int x1, int y0, int y1, int shift_x,
             int shift_y, std::int64_t level_strength, const std::int32_t* upsample) const
    {
        const int width = img.inq_width(), height = img.inq_height();
        const bool coarse = prev != nullptr;
        const int pw = coarse ? prev->inq_width() : 0, ph = coarse ? prev->inq_height() : 0;
        // Coarse weights by f (the colour form) or bare (the grey form).
        std::unique_ptr<CoarseTables> ramped;
        std::uint32_t bare[k_coarse_weights];
        for (int i = 0; i < DepthOfFieldInternal::s_no_upsample_weights; ++i)
            bare[i] = static_cast<std::uint32_t>(upsample[i]);
        add_block_sums(bare);
        if (coarse && C == 3)
            ramped.reset(new CoarseTables(upsample));
        std::vector<T> vmin(static_cast<size_t>(width));
        std::vector<std::uint32_t> vsum(k_uses_vsum ? static_cast<size_t>(width) * S : 0);
        std::vector<T> coarse_vmin(static_cast<size_t>(std::max(pw, 1)));
        // min(r, k_r_cap) by blur sample: every rule reads r only up to there.
        std::vector<std::uint16_t> r_capped(D + 1);
        for (std::uint32_t d = 0; d <= D; ++d)
            r_capped[d] = static_cast<std::uint16_t>(std::min<std::int64_t>(r_of(level_strength, d), k_r_cap));
        // The blur samples whose pixels read the fine neighbourhood lie in
        // [fine_lo, fine_hi]: a row whose samples all lie outside needs no
        // row state for it.
        std::uint32_t fine_lo = D + 1, fine_hi = 0;
        for (std::uint32_t d = 0; d <= D; ++d) {
            const int ri = r_capped[d];
            const bool uses = coarse ? ri >= 64 && ri <= 1019 : t.first_direct[ri] != 0 || t.first_diagonal[ri] != 0;
            if (uses) {
                fine_lo = std::min(fine_lo, d);
                fine_hi = d;
            }
        }
        // Columns whose sums a pixel of [x0, x1) may read.
        const int lo = std::max(x0 - 1, 0), hi = std::min(x1 + 1, width);
        const int clo = std::max(x0 / 2 - 1, 0), chi = std::min((x1 - 1) / 2 + 2, pw);

        for (int y = y0; y < y1; ++y) {
            const int rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, height - 1)};
            FineRow fine;
            for (int j = 0; j < 3; ++j) {
                fine.img[j] = img.inq_row_as<T>(rows[j]);
                fine.blur[j] = blur.inq_row_as<T>(rows[j]);
            }
            fine.width = width;
            T d_min = static_cast<T>(D), d_max = 0;
            for (int x = x0; x < x1; ++x) {
                d_min = std::min(d_min, fine.blur[1][x]);
                d_max = std::max(d_max, fine.blur[1][x]);
            }
            const bool row_uses_fine = d_max >= fine_lo && d_min <= fine_hi;
            if (row_uses_fine) {
                for (int x = lo; x < hi; ++x)
                    vmin[static_cast<size_t>(x)] = std::min({fine.blur[0][x], fine.blur[1][x], fine.blur[2][x]});
                if (k_uses_vsum) {
                    const T* a = fine.img[0];
                    const T* b = fine.img[2];
                    for (std::ptrdiff_t i = std::ptrdiff_t(lo) * S; i < std::ptrdiff_t(hi) * S; ++i)
                        vsum[static_cast<size_t>(i)] = std::uint32_t(a[i]) + b[i];
                }
            }
            fine.vmin = vmin.data();
            fine.vsum = vsum.data();

            CoarseRow crow{};
            if (coarse) {
                const int cy = std::min(y / 2, ph - 1);
                const int crows[3] = {std::max(cy - 1, 0), cy, std::min(cy + 1, ph - 1)};
                for (int j = 0; j < 3; ++j) {
                    crow.prev[j] = prev->inq_row_as<T>(crows[j]);
                    crow.blur[j] = prev_blur->inq_row_as<T>(crows[j]);
                }
                for (int cx = clo; cx < chi; ++cx)
                    coarse_vmin[static_cast<size_t>(cx)] =
                        std::min({crow.blur[0][cx], crow.blur[1][cx], crow.blur[2][cx]});
                crow.vmin = coarse_vmin.data();
                crow.width = pw;
                crow.parity_y = y & 1;
            }

            T* out_row = out.inq_row_as<T>(y + shift_y);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t d = fine.blur[1][x];
                const int ri = r_capped[d];
                std::uint32_t acc[C];
                for (int c = 0; c < C; ++c)
                    acc[c] = 0;
                std::uint32_t total = 0;
                if (!coarse) {
                    const std::uint32_t w[3] = {255u, t.first_direct[ri], t.first_diagonal[ri]};
                    if (w[1] != 0 || w[2] != 0)
                        add_fine(fine, x, d, w, acc, &total);
                } else {
                    if (ri >= 766) {
                        const int f = std::min(ri, 828) - 765;
                        if (C == 3)
                            add_coarse(crow, x, d, ramped->ramped[f], ramped->lanes[f][0][0], acc, &total);
                        else
                            add_coarse(crow, x, d, bare, nullptr, acc, &total);
                    }
                    if (ri >= 64 && ri <= 1019) {
                        const auto& fw = C == 3 ? t.fine_ramped : t.fine;
                        const std::uint32_t w[3] = {fw[0][ri], fw[1][ri], fw[2][ri]};
                        add_fine(fine, x, d, w, acc, &total);
                    }
                }
                T* o = out_row + static_cast<std::ptrdiff_t>(x + shift_x) * S;
                if (total == 0) {
                    const T* px = fine.img[1] + static_cast<std::ptrdiff_t>(x) * S;
                    for (int c = 0; c < C; ++c)
                        o[c] = px[c];
                } else if (sizeof(T) == 1) {
                    const std::uint64_t m = t.inverse_34[std::min<std::uint32_t>(total, WeightTables::k_max_total)];
                    for (int c = 0; c < C; ++c)
                        o[c] = static_cast<T>((acc[c] * m) >> 34);
                } else {
                    // The truncated quotients: sums stay below 2^32 and totals
                    // at most 4090 + 9 * 255 < 6400, so a quotient's fraction
                    // is 0 or at least 1 / 6400, far above the product's
                    // rounding.
                    const double inverse = t.inverse[std::min<std::uint32_t>(total, WeightTables::k_max_total)];
#if defined(__SSE2__)
                    if constexpr (C == 3) {
                        // The same products and sums two lanes at a time (the
                        // sums, below 6400 * 65535 < 2^31, convert as signed).
                        const __m128d inv = _mm_set1_pd(inverse);
                        const __m128d eps = _mm_set1_pd(1e-7);
                        const __m128i a = _mm_setr_epi32(static_cast<int>(acc[0]), static_cast<int>(acc[1]),
                                                         static_cast<int>(acc[2]), 0);
                        const __m128i q01 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), inv), eps));
                        const __m128i q2 = _mm_cvttpd_epi32(
                            _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(a, 8)), inv), eps));
                        o[0] = static_cast<T>(_mm_cvtsi128_si32(q01));
                        o[1] = static_cast<T>(_mm_cvtsi128_si32(_mm_srli_si128(q01, 4)));
                        o[2] = static_cast<T>(_mm_cvtsi128_si32(q2));
                        continue;
                    }
#endif
                    for (int c = 0; c < C; ++c)
                        o[c] = static_cast<T>(static_cast<std::uint32_t>(double(acc[c]) * inverse + 1e-7));
                }
            }
        }
    }
};

bool same_size(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    return a->inq_width() == b->inq_width() && a->inq_height() == b->inq_height();
}

}  // namespace

template <class T>
DepthOfFieldInternalTyped<T>::DepthOfFieldInternalTyped(int channel_count)
    : DepthOfFieldInternal(channel_count, static_cast<int>(sizeof(T)))
{
}

template <class T>
void DepthOfFieldInternalTyped<T>::apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs,
                                         ZIntVector2& offset, ZIntVector2&, int)
{
    if (channel_count != 1 && channel_count != 3)
        return;
    if (!inputs || !rects || !outputs)
        return;
    const int bytes = static_cast<int>(sizeof(T));
    const zpixelformat_t format = channel_count == 3 ? ZGeneralPixelMap::rgba_pixelformat(bytes)
                                                     : ZGeneralPixelMap::y_pixelformat(bytes);
    const zpixelformat_t blur_format = ZGeneralPixelMap::y_pixelformat(bytes);
    ZGeneralPixelMap* img = inputs[0];
    ZGeneralPixelMap* blur = inputs[1];
    ZGeneralPixelMap* out = outputs[0];
    auto fits = [&](const ZGeneralPixelMap* m, zpixelformat_t f) {
        return m && !m->inq_is_empty() && m->inq_pixelformat() == f;
    };
    if (!fits(img, format) || !fits(blur, blur_format) || !same_size(img, blur) || !fits(out, format)) {
        VWarn("DepthOfFieldInternalTyped::apply -- image, blur map or output of the wrong format or size\n");
        return;
    }
    ZGeneralPixelMap* prev = nullptr;
    ZGeneralPixelMap* prev_blur = nullptr;
    if (use_coarse_level) {
        prev = inputs[2];
        prev_blur = inputs[3];
        if (!fits(prev, format) || !fits(prev_blur, blur_format) || !same_size(prev, prev_blur)) {
            VWarn("DepthOfFieldInternalTyped::apply -- previous result or its blur map of the wrong format\n");
            return;
        }
    }
    // R inside the image and where the output holds it.
    const ZIntRect& r = rects[0];
    if (r.inq_is_empty())
        return;
    const int shift_x = offset.x - r.x0, shift_y = offset.y - r.y0;
    const int x0 = std::max({r.x0, 0, -shift_x});
    const int x1 = std::min({r.x1, img->inq_width(), out->inq_width() - shift_x});
    const int y0 = std::max({r.y0, 0, -shift_y});
    const int y1 = std::min({r.y1, img->inq_height(), out->inq_height() - shift_y});
    if (x0 >= x1 || y0 >= y1)
        return;
    std::unique_ptr<ZGeneralPixelMap> prev_copy;
    if (prev && prev == out) {
        prev_copy.reset(new ZGeneralPixelMap(*prev));
        prev = prev_copy.get();
    }
    if (channel_count == 3)
        Pass<T, 3, 4>().run(*img, *blur, prev, prev_blur, *out, x0, x1, y0, y1, shift_x, shift_y, level_strength,
                            upsample_weights);
    else
        Pass<T, 1, 1>().run(*img, *blur, prev, prev_blur, *out, x0, x1, y0, y1, shift_x, shift_y, level_strength,
                            upsample_weights);
}

template class DepthOfFieldInternalTyped<unsigned char>;
template class DepthOfFieldInternalTyped<unsigned short>;

/*
 * Keeps a pyramid of reduced copies of a picture, in which a pixel is the mean of a block of
 * source pixels. Level 0 is the source itself; deeper maps are allocated and filled on request,
 * from the nearest valid shallower level. A validity flag per level decides whether a request has
 * to build it, and a partial update recomputes the area under a changed rectangle in the maps that
 * exist. The computing step picks a template by pixel format, with dedicated code for halvings and
 * for grey, and splits larger areas by rows over OpenMP threads.
 */
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Rectangles of more than 64 rows are reduced on OpenMP threads, each thread
// taking at least 64 rows and 131072 output pixels: the rectangles of an
// update after a brush stroke are done before threads would have started.
const int k_parallel_rows = 65;

// Threads for rows output rows of items units of work in all, at least 64
// rows and 131072 units each.
int reduce_threads(int64_t rows, int64_t items)
{
    if (rows < k_parallel_rows)
        return 1;
    // The smallest of three bounds wins. 1000 rows of 1000 units give 15 by rows and 1000000 /
    // 131072 = 7 by work, so 7 threads where 8 are on offer. A second thread needs 128 rows and
    // 262144 units.
    const int64_t n = std::min<int64_t>({int64_t(omp_get_max_threads()), rows / 64, items / 131072});
    return int(std::max<int64_t>(1, n));
}

int reduce_threads(const ZIntRect& rect)
{
    const int64_t rows = rect.y1 - rect.y0;
    return reduce_threads(rows, rows * int64_t(rect.x1 - rect.x0));
}

// Runs do_row(y) for y_begin <= y < y_end, the rows split over a team when
// threads is above 1, else on the calling thread.
template <class RowFn>
void for_rows(int y_begin, int y_end, int threads, const RowFn& do_row)
{
    // do_row runs for different rows at once, so it may write to its own output row but to nothing
    // shared. An exception must not leave it, as OpenMP cannot carry one out of the parallel
    // region.
    if (threads > 1) {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int y = y_begin; y < y_end; ++y)
            do_row(y);
    } else {
        for (int y = y_begin; y < y_end; ++y)
            do_row(y);
    }
}

// ---------------------------------------------------------------------------
// Per-format sample rules. add() accumulates one source pixel into acc[],
// store() writes the mean of count accumulated pixels.
// ---------------------------------------------------------------------------

// Integer samples: the mean rounded up, (sum + count - 1) / count.
template <class T, int C> struct IntRule
{
    // 32 bits suffice: even 64 x 64 samples of 65535 add up to 268431360.
    typedef uint32_t Acc;
    enum { channels = C };
    // Through memcpy: the rows of a wrapped level 0 need not be aligned.
    static void add(Acc* acc, const unsigned char* px)
    {
        T p[C];
        std::memcpy(p, px, sizeof p);
        for (int c = 0; c < C; ++c)
            acc[c] += p[c];
    }
    static void store(unsigned char* out, const Acc* acc, uint32_t count)
    {
        T o[C];
        // A sum of 10 over 4 pixels gives (10 + 3) / 4 = 3. The rounded-up mean cannot exceed the
        // largest sample, so the cast back to T loses nothing. A block with no source pixels gives
        // 0.
        for (int c = 0; c < C; ++c)
            o[c] = count ? T((acc[c] + count - 1) / count) : T(0);
        std::memcpy(out, o, sizeof o);
    }
};

// Floating samples: the plain mean.
template <class T, int C> struct FloatRule
{
    typedef double Acc;
    enum { channels = C };
    static void add(Acc* acc, const unsigned char* px)
    {
        T v[C];
        std::memcpy(v, px, sizeof v);
        for (int c = 0; c < C; ++c)
            acc[c] += double(v[c]);
    }
    static void store(unsigned char* out, const Acc* acc, uint32_t count)
    {
        T v[C];
        for (int c = 0; c < C; ++c)
            v[c] = count ? T(acc[c] / double(count)) : T(0);
        std::memcpy(out, v, sizeof v);
    }
};

// Packed colour words: the three fields widened to 8 bits, averaged as
// integers (rounded up) and packed again.
struct Rgb16Rule
{
    typedef uint32_t Acc;
    enum { channels = 3 };
    static void add(Acc* acc, const unsigned char* px)
    {
        uint16_t w;
        std::memcpy(&w, px, 2);
        acc[0] += zrgb16_red(w);
        acc[1] += zrgb16_green(w);
        acc[2] += zrgb16_blue(w);
    }
    static void store(unsigned char* out, const Acc* acc, uint32_t count)
    {
        unsigned m[3];
        for (int c = 0; c < 3; ++c)
            m[c] = count ? unsigned((acc[c] + count - 1) / count) : 0u;
        uint16_t w = zrgb16_pack(m[0], m[1], m[2]);
        std::memcpy(out, &w, 2);
    }
};

// Block geometry of one reduction: output pixel (x, y) reads the columns
// [x * bx, (x + 1) * bx) and rows [y * by, (y + 1) * by) of the source, cut
// to the source, every step-th one from the block's first.
struct Blocks
{
    int bx, by;
    int step_x, step_y;
};

// Gathers the sampled row pointers of an output row once, then walks the blocks along it. Samples
// are added column by column, from top to bottom; with floating formats that order affects the
// result, and reduce_half repeats it. The divisor is the number of pixels really read, so blocks
// cut off at the edges still give a true mean.
template <class Rule>
void reduce_rect(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& rect,
                 const Blocks& b)
{
    typedef typename Rule::Acc Acc;
    const int C = Rule::channels;
    const int sbpp = src.bytes_per_pixel;
    const int dbpp = dst.bytes_per_pixel;
    const int sw = src.width;
    const int sh = src.height;
    const int y_begin = rect.y0;
    const int y_end = rect.y1;
    const int x_begin = rect.x0;
    const int x_end = rect.x1;
    if (y_end <= y_begin || x_end <= x_begin)
        return;

    auto do_row = [&](int y) {
        // Sampled source rows of this output row, at most the sample limit.
        const unsigned char* rows[64];
        int nrows = 0;
        // 64-bit products, because a block side can reach 2^30 and y = 2 would already overflow an
        // int.
        const long long r0 = (long long)y * b.by;
        const long long r1 = std::min<long long>(r0 + b.by, sh);
        for (long long r = r0; r < r1 && nrows < 64; r += b.step_y)
            rows[nrows++] = src.inq_row(int(r));
        unsigned char* out = dst.inq_row(y) + (std::ptrdiff_t)x_begin * dbpp;
        for (int x = x_begin; x < x_end; ++x, out += dbpp) {
            const long long c0 = (long long)x * b.bx;
            const long long c1 = std::min<long long>(c0 + b.bx, sw);
            Acc acc[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (long long c = c0; c < c1; c += b.step_x) {
                const std::ptrdiff_t off = std::ptrdiff_t(c) * sbpp;
                for (int i = 0; i < nrows; ++i)
                    Rule::add(acc, rows[i] + off);
                count += uint32_t(nrows);
            }
            (void)C;
            Rule::store(out, acc, count);
        }
    };

    for_rows(y_begin, y_end, reduce_threads(rect), do_row);
}

// Dedicated form of the single-channel integer formats: the sampled rows of
// an output row are added column by column first (one pass along each row),
// then every output pixel adds the sums of its block's sampled columns. The
// same rounded-up means as reduce_rect with IntRule<T, 1>. Threads here
// take at least 64 rows and 131072 samples read.
template <class T>
void reduce_rect_grey(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& rect, const Blocks& b)
{
    const int sw = src.width;
    const int sh = src.height;
    if (rect.y1 <= rect.y0 || rect.x1 <= rect.x0)
        return;
    // The source columns of the rectangle's blocks.
    const long long c_begin = std::min<long long>((long long)rect.x0 * b.bx, sw);
    const long long c_end = std::min<long long>((long long)rect.x1 * b.bx, sw);
    const std::size_t columns = std::size_t(c_end - c_begin);
    // Samples read per output pixel, rounded up: a side of 32 with a step of 4 gives 8, so 64
    // samples a pixel. Work therefore grows with the block, and threads start at smaller outputs
    // than in reduce_rect.
    const int64_t rows_read = std::min(64, (b.by + b.step_y - 1) / b.step_y);
    const int64_t columns_read = (b.bx + b.step_x - 1) / b.step_x;
    const int64_t rows = rect.y1 - rect.y0;
    const int threads = reduce_threads(rows, rows * int64_t(rect.x1 - rect.x0) * rows_read * columns_read);

    auto do_rows = [&](std::vector<uint32_t>& sums, int y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const long long r0 = (long long)y * b.by;
        const long long r1 = std::min<long long>(r0 + b.by, sh);
        uint32_t nrows = 0;
        for (long long r = r0; r < r1 && nrows < 64; r += b.step_y, ++nrows) {
            // Through memcpy: the rows of a wrapped level 0 need not be aligned.
            const unsigned char* row = src.inq_row(int(r)) + std::ptrdiff_t(c_begin) * std::ptrdiff_t(sizeof(T));
            uint32_t* const out = sums.data();
            // Columns that the step skips are summed as well, which keeps this a plain pass over
            // adjacent samples; their sums are not picked up below.
            for (std::size_t c = 0; c < columns; ++c) {
                T v;
                std::memcpy(&v, row + c * sizeof(T), sizeof(T));
                out[c] += v;
            }
        }
        unsigned char* out = dst.inq_row(y) + std::ptrdiff_t(rect.x0) * std::ptrdiff_t(sizeof(T));
        for (int x = rect.x0; x < rect.x1; ++x, out += sizeof(T)) {
            const long long c0 = (long long)x * b.bx;
            const long long c1 = std::min<long long>(c0 + b.bx, sw);
            uint32_t acc = 0, count = 0;
            for (long long c = c0; c < c1; c += b.step_x, count += nrows)
                acc += sums[std::size_t(c - c_begin)];
            const T o = count ? T((acc + count - 1) / count) : T(0);
            std::memcpy(out, &o, sizeof o);
        }
    };

    if (threads > 1) {
#pragma omp parallel num_threads(threads)
        {
            // Declared inside the parallel region, so each thread has its own buffer and allocates
            // it once for its whole share of rows.
            std::vector<uint32_t> sums(columns);
#pragma omp for schedule(static)
            for (int y = rect.y0; y < rect.y1; ++y)
                do_rows(sums, y);
        }
    } else {
        std::vector<uint32_t> sums(columns);
        for (int y = rect.y0; y < rect.y1; ++y)
            do_rows(sums, y);
    }
}

// Dedicated form of the commonest case, a halving of 8-bit colour (block
// 2 x 2, every pixel sampled): the same rounded-up means, fewer branches.
void reduce_half_bgra8(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& rect)
{
    const int sw = src.width;
    const int sh = src.height;
    auto do_row = [&](int y) {
        const int r0 = 2 * y;
        // The last row of an odd height has no partner. b then repeats a, which keeps the pointer
        // within the map, and the one-row branches do not add it.
        const bool two_rows = r0 + 1 < sh;
        const uint8_t* a = src.inq_row(r0);
        const uint8_t* b = two_rows ? src.inq_row(r0 + 1) : a;
        uint8_t* out = dst.inq_row(y) + std::ptrdiff_t(rect.x0) * 4;
        int x = rect.x0;
#if defined(__SSE2__)
        if (two_rows) {
            // Four output pixels from two rows of eight: 16-bit sums of each
            // 2 x 2 block, + 3, >> 2.
            const __m128i z = _mm_setzero_si128();
            const __m128i three = _mm_set1_epi16(3);
            // A step reads 32 bytes, 8 source pixels, from both rows. Stopping at sw / 2 whole
            // blocks keeps that inside the row; an odd last column is left to the loop below.
            const int x_vec_end = std::min(rect.x1, sw / 2);  // whole blocks
            for (; x + 4 <= x_vec_end; x += 4, out += 16) {
                const uint8_t* pa = a + std::ptrdiff_t(x) * 8;
                const uint8_t* pb = b + std::ptrdiff_t(x) * 8;
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16));
                const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16));
                // Vertical sums of pixels 0-1, 2-3, 4-5, 6-7 (two pixels each).
                const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, z), _mm_unpacklo_epi8(b0, z));
                const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, z), _mm_unpackhi_epi8(b0, z));
                const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, z), _mm_unpacklo_epi8(b1, z));
                const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, z), _mm_unpackhi_epi8(b1, z));
                // Horizontal: the two pixels of each sum.
                const __m128i t0 = _mm_add_epi16(s0, _mm_srli_si128(s0, 8));
                const __m128i t1 = _mm_add_epi16(s1, _mm_srli_si128(s1, 8));
                const __m128i t2 = _mm_add_epi16(s2, _mm_srli_si128(s2, 8));
                const __m128i t3 = _mm_add_epi16(s3, _mm_srli_si128(s3, 8));
                // The shift by 8 bytes added the right pixel to the left one, so the sums sit in
                // the low halves, which unpacklo_epi64 joins. Samples 10, 11, 12 and 14 give 47 +
                // 3 = 50, and 50 >> 2 = 12 for a mean of 11.75. Four times 255 gives 1023 >> 2 =
                // 255, so nothing overflows or saturates.
                const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(t0, t1), three), 2);
                const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(t2, t3), three), 2);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
            }
        }
#endif
        // Finishes what the vector loop left, which is the entire row without SSE2 or a second
        // source row. The rounding term is one less than the count: + 3 for four pixels, + 1 for
        // two, none for one.
        for (; x < rect.x1; ++x, out += 4) {
            const int c0 = 2 * x;
            const bool two_cols = c0 + 1 < sw;
            const uint8_t* pa = a + std::ptrdiff_t(c0) * 4;
            const uint8_t* pb = b + std::ptrdiff_t(c0) * 4;
            if (two_rows && two_cols) {
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((unsigned(pa[c]) + pa[c + 4] + pb[c] + pb[c + 4] + 3u) >> 2);
            } else if (two_rows) {
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((unsigned(pa[c]) + pb[c] + 1u) >> 1);
            } else if (two_cols) {
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((unsigned(pa[c]) + pa[c + 4] + 1u) >> 1);
            } else {
                for (int c = 0; c < 4; ++c)
                    out[c] = pa[c];
            }
        }
    };
    for_rows(rect.y0, rect.y1, reduce_threads(rect), do_row);
}

// Halvings (block 2 x 2, every pixel sampled) in every format: the same
// sums in the same order and the same rounding as reduce_rect with the
// format's rule, the common count of a whole block a constant. The integer
// formats of one and four samples reduce their whole blocks with SSE2 first.
#if defined(__SSE2__)
// 16 grey bytes from two rows of 32: 16-bit sums of each pair of columns.
inline void half_vec_y8(const uint8_t* pa, const uint8_t* pb, uint8_t* out)
{
    const __m128i lo_mask = _mm_set1_epi16(0x00FF);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16));
    // A 16-bit lane holds two neighbouring columns: the mask keeps the left byte and the shift
    // brings down the right one, so adding them sums the pair without a shuffle.
    const __m128i s0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a0, lo_mask), _mm_srli_epi16(a0, 8)),
                                     _mm_add_epi16(_mm_and_si128(b0, lo_mask), _mm_srli_epi16(b0, 8)));
    const __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a1, lo_mask), _mm_srli_epi16(a1, 8)),
                                     _mm_add_epi16(_mm_and_si128(b1, lo_mask), _mm_srli_epi16(b1, 8)));
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(s0, three), 2);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(s1, three), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}

// Eight 32-bit means of at most 65535 packed to 16 bits (SSE2 packs signed).
inline __m128i pack_u16(__m128i lo, __m128i hi)
{
    // _mm_packs_epi32 saturates to the signed range, so the values are moved down by 32768 first,
    // and flipping the top bit moves them back. 65535 becomes 0x7FFF, then 0xFFFF; 0 becomes
    // 0x8000, then 0.
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(int16_t(-32768));
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias16);
}

// Eight grey 16-bit samples from two rows of sixteen: 32-bit sums.
inline void half_vec_y16(const uint8_t* pa, const uint8_t* pb, uint8_t* out)
{
    const __m128i lo_mask = _mm_set1_epi32(0xFFFF);
    const __m128i three = _mm_set1_epi32(3);
    __m128i m[2];
    for (int k = 0; k < 2; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16 * k));
        const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, lo_mask), _mm_srli_epi32(a, 16)),
                                        _mm_add_epi32(_mm_and_si128(b, lo_mask), _mm_srli_epi32(b, 16)));
        m[k] = _mm_srli_epi32(_mm_add_epi32(s, three), 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pack_u16(m[0], m[1]));
}

// Two pixels of four 16-bit samples from two rows of four pixels.
inline void half_vec_bgra16(const uint8_t* pa, const uint8_t* pb, uint8_t* out)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi32(3);
    __m128i m[2];
    for (int k = 0; k < 2; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16 * k));
        // One round gives one output pixel: the 16 bytes are two source pixels, the left one in
        // the low half and the right one in the high half, widened to 32 bits because four samples
        // can reach 262140.
        const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(a, z), _mm_unpackhi_epi16(a, z)),
                                        _mm_add_epi32(_mm_unpacklo_epi16(b, z), _mm_unpackhi_epi16(b, z)));
        m[k] = _mm_srli_epi32(_mm_add_epi32(s, three), 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pack_u16(m[0], m[1]));
}
#endif

// Output pixels each SSE2 step of the format gives (0: none).
template <class Rule> struct HalfVector
{
    // Rules without a specialisation stay at 0 and go through the scalar loops. run still has to
    // exist, because reduce_half names it whatever the rule.
    enum { pixels = 0 };
    static void run(const uint8_t*, const uint8_t*, uint8_t*) {}
};
#if defined(__SSE2__)
template <> struct HalfVector<IntRule<uint8_t, 1>>
{
    enum { pixels = 16 };
    static void run(const uint8_t* a, const uint8_t* b, uint8_t* o) { half_vec_y8(a, b, o); }
};
template <> struct HalfVector<IntRule<uint16_t, 1>>
{
    enum { pixels = 8 };
    static void run(const uint8_t* a, const uint8_t* b, uint8_t* o) { half_vec_y16(a, b, o); }
};
template <> struct HalfVector<IntRule<uint16_t, 4>>
{
    enum { pixels = 2 };
    static void run(const uint8_t* a, const uint8_t* b, uint8_t* o) { half_vec_bgra16(a, b, o); }
};
#endif

// Walks an output row in up to three parts: vector steps, whole 2 x 2 blocks through the rule,
// then the column left over by an odd width. A last row without a partner skips the vector part
// and averages pairs.
template <class Rule>
void reduce_half(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZIntRect& rect)
{
    typedef typename Rule::Acc Acc;
    const int sw = src.width;
    const int sh = src.height;
    const std::ptrdiff_t sbpp = src.bytes_per_pixel;
    const std::ptrdiff_t dbpp = dst.bytes_per_pixel;
    if (rect.y1 <= rect.y0 || rect.x1 <= rect.x0)
        return;
    auto do_row = [&](int y) {
        const int r0 = 2 * y;
        const bool two_rows = r0 + 1 < sh;
        const uint8_t* a = src.inq_row(r0);
        const uint8_t* b = two_rows ? src.inq_row(r0 + 1) : a;
        uint8_t* out = dst.inq_row(y) + std::ptrdiff_t(rect.x0) * dbpp;
        int x = rect.x0;
        const int x_whole = std::min(rect.x1, sw / 2);  // blocks of two columns
        if (two_rows) {
            const int vp = HalfVector<Rule>::pixels;
            // With 0 pixels a step the loop would never advance, so the test keeps it out.
            if (vp > 0)
                for (; x + vp <= x_whole; x += vp, out += vp * dbpp)
                    HalfVector<Rule>::run(a + 2 * sbpp * x, b + 2 * sbpp * x, out);
            for (; x < x_whole; ++x, out += dbpp) {
                const uint8_t* pa = a + 2 * sbpp * x;
                const uint8_t* pb = b + 2 * sbpp * x;
                Acc acc[4] = {0, 0, 0, 0};
                // Left column first, upper pixel before lower: the order of reduce_rect, so that
                // floating sums come out the same.
                Rule::add(acc, pa);
                Rule::add(acc, pb);
                Rule::add(acc, pa + sbpp);
                Rule::add(acc, pb + sbpp);
                Rule::store(out, acc, 4u);
            }
        } else {
            for (; x < x_whole; ++x, out += dbpp) {
                const uint8_t* pa = a + 2 * sbpp * x;
                Acc acc[4] = {0, 0, 0, 0};
                Rule::add(acc, pa);
                Rule::add(acc, pa + sbpp);
                Rule::store(out, acc, 2u);
            }
        }
        // The last column of an odd width.
        for (; x < rect.x1; ++x, out += dbpp) {
            const uint8_t* pa = a + 2 * sbpp * x;
            Acc acc[4] = {0, 0, 0, 0};
            Rule::add(acc, pa);
            if (two_rows)
                Rule::add(acc, b + 2 * sbpp * x);
            Rule::store(out, acc, two_rows ? 2u : 1u);
        }
    };
    for_rows(rect.y0, rect.y1, reduce_threads(rect), do_row);
}

// Agrees with the repeated (n + 1) / 2 in init, so map sizes match the level count: 5 gives 3, 2,
// 1 either way.
int level_extent(int size0, int level)
{
    // ceil(size0 / 2^level) for size0 >= 0.
    if (level <= 0)
        return size0;
    if (level >= 31)
        return size0 > 0 ? 1 : 0;
    return int((static_cast<long long>(size0) + (1LL << level) - 1) >> level);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

ZMipMap::ZMipMap(const ZGeneralPixelMap* source, bool build_levels, bool allocate_only)
    : m_build_levels(build_levels), m_allocate_only(allocate_only), m_no_levels(0),
      m_levels(nullptr), m_valid(nullptr), m_sample_limit(8), m_appended_level(-1)
{
    // The source is borrowed and the destructor leaves level 0 alone, so the caller must keep it
    // alive as long as this object.
    init(source);
}

ZMipMap::ZMipMap(std::shared_ptr<const ZGeneralPixelMap> source, bool build_levels,
                 bool allocate_only)
    : m_build_levels(build_levels), m_allocate_only(allocate_only), m_no_levels(0),
      m_levels(nullptr), m_valid(nullptr), m_sample_limit(8), m_source_owner(std::move(source)),
      m_appended_level(-1)
{
    init(m_source_owner.get());
}

ZMipMap::ZMipMap(const ZPixelMap* source, bool build_levels, bool allocate_only)
    : m_build_levels(build_levels), m_allocate_only(allocate_only), m_no_levels(0),
      m_levels(nullptr), m_valid(nullptr), m_sample_limit(8), m_appended_level(-1)
{
    // The wrapper only reads through the older map's rows.
    m_source_owner = std::make_shared<const ZGeneralPixelMap>(const_cast<ZPixelMap*>(source));
    init(m_source_owner.get());
}

// Counts the levels but allocates no reduced map. Halving stops once either side is 1: 1000 x 10
// goes through 500 x 5, 250 x 3 and 125 x 2 to 63 x 1, five levels with the source. A null source
// leaves one level, null but marked valid, so later calls find nothing to build.
void ZMipMap::init(const ZGeneralPixelMap* source)
{
    int n = 1;
    if (m_build_levels && source && source->width >= 2 && source->height >= 2) {
        int w = source->width;
        int h = source->height;
        while (w >= 2 && h >= 2) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            ++n;
        }
    }
    m_no_levels = n;
    m_levels = new ZGeneralPixelMap*[n];
    m_valid = new bool[n];
    for (int i = 0; i < n; ++i) {
        m_levels[i] = nullptr;
        m_valid[i] = false;
    }
    m_levels[0] = const_cast<ZGeneralPixelMap*>(source);
    m_valid[0] = true;
}

ZMipMap::~ZMipMap()
{
    for (int i = 1; i < m_no_levels; ++i)
        delete m_levels[i];
    delete[] m_levels;
    delete[] m_valid;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

int ZMipMap::inq_width() const { return m_levels[0] ? m_levels[0]->width : 0; }

int ZMipMap::inq_height() const { return m_levels[0] ? m_levels[0]->height : 0; }

ZIntRect ZMipMap::inq_irect() const
{
    return ZIntRect(ZIntVector2(0, 0), inq_width(), inq_height());
}

bool ZMipMap::inq_level_valid(int level) const
{
    return level >= 0 && level < m_no_levels && m_valid[level];
}

bool ZMipMap::inq_level_created(int level) const
{
    return level >= 0 && level < m_no_levels && m_levels[level] != nullptr;
}

const ZGeneralPixelMap* ZMipMap::inq_pixmap(int level) { return inq_pixmap_non_const(level); }

// Clamps the level into range and builds it if its flag is clear. That changes m_levels and
// m_valid without a lock, so threads sharing the pyramid have to order such calls themselves.
ZGeneralPixelMap* ZMipMap::inq_pixmap_non_const(int level)
{
    level = std::max(0, std::min(level, m_no_levels - 1));
    if (!m_valid[level])
        update_image(level);
    return m_levels[level];
}

int ZMipMap::inq_mip_for_width(int width) const
{
    const int w0 = inq_width();
    int best = 0;
    // Goes deeper while w0 >> i still reaches the wanted width: w0 = 1000 and width = 200 pass 500
    // and 250 and stop at 125, giving level 2, while a width of 600 gives level 0. The bound of 31
    // keeps the shift within an int.
    for (int i = 1; i < m_no_levels && i < 31; ++i) {
        if ((w0 >> i) >= width)
            best = i;
        else
            break;
    }
    return best;
}

const ZGeneralPixelMap* ZMipMap::find_mip_for_width(int width)
{
    return inq_pixmap(inq_mip_for_width(width));
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

int ZMipMap::inq_build_source(int level) const
{
    // The nearest valid level means the fewest pixels to read. As means are rounded up at each
    // stage, the route can show: four 2 x 2 blocks with sums 1, 1, 1 and 5 give 1, 1, 1, 2 and
    // then 2 through a level between, but 8 / 16, rounded up to 1, directly.
    for (int i = level - 1; i > 0; --i)
        if (m_valid[i])
            return i;
    return 0;
}

void ZMipMap::create_map(int level)
{
    // An existing map is kept, so after invalidate the pixels are recomputed in place and pointers
    // handed out earlier stay good.
    if (m_levels[level])
        return;
    const ZGeneralPixelMap* l0 = m_levels[0];
    int w = 1;
    int h = 1;
    if (level != m_appended_level) {
        w = level_extent(l0->width, level);
        h = level_extent(l0->height, level);
    }
    // A failed allocation leaves the pyramid as it was.
    std::unique_ptr<ZGeneralPixelMap> map(new ZGeneralPixelMap(w, h, l0->pixelformat));
    m_levels[level] = map.release();
}

void ZMipMap::update_image(int level)
{
    // A null source has one level, so it never gets past this test and create_map can rely on
    // level 0.
    if (level <= 0 || level >= m_no_levels)
        return;
    create_map(level);
    if (!m_allocate_only) {
        const ZGeneralPixelMap* m = m_levels[level];
        make_image(level, inq_build_source(level), ZIntRect(ZIntVector2(0, 0), m->width, m->height));
    }
    // Set last, so an exception leaves the level to be built again. In allocate-only mode the flag
    // says merely that the map exists, and deeper levels computed later read whatever it then
    // holds.
    m_valid[level] = true;
}

// Computes rect, given in pixels of the target level, from a strictly shallower level, without
// touching m_valid. The pyramid's maps share one pixel format, so the source's format picks the
// template for both.
void ZMipMap::make_image(int level, int source_level, ZIntRect rect)
{
    if (level <= 0 || level >= m_no_levels || source_level < 0 || source_level >= level)
        return;
    const ZGeneralPixelMap* src = m_levels[source_level];
    ZGeneralPixelMap* dst = m_levels[level];
    if (!src || !dst || rect.inq_is_empty())
        return;

    Blocks b;
    if (level == m_appended_level) {
        b.bx = std::max(1, src->width);
        b.by = std::max(1, src->height);
    } else {
        const int d = level - source_level;
        // The side doubles with each level crossed: from level 1 to level 4 it is 2^3 = 8. The cap
        // keeps it within an int.
        b.bx = b.by = d >= 30 ? (1 << 30) : (1 << d);
    }
    // Rounded up so that no more than m_sample_limit columns and rows are read. With the
    // constructors' limit of 8, a side of 8 gives step 1, and a side of 32 gives 39 / 8 = 4,
    // columns 0, 4 and so on to 28.
    b.step_x = std::max(1, (b.bx + m_sample_limit - 1) / m_sample_limit);
    b.step_y = std::max(1, (b.by + m_sample_limit - 1) / m_sample_limit);

    if (b.bx == 2 && b.by == 2) {
        switch (src->pixelformat) {
        case zpf_y8:
            reduce_half<IntRule<uint8_t, 1>>(*src, *dst, rect);
            break;
        case zpf_y16:
            reduce_half<IntRule<uint16_t, 1>>(*src, *dst, rect);
            break;
        case zpf_bgra8:
        case zpf_bgrx8:
            reduce_half_bgra8(*src, *dst, rect);
            break;
        case zpf_bgra16:
            reduce_half<IntRule<uint16_t, 4>>(*src, *dst, rect);
            break;
        case zpf_rgb16:
            reduce_half<Rgb16Rule>(*src, *dst, rect);
            break;
        case zpf_yf:
            reduce_half<FloatRule<float, 1>>(*src, *dst, rect);
            break;
        case zpf_yd:
            reduce_half<FloatRule<double, 1>>(*src, *dst, rect);
            break;
        case zpf_bgraf:
            reduce_half<FloatRule<float, 4>>(*src, *dst, rect);
            break;
        case zpf_bgrad:
            reduce_half<FloatRule<double, 4>>(*src, *dst, rect);
            break;
        default:
            break;
        }
        return;
    }

    switch (src->pixelformat) {
    case zpf_y8:
        reduce_rect_grey<uint8_t>(*src, *dst, rect, b);
        break;
    case zpf_y16:
        reduce_rect_grey<uint16_t>(*src, *dst, rect, b);
        break;
    case zpf_bgra8:
    case zpf_bgrx8:
        reduce_rect<IntRule<uint8_t, 4>>(*src, *dst, rect, b);
        break;
    case zpf_bgra16:
        reduce_rect<IntRule<uint16_t, 4>>(*src, *dst, rect, b);
        break;
    case zpf_rgb16:
        reduce_rect<Rgb16Rule>(*src, *dst, rect, b);
        break;
    case zpf_yf:
        reduce_rect<FloatRule<float, 1>>(*src, *dst, rect, b);
        break;
    case zpf_yd:
        reduce_rect<FloatRule<double, 1>>(*src, *dst, rect, b);
        break;
    case zpf_bgraf:
        reduce_rect<FloatRule<float, 4>>(*src, *dst, rect, b);
        break;
    case zpf_bgrad:
        reduce_rect<FloatRule<double, 4>>(*src, *dst, rect, b);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Changing levels
// ---------------------------------------------------------------------------

void ZMipMap::invalidate()
{
    // Level 0 is the source and stays valid. The maps are kept and filled again on the next
    // request.
    for (int i = 1; i < m_no_levels; ++i)
        m_valid[i] = false;
}

// Recomputes the part of each created level that depends on the changed rectangle, given in pixels
// of level 0. Levels go from shallow to deep because one may read from the one before, which must
// be current by then. The flags stay as they were, and m_allocate_only is not consulted, so pixels
// are computed in that mode too.
void ZMipMap::update(const ZIntRect& changed)
{
    if (changed.inq_is_null())
        return;
    for (int i = 1; i < m_no_levels; ++i) {
        ZGeneralPixelMap* m = m_levels[i];
        if (!m)
            continue;
        ZIntRect r;
        if (i == m_appended_level) {
            // The mean of the whole picture depends on every pixel.
            if (changed.x1 <= changed.x0 || changed.y1 <= changed.y0)
                continue;
            ZIntRect in_l0 = changed.get_intersection(inq_irect());
            if (in_l0.inq_is_empty())
                continue;
            r = ZIntRect(ZIntVector2(0, 0), 1, 1);
        } else {
            r = changed;
            r.empty_flag = false;
            // The rectangle has to cover each pixel whose block touches the change: columns 5 to 8
            // fall into pixels 2, 3 and 4 of level 1 and into 1 and 2 of level 2.
            r.scale_down_by_power_of_two_roundout(i, ZIntRect(ZIntVector2(0, 0), m->width, m->height));
            if (r.x1 <= r.x0 || r.y1 <= r.y0)
                continue;
        }
        make_image(i, inq_build_source(i), r);
    }
}

// Computes the pixels even in allocate-only mode, by clearing the flag for the call and restoring
// it on both ways out. A level that is already valid is computed again, since update_image does
// not look at its flag.
void ZMipMap::create_level(int level)
{
    if (level <= 0 || level >= m_no_levels)
        return;
    const bool saved = m_allocate_only;
    m_allocate_only = false;
    try {
        update_image(level);
    } catch (...) {
        m_allocate_only = saved;
        throw;
    }
    m_allocate_only = saved;
}

void ZMipMap::ensure_all_levels()
{
    // In ascending order a level can be halved from the one just built.
    for (int i = 1; i < m_no_levels; ++i)
        create_level(i);
}

// Adds a final 1 x 1 level when halving ended earlier, as with 1000 x 10, which stops at 63 x 1. A
// second call finds that level and returns.
void ZMipMap::ensure_one_by_one_level()
{
    if (!m_build_levels || !m_levels[0])
        return;
    const int last = m_no_levels - 1;
    if (!m_valid[last])
        update_image(last);
    const ZGeneralPixelMap* lm = m_levels[last];
    if (lm->width == 1 && lm->height == 1)
        return;

    const int n = m_no_levels + 1;
    // What can fail is allocated before the members change, so an exception leaves the old arrays
    // in use. The level maps move over by pointer and stay where they are.
    std::unique_ptr<ZGeneralPixelMap*[]> levels(new ZGeneralPixelMap*[n]);
    std::unique_ptr<bool[]> valid(new bool[n]);
    for (int i = 0; i < m_no_levels; ++i) {
        levels[i] = m_levels[i];
        valid[i] = m_valid[i];
    }
    std::unique_ptr<ZGeneralPixelMap> one(new ZGeneralPixelMap(1, 1, m_levels[0]->pixelformat));
    levels[n - 1] = one.release();
    valid[n - 1] = true;
    delete[] m_levels;
    delete[] m_valid;
    m_levels = levels.release();
    m_valid = valid.release();
    m_no_levels = n;
    // make_image recognises the level by this index, so it has to be set before the pixels are
    // computed; otherwise the block would be a power of two instead of the whole source. For 63 x
    // 1 the step is 70 / 8 = 8, and columns 0 to 56 give eight samples.
    m_appended_level = n - 1;
    if (!m_allocate_only)
        make_image(n - 1, inq_build_source(n - 1), ZIntRect(ZIntVector2(0, 0), 1, 1));
}

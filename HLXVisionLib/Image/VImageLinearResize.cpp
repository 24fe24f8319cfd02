/*
 * Resizes byte planes with fixed-point bilinear arithmetic from tables built once. The constructor
 * works out source offsets, weights and shuffle masks, and the resizing methods then only read
 * them, so threads can share one object. run cuts the output into bands of rows and hands each to
 * run_rows, which asks filter_row for the horizontally filtered source rows it lacks and blends
 * two of them into each output row; an exact halving averages squares directly instead. AVX2
 * routines do the bulk of a row where they may be used, and plain loops finish from the column
 * where they stopped, with the same arithmetic.
 */
#include "HLXVisionLib/Image/VImageLinearResize.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// The AVX2 functions carry their own target attribute, so the rest of the program can be built for
// processors without AVX2. They must therefore be called only after vector_code() has said yes.
#define KY_LINEAR_RESIZE_AVX2 1
#endif

namespace HLXVisionLib {

namespace {

// One is 2048, or 2 to the 11th, in both passes, so a result carries 22 extra bits. The shifts by
// 4, 16 and 2 along the way remove exactly these; a change of scale must change the shifts too.
const int coef_scale = 2048;

// OpenCV's float-to-short conversion of a weight: nearest, ties to even
// (the default rounding mode), saturated.
int16_t weight(float v)
{
    // lrintf follows the current rounding mode, so 0.5 gives 0 and 1.5 gives 2 under the default.
    // Adding a half and truncating would differ on such ties.
    const long r = std::lrintf(v);
    return static_cast<int16_t>(std::min<long>(SHRT_MAX, std::max<long>(SHRT_MIN, r)));
}

// Maps a row position outside the picture to the nearest edge row: with 10 rows, -1 gives 0 and 10
// gives 9. Needs rows > 0.
int clamp_row(int y, int rows)
{
    return y >= 0 ? (y < rows ? y : rows - 1) : 0;
}

// The column pass of one output element.
inline unsigned char blend(int16_t s0, int16_t s1, int b0, int b1)
{
    // Each product is shifted before the sum, as the high-half multiply in blend_avx2 does. With
    // both weights 1024 and both inputs 32, each product is 32768 and shifts to 0; adding first
    // would give 1, and the plain and vector code would part.
    const int v = (((b0 * s0) >> 16) + ((b1 * s1) >> 16) + 2) >> 2;
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

// Shared by all resizers of the process. Relaxed order is enough, since the flag guards no other
// data and a change in the middle of a run only switches between two ways to the same bytes.
std::atomic<bool> s_vector_allowed(true);

#ifdef KY_LINEAR_RESIZE_AVX2
bool vector_code()
{
    // The processor is asked once, on the first call; the permission is read anew each time, so
    // s_allow_vector_code takes effect on later rows.
    static const bool have_avx2 = __builtin_cpu_supports("avx2");
    return have_avx2 && s_vector_allowed.load(std::memory_order_relaxed);
}

// Eight output columns at a time of each of n rows (src[i] a source row,
// out[i] its filtered row), for the first `blocks` blocks of eight: each
// block's pairs of source bytes are shuffled out of K windows of 16 bytes
// (win_ofs: their first columns; win_mask: where each window's bytes go),
// widened to 16 bits and summed against the weights in pairs.
template <int K>
__attribute__((target("avx2"))) void filter_windows(const unsigned char* const* src, int16_t* const* out, int n,
                                                    int blocks, const int32_t* win_ofs, const uint8_t* win_mask,
                                                    const int32_t* alpha)
{
    // The block loop is outside the row loop so that one load of masks and weights serves all n
    // rows.
    for (int b = 0; b < blocks; ++b, win_ofs += K, win_mask += 16 * K) {
        __m128i mask[K];
        for (int k = 0; k < K; ++k)
            mask[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(win_mask + 16 * k));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 8 * b));
        for (int i = 0; i < n; ++i) {
            const unsigned char* s = src[i];
            // A shuffle index of 0x80 yields zero, so each window contributes only the bytes it
            // owns and OR merges the windows. The result is eight byte pairs in output column
            // order.
            __m128i pairs = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + win_ofs[0])), mask[0]);
            for (int k = 1; k < K; ++k)
                pairs = _mm_or_si128(pairs, _mm_shuffle_epi8(
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + win_ofs[k])), mask[k]));
            // madd multiplies each pair by its a0 and a1 and adds them into one 32-bit sum. After
            // the shift by 4 the largest value is 255 * 2048 / 16 = 32640, which fits a signed
            // 16-bit lane, so the saturating pack below alters nothing.
            const __m256i sums = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(pairs), a), 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i] + 8 * b),
                             _mm_packs_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
        }
    }
}

// memcpy permits an odd address. On this little-endian processor the first byte lands in the low
// half of the word, where it meets a0, the low half of the packed weight.
inline int word(const unsigned char* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// The same for blocks whose columns lie far apart: each column's pair of
// bytes read as one 16-bit word into its lane.
__attribute__((target("avx2"))) void filter_words(const unsigned char* const* src, int16_t* const* out, int n,
                                                  int blocks, const int32_t* xofs, const int32_t* alpha)
{
    // Only the two bytes of each pair are read, so unlike the 16-byte windows this needs no spare
    // bytes at the row's end; the caller's limit of m_xmax already keeps sx + 1 inside the row.
    for (int b = 0; b < blocks; ++b, xofs += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 8 * b));
        for (int i = 0; i < n; ++i) {
            const unsigned char* s = src[i];
            __m128i pairs = _mm_cvtsi32_si128(word(s + xofs[0]));
            pairs = _mm_insert_epi16(pairs, word(s + xofs[1]), 1);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[2]), 2);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[3]), 3);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[4]), 4);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[5]), 5);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[6]), 6);
            pairs = _mm_insert_epi16(pairs, word(s + xofs[7]), 7);
            const __m256i sums = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(pairs), a), 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i] + 8 * b),
                             _mm_packs_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
        }
    }
}

// Matches every filter_windows<K>, so that the window count, known only at run time, can select a
// version whose inner loops have a fixed length.
typedef void (*FilterWindows)(const unsigned char* const*, int16_t* const*, int, int, const int32_t*,
                              const uint8_t*, const int32_t*);

// Expects 1 to 8. A block never needs more than eight windows, because each one starts at one of
// its eight columns.
FilterWindows filter_windows_for(int k)
{
    switch (k) {
    case 1: return filter_windows<1>;
    case 2: return filter_windows<2>;
    case 3: return filter_windows<3>;
    case 4: return filter_windows<4>;
    case 5: return filter_windows<5>;
    case 6: return filter_windows<6>;
    case 7: return filter_windows<7>;
    default: return filter_windows<8>;
    }
}

// The column pass of 32 output elements at a time; returns the elements done.
__attribute__((target("avx2"))) int blend_avx2(const int16_t* s0, const int16_t* s1, unsigned char* d, int n,
                                               int b0, int b1)
{
    const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(b0));
    const __m256i w1 = _mm256_set1_epi16(static_cast<int16_t>(b1));
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        // mulhi keeps the upper 16 bits of each product, the same as >> 16 in blend. The sums stay
        // near 1020 at most, so 16-bit additions cannot overflow.
        const __m256i lo = _mm256_srai_epi16(
            _mm256_add_epi16(_mm256_add_epi16(
                                 _mm256_mulhi_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + x)), w0),
                                 _mm256_mulhi_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x)), w1)),
                             two),
            2);
        const __m256i hi = _mm256_srai_epi16(
            _mm256_add_epi16(
                _mm256_add_epi16(
                    _mm256_mulhi_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + x + 16)), w0),
                    _mm256_mulhi_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x + 16)), w1)),
                two),
            2);
        // The pack works within 128-bit halves and leaves the quarters as lo, hi, lo, hi. 0xD8
        // swaps the middle two, which restores column order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
    return x;
}

// The averages of 2 x 2 squares of rows s0 and s1, 32 outputs at a time;
// returns the outputs done.
__attribute__((target("avx2"))) int halve_avx2(const unsigned char* s0, const unsigned char* s1, unsigned char* d,
                                               int n)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i* p0 = reinterpret_cast<const __m256i*>(s0 + 2 * x);
        const __m256i* p1 = reinterpret_cast<const __m256i*>(s1 + 2 * x);
        // maddubs with ones adds neighbouring bytes into 16-bit lanes. Four bytes and the rounding
        // 2 reach at most 4 * 255 + 2 = 1022, so nothing saturates.
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(p0), ones),
                                              _mm256_maddubs_epi16(_mm256_loadu_si256(p1), ones)),
                             two),
            2);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(p0 + 1), ones),
                                              _mm256_maddubs_epi16(_mm256_loadu_si256(p1 + 1), ones)),
                             two),
            2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
    return x;
}
#endif

}  // namespace

void VImageLinearResize::s_allow_vector_code(bool allow)
{
    s_vector_allowed.store(allow, std::memory_order_relaxed);
}

VImageLinearResize::VImageLinearResize(int src_cols, int src_rows, int dst_cols, int dst_rows)
    : m_src_cols(src_cols), m_src_rows(src_rows), m_dst_cols(dst_cols), m_dst_rows(dst_rows), m_own(false),
      m_halve(false), m_xmax(0), m_words(false), m_blocks(0), m_windows(1)
{
    // Both early returns leave m_own false and the tables empty; run and run_rows test m_own
    // before touching a table.
    if (src_cols <= 0 || src_rows <= 0 || dst_cols <= 0 || dst_rows <= 0)
        return;
    if (src_cols == dst_cols && src_rows == dst_rows)
        return;
    // OpenCV's scales: the inverse of the size ratio, both in double.
    const double inv_x = static_cast<double>(dst_cols) / src_cols, inv_y = static_cast<double>(dst_rows) / src_rows;
    // The reciprocal of the ratio can differ from src / dst in its last bit, and that bit can move
    // a rounded position, so the division must stay in this form.
    const double scale_x = 1. / inv_x, scale_y = 1. / inv_y;
    const double whole_x = std::round(scale_x), whole_y = std::round(scale_y);
    if (std::abs(scale_x - whole_x) < DBL_EPSILON && std::abs(scale_y - whole_y) < DBL_EPSILON && whole_x == 2 &&
        whole_y == 2) {
        // An exact halving of both sides: OpenCV averages each 2 x 2 square
        // instead, (sum + 2) >> 2.
        m_halve = src_cols == 2 * dst_cols && src_rows == 2 * dst_rows;
        m_own = m_halve;
        return;
    }
    m_own = true;

    m_xofs.resize(static_cast<size_t>(dst_cols));
    m_alpha.resize(static_cast<size_t>(dst_cols));
    m_xmax = dst_cols;
    for (int dx = 0; dx < dst_cols; ++dx) {
        // From 2 columns to 4 the scale is 0.5 and the positions are -0.25, 0.25, 0.75 and 1.25.
        // The first is pulled to column 0 with fraction 0, the second gets weights 1536 and 512,
        // and the last takes column 1 alone, which makes m_xmax 3.
        float fx = static_cast<float>((dx + 0.5) * scale_x - 0.5);
        int sx = static_cast<int>(std::floor(fx));
        fx -= static_cast<float>(sx);
        if (sx < 0) {
            fx = 0;
            sx = 0;
        }
        if (sx + 1 >= src_cols) {
            // Positions never decrease with dx, so the first column without a right neighbour
            // marks the start of the tail. Below m_xmax, reading sx + 1 stays inside the row; a
            // source one column wide gives 0.
            m_xmax = std::min(m_xmax, dx);
            if (sx >= src_cols - 1) {
                fx = 0;
                sx = src_cols - 1;
            }
        }
        m_xofs[static_cast<size_t>(dx)] = sx;
        const int16_t a0 = weight((1.f - fx) * coef_scale), a1 = weight(fx * coef_scale);
        // a0 goes in the low half and a1 in the high half, the order in which madd meets the two
        // bytes of a pair. The casts through unsigned types keep a sign from spreading into the
        // other half.
        m_alpha[static_cast<size_t>(dx)] =
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a0)) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(a1)) << 16);
    }
    // The shuffle tables of the blocks of eight columns: each block's
    // windows of 16 bytes taken greedily, every one starting at the first
    // column of a pair not yet covered; the blocks share the most windows
    // any needs (a block needing fewer repeats its last window). The blocks
    // whose columns all blend two columns and whose windows lie inside the
    // row take the tables.
    m_windows = 1;
    std::vector<std::vector<int>> block_windows;
    for (int dx = 0; dx + 8 <= m_xmax; dx += 8) {
        std::vector<int> starts;
        for (int j = 0; j < 8; ++j) {
            const int sx = m_xofs[static_cast<size_t>(dx + j)];
            // A pair fits while its second byte is at most 15 past the window's start. A shrink by
            // 3 has first columns 1, 4, 7, 10, 13, 16, 19, 22: the window at 1 reaches column 16
            // and so holds the pair 13, 14, but the pair 16, 17 opens a second window at 16.
            if (starts.empty() || sx + 1 > starts.back() + 15)
                starts.push_back(sx);
        }
        // A load takes 16 bytes whatever the mask uses, and past the last row that could leave the
        // plane. Starts only grow, so once one block fails all later ones would too; their columns
        // go to the plain loop.
        if (starts.back() + 16 > src_cols)
            break;
        m_windows = std::max(m_windows, static_cast<int>(starts.size()));
        block_windows.push_back(starts);
    }
    // Columns far apart (a shrink by about 7 or more) read a word each
    // instead.
    m_words = m_windows >= 4;
    m_blocks = m_words ? 0 : static_cast<int>(block_windows.size());
    m_win_ofs.assign(static_cast<size_t>(m_blocks) * m_windows, 0);
    // Everything begins as 0x80, giving zero, so only the bytes set below reach the merged result.
    m_win_mask.assign(static_cast<size_t>(m_blocks) * m_windows * 16, 0x80);
    for (int b = 0; b < m_blocks; ++b) {
        const std::vector<int>& starts = block_windows[static_cast<size_t>(b)];
        int32_t* ofs = m_win_ofs.data() + static_cast<size_t>(b) * m_windows;
        uint8_t* mask = m_win_mask.data() + static_cast<size_t>(b) * m_windows * 16;
        for (int k = 0; k < m_windows; ++k)
            ofs[k] = starts[std::min(static_cast<size_t>(k), starts.size() - 1)];
        for (int j = 0; j < 8; ++j) {
            const int sx = m_xofs[static_cast<size_t>(8 * b + j)];
            // The first start is the block's smallest column, so the walk back always stops at 0
            // or before. In the shrink by 3, column 5 of the first block has sx 16 and takes
            // window 1, whose mask bytes 10 and 11 become 0 and 1.
            size_t k = starts.size() - 1;
            while (starts[k] > sx)
                --k;
            // The repeats of the last window give its bytes again.
            const size_t w_end = k + 1 == starts.size() ? static_cast<size_t>(m_windows) : k + 1;
            for (size_t w = k; w < w_end; ++w) {
                mask[16 * w + 2 * j] = static_cast<uint8_t>(sx - starts[k]);
                mask[16 * w + 2 * j + 1] = static_cast<uint8_t>(sx - starts[k] + 1);
            }
        }
    }

    m_yofs.resize(static_cast<size_t>(dst_rows));
    m_beta.resize(2 * static_cast<size_t>(dst_rows));
    for (int dy = 0; dy < dst_rows; ++dy) {
        float fy = static_cast<float>((dy + 0.5) * scale_y - 0.5);
        const int sy = static_cast<int>(std::floor(fy));
        fy -= static_cast<float>(sy);
        // Kept unclamped, since run_rows needs sy and sy + 1 clamped separately. From 2 rows to 4,
        // the first output row has sy = -1 and weights 512 and 1536, and both its source rows
        // become row 0.
        m_yofs[static_cast<size_t>(dy)] = sy;
        m_beta[2 * static_cast<size_t>(dy)] = weight((1.f - fy) * coef_scale);
        m_beta[2 * static_cast<size_t>(dy) + 1] = weight(fy * coef_scale);
    }
}

void VImageLinearResize::filter_row(const unsigned char* const* src, int layers, int row, int16_t* const* out) const
{
    // Widened before multiplying, because the byte offset into a large plane can exceed an int.
    const size_t offset = static_cast<size_t>(row) * static_cast<size_t>(m_src_cols);
    int dx0 = 0;
#ifdef KY_LINEAR_RESIZE_AVX2
    if (vector_code() && m_words && m_xmax >= 8) {
        const unsigned char* rows[16];
        // Planes go through in groups of up to 16, the size of the pointer array: 20 planes make a
        // group of 16 and one of 4. out is advanced by the same l0 to stay in step.
        for (int l0 = 0; l0 < layers; l0 += 16) {
            const int n = std::min(16, layers - l0);
            for (int i = 0; i < n; ++i)
                rows[i] = src[l0 + i] + offset;
            filter_words(rows, out + l0, n, m_xmax / 8, m_xofs.data(), m_alpha.data());
        }
        dx0 = 8 * (m_xmax / 8);
    } else if (vector_code() && m_blocks > 0) {
        const FilterWindows filter = filter_windows_for(m_windows);
        const unsigned char* rows[16];
        for (int l0 = 0; l0 < layers; l0 += 16) {
            const int n = std::min(16, layers - l0);
            for (int i = 0; i < n; ++i)
                rows[i] = src[l0 + i] + offset;
            filter(rows, out + l0, n, m_blocks, m_win_ofs.data(), m_win_mask.data(), m_alpha.data());
        }
        dx0 = 8 * m_blocks;
    }
#endif
    for (int l = 0; l < layers; ++l) {
        const unsigned char* s = src[l] + offset;
        int16_t* d = out[l];
        // Takes up the columns after the last whole vector block, or all of them when no vector
        // code ran.
        for (int dx = dx0; dx < m_xmax; ++dx) {
            const int sx = m_xofs[static_cast<size_t>(dx)];
            const uint32_t a = static_cast<uint32_t>(m_alpha[static_cast<size_t>(dx)]);
            const int a0 = static_cast<int16_t>(a & 0xFFFF), a1 = static_cast<int16_t>(a >> 16);
            d[dx] = static_cast<int16_t>((s[sx] * a0 + s[sx + 1] * a1) >> 4);
        }
        // Equals weights 2048 and 0 on the last source column, without reading the byte after it,
        // which may lie beyond the plane.
        const int16_t last = static_cast<int16_t>((s[m_src_cols - 1] * coef_scale) >> 4);
        for (int dx = std::max(dx0, m_xmax); dx < m_dst_cols; ++dx)
            d[dx] = last;
    }
}

void VImageLinearResize::run_rows(const unsigned char* const* src, unsigned char* const* dst, int layers, int row0,
                                  int row1) const
{
    // The row range is not checked against the picture: callers pass 0 <= row0 and row1 <= the
    // output height. dst points to the start of each whole plane, not of the band.
    if (!m_own || layers <= 0 || row0 >= row1)
        return;
    const size_t dst_cols = static_cast<size_t>(m_dst_cols);
    if (m_halve) {
        const size_t src_cols = static_cast<size_t>(m_src_cols);
        for (int dy = row0; dy < row1; ++dy)
            for (int l = 0; l < layers; ++l) {
                const unsigned char* s0 = src[l] + 2 * static_cast<size_t>(dy) * src_cols;
                const unsigned char* s1 = s0 + src_cols;
                unsigned char* d = dst[l] + static_cast<size_t>(dy) * dst_cols;
                int x = 0;
#ifdef KY_LINEAR_RESIZE_AVX2
                if (vector_code())
                    x = halve_avx2(s0, s1, d, m_dst_cols);
#endif
                for (; x < m_dst_cols; ++x)
                    d[x] = static_cast<unsigned char>((s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1] + 2) >> 2);
            }
        return;
    }
    // Two filtered rows per plane, each slot remembering its source row.
    const size_t width = static_cast<size_t>(m_dst_cols) + 16;
    std::vector<int16_t> buffer(2 * static_cast<size_t>(layers) * width);
    // Slot s of plane l is at index s * layers + l, so the address of a slot's first entry serves
    // directly as filter_row's out array. With 3 planes, slot 1 starts at index 3.
    std::vector<int16_t*> slot_rows(2 * static_cast<size_t>(layers));
    for (size_t i = 0; i < slot_rows.size(); ++i)
        slot_rows[i] = buffer.data() + i * width;
    // -1 marks an empty slot; clamped rows are never negative, so it cannot match a request.
    int slot_source[2] = {-1, -1};
    for (int dy = row0; dy < row1; ++dy) {
        const int sy = m_yofs[static_cast<size_t>(dy)];
        const int r0 = clamp_row(sy, m_src_rows), r1 = clamp_row(sy + 1, m_src_rows);
        const auto find = [&](int r) { return slot_source[0] == r ? 0 : slot_source[1] == r ? 1 : -1; };
        int s0 = find(r0);
        if (s0 < 0) {
            const int s1 = find(r1);
            // If r1 is already held, r0 must go to the other slot or it would overwrite a row this
            // output still needs.
            s0 = s1 == 0 ? 1 : 0;
            filter_row(src, layers, r0, slot_rows.data() + static_cast<size_t>(s0) * static_cast<size_t>(layers));
            slot_source[s0] = r0;
        }
        // Searched again after r0 is in place: at an edge r0 and r1 can be the same row, which is
        // then found and not filtered twice. From 2 rows to 4, the four output rows cost just two
        // filterings in a single band.
        int s1 = find(r1);
        if (s1 < 0) {
            s1 = 1 - s0;
            filter_row(src, layers, r1, slot_rows.data() + static_cast<size_t>(s1) * static_cast<size_t>(layers));
            slot_source[s1] = r1;
        }
        const int b0 = m_beta[2 * static_cast<size_t>(dy)], b1 = m_beta[2 * static_cast<size_t>(dy) + 1];
        for (int l = 0; l < layers; ++l) {
            const int16_t* t0 = slot_rows[static_cast<size_t>(s0) * static_cast<size_t>(layers) + l];
            const int16_t* t1 = slot_rows[static_cast<size_t>(s1) * static_cast<size_t>(layers) + l];
            unsigned char* d = dst[l] + static_cast<size_t>(dy) * dst_cols;
            int x = 0;
#ifdef KY_LINEAR_RESIZE_AVX2
            if (vector_code())
                x = blend_avx2(t0, t1, d, m_dst_cols, b0, b1);
#endif
            for (; x < m_dst_cols; ++x)
                d[x] = blend(t0[x], t1[x], b0, b1);
        }
    }
}

void VImageLinearResize::run(const unsigned char* const* src, unsigned char* const* dst, int layers) const
{
    if (!m_own || layers <= 0)
        return;
    // An output element with its share of the row pass is about one unit
    // (0.8 ns in a shrink by 6, less in enlargements).
    const long long work = static_cast<long long>(m_dst_cols) * m_dst_rows * layers;
    const int team = VParallelTeam(work);
    if (team <= 1) {
        run_rows(src, dst, layers, 0, m_dst_rows);
        return;
    }
    // Bands of at least 16 rows (a band filters up to two rows its
    // neighbour filters too), a few per thread so that a late thread's
    // share goes to the others.
    const int bands = std::max(1, std::min(4 * team, (m_dst_rows + 15) / 16));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (int b = 0; b < bands; ++b) {
        // Neighbouring bands compute their common border by the same formula, so no row is missed
        // or done twice. With 1000 rows and 32 bands the first two are [0, 31) and [31, 62).
        const int row0 = static_cast<int>(static_cast<long long>(m_dst_rows) * b / bands);
        const int row1 = static_cast<int>(static_cast<long long>(m_dst_rows) * (b + 1) / bands);
        // Each call has its own row buffers and writes only its own output rows, so bands need no
        // lock and may finish in any order.
        run_rows(src, dst, layers, row0, row1);
    }
}

}  // namespace HLXVisionLib

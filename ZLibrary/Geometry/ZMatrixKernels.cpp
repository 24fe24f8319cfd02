// Inner loops of the dense matrix code. Each loop is one template over a
// vector type (GCC vector extensions: two doubles in the portable build,
// four in the AVX2 build); the lanes are independent elements, each given
// the scalar operations of the plain loop in the same order.
#include "ZLibrary/Geometry/ZMatrixKernels.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Both the target attribute and __builtin_cpu_supports belong to GCC and Clang, so any other setup
// compiles the two-lane loops alone.
#define ZMATRIX_HAVE_AVX2_PATH 1
// Applies to single functions, so the rest of the file still runs on processors without AVX2. A
// function marked with it may be entered only after inq_simd_active() has returned true.
#define ZM_AVX2 __attribute__((target("avx2")))
#endif

// Forced inlining makes a template body take on the target of the function it lands in: axpy_t
// becomes AVX2 code within axpy_avx2 and baseline code within axpy_portable.
#define ZM_INLINE inline __attribute__((always_inline))

// The vector types never cross a call boundary: every helper is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zmatrix {

namespace {

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));

// 16 / 8 = 2 for v2d and 32 / 8 = 4 for v4d.
template <class V> constexpr int lanes() { return int(sizeof(V) / sizeof(double)); }

template <class V> ZM_INLINE V load(const double* p)
{
    // memcpy accepts any address, whereas dereferencing a V* would demand 16 or 32 byte alignment,
    // which y + j need not have.
    V v;
    std::memcpy(&v, p, sizeof(V));
    return v;
}

template <class V> ZM_INLINE void store(double* p, V v) { std::memcpy(p, &v, sizeof(V)); }

// Atomic because it may be switched while other threads are dispatching. A loop already running
// keeps the build it started with.
std::atomic<bool> g_simd_enabled{true};

// ---------------------------------------------------------------------------
// Vector loops
// ---------------------------------------------------------------------------

template <class V> ZM_INLINE void axpy_t(double* y, const double* r, double x, int n)
{
    constexpr int L = lanes<V>();
    int j = 0;
    // Two vectors per pass: with four lanes and n = 11 one pass covers 0 to 7 and the scalar loop
    // does 8, 9 and 10. Both parts of r are read before the first store, so r may not partly
    // overlap y.
    for (; j + 2 * L <= n; j += 2 * L) {
        V a0 = load<V>(y + j), a1 = load<V>(y + j + L);
        a0 += x * load<V>(r + j);
        a1 += x * load<V>(r + j + L);
        store(y + j, a0);
        store(y + j + L, a1);
    }
    for (; j < n; ++j)
        y[j] += x * r[j];
}

template <class V> ZM_INLINE void axmy_t(double* y, const double* r, double x, int n)
{
    constexpr int L = lanes<V>();
    int j = 0;
    // Same stride as axpy_t: two lanes and n = 5 make one pass of four elements and one scalar
    // step.
    for (; j + 2 * L <= n; j += 2 * L) {
        V a0 = load<V>(y + j), a1 = load<V>(y + j + L);
        a0 -= x * load<V>(r + j);
        a1 -= x * load<V>(r + j + L);
        store(y + j, a0);
        store(y + j + L, a1);
    }
    for (; j < n; ++j)
        y[j] -= x * r[j];
}

// Four rows of z at a time, each element taking their terms in row order.
template <class V>
ZM_INLINE void accumulate_rows_t(double* y, const double* z, long ldz, const double* x, int nk,
                                 int n)
{
    constexpr int L = lanes<V>();
    int k = 0;
    // Taking four rows per sweep loads and stores each y element once for four terms. With nk =
    // 10, rows 0 to 7 go through here and rows 8 and 9 through axpy_t.
    for (; k + 4 <= nk; k += 4) {
        const double* r0 = z + k * ldz;
        const double* r1 = r0 + ldz;
        const double* r2 = r1 + ldz;
        const double* r3 = r2 + ldz;
        const double x0 = x[k], x1 = x[k + 1], x2 = x[k + 2], x3 = x[k + 3];
        int j = 0;
        for (; j + L <= n; j += L) {
            V a = load<V>(y + j);
            // The additions stay separate statements because grouping the products first would
            // round differently: y = 1e16 with terms -1e16 and 1 gives 1 in this order, but 0 if
            // the two terms are added first.
            a += x0 * load<V>(r0 + j);
            a += x1 * load<V>(r1 + j);
            a += x2 * load<V>(r2 + j);
            a += x3 * load<V>(r3 + j);
            store(y + j, a);
        }
        for (; j < n; ++j) {
            double a = y[j];
            a += x0 * r0[j];
            a += x1 * r1[j];
            a += x2 * r2[j];
            a += x3 * r3[j];
            y[j] = a;
        }
    }
    for (; k < nk; ++k)
        axpy_t<V>(y, z + k * ldz, x[k], n);
}

template <class V>
ZM_INLINE void rank2_row_t(double* z, const double* e, const double* v, double f, double g, int n)
{
    constexpr int L = lanes<V>();
    int k = 0;
    // The bracketed sum is formed first and subtracted once, as in the scalar tail; two successive
    // subtractions could round differently.
    for (; k + L <= n; k += L)
        store(z + k, load<V>(z + k) - (f * load<V>(e + k) + g * load<V>(v + k)));
    for (; k < n; ++k)
        z[k] -= f * e[k] + g * v[k];
}

template <class V> ZM_INLINE void rotate_t(double* x, double* y, double s, double c, int n)
{
    constexpr int L = lanes<V>();
    int k = 0;
    for (; k + L <= n; k += L) {
        // Both old values are held before either store, since each result needs both of them.
        V xv = load<V>(x + k), t = load<V>(y + k);
        store(y + k, s * xv + c * t);
        store(x + k, c * xv - s * t);
    }
    for (; k < n; ++k) {
        // t keeps the old y, which the next line overwrites and the x line still needs. With s =
        // 1, c = 0, x = 3, y = 5 the result is y = 3, x = -5.
        double t = y[k];
        y[k] = s * x[k] + c * t;
        x[k] = c * x[k] - s * t;
    }
}

// ---------------------------------------------------------------------------
// Blocked product
// ---------------------------------------------------------------------------
//
// The right operand is packed into panels of NR = NV * lanes columns, each
// panel k by k (zeros beyond the last column). A tile of MR rows by one
// panel keeps MR x NV vector sums in registers over a block of at most KC
// values of k; a later block of k resumes from the sums stored in p.

const int k_mr = 4;   // rows of a tile
// Four rows of three vectors make twelve running sums; three vectors of b and the spread x bring
// the total to sixteen, the number of vector registers AVX2 offers.
const int k_nv = 3;   // vectors of a tile row
// The block length affects speed only, as partial sums are stored and reloaded as full doubles.
const int k_kc = 256; // values of k per block
// Must stay a multiple of k_mr. product_rows_t limits a tile by the rows left in the matrix, not
// in the block, so a tile crossing the block end would have its extra rows added again by the next
// block.
const int k_mc = 64;  // rows per block of the left operand

// 6 columns for v2d and 12 for v4d. Packing and multiplication must use the same width.
template <class V> constexpr int panel_width() { return k_nv * lanes<V>(); }

// Writes all MR rows by NV vectors at c, so a narrower target has to go through any_tile.
template <class V, int MR>
ZM_INLINE void tile(const double* a, long lda, const double* bp, int kc, double* c, long ldc,
                    bool from_zero)
{
    constexpr int L = lanes<V>();
    constexpr int NV = k_nv;
    // With from_zero set, c is not read before it is written and may hold anything.
    V acc[MR][NV];
#pragma GCC unroll 4
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 3
        for (int v = 0; v < NV; ++v)
            acc[r][v] = from_zero ? V{} : load<V>(c + r * ldc + v * L);
    // k is the outer loop, so each sum takes its terms in ascending k, as the plain dot product
    // does.
    for (int k = 0; k < kc; ++k) {
        V b[NV];
#pragma GCC unroll 3
        for (int v = 0; v < NV; ++v)
            b[v] = load<V>(bp + (k * NV + v) * L);
#pragma GCC unroll 4
        for (int r = 0; r < MR; ++r) {
            const double x = a[r * lda + k];
#pragma GCC unroll 3
            for (int v = 0; v < NV; ++v)
                acc[r][v] += x * b[v];
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < MR; ++r)
#pragma GCC unroll 3
        for (int v = 0; v < NV; ++v)
            store(c + r * ldc + v * L, acc[r][v]);
}

// A tile of mr rows (1 .. MR) and w columns (1 .. NR) at c; partial tiles go
// through a full one on the side.
template <class V>
ZM_INLINE void any_tile(const double* a, long lda, const double* bp, int kc, double* c, long ldc,
                        bool from_zero, int mr, int w)
{
    constexpr int NR = panel_width<V>();
    // Columns from w on only absorb products with the panel's padding. Even if an infinity in a
    // turns them into NaN, the copy back leaves them out.
    double side[k_mr * NR] = {};
    double* t = c;
    long ldt = ldc;
    // Only a short width needs the detour; a short row count is met by choosing a smaller MR.
    if (w < NR) {
        t = side;
        ldt = NR;
        // Later k blocks resume from the sums in c, so these must be brought over first.
        if (!from_zero)
            for (int r = 0; r < mr; ++r)
                std::memcpy(side + r * NR, c + r * ldc, sizeof(double) * size_t(w));
    }
    // Turns the run-time row count into a template argument, which lets the tile's loops unroll
    // fully. The default case is mr = 1.
    switch (mr) {
    case 4: tile<V, 4>(a, lda, bp, kc, t, ldt, from_zero); break;
    case 3: tile<V, 3>(a, lda, bp, kc, t, ldt, from_zero); break;
    case 2: tile<V, 2>(a, lda, bp, kc, t, ldt, from_zero); break;
    default: tile<V, 1>(a, lda, bp, kc, t, ldt, from_zero); break;
    }
    if (w < NR)
        for (int r = 0; r < mr; ++r)
            std::memcpy(c + r * ldc, side + r * NR, sizeof(double) * size_t(w));
}

// Rows r0 .. r1 - 1 of the product (r0 a multiple of MR).
template <class V>
ZM_INLINE void product_rows_t(const double* a, const double* packed, double* p, int rows,
                              int inner, int cols, int r0, int r1)
{
    constexpr int NR = panel_width<V>();
    // Rounded up: 29 columns at NR = 12 give 3 panels, of widths 12, 12 and 5.
    const int npanels = (cols + NR - 1) / NR;
    for (int ib = r0; ib < r1; ib += k_mc) {
        const int ie = std::min(r1, ib + k_mc);
        // Within a row block k0 rises, so every element passes through its k blocks in order and
        // starts from zero only at k0 == 0.
        for (int k0 = 0; k0 < inner; k0 += k_kc) {
            const int kc = std::min(k_kc, inner - k0);
            for (int q = 0; q < npanels; ++q) {
                // Skips q whole panels and then k0 steps of panel q: NR = 6, inner = 300, q = 2,
                // k0 = 256 gives (600 + 256) * 6 = 5136.
                const double* bp = packed + (size_t(q) * size_t(inner) + size_t(k0)) * NR;
                const int w = std::min(NR, cols - q * NR);
                for (int i = ib; i < ie; i += k_mr)
                    any_tile<V>(a + size_t(i) * size_t(inner) + size_t(k0), inner, bp, kc,
                                p + size_t(i) * size_t(cols) + size_t(q) * NR, cols, k0 == 0,
                                std::min(k_mr, rows - i), w);
            }
        }
    }
}

void product_rows_portable(const double* a, const double* packed, double* p, int rows, int inner,
                           int cols, int r0, int r1)
{
    product_rows_t<v2d>(a, packed, p, rows, inner, cols, r0, r1);
}

#ifdef ZMATRIX_HAVE_AVX2_PATH
ZM_AVX2 void product_rows_avx2(const double* a, const double* packed, double* p, int rows,
                               int inner, int cols, int r0, int r1)
{
    product_rows_t<v4d>(a, packed, p, rows, inner, cols, r0, r1);
}

bool cpu_has_avx2()
{
    // The processor is asked once; later calls reuse the stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void set_simd_enabled(bool on) { g_simd_enabled = on; }

bool inq_simd_active()
{
#ifdef ZMATRIX_HAVE_AVX2_PATH
    return g_simd_enabled && cpu_has_avx2();
#else
    // This build has no AVX2 loops, so set_simd_enabled has no effect on the choice.
    return false;
#endif
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

#ifdef ZMATRIX_HAVE_AVX2_PATH
#define ZM_DISPATCH(name, args, call)                                                             \
    namespace {                                                                                   \
    void name##_portable args { name##_t<v2d> call; }                                             \
    ZM_AVX2 void name##_avx2 args { name##_t<v4d> call; }                                         \
    }                                                                                             \
    void name args                                                                                \
    {                                                                                             \
        if (inq_simd_active())                                                                    \
            name##_avx2 call;                                                                     \
        else                                                                                      \
            name##_portable call;                                                                 \
    }
#else
#define ZM_DISPATCH(name, args, call)                                                             \
    void name args { name##_t<v2d> call; }
#endif

// Parameters and arguments are each wrapped in parentheses so that their commas do not split the
// macro arguments. The argument list must follow the order of the matching _t template.
ZM_DISPATCH(axpy, (double* y, const double* r, double x, int n), (y, r, x, n))
ZM_DISPATCH(axmy, (double* y, const double* r, double x, int n), (y, r, x, n))
ZM_DISPATCH(accumulate_rows,
            (double* y, const double* z, long ldz, const double* x, int nk, int n),
            (y, z, ldz, x, nk, n))
ZM_DISPATCH(rank2_row, (double* z, const double* e, const double* v, double f, double g, int n),
            (z, e, v, f, g, n))
ZM_DISPATCH(rotate, (double* x, double* y, double s, double c, int n), (x, y, s, c, n))

void product(const double* a, const double* b, double* p, int rows, int inner, int cols, bool team)
{
    // Nothing is written for an empty result. Otherwise p must not overlap a, which is still being
    // read while p is filled.
    if (rows <= 0 || cols <= 0)
        return;
    // Without this case the k loop would run no block and leave p unwritten.
    if (inner <= 0) {
        std::fill(p, p + size_t(rows) * size_t(cols), 0.0);
        return;
    }
    // Read once and kept: the panel width and the kernel must agree. If the switch changed between
    // two reads, panels packed 6 wide could be read as 12 wide.
    bool simd = inq_simd_active();
    const int nr = simd ? panel_width<v4d>() : panel_width<v2d>();
    const int npanels = (cols + nr - 1) / nr;
    std::vector<double> packed(size_t(npanels) * size_t(inner) * size_t(nr));
    double* pk = packed.data();
    const int nblocks = (rows + k_mr - 1) / k_mr;
#pragma omp parallel if (team)
    {
#pragma omp for schedule(static)
        // The barrier at the end of this loop is essential, because each thread then reads all the
        // panels, including those packed by others.
        for (int q = 0; q < npanels; ++q)
            for (int k = 0; k < inner; ++k) {
                double* dst = pk + (size_t(q) * size_t(inner) + size_t(k)) * size_t(nr);
                const double* src = b + size_t(k) * size_t(cols) + size_t(q) * size_t(nr);
                const int w = std::min(nr, cols - q * nr);
                for (int c = 0; c < nr; ++c)
                    dst[c] = c < w ? src[c] : 0.0;
            }
        // Contiguous runs of tiles, as a static schedule would give them.
        const int t = omp_get_thread_num(), nt = omp_get_num_threads();
        // Splits whole tiles, so threads write disjoint rows and r0 stays a multiple of k_mr. With
        // 10 rows and 2 threads there are 3 tile rows: thread 0 gets rows 0 to 3, thread 1 rows 4
        // to 9. The long long keeps the product from overflowing.
        const int r0 = int((long long)nblocks * t / nt) * k_mr;
        const int r1 = std::min(rows, int((long long)nblocks * (t + 1) / nt) * k_mr);
        // With more threads than tile rows some runs are empty.
        if (r0 < r1) {
#ifdef ZMATRIX_HAVE_AVX2_PATH
            if (simd)
                product_rows_avx2(a, pk, p, rows, inner, cols, r0, r1);
            else
#endif
                product_rows_portable(a, pk, p, rows, inner, cols, r0, r1);
        }
    }
}

}  // namespace zmatrix

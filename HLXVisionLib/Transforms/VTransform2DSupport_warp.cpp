// The single-precision bilinear affine warp of double image layers, done in
// one pass over the source: the coordinates, weights, border rule and
// arithmetic are OpenCV's (cv::warpAffine, INTER_LINEAR, constant border
// 0, 32-bit floats), so the values come out as that warp of the array's
// float copy gives them, without building the float copy, interleaving the
// layers or converting the result back.
//
// OpenCV's steps, reproduced here:
//  - the forward matrix (single precision, widened to double) is inverted
//    in double;
//  - the source position of output (x, y) is found in fixed point with 10
//    fraction bits: X = round((m1 y + m2) 1024) + 16 + round(m0 x 1024),
//    likewise Y, each rounded to nearest-even and added as 32-bit integers;
//    X >> 5 holds the integer position in its upper bits and a 1/32 step
//    fraction in its low five bits (the integer part saturated to 16 bits);
//  - the four neighbours are weighed by the products of (1 - f) and f over
//    the two fractions, in single precision, and summed left to right;
//  - a position whose 2 x 2 neighbourhood lies wholly outside the source
//    gives 0; one partly outside reads 0 for the missing neighbours.
//
// The perspective warp of byte layers (warp_perspective_bytes) shares the
// fractions, weights and border rule; its positions are those of
// cv::warpPerspective: per block of OpenCV's (16 rows, 1024 pixels), from
// the block's first column in double, W = 32 / (w0 + m6 c) (0 for w = 0),
// X = round(max(INT_MIN, min(INT_MAX, (x0 + m0 c) W))), likewise Y.
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace HLXVisionLib {
namespace transform_detail {

namespace {

const int k_ab_bits = 10;
const int k_inter_bits = 5;
const int k_tab_size = 1 << k_inter_bits;
const double k_ab_scale = 1 << k_ab_bits;
const int k_round_delta = (1 << k_ab_bits) / k_tab_size / 2;

// Output tiles: the coordinates of one tile serve every layer, and a tile
// of a turned image reads a compact patch of the source. Per pixel the
// tile keeps the integer position, the offset of an inner neighbourhood
// (-1 for one that reaches past the source) and the fraction index.
const int k_tile_rows = 16;
const int k_tile_cols = 128;

// Nearest-even rounding to int; a value outside int's range (or not a
// number) gives INT_MIN, as the processor's conversion does.
inline int round_to_int(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    if (!(v >= -2147483648.5 && v < 2147483647.5))
        return INT_MIN;
    return static_cast<int>(std::nearbyint(v));
#endif
}

// 32-bit addition that wraps, as the vector units add.
inline int wrap_add(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline short saturate_short(int v)
{
    return static_cast<short>(std::min(std::max(v, -32768), 32767));
}

// The four weights of every (fy, fx) pair of 1/32 steps, row index fy.
struct BilinearTable
{
    float w[k_tab_size * k_tab_size][4];

    BilinearTable()
    {
        const float step = 1.f / k_tab_size;
        for (int i = 0; i < k_tab_size; ++i) {
            const float fy = i * step;
            const float vy[2] = {1.f - fy, fy};
            for (int j = 0; j < k_tab_size; ++j) {
                const float fx = j * step;
                const float vx[2] = {1.f - fx, fx};
                float* t = w[i * k_tab_size + j];
                t[0] = vy[0] * vx[0];
                t[1] = vy[0] * vx[1];
                t[2] = vy[1] * vx[0];
                t[3] = vy[1] * vx[1];
            }
        }
    }
};

const BilinearTable& bilinear_table()
{
    static const BilinearTable table;
    return table;
}

struct WarpJob
{
    const double* src;
    int src_rows, src_cols;
    size_t src_plane;
    double* dst;
    int rows, cols;
    size_t dst_plane;
    unsigned int layers;
    double M[6];  // the inverse map
};

// A sample whose neighbourhood reaches past the source: missing
// neighbours read 0.
template <typename T>
inline float border_sample(const T* S, int W, int H, int sx, int sy, const float* w)
{
    const bool x0 = sx >= 0 && sx < W, x1 = sx + 1 >= 0 && sx + 1 < W;
    const bool y0 = sy >= 0 && sy < H, y1 = sy + 1 >= 0 && sy + 1 < H;
    const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(sy) * W, r1 = r0 + W;
    const float v0 = x0 && y0 ? static_cast<float>(S[r0 + sx]) : 0.f;
    const float v1 = x1 && y0 ? static_cast<float>(S[r0 + sx + 1]) : 0.f;
    const float v2 = x0 && y1 ? static_cast<float>(S[r1 + sx]) : 0.f;
    const float v3 = x1 && y1 ? static_cast<float>(S[r1 + sx + 1]) : 0.f;
    return v0 * w[0] + v1 * w[1] + v2 * w[2] + v3 * w[3];
}

#if defined(__SSE2__)
// Four inner samples at once: the neighbours as float vectors, transposed
// into one vector per neighbour, weighed (the weights are the table's
// exact products, formed again from the fractions) and summed lane by
// lane in the order of the single sample.
inline void inner_samples4(const double* S, int W, const int* off, const unsigned short* frac, double* D)
{
    __m128 q[4];
    for (int k = 0; k < 4; ++k) {
        const double* p = S + off[k];
        q[k] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + W)));
    }
    _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
    const __m128i f = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frac)), _mm_setzero_si128());
    const __m128 step = _mm_set1_ps(1.f / k_tab_size), one = _mm_set1_ps(1.f);
    const __m128 fx = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(f, _mm_set1_epi32(k_tab_size - 1))), step);
    const __m128 fy = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(f, k_inter_bits)), step);
    const __m128 ax = _mm_sub_ps(one, fx), ay = _mm_sub_ps(one, fy);
    __m128 sum = _mm_add_ps(_mm_mul_ps(q[0], _mm_mul_ps(ay, ax)), _mm_mul_ps(q[1], _mm_mul_ps(ay, fx)));
    sum = _mm_add_ps(sum, _mm_mul_ps(q[2], _mm_mul_ps(fy, ax)));
    sum = _mm_add_ps(sum, _mm_mul_ps(q[3], _mm_mul_ps(fy, fx)));
    _mm_storeu_pd(D, _mm_cvtps_pd(sum));
    _mm_storeu_pd(D + 2, _mm_cvtps_pd(_mm_movehl_ps(sum, sum)));
}
#endif

void warp_rows(const WarpJob& job, int y_begin, int y_end)
{
    const float(*tab)[4] = bilinear_table().w;
    const double* M = job.M;
    const int W = job.src_cols, H = job.src_rows;
    const unsigned int inner_w = static_cast<unsigned int>(W - 1), inner_h = static_cast<unsigned int>(H - 1);
    const int n = k_tile_rows * k_tile_cols;
    short sx[n], sy[n];
    int off[n];
    unsigned short frac[n];
    int adelta[k_tile_cols], bdelta[k_tile_cols];

    for (int y0 = y_begin; y0 < y_end; y0 += k_tile_rows) {
        const int bh = std::min(k_tile_rows, y_end - y0);
        for (int x0 = 0; x0 < job.cols; x0 += k_tile_cols) {
            const int bw = std::min(k_tile_cols, job.cols - x0);
            for (int c = 0; c < bw; ++c) {
                adelta[c] = round_to_int(M[0] * (x0 + c) * k_ab_scale);
                bdelta[c] = round_to_int(M[3] * (x0 + c) * k_ab_scale);
            }
            for (int r = 0; r < bh; ++r) {
                const int y = y0 + r;
                const int X0 = wrap_add(round_to_int((M[1] * y + M[2]) * k_ab_scale), k_round_delta);
                const int Y0 = wrap_add(round_to_int((M[4] * y + M[5]) * k_ab_scale), k_round_delta);
                const int base = r * bw;
                for (int c = 0; c < bw; ++c) {
                    const int X = wrap_add(X0, adelta[c]) >> (k_ab_bits - k_inter_bits);
                    const int Y = wrap_add(Y0, bdelta[c]) >> (k_ab_bits - k_inter_bits);
                    const short px = saturate_short(X >> k_inter_bits), py = saturate_short(Y >> k_inter_bits);
                    sx[base + c] = px;
                    sy[base + c] = py;
                    off[base + c] = static_cast<unsigned int>(px) < inner_w && static_cast<unsigned int>(py) < inner_h
                        ? py * W + px
                        : -1;
                    frac[base + c] =
                        static_cast<unsigned short>((Y & (k_tab_size - 1)) * k_tab_size + (X & (k_tab_size - 1)));
                }
            }
            for (unsigned int l = 0; l < job.layers; ++l) {
                const double* S = job.src + l * job.src_plane;
                for (int r = 0; r < bh; ++r) {
                    double* D = job.dst + l * job.dst_plane + static_cast<size_t>(y0 + r) * job.cols + x0;
                    const int base = r * bw;
                    int c = 0;
                    for (; c < bw; ++c) {
                        const int k = base + c;
#if defined(__SSE2__)
                        if (c + 4 <= bw && (off[k] | off[k + 1] | off[k + 2] | off[k + 3]) >= 0) {
                            inner_samples4(S, W, off + k, frac + k, D + c);
                            c += 3;
                            continue;
                        }
#endif
                        const int px = sx[k], py = sy[k];
                        const float* w = tab[frac[k]];
                        if (off[k] >= 0) {
                            const double* p = S + off[k];
                            const float v0 = static_cast<float>(p[0]), v1 = static_cast<float>(p[1]);
                            const float v2 = static_cast<float>(p[W]), v3 = static_cast<float>(p[W + 1]);
                            D[c] = static_cast<double>(v0 * w[0] + v1 * w[1] + v2 * w[2] + v3 * w[3]);
                        } else if (px >= W || px + 1 < 0 || py >= H || py + 1 < 0) {
                            D[c] = 0.0;
                        } else {
                            D[c] = static_cast<double>(border_sample(S, W, H, px, py, w));
                        }
                    }
                }
            }
        }
    }
}

// OpenCV's bilinear perspective warp of byte layers into bytes: its
// positions (found block by block from each block's first column, in
// double, the 1/32-pixel fractions as for the affine warp) and its float
// samples, truncated as the element conversion truncates.
struct PerspectiveJob
{
    const unsigned char* src;
    int src_rows, src_cols;
    size_t src_plane;
    unsigned char* dst;
    int rows, cols;
    size_t dst_plane;
    unsigned int layers;
    int block_cols;  // the width of OpenCV's blocks
    double M[9];     // the inverse map
};

// Column c of a block: the fixed-point position (X, Y) split into the whole
// pixel, the inner neighbourhood's offset (-1 past the source) and the
// fraction index.
inline void position(int X, int Y, int W, unsigned int inner_w, unsigned int inner_h, int c, short* sx, short* sy,
                     int* off, unsigned short* frac)
{
    const short px = saturate_short(X >> k_inter_bits), py = saturate_short(Y >> k_inter_bits);
    sx[c] = px;
    sy[c] = py;
    off[c] = static_cast<unsigned int>(px) < inner_w && static_cast<unsigned int>(py) < inner_h ? py * W + px : -1;
    frac[c] = static_cast<unsigned short>((Y & (k_tab_size - 1)) * k_tab_size + (X & (k_tab_size - 1)));
}

void perspective_rows(const PerspectiveJob& job, int y_begin, int y_end)
{
    const float(*tab)[4] = bilinear_table().w;
    // Bytes as floats by table (exact), cheaper than converting each.
    float to_float[256];
    for (int i = 0; i < 256; ++i)
        to_float[i] = static_cast<float>(i);
    const double* M = job.M;
    const int W = job.src_cols, H = job.src_rows;
    const unsigned int inner_w = static_cast<unsigned int>(W - 1), inner_h = static_cast<unsigned int>(H - 1);
    const size_t n = static_cast<size_t>(job.block_cols);
    std::vector<short> sx(n), sy(n);
    std::vector<int> off(n);
    std::vector<unsigned short> frac(n);
    for (int y = y_begin; y < y_end; ++y)
        for (int x0 = 0; x0 < job.cols; x0 += job.block_cols) {
            const int bw = std::min(job.block_cols, job.cols - x0);
            const double X0 = M[0] * x0 + M[1] * y + M[2];
            const double Y0 = M[3] * x0 + M[4] * y + M[5];
            const double W0 = M[6] * x0 + M[7] * y + M[8];
            int c = 0;
            int Xs[2], Ys[2];
#if defined(__SSE2__)
            // Two columns at a time in double lanes, the same operations.
            const __m128d lo = _mm_set1_pd(static_cast<double>(INT_MIN)), hi = _mm_set1_pd(static_cast<double>(INT_MAX));
            const __m128d tab_size = _mm_set1_pd(k_tab_size), zero = _mm_setzero_pd();
            const __m128d m0 = _mm_set1_pd(M[0]), m3 = _mm_set1_pd(M[3]), m6 = _mm_set1_pd(M[6]);
            const __m128d x_0 = _mm_set1_pd(X0), y_0 = _mm_set1_pd(Y0), w_0 = _mm_set1_pd(W0);
            for (; c + 2 <= bw; c += 2) {
                const __m128d cc = _mm_set_pd(c + 1, c);
                __m128d w = _mm_add_pd(w_0, _mm_mul_pd(m6, cc));
                w = _mm_andnot_pd(_mm_cmpeq_pd(w, zero), _mm_div_pd(tab_size, w));
                const __m128d fx = _mm_max_pd(lo, _mm_min_pd(hi, _mm_mul_pd(_mm_add_pd(x_0, _mm_mul_pd(m0, cc)), w)));
                const __m128d fy = _mm_max_pd(lo, _mm_min_pd(hi, _mm_mul_pd(_mm_add_pd(y_0, _mm_mul_pd(m3, cc)), w)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(Xs), _mm_cvtpd_epi32(fx));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(Ys), _mm_cvtpd_epi32(fy));
                for (int i = 0; i < 2; ++i)
                    position(Xs[i], Ys[i], W, inner_w, inner_h, c + i, sx.data(), sy.data(), off.data(), frac.data());
            }
#endif
            for (; c < bw; ++c) {
                double w = W0 + M[6] * c;
                w = w != 0 ? k_tab_size / w : 0;
                const double fx = std::max(static_cast<double>(INT_MIN), std::min(static_cast<double>(INT_MAX), (X0 + M[0] * c) * w));
                const double fy = std::max(static_cast<double>(INT_MIN), std::min(static_cast<double>(INT_MAX), (Y0 + M[3] * c) * w));
                position(round_to_int(fx), round_to_int(fy), W, inner_w, inner_h, c, sx.data(), sy.data(), off.data(),
                         frac.data());
            }
            for (unsigned int l = 0; l < job.layers; ++l) {
                const unsigned char* S = job.src + l * job.src_plane;
                unsigned char* D = job.dst + l * job.dst_plane + static_cast<size_t>(y) * job.cols + x0;
                for (size_t k = 0; k < static_cast<size_t>(bw); ++k) {
                    const int px = sx[k], py = sy[k];
                    const float* w = tab[frac[k]];
                    float v;
                    if (off[k] >= 0) {
                        const unsigned char* p = S + off[k];
                        v = to_float[p[0]] * w[0] + to_float[p[1]] * w[1] + to_float[p[W]] * w[2] +
                            to_float[p[W + 1]] * w[3];
                    } else if (px >= W || px + 1 < 0 || py >= H || py + 1 < 0) {
                        v = 0.f;
                    } else {
                        v = border_sample(S, W, H, px, py, w);
                    }
                    // Samples of bytes lie in [0, 256): truncated straight.
                    D[k] = v >= 0.f && v < 256.f ? static_cast<unsigned char>(static_cast<int>(v))
                                                 : array_detail::convert_element<unsigned char>(static_cast<double>(v));
                }
            }
        }
}

}  // namespace

void invert_affine_as_opencv(double M[6])
{
    double D = M[0] * M[4] - M[1] * M[3];
    D = D != 0 ? 1. / D : 0;
    const double A11 = M[4] * D, A22 = M[0] * D;
    M[0] = A11;
    M[1] *= -D;
    M[3] *= -D;
    M[4] = A22;
    const double b1 = -M[0] * M[2] - M[1] * M[5];
    const double b2 = -M[3] * M[2] - M[4] * M[5];
    M[2] = b1;
    M[5] = b2;
}

VArray warp_affine_float(const VArray& image, const float m[6], int rows, int cols)
{
    VArray out;
    if (rows <= 0 || cols <= 0 || image.inq_is_empty())
        return out;
    const unsigned int layers = image.inq_no_layers();
    out.create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), layers);

    WarpJob job;
    job.src = image.inq_data_ptr();
    job.src_rows = static_cast<int>(image.inq_no_rows());
    job.src_cols = static_cast<int>(image.inq_no_cols());
    job.src_plane = static_cast<size_t>(job.src_rows) * job.src_cols;
    job.dst = out.inq_data_ptr();
    job.rows = rows;
    job.cols = cols;
    job.dst_plane = static_cast<size_t>(rows) * cols;
    job.layers = layers;

    // The inverse of the forward map, in double from its single-precision
    // entries, in OpenCV's order of operations.
    for (int i = 0; i < 6; ++i)
        job.M[i] = static_cast<double>(m[i]);
    invert_affine_as_opencv(job.M);

    const int bands = (rows + k_tile_rows - 1) / k_tile_rows;
    VOpenCVThreadBackend::s_parallel_for(cv::Range(0, bands), [&](const cv::Range& r) {
        warp_rows(job, r.start * k_tile_rows, std::min(rows, r.end * k_tile_rows));
    });
    return out;
}

bool warp_perspective_bytes(const VImage& image, const double inverse[9], int rows, int cols, VImage* out)
{
    if (rows <= 0 || cols <= 0 || image.inq_is_empty() || out == nullptr)
        return false;
    const unsigned int layers = image.inq_no_layers();
    if (!out->create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), layers))
        return false;
    array_detail::advise_large_buffer(out->inq_data_ptr(), out->inq_no_elements());
    PerspectiveJob job;
    job.src = image.inq_data_ptr();
    job.src_rows = static_cast<int>(image.inq_no_rows());
    job.src_cols = static_cast<int>(image.inq_no_cols());
    job.src_plane = static_cast<size_t>(job.src_rows) * job.src_cols;
    job.dst = out->inq_data_ptr();
    job.rows = rows;
    job.cols = cols;
    job.dst_plane = static_cast<size_t>(rows) * cols;
    job.layers = layers;
    // OpenCV's blocks: 16 rows (fewer in a shorter output) and as many
    // columns as make 1024 pixels, no more than the output's width.
    job.block_cols = std::min(1024 / std::min(16, rows), cols);
    for (int i = 0; i < 9; ++i)
        job.M[i] = inverse[i];
    const int bands = (rows + k_tile_rows - 1) / k_tile_rows;
    VOpenCVThreadBackend::s_parallel_for(cv::Range(0, bands), [&](const cv::Range& r) {
        perspective_rows(job, r.start * k_tile_rows, std::min(rows, r.end * k_tile_rows));
    });
    return true;
}

}  // namespace transform_detail
}  // namespace HLXVisionLib

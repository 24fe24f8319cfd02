#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayMatrixBase.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace HLXVisionLib {

const double VPreProcConvolver::FILTER_SMOOTH_3x3[9] = {1.0 / 13, 1.0 / 13, 1.0 / 13, 1.0 / 13, 5.0 / 13,
                                                        1.0 / 13, 1.0 / 13, 1.0 / 13, 1.0 / 13};
const double VPreProcConvolver::FILTER_BLUR_3x3[9] = {1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9,
                                                      1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9};
const double VPreProcConvolver::FILTER_DEFOCUS_3x3[9] = {0.125, 0.125, 0.125, 0.125, 0.0,
                                                         0.125, 0.125, 0.125, 0.125};
const double VPreProcConvolver::FILTER_IMPULSE_3x3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const double VPreProcConvolver::FILTER_EDGE_ENHANCE_3x3[9] = {-1, -1, -1, -1, 10, -1, -1, -1, -1};
const double VPreProcConvolver::FILTER_SHARPEN_3x3[9] = {-2, -2, -2, -2, 32, -2, -2, -2, -2};
const double VPreProcConvolver::FILTER_SOBELX_3x3[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
const double VPreProcConvolver::FILTER_SOBELY_3x3[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const double VPreProcConvolver::FILTER_GAUSSIAN_5x5[25] = {1, 4,  7,  4,  1,  4,  16, 26, 16, 4, 7, 26, 41,
                                                           26, 7, 4, 16, 26, 16, 4, 1,  4,  7,  4, 1};
const double VPreProcConvolver::FILTER_SMOOTH_5x5[25] = {1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 1, 5, 44,
                                                         5, 1, 1, 5, 5, 5, 1, 1, 1, 1, 1, 1};
const double VPreProcConvolver::FILTER_BLUR_5x5[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const double VPreProcConvolver::FILTER_DEFOCUS_5x5[25] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0,
                                                          0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};

namespace {

// Clamped without branches (signs of sums are unpredictable): max(0, v)
// gives 0 for NaN, then the cut to 255 and the truncation. Inline in the
// convolution's store loop.
template <typename K>
inline unsigned char clamped_byte(K value)
{
    const K v = std::min(K(255), std::max(K(0), value));
    return static_cast<unsigned char>(static_cast<int>(v));
}

}  // namespace

void VPreProcConvolver::assign_and_normalise(unsigned char* out, double* value)
{
    *out = clamped_byte(*value);
}

void VPreProcConvolver::assign_and_normalise(unsigned char* out, float* value)
{
    *out = clamped_byte(*value);
}

namespace {

// The stores of one sum into each output type.
template <typename K>
inline void store(double* out, K v)
{
    *out = static_cast<double>(v);
}
template <typename K>
inline void store(float* out, K v)
{
    *out = static_cast<float>(v);
}
template <typename K>
inline void store(int* out, K v)
{
    // Truncation toward zero; sums beyond the int range saturate and NaN
    // stores 0 rather than leaving the conversion undefined.
    if (v >= static_cast<K>(INT_MAX))
        *out = INT_MAX;
    else if (v <= static_cast<K>(INT_MIN))
        *out = INT_MIN;
    else if (v == v)
        *out = static_cast<int>(v);
    else
        *out = 0;
}
// VPreProcConvolver::assign_and_normalise, inlined.
inline void store(unsigned char* out, double v)
{
    *out = clamped_byte(v);
}
inline void store(unsigned char* out, float v)
{
    *out = clamped_byte(v);
}

// One instance per input, output and kernel type. rot is the kernel turned
// by 180 degrees, kh rows of kw values. Every pixel's terms are added in
// the order kernel row, then kernel column, starting from zero, as a
// pixel-by-pixel loop would add them; terms outside the plane are left out.
// Rows the whole kernel covers are summed pixel by pixel with the kernel
// held in registers (KW x KH known at compile time, KW = 0 for any size),
// the others row by row into an accumulator whose inner loop runs along
// the row over contiguous elements.
template <typename In, typename Out, typename K, int KW = 0, int KH = 0>
void convolve_typed(const In* in, Out* out, const K* rot, int W, int H, int L, int kw, int kh)
{
    const int ah = kh / 2, aw = kw / 2;
    std::vector<K> acc(static_cast<size_t>(W));
    // The unrolled kernel in locals: the output cannot overwrite them, so
    // they stay in registers.
    constexpr int KW_ = KW ? KW : 1, KH_ = KH ? KH : 1;
    K weights[KW_ * KH_];
    for (int t = 0; t < KW_ * KH_; ++t)
        weights[t] = KW ? rot[t] : K(0);
    // Row i of a plane, terms outside the plane left out.
    auto bounded_row = [&](const In* plane, int i) {
        std::fill(acc.begin(), acc.end(), K(0));
        const int k0 = std::max(0, ah - i);
        const int k1 = i + ah < H ? kh : H + ah - i;
        for (int k = k0; k < k1; ++k) {
            const In* row = plane + static_cast<size_t>(W) * (i + k - ah);
            const K* krow = rot + static_cast<size_t>(kw) * k;
            for (int m = 0; m < kw; ++m) {
                // Columns j whose term j + m - aw lies inside the row.
                const int j0 = std::max(0, aw - m);
                const int j1 = std::min(W, W + aw - m);
                if (j0 >= j1)
                    continue;
                const K w = krow[m];
                const In* src = row + (j0 + m - aw);
                K* a = acc.data() + j0;
                const int n = j1 - j0;
                for (int j = 0; j < n; ++j)
                    a[j] += w * static_cast<K>(src[j]);
            }
        }
    };
    for (int l = 0; l < L; ++l) {
        const In* plane = in + static_cast<size_t>(W) * H * l;
        Out* oplane = out + static_cast<size_t>(W) * H * l;
        for (int i = 0; i < H; ++i) {
            Out* orow = oplane + static_cast<size_t>(W) * i;
            if (KW == 0 || i < ah || i + ah >= H || W < kw) {
                bounded_row(plane, i);
                for (int j = 0; j < W; ++j)
                    store(orow + j, acc[j]);
                continue;
            }
            // Interior row: the border columns through the accumulator, the
            // columns the whole kernel covers in registers.
            const In* first = plane + static_cast<size_t>(W) * (i - ah);
            auto border_pixel = [&](int j) {
                K sum = K(0);
                for (int k = 0; k < kh; ++k)
                    for (int m = 0; m < kw; ++m) {
                        const int col = j + m - aw;
                        if (col >= 0 && col < W)
                            sum += rot[k * kw + m] * static_cast<K>(first[static_cast<size_t>(W) * k + col]);
                    }
                store(orow + j, sum);
            };
            for (int j = 0; j < aw; ++j)
                border_pixel(j);
            for (int j = W - aw; j < W; ++j)
                border_pixel(j);
            const In* top = plane + static_cast<size_t>(W) * (i - ah) - aw;
#pragma omp simd
            for (int j = aw; j < W - aw; ++j) {
                K sum = K(0);
                for (int k = 0; k < KH_; ++k)
                    for (int m = 0; m < KW_; ++m)
                        sum += weights[k * KW_ + m] * static_cast<K>(top[static_cast<size_t>(W) * k + j + m]);
                store(orow + j, sum);
            }
        }
    }
}

// Byte pictures under kernels whose weights are whole multiples of 2^-s
// (s at most 8) with small sums: every term and every partial sum of the
// general loop is then an integer times 2^-s, held exactly in double (and,
// below 2^24, in float) whatever the order of the terms. The same sums in
// 32-bit integers therefore store exactly what the general loop stores, at
// a fraction of its cost.
struct ExactKernel
{
    std::vector<int> weights;
    int shift = 0;
    bool usable = false;
    bool narrow = false;  // every partial sum within a 16-bit integer
};

template <typename K>
ExactKernel exact_kernel(const K* rot, size_t n)
{
    ExactKernel e;
    for (int s = 0; s <= 8; ++s) {
        const double scale = std::ldexp(1.0, s);
        std::vector<int> w(n);
        long long magnitude = 0;
        bool whole = true;
        for (size_t t = 0; t < n && whole; ++t) {
            const double v = static_cast<double>(rot[t]) * scale;
            whole = std::fabs(v) <= 32767.0 && v == std::floor(v);
            if (whole) {
                w[t] = static_cast<int>(v);
                magnitude += std::abs(w[t]);
            }
        }
        if (!whole)
            continue;
        // Every partial sum lies within 255 times the weights' magnitudes.
        if (255 * magnitude >= (1LL << 24))
            return e;
        e.weights = std::move(w);
        e.shift = s;
        e.usable = true;
        e.narrow = 255 * magnitude <= 32767;
        return e;
    }
    return e;
}

// The general loop's stores of the sum S * 2^-shift.
inline void store_exact(double* out, int sum, int, double unit)
{
    *out = static_cast<double>(sum) * unit;
}
inline void store_exact(float* out, int sum, int, double unit)
{
    *out = static_cast<float>(static_cast<double>(sum) * unit);
}
inline void store_exact(int* out, int sum, int, double unit)
{
    *out = static_cast<int>(static_cast<double>(sum) * unit);
}
inline void store_exact(unsigned char* out, int sum, int shift, double)
{
    *out = static_cast<unsigned char>(sum <= 0 ? 0 : std::min(255, sum >> shift));
}

template <typename Out, int KW, int KH>
void convolve_bytes_exact(const unsigned char* in, Out* out, const ExactKernel& kernel, int W, int H, int L)
{
    constexpr int ah = KH / 2, aw = KW / 2;
    int w[KW * KH];
    for (int t = 0; t < KW * KH; ++t)
        w[t] = kernel.weights[static_cast<size_t>(t)];
    const int shift = kernel.shift;
    const double unit = std::ldexp(1.0, -shift);
    std::vector<int> acc(static_cast<size_t>(W));
    std::vector<short> narrow_acc(kernel.narrow ? static_cast<size_t>(W) : 0);
    for (int l = 0; l < L; ++l) {
        const unsigned char* plane = in + static_cast<size_t>(W) * H * l;
        Out* oplane = out + static_cast<size_t>(W) * H * l;
        for (int i = 0; i < H; ++i) {
            Out* orow = oplane + static_cast<size_t>(W) * i;
            int* a = acc.data();
            if (i < ah || i + ah >= H || W < KW) {
                // Rows the kernel overhangs: terms outside the plane left out.
                std::fill(acc.begin(), acc.end(), 0);
                for (int k = std::max(0, ah - i); k < std::min(KH, H + ah - i); ++k) {
                    const unsigned char* row = plane + static_cast<size_t>(W) * (i + k - ah);
                    for (int m = 0; m < KW; ++m) {
                        const int wt = w[k * KW + m];
                        for (int j = std::max(0, aw - m); j < std::min(W, W + aw - m); ++j)
                            a[j] += wt * static_cast<int>(row[j + m - aw]);
                    }
                }
            } else {
                const unsigned char* first = plane + static_cast<size_t>(W) * (i - ah);
                auto border_pixel = [&](int j) {
                    int sum = 0;
                    for (int k = 0; k < KH; ++k)
                        for (int m = 0; m < KW; ++m) {
                            const int col = j + m - aw;
                            if (col >= 0 && col < W)
                                sum += w[k * KW + m] * static_cast<int>(first[static_cast<size_t>(W) * k + col]);
                        }
                    a[j] = sum;
                };
                for (int j = 0; j < aw; ++j)
                    border_pixel(j);
                for (int j = W - aw; j < W; ++j)
                    border_pixel(j);
                const unsigned char* rows[KH];
                for (int k = 0; k < KH; ++k)
                    rows[k] = first + static_cast<size_t>(W) * k - aw;
                if (kernel.narrow) {
                    // Sums within 16 bits: twice the lanes per vector.
                    short w16[KW * KH];
                    for (int t = 0; t < KW * KH; ++t)
                        w16[t] = static_cast<short>(w[t]);
                    short* a16 = narrow_acc.data();
#pragma omp simd
                    for (int j = aw; j < W - aw; ++j) {
                        short sum = 0;
                        for (int k = 0; k < KH; ++k)
                            for (int m = 0; m < KW; ++m)
                                sum = static_cast<short>(sum + w16[k * KW + m] * static_cast<short>(rows[k][j + m]));
                        a16[j] = sum;
                    }
                    for (int j = aw; j < W - aw; ++j)
                        a[j] = a16[j];
                } else {
                    // One term at a time along the row: contiguous loads
                    // into the accumulator (integer sums in any order).
                    for (int j = aw; j < W - aw; ++j)
                        a[j] = 0;
                    for (int k = 0; k < KH; ++k)
                        for (int m = 0; m < KW; ++m) {
                            // Weights lie within 16 bits: 16 x 16 -> 32-bit
                            // products, which plain SSE2 multiplies in vectors.
                            const short wt = static_cast<short>(w[k * KW + m]);
                            if (wt == 0)
                                continue;
                            const unsigned char* src = rows[k] + m;
#pragma omp simd
                            for (int j = aw; j < W - aw; ++j)
                                a[j] += static_cast<int>(wt) * static_cast<int>(static_cast<short>(src[j]));
                        }
                }
            }
            for (int j = 0; j < W; ++j)
                store_exact(orow + j, a[j], shift, unit);
        }
    }
}

// The 3 x 3 and 5 x 5 kernels through their unrolled forms.
template <typename In, typename Out, typename K>
void convolve_sized(const In* in, Out* out, const K* rot, int W, int H, int L, int kw, int kh)
{
    if constexpr (std::is_same<In, unsigned char>::value) {
        if ((kw == 3 && kh == 3) || (kw == 5 && kh == 5)) {
            const ExactKernel exact = exact_kernel(rot, static_cast<size_t>(kw) * kh);
            if (exact.usable) {
                if (kw == 3)
                    convolve_bytes_exact<Out, 3, 3>(in, out, exact, W, H, L);
                else
                    convolve_bytes_exact<Out, 5, 5>(in, out, exact, W, H, L);
                return;
            }
        }
    }
    if (kw == 3 && kh == 3)
        convolve_typed<In, Out, K, 3, 3>(in, out, rot, W, H, L, kw, kh);
    else if (kw == 5 && kh == 5)
        convolve_typed<In, Out, K, 5, 5>(in, out, rot, W, H, L, kw, kh);
    else
        convolve_typed<In, Out, K>(in, out, rot, W, H, L, kw, kh);
}

template <typename In, typename Out>
void dispatch_kernel(const In* in, VArrayBase* output, const VArrayMatrixBase& kernel, int W, int H, int L)
{
    Out* out = static_cast<Out*>(output->inq_void_ptr());
    const int kw = static_cast<int>(kernel.inq_no_cols());
    const int kh = static_cast<int>(kernel.inq_no_rows());
    const size_t n = static_cast<size_t>(kw) * kh;
    switch (kernel.inq_type()) {
    case 'd': {
        const double* k = static_cast<const double*>(kernel.inq_void_ptr());
        std::vector<double> rot(n);
        for (size_t t = 0; t < n; ++t)
            rot[t] = k[n - 1 - t];
        convolve_sized<In, Out, double>(in, out, rot.data(), W, H, L, kw, kh);
        break;
    }
    case 'f': {
        const float* k = static_cast<const float*>(kernel.inq_void_ptr());
        std::vector<float> rot(n);
        for (size_t t = 0; t < n; ++t)
            rot[t] = k[n - 1 - t];
        convolve_sized<In, Out, float>(in, out, rot.data(), W, H, L, kw, kh);
        break;
    }
    default:
        break;
    }
}

template <typename In>
void dispatch_output(const VArrayBase& input, VArrayBase* output, const VArrayMatrixBase& kernel, int W, int H,
                     int L)
{
    const In* in = static_cast<const In*>(input.inq_void_ptr());
    switch (output->inq_type()) {
    case 'd':
        dispatch_kernel<In, double>(in, output, kernel, W, H, L);
        break;
    case 'f':
        dispatch_kernel<In, float>(in, output, kernel, W, H, L);
        break;
    case 'i':
        dispatch_kernel<In, int>(in, output, kernel, W, H, L);
        break;
    case 'c':
        dispatch_kernel<In, unsigned char>(in, output, kernel, W, H, L);
        break;
    default:
        break;
    }
}

}  // namespace

void VPreProcConvolver::convolve(const VArrayBase& input, VArrayBase* output, const VArrayMatrixBase& kernel)
{
    if (output == nullptr) {
        VWarn("VPreProcConvolver::convolve -- the output array is NULL\n");
        return;
    }
    const int W = static_cast<int>(input.inq_no_cols());
    const int H = static_cast<int>(input.inq_no_rows());
    if (output->inq_no_cols() != input.inq_no_cols() || output->inq_no_rows() != input.inq_no_rows()) {
        VWarn("VPreProcConvolver::convolve -- the output has %u x %u elements, the input %u x %u: nothing "
              "written\n",
              output->inq_no_rows(), output->inq_no_cols(), input.inq_no_rows(), input.inq_no_cols());
        return;
    }
    const int L = static_cast<int>(std::min(input.inq_no_layers(), output->inq_no_layers()));
    if (W == 0 || H == 0 || L == 0)
        return;
    switch (input.inq_type()) {
    case 'd':
        dispatch_output<double>(input, output, kernel, W, H, L);
        break;
    case 'f':
        dispatch_output<float>(input, output, kernel, W, H, L);
        break;
    case 'i':
        dispatch_output<int>(input, output, kernel, W, H, L);
        break;
    case 'c':
        dispatch_output<unsigned char>(input, output, kernel, W, H, L);
        break;
    default:
        break;
    }
}

void VPreProcConvolver::convolve_raw_kernel(const VArrayBase& input, VArrayBase* output, const double* values,
                                            int kw, int kh)
{
    if (kw < 0 || kh < 0 || (values == nullptr && kw > 0 && kh > 0)) {
        VWarn("VPreProcConvolver::convolve_raw_kernel -- a kernel of %d x %d values needs its values\n", kh, kw);
        return;
    }
    VArray kernel(static_cast<unsigned int>(kh), static_cast<unsigned int>(kw));
    const size_t n = static_cast<size_t>(kw) * static_cast<size_t>(kh);
    if (n > 0)
        std::copy(values, values + n, kernel.inq_data_ptr());
    convolve(input, output, kernel);
}

}  // namespace HLXVisionLib

/*
 * Implements in-place arithmetic, transposition, inversion, rounding, row and column statistics,
 * factories and products for matrices of double or float. Most methods reach their elements
 * through with_real or with_real_pair, which pick the typed pointer from the array's type letter
 * and run a generic lambda on it; for another element type the lambda is not run. The kernels
 * index the buffer directly, row by row and layer after layer, so element (r, c, l) sits at c + C
 * * (r + R * l). The statistics build on one another: the deviation on the variance, the variance
 * on the mean. They resize the receiver before reading the source, so the two must be different
 * arrays.
 */
#include "HLXVisionLib/Arrays/VArrayMatrixBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace HLXVisionLib {

using array_detail::element_t;

namespace {

// Calls f with the buffer of a double or float array; false otherwise.
template <typename A, typename F>
bool with_real(A& a, F&& f)
{
    using V = std::conditional_t<std::is_const<A>::value, const void, void>;
    // The constness of the array carries over to the pointer f receives. The pointer is fetched
    // once, so an f that resizes the array must ask for the buffer again before writing.
    V* p = a.inq_void_ptr();
    switch (a.inq_type()) {
    case 'd': f(static_cast<std::conditional_t<std::is_const<A>::value, const double*, double*>>(p)); return true;
    case 'f': f(static_cast<std::conditional_t<std::is_const<A>::value, const float*, float*>>(p)); return true;
    default: return false;
    }
}

template <typename A, typename B, typename F>
bool with_real_pair(A& a, B& b, F&& f)
{
    // The two arrays may differ in element type, so f must compile for all four mixes of double
    // and float. The flag stays false, and f is not run, unless both arrays are real.
    bool done = false;
    with_real(a, [&](auto* pa) { done = with_real(b, [&](auto* pb) { f(pa, pb); }); });
    return done;
}

// The reduced shape of a statistic along dim, rows first.
void reduced_shape(const VArrayBase& src, unsigned int dim, unsigned int* r, unsigned int* c, unsigned int* l)
{
    *r = src.inq_no_rows();
    *c = src.inq_no_cols();
    *l = src.inq_no_layers();
    // The last branch takes 2 and anything above it, so callers must reject larger values first. A
    // 3x4x2 source gives 1x4x2, 3x1x2 or 3x4x1.
    if (dim == 0)
        *r = 1;
    else if (dim == 1)
        *c = 1;
    else
        *l = 1;
}

// For position (r, c, l) of the reduced shape: the first source index of
// the run along dim, its stride and its length.
void run_of(const VArrayBase& src, unsigned int dim, unsigned int r, unsigned int c, unsigned int l, size_t* start,
            size_t* stride, size_t* n)
{
    // In a source of 2 rows, 3 columns and 2 layers, dim 0 at c = 1, l = 1 starts at 1 + 3 * 2 * 1
    // = 7 with stride 3 and length 2, which visits elements 7 and 10. The coordinate along dim
    // itself is not used.
    const size_t R = src.inq_no_rows(), C = src.inq_no_cols(), L = src.inq_no_layers();
    if (dim == 0) {
        *start = c + C * R * l;
        *stride = C;
        *n = R;
    } else if (dim == 1) {
        *start = C * (r + R * l);
        *stride = 1;
        *n = C;
    } else {
        *start = c + C * r;
        *stride = R * C;
        *n = L;
    }
}

// The number of rows a per-row vector can serve: all R when it has at least
// R entries, else (after a warning naming the operation) only those it has,
// so nothing is read past its buffer.
size_t rows_served(const VArrayBase& v, size_t R, const char* warning)
{
    if (v.inq_no_elements() >= R)
        return R;
    VWarn(warning);
    return v.inq_no_elements();
}

template <typename T>
void transpose_layers(VArrayMatrixBase* a, T* p)
{
    const size_t R = a->inq_no_rows(), C = a->inq_no_cols(), L = a->inq_no_layers();
    // A separate buffer is needed because a non-square transposition moves elements onto places
    // not yet read. In a 2x3 layer, element (0, 2) goes from index 2 to index 2 * 2 + 0 = 4.
    std::vector<T> out(R * C * L);
    for (size_t l = 0; l < L; ++l)
        for (size_t r = 0; r < R; ++r)
            for (size_t c = 0; c < C; ++c)
                out[l * R * C + c * R + r] = p[l * R * C + r * C + c];
    // Resizing may replace the buffer, so p must not be used from here on and the destination
    // pointer is fetched anew. R and C were read beforehand and still hold the old shape.
    a->create(static_cast<unsigned int>(C), static_cast<unsigned int>(R), static_cast<unsigned int>(L));
    std::copy(out.begin(), out.end(), static_cast<T*>(a->inq_void_ptr()));
}

template <typename T>
void invert_general(T* p, int n)
{
    using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The map works directly on the caller's n * n elements in row order. The inverse is built in
    // a matrix of its own before it overwrites them. The factorisation does not test for
    // singularity, so the matrix must be invertible.
    Eigen::Map<Mat> m(p, n, n);
    Mat inv = Eigen::PartialPivLU<Mat>(m).inverse();
    m = inv;
}

template <typename T>
void invert_2(T* p)
{
    // All four values are read before the first write, since the result goes into the same buffer.
    // For {4, 7, 2, 6} the determinant is 10 and the result {0.6, -0.7, -0.2, 0.4}. A determinant
    // of 0 leaves infinities or NaN.
    const T a = p[0], b = p[1], c = p[2], d = p[3];
    const T det = a * d - b * c;
    p[0] = d / det;
    p[1] = -b / det;
    p[2] = -c / det;
    p[3] = a / det;
}

template <typename T>
void invert_3(T* p)
{
    const T a = p[0], b = p[1], c = p[2], d = p[3], e = p[4], f = p[5], g = p[6], h = p[7], i = p[8];
    // The inverse is the transposed cofactor matrix divided by this determinant, which is why p[1]
    // uses b, c, h and i rather than the cofactor of position 1. As in the 2x2 case, a zero
    // determinant is not caught.
    const T det = a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
    p[0] = (e * i - f * h) / det;
    p[1] = (c * h - b * i) / det;
    p[2] = (b * f - c * e) / det;
    p[3] = (f * g - d * i) / det;
    p[4] = (a * i - c * g) / det;
    p[5] = (c * d - a * f) / det;
    p[6] = (d * h - e * g) / det;
    p[7] = (b * g - a * h) / det;
    p[8] = (a * e - b * d) / det;
}

}  // namespace

// Entry r of v is added to the whole of row r, which adds v to each column. With v = {10, 20}, the
// 2x3 matrix {1, 2, 3, 4, 5, 6} becomes {11, 12, 13, 24, 25, 26}. The loops cover the first layer.
void VArrayMatrixBase::add_to_columns(const VArrayMatrixBase& v)
{
    const size_t C = inq_no_cols();
    const size_t R = rows_served(v, inq_no_rows(),
                                 "VArrayMatrixBase::add_to_columns -- the vector has fewer entries than the matrix has rows\n");
    with_real_pair(*this, v, [&](auto* x, const auto* pv) {
        using T = element_t<decltype(x)>;
        for (size_t r = 0; r < R; ++r) {
            // The entry is converted to the matrix's own element type before use, so a double
            // vector is rounded to float when applied to a float matrix.
            const T s = static_cast<T>(pv[r]);
            for (size_t c = 0; c < C; ++c)
                x[r * C + c] += s;
        }
    });
}

void VArrayMatrixBase::subtract_from_columns(const VArrayMatrixBase& v)
{
    const size_t C = inq_no_cols();
    // If v is too short, the rows past its end keep their values.
    const size_t R = rows_served(v, inq_no_rows(),
                                 "VArrayMatrixBase::subtract_from_columns -- the vector has fewer entries than the matrix has rows\n");
    with_real_pair(*this, v, [&](auto* x, const auto* pv) {
        using T = element_t<decltype(x)>;
        for (size_t r = 0; r < R; ++r) {
            const T s = static_cast<T>(pv[r]);
            for (size_t c = 0; c < C; ++c)
                x[r * C + c] -= s;
        }
    });
}

void VArrayMatrixBase::pointwise_multiply_columns(const VArrayMatrixBase& v)
{
    const size_t C = inq_no_cols();
    const size_t R = rows_served(v, inq_no_rows(),
                                 "VArrayMatrixBase::pointwise_multiply_columns -- the vector has fewer entries than the matrix has rows\n");
    with_real_pair(*this, v, [&](auto* x, const auto* pv) {
        using T = element_t<decltype(x)>;
        for (size_t r = 0; r < R; ++r) {
            const T s = static_cast<T>(pv[r]);
            for (size_t c = 0; c < C; ++c)
                x[r * C + c] *= s;
        }
    });
}

void VArrayMatrixBase::transpose()
{
    // A row vector and a column vector have the same order in memory, so exchanging the two sizes
    // is enough. This shortcut does not look at the element type, whereas the general path below
    // moves double and float data.
    if (inq_no_cols() == 1 || inq_no_rows() == 1) {
        std::swap(dims[0], dims[1]);
        return;
    }
    with_real(*this, [&](auto* p) { transpose_layers(this, p); });
}

bool VArrayMatrixBase::invert_square()
{
    // Callers must have established that the matrix is square. Sizes 2 and 3 use closed formulas
    // and other sizes the LU path. The result true says nothing about singularity, which shows up
    // as infinities or NaN in the elements.
    const int n = static_cast<int>(inq_no_rows());
    with_real(*this, [&](auto* p) {
        if (n == 2)
            invert_2(p);
        else if (n == 3)
            invert_3(p);
        else
            invert_general(p, n);
    });
    return true;
}

bool VArrayMatrixBase::invert()
{
    // A single element is replaced by its reciprocal before the dimension and shape checks, so it
    // need not pass them. A 0 becomes infinity.
    if (inq_no_elements() == 1) {
        with_real(*this, [&](auto* p) { p[0] = 1 / p[0]; });
        return true;
    }
    if (inq_no_dims() != 2) {
        VWarn("VArrayMatrixBase::inverse - can only invert matrices of two dimensions\n");
        return false;
    }
    if (inq_no_cols() != inq_no_rows()) {
        VWarn("VArrayMatrixBase::inverse - matrix must be square\n");
        return false;
    }
    return invert_square();
}

bool VArrayMatrixBase::invert_sym_def()
{
    // Fewer than two dimensions are accepted here, unlike in invert(). Symmetry is neither checked
    // nor exploited: the matrix goes through the same routines as a general one.
    if (inq_no_dims() >= 3) {
        VWarn("VArrayMatrixBase::inverse_sym_def - can only invert matrices of two dimensions\n");
        return false;
    }
    if (inq_no_cols() != inq_no_rows()) {
        VWarn("VArrayMatrixBase::inverse_sym_def - matrix must be square\n");
        return false;
    }
    // An empty matrix counts as inverted, so the numeric routines do not see a size of 0 from this
    // method.
    if (inq_is_empty())
        return true;
    return invert_square();
}

void VArrayMatrixBase::whiten_rows(const VArrayMatrixBase& mean, const VArrayMatrixBase& std)
{
    const size_t C = inq_no_cols();
    // The element type is worked out for mean alone and then used to read std as well. Without
    // this check a float buffer could be read as doubles; if the types differ, the matrix is left
    // unchanged.
    if (mean.inq_type() != std.inq_type())
        return;
    const char* warning = "VArrayMatrixBase::whiten_rows -- the statistics have fewer entries than the matrix has rows\n";
    // The shorter of the two statistics limits the rows, and rows beyond that keep their values. A
    // row {2, 4, 6} with mean 4 and deviation 2 becomes {-1, 0, 1}.
    const size_t R = std::min(rows_served(mean, inq_no_rows(), warning), rows_served(std, inq_no_rows(), warning));
    with_real_pair(*this, mean, [&](auto* x, const auto* pm) {
        using T = element_t<decltype(x)>;
        using S = element_t<decltype(pm)>;
        const S* ps = static_cast<const S*>(std.inq_void_ptr());
        for (size_t r = 0; r < R; ++r) {
            const T m = static_cast<T>(pm[r]), s = static_cast<T>(ps[r]);
            for (size_t c = 0; c < C; ++c)
                x[r * C + c] = (x[r * C + c] - m) / s;
        }
    });
}

namespace {

// Replaces each element by f of its value as a double, stored back in the
// element type.
template <typename F>
void map_each_real(VArrayMatrixBase& a, F f)
{
    const size_t n = a.inq_no_elements();
    // A float goes through double and back, so one function on doubles serves both types. Other
    // element types are left as they are.
    with_real(a, [&](auto* p) {
        using T = element_t<decltype(p)>;
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<T>(f(static_cast<double>(p[i])));
    });
}

}  // namespace

void VArrayMatrixBase::floor()
{
    map_each_real(*this, [](double v) { return VFloor(v); });
}

void VArrayMatrixBase::ceil()
{
    map_each_real(*this, [](double v) { return VCeil(v); });
}

void VArrayMatrixBase::round()
{
    map_each_real(*this, [](double v) { return VRound(v); });
}

void VArrayMatrixBase::force_to_uchar()
{
    // round() then clip(0, 255) over real elements: halves away from zero,
    // NaN and everything at or below 0 give 0, 255 and above give 255.
    // Clamped first, then rounded: two loops the compiler vectorises.
    const size_t n = inq_no_elements();
    const bool real = with_real(*this, [n](auto* p) {
        using T = element_t<decltype(p)>;
        // The test v > 0 is false for NaN, which therefore becomes 0. Clamping has to come before
        // the cast to int below, because casting NaN or a value beyond the int range is undefined.
        for (size_t i = 0; i < n; ++i) {
            const T v = p[i];
            p[i] = v > T(0) ? (v < T(255) ? v : T(255)) : T(0);
        }
        // Values are no longer negative, so adding 0.5 and truncating rounds halves up: 2.5 gives
        // 3, and 255 gives 255. The addition is done in double because in float the largest value
        // below 0.5 would sum to 1 and round up wrongly.
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<T>(static_cast<int>(static_cast<double>(p[i]) + 0.5));
    });
    // Arrays that are neither double nor float need no rounding here, just the limits.
    if (!real)
        clip(0, 255);
}

void VArrayMatrixBase::set_data_mean(const VArrayMatrixBase& src, unsigned int dim)
{
    if (dim > 2)
        return;
    unsigned int R, C, L;
    reduced_shape(src, dim, &R, &C, &L);
    // The receiver is resized and cleared first. If either array is not real the kernel does not
    // run, and these zeros are the result.
    zeros(R, C, L);
    with_real_pair(*this, src, [&](auto* out, const auto* in) {
        using T = element_t<decltype(out)>;
        // k walks through the receiver in storage order, in step with the three loops. Averaging
        // the 2x3 matrix {1, 2, 3, 4, 5, 6} along dim 0 gives {2.5, 3.5, 4.5}.
        size_t k = 0;
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < R; ++r)
                for (unsigned int c = 0; c < C; ++c, ++k) {
                    size_t start, stride, n;
                    run_of(src, dim, r, c, l, &start, &stride, &n);
                    double sum = 0;
                    for (size_t i = 0; i < n; ++i)
                        sum += static_cast<double>(in[start + i * stride]);
                    out[k] = static_cast<T>(sum * (1.0 / static_cast<double>(n)));
                }
    });
}

namespace {

// The variance kernel: the population variance of each run against the
// given mean (same element type as the receiving array), in double.
template <typename T, typename S>
void variance_kernel(T* out, const S* in, const T* mean, const VArrayBase& src, unsigned int dim, unsigned int R,
                     unsigned int C, unsigned int L)
{
    size_t k = 0;
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int c = 0; c < C; ++c, ++k) {
                size_t start, stride, n;
                run_of(src, dim, r, c, l, &start, &stride, &n);
                // The weight is 1/n, not 1/(n - 1): a run {1, 3} with mean 2 gives 0.5 + 0.5 = 1.
                const double inv = 1.0 / static_cast<double>(n);
                // The mean was stored in the receiver's type, so with a float receiver the
                // deviations are taken from the mean rounded to float.
                const double m = static_cast<double>(mean[k]);
                double sum = 0;
                for (size_t i = 0; i < n; ++i) {
                    const double d = static_cast<double>(in[start + i * stride]) - m;
                    sum += d * d * inv;
                }
                out[k] = static_cast<T>(sum);
            }
}

}  // namespace

void VArrayMatrixBase::set_data_var(const VArrayMatrixBase& src, unsigned int dim)
{
    if (dim > 2)
        return;
    unsigned int R, C, L;
    reduced_shape(src, dim, &R, &C, &L);
    // The mean goes through this array itself (resized), then is kept aside.
    set_data_mean(src, dim);
    with_real(*this, [&](auto* m) {
        using T = element_t<decltype(m)>;
        // The copy holds R * C * L means, one per position of the reduced shape. The kernel then
        // writes the variances into the very buffer they came from.
        std::vector<T> mean(m, m + static_cast<size_t>(R) * C * L);
        with_real(src, [&](const auto* in) {
            variance_kernel(static_cast<T*>(inq_void_ptr()), in, mean.data(), src, dim, R, C, L);
        });
    });
}

void VArrayMatrixBase::set_data_std(const VArrayMatrixBase& src, unsigned int dim)
{
    set_data_var(src, dim);
    // The roots are taken in place on the variances just stored, so a run {1, 3} ends as 1.
    sqrt_pointwise();
}

void VArrayMatrixBase::set_data_whiten_rows(const VArrayMatrixBase& src, const VArrayMatrixBase& mean,
                                            const VArrayMatrixBase& std)
{
    // Computed in src's precision, stored in this array's type; elements
    // beyond the first layer are zeros.
    create(src);
    const size_t C = src.inq_no_cols();
    const size_t total = inq_no_elements();
    const char* warning =
        "VArrayMatrixBase::set_data_whiten_rows -- the statistics have fewer entries than the matrix has rows\n";
    // The row count comes from the source and is limited by the shorter of the two statistics.
    const size_t R = std::min(rows_served(mean, src.inq_no_rows(), warning), rows_served(std, src.inq_no_rows(), warning));
    with_real_pair(*this, src, [&](auto* out, const auto* in) {
        using T = element_t<decltype(out)>;
        using S = element_t<decltype(in)>;
        // The zeroing starts right after the rows that have statistics, so it covers unserved rows
        // as well as later layers. With 4 rows, 3 columns and statistics for 2 rows, it begins at
        // index 6.
        for (size_t i = R * C; i < total; ++i)
            out[i] = 0;
        // The mean and the deviation get separately typed pointers, so they may differ in element
        // type, which whiten_rows does not allow.
        with_real_pair(mean, std, [&](const auto* pm, const auto* ps) {
            for (size_t r = 0; r < R; ++r) {
                const S m = static_cast<S>(pm[r]), s = static_cast<S>(ps[r]);
                for (size_t c = 0; c < C; ++c)
                    out[r * C + c] = static_cast<T>((in[r * C + c] - m) / s);
            }
        });
    });
}

void VArrayMatrixBase::set_data_subtract_from_columns(const VArrayMatrixBase& src, const VArrayMatrixBase& v)
{
    create(src);
    const size_t C = src.inq_no_cols();
    const size_t total = inq_no_elements();
    // Rows without an entry in v end up as zeros here, while subtract_from_columns leaves such
    // rows unchanged.
    const size_t R = rows_served(
        v, src.inq_no_rows(),
        "VArrayMatrixBase::set_data_subtract_from_columns -- the vector has fewer entries than the matrix has rows\n");
    with_real_pair(*this, src, [&](auto* out, const auto* in) {
        using T = element_t<decltype(out)>;
        using S = element_t<decltype(in)>;
        for (size_t i = R * C; i < total; ++i)
            out[i] = 0;
        with_real(v, [&](const auto* pv) {
            for (size_t r = 0; r < R; ++r) {
                // The entry is brought to the source's precision and subtracted there; the
                // difference is converted to the receiver's type on storing.
                const S s = static_cast<S>(pv[r]);
                for (size_t c = 0; c < C; ++c)
                    out[r * C + c] = static_cast<T>(in[r * C + c] - s);
            }
        });
    });
}

void VArrayMatrixBase::pointwise_divide(const VArrayMatrixBase& d)
{
    // Elements are paired by linear position without comparing shapes. Those past the end of the
    // divisor keep their values, and a divisor of 0 gives infinity or NaN.
    size_t n = inq_no_elements();
    if (d.inq_no_elements() < n) {
        VWarn("VArrayMatrixBase::pointwise_divide -- the divisor has fewer elements, only those are divided\n");
        n = d.inq_no_elements();
    }
    with_real_pair(*this, d, [&](auto* x, const auto* pd) {
        using T = element_t<decltype(x)>;
        for (size_t i = 0; i < n; ++i)
            x[i] = x[i] / static_cast<T>(pd[i]);
    });
}

void VArrayMatrixBase::logistic_sigmoid()
{
    const size_t n = inq_no_elements();
    with_real(*this, [&](auto* x) {
        using T = element_t<decltype(x)>;
        // An input of 0 gives 0.5. For a very negative input the exponential overflows to infinity
        // and the quotient becomes 0; for a very large one the exponential vanishes and the result
        // is 1.
        for (size_t i = 0; i < n; ++i)
            x[i] = T(1) / (std::exp(-x[i]) + T(1));
    });
}

void VArrayMatrixBase::copy_upper_triangle_to_lower()
{
    if (!inq_is_square()) {
        VWarn("VArrayMatrixBase::copy_upper_triangle_to_lower -- matrix must be square\n");
        return;
    }
    const size_t n = inq_no_rows();
    with_real(*this, [&](auto* x) {
        // j starts above i, so the diagonal is not touched and no source element is overwritten.
        // For n = 3 the copies go from index 1 to 3, 2 to 6 and 5 to 7.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                x[j * n + i] = x[i * n + j];
    });
}

std::unique_ptr<VArrayMatrixBase> VArrayMatrixBase::convert_from(std::unique_ptr<VArrayBase>* p)
{
    // Ownership is taken at once, so *p is null afterwards whatever the outcome. An object of
    // another class is destroyed on return, and a null input gives null.
    std::unique_ptr<VArrayBase> taken = std::move(*p);
    if (auto* m = dynamic_cast<VArrayMatrixBase*>(taken.get())) {
        // Ownership is given up before the same object is wrapped again, otherwise two pointers
        // would delete it.
        taken.release();
        return std::unique_ptr<VArrayMatrixBase>(m);
    }
    return nullptr;
}

std::unique_ptr<VArrayMatrixBase> VArrayMatrixBase::new_instance(const VString& type_name)
{
    // The name is matched without regard to case, so "Float" works; an unknown name gives null,
    // which callers must check.
    const VString name = type_name.inq_lower_case();
    if (name == VString("double"))
        return std::make_unique<VArray>();
    if (name == VString("float"))
        return std::make_unique<VArrayF>();
    return nullptr;
}

std::unique_ptr<VArrayMatrixBase> VArrayMatrixBase::new_instance(const VString& type_name, int rows, int cols,
                                                                 int layers)
{
    // Sizes that are negative or whose product exceeds what an array can
    // count are refused before anything is allocated.
    if (rows < 0 || cols < 0 || layers < 0 ||
        static_cast<long long>(rows) * cols * layers > VArrayBase::s_max_read_elements) {
        VWarn("VArrayMatrixBase::new_instance -- sizes %d x %d x %d are not valid\n", rows, cols, layers);
        return nullptr;
    }
    // Sizes of 0 pass the check above. An unknown type name gives null without a warning, unlike
    // invalid sizes.
    const VString name = type_name.inq_lower_case();
    const unsigned int r = static_cast<unsigned int>(rows), c = static_cast<unsigned int>(cols),
                       l = static_cast<unsigned int>(layers);
    if (name == VString("double"))
        return std::make_unique<VArray>(r, c, l);
    if (name == VString("float"))
        return std::make_unique<VArrayF>(r, c, l);
    return nullptr;
}

namespace VArrayMatrixFunctions {

namespace {

// One matrix-library thread, set once for the process: a product may run
// inside an OpenMP loop, and the setting is a global that must not be
// written while other threads read it.
void single_threaded_products()
{
    static std::once_flag once;
    // If several threads arrive together, one makes the setting and the others wait until it is
    // done, so no product starts before it.
    std::call_once(once, [] { Eigen::setNbThreads(1); });
}

template <typename T>
void multiply(const T* A, int m, int k, const T* B, int n, T* R)
{
    // This must precede the product, which would otherwise read the thread setting before it is
    // made.
    single_threaded_products();
    using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Eigen::Map<const Mat> a(A, m, k);
    Eigen::Map<const Mat> b(B, k, n);
    Eigen::Map<Mat> r(R, m, n);
    // The product is written straight into R without a temporary, so R must not overlap A or B. A
    // holds m * k elements, B k * n and R m * n, all in row order; the earlier contents of R are
    // replaced.
    r.noalias() = a * b;
}

}  // namespace

void matrix_multiply_internal(const double* A, int m, int k, const double* B, int n, double* R)
{
    multiply(A, m, k, B, n, R);
}

void matrix_multiply_internal(const float* A, int m, int k, const float* B, int n, float* R)
{
    multiply(A, m, k, B, n, R);
}

}  // namespace VArrayMatrixFunctions

}  // namespace HLXVisionLib

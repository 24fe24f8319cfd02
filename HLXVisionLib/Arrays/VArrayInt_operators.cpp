// Element-wise arithmetic, comparisons, predicates and statistics of the int
// array. Integer arithmetic wraps around in 32-bit two's complement: the
// sums and products are formed on unsigned values, so no overflow is
// undefined.
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace HLXVisionLib {

namespace {

inline int wrap(uint32_t v)
{
    // The conversion keeps the low 32 bits, so 0x80000000u becomes -2147483648. With it,
    // wrap_add(2147483647, 1) gives -2147483648 rather than an undefined result.
    return static_cast<int>(v);
}

inline int wrap_add(int a, int b)
{
    return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int wrap_sub(int a, int b)
{
    return wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int wrap_mul(int a, int b)
{
    // Taking the product on unsigned values keeps its low 32 bits: 65536 * 65536 is 2^32 and gives
    // 0.
    return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// An operand element as an int: ints unchanged, bytes zero-extended, reals
// truncated toward zero (NaN as 0, beyond the int range saturated).
template <typename T>
inline int operand(T v)
{
    // The branch is chosen at compile time from the element type, so integer operands pass through
    // a plain cast and reals go through the range and NaN handling of trunc_to_int.
    if constexpr (std::is_floating_point<T>::value)
        return array_detail::trunc_to_int(v);
    else
        return static_cast<int>(v);
}

// Histograms longer than this are refused rather than allocated.
constexpr long long max_histogram_bins = 1LL << 27;

}  // namespace

// --- Arithmetic with an int -------------------------------------------------------------

VArrayInt VArrayInt::operator+(int v) const
{
    // The work is done on a copy by the compound operator, so this array stays as it was and both
    // forms share one wrapping rule.
    VArrayInt out(*this);
    out += v;
    return out;
}

VArrayInt VArrayInt::operator-(int v) const
{
    VArrayInt out(*this);
    out -= v;
    return out;
}

VArrayInt VArrayInt::operator*(int v) const
{
    VArrayInt out(*this);
    out *= v;
    return out;
}

VArrayInt& VArrayInt::operator+=(int v)
{
    for (int i = 0; i < count; ++i)
        data[i] = wrap_add(data[i], v);
    return *this;
}

VArrayInt& VArrayInt::operator-=(int v)
{
    for (int i = 0; i < count; ++i)
        data[i] = wrap_sub(data[i], v);
    return *this;
}

VArrayInt& VArrayInt::operator*=(int v)
{
    for (int i = 0; i < count; ++i)
        data[i] = wrap_mul(data[i], v);
    return *this;
}

// --- Arithmetic with an array -------------------------------------------------------------

template <typename Op>
bool VArrayInt::combine_in_place(const VArrayBase& b, Op op, const char* warning)
{
    // Elements are paired by linear position and just the counts are compared, so a 2x3 and a 3x2
    // array combine without complaint. If this array has 5 elements and b has 3, elements 3 and 4
    // keep their values and the warning is issued. Surplus elements of b are ignored silently.
    const unsigned int n = std::min(inq_no_elements(), b.inq_no_elements());
    if (n < inq_no_elements())
        VWarn("%s", warning);
    // The result of with_elements is handed on. The binary + and - take false as failure and
    // return a cleared array, while the compound operators ignore it.
    return array_detail::with_elements(b, [&](const auto* pb) {
        for (unsigned int i = 0; i < n; ++i)
            data[i] = op(data[i], operand(pb[i]));
    });
}

VArrayInt VArrayInt::operator+(const VArrayBase& b) const
{
    VArrayInt out(*this);
    if (!out.combine_in_place(b, wrap_add, "VArrayInt::operator+ -- second array holds fewer elements\n"))
        out.clear();
    return out;
}

VArrayInt VArrayInt::operator-(const VArrayBase& b) const
{
    VArrayInt out(*this);
    if (!out.combine_in_place(b, wrap_sub, "VArrayInt::operator- -- second array holds fewer elements\n"))
        out.clear();
    return out;
}

VArrayInt& VArrayInt::operator+=(const VArrayBase& b)
{
    // For a += a the operand is first copied. The copy has a different address, so the inner call
    // skips this branch and the recursion ends after one level.
    if (&b == this) {
        const VArrayInt copy(*this);
        return *this += copy;
    }
    combine_in_place(b, wrap_add, "VArrayInt::operator+= -- second array holds fewer elements\n");
    return *this;
}

VArrayInt& VArrayInt::operator-=(const VArrayBase& b)
{
    if (&b == this) {
        const VArrayInt copy(*this);
        return *this -= copy;
    }
    combine_in_place(b, wrap_sub, "VArrayInt::operator-= -- second array holds fewer elements\n");
    return *this;
}

VArrayInt VArrayInt::inq_pointwise_multiply(const VArrayBase& b) const
{
    VArrayInt out(*this);
    out.pointwise_multiply(b);
    return out;
}

// --- Comparisons ----------------------------------------------------------------------

template <typename Test>
VArrayInt VArrayInt::mask(Test test) const
{
    // The result takes this array's rows, columns and layers, and the loop then writes a 1 or 0 at
    // each position, so the buffer needs no clearing first.
    VArrayInt out;
    out.create(inq_no_rows(), inq_no_cols(), inq_no_layers());
    for (int i = 0; i < count; ++i)
        out.data[i] = test(data[i]) ? 1 : 0;
    return out;
}

VArrayInt VArrayInt::operator==(int v) const
{
    return mask([v](int e) { return e == v; });
}

VArrayInt VArrayInt::operator!=(int v) const
{
    return mask([v](int e) { return e != v; });
}

VArrayInt VArrayInt::operator>(int v) const
{
    return mask([v](int e) { return e > v; });
}

VArrayInt VArrayInt::operator>=(int v) const
{
    return mask([v](int e) { return e >= v; });
}

VArrayInt VArrayInt::operator<(int v) const
{
    return mask([v](int e) { return e < v; });
}

VArrayInt VArrayInt::operator<=(int v) const
{
    return mask([v](int e) { return e <= v; });
}

VArrayInt VArrayInt::operator==(double x) const
{
    // Widening an int to double is exact, so a fractional x is compared as it stands: 2 > 1.5
    // gives 1 and 2 == 2.5 gives 0. If x is NaN, the != mask is all ones and the other five double
    // comparisons give all zeros.
    return mask([x](int e) { return static_cast<double>(e) == x; });
}

VArrayInt VArrayInt::operator!=(double x) const
{
    return mask([x](int e) { return static_cast<double>(e) != x; });
}

VArrayInt VArrayInt::operator>(double x) const
{
    return mask([x](int e) { return static_cast<double>(e) > x; });
}

VArrayInt VArrayInt::operator>=(double x) const
{
    return mask([x](int e) { return static_cast<double>(e) >= x; });
}

VArrayInt VArrayInt::operator<(double x) const
{
    return mask([x](int e) { return static_cast<double>(e) < x; });
}

VArrayInt VArrayInt::operator<=(double x) const
{
    return mask([x](int e) { return static_cast<double>(e) <= x; });
}

// Comparing with another array yields one bool for the whole array, unlike the comparisons with a
// number, which yield a mask.
bool VArrayInt::operator==(const VArrayInt& b) const
{
    return inq_is_equal(b);
}

bool VArrayInt::inq_is_equal(const VArrayInt& b) const
{
    // The shape is part of equality: a 2x3 array differs from a 3x2 one even if both hold the same
    // values in the same order. The equal counts also guarantee that std::equal stays inside b's
    // buffer.
    if (count != b.count || inq_no_cols() != b.inq_no_cols() || inq_no_rows() != b.inq_no_rows()
        || inq_no_layers() != b.inq_no_layers())
        return false;
    return count == 0 || std::equal(data, data + count, b.data);
}

bool VArrayInt::operator!=(const VArrayInt& b)
{
    return !inq_is_equal(b);
}

// --- Element functions ------------------------------------------------------------------

VArrayInt VArrayInt::inq_abs() const
{
    VArrayInt out(*this);
    out.abs();
    return out;
}

void VArrayInt::abs()
{
    // The negation is taken on unsigned values: the most negative int maps
    // onto itself.
    for (int i = 0; i < count; ++i)
        if (data[i] < 0)
            data[i] = wrap(0u - static_cast<uint32_t>(data[i]));
}

VArrayInt VArrayInt::inq_clip_above(int v) const
{
    VArrayInt out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = std::min(out.data[i], v);
    return out;
}

VArrayInt VArrayInt::inq_clip_below(int v) const
{
    VArrayInt out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = std::max(out.data[i], v);
    return out;
}

VArrayInt VArrayInt::inq_clip(int lo, int hi) const
{
    VArrayInt out(*this);
    // The upper bound is applied last, so hi decides if lo exceeds hi.
    out.clip_below(lo);
    out.clip_above(hi);
    return out;
}

// --- Predicates -----------------------------------------------------------------------

bool VArrayInt::inq_is_binary() const
{
    // An empty array counts as binary, since all_of over nothing is true. The same holds for
    // inq_in_range, whose two bounds are inclusive.
    return std::all_of(data, data + count, [](int e) { return e == 0 || e == 1; });
}

bool VArrayInt::inq_in_range(int lo, int hi) const
{
    return std::all_of(data, data + count, [lo, hi](int e) { return lo <= e && e <= hi; });
}

// --- Statistics -----------------------------------------------------------------------

int VArrayInt::inq_sum_all() const
{
    // The total is formed in double and saturates on the way back to int, unlike the wrapping
    // operators: two elements of 2000000000 give 2147483647, not a negative number.
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    return array_detail::trunc_to_int(sum);
}

template <typename Reduce>
VArrayInt VArrayInt::reduce(unsigned int dim, Reduce step, bool sum) const
{
    VArrayInt out;
    if (dim > 2)
        return out;
    // The output has extent 1 along dim and keeps the other two sizes: reducing a 2x3x1 array
    // along dim 0 gives 1x3x1, along dim 1 gives 2x1x1.
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    const unsigned int oR = dim == 0 ? 1 : R, oC = dim == 1 ? 1 : C, oL = dim == 2 ? 1 : L;
    const unsigned int extent = dim == 0 ? R : (dim == 1 ? C : L);
    out.zeros(oR, oC, oL);
    // A line of no elements keeps its 0.
    for (unsigned int l = 0; l < oL; ++l)
        for (unsigned int r = 0; r < oR; ++r)
            for (unsigned int c = 0; c < oC; ++c) {
                double acc = 0.0;
                int best = 0;
                for (unsigned int k = 0; k < extent; ++k) {
                    // The index along dim runs over k while the other two stay at the output
                    // position.
                    const int e = *inq_data_ptr(dim == 0 ? k : r, dim == 1 ? k : c, dim == 2 ? k : l);
                    // An extreme is seeded with the line's first element, not with 0, so the
                    // maximum of {-5, -2} is -2.
                    if (sum)
                        acc += e;
                    else
                        best = k == 0 ? e : step(best, e);
                }
                *out.inq_data_ptr(r, c, l) = sum ? array_detail::trunc_to_int(acc) : best;
            }
    return out;
}

VArrayInt VArrayInt::inq_sum(unsigned int dim) const
{
    // With sum set, reduce adds into its double accumulator and does not call the step, so this
    // lambda merely fills the parameter.
    return reduce(dim, [](int a, int) { return a; }, true);
}

VArrayInt VArrayInt::inq_max(unsigned int dim) const
{
    return reduce(dim, [](int a, int b) { return std::max(a, b); }, false);
}

VArrayInt VArrayInt::inq_min(unsigned int dim) const
{
    return reduce(dim, [](int a, int b) { return std::min(a, b); }, false);
}

int VArrayInt::inq_max_val() const
{
    // An empty array gives 0, which cannot be told apart from a real extreme of 0, so callers that
    // care must check the count.
    return count > 0 ? *std::max_element(data, data + count) : 0;
}

int VArrayInt::inq_min_val() const
{
    return count > 0 ? *std::min_element(data, data + count) : 0;
}

VPoint2D VArrayInt::inq_max_position() const
{
    if (!data || count == 0) {
        VWarn("VArrayInt::inq_max_position -- no data to take max of\n");
        return VPoint2D(0.0, 0.0, false);
    }
    // max_element keeps the first of equal maxima.
    const unsigned int i = static_cast<unsigned int>(std::max_element(data, data + count) - data);
    // The point is (column, row) from the row-major index: with 4 columns, index 6 gives (2, 1).
    // Rows go on counting through the layers, so in a 2x4 array index 9 gives (1, 2), which is row
    // 0 of the second layer.
    return VPoint2D(i % inq_no_cols(), i / inq_no_cols());
}

VPoint2D VArrayInt::inq_min_position() const
{
    if (!data || count == 0) {
        VWarn("VArrayInt::inq_min_position -- no data to take min of\n");
        return VPoint2D(0.0, 0.0, false);
    }
    const unsigned int i = static_cast<unsigned int>(std::min_element(data, data + count) - data);
    return VPoint2D(i % inq_no_cols(), i / inq_no_cols());
}

VArrayInt VArrayInt::inq_histogram_int(int a, int b) const
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    // Both ends are included, so 3 to 7 gives 5 bins. The subtraction is done in 64 bits because
    // the full int range needs 2^32 bins, which an int cannot hold.
    const long long bins = static_cast<long long>(hi) - lo + 1;
    VArrayInt out;
    if (bins > max_histogram_bins) {
        VWarn("VArrayInt::inq_histogram_int -- range of values too large for a histogram\n");
        return out;
    }
    out.zeros(static_cast<unsigned int>(bins), 1, 1);
    for (int i = 0; i < count; ++i) {
        const int v = data[i];
        // Values outside the range are counted in the end bins instead of being dropped. For the
        // range 3 to 7, a 1 goes to bin 0, a 5 to bin 2 and a 9 to bin 4.
        const long long bin = v <= lo ? 0 : (v >= hi ? bins - 1 : static_cast<long long>(v) - lo);
        out.data[bin] = wrap_add(out.data[bin], 1);
    }
    return out;
}

VArrayInt VArrayInt::inq_histogram_int() const
{
    // On an empty array both bounds are 0, so the result is a single bin holding 0.
    return inq_histogram_int(inq_min_val(), inq_max_val());
}

}  // namespace HLXVisionLib

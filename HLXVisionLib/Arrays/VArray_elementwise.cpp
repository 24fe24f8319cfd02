// VArray: element-wise functions, comparisons, logical operations and row
// and column weights. Each is one pass over the contiguous buffer.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>
#include <utility>

namespace HLXVisionLib {

namespace {

// A new array of a's shape with f applied to each element.
template <typename F>
VArray map_elements(const VArray& a, F f)
{
    VArray r;
    // Only the shape is taken from a; the loop below then writes each element of the new buffer
    // once.
    r.create(a);
    const double* s = a.inq_data_ptr();
    double* d = r.inq_data_ptr();
    const unsigned int n = a.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i)
        d[i] = f(s[i]);
    return r;
}

// The in-place counterpart of map_elements: each element depends on its own old value alone, so
// overwriting during the pass is harmless and the shape stays.
template <typename F>
void map_in_place(VArray& a, F f)
{
    double* d = a.inq_data_ptr();
    const unsigned int n = a.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i)
        d[i] = f(d[i]);
}

// A new array of a's shape with f of the paired elements of a and b; b
// holds at least a's count.
template <typename F>
VArray map_pairs(const VArray& a, const VArray& b, F f)
{
    VArray r;
    r.create(a);
    const double* s = a.inq_data_ptr();
    const double* o = b.inq_data_ptr();
    double* d = r.inq_data_ptr();
    // The count of a drives the loop and b is not checked here, so callers compare sizes before
    // they call.
    const unsigned int n = a.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i)
        d[i] = f(s[i], o[i]);
    return r;
}

}  // namespace

// A negative element gives NaN; no warning is raised.
VArray VArray::inq_sqrt_pointwise() const
{
    return map_elements(*this, [](double x) { return std::sqrt(x); });
}

VArray VArray::inq_square_pointwise() const
{
    return map_elements(*this, [](double x) { return x * x; });
}

// Follows std::pow: a negative element with a fractional p gives NaN, zero with a negative p gives
// infinity, and p = 0 turns every element into 1.
void VArray::power_pointwise(double p)
{
    map_in_place(*this, [p](double x) { return std::pow(x, p); });
}

VArray VArray::inq_power_pointwise(double p) const
{
    return map_elements(*this, [p](double x) { return std::pow(x, p); });
}

VArray VArray::inq_fabs() const
{
    return map_elements(*this, [](double x) { return std::fabs(x); });
}

void VArray::atan()
{
    map_in_place(*this, [](double x) { return std::atan(x); });
}

VArray VArray::inq_atan() const
{
    return map_elements(*this, [](double x) { return std::atan(x); });
}

void VArray::exp()
{
    map_in_place(*this, [](double x) { return std::exp(x); });
}

VArray VArray::inq_exp() const
{
    return map_elements(*this, [](double x) { return std::exp(x); });
}

// Zero gives minus infinity and a negative element NaN; log_safe replaces both cases.
void VArray::log()
{
    map_in_place(*this, [](double x) { return std::log(x); });
}

VArray VArray::inq_log() const
{
    return map_elements(*this, [](double x) { return std::log(x); });
}

// floor is the result for elements at or below zero, not a lower bound on the output. With floor =
// -10, zero gives -10 while 1e-6 still gives about -13.8. NaN fails the comparison and stays NaN.
void VArray::log_safe(double floor)
{
    map_in_place(*this, [floor](double x) { return x <= 0 ? floor : std::log(x); });
}

VArray VArray::inq_log_safe(double floor) const
{
    return map_elements(*this, [floor](double x) { return x <= 0 ? floor : std::log(x); });
}

// A zero element gives an infinity that carries the sign of the zero.
void VArray::reciprocal()
{
    map_in_place(*this, [](double x) { return 1.0 / x; });
}

VArray VArray::inq_reciprocal() const
{
    return map_elements(*this, [](double x) { return 1.0 / x; });
}

// Raises the magnitude to p and puts the sign back, so negative elements stay real: -4 with p =
// 0.5 gives -2.
VArray VArray::inq_power_normalization_pointwise(double p) const
{
    // Zero is refused and one is accepted. Written as a negation, the test also refuses a NaN
    // power, which would pass a plain p <= 0 || p > 1.
    if (!(p > 0 && p <= 1)) {
        VWarn("VArray::inq_power_normalization_pointwise -- power should be between 0 and 1");
        return VArray();
    }
    return map_elements(*this, [p](double x) {
        const double s = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
        return s * std::pow(std::fabs(x), p);
    });
}

VArray VArray::inq_round() const
{
    return map_elements(*this, [](double x) { return static_cast<double>(VRound(x)); });
}

// NaN fails the comparison and passes through unchanged, here and in the lower clip.
VArray VArray::inq_clip_above(double hi) const
{
    return map_elements(*this, [hi](double x) { return x > hi ? hi : x; });
}

VArray VArray::inq_clip_below(double lo) const
{
    return map_elements(*this, [lo](double x) { return x < lo ? lo : x; });
}

VArray VArray::inq_clip(double lo, double hi) const
{
    VArray r(*this);
    r.clip_below(lo);
    r.clip_above(hi);
    return r;
}

VArray VArray::inq_clip_to_byte_range() const
{
    VArray r(*this);
    r.clip(0, 255);
    return r;
}

VArray VArray::inq_force_to_uchar() const
{
    VArray r(*this);
    // The qualified name calls the base class version directly, without virtual dispatch. Rounding
    // comes before clipping.
    r.VArrayMatrixBase::round();
    r.clip(0, 255);
    return r;
}

// --- Rescaling ---------------------------------------------------------------

void VArray::rescale(double lo, double hi)
{
    *this = inq_rescale(lo, hi);
}

// Maps the array's own minimum to lo and its maximum to hi: 2, 4, 6 rescaled to 0..1 become 0, 2,
// 4 and then 0, 0.5, 1. The array needs two different values, since the factor divides by mx - mn.
VArray VArray::inq_rescale(double lo, double hi) const
{
    const double mn = inq_min_val();
    const double mx = inq_max_val();
    VArray r = *this - mn;
    r *= (hi - lo) / (mx - mn);
    r += lo;
    return r;
}

void VArray::rescale_to_byte_range(double a, double b)
{
    *this = inq_rescale_to_byte_range(a, b);
}

// Here a and b describe the source range, whereas rescale takes the target range. With a = 50 and
// b = 150, 100 gives 127.5 and 200 is clipped to 255. Results are not rounded.
VArray VArray::inq_rescale_to_byte_range(double a, double b) const
{
    return map_elements(*this, [a, b](double x) { return VClipDouble((x - a) * 255 / (b - a), 0, 255); });
}

void VArray::rescale_to_byte_range()
{
    *this = inq_rescale_to_byte_range();
}

// Both extremes are found before any element is mapped, so the minimum becomes 0 and the maximum
// 255.
VArray VArray::inq_rescale_to_byte_range() const
{
    return inq_rescale_to_byte_range(inq_min_val(), inq_max_val());
}

// --- With another array --------------------------------------------------------

VArray VArray::inq_pointwise_multiply(const VArrayBase& o) const
{
    VArray r(*this);
    r.pointwise_multiply(o);
    return r;
}

VArray VArray::inq_pointwise_divide(const VArrayMatrixBase& o) const
{
    VArray r(*this);
    r.pointwise_divide(o);
    return r;
}

// After a size mismatch this array becomes empty, because the assignment takes whatever the const
// form returns. pointwise_maximum and pointwise_minimum leave the array as it was instead.
void VArray::pointwise_compare(const VArray& o)
{
    *this = inq_pointwise_compare(o);
}

// Gives 1 where the elements are exactly equal, with no tolerance. NaN equals nothing, so a pair
// of NaNs gives 0.
VArray VArray::inq_pointwise_compare(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: inq_pointwise_compare -- dimensions are not compatible\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return a == b ? 1.0 : 0.0; });
}

void VArray::pointwise_diff(const VArray& o)
{
    *this = inq_pointwise_diff(o);
}

// A mask of unequal positions, not a subtraction: 5 against 3 gives 1. It is the complement of
// inq_pointwise_compare, and a NaN on either side counts as different.
VArray VArray::inq_pointwise_diff(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: inq_pointwise_difference-- dimensions are not compatible\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return a == b ? 0.0 : 1.0; });
}

// A NaN on either side fails the comparison, so this array's element is kept. The copying form
// behaves the same way.
void VArray::pointwise_maximum(const VArray& o)
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: pointwise_maximum-- dimensions are not compatible\n");
        return;
    }
    for (int i = 0; i < count; ++i)
        if (o.data[i] > data[i])
            data[i] = o.data[i];
}

VArray VArray::inq_pointwise_maximum(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: inq_pointwise_maximum-- dimensions are not compatible\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return b > a ? b : a; });
}

void VArray::pointwise_minimum(const VArray& o)
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: pointwise_minimum-- dimensions are not compatible\n");
        return;
    }
    for (int i = 0; i < count; ++i)
        if (o.data[i] < data[i])
            data[i] = o.data[i];
}

VArray VArray::inq_pointwise_minimum(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray:: inq_pointwise_minimum-- dimensions are not compatible\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return b < a ? b : a; });
}

// Taking the maximum with v makes v a lower bound: with v = 3, 1 becomes 3 and 5 stays.
void VArray::pointwise_maximum(double v)
{
    map_in_place(*this, [v](double x) { return v > x ? v : x; });
}

VArray VArray::inq_pointwise_maximum(double v) const
{
    return map_elements(*this, [v](double x) { return v > x ? v : x; });
}

void VArray::pointwise_minimum(double v)
{
    map_in_place(*this, [v](double x) { return v < x ? v : x; });
}

VArray VArray::inq_pointwise_minimum(double v) const
{
    return map_elements(*this, [v](double x) { return v < x ? v : x; });
}

// Any nonzero value counts as true, including negatives and NaN; the result holds just 0 and 1.
VArray VArray::inq_logical_and(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray::inq_logical_and -- arrays not the same size\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return (a != 0 && b != 0) ? 1.0 : 0.0; });
}

VArray VArray::inq_logical_or(const VArray& o) const
{
    if (!inq_same_size(o)) {
        VWarn("VArray::inq_logical_or -- arrays not the same size\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return (a != 0 || b != 0) ? 1.0 : 0.0; });
}

// NaN does not equal zero, so it counts as true and gives 0.
VArray VArray::inq_logical_not() const
{
    return map_elements(*this, [](double x) { return x == 0 ? 1.0 : 0.0; });
}

// Only the counts are compared: the operand's shape does not matter, but it
// must hold an element for each of this array's.
VArray VArray::inq_logical_diff(const VArray& o)
{
    if (o.inq_no_elements() < inq_no_elements()) {
        VWarn("VArray::inq_logical_diff -- the argument has fewer elements than the array\n");
        return VArray();
    }
    // Pairs follow storage order and surplus elements of o are ignored: a 2 x 3 array against a
    // vector of eight uses the first six. The result has this array's shape.
    return map_pairs(*this, o, [](double a, double b) { return a != b ? 1.0 : 0.0; });
}

VArray VArray::inq_logical_same(const VArray& o)
{
    if (o.inq_no_elements() < inq_no_elements()) {
        VWarn("VArray::inq_logical_same -- the argument has fewer elements than the array\n");
        return VArray();
    }
    return map_pairs(*this, o, [](double a, double b) { return a == b ? 1.0 : 0.0; });
}

// --- Row and column weights ------------------------------------------------------

VArray VArray::inq_weight_rows(const VArray& w) const
{
    // w must be a column with one entry per row. Arrays with several layers are refused because
    // the loop covers one plane only.
    if (inq_no_layers() > 1 || !w.inq_is_column_vector() || w.inq_no_rows() != inq_no_rows()) {
        VWarn("VArray::inq_weight_rows -- operates on 2D matrix with column vector of same no of columns\n");
        return VArray();
    }
    VArray r(*this);
    const unsigned int nr = inq_no_rows(), nc = inq_no_cols();
    for (unsigned int i = 0; i < nr; ++i)
        for (unsigned int j = 0; j < nc; ++j)
            r.data[static_cast<size_t>(i) * nc + j] *= w.data[i];
    return r;
}

// As with pointwise_compare, operands that do not fit leave this array empty, not unchanged.
void VArray::weight_rows(const VArray& w)
{
    *this = inq_weight_rows(w);
}

VArray VArray::inq_weight_columns(const VArray& w) const
{
    // The mirror of inq_weight_rows: w must be a row with one entry per column, and column j is
    // scaled by w[j].
    if (inq_no_layers() > 1 || !w.inq_is_row_vector() || w.inq_no_cols() != inq_no_cols()) {
        VWarn("VArray::inq_weight_columns -- operates on 2D matrix with row vector of same no of rows\n");
        return VArray();
    }
    VArray r(*this);
    const unsigned int nr = inq_no_rows(), nc = inq_no_cols();
    for (unsigned int i = 0; i < nr; ++i)
        for (unsigned int j = 0; j < nc; ++j)
            r.data[static_cast<size_t>(i) * nc + j] *= w.data[j];
    return r;
}

void VArray::weight_columns(const VArray& w)
{
    *this = inq_weight_columns(w);
}

// Touches the first layer only and stops at the shorter side. In a 2 x 3 matrix the elements at 0
// and 4 change.
void VArray::add_to_diagonal(double v)
{
    const unsigned int n = std::min(inq_no_rows(), inq_no_cols());
    for (unsigned int k = 0; k < n; ++k)
        data[static_cast<size_t>(k) * inq_no_cols() + k] += v;
}

}  // namespace HLXVisionLib

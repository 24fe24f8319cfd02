// VArray: log-sum-exp reductions and the column-wise softmax, histograms,
// and the distinct values with their relabelling to consecutive integers.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArray_internal.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

double VArray::inq_exp_sum_log_sum() const
{
    double b = -1e100;
    for (int i = 0; i < count; ++i)
        if (data[i] > b)
            b = data[i];
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += std::exp(data[i] - b);
    return std::log(s) + b;
}

VArray VArray::inq_exp_sum_log(unsigned int dim) const
{
    // Reduced over every one of the first three dimensions but dim. A
    // dimension the array does not have leaves a copy.
    if (dim >= inq_no_dims())
        return *this;
    if (inq_no_dims() > 3) {
        VWarn("VArray::inq_exp_sum_log -- not implemented for more than three dimensions\n");
        return VArray();
    }
    VArray m(*this);
    for (unsigned int k = 0; k < 3; ++k)
        if (k != dim)
            m = m.inq_max(k);
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    VArray r(*this);
    for (int i = 0; i < count; ++i) {
        const unsigned int u = static_cast<unsigned int>(i);
        const unsigned int along = dim == 0 ? (u / C) % R : (dim == 1 ? u % C : u / (R * C));
        r.data[i] = std::exp(r.data[i] - m.data[along]);
    }
    for (unsigned int k = 0; k < 3; ++k)
        if (k != dim)
            r = r.inq_sum(k);
    r.log();
    return r + m;
}

void VArray::exp_sum_log(unsigned int dim)
{
    *this = inq_exp_sum_log(dim);
}

VArray VArray::inq_exp_sum_log_col() const
{
    if (inq_no_dims() >= 3) {
        VWarn("VArray::inq_exp_sum_log_col -- must work with 2D array\n");
        return VArray();
    }
    if (count == 0)
        return VArray();
    const VArray m = inq_max(0);
    VArray r = *this - ones_array(inq_no_rows(), 1) * m;
    r.exp();
    r.sum(0);
    r.log();
    return r + m;
}

void VArray::exp_sum_log_col()
{
    *this = inq_exp_sum_log_col();
}

VArray VArray::inq_exp_sum_norm_col() const
{
    if (inq_no_dims() >= 3) {
        VWarn("VArray::inq_exp_sum_norm_col -- must work with 2D array\n");
        return VArray();
    }
    if (count == 0)
        return VArray();
    VArray r = *this - ones_array(inq_no_rows(), 1) * inq_max(0);
    r.exp();
    return r.inq_normalise_columns();
}

void VArray::exp_sum_norm_col()
{
    *this = inq_exp_sum_norm_col();
}

VArray VArray::inq_histogram_int(int a, int b) const
{
    const long long lo = std::min(a, b), hi = std::max(a, b);
    const long long bins = hi - lo + 1;
    if (bins > (1LL << 26)) {
        VWarn("VArray::inq_histogram_int -- too many bins\n");
        return VArray();
    }
    VArray h(static_cast<unsigned int>(bins), 1);
    for (int i = 0; i < count; ++i) {
        long long k = static_cast<long long>(VRound(data[i])) - lo;
        k = std::max(0LL, std::min(k, bins - 1));
        h.data[k] += 1;
    }
    return h;
}

VArray VArray::inq_histogram(const VArray& centres) const
{
    if (!centres.inq_is_vector() || centres.count < 2) {
        VWarn("VArray::inq_histogram -- bin centers must be vector with at least two elements");
        return VArray();
    }
    if (centres.inq_unique().count != centres.count) {
        VWarn("Array::inq_histogram -- bin centers must all be unique\n");
        return VArray();
    }
    const std::vector<double> c = varray_detail::sorted_values(centres);
    std::vector<double> edges(c.size() - 1);
    for (size_t i = 0; i + 1 < c.size(); ++i)
        edges[i] = (c[i] + c[i + 1]) / 2;
    VArray h(1, static_cast<unsigned int>(c.size()));
    for (int i = 0; i < count; ++i) {
        const size_t bin = static_cast<size_t>(std::upper_bound(edges.begin(), edges.end(), data[i]) - edges.begin());
        h.data[bin] += 1;
    }
    return h;
}

VArray VArray::inq_unique() const
{
    if (count == 0)
        return VArray();
    const std::vector<double> s = varray_detail::sorted_values(*this);
    std::vector<double> kept{s[0]};
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] != s[i - 1])
            kept.push_back(s[i]);
    return VArray(kept.data(), 1, static_cast<unsigned int>(kept.size()));
}

// Each value x gets the rank of the last distinct value whose truncation
// equals trunc(x), found by binary search over the ascending distinct
// values: for non-negative values this is the rank of x's own value when no
// two distinct values share an integer part. Not-a-numbers get the rank of
// the first not-a-number.
VArray VArray::inq_unique_to_integers() const
{
    const VArray u = inq_unique();
    std::vector<double> t;
    size_t first_nan = static_cast<size_t>(u.count);
    for (int k = 0; k < u.count; ++k) {
        if (std::isnan(u.data[k])) {
            first_nan = static_cast<size_t>(k);
            break;
        }
        t.push_back(std::trunc(u.data[k]));
    }
    VArray out;
    out.create(*this);
    for (int i = 0; i < count; ++i) {
        const double x = data[i];
        if (std::isnan(x)) {
            out.data[i] = static_cast<double>(first_nan);
            continue;
        }
        const size_t k = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), std::trunc(x)) - t.begin());
        out.data[i] = static_cast<double>(k - 1);
    }
    return out;
}

void VArray::unique_to_integers()
{
    *this = inq_unique_to_integers();
}

}  // namespace HLXVisionLib

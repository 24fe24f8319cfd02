// VArray: sums, extremes, variances, order statistics, running sums and
// products, the integral image and the text summaries.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArray_internal.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace HLXVisionLib {

using varray_detail::reduce_runs;

// --- Whole-array numbers --------------------------------------------------------

double VArray::inq_sum_all() const
{
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += data[i];
    return s;
}

double VArray::inq_mean_all() const
{
    return inq_sum_all() / count;
}

double VArray::inq_prod_all() const
{
    double p = 1;
    for (int i = 0; i < count; ++i)
        p *= data[i];
    return p;
}

double VArray::inq_var_all() const
{
    if (count == 0)
        return 0;
    VArray column(*this);
    column.reshape(static_cast<unsigned int>(count), 1, 1, 1, 1);
    VArray v;
    v.set_data_var(column, 0);
    return v.data[0];
}

double VArray::inq_std_all() const
{
    return std::sqrt(inq_var_all());
}

double VArray::inq_median_all() const
{
    if (count == 0)
        return 0;
    const std::vector<double> s = varray_detail::sorted_values(*this);
    const size_t h = s.size() / 2;
    if (s.size() % 2 == 1)
        return s[h];
    return (s[h] + s[h - 1]) * 0.5;
}

double VArray::inq_median_all_exact() const
{
    if (count == 0)
        return 0;
    const std::vector<double> s = varray_detail::sorted_values(*this);
    return s[s.size() / 2];
}

double VArray::inq_mean_trimmed_all(double fraction) const
{
    if (count == 0)
        return 0;
    if (!(fraction >= 0 && fraction <= 1)) {
        VWarn("VArray::inq_mean_trimmed_all -- the trimmed fraction must lie in [0, 1]\n");
        return 0;
    }
    const std::vector<double> s = varray_detail::sorted_values(*this);
    const double n1 = static_cast<double>(count - 1);
    const int first = static_cast<int>(n1 * fraction * 0.5);
    const int last = static_cast<int>((1 - fraction * 0.5) * n1);
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += s[static_cast<size_t>(i)];
    return sum / (last - first + 1);
}

double VArray::inq_covariance(const VArray& other) const
{
    if (!inq_same_size(other)) {
        VWarn("VArray::inq_covariance -- the arrays must be the same size\n");
        return 0;
    }
    VArray a = *this - inq_sum_all() / count;
    const VArray b = other - other.inq_sum_all() / other.count;
    a.pointwise_multiply(b);
    return a.inq_sum_all() / a.count;
}

// --- Per-dimension reductions --------------------------------------------------

VArray VArray::inq_sum(unsigned int dim) const
{
    if (dim > 2 || count == 0)
        return VArray();
    return reduce_runs(*this, dim, [](const double* p, size_t stride, size_t n) {
        double s = 0;
        for (size_t i = 0; i < n; ++i)
            s += p[i * stride];
        return s;
    });
}

void VArray::sum(unsigned int dim)
{
    *this = inq_sum(dim);
}

VArray VArray::inq_max(unsigned int dim) const
{
    if (dim > 2 || count == 0)
        return VArray();
    return reduce_runs(*this, dim, [](const double* p, size_t stride, size_t n) {
        double m = n > 0 ? p[0] : 0;
        for (size_t i = 1; i < n; ++i)
            if (p[i * stride] > m)
                m = p[i * stride];
        return m;
    });
}

void VArray::max(unsigned int dim)
{
    *this = inq_max(dim);
}

VArray VArray::inq_min(unsigned int dim) const
{
    if (dim > 2 || count == 0)
        return VArray();
    return reduce_runs(*this, dim, [](const double* p, size_t stride, size_t n) {
        double m = n > 0 ? p[0] : 0;
        for (size_t i = 1; i < n; ++i)
            if (p[i * stride] < m)
                m = p[i * stride];
        return m;
    });
}

void VArray::min(unsigned int dim)
{
    *this = inq_min(dim);
}

namespace {

// The numbered reductions refuse arrays of more than three dimensions.
void numbered(VArray& a, const char* name, VArray (VArray::*op)(unsigned int) const, unsigned int dim)
{
    if (a.inq_no_dims() > 3) {
        VWarn(VString("VArray::") + name + " - not implemented for more than three dimensions\n");
        a = VArray();
        return;
    }
    a = (a.*op)(dim);
}

}  // namespace

void VArray::sum0() { numbered(*this, "sum0", &VArray::inq_sum, 0); }
void VArray::sum1() { numbered(*this, "sum1", &VArray::inq_sum, 1); }
void VArray::sum2() { numbered(*this, "sum2", &VArray::inq_sum, 2); }
void VArray::max0() { numbered(*this, "max0", &VArray::inq_max, 0); }
void VArray::max1() { numbered(*this, "max1", &VArray::inq_max, 1); }
void VArray::max2() { numbered(*this, "max2", &VArray::inq_max, 2); }
void VArray::min0() { numbered(*this, "min0", &VArray::inq_min, 0); }
void VArray::min1() { numbered(*this, "min1", &VArray::inq_min, 1); }
void VArray::min2() { numbered(*this, "min2", &VArray::inq_min, 2); }

VArray VArray::inq_arg_max(unsigned int dim) const
{
    if (count == 0) {
        VWarn("VArray::inq_arg_max - array is empty");
        return VArray();
    }
    if (dim >= 2) {
        VWarn("VArray::inq_arg_max --  not implemented for dimensions greater than two\n");
        return VArray();
    }
    if (inq_no_dims() >= 3) {
        VWarn("VArray::inq_arg_max -- not implemented for a VArray with more than two dimensions\n");
        return VArray();
    }
    return reduce_runs(*this, dim, [](const double* p, size_t stride, size_t n) {
        size_t best = 0;
        for (size_t i = 1; i < n; ++i)
            if (p[i * stride] > p[best * stride])
                best = i;
        return static_cast<double>(best);
    });
}

VArray VArray::inq_var(unsigned int dim) const
{
    if (dim > 2 || count == 0)
        return VArray();
    VArray v;
    v.set_data_var(*this, dim);
    return v;
}

VArray VArray::inq_var(unsigned int dim, const VArray& mean) const
{
    if (dim > 2 || count == 0)
        return VArray();
    const varray_detail::Reduction red = varray_detail::reduction_of(*this, dim);
    if (mean.inq_no_rows() != red.out_rows() || mean.inq_no_cols() != red.out_cols() ||
        mean.inq_no_layers() != red.out_layers() || mean.count != static_cast<int>(red.out_rows() * red.out_cols() * red.out_layers())) {
        VWarn("VArray::inq_var -- the mean does not have the reduced shape\n");
        return VArray();
    }
    const double* m = mean.data;
    size_t k = 0;
    return reduce_runs(*this, dim, [m, &k](const double* p, size_t stride, size_t n) {
        const double inv = 1.0 / static_cast<double>(n);
        const double mu = m[k++];
        double s = 0;
        for (size_t i = 0; i < n; ++i) {
            const double d = p[i * stride] - mu;
            s += d * d * inv;
        }
        return s;
    });
}

VArray VArray::inq_std(unsigned int dim) const
{
    VArray v = inq_var(dim);
    v.sqrt_pointwise();
    return v;
}

VArray VArray::inq_std(unsigned int dim, const VArray& mean) const
{
    VArray v = inq_var(dim, mean);
    v.sqrt_pointwise();
    return v;
}

// --- Running sums and products ----------------------------------------------------

VArray VArray::inq_cumulative_sum(unsigned int dim) const
{
    VArray r(*this);
    if (dim > 2) {
        VWarn("VArray::inq_cumulative_sum -- not implemented for dimensions greater than two\n");
        return r;
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (static_cast<unsigned long long>(R) * C * L > static_cast<unsigned long long>(count))
        return r;
    double* x = r.data;
    auto at = [&](unsigned int row, unsigned int col, unsigned int l) -> double& {
        return x[col + static_cast<size_t>(C) * (row + static_cast<size_t>(R) * l)];
    };
    if (dim == 0) {
        for (unsigned int row = 1; row < R; ++row)
            for (unsigned int l = 0; l < L; ++l)
                for (unsigned int col = 0; col < C; ++col)
                    at(row, col, l) += at(row - 1, col, l);
    } else if (dim == 1) {
        for (unsigned int col = 1; col < C; ++col)
            for (unsigned int l = 0; l < L; ++l)
                for (unsigned int row = 0; row < R; ++row)
                    at(row, col, l) += at(row, col - 1, l);
    } else {
        for (unsigned int l = 1; l < L; ++l)
            for (unsigned int row = 0; row < R; ++row)
                for (unsigned int col = 0; col < C; ++col)
                    at(row, col, l) += at(row, col, l - 1);
    }
    return r;
}

void VArray::cumulative_sum(unsigned int dim)
{
    *this = inq_cumulative_sum(dim);
}

void VArray::cumulative_sum()
{
    for (int i = 1; i < count; ++i)
        data[i] += data[i - 1];
}

VArray VArray::inq_cumulative_sum() const
{
    VArray r(*this);
    r.cumulative_sum();
    return r;
}

void VArray::cumulative_product()
{
    for (int i = 1; i < count; ++i)
        data[i] *= data[i - 1];
}

VArray VArray::inq_cumulative_product() const
{
    VArray r(*this);
    r.cumulative_product();
    return r;
}

void VArray::integral_image()
{
    if (inq_no_layers() > 2)
        VWarn("VArray::integral_image -- only integrating first layer\n");
    const size_t R = inq_no_rows(), C = inq_no_cols();
    if (R * C == 0 || R * C > static_cast<size_t>(count))
        return;
    for (size_t r = 0; r < R; ++r) {
        double* row = data + r * C;
        for (size_t c = 1; c < C; ++c)
            row[c] += row[c - 1];
    }
    for (size_t r = 1; r < R; ++r) {
        double* row = data + r * C;
        const double* above = row - C;
        for (size_t c = 0; c < C; ++c)
            row[c] += above[c];
    }
}

VArray VArray::inq_integral_image() const
{
    VArray r(*this);
    r.integral_image();
    return r;
}

// --- Percentiles and text ------------------------------------------------------------

VArray VArray::inq_percentiles(double step) const
{
    VArray result = zeros_array(1, 101);
    std::vector<double> s;
    if (step > 1) {
        const VArray decimated = inq_decimate(step);
        s.assign(decimated.data, decimated.data + decimated.count);
    } else {
        s.assign(data, data + count);
    }
    const size_t m = s.size();
    if (m <= 1)
        return result;
    // Entry p is element trunc(p (m - 1) / 100) of the ascending order, in
    // which the not-a-numbers come last. They are moved to the end first;
    // the order statistics of the numbers are then placed one after
    // another, each search starting above the previous one, which gives
    // the values a full sort gives.
    const auto numbers_end = std::partition(s.begin(), s.end(), [](double v) { return !std::isnan(v); });
    const size_t numbers = static_cast<size_t>(numbers_end - s.begin());
    auto begin = s.begin();
    for (size_t p = 0; p <= 100; ++p) {
        const size_t k = p * (m - 1) / 100;
        if (k >= numbers) {
            result.data[p] = s[k];  // one of the not-a-numbers
            continue;
        }
        const auto nth = s.begin() + static_cast<std::ptrdiff_t>(k);
        std::nth_element(begin, nth, numbers_end);
        result.data[p] = *nth;
        begin = nth;
    }
    return result;
}

VString VArray::inq_stats_message(const VString& title) const
{
    const int n = count;
    double mn = n > 0 ? data[0] : 0, mx = mn;
    for (int i = 1; i < n; ++i) {
        if (data[i] < mn)
            mn = data[i];
        if (data[i] > mx)
            mx = data[i];
    }
    const double mean = inq_sum_all() / n;
    const double std = std::sqrt(inq_var_all());
    const VArray pc = inq_percentiles(1);
    const double* p = pc.data;
    VString msg("=====================================\n");
    if (!title.inq_is_empty())
        msg += title + VString("\n");
    msg += VString::format("No data = %d\n", n);
    msg += VString::format("Mean = %f, Std = %f\n", mean, std);
    msg += VString::format("Min = %f, Max = %f\n", mn, mx);
    msg += VString::format("Percentile 01 = %f\n", p[1]);
    msg += VString::format("Percentile 05 = %f\n", p[5]);
    msg += VString::format("Percentile 50 = %f\n", p[50]);
    msg += VString::format("Percentile 95 = %f\n", p[95]);
    msg += VString::format("Percentile 99 = %f\n\n", p[99]);
    return msg;
}

void VArray::print() const
{
    VPrint("Array Size: %d %d %d\n", inq_no_cols(), inq_no_rows(), inq_no_layers());
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (static_cast<unsigned long long>(R) * C * L > static_cast<unsigned long long>(count))
        return;
    for (unsigned int l = 0; l < L; ++l) {
        if (L >= 2)
            VPrint("Layer %d \n", l);
        for (unsigned int r = 0; r < R; ++r) {
            for (unsigned int c = 0; c < C; ++c)
                std::printf("%3.3f ", data[c + static_cast<size_t>(C) * (r + static_cast<size_t>(R) * l)]);
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

void VArray::print(const VString& title) const
{
    VPrint(title + VString("\n"));
    print();
}

void VArray::print_size() const
{
    VPrint("Rows: %d, Cols: %d, Layers: %d\n", inq_no_rows(), inq_no_cols(), inq_no_layers());
}

void VArray::print_stats() const
{
    VPrint("Min: %f, Max: %f, Mean: %f\n", inq_min_val(), inq_max_val(), inq_sum_all() / count);
}

}  // namespace HLXVisionLib

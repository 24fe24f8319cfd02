// VArray: norms, distances, correlation, dot, cross, quadratic and outer
// products, and normalisation of columns and rows.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

double VArray::inq_frobenius_norm() const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::inq_frobenius_norm -- norm not defined for arrays of greater than two dimensions\n");
        return 0;
    }
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += data[i] * data[i];
    return std::sqrt(s);
}

double VArray::inq_norm_squared() const
{
    if (!inq_is_vector()) {
        VWarn("VArray::inq_norm_squared -- the norm is only defined for vectors\n");
        return 0;
    }
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += data[i] * data[i];
    return s;
}

double VArray::inq_dist_squared(const VArray& other) const
{
    if (!inq_is_vector() || !other.inq_is_vector() || !inq_same_size(other)) {
        VWarn("VArray::inq_dist_squared -- inputs must be vectors of same size");
        return 1e30;
    }
    return (*this - other).inq_norm_squared();
}

double VArray::inq_dist(const VArray& other) const
{
    return std::sqrt(inq_dist_squared(other));
}

double VArray::inq_cross_corr_coeff(const VArray& other) const
{
    if (!inq_same_size(other)) {
        VWarn("VArray::inq_cross_corr_coeff -- the arrays must be the same size");
        return 0;
    }
    return inq_covariance(other) / (std::sqrt(other.inq_var_all()) * std::sqrt(inq_var_all()));
}

namespace {

enum class Along { columns, rows };

// Each column (row) divided by its sum, or its Euclidean length; a column
// (row) whose measure is exactly 0 is left as it is.
VArray normalised(const VArray& a, Along along, bool euclidean)
{
    VArray out(a);
    const unsigned int R = a.inq_no_rows(), C = a.inq_no_cols();
    double* p = out.inq_data_ptr();
    const unsigned int lines = along == Along::columns ? C : R;
    const unsigned int len = along == Along::columns ? R : C;
    for (unsigned int k = 0; k < lines; ++k) {
        auto el = [&](unsigned int i) -> double& {
            return along == Along::columns ? p[static_cast<size_t>(i) * C + k] : p[static_cast<size_t>(k) * C + i];
        };
        double s = 0;
        for (unsigned int i = 0; i < len; ++i)
            s += euclidean ? el(i) * el(i) : el(i);
        if (euclidean)
            s = std::sqrt(s);
        if (s == 0)
            continue;
        for (unsigned int i = 0; i < len; ++i)
            el(i) /= s;
    }
    return out;
}

}  // namespace

VArray VArray::inq_normalise_columns() const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::normalise_columns -- operation undefined for arrays of more than two dimensions\n");
        return VArray();
    }
    return normalised(*this, Along::columns, false);
}

void VArray::normalise_columns()
{
    *this = inq_normalise_columns();
}

VArray VArray::inq_normalise_rows() const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::normalise_rows -- operation undefined for arrays of more than two dimensions\n");
        return VArray();
    }
    return normalised(*this, Along::rows, false);
}

void VArray::normalise_rows()
{
    *this = inq_normalise_rows();
}

VArray VArray::inq_normalise_columns_euclidean() const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::normalise_columns -- operation undefined for arrays of more than two dimensions\n");
        return VArray();
    }
    // A single column is divided as a whole, without the test for zero.
    if (inq_no_cols() == 1)
        return *this / std::sqrt(inq_norm_squared());
    return normalised(*this, Along::columns, true);
}

void VArray::normalise_columns_euclidean()
{
    *this = inq_normalise_columns_euclidean();
}

VArray VArray::inq_normalise_rows_euclidean() const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::normalise_rows -- operation undefined for arrays of more than two dimensions\n");
        return VArray();
    }
    return normalised(*this, Along::rows, true);
}

void VArray::normalise_rows_euclidean()
{
    *this = inq_normalise_rows_euclidean();
}

double VArray::inq_dot_product(const VArray& other) const
{
    if (!inq_is_vector() || !other.inq_is_vector() || count != other.count) {
        VWarn("VArray::inq_dot_product -- the arrays are not a suitable size");
        return 0;
    }
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += data[i] * other.data[i];
    return s;
}

double VArray::inq_dot_product_normalised(const VArray& other) const
{
    if (!inq_is_vector() || !other.inq_is_vector() || count != other.count) {
        VWarn("VArray::inq_dot_product_normalised -- the arrays are not a suitable size");
        return 0;
    }
    const VArray a = *this / std::sqrt(inq_norm_squared());
    const VArray b = other / std::sqrt(other.inq_norm_squared());
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += a.data[i] * b.data[i];
    return s;
}

VArray VArray::inq_cross_product(const VArray& other) const
{
    if (!inq_is_vector() || !other.inq_is_vector() || count != 3 || other.count != 3) {
        VWarn("VArray::inq_cross_product -- both inputs must be length 3 vectors\n");
        return VArray();
    }
    const double* a = data;
    const double* b = other.data;
    VArray out(3, 1);
    out.data[0] = a[1] * b[2] - a[2] * b[1];
    out.data[1] = a[2] * b[0] - a[0] * b[2];
    out.data[2] = a[0] * b[1] - a[1] * b[0];
    return out;
}

double VArray::inq_quadratic_product(const VArray& x) const
{
    const unsigned int m = inq_no_rows(), k = inq_no_cols();
    if (count == 0)
        return 0;
    if (x.inq_no_elements() < std::max(m, k)) {
        VWarn("VArray::inq_quadratic_product -- the vector is shorter than the matrix\n");
        return 0;
    }
    double s = 0;
    for (unsigned int i = 0; i < m; ++i) {
        double row = 0;
        for (unsigned int j = 0; j < k; ++j)
            row += data[static_cast<size_t>(i) * k + j] * x.data[j] * x.data[i];
        s += row;
    }
    return s;
}

double VArray::inq_quadratic_product(const VArray& x, const VArray& y) const
{
    const unsigned int m = inq_no_rows(), k = inq_no_cols();
    if (count == 0)
        return 0;
    if (x.inq_no_elements() < std::max(m, k) || y.inq_no_elements() < std::max(m, k)) {
        VWarn("VArray::inq_quadratic_product -- the vector is shorter than the matrix\n");
        return 0;
    }
    double s = 0;
    for (unsigned int i = 0; i < m; ++i) {
        const double di = x.data[i] - y.data[i];
        for (unsigned int j = 0; j < k; ++j)
            s += (x.data[j] - y.data[j]) * data[static_cast<size_t>(i) * k + j] * di;
    }
    return s;
}

VArray VArray::inq_outer_product() const
{
    if (!inq_is_vector() || count == 0) {
        VWarn("VArray::inq_outer_product -- should be a vector\n");
        return VArray();
    }
    const unsigned int n = inq_no_elements();
    VArray out(n, n);
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = 0; j < n; ++j)
            out.data[static_cast<size_t>(i) * n + j] = data[i] * data[j];
    return out;
}

}  // namespace HLXVisionLib

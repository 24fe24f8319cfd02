// VArray operators, element-wise functions, the means along a dimension,
// reshaping, joining to the right and the matrix wrappers.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "ZLibrary/Geometry/ZCholesky.h"
#include "ZLibrary/Geometry/ZMatrix.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace HLXVisionLib {

using array_detail::with_elements;

// --- Assignment -----------------------------------------------------------------

VArray& VArray::operator=(const VArray& other)
{
    if (&other != this)
        copy_array_into_double(this, other);
    return *this;
}

VArray& VArray::operator=(VArray&& other) noexcept
{
    if (&other == this)
        return *this;
    clear();
    data = other.data;
    dims = other.dims;
    count = other.count;
    other.data = nullptr;
    other.count = 0;
    for (int& d : other.dims)
        d = 0;
    return *this;
}

VArray& VArray::operator=(const VArrayBase& other)
{
    VArrayBase::operator=(other);
    return *this;
}

// --- Scalars ----------------------------------------------------------------------

namespace {

// One pass from the source into a fresh result: no copy first.
template <typename F>
void scalar_into(double* out, const double* in, int n, F f)
{
    for (int i = 0; i < n; ++i)
        out[i] = f(in[i]);
}

}  // namespace

VArray VArray::operator*(double x) const
{
    VArray r;
    r.create(*this);
    scalar_into(r.data, data, count, [x](double a) { return a * x; });
    return r;
}

VArray& VArray::operator*=(double x)
{
    double* p = data;
    const int n = count;
    for (int i = 0; i < n; ++i)
        p[i] *= x;
    return *this;
}

VArray VArray::operator/(double x) const
{
    return *this * (1.0 / x);
}

VArray& VArray::operator/=(double x)
{
    return *this *= (1.0 / x);
}

VArray VArray::operator+(double x) const
{
    VArray r;
    r.create(*this);
    scalar_into(r.data, data, count, [x](double a) { return a + x; });
    return r;
}

VArray& VArray::operator+=(double x)
{
    double* p = data;
    const int n = count;
    for (int i = 0; i < n; ++i)
        p[i] += x;
    return *this;
}

VArray VArray::operator-(double x) const
{
    VArray r;
    r.create(*this);
    scalar_into(r.data, data, count, [x](double a) { return a - x; });
    return r;
}

VArray& VArray::operator-=(double x)
{
    double* p = data;
    const int n = count;
    for (int i = 0; i < n; ++i)
        p[i] -= x;
    return *this;
}

// --- Element-wise with other arrays --------------------------------------------------

namespace {

// The elements an operand pairs with this array: a shorter operand warns
// and pairs only what it holds.
int paired_count(const VArrayBase& a, const VArrayBase& b, const char* op)
{
    if (b.inq_no_elements() >= a.inq_no_elements())
        return static_cast<int>(a.inq_no_elements());
    VWarn("VArray::%s -- the other array has fewer elements, only those are combined\n", op);
    return static_cast<int>(b.inq_no_elements());
}

}  // namespace

template <typename Op>
VArray VArray::combine(const VArrayBase& other, Op op) const
{
    VArray r;
    const double* a = data;
    r.create(inq_no_rows(), inq_no_cols(), inq_no_layers());
    const int n = std::min(r.count, paired_count(*this, other, "operator+-"));
    double* out = r.data;
    for (int i = n; i < r.count; ++i)
        out[i] = 0.0;
    const bool known = with_elements(other, [&](const auto* b) {
        for (int i = 0; i < n; ++i)
            out[i] = op(a[i], static_cast<double>(b[i]));
    });
    if (!known)
        r.clear();
    return r;
}

template <typename Op>
void VArray::combine_in_place(const VArrayBase& other, Op op)
{
    double* a = data;
    const int n = paired_count(*this, other, "operator+=-=");
    with_elements(other, [&](const auto* b) {
        for (int i = 0; i < n; ++i)
            a[i] = op(a[i], static_cast<double>(b[i]));
    });
}

VArray VArray::operator+(const VArrayBase& other) const
{
    return combine(other, [](double a, double b) { return a + b; });
}

VArray VArray::operator-(const VArrayBase& other) const
{
    return combine(other, [](double a, double b) { return a - b; });
}

VArray& VArray::operator+=(const VArrayBase& other)
{
    combine_in_place(other, [](double a, double b) { return a + b; });
    return *this;
}

VArray& VArray::operator-=(const VArrayBase& other)
{
    combine_in_place(other, [](double a, double b) { return a - b; });
    return *this;
}

namespace {

bool all_dims_equal(const VArrayBase& a, const VArrayBase& b)
{
    for (unsigned int i = 0; i < 5; ++i)
        if (a.inq_dims(i) != b.inq_dims(i))
            return false;
    return true;
}

}  // namespace

VArray VArray::operator/(const VArray& other) const
{
    if (!all_dims_equal(*this, other)) {
        VWarn("VArray::operator/ -- arrays are not same size - can't do pointwise division\n");
        return VArray();
    }
    VArray r(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] /= other.data[i];
    return r;
}

VArray& VArray::operator/=(const VArray& other)
{
    if (!all_dims_equal(*this, other)) {
        VWarn("VArray::operator/= -- arrays are not same size - can't do pointwise division\n");
        clear();
        return *this;
    }
    for (int i = 0; i < count; ++i)
        data[i] /= other.data[i];
    return *this;
}

VArray VArray::operator+(const VPoint2D& p) const
{
    VArray r;
    r.create(inq_no_rows(), inq_no_cols(), 1);
    // Only a point (two elements) is shifted; the rest of a larger result
    // is zero.
    for (int i = 0; i < r.count; ++i)
        r.data[i] = 0.0;
    if (count >= 1 && r.count >= 1)
        r.data[0] = data[0] + p.x;
    if (count >= 2 && r.count >= 2)
        r.data[1] = data[1] + p.y;
    return r;
}

// --- Matrix product -----------------------------------------------------------------

VArray VArray::operator*(const VArrayMatrixBase& other) const
{
    const unsigned int r = inq_no_rows(), k = inq_no_cols(), c = other.inq_no_cols();
    VArray result;
    if (other.inq_type() != 'd' && other.inq_type() != 'f')
        return result;
    // The inner dimensions must agree, or the product would read past one
    // of the buffers: a mismatch warns and gives an empty array.
    if (other.inq_no_rows() != k) {
        VWarn("VArray::operator* -- inner dimensions of the matrix product do not agree\n");
        return result;
    }
    result.create(r, c, 1);
    if (result.count == 0)
        return result;
    if (other.inq_type() == 'd') {
        VArrayMatrixFunctions::matrix_multiply_internal(data, static_cast<int>(r), static_cast<int>(k),
                                                        static_cast<const double*>(other.inq_void_ptr()),
                                                        static_cast<int>(c), result.data);
    } else {
        const float* b = static_cast<const float*>(other.inq_void_ptr());
        for (unsigned int i = 0; i < r; ++i)
            for (unsigned int j = 0; j < c; ++j) {
                double s = 0;
                for (unsigned int m = 0; m < k; ++m)
                    s += data[static_cast<size_t>(i) * k + m] * static_cast<double>(b[static_cast<size_t>(m) * c + j]);
                result.data[static_cast<size_t>(i) * c + j] = s;
            }
    }
    return result;
}

VArray& VArray::operator*=(const VArrayMatrixBase& other)
{
    VArray product = *this * other;
    *this = std::move(product);
    return *this;
}

// --- Comparisons ------------------------------------------------------------------------

template <typename Op>
VArray VArray::compare(double x, Op op) const
{
    VArray r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = op(data[i], x) ? 1.0 : 0.0;
    return r;
}

template <typename Op>
VArray VArray::compare(const VArray& other, Op op, const char* warning) const
{
    if (!inq_same_size(other)) {
        VWarn(warning);
        return VArray();
    }
    VArray r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = op(data[i], other.data[i]) ? 1.0 : 0.0;
    return r;
}

VArray VArray::operator==(double x) const
{
    return compare(x, [](double a, double b) { return a == b; });
}

VArray VArray::operator!=(double x) const
{
    return compare(x, [](double a, double b) { return a != b; });
}

VArray VArray::operator>(double x) const
{
    return compare(x, [](double a, double b) { return a > b; });
}

VArray VArray::operator>=(double x) const
{
    return compare(x, [](double a, double b) { return a >= b; });
}

VArray VArray::operator<(double x) const
{
    return compare(x, [](double a, double b) { return a < b; });
}

VArray VArray::operator<=(double x) const
{
    return compare(x, [](double a, double b) { return a <= b; });
}

VArray VArray::operator>(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a > b; }, "VArray::operator> -- arrays must be same size\n");
}

VArray VArray::operator>=(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a >= b; }, "VArray::operator>= -- arrays must be same size\n");
}

VArray VArray::operator<(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a < b; }, "VArray::operator< -- arrays must be same size\n");
}

VArray VArray::operator<=(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a <= b; }, "VArray::operator<= -- arrays must be same size\n");
}

VArray VArray::operator&&(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a != 0 && b != 0; },
                   "VArray::operator && -- arrays not the same size\n");
}

VArray VArray::operator||(const VArray& other) const
{
    return compare(other, [](double a, double b) { return a != 0 || b != 0; },
                   "VArray::operator || -- arrays not the same size\n");
}

bool VArray::inq_is_equal(const VArray& other) const
{
    if (count != other.count)
        return false;
    if (!all_dims_equal(*this, other))
        return false;
    for (int i = 0; i < count; ++i)
        if (!(data[i] == other.data[i]))
            return false;
    return true;
}

bool VArray::operator==(const VArray& other) const
{
    return inq_is_equal(other);
}

bool VArray::operator!=(const VArray& other) const
{
    return !inq_is_equal(other);
}

bool VArray::inq_is_close(const VArray& other, double tolerance) const
{
    if (!inq_same_size(other))
        return false;
    for (int i = 0; i < count; ++i)
        if (std::fabs(data[i] - other.data[i]) > tolerance)
            return false;
    return true;
}

// --- Element-wise functions --------------------------------------------------------------

void VArray::sqrt_pointwise()
{
    for (int i = 0; i < count; ++i)
        data[i] = std::sqrt(data[i]);
}

void VArray::fabs()
{
    for (int i = 0; i < count; ++i)
        data[i] = std::fabs(data[i]);
}

void VArray::square_pointwise()
{
    for (int i = 0; i < count; ++i)
        data[i] = data[i] * data[i];
}

// --- Means, reshaping, joining -----------------------------------------------------------

VArray VArray::inq_mean(unsigned int dim) const
{
    VArray r;
    if (dim > 2)
        return r;
    r.set_data_mean(*this, dim);
    return r;
}

void VArray::mean(unsigned int dim)
{
    *this = inq_mean(dim);
}

void VArray::reshape(unsigned int r, unsigned int c, unsigned int l, unsigned int d4, unsigned int d5)
{
    const unsigned long long want = 1ULL * r * c * l * d4 * d5;
    unsigned long long have = 1;
    for (int d : dims)
        have *= static_cast<unsigned long long>(d);
    if (want != have) {
        VWarn("VArray::resize - new dimensions are not compatible\n");
        return;
    }
    dims[0] = static_cast<int>(c);
    dims[1] = static_cast<int>(r);
    dims[2] = static_cast<int>(l);
    dims[3] = static_cast<int>(d4);
    dims[4] = static_cast<int>(d5);
}

namespace VArrayBinaryFunctions {

void concat_right(const VArray& a, const VArray& b, VArray* result)
{
    result->clear();
    if (a.inq_is_empty()) {
        result->copy(b);
        return;
    }
    if (a.inq_no_dims() > 3 || b.inq_no_dims() > 3) {
        VWarn("VArrayBinaryFunctions::concat_right - not yet implemented for arrays of greater than three dimensions\n");
        return;
    }
    if (a.inq_no_rows() != b.inq_no_rows() || a.inq_no_layers() != b.inq_no_layers()) {
        VWarn("VArrayBinaryFunctions::concat_right - dimensions not compatible\n");
        return;
    }
    const unsigned int rows = a.inq_no_rows(), layers = a.inq_no_layers();
    const unsigned int ac = a.inq_no_cols(), bc = b.inq_no_cols();
    result->create(rows, ac + bc, layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r) {
            double* out = result->inq_data_ptr(r, 0, l);
            std::memcpy(out, a.inq_data_ptr(r, 0, l), ac * sizeof(double));
            if (bc > 0)
                std::memcpy(out + ac, b.inq_data_ptr(r, 0, l), bc * sizeof(double));
        }
}

}  // namespace VArrayBinaryFunctions

VArray VArray::inq_concat_right(const VArray& b) const
{
    VArray r;
    VArrayBinaryFunctions::concat_right(*this, b, &r);
    return r;
}

void VArray::concat_right(const VArray& b)
{
    *this = inq_concat_right(b);
}

// --- Matrix wrappers ---------------------------------------------------------------------

VArray VArray::inq_whiten_rows() const
{
    const VArray m = inq_mean(1);
    VArray var;
    var.set_data_var(*this, 1);
    var.sqrt_pointwise();
    return inq_whiten_rows(m, var);
}

VArray VArray::inq_whiten_rows(const VArray& mean, const VArray& std) const
{
    VArray r;
    r.set_data_whiten_rows(*this, mean, std);
    return r;
}

void VArray::remove_column_mean()
{
    if (inq_no_dims() > 2) {
        VWarn("Varray::remove_column_mean -- not implemented for dimensions greater than two\n");
        return;
    }
    subtract_from_columns(inq_mean(1));
}

VArray VArray::inq_remove_column_mean() const
{
    if (inq_no_dims() > 2) {
        VWarn("Varray::inq_remove_column_mean -- not implemented for dimensions greater than two\n");
        return VArray();
    }
    return inq_subtract_from_columns(inq_mean(1));
}

VArray VArray::inq_subtract_from_columns(const VArray& v) const
{
    VArray r;
    r.set_data_subtract_from_columns(*this, v);
    return r;
}

VArray VArray::inq_add_to_columns(const VArray& v) const
{
    VArray r(*this);
    r.add_to_columns(v);
    return r;
}

VArray VArray::inq_pointwise_multiply_columns(const VArray& v)
{
    VArray r(*this);
    r.pointwise_multiply_columns(v);
    return r;
}

VArray VArray::inq_cholesky() const
{
    if (!inq_is_square()) {
        VWarn("VArray::inq_is_cholesky() -- the matrix must be square\n");
        return VArray();
    }
    // Built directly: to_z_mat refuses the one-element and empty arrays,
    // whose factor is still defined.
    if (inq_is_empty() || inq_no_dims() > 2)
        return VArray();
    const ZMatrix m(static_cast<int>(inq_no_rows()), static_cast<int>(inq_no_cols()), data);
    ZCholesky chol;
    if (!chol.init(m))
        return VArray();
    return VArray(chol.inq_factor());
}

void VArray::cholesky()
{
    *this = inq_cholesky();
}

}  // namespace HLXVisionLib

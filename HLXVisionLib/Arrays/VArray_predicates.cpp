// VArray: predicates, conversions between linear indices and subscripts,
// ceiling and floor, and products with a diagonal given as a vector.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <utility>

namespace HLXVisionLib {

bool VArray::inq_is_image() const
{
    return inq_is_rgb() || inq_is_grayscale();
}

bool VArray::inq_is_binary() const
{
    for (int i = 0; i < count; ++i)
        if (!(data[i] == 0.0 || data[i] == 1.0))
            return false;
    return true;
}

bool VArray::inq_in_range(double low, double high) const
{
    for (int i = 0; i < count; ++i)
        if (low > data[i] || high < data[i])
            return false;
    return true;
}

VArray VArray::inq_dims_all() const
{
    VArray r(inq_max_no_dims(), 1);
    for (unsigned int i = 0; i < inq_max_no_dims(); ++i)
        r.data[i] = dims[i];
    return r;
}

bool VArray::inq_is_finite() const
{
    for (int i = 0; i < count; ++i)
        if (!VIsFinite(data[i]))
            return false;
    return true;
}

bool VArray::inq_is_identity() const
{
    if (!inq_is_square())
        return false;
    const unsigned int n = inq_no_cols();
    for (unsigned int j = 0; j < inq_no_rows(); ++j)
        for (unsigned int i = 0; i < n; ++i)
            if (data[static_cast<size_t>(j) * n + i] != (i == j ? 1.0 : 0.0))
                return false;
    return true;
}

bool VArray::inq_is_zeros() const
{
    const unsigned int n = std::min(inq_no_pixels(), inq_no_elements());
    for (unsigned int i = 0; i < n; ++i)
        if (data[i] != 0.0)
            return false;
    return true;
}

double VArray::inq_sparseness_percent() const
{
    return inq_no_zeros() * 100.0 / static_cast<double>(count);
}

unsigned int VArray::inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer) const
{
    return (row + layer * inq_no_rows()) * inq_no_cols() + col;
}

unsigned int VArray::inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer, unsigned int d3) const
{
    return col + inq_dims(0) * (row + inq_dims(1) * (layer + inq_dims(2) * d3));
}

unsigned int VArray::inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer, unsigned int d3,
                                    unsigned int d4) const
{
    return col + inq_dims(0) * (row + inq_dims(1) * (layer + inq_dims(2) * (d3 + inq_dims(3) * d4)));
}

unsigned int VArray::inq_sub_to_ind(const std::vector<unsigned int>& subs) const
{
    const size_t n = std::min(subs.size(), static_cast<size_t>(inq_max_no_dims()));
    unsigned int index = 0;
    for (size_t k = n; k-- > 0;)
        index = subs[k] + inq_dims(static_cast<unsigned int>(k)) * index;
    return index;
}

unsigned int VArray::inq_sub_to_ind_matrix(std::vector<unsigned int> subs) const
{
    if (subs.size() < 2) {
        VWarn("VArray::inq_sub_to_ind_matrix -- needs at least a row and a column\n");
        return 0;
    }
    std::swap(subs[0], subs[1]);
    return inq_sub_to_ind(subs);
}

std::vector<int> VArray::inq_ind_to_sub(unsigned int index) const
{
    const unsigned int n = inq_no_dims();
    std::vector<int> s(n, 0);
    if (n == 0)
        return s;
    std::vector<unsigned long long> p(n);
    p[0] = inq_dims(0);
    for (unsigned int k = 1; k < n; ++k)
        p[k] = p[k - 1] * inq_dims(k);
    unsigned long long rest = index;
    for (unsigned int k = n - 1; k >= 1; --k) {
        s[k] = static_cast<int>(rest / p[k - 1]);
        rest %= p[k - 1];
    }
    s[0] = static_cast<int>(rest);
    return s;
}

std::vector<int> VArray::inq_ind_to_sub_matrix(unsigned int index) const
{
    std::vector<int> s = inq_ind_to_sub(index);
    while (s.size() < 2)
        s.push_back(0);
    std::swap(s[0], s[1]);
    return s;
}

VPoint2D VArray::index_to_point2D(unsigned int index) const
{
    const unsigned int c = inq_no_cols();
    if (c == 0)
        return VPoint2D();
    return VPoint2D(index % c, index / c, true);
}

unsigned int VArray::find_index(double value) const
{
    for (int i = 0; i < count; ++i)
        if (data[i] == value)
            return static_cast<unsigned int>(i);
    return 4294967295u;
}

VArray VArray::inq_ceil() const
{
    VArray r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = VCeil(data[i]);
    return r;
}

VArray VArray::inq_floor() const
{
    VArray r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = VFloor(data[i]);
    return r;
}

VArray VArray::inq_multiply_by_diagonal(const VArray& d) const
{
    const unsigned int nr = inq_no_rows(), nc = inq_no_cols();
    if (d.inq_no_elements() != nc) {
        VWarn("VArray::multiply_by_diagonal: dims don't match");
        return VArray();
    }
    VArray r(nr, nc);
    for (unsigned int i = 0; i < nr; ++i)
        for (unsigned int j = 0; j < nc; ++j)
            r.data[static_cast<size_t>(i) * nc + j] = data[static_cast<size_t>(i) * nc + j] * d.data[j];
    return r;
}

VArray VArray::inq_premultiply_by_diagonal(const VArray& d) const
{
    const unsigned int nr = inq_no_rows(), nc = inq_no_cols();
    if (d.inq_no_elements() != nr) {
        VWarn("VArray::premultiply_by_diagonal: dims don't match");
        return VArray();
    }
    VArray r(nr, nc);
    for (unsigned int i = 0; i < nr; ++i)
        for (unsigned int j = 0; j < nc; ++j)
            r.data[static_cast<size_t>(i) * nc + j] = d.data[i] * data[static_cast<size_t>(i) * nc + j];
    return r;
}

}  // namespace HLXVisionLib

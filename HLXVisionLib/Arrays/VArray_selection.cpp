// VArray: reading out rows, columns, layers, blocks and selections, and
// writing constants, colours and arrays into a region. Every index is
// checked against the array: a request outside it warns and reads or
// writes nothing.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <cmath>
#include <cstring>

namespace HLXVisionLib {

namespace {

inline size_t at(unsigned int R, unsigned int C, unsigned int r, unsigned int c, unsigned int l)
{
    return c + static_cast<size_t>(C) * (r + static_cast<size_t>(R) * l);
}

// The first three dimensions hold every element (no fourth or fifth one).
inline bool three_dimensional(const VArray& a)
{
    return static_cast<unsigned long long>(a.inq_no_rows()) * a.inq_no_cols() * a.inq_no_layers() ==
           a.inq_no_elements();
}

}  // namespace

// --- Extraction ---------------------------------------------------------------------

VArray VArray::inq_row(unsigned int r) const
{
    if (r >= inq_no_rows() || count == 0) {
        VWarn("VArray::inq_row -- row %u is outside the array\n", r);
        return VArray();
    }
    return VArray(data + static_cast<size_t>(r) * inq_no_cols(), 1, inq_no_cols());
}

VArray VArray::inq_col(unsigned int c) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (c >= C) {
        VWarn("VArray::inq_col -- column %u is outside the array\n", c);
        return VArray();
    }
    VArray out(R, 1);
    for (unsigned int r = 0; r < R; ++r)
        out.data[r] = data[static_cast<size_t>(r) * C + c];
    return out;
}

VArray VArray::inq_layer(unsigned int l) const
{
    return inq_layers(static_cast<int>(l), static_cast<int>(l));
}

VArray VArray::inq_layers(int first, int last) const
{
    if (first < 0 || first > last || static_cast<unsigned int>(last) >= inq_no_layers() || count == 0 ||
        !three_dimensional(*this)) {
        VWarn("VArray::inq_layers -- layers %d to %d are not in the array\n", first, last);
        return VArray();
    }
    const size_t plane = inq_no_pixels();
    VArray out;
    out.create(inq_no_rows(), inq_no_cols(), static_cast<unsigned int>(last - first + 1));
    std::memcpy(out.data, data + plane * static_cast<size_t>(first), plane * (last - first + 1) * sizeof(double));
    return out;
}

VArray VArray::inq_stack(unsigned int r, unsigned int c) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (r >= R || c >= C || !three_dimensional(*this)) {
        VWarn("VArray::inq_stack -- the element is outside the array\n");
        return VArray();
    }
    VArray out(L, 1);
    for (unsigned int l = 0; l < L; ++l)
        out.data[l] = data[at(R, C, r, c, l)];
    return out;
}

VArray VArray::inq_rows(unsigned int first, unsigned int last) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (first > last || last >= R || count == 0 || !three_dimensional(*this)) {
        VWarn("VArray::inq_rows -- rows %u to %u are not in the array\n", first, last);
        return VArray();
    }
    const unsigned int n = last - first + 1;
    VArray out;
    out.create(n, C, L);
    for (unsigned int l = 0; l < L; ++l)
        std::memcpy(out.data + at(n, C, 0, 0, l), data + at(R, C, first, 0, l), static_cast<size_t>(n) * C * sizeof(double));
    return out;
}

void VArray::rows(unsigned int first, unsigned int last)
{
    *this = inq_rows(first, last);
}

VArray VArray::inq_cols(unsigned int first, unsigned int last) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (first > last || last >= C || count == 0 || !three_dimensional(*this)) {
        VWarn("VArray::inq_cols -- columns %u to %u are not in the array\n", first, last);
        return VArray();
    }
    const unsigned int n = last - first + 1;
    VArray out;
    out.create(R, n, L);
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int r = 0; r < R; ++r)
            std::memcpy(out.data + at(R, n, r, 0, l), data + at(R, C, r, first, l), n * sizeof(double));
    return out;
}

VArray VArray::inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (r0 >= R || r1 < r0 || r1 >= R || c0 >= C || c1 < c0 || c1 >= C) {
        VWarn("VArray::inq_sub_array - input arguments are invalid\n");
        return VArray();
    }
    const unsigned int nr = r1 - r0 + 1, nc = c1 - c0 + 1;
    VArray out;
    out.create(nr, nc, 1);
    for (unsigned int r = 0; r < nr; ++r)
        std::memcpy(out.data + static_cast<size_t>(r) * nc, data + at(R, C, r0 + r, c0, 0), nc * sizeof(double));
    return out;
}

VArray VArray::inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned int l0,
                             unsigned int l1) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (r0 >= R || r1 < r0 || r1 >= R || c0 >= C || c1 < c0 || c1 >= C || l0 >= L || l1 < l0 || l1 >= L ||
        !three_dimensional(*this)) {
        VWarn("VArray::inq_sub_array - input arguments are invalid\n");
        return VArray();
    }
    const unsigned int nr = r1 - r0 + 1, nc = c1 - c0 + 1, nl = l1 - l0 + 1;
    VArray out;
    out.create(nr, nc, nl);
    for (unsigned int l = 0; l < nl; ++l)
        for (unsigned int r = 0; r < nr; ++r)
            std::memcpy(out.data + at(nr, nc, r, 0, l), data + at(R, C, r0 + r, c0, l0 + l), nc * sizeof(double));
    return out;
}

// --- Selection ---------------------------------------------------------------------------

namespace VArrayShapeFunctions {

namespace {

// The selecting entries among the first n of the mask, for each mask type.
template <typename T>
std::vector<unsigned int> selected(const T* m, unsigned int n)
{
    std::vector<unsigned int> s;
    for (unsigned int i = 0; i < n; ++i)
        if (m[i] != 0)
            s.push_back(i);
    return s;
}

bool selection(const VArrayBase& mask, unsigned int n, std::vector<unsigned int>* s)
{
    return array_detail::with_elements(mask, [&](const auto* m) { *s = selected(m, n); });
}

}  // namespace

void inq_rows(const VArray& src, const VArrayBase& mask, VArray* result)
{
    const unsigned int R = src.inq_no_rows(), C = src.inq_no_cols();
    result->clear();
    result->create(0, 0, 1);
    std::vector<unsigned int> s;
    if (mask.inq_length() != R || mask.inq_no_elements() < R) {
        VWarn("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n");
        return;
    }
    if (!selection(mask, R, &s))
        return;
    result->create(static_cast<unsigned int>(s.size()), C, 1);
    for (size_t i = 0; i < s.size() && C > 0; ++i)
        std::memcpy(result->inq_data_ptr() + i * C, src.inq_data_ptr() + static_cast<size_t>(s[i]) * C,
                    C * sizeof(double));
}

void inq_cols(const VArray& src, const VArrayBase& mask, VArray* result)
{
    const unsigned int R = src.inq_no_rows(), C = src.inq_no_cols();
    result->clear();
    result->create(0, 0, 1);
    std::vector<unsigned int> s;
    if (mask.inq_length() != C || mask.inq_no_elements() < C) {
        VWarn("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n");
        return;
    }
    if (!selection(mask, C, &s))
        return;
    const unsigned int n = static_cast<unsigned int>(s.size());
    result->create(R, n, 1);
    double* out = result->inq_data_ptr();
    const double* in = src.inq_data_ptr();
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int j = 0; j < n; ++j)
            out[static_cast<size_t>(r) * n + j] = in[static_cast<size_t>(r) * C + s[j]];
}

}  // namespace VArrayShapeFunctions

VArray VArray::inq_rows(const VArrayBase& mask) const
{
    VArray r;
    VArrayShapeFunctions::inq_rows(*this, mask, &r);
    return r;
}

void VArray::rows(const VArrayBase& mask)
{
    *this = inq_rows(mask);
}

VArray VArray::inq_cols(const VArrayBase& mask) const
{
    VArray r;
    VArrayShapeFunctions::inq_cols(*this, mask, &r);
    return r;
}

void VArray::cols(const VArray& mask)
{
    *this = inq_cols(mask);
}

VArray VArray::inq_rows_cols(const VArray& row_mask, const VArray& col_mask) const
{
    return inq_rows(row_mask).inq_cols(col_mask);
}

void VArray::rows_cols(const VArray& row_mask, const VArray& col_mask)
{
    *this = inq_rows_cols(row_mask, col_mask);
}

VArray VArray::inq_stacks(const VArray& mask) const
{
    VArray pixels(*this);
    pixels.reshape(inq_no_layers(), inq_no_pixels(), 1, 1, 1);
    VArray m(mask);
    m.reshape(mask.inq_no_elements(), 1, 1, 1, 1);
    return pixels.inq_cols(m);
}

VArray VArray::inq_cols_by_index(const VArray& idx) const
{
    const unsigned int C = inq_no_cols();
    bool ok = idx.inq_is_vector();
    for (unsigned int i = 0; ok && i < idx.inq_no_elements(); ++i)
        ok = idx.data[i] >= 0 && idx.data[i] < C;
    if (!ok) {
        VWarn("VArray::inq_cols_by_index -- input vector is not of appropriate form\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), n = idx.inq_no_elements();
    VArray out;
    out.create(R, n, 1);
    for (unsigned int j = 0; j < n; ++j) {
        const unsigned int c = static_cast<unsigned int>(idx.data[j]);
        for (unsigned int r = 0; r < R; ++r)
            out.data[static_cast<size_t>(r) * n + j] = data[static_cast<size_t>(r) * C + c];
    }
    return out;
}

VArray VArray::inq_cols_by_index(const VArrayInt& idx) const
{
    const unsigned int C = inq_no_cols();
    bool ok = idx.inq_is_vector();
    const int* ix = idx.inq_data_ptr();
    for (unsigned int i = 0; ok && i < idx.inq_no_elements(); ++i)
        ok = ix[i] >= 0 && static_cast<unsigned int>(ix[i]) < C;
    if (!ok) {
        VWarn("VArray::inq_cols_by_index -- input vector is not of appropriate form\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), n = idx.inq_no_elements();
    VArray out;
    out.create(R, n, 1);
    for (unsigned int j = 0; j < n; ++j) {
        const unsigned int c = static_cast<unsigned int>(ix[j]);
        for (unsigned int r = 0; r < R; ++r)
            out.data[static_cast<size_t>(r) * n + j] = data[static_cast<size_t>(r) * C + c];
    }
    return out;
}

VArray VArray::inq_rows_by_index(const VArray& idx) const
{
    const unsigned int R = inq_no_rows();
    bool ok = idx.inq_is_vector();
    for (unsigned int i = 0; ok && i < idx.inq_no_elements(); ++i)
        ok = idx.data[i] >= 0 && idx.data[i] < R;
    if (!ok) {
        VWarn("VArray::inq_rows_by_index -- input vector is not of appropriate form\n");
        return VArray();
    }
    const unsigned int C = inq_no_cols(), n = idx.inq_no_elements();
    VArray out;
    out.create(n, C, 1);
    if (out.inq_is_empty())
        return out;
    for (unsigned int i = 0; i < n; ++i)
        std::memcpy(out.data + static_cast<size_t>(i) * C, data + static_cast<size_t>(idx.data[i]) * C,
                    C * sizeof(double));
    return out;
}

VArray VArray::inq_cols_random(unsigned int n) const
{
    if (n >= inq_no_cols())
        return *this;
    const VRandPerm perm(inq_no_cols());
    VArray idx(1, n);
    for (unsigned int i = 0; i < n; ++i)
        idx.data[i] = perm.inq(i);
    return inq_cols_by_index(idx);
}

namespace {

// The slots of the k nearest columns, in slot order.
std::vector<unsigned int> closest_columns(const VArray& a, const VArray& v, unsigned int k)
{
    const unsigned int R = a.inq_no_rows(), C = a.inq_no_cols();
    const double* m = a.inq_data_ptr();
    const double* x = v.inq_data_ptr();
    std::vector<unsigned int> slot(k);
    std::vector<double> dist(k);
    double worst = -1;
    for (unsigned int j = 0; j < k; ++j) {
        double d = 0;
        for (unsigned int r = 0; r < R; ++r) {
            const double e = m[static_cast<size_t>(r) * C + j] - x[r];
            d += e * e;
        }
        slot[j] = j;
        dist[j] = d;
        if (d > worst)
            worst = d;
    }
    for (unsigned int j = k; j < C; ++j) {
        double d = 0;
        bool rejected = false;
        for (unsigned int r = 0; r < R && !rejected; ++r) {
            const double e = m[static_cast<size_t>(r) * C + j] - x[r];
            d += e * e;
            rejected = d > worst;
        }
        if (rejected)
            continue;
        for (unsigned int s = 0; s < k; ++s)
            if (dist[s] == worst) {
                slot[s] = j;
                dist[s] = d;
                break;
            }
        worst = -1;
        for (unsigned int s = 0; s < k; ++s)
            if (dist[s] > worst)
                worst = dist[s];
    }
    return slot;
}

}  // namespace

VArray VArray::inq_closest_columns(const VArray& v, unsigned int k) const
{
    const VArray idx = inq_closest_column_indices(v, k);
    if (idx.inq_is_empty() && k > 0)
        return VArray();
    return inq_cols_by_index(idx);
}

VArray VArray::inq_closest_column_indices(const VArray& v, unsigned int k) const
{
    const unsigned int C = inq_no_cols();
    if (!v.inq_is_column_vector() || v.inq_no_rows() != inq_no_rows() || v.inq_no_elements() != inq_no_rows() ||
        inq_no_dims() > 2) {
        VWarn("VArray::inq_closest_columns -- vector and matrix sizes are incompatible\n");
        return VArray();
    }
    if (k > C)
        VWarn("VArray::inq_closest_columns -- more columns required than are present\n");
    if (k >= C)
        return indexed_row_vector(C);
    const std::vector<unsigned int> slot = closest_columns(*this, v, k);
    VArray out(1, k);
    for (unsigned int j = 0; j < k; ++j)
        out.data[j] = slot[j];
    return out;
}

VArray VArray::inq_decimate(double f) const
{
    if (!(f > 1)) {
        VWarn("VArray::inq_decimate -- decimation factor should be greater than 1\n");
        return *this;
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    const unsigned int nr = static_cast<unsigned int>(R / f), nc = static_cast<unsigned int>(C / f);
    if (nr == 0 || nc == 0 || !three_dimensional(*this))
        return VArray();
    VArray out;
    out.create(nr, nc, L);
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int r = 0; r < nr; ++r) {
            const unsigned int sr = std::min(static_cast<unsigned int>(r * f), R - 1);
            for (unsigned int c = 0; c < nc; ++c) {
                const unsigned int sc = std::min(static_cast<unsigned int>(c * f), C - 1);
                out.data[at(nr, nc, r, c, l)] = data[at(R, C, sr, sc, l)];
            }
        }
    return out;
}

void VArray::decimate(double f)
{
    if (!(f > 1)) {
        VWarn("VArray::decimate -- decimation factor should be greater than 1\n");
        return;
    }
    *this = inq_decimate(f);
}

// --- Writing into the array ------------------------------------------------------------------

namespace {

bool region_inside(const VArray& a, unsigned int r1, unsigned int c1)
{
    if (r1 >= a.inq_no_rows() || c1 >= a.inq_no_cols() || !three_dimensional(a)) {
        VWarn("VArray::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    return true;
}

}  // namespace

bool VArray::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, double v)
{
    if (r1 < r0 || c1 < c0) {
        VWarn("VArray::set_sub_array - range of arguments is zero\n");
        return false;
    }
    if (!region_inside(*this, r1, c1))
        return false;
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            for (unsigned int c = c0; c <= c1; ++c)
                data[at(R, C, r, c, l)] = v;
    return true;
}

bool VArray::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, double a, double b,
                           double c)
{
    if (!region_inside(*this, r1, c1))
        return false;
    if (inq_no_layers() != 3) {
        VWarn("VArray::set_sub_array -- input array must have three layers\n");
        return false;
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    const double value[3] = {a, b, c};
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            for (unsigned int col = c0; col <= c1; ++col)
                data[at(R, C, r, col, l)] = value[l];
    return true;
}

bool VArray::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, VRgb rgb)
{
    return set_sub_array(r0, r1, c0, c1, rgb.inq_r(), rgb.inq_g(), rgb.inq_b());
}

bool VArray::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VArray& src)
{
    if (!region_inside(*this, r1, c1))
        return false;
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    const long long nr = static_cast<long long>(r1) - r0 + 1, nc = static_cast<long long>(c1) - c0 + 1;
    if (nr > 0 && nc > 0 && src.inq_no_rows() == nr && src.inq_no_cols() == nc && src.inq_no_layers() == L &&
        three_dimensional(src)) {
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < nr; ++r)
                std::memcpy(data + at(R, C, r0 + r, c0, l), src.data + at(static_cast<unsigned int>(nr), static_cast<unsigned int>(nc), r, 0, l),
                            static_cast<size_t>(nc) * sizeof(double));
        return true;
    }
    if (src.inq_is_vector() && src.inq_no_elements() == L) {
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = r0; r <= r1; ++r)
                for (unsigned int c = c0; c <= c1; ++c)
                    data[at(R, C, r, c, l)] = src.data[l];
        return true;
    }
    VWarn("VArray::set_sub_array -- input must be vector with same number of layers as array or matrix the same "
          "size as missing region\n");
    return false;
}

bool VArray::set_sub_array(const VRect& rect, const VArray& src)
{
    if (rect.angle != 0) {
        VWarn("VArray::set_sub_array -- rectangle is not axis aligned\n");
        return false;
    }
    const double y0 = std::trunc(rect.inq_min_y()), y1 = std::trunc(rect.inq_max_y()) - 1;
    const double x0 = std::trunc(rect.inq_min_x()), x1 = std::trunc(rect.inq_max_x()) - 1;
    if (!(y0 >= 0 && x0 >= 0 && y1 < inq_no_rows() && x1 < inq_no_cols())) {
        VWarn("VArray::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    if (y1 < y0 || x1 < x0) {
        VWarn("VArray::set_sub_array - range of arguments is zero\n");
        return false;
    }
    return set_sub_array(static_cast<unsigned int>(y0), static_cast<unsigned int>(y1), static_cast<unsigned int>(x0),
                         static_cast<unsigned int>(x1), src);
}

bool VArray::insert_sub_array(unsigned int r, unsigned int c, const VArray& src)
{
    if (src.inq_is_empty()) {
        VWarn("VArray::insert_sub_array -- nothing to insert\n");
        return false;
    }
    return set_sub_array(r, r + src.inq_no_rows() - 1, c, c + src.inq_no_cols() - 1, src);
}

VArray VArray::inq_insert_sub_array(unsigned int r, unsigned int c, const VArray& src) const
{
    VArray out(*this);
    out.insert_sub_array(r, c, src);
    return out;
}

bool VArray::set_rows(unsigned int r0, unsigned int r1, const VArray& src)
{
    return set_sub_array(r0, r1, 0, inq_no_cols() - 1, src);
}

bool VArray::set_columns(unsigned int c0, unsigned int c1, const VArray& src)
{
    return set_sub_array(0, inq_no_rows() - 1, c0, c1, src);
}

void VArray::set_rows_cols(const VArray& row_mask, const VArray& col_mask, const VArray& src)
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    const bool ok = row_mask.inq_is_vector() && row_mask.inq_no_elements() == R && col_mask.inq_is_vector() &&
                    col_mask.inq_no_elements() == C && row_mask.inq_is_binary() && col_mask.inq_is_binary() &&
                    col_mask.inq_sum_all() == src.inq_no_cols() && row_mask.inq_sum_all() == src.inq_no_rows() &&
                    src.inq_no_elements() >= src.inq_no_rows() * src.inq_no_cols();
    if (!ok) {
        VWarn("VArray::set_rows_cols -- input arguments are not valid\n");
        return;
    }
    const unsigned int SC = src.inq_no_cols();
    unsigned int i = 0;
    for (unsigned int r = 0; r < R; ++r) {
        if (row_mask.data[r] == 0)
            continue;
        unsigned int j = 0;
        for (unsigned int c = 0; c < C; ++c) {
            if (col_mask.data[c] == 0)
                continue;
            data[static_cast<size_t>(r) * C + c] = src.data[static_cast<size_t>(i) * SC + j];
            ++j;
        }
        ++i;
    }
}

bool VArray::set_layer(unsigned int l, VArray src)
{
    if (l >= inq_no_layers() || src.inq_no_dims() > 2 || src.inq_no_rows() != inq_no_rows() ||
        src.inq_no_cols() != inq_no_cols() || !three_dimensional(*this) || src.inq_is_empty()) {
        VWarn("VArray::set_layer -- the input arguments are invalid\n");
        return false;
    }
    std::memcpy(data + static_cast<size_t>(inq_no_pixels()) * l, src.data, inq_no_pixels() * sizeof(double));
    return true;
}

void VArray::set_stack(unsigned int r, unsigned int c, const VArray& src)
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (r >= R || c >= C || src.inq_no_elements() < L || !three_dimensional(*this)) {
        VWarn("VArray::set_stack -- the element is outside the array or the stack too short\n");
        return;
    }
    for (unsigned int l = 0; l < L; ++l)
        data[at(R, C, r, c, l)] = src.data[l];
}

void VArray::set_border_pixels(double v)
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (count == 0 || !three_dimensional(*this))
        return;
    for (unsigned int l = 0; l < L; ++l) {
        for (unsigned int r = 0; r < R; ++r) {
            data[at(R, C, r, 0, l)] = v;
            data[at(R, C, r, C - 1, l)] = v;
        }
        if (C >= 3)
            for (unsigned int c = 1; c + 1 < C; ++c) {
                data[at(R, C, 0, c, l)] = v;
                data[at(R, C, R - 1, c, l)] = v;
            }
    }
}

}  // namespace HLXVisionLib

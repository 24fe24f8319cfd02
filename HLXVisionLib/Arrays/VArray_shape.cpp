// VArray: reshaping, packed triangles, joining, tiling, diagonals, sorting,
// index orders, permutations, extension, reflective padding and additions
// into one column, row or layer.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArray_internal.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace HLXVisionLib {

namespace {

inline size_t at(unsigned int R, unsigned int C, unsigned int r, unsigned int c, unsigned int l)
{
    return c + static_cast<size_t>(C) * (r + static_cast<size_t>(R) * l);
}

inline bool three_dimensional(const VArray& a)
{
    return static_cast<unsigned long long>(a.inq_no_rows()) * a.inq_no_cols() * a.inq_no_layers() ==
           a.inq_no_elements();
}

}  // namespace

VArray::VArray(const VPoint2DVec& points, bool interleaved) : VArrayMatrixBase(5)
{
    const unsigned int n = points.inq_no_points();
    if (n == 0) {
        clear();
        return;
    }
    if (interleaved) {
        create(2 * n, 1, 1);
        for (unsigned int i = 0; i < n; ++i) {
            data[2 * i] = points[i].x;
            data[2 * i + 1] = points[i].y;
        }
    } else {
        create(2, n, 1);
        for (unsigned int i = 0; i < n; ++i) {
            data[i] = points[i].x;
            data[n + i] = points[i].y;
        }
    }
}

// --- Reshaping ------------------------------------------------------------------------

VArray VArray::inq_reshape(unsigned int r, unsigned int c, unsigned int l, unsigned int d4, unsigned int d5) const
{
    const unsigned long long want = 1ULL * r * c * l * d4 * d5;
    if (want != static_cast<unsigned long long>(count)) {
        VWarn("VArray::reshape - new dimensions are not compatible\n");
        return VArray();
    }
    VArray out(*this);
    out.reshape(r, c, l, d4, d5);
    return out;
}

void VArray::reshape_to_column_vector()
{
    if (count > 0)
        reshape(static_cast<unsigned int>(count), 1, 1, 1, 1);
}

VArray VArray::inq_reshape_to_column_vector() const
{
    VArray out(*this);
    out.reshape_to_column_vector();
    return out;
}

void VArray::reshape_to_row_vector()
{
    if (count > 0)
        reshape(1, static_cast<unsigned int>(count), 1, 1, 1);
}

VArray VArray::inq_reshape_to_row_vector() const
{
    VArray out(*this);
    out.reshape_to_row_vector();
    return out;
}

VArray VArray::inq_reshape_lower_triangular_to_column() const
{
    if (!inq_is_square() || count == 0) {
        VWarn("VArray::inq_reshape_lower_triangular_to_column - matrix must be square\n");
        return VArray();
    }
    const unsigned int n = inq_no_rows();
    VArray out(n * (n + 1) / 2, 1);
    size_t k = 0;
    for (unsigned int r = 0; r < n; ++r)
        for (unsigned int c = 0; c <= r; ++c)
            out.data[k++] = data[static_cast<size_t>(r) * n + c];
    return out;
}

VArray VArray::inq_reshape_to_lower_triangular() const
{
    const double m = count;
    const double d = (std::sqrt(8 * m + 1) - 1) / 2;
    if (!inq_is_vector() || count == 0 || d != VRound(d)) {
        VWarn("VArray::inq_reshape_to_lower_triangular -- expects vector containsin d(d+1)/2 entries\n");
        return VArray();
    }
    const unsigned int n = static_cast<unsigned int>(VRound(d));
    VArray out(n, n);
    size_t k = 0;
    for (unsigned int r = 0; r < n; ++r)
        for (unsigned int c = 0; c <= r; ++c)
            out.data[static_cast<size_t>(r) * n + c] = data[k++];
    return out;
}

VArray VArray::inq_upper_triangle() const
{
    if (!inq_is_square() || count == 0) {
        VWarn("VArray::inq_upper_triangle - must be a square matrix\n");
        return VArray();
    }
    const unsigned int n = inq_no_rows();
    VArray out(n * (n + 1) / 2, 1);
    size_t k = 0;
    for (unsigned int r = 0; r < n; ++r)
        for (unsigned int c = r; c < n; ++c)
            out.data[k++] = data[static_cast<size_t>(r) * n + c];
    return out;
}

// --- Joining ------------------------------------------------------------------------------

namespace VArrayBinaryFunctions {

void concat_below(const VArray& a, const VArray& b, VArray* result)
{
    result->clear();
    if (a.inq_is_empty()) {
        result->copy(b);
        return;
    }
    if (a.inq_no_dims() > 3 || b.inq_no_dims() > 3) {
        VWarn("VArrayBinaryFunctions::concat_below - not yet implemented for arrays of greater than three dimensions\n");
        return;
    }
    if (a.inq_no_cols() != b.inq_no_cols() || a.inq_no_layers() != b.inq_no_layers()) {
        VWarn("VArrayBinaryFunctions::concat_below - dimensions not compatible\n");
        return;
    }
    const unsigned int cols = a.inq_no_cols(), layers = a.inq_no_layers();
    const unsigned int ar = a.inq_no_rows(), br = b.inq_no_rows();
    result->create(ar + br, cols, layers);
    const size_t aplane = static_cast<size_t>(ar) * cols, bplane = static_cast<size_t>(br) * cols;
    for (unsigned int l = 0; l < layers; ++l) {
        double* out = result->inq_data_ptr() + (aplane + bplane) * l;
        std::memcpy(out, a.inq_data_ptr() + aplane * l, aplane * sizeof(double));
        if (bplane > 0)
            std::memcpy(out + aplane, b.inq_data_ptr() + bplane * l, bplane * sizeof(double));
    }
}

}  // namespace VArrayBinaryFunctions

namespace {

VArray scalar_array(double v)
{
    VArray s(1, 1);
    *s.inq_data_ptr() = v;
    return s;
}

}  // namespace

void VArray::concat_below(const VArray& b)
{
    *this = inq_concat_below(b);
}

VArray VArray::inq_concat_below(const VArray& b) const
{
    VArray r;
    VArrayBinaryFunctions::concat_below(*this, b, &r);
    return r;
}

void VArray::concat_above(VArray b)
{
    VArray r;
    VArrayBinaryFunctions::concat_below(b, *this, &r);
    *this = std::move(r);
}

void VArray::concat_left(VArray b)
{
    VArray r;
    VArrayBinaryFunctions::concat_right(b, *this, &r);
    *this = std::move(r);
}

void VArray::concat_below(double v) { *this = inq_concat_below(v); }
void VArray::concat_above(double v) { *this = inq_concat_above(v); }
void VArray::concat_right(double v) { *this = inq_concat_right(v); }
void VArray::concat_left(double v) { *this = inq_concat_left(v); }

VArray VArray::inq_concat_below(double v) const
{
    return inq_concat_below(scalar_array(v));
}

VArray VArray::inq_concat_above(double v) const
{
    VArray r;
    VArrayBinaryFunctions::concat_below(scalar_array(v), *this, &r);
    return r;
}

VArray VArray::inq_concat_right(double v) const
{
    return inq_concat_right(scalar_array(v));
}

VArray VArray::inq_concat_left(double v) const
{
    VArray r;
    VArrayBinaryFunctions::concat_right(scalar_array(v), *this, &r);
    return r;
}

void VArray::concat_block_diagonal(const VArray& b)
{
    *this = inq_concat_block_diagonal(b);
}

VArray VArray::inq_concat_block_diagonal(const VArray& b) const
{
    if (inq_is_empty())
        return b;
    if (b.inq_is_empty())
        return *this;
    const VArray top = inq_concat_right(zeros_array(inq_no_rows(), b.inq_no_cols(), b.inq_no_layers()));
    const VArray bottom = zeros_array(b.inq_no_rows(), inq_no_cols(), b.inq_no_layers()).inq_concat_right(b);
    return top.inq_concat_below(bottom);
}

void VArray::concat_layer_below(const VArray& b)
{
    *this = inq_concat_layer_below(b);
}

VArray VArray::inq_concat_layer_below(const VArray& b) const
{
    if (inq_is_empty())
        return b;
    if (!three_dimensional(*this) || !three_dimensional(b)) {
        VWarn("VArray::inq_concat_layer_below -- only for arrays of up to three dimensions\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), LA = inq_no_layers(), LB = b.inq_no_layers();
    const unsigned int BR = std::min(R, b.inq_no_rows()), BC = std::min(C, b.inq_no_cols());
    VArray out = zeros_array(R, C, LA + (b.inq_is_empty() ? 0 : LB));
    std::memcpy(out.data, data, static_cast<size_t>(count) * sizeof(double));
    if (b.inq_is_empty())
        return out;
    for (unsigned int l = 0; l < LB; ++l)
        for (unsigned int r = 0; r < BR; ++r)
            std::memcpy(out.data + at(R, C, r, 0, LA + l), b.data + at(b.inq_no_rows(), b.inq_no_cols(), r, 0, l),
                        BC * sizeof(double));
    return out;
}

void VArray::repmat(unsigned int m, unsigned int n)
{
    *this = inq_repmat(m, n);
}

VArray VArray::inq_repmat(unsigned int m, unsigned int n) const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::inq_repmat -- input array must be two dimensional\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    VArray out;
    out.create(m * R, n * C, 1);
    for (unsigned int i = 0; i < m * R; ++i)
        for (unsigned int j = 0; j < n * C; ++j)
            out.data[static_cast<size_t>(i) * n * C + j] = data[static_cast<size_t>(i % R) * C + j % C];
    return out;
}

void VArray::block_diagonal(unsigned int n)
{
    *this = inq_block_diagonal(n);
}

VArray VArray::inq_block_diagonal(unsigned int n) const
{
    if (inq_no_dims() > 2) {
        VWarn("VArray::inq_block_diagonal -- input array must be two dimensional\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (count == 0)
        return VArray();
    VArray out = zeros_array(n * R, n * C);
    for (unsigned int k = 0; k < n; ++k)
        for (unsigned int r = 0; r < R; ++r)
            std::memcpy(out.data + static_cast<size_t>(k * R + r) * n * C + static_cast<size_t>(k) * C,
                        data + static_cast<size_t>(r) * C, C * sizeof(double));
    return out;
}

// --- Diagonals ----------------------------------------------------------------------------------

VArray VArray::inq_diag() const
{
    if (inq_is_square() && count > 0) {
        const unsigned int n = inq_no_rows();
        VArray out(n, 1);
        for (unsigned int i = 0; i < n; ++i)
            out.data[i] = data[static_cast<size_t>(i) * n + i];
        return out;
    }
    if (inq_is_vector()) {
        const unsigned int n = inq_no_elements();
        VArray out(n, n);
        for (unsigned int i = 0; i < n; ++i)
            out.data[static_cast<size_t>(i) * n + i] = data[i];
        return out;
    }
    VWarn("VArray::diag - must be either square matrix or vector\n");
    return VArray();
}

void VArray::diag()
{
    *this = inq_diag();
}

VArray VArray::inq_diag(unsigned int r, unsigned int c) const
{
    if (!inq_is_vector() || inq_no_elements() != std::min(r, c)) {
        VWarn("VArray::inq_diag(r,c) -- input must be a vector of correct size\n");
        return VArray();
    }
    VArray out(r, c);
    for (unsigned int i = 0; i < inq_no_elements(); ++i)
        out.data[static_cast<size_t>(i) * c + i] = data[i];
    return out;
}

void VArray::diag(unsigned int r, unsigned int c)
{
    *this = inq_diag(r, c);
}

// --- Sorting ---------------------------------------------------------------------------------------

bool VArray::sort_col(unsigned int c)
{
    if (count == 0) {
        VWarn("VArray::sort_col - array is empty\n");
        return false;
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (c >= C) {
        VWarn("VArray::sort_col - column is out of range\n");
        return false;
    }
    if (R == 1)
        return true;
    std::vector<double> v(R);
    for (unsigned int r = 0; r < R; ++r)
        v[r] = data[static_cast<size_t>(r) * C + c];
    std::sort(v.begin(), v.end(), varray_detail::ascending);
    for (unsigned int r = 0; r < R; ++r)
        data[static_cast<size_t>(r) * C + c] = v[r];
    return true;
}

bool VArray::sort_row(unsigned int r)
{
    if (count == 0) {
        VWarn("VArray::sort_row - array is empty\n");
        return false;
    }
    if (r >= inq_no_rows()) {
        VWarn("VArray::sort_row - row is out of range\n");
        return false;
    }
    double* p = data + static_cast<size_t>(r) * inq_no_cols();
    std::sort(p, p + inq_no_cols(), varray_detail::ascending);
    return true;
}

bool VArray::sort_cols()
{
    if (inq_no_cols() == 0) {
        VWarn("VArray::sort_cols(b,e) - columns out of range\n");
        return false;
    }
    return sort_cols(0, inq_no_cols() - 1);
}

bool VArray::sort_cols(unsigned int b, unsigned int e)
{
    if (inq_no_cols() == 0 || b >= inq_no_cols() || e >= inq_no_cols()) {
        VWarn("VArray::sort_cols(b,e) - columns out of range\n");
        return false;
    }
    bool ok = true;
    for (unsigned int c = b; c <= e; ++c)
        ok = sort_col(c) && ok;
    return ok;
}

bool VArray::sort_rows()
{
    if (count == 0) {
        VWarn("VArray::sort_rows - array is empty\n");
        return false;
    }
    return sort_rows(0, inq_no_rows() - 1);
}

bool VArray::sort_rows(unsigned int b, unsigned int e)
{
    if (count == 0 || b >= inq_no_rows() || e >= inq_no_rows()) {
        VWarn("VArray::sort_rows(b,e) - rows out of range\n");
        return false;
    }
    for (unsigned int r = b; r <= e; ++r)
        sort_row(r);
    return true;
}

VArray VArray::inq_sort_index() const
{
    std::vector<unsigned int> idx(static_cast<size_t>(count));
    std::iota(idx.begin(), idx.end(), 0u);
    const double* v = data;
    std::sort(idx.begin(), idx.end(),
              [v](unsigned int a, unsigned int b) { return varray_detail::ascending(v[a], v[b]); });
    VArray out;
    out.create(static_cast<unsigned int>(count), 1, 1);
    for (int i = 0; i < count; ++i)
        out.data[i] = idx[static_cast<size_t>(i)];
    return out;
}

// --- Permutations ------------------------------------------------------------------------------------

VArray VArray::inq_rand_permute_rows() const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    const VRandPerm p(R);
    VArray out = zeros_array(*this);
    if (out.inq_is_empty() || !three_dimensional(*this))
        return out;
    for (unsigned int i = 0; i < R; ++i)
        std::memcpy(out.data + static_cast<size_t>(i) * C, data + static_cast<size_t>(p.inq(i)) * C, C * sizeof(double));
    return out;
}

void VArray::rand_permute_rows()
{
    *this = inq_rand_permute_rows();
}

VArray VArray::inq_rand_permute_cols() const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    const VRandPerm p(C);
    VArray out = zeros_array(*this);
    if (out.inq_is_empty() || !three_dimensional(*this))
        return out;
    for (unsigned int j = 0; j < C; ++j) {
        const unsigned int src = p.inq(j);
        for (unsigned int r = 0; r < R; ++r)
            out.data[static_cast<size_t>(r) * C + j] = data[static_cast<size_t>(r) * C + src];
    }
    return out;
}

void VArray::rand_permute_cols()
{
    *this = inq_rand_permute_cols();
}

VArray VArray::inq_rand_cols(int n) const
{
    if (n <= 0 || count == 0)
        return VArray();
    const unsigned int k = std::min(static_cast<unsigned int>(n), inq_no_cols());
    return inq_rand_permute_cols().inq_cols(0, k - 1);
}

namespace {

// p holds indices into a vector of n elements.
bool valid_indices(const VArray& p, unsigned int n)
{
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i) {
        const double v = p.inq_data_ptr()[i];
        if (!(v >= 0 && v < n))
            return false;
    }
    return true;
}

}  // namespace

VArray VArray::inq_permute(const VArray& p) const
{
    if (!inq_is_vector() || !p.inq_is_vector() || p.count != count) {
        VWarn("VArray::inq_permute -- both arrays must be vectors of same size\n");
        return VArray();
    }
    if (!valid_indices(p, static_cast<unsigned int>(count))) {
        VWarn("VArray::inq_permute -- the permutation holds an index outside the vector\n");
        return VArray();
    }
    VArray out = zeros_array(*this);
    for (int i = 0; i < count; ++i)
        out.data[static_cast<size_t>(p.data[i])] = data[i];
    return out;
}

void VArray::permute(const VArray& p)
{
    *this = inq_permute(p);
}

VArray VArray::inq_permute_inverse(const VArray& p) const
{
    if (!inq_is_vector() || !p.inq_is_vector() || p.count != count) {
        VWarn("VArray::inq_permute_inverse -- both arrays must be vectors of same size\n");
        return VArray();
    }
    if (!valid_indices(p, static_cast<unsigned int>(count))) {
        VWarn("VArray::inq_permute_inverse -- the permutation holds an index outside the vector\n");
        return VArray();
    }
    VArray out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = data[static_cast<size_t>(p.data[i])];
    return out;
}

void VArray::permute_inverse(const VArray& p)
{
    *this = inq_permute_inverse(p);
}

// --- Extension and padding --------------------------------------------------------------------------

VArray VArray::inq_extend_cols(unsigned int n, double v) const
{
    if (n <= inq_no_cols())
        return *this;
    VArray out = ones_array(inq_no_rows(), n, inq_no_layers()) * v;
    if (count > 0)
        out.set_sub_array(0, inq_no_rows() - 1, 0, inq_no_cols() - 1, *this);
    return out;
}

void VArray::extend_cols(unsigned int n, double v)
{
    *this = inq_extend_cols(n, v);
}

VArray VArray::inq_extend_rows(unsigned int n, double v) const
{
    if (n <= inq_no_rows())
        return *this;
    VArray out = ones_array(n, inq_no_cols(), inq_no_layers()) * v;
    if (count > 0)
        out.set_sub_array(0, inq_no_rows() - 1, 0, inq_no_cols() - 1, *this);
    return out;
}

void VArray::extend_rows(unsigned int n, double v)
{
    *this = inq_extend_rows(n, v);
}

namespace {

// The mirrored coordinate of t in [0, n): beyond the far edge the edge is
// repeated, before the near edge the first step mirrors without repeating.
unsigned int reflect(long long t, long long n)
{
    const long long q = VFloor(static_cast<double>(t) / static_cast<double>(n));
    const long long g = std::llabs(t % n);
    const bool odd = (q % 2) != 0;
    if ((odd && q > 0) || (!odd && q < 0))
        return static_cast<unsigned int>(n - 1 - g);
    return static_cast<unsigned int>(g);
}

}  // namespace

VArray VArray::inq_pad_reflect(const VRect& rect) const
{
    const unsigned int nr = inq_no_rows(), nc = inq_no_cols(), L = inq_no_layers();
    if (count == 0 || !three_dimensional(*this)) {
        VWarn("VArray::inq_pad_reflect -- there is nothing to reflect\n");
        return VArray();
    }
    const VRect aligned = rect.inq_align_to_pixel_grid();
    const double h = std::trunc(aligned.height), w = std::trunc(aligned.width);
    if (!(h >= 0 && w >= 0 && h * w * L <= static_cast<double>(s_max_read_elements))) {
        VWarn("VArray::inq_pad_reflect -- the rectangle is too large\n");
        return VArray();
    }
    const unsigned int rows = static_cast<unsigned int>(h), cols = static_cast<unsigned int>(w);
    const VPoint2D corner = rect.inq_corner1();
    const long long y0 = static_cast<long long>(std::trunc(corner.y));
    const long long x0 = static_cast<long long>(std::trunc(corner.x));
    VArray out;
    out.create(rows, cols, L);
    std::vector<unsigned int> cmap(cols);
    for (unsigned int j = 0; j < cols; ++j)
        cmap[j] = reflect(x0 + j, nc);
    for (unsigned int i = 0; i < rows; ++i) {
        const unsigned int sr = reflect(y0 + i, nr);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int j = 0; j < cols; ++j)
                out.data[at(rows, cols, i, j, l)] = data[at(nr, nc, sr, cmap[j], l)];
    }
    return out;
}

void VArray::pad_reflect(const VRect& rect)
{
    *this = inq_pad_reflect(rect);
}

// --- Adding into one column, row or layer ----------------------------------------------------------------

void VArray::add_to_col(unsigned int c, const VArray& v)
{
    if (!v.inq_is_column_vector() || v.inq_no_elements() != inq_no_rows()) {
        VWarn("VArray::add_to_col -- input is not vector of valid size\n");
        return;
    }
    if (inq_no_dims() > 2) {
        VWarn("VArray::add_to_col -- only valid for 2D arrays\n");
        return;
    }
    if (c >= inq_no_cols()) {
        VWarn("VArray::add_to_col -- column requested is invalid\n");
        return;
    }
    for (unsigned int r = 0; r < inq_no_rows(); ++r)
        data[static_cast<size_t>(r) * inq_no_cols() + c] += v.data[r];
}

void VArray::add_to_col(unsigned int c, double v)
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (c >= C || !three_dimensional(*this)) {
        VWarn("VArray::add_to_col -- column requested is invalid\n");
        return;
    }
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int r = 0; r < R; ++r)
            data[at(R, C, r, c, l)] += v;
}

void VArray::add_to_row(unsigned int r, double v)
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    if (r >= R || !three_dimensional(*this)) {
        VWarn("VArray::add_to_row -- row requested is invalid\n");
        return;
    }
    for (unsigned int l = 0; l < L; ++l)
        for (unsigned int c = 0; c < C; ++c)
            data[at(R, C, r, c, l)] += v;
}

void VArray::add_to_row(unsigned int r, const VArray& v)
{
    if (!v.inq_is_row_vector() || v.inq_no_elements() != inq_no_cols()) {
        VWarn("VArray::add_to_row -- input is not vector of valid size\n");
        return;
    }
    if (inq_no_dims() > 2) {
        VWarn("VArray::add_to_row -- only valid for 2D arrays\n");
        return;
    }
    if (r >= inq_no_rows()) {
        VWarn("VArray::add_to_row -- row requested is invalid\n");
        return;
    }
    for (unsigned int c = 0; c < inq_no_cols(); ++c)
        data[static_cast<size_t>(r) * inq_no_cols() + c] += v.data[c];
}

void VArray::add_to_layer(unsigned int l, const VArray& src)
{
    if (src.inq_no_rows() != inq_no_rows() || src.inq_no_cols() != inq_no_cols() || src.inq_no_dims() > 2 ||
        l >= inq_no_layers() || !three_dimensional(*this) || src.inq_no_elements() != inq_no_pixels()) {
        VWarn("VArray::add_to_layer -- inputs invalid size\n");
        return;
    }
    double* p = data + static_cast<size_t>(inq_no_pixels()) * l;
    for (unsigned int i = 0; i < inq_no_pixels(); ++i)
        p[i] += src.data[i];
}

}  // namespace HLXVisionLib

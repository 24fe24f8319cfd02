// VArrayF storage, arithmetic, selection, reductions and products.
#include "HLXVisionLib/Arrays/VArrayF.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

// Element i of an array of any of the four element types, as float.
template <typename T>
const T* typed(const VArrayBase& a)
{
    // The cast is unchecked: T must match inq_type(), so callers test the type code before they
    // read through this pointer.
    return static_cast<const T*>(a.inq_void_ptr());
}

// Whether mask element i selects, for the four element types; a NaN in a
// floating-point mask selects (it does not compare equal to 0).
template <typename F>
bool with_mask(const VArrayBase& mask, F f)
{
    // The type is tested once, and f is then instantiated with a predicate for that element type,
    // so the caller's loops carry no switch. For another type code f is not called at all and the
    // caller's result keeps its initial state.
    switch (mask.inq_type()) {
    case 'c': f([&](unsigned int i) { return typed<unsigned char>(mask)[i] != 0; }); return true;
    case 'd': f([&](unsigned int i) { return !(typed<double>(mask)[i] == 0.0); }); return true;
    case 'f': f([&](unsigned int i) { return !(typed<float>(mask)[i] == 0.0f); }); return true;
    case 'i': f([&](unsigned int i) { return typed<int>(mask)[i] != 0; }); return true;
    default: return false;
    }
}

// A 16-bit sample on the byte scale: v * 255 / 65535 in double, a true
// division (not a multiplication by 1 / 257), then rounded to float.
template <typename In>
void read_16bit_rows(const cv::Mat& mat, float* out)
{
    // OpenCV stores channels interleaved while this array stores whole layers one after another,
    // so each sample moves to l * plane + r * cols + c. In a 2 x 3 image with three channels,
    // plane is 6, and the green sample of row 1, column 2 lands at 6 + 3 + 2 = 11.
    const int rows = mat.rows, cols = mat.cols, ch = mat.channels();
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int r = 0; r < rows; ++r) {
        // The row pointer is fetched anew for each row because a cv::Mat may have padding between
        // its rows.
        const In* in = mat.ptr<In>(r);
        for (int c = 0; c < cols; ++c)
            for (int l = 0; l < ch; ++l) {
                // Three channels arrive blue, green, red; the layers are red, green, blue.
                const int src = ch == 3 ? 2 - l : l;
                // A sample of 257 becomes exactly 1.0 and 65535 becomes 255.0. Signed input uses
                // the same factor and keeps its sign, so -257 becomes -1.0.
                out[static_cast<size_t>(l) * plane + static_cast<size_t>(r) * cols + c] =
                    static_cast<float>(static_cast<double>(in[c * ch + src]) * 255.0 / 65535.0);
            }
    }
}

}  // namespace

VArrayF::VArrayF() : VArrayMatrixBase(5) {}

VArrayF::VArrayF(unsigned int rows, unsigned int cols, unsigned int layers) : VArrayMatrixBase(5)
{
    // A virtual call made during construction runs this class's own override, even when the object
    // is the base part of a derived one.
    zeros(rows, cols, layers);
}

VArrayF::VArrayF(const VArrayF& other) : VArrayMatrixBase(5)
{
    copy_array_into_float(this, other);
}

VArrayF::VArrayF(const VArrayBase& other) : VArrayMatrixBase(5)
{
    copy_array_into_float(this, other);
}

VArrayF::VArrayF(VArrayF&& other) noexcept : VArrayMatrixBase(5)
{
    // The buffer changes owner without a copy. The source pointer must be nulled afterwards, or
    // both destructors would delete the same memory, and its count must drop to 0 so that its
    // element loops do not run over a null buffer.
    data = other.data;
    dims = other.dims;
    count = other.count;
    other.data = nullptr;
    other.count = 0;
    for (int& d : other.dims)
        d = 0;
}

VArrayF::~VArrayF()
{
    delete_memory();
    count = 0;
}

VArrayF VArrayF::eye_array(unsigned int rows, unsigned int cols)
{
    VArrayF r;
    r.eye(rows, cols);
    return r;
}

bool VArrayF::zeros(unsigned int rows, unsigned int cols, unsigned int layers)
{
    // When create fails the fill is skipped and false is passed on, so the contents may be relied
    // on only after a true result.
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 0.0f);
    return true;
}

bool VArrayF::ones(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 1.0f);
    return true;
}

bool VArrayF::create_memory(int n)
{
    // The old buffer is released before the new one is requested, so existing elements are never
    // carried over. If new throws, data is already null and the destructor has nothing stale to
    // free. The count is not set here and has to be kept in step by the caller.
    delete_memory();
    if (n > 0) {
        data = new float[static_cast<size_t>(n)];
        array_detail::advise_large_buffer(data, static_cast<size_t>(n) * sizeof(float));
    }
    return true;
}

void VArrayF::delete_memory()
{
    // Nulling the pointer makes a repeated call harmless. The count stays as it was, which is why
    // clear() and the destructor reset it themselves.
    delete[] data;
    data = nullptr;
}

void VArrayF::clear()
{
    delete_memory();
    count = 0;
    for (int& d : dims)
        d = 0;
}

void VArrayF::from_cv_mat(const cv::Mat& mat)
{
    // mat.type() combines depth and channel count, so only the listed 16-bit layouts take the
    // scaling path. Any other layout, including 16-bit ones with other channel counts, goes to the
    // general conversion.
    switch (mat.type()) {
    case CV_16UC1:
    case CV_16UC3:
        VWarn("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!");
        // The size has to be set before the samples are read, because read_16bit_rows writes
        // straight into data without checking its length.
        create(static_cast<unsigned int>(mat.rows), static_cast<unsigned int>(mat.cols),
               static_cast<unsigned int>(mat.channels()));
        read_16bit_rows<unsigned short>(mat, data);
        return;
    case CV_16SC1:
    case CV_16SC3:
    // Six channels keep their order as layers; read_16bit_rows reverses the order for exactly
    // three channels.
    case CV_16SC(6):
        create(static_cast<unsigned int>(mat.rows), static_cast<unsigned int>(mat.cols),
               static_cast<unsigned int>(mat.channels()));
        read_16bit_rows<short>(mat, data);
        return;
    default: VArrayIOFunctions::convert_from_cv_mat<float>(mat, this, true); return;
    }
}

void VArrayF::sqrt_pointwise()
{
    // A negative element becomes NaN, as std::sqrt defines it.
    for (int i = 0; i < count; ++i)
        data[i] = std::sqrt(data[i]);
}

void VArrayF::fabs()
{
    for (int i = 0; i < count; ++i) {
        // The bits are moved through memcpy because reading a float through an integer pointer
        // would break the aliasing rules.
        uint32_t bits;
        std::memcpy(&bits, data + i, 4);
        // The mask drops the top bit and keeps exponent and mantissa: -1.0f is 0xBF800000 and
        // becomes 0x3F800000, which is 1.0f.
        bits &= 0x7fffffffu;
        std::memcpy(data + i, &bits, 4);
    }
}

bool VArrayF::eye(unsigned int rows, unsigned int cols)
{
    // Everything is zeroed first, so only the diagonal remains to be written. Its elements lie
    // cols + 1 apart: a 2 x 3 array gets ones at indices 0 and 4. The shorter side ends the
    // diagonal.
    zeros(rows, cols, 1);
    for (unsigned int i = 0; i < std::min(rows, cols); ++i)
        data[static_cast<size_t>(i) * cols + i] = 1.0f;
    return true;
}

void VArrayF::square_pointwise()
{
    for (int i = 0; i < count; ++i)
        data[i] = data[i] * data[i];
}

VArrayF& VArrayF::operator=(const VArrayF& other)
{
    if (this != &other)
        copy_array_into_float(this, other);
    return *this;
}

VArrayF& VArrayF::operator=(const VArrayBase& other)
{
    // The addresses are compared through the base type, so assigning an array to itself is caught
    // even when it arrives as a VArrayBase reference.
    if (this != &other)
        copy_array_into_float(this, other);
    return *this;
}

VArrayF& VArrayF::operator=(VArrayF&& other) noexcept
{
    if (this == &other)
        return *this;
    // Clearing first frees this array's buffer and zeroes its dimensions, so the swaps hand the
    // source a null pointer and zero sizes. The count is already 0 at that point and can simply be
    // taken over.
    clear();
    std::swap(data, other.data);
    std::swap(dims, other.dims);
    count = other.count;
    other.count = 0;
    return *this;
}

bool VArrayF::operator==(const VArrayF& other) const
{
    // The size test must come first, since the loop indexes the other buffer with this array's
    // count.
    if (!inq_same_size(other))
        return false;
    // The negated equality also catches NaN, so an array holding one is not equal even to itself,
    // while -0.0 and +0.0 count as equal.
    for (int i = 0; i < count; ++i)
        if (!(data[i] == other.data[i]))
            return false;
    return true;
}

bool VArrayF::inq_is_close(const VArrayF& other, double tol) const
{
    if (!inq_same_size(other))
        return false;
    // The subtraction is done in float and only its result is widened for the comparison. A
    // difference of exactly tol passes. Two infinities of the same sign differ by NaN, so they
    // pass as well.
    for (int i = 0; i < count; ++i)
        if (tol < std::fabs(static_cast<double>(other.data[i] - data[i])))
            return false;
    return true;
}

VArrayF& VArrayF::operator+=(float x)
{
    for (int i = 0; i < count; ++i)
        data[i] += x;
    return *this;
}

VArrayF& VArrayF::operator-=(float x)
{
    for (int i = 0; i < count; ++i)
        data[i] -= x;
    return *this;
}

VArrayF& VArrayF::operator*=(float x)
{
    for (int i = 0; i < count; ++i)
        data[i] *= x;
    return *this;
}

VArrayF& VArrayF::operator/=(float x)
{
    // Each element is divided directly rather than multiplied by a reciprocal, which would round
    // twice. With x equal to 0 the results are infinities, or NaN for zero elements.
    for (int i = 0; i < count; ++i)
        data[i] /= x;
    return *this;
}

VArrayF VArrayF::operator+(float x) const
{
    VArrayF r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = data[i] + x;
    return r;
}

VArrayF VArrayF::operator-(float x) const
{
    VArrayF r;
    r.create(*this);
    for (int i = 0; i < count; ++i)
        r.data[i] = data[i] - x;
    return r;
}

VArrayF VArrayF::operator*(float x) const
{
    VArrayF r;
    // The result is built from three sizes rather than from this array itself, so the loop is
    // bounded by both counts and cannot run past either buffer.
    r.create(inq_no_rows(), inq_no_cols(), inq_no_layers());
    for (int i = 0; i < r.count && i < count; ++i)
        r.data[i] = data[i] * x;
    return r;
}

VArrayF VArrayF::operator/(float x) const
{
    VArrayF r;
    r.create(inq_no_rows(), inq_no_cols(), inq_no_layers());
    for (int i = 0; i < r.count && i < count; ++i)
        r.data[i] = data[i] / x;
    return r;
}

namespace {

// out[i] = op(a[i], float(b[i])) over n elements, on buffers read once
// each; out may be a itself.
template <typename T, typename Op>
void combine_elements(const float* a, const T* b, float* out, int n, Op op)
{
    // Each b element is rounded to float before op sees it, so an int 16777217 takes part as
    // 16777216. Index i touches only a[i], b[i] and out[i], which is what allows out to be a.
    for (int i = 0; i < n; ++i)
        out[i] = op(a[i], static_cast<float>(b[i]));
}

}  // namespace

template <typename Op>
bool VArrayF::combine_into(const VArrayBase& other, float* out, Op op) const
{
    // The elements both arrays hold; a shorter operand warns, and the
    // elements it lacks keep this array's values.
    const int n = std::min(count, static_cast<int>(other.inq_no_elements()));
    if (n < count)
        VWarn("VArrayF::operator -- the arrays are not the same size\n");
    const void* b = other.inq_void_ptr();
    switch (other.inq_type()) {
    case 'd': combine_elements(data, static_cast<const double*>(b), out, n, op); break;
    case 'f': combine_elements(data, static_cast<const float*>(b), out, n, op); break;
    case 'i': combine_elements(data, static_cast<const int*>(b), out, n, op); break;
    case 'c': combine_elements(data, static_cast<const unsigned char*>(b), out, n, op); break;
    // This leaves before anything is written to out. The binary operators turn the false into an
    // empty array; the compound ones ignore it and so stay unchanged.
    default: return false;
    }
    // With count 6 and an operand of 4 elements, elements 0 to 3 are combined above and 4 and 5
    // are copied here. In place they are already there, and std::copy must not be given its own
    // source as destination.
    if (n < count && out != data)
        std::copy(data + n, data + count, out + n);
    return true;
}

VArrayF VArrayF::operator+(const VArrayBase& other) const
{
    // The result is written once, straight from both operands.
    VArrayF r;
    // This allocates a result of this array's shape but with unset contents; combine_into then
    // writes all count elements, including the tail a shorter operand lacks.
    r.create(*this);
    if (!combine_into(other, r.data, [](float a, float b) { return b + a; }))
        return VArrayF();
    return r;
}

VArrayF VArrayF::operator-(const VArrayBase& other) const
{
    VArrayF r;
    r.create(*this);
    if (!combine_into(other, r.data, [](float a, float b) { return a - b; }))
        return VArrayF();
    return r;
}

VArrayF& VArrayF::operator+=(const VArrayBase& other)
{
    // Adding an array to itself needs no size check or type switch, so it is handled directly as a
    // doubling.
    if (&other == this) {
        for (int i = 0; i < count; ++i)
            data[i] += data[i];
        return *this;
    }
    combine_into(other, data, [](float a, float b) { return b + a; });
    return *this;
}

VArrayF& VArrayF::operator-=(const VArrayBase& other)
{
    // Finite elements become 0, but infinities and NaN become NaN, so this is not the same as
    // filling with zeros.
    if (&other == this) {
        for (int i = 0; i < count; ++i)
            data[i] -= data[i];
        return *this;
    }
    combine_into(other, data, [](float a, float b) { return a - b; });
    return *this;
}

VArrayF VArrayF::operator+(const VPoint2D& p) const
{
    VArrayF r;
    // The result has a single layer, so elements of further layers are not copied.
    r.create(inq_no_rows(), inq_no_cols(), 1);
    for (int i = 0; i < r.count && i < count; ++i)
        r.data[i] = data[i];
    // The count checks let shorter arrays through: one element receives only p.x, and an empty
    // array gives an empty result. The coordinates are rounded to float before the addition.
    if (r.count >= 1)
        r.data[0] = static_cast<float>(p.x) + data[0];
    if (r.count >= 2)
        r.data[1] = static_cast<float>(p.y) + data[1];
    return r;
}

VArrayF VArrayF::inq_pointwise_multiply(const VArrayBase& other) const
{
    VArrayF r(*this);
    r.pointwise_multiply(other);
    return r;
}

VArrayF VArrayF::inq_pointwise_divide(const VArrayMatrixBase& other) const
{
    VArrayF r(*this);
    r.pointwise_divide(other);
    return r;
}

VArrayF VArrayF::inq_clip_below(float x) const
{
    VArrayF r(*this);
    // A NaN compares false with x and is left as it is.
    for (int i = 0; i < r.count; ++i)
        if (r.data[i] < x)
            r.data[i] = x;
    return r;
}

VArrayF VArrayF::inq_clip_to_byte_range() const
{
    VArrayF r(*this);
    r.clip(0, 255);
    return r;
}

VArrayF VArrayF::inq_row(unsigned int r) const
{
    // The index is unsigned, so a negative argument wraps to a huge value and is rejected by this
    // one test.
    if (r >= inq_no_rows()) {
        VWarn("VArrayF::inq_row -- row index is out of range\n");
        return VArrayF();
    }
    VArrayF out;
    out.create(1, inq_no_cols(), 1);
    // A row is contiguous in storage, so a single copy does; the two-argument pointer addresses
    // layer 0.
    std::copy(inq_data_ptr(r, 0), inq_data_ptr(r, 0) + inq_no_cols(), out.data);
    return out;
}

VArrayF VArrayF::inq_col(int c) const
{
    // The index is signed here, so the negative case is tested before the cast to unsigned.
    if (c < 0 || static_cast<unsigned int>(c) >= inq_no_cols()) {
        VWarn("VArrayF::inq_col -- column index is out of range\n");
        return VArrayF();
    }
    VArrayF out;
    out.create(inq_no_rows(), 1, 1);
    for (unsigned int r = 0; r < inq_no_rows(); ++r)
        out.data[r] = *inq_data_ptr(r, static_cast<unsigned int>(c));
    return out;
}

VArrayF VArrayF::inq_layer(unsigned int l) const
{
    if (l >= inq_no_layers()) {
        VWarn("VArrayF::inq_layer -- layer index is out of range\n");
        return VArrayF();
    }
    VArrayF out;
    out.create(inq_no_rows(), inq_no_cols(), 1);
    // A layer is one contiguous block of rows * cols elements, which is exactly out.count after
    // the create.
    std::copy(inq_data_ptr(0, 0, l), inq_data_ptr(0, 0, l) + out.count, out.data);
    return out;
}

VArrayF VArrayF::inq_rows(unsigned int first, unsigned int last) const
{
    // Both ends are inclusive, so rows 2 to 4 give 3 rows. Testing first > last also keeps the
    // unsigned subtraction below from wrapping.
    if (first > last || last >= inq_no_rows()) {
        VWarn("VArrayF::inq_rows -- row range is out of range\n");
        return VArrayF();
    }
    const unsigned int n = last - first + 1;
    const unsigned int C = inq_no_cols();
    VArrayF out;
    out.create(n, C, inq_no_layers());
    // Neighbouring rows of a layer are adjacent, so the whole range moves in one copy per layer.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        std::copy(inq_data_ptr(first, 0, l), inq_data_ptr(first, 0, l) + static_cast<size_t>(n) * C,
                  out.inq_data_ptr(0, 0, l));
    return out;
}

VArrayF VArrayF::inq_cols(unsigned int first, unsigned int last) const
{
    if (first > last || last >= inq_no_cols()) {
        VWarn("VArrayF::inq_cols -- column range is out of range\n");
        return VArrayF();
    }
    const unsigned int n = last - first + 1;
    VArrayF out;
    out.create(inq_no_rows(), n, inq_no_layers());
    // A column range is contiguous only within a row, so it takes one copy of n elements per row
    // and layer.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = 0; r < inq_no_rows(); ++r)
            std::copy(inq_data_ptr(r, first, l), inq_data_ptr(r, first, l) + n, out.inq_data_ptr(r, 0, l));
    return out;
}

VArrayF VArrayF::inq_rows(const VArrayBase& mask) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (mask.inq_length() != R) {
        VWarn("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n");
        return VArrayF();
    }
    VArrayF out;
    // The lambda does not run for a mask of another element type, which leaves out empty without a
    // warning.
    with_mask(mask, [&](auto selects) {
        // One pass counts the selected rows so that the result is allocated once at its final
        // size, and a second pass copies them. Both use the same predicate, so dst stays within
        // the buffer.
        unsigned int n = 0;
        for (unsigned int i = 0; i < R; ++i)
            n += selects(i) ? 1u : 0u;
        out.create(n, C, 1);
        float* dst = out.data;
        for (unsigned int i = 0; i < R; ++i)
            if (selects(i)) {
                std::copy(inq_data_ptr(i, 0), inq_data_ptr(i, 0) + C, dst);
                dst += C;
            }
    });
    return out;
}

VArrayF VArrayF::inq_cols(const VArrayBase& mask) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (mask.inq_length() != C) {
        VWarn("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n");
        return VArrayF();
    }
    VArrayF out;
    with_mask(mask, [&](auto selects) {
        // The selected column indices are gathered once and reused for every row. A mask of 1, 0,
        // 1 gives kept = {0, 2}, so each output row takes elements 0 and 2.
        std::vector<unsigned int> kept;
        for (unsigned int i = 0; i < C; ++i)
            if (selects(i))
                kept.push_back(i);
        const unsigned int n = static_cast<unsigned int>(kept.size());
        out.create(R, n, 1);
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int k = 0; k < n; ++k)
                out.data[static_cast<size_t>(r) * n + k] = *inq_data_ptr(r, kept[k]);
    });
    return out;
}

void VArrayF::rows(const VArrayBase& mask)
{
    *this = inq_rows(mask);
}

// The shared traversal behind the reductions: for each output element, reduce_run gets a pointer
// to the first input, the run length, the distance between its elements and the output's linear
// index. The index lets inq_var find the matching mean.
template <typename Reduce>
VArrayF VArrayF::reduce(unsigned int dim, Reduce reduce_run) const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    VArrayF out;
    switch (dim) {
    case 0:
        // Elements of a column lie C apart. In a 4 x 3 x 2 array, column 1 of layer 1 starts at 1
        // + 3 * 4 = 13, the run visits 13, 16, 19 and 22, and the result goes to element 1 * 3 + 1
        // = 4.
        out.create(1, C, L);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int c = 0; c < C; ++c)
                out.data[static_cast<size_t>(l) * C + c] =
                    reduce_run(inq_data_ptr(0, c, l), R, static_cast<size_t>(C), static_cast<size_t>(l) * C + c);
        break;
    case 1:
        out.create(R, 1, L);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < R; ++r)
                out.data[static_cast<size_t>(l) * R + r] =
                    reduce_run(inq_data_ptr(r, 0, l), C, size_t(1), static_cast<size_t>(l) * R + r);
        break;
    case 2:
        // Along the layers one step is a whole layer of R * C elements, and the run length is L.
        out.create(R, C, 1);
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int c = 0; c < C; ++c)
                out.data[static_cast<size_t>(r) * C + c] =
                    reduce_run(inq_data_ptr(r, c, 0), L, static_cast<size_t>(R) * C, static_cast<size_t>(r) * C + c);
        break;
    default: break;
    }
    return out;
}

VArrayF VArrayF::inq_sum(unsigned int dim) const
{
    return reduce(dim, [](const float* p, unsigned int n, size_t stride, size_t) {
        // The double accumulator keeps small terms that a float total would lose; rounding happens
        // once, on return. An empty run sums to 0.
        double s = 0.0;
        for (unsigned int i = 0; i < n; ++i)
            s += p[i * stride];
        return static_cast<float>(s);
    });
}

void VArrayF::sum(unsigned int dim)
{
    *this = inq_sum(dim);
}

VArrayF VArrayF::inq_mean(unsigned int dim) const
{
    return reduce(dim, [](const float* p, unsigned int n, size_t stride, size_t) {
        double s = 0.0;
        for (unsigned int i = 0; i < n; ++i)
            s += p[i * stride];
        // The sum is multiplied by the reciprocal of n. For an empty run this is 0 times infinity,
        // which gives NaN.
        return static_cast<float>(s * (1.0 / n));
    });
}

VArrayF VArrayF::inq_max(unsigned int dim) const
{
    return reduce(dim, [](const float* p, unsigned int n, size_t stride, size_t) {
        // An empty run gives 0. A NaN in first place survives, because nothing compares greater
        // than it, while a later NaN is passed over.
        float m = n > 0 ? p[0] : 0.0f;
        for (unsigned int i = 1; i < n; ++i)
            if (p[i * stride] > m)
                m = p[i * stride];
        return m;
    });
}

VArrayF VArrayF::inq_min(unsigned int dim) const
{
    return reduce(dim, [](const float* p, unsigned int n, size_t stride, size_t) {
        float m = n > 0 ? p[0] : 0.0f;
        for (unsigned int i = 1; i < n; ++i)
            if (p[i * stride] < m)
                m = p[i * stride];
        return m;
    });
}

VArrayF VArrayF::inq_var(unsigned int dim, const VArrayF& mean) const
{
    // The sum is computed only for its shape, which costs an extra pass. The check is needed
    // because the lambda reads one mean per output element without a bound; a longer mean is
    // accepted. For an invalid dim the shape is empty and the mean is never read.
    const VArrayF shape = inq_sum(dim);
    if (!shape.inq_is_empty() && mean.inq_no_elements() < shape.inq_no_elements()) {
        VWarn("VArrayF::inq_var -- the mean does not have the shape of the result\n");
        return VArrayF();
    }
    const float* m = mean.data;
    return reduce(dim, [m](const float* p, unsigned int n, size_t stride, size_t out) {
        double s = 0.0;
        const double mu = m[out];
        for (unsigned int i = 0; i < n; ++i) {
            // Each squared deviation is weighted by 1 / n as it is added. Values 1, 2, 3, 4 with
            // mean 2.5 give (2.25 + 0.25 + 0.25 + 2.25) * 0.25 = 1.25.
            const double d = static_cast<double>(p[i * stride]) - mu;
            s += d * d * (1.0 / n);
        }
        return static_cast<float>(s);
    });
}

VArrayF VArrayF::inq_var(unsigned int dim) const
{
    // The temporary mean lives until the full expression ends, so the pointer taken from it inside
    // the other overload stays valid throughout.
    return inq_var(dim, inq_mean(dim));
}

VArrayF VArrayF::inq_std(unsigned int dim, const VArrayF& mean) const
{
    // The root is taken of the variance after it was stored as float. If the variance came back
    // empty, the root loop has no elements and the empty array is returned.
    VArrayF v = inq_var(dim, mean);
    v.sqrt_pointwise();
    return v;
}

VArrayF VArrayF::inq_std(unsigned int dim) const
{
    return inq_std(dim, inq_mean(dim));
}

VArrayF VArrayF::sum_in_float(unsigned int dim, const char* warning) const
{
    if (inq_no_dims() > 3) {
        VWarn(warning);
        return VArrayF();
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    VArrayF out;
    // The loops follow storage order and add each element to its total, so totals must start at
    // zero, hence zeros instead of create. They round at every addition: a total of 16777216 no
    // longer changes when 1 is added, so results can differ from inq_sum.
    if (dim == 0) {
        out.zeros(1, C, L);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < R; ++r)
                for (unsigned int c = 0; c < C; ++c)
                    out.data[static_cast<size_t>(l) * C + c] += *inq_data_ptr(r, c, l);
    } else if (dim == 1) {
        out.zeros(R, 1, L);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < R; ++r)
                for (unsigned int c = 0; c < C; ++c)
                    out.data[static_cast<size_t>(l) * R + r] += *inq_data_ptr(r, c, l);
    } else {
        out.zeros(R, C, 1);
        for (unsigned int l = 0; l < L; ++l)
            for (unsigned int r = 0; r < R; ++r)
                for (unsigned int c = 0; c < C; ++c)
                    out.data[static_cast<size_t>(r) * C + c] += *inq_data_ptr(r, c, l);
    }
    return out;
}

VArrayF VArrayF::sum0() const
{
    return sum_in_float(0, "VArrayF::sum0 - not implemented for more than three dimensions\n");
}

VArrayF VArrayF::sum1() const
{
    return sum_in_float(1, "VArray::sum1 - not implemented for more than three dimensions\n");
}

VArrayF VArrayF::sum2() const
{
    return sum_in_float(2, "VArray::sum2 - not implemented for more than three dimensions\n");
}

float VArrayF::inq_sum_all() const
{
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += data[i];
    return static_cast<float>(s);
}

float VArrayF::inq_max_all() const
{
    // An empty array has no extreme: a warning and the neutral 0.
    if (count == 0) {
        VWarn("VArrayF::inq_max_all -- the array is empty\n");
        return 0.0f;
    }
    // A NaN in element 0 is returned, since no later comparison with it is true; a NaN further on
    // is skipped.
    float m = data[0];
    for (int i = 1; i < count; ++i)
        if (data[i] > m)
            m = data[i];
    return m;
}

float VArrayF::inq_min_all() const
{
    // An empty array has no extreme: a warning and the neutral 0.
    if (count == 0) {
        VWarn("VArrayF::inq_min_all -- the array is empty\n");
        return 0.0f;
    }
    float m = data[0];
    for (int i = 1; i < count; ++i)
        if (data[i] < m)
            m = data[i];
    return m;
}

VArrayF VArrayF::operator*(const VArrayMatrixBase& b) const
{
    const unsigned int r = inq_no_rows(), q = inq_no_cols(), s = b.inq_no_cols();
    if (b.inq_no_rows() != q) {
        VWarn("VArrayF::operator* -- inner dimensions of the matrix product do not agree\n");
        return VArrayF();
    }
    VArrayF out;
    if (b.inq_type() == 'f') {
        out.zeros(r, s, 1);
        // Zero sizes never reach the multiplication routine. With q equal to 0 the result is an r
        // x s array of zeros, the value of an empty sum.
        if (r > 0 && s > 0 && q > 0)
            VArrayMatrixFunctions::matrix_multiply_internal(data, static_cast<int>(r), static_cast<int>(q),
                                                            typed<float>(b), static_cast<int>(s), out.data);
        return out;
    }
    if (b.inq_type() == 'd') {
        out.zeros(r, s, 1);
        const double* B = typed<double>(b);
        for (unsigned int i = 0; i < r; ++i)
            for (unsigned int j = 0; j < s; ++j) {
                // Each product is rounded to float before it joins a float total, so the sum
                // carries single precision even though b is double.
                float sum = 0.0f;
                for (unsigned int k = 0; k < q; ++k)
                    sum += static_cast<float>(static_cast<double>(data[static_cast<size_t>(i) * q + k]) *
                                              B[static_cast<size_t>(k) * s + j]);
                out.data[static_cast<size_t>(i) * s + j] = sum;
            }
        return out;
    }
    return out;
}

VArrayF VArrayF::inq_premultiply_by_transpose_of(const VArrayMatrixBase& p) const
{
    const unsigned int m = inq_no_rows(), s = inq_no_cols(), a = p.inq_no_cols();
    if (p.inq_no_rows() != m) {
        VWarn("VArrayF::inq_premultiply_by_transpose_of -- the arrays do not have the same number of rows\n");
        return VArrayF();
    }
    VArrayF out;
    // The type is checked before the result is sized, so an unsupported type gives an empty array,
    // without a warning.
    if (p.inq_type() != 'f' && p.inq_type() != 'd')
        return out;
    out.zeros(a, s, 1);
    // No transpose is formed: p(i, j) * x(i, k) is added to element (j, k) of the result. With i
    // outermost, p and this array are both read row by row, and each result element is complete
    // only after the last i.
    for (unsigned int i = 0; i < m; ++i)
        for (unsigned int j = 0; j < a; ++j) {
            // For a float p the factor is read once per pass over k. For a double p it stays 0 and
            // is not used, because the product is formed in double further in and only then
            // rounded.
            float pij;
            if (p.inq_type() == 'f')
                pij = typed<float>(p)[static_cast<size_t>(i) * a + j];
            else
                pij = 0.0f;
            for (unsigned int k = 0; k < s; ++k) {
                const float x = data[static_cast<size_t>(i) * s + k];
                const float prod = p.inq_type() == 'f'
                                       ? pij * x
                                       : static_cast<float>(typed<double>(p)[static_cast<size_t>(i) * a + j] * x);
                out.data[static_cast<size_t>(j) * s + k] += prod;
            }
        }
    return out;
}

VArrayF VArrayF::inq_inverse() const
{
    // The inversion works in place, so it runs on a copy and this array is left unchanged.
    VArrayF r(*this);
    r.invert();
    return r;
}

VArrayF VArrayF::inq_inverse_sym_def() const
{
    VArrayF r(*this);
    r.invert_sym_def();
    return r;
}

VArrayF VArrayF::inq_eigenvalues(int) const
{
    if (inq_is_empty() || !inq_is_square() || inq_no_dims() > 2) {
        VWarn("VArrayF::inq_eigenvalues -- the matrix must be square\n");
        return VArrayF();
    }
    const int n = static_cast<int>(inq_no_rows());
    VArrayF out;
    try {
        // The cv::Mat header points at this array's own buffer and does not copy it. It is used
        // only as input, and it goes out of scope before the function returns.
        const cv::Mat m(n, n, CV_32FC1, data, static_cast<size_t>(n) * sizeof(float));
        cv::Mat values, vectors;
        cv::eigen(m, values, vectors);
        // The conversion sits inside the try block, so an OpenCV exception from it is handled too;
        // the handler returns a fresh array instead of a partly filled out.
        VArrayIOFunctions::convert_from_cv_mat<float>(values, &out, true);
    } catch (const cv::Exception& e) {
        VWarn(VString("VArrayF::inq_eigenvalues -- the eigenvalues could not be computed: ") + VString(e.what()) +
              VString("\n"));
        return VArrayF();
    }
    return out;
}

VArrayF VArrayF::inq_correlation_matrix(const VArrayF& mean, const VArrayF& std) const
{
    const unsigned int n = inq_no_rows(), c = inq_no_cols();
    // With a single column the divisor c - 1 would be 0.
    if (inq_is_empty() || c < 2) {
        VWarn("VArrayF::inq_correlation_matrix -- at least two observations are needed\n");
        return VArrayF();
    }
    if (mean.inq_no_elements() < n || std.inq_no_elements() < n) {
        VWarn("VArrayF::inq_correlation_matrix -- the mean or the standard deviation has fewer entries than rows\n");
        return VArrayF();
    }
    VArrayF centred;
    // The means are subtracted once up front, so each entry below reduces to a dot product of two
    // centred rows.
    centred.set_data_subtract_from_columns(*this, mean);
    VArrayF out;
    out.create(n, n, 1);
    const float observations = static_cast<float>(c - 1);
    const float* M = centred.data;
    const float* s = std.data;
    float* R = out.data;
    const int rows = static_cast<int>(n);
    // Only about half of the n * n pairs are computed, each over c observations, hence the
    // division by 2. The long long cast comes first so that the product is not formed in a
    // narrower type.
    const int team = VParallelTeam(static_cast<long long>(n) * n * c / 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Thread j writes only entries (j, k) with k >= j in its own row, so no two iterations touch
    // the same element. The inputs are only read.
    for (int j = 0; j < rows; ++j) {
        const float* mj = M + static_cast<size_t>(j) * c;
        for (int k = j; k < rows; ++k) {
            const float* mk = M + static_cast<size_t>(k) * c;
            float sum = 0.0f;
            for (unsigned int i = 0; i < c; ++i)
                sum += mj[i] * mk[i];
            // The diagonal comes to about 1 when std was computed with divisor c - 1. A row whose
            // deviation is 0 makes its entries infinite or NaN.
            R[static_cast<size_t>(j) * n + k] = sum / (s[j] * s[k] * observations);
        }
    }
    // The entries below the diagonal mirror those above it.
    out.copy_upper_triangle_to_lower();
    return out;
}

bool VArrayF::load(const VString& path)
{
    return load_binary(path);
}

bool VArrayF::save(const VString& path, bool overwrite) const
{
    return save_binary(path, overwrite);
}

}  // namespace HLXVisionLib

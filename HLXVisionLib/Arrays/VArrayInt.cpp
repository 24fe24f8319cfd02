/*
 * Stores, edits, slices, joins and reshapes a three-dimensional block of ints held in one heap
 * buffer. The constructors delegate to the default one and then fill the empty array through
 * create, zeros or a conversion helper. Three pieces of state must agree: data owns the buffer,
 * count is its element number, and dims holds columns, rows and layers in that order. Element
 * access checks its indices and then computes an offset from dims, while the slicing and joining
 * code checks a whole range once and copies through the unchecked inq_data_ptr. Query forms build
 * and return a new array; the in-place forms of concatenation assign such a result back to this
 * array.
 */
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VRandIntGenerator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Processing/VConnectedComponent.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace HLXVisionLib {

// Gives the valid empty state that the other constructors start from. Because they delegate here,
// the object already counts as constructed when their bodies run, so an exception thrown there
// still runs the destructor and frees data.
VArrayInt::VArrayInt() : VArrayBase(3)
{
    dims = {0, 0, 0};
}

VArrayInt::VArrayInt(const VArrayInt& other) : VArrayInt()
{
    copy_array_into_int(this, other);
}

VArrayInt::VArrayInt(const VArrayBase& other) : VArrayInt()
{
    copy_array_into_int(this, other);
}

VArrayInt::VArrayInt(unsigned int rows, unsigned int cols) : VArrayInt()
{
    zeros(rows, cols, 1);
}

VArrayInt::VArrayInt(unsigned int rows, unsigned int cols, unsigned int layers) : VArrayInt()
{
    zeros(rows, cols, layers);
}

VArrayInt::VArrayInt(const std::vector<int>& values) : VArrayInt()
{
    // The values become one column, so {4, 7} gives 2 rows and 1 column. create does the sizing
    // and the copy then overwrites every element, so no zero fill is needed first.
    create(static_cast<unsigned int>(values.size()), 1, 1);
    std::copy(values.begin(), values.end(), data);
}

VArrayInt::VArrayInt(const std::set<int>& values) : VArrayInt()
{
    create(static_cast<unsigned int>(values.size()), 1, 1);
    std::copy(values.begin(), values.end(), data);
}

namespace {

// Rectangle sides as a count of rows or columns: truncated toward zero, 0
// for negative or NaN sides, at most the largest element count.
unsigned int side_count(double v)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // here. A side of 0.7 gives 0 and one of 3.9 gives 3.
    if (!(v >= 1.0))
        return 0;
    // The clamp has to come before the cast, because converting a double outside the range of the
    // target integer type is undefined.
    if (v >= 2147483647.0)
        return 2147483647u;
    return static_cast<unsigned int>(v);
}

// Wrapping two's-complement sum, computed without signed overflow.
inline int wrap_add(int a, int b)
{
    // Unsigned addition is defined modulo 2^32, whereas signed overflow is undefined. 2147483647 +
    // 1 therefore gives -2147483648.
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

VArrayInt::VArrayInt(const VRect& rect) : VArrayInt()
{
    const unsigned int rows = side_count(rect.height), cols = side_count(rect.width);
    // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // test. Both sides are at most 2147483647, so the 64-bit product itself cannot overflow. A
    // refused rectangle leaves the array empty.
    if (static_cast<unsigned long long>(rows) * cols > static_cast<unsigned long long>(s_max_read_elements)) {
        VWarn("VArrayInt::VArrayInt -- rectangle too large for an array\n");
        return;
    }
    zeros(rows, cols, 1);
}

VArrayInt::VArrayInt(const int* values, unsigned int rows, unsigned int cols) : VArrayInt()
{
    zeros(rows, cols, 1);
    // The zero fill has already run, so returning here leaves a usable array of the requested
    // size. A null pointer for a size without elements is accepted silently.
    if (!values) {
        if (count > 0)
            VWarn("VArrayInt::VArrayInt -- pointer is null\n");
        return;
    }
    std::copy(values, values + count, data);
}

VArrayInt::VArrayInt(const ZGeneralPixelMap& map) : VArrayInt()
{
    from_z_general_pixel_map(map, true);
}

VArrayInt::VArrayInt(const ZIntVector& values) : VArrayInt()
{
    // A negative size is raised to 0 before the cast to unsigned; otherwise -1 would ask for
    // 4294967295 columns.
    const int n = std::max(values.inq_size(), 0);
    zeros(1, static_cast<unsigned int>(n), 1);
    if (values.inq_data() && n > 0)
        std::copy(values.inq_data(), values.inq_data() + n, data);
}

VArrayInt::VArrayInt(const ZShortVectorN& values) : VArrayInt()
{
    const int n = std::max(values.inq_size(), 0);
    zeros(1, static_cast<unsigned int>(n), 1);
    // std::copy converts element by element, so each short is widened to int and keeps its sign.
    if (values.inq_data() && n > 0)
        std::copy(values.inq_data(), values.inq_data() + n, data);
}

VArrayInt::~VArrayInt()
{
    delete[] data;
}

VArrayInt& VArrayInt::operator=(const VArrayInt& other)
{
    if (this != &other)
        copy_array_into_int(this, other);
    return *this;
}

VArrayInt& VArrayInt::operator=(const VArrayBase& other)
{
    if (this != &other)
        copy_array_into_int(this, other);
    return *this;
}

// Replaces the buffer only; count and dims are left for the caller to set. The old contents are
// lost even when n is 0 or negative, in which case data stays null and the result is false. Since
// data is null before the allocation, an exception from new leaves no stale pointer for the
// destructor to free again.
bool VArrayInt::create_memory(int n)
{
    delete_memory();
    if (n > 0) {
        data = new int[static_cast<size_t>(n)];
        array_detail::advise_large_buffer(data, static_cast<size_t>(n) * sizeof(int));
    }
    return data != nullptr;
}

void VArrayInt::delete_memory()
{
    delete[] data;
    // Resetting the pointer keeps a later delete, by the destructor or by create_memory, from
    // freeing the same buffer twice.
    data = nullptr;
}

void VArrayInt::clear()
{
    delete_memory();
    count = 0;
    // Filling rather than clearing keeps the three entries of dims in place, so code that reads
    // dims[0] to dims[2], such as print, still works on an empty array.
    std::fill(dims.begin(), dims.end(), 0);
}

// create only provides storage, so the fill is what gives the elements their values. When create
// reports failure nothing is written.
bool VArrayInt::zeros(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 0);
    return true;
}

bool VArrayInt::ones(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 1);
    return true;
}

void VArrayInt::from_cv_mat(const cv::Mat& mat)
{
    VArrayIOFunctions::convert_from_cv_mat<int>(mat, this, true);
}

bool VArrayInt::rand(unsigned int rows, unsigned int cols, unsigned int layers, int lo, int hi)
{
    create(rows, cols, layers);
    VRandIntGenerator generator(lo, hi);
    // A single generator serves the whole array, so the values follow its sequence in storage
    // order: along a row, then down the rows, then through the layers.
    for (int i = 0; i < count; ++i)
        data[i] = generator.inq_random();
    return true;
}

VArrayInt VArrayInt::zeros_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArrayInt a;
    a.zeros(rows, cols, layers);
    return a;
}

// Only the dimensions of shape are used; its element values play no part.
VArrayInt VArrayInt::zeros_array(const VArrayInt& shape)
{
    return zeros_array(shape.inq_no_rows(), shape.inq_no_cols(), shape.inq_no_layers());
}

VArrayInt VArrayInt::ones_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArrayInt a;
    a.ones(rows, cols, layers);
    return a;
}

VArrayInt VArrayInt::ones_array(const VArrayInt& shape)
{
    return ones_array(shape.inq_no_rows(), shape.inq_no_cols(), shape.inq_no_layers());
}

int VArrayInt::inq(unsigned int i) const
{
    // The index is unsigned, so a negative argument arrives as a very large number and is caught
    // by this one comparison. The 0 returned for a bad index looks the same as a stored 0.
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VArrayInt::inq(n) - out of bounds\n");
        return 0;
    }
    return data[i];
}

int VArrayInt::inq(unsigned int row, unsigned int col, unsigned int layer) const
{
    // Each index is tested on its own because the offset alone would not reveal the error: in an
    // array of 2 rows and 3 columns, (0, 3) would land on offset 3, which is element (1, 0).
    if (col >= inq_no_cols() || row >= inq_no_rows() || layer >= inq_no_layers()) {
        VWarn("VArrayInt::inq(r,c,l) - out of bounds\n");
        return 0;
    }
    // With 2 rows and 3 columns, element (1, 2) of layer 1 is at (1 * 2 + 1) * 3 + 2 = 11. The
    // cast comes first so that the products are computed in size_t rather than in unsigned int.
    return data[(static_cast<size_t>(layer) * inq_no_rows() + row) * inq_no_cols() + col];
}

bool VArrayInt::set(unsigned int i, int value)
{
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VArrayInt::set -- element exceeds size of array\n");
        return false;
    }
    data[i] = value;
    return true;
}

// Without a layer argument the write goes to layer 0, also in an array of several layers. The
// number of arguments alone selects between the set overloads, so the last one is the value in
// each of them.
bool VArrayInt::set(unsigned int row, unsigned int col, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows()) {
        VWarn("VArrayInt::set(r,c) - element exceeds size of array\n");
        return false;
    }
    data[static_cast<size_t>(row) * inq_no_cols() + col] = value;
    return true;
}

bool VArrayInt::set(unsigned int row, unsigned int col, unsigned int layer, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows() || layer >= inq_no_layers()) {
        VWarn("VArrayInt::set(r,c,l) - element exceeds size of array\n");
        return false;
    }
    data[(static_cast<size_t>(layer) * inq_no_rows() + row) * inq_no_cols() + col] = value;
    return true;
}

bool VArrayInt::add(unsigned int i, int value)
{
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VArrayInt::add -- element exceeds size of array\n");
        return false;
    }
    data[i] = wrap_add(data[i], value);
    return true;
}

// Like the matching set, this reaches layer 0 only.
bool VArrayInt::add(unsigned int row, unsigned int col, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows()) {
        VWarn("VArrayInt::add(r,c) - element exceeds size of array\n");
        return false;
    }
    int* p = inq_data_ptr(row, col);
    *p = wrap_add(*p, value);
    return true;
}

bool VArrayInt::add(unsigned int row, unsigned int col, unsigned int layer, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows() || layer >= inq_no_layers()) {
        VWarn("VArrayInt::add(r,c,l) - element exceeds size of array\n");
        return false;
    }
    int* p = inq_data_ptr(row, col, layer);
    *p = wrap_add(*p, value);
    return true;
}

// --- Bulk copies ------------------------------------------------------------------------

bool VArrayInt::copy_data(int* dst) const
{
    if (!dst) {
        VWarn("VArrayInt::copy_data -- array to copy to is NULL\n");
        return false;
    }
    if (!data) {
        VWarn("VArrayInt::copy_data -- this array is empty\n");
        return false;
    }
    // dst must have room for count ints; its size cannot be checked here.
    std::copy(data, data + count, dst);
    return true;
}

bool VArrayInt::set_data(const int* src)
{
    if (!src) {
        VWarn("VArrayInt::set_data -- pointer is null\n");
        return false;
    }
    // src must supply count ints. An array without a buffer copies nothing and still reports true.
    if (data)
        std::copy(src, src + count, data);
    return true;
}

bool VArrayInt::set_data(const int* src, int n)
{
    if (!src) {
        VWarn("VArrayInt::set_data -- pointer is null\n");
        return false;
    }
    // This also covers an array without elements: any positive n exceeds a count of 0, so the copy
    // below is not reached with a null data. Elements from n onward keep their values.
    if (n > count) {
        VWarn("VArrayInt::set_data -- too much data to fit in array\n");
        return false;
    }
    if (n > 0)
        std::copy(src, src + n, data);
    return true;
}

// --- Index conversion -------------------------------------------------------------------

unsigned int VArrayInt::inq_sub_to_ind(const std::vector<unsigned int>& sub) const
{
    // dims has three entries, so a longer list would read past them in the loop below.
    if (sub.size() > 3) {
        VWarn("VArrayInt::inq_sub_to_ind -- images cannot be more than three dimensions\n");
        return 0;
    }
    // step is the number of elements spanned by one unit of the current index: 1, then columns,
    // then columns * rows. With 4 columns and 3 rows, {1, 2, 1} gives 1 + 2 * 4 + 1 * 12 = 21.
    // Indices left out count as 0, and none is checked against its dimension.
    unsigned int index = 0, step = 1;
    for (size_t i = 0; i < sub.size(); ++i) {
        index += sub[i] * step;
        step *= static_cast<unsigned int>(dims[i]);
    }
    return index;
}

std::vector<unsigned int> VArrayInt::inq_ind_to_sub(unsigned int n) const
{
    const unsigned int nd = inq_no_dims();
    std::vector<unsigned int> sub(nd, 0);
    // Returning here matters because nd is unsigned: nd - 1 would wrap to a huge start value in
    // the loop below.
    if (nd == 0)
        return sub;
    std::vector<unsigned int> step(nd, 1);
    for (unsigned int i = 1; i < nd; ++i)
        step[i] = step[i - 1] * static_cast<unsigned int>(dims[i - 1]);
    // Peels off the largest step first and passes the remainder down. For 4 columns, 3 rows and 2
    // layers the steps are 1, 4 and 12, so 21 gives layer 1 with 9 left, then row 2 with 1 left,
    // which becomes the column. An n beyond the array is not refused; it shows up as a last index
    // that is too large.
    for (unsigned int i = nd - 1; i >= 1; --i) {
        // A zero extent below leaves the entry 0 rather than dividing by it.
        if (step[i] == 0)
            continue;
        sub[i] = n / step[i];
        n %= step[i];
    }
    sub[0] = n;
    return sub;
}

VPoint2D VArrayInt::index_to_point2D(unsigned int n) const
{
    const unsigned int cols = inq_no_cols();
    if (cols == 0) {
        VWarn("VArrayInt::index_to_point2D -- array has no columns\n");
        return VPoint2D();
    }
    // The column comes first, as x, and the row second, as y: with 4 columns, index 9 gives (1,
    // 2). The layer is not separated, so an index in a later layer gives a y at or above the row
    // count.
    return VPoint2D(n % cols, n / cols);
}

// --- Sub-arrays, rows, columns and layers -------------------------------------------------

VArrayInt VArrayInt::inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const
{
    VArrayInt out;
    // Once r0 <= r1 and c0 <= c1 hold, checking the upper bounds covers the lower ones too, and
    // the unsigned differences below cannot wrap.
    if (r0 > r1 || c0 > c1 || r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VArrayInt::inq_sub_array - input arguments are invalid\n");
        return out;
    }
    const unsigned int w = c1 - c0 + 1;
    out.create(r1 - r0 + 1, w, 1);
    for (unsigned int r = r0; r <= r1; ++r)
        std::copy(inq_data_ptr(r, c0), inq_data_ptr(r, c0) + w, out.inq_data_ptr(r - r0, 0));
    return out;
}

bool VArrayInt::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, int value)
{
    if (r1 < r0 || c1 < c0) {
        VWarn("VArrayInt::set_sub_array - range of arguments is zero\n");
        return false;
    }
    if (r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VArrayInt::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    // The end of each fill is one past column c1, since the bounds are inclusive.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            std::fill(inq_data_ptr(r, c0, l), inq_data_ptr(r, c1, l) + 1, value);
    return true;
}

bool VArrayInt::set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VArrayInt& s)
{
    if (r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VArrayInt::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    const unsigned int layers = inq_no_layers();
    // The ordering tests come first so that r1 - r0 + 1 and c1 - c0 + 1 are evaluated only when
    // they cannot wrap.
    if (r0 <= r1 && c0 <= c1 && s.inq_no_rows() == r1 - r0 + 1 && s.inq_no_cols() == c1 - c0 + 1
        && s.inq_no_layers() == layers) {
        for (unsigned int l = 0; l < layers; ++l)
            for (unsigned int i = 0; i <= r1 - r0; ++i)
                std::copy(s.inq_data_ptr(i, 0, l), s.inq_data_ptr(i, 0, l) + (c1 - c0 + 1),
                          inq_data_ptr(r0 + i, c0, l));
        return true;
    }
    // Here s holds one value per layer: in a three-layer array, {10, 20, 30} paints the region 10
    // in layer 0, 20 in layer 1 and 30 in layer 2. With reversed bounds the inner loops do not
    // run, and the result is still true.
    if ((s.inq_is_column_vector() || s.inq_is_row_vector()) && s.inq_length() == layers
        && s.inq_no_elements() >= layers) {
        for (unsigned int l = 0; l < layers; ++l)
            for (unsigned int r = r0; r <= r1 && c0 <= c1; ++r)
                std::fill(inq_data_ptr(r, c0, l), inq_data_ptr(r, c1, l) + 1, s.data[l]);
        return true;
    }
    VWarn("VArrayInt::set_sub_array -- input must be vector with same number of layers as array or matrix the "
          "same size as missing region\n");
    return false;
}

bool VArrayInt::set_rows(unsigned int r0, unsigned int r1, const VArrayInt& s)
{
    // For an array without columns the subtraction wraps to 4294967295, which set_sub_array then
    // rejects as outside the image.
    return set_sub_array(r0, r1, 0, inq_no_cols() - 1, s);
}

bool VArrayInt::set_columns(unsigned int c0, unsigned int c1, const VArrayInt& s)
{
    return set_sub_array(0, inq_no_rows() - 1, c0, c1, s);
}

// s is taken by value, so the copy reads from a buffer separate from this array's own.
bool VArrayInt::set_layer(unsigned int l, VArrayInt s)
{
    if (l >= inq_no_layers() || s.inq_no_rows() != inq_no_rows() || s.inq_no_cols() != inq_no_cols()
        || s.inq_no_layers() != 1) {
        VWarn("VArrayInt::set_layer -- the input arguments are invalid\n");
        return false;
    }
    if (s.data)
        std::copy(s.data, s.data + s.count, inq_data_ptr(0, 0, l));
    return true;
}

// Takes the row from layer 0 only, whereas inq_rows(first, last) keeps every layer.
VArrayInt VArrayInt::inq_row(int r) const
{
    VArrayInt out;
    if (r < 0 || static_cast<unsigned int>(r) >= inq_no_rows()) {
        VWarn("VArrayInt::inq_row -- row outside the array\n");
        return out;
    }
    out.create(1, inq_no_cols(), 1);
    std::copy(inq_data_ptr(r, 0), inq_data_ptr(r, 0) + inq_no_cols(), out.data);
    return out;
}

VArrayInt VArrayInt::inq_col(int c) const
{
    VArrayInt out;
    if (c < 0 || static_cast<unsigned int>(c) >= inq_no_cols()) {
        VWarn("VArrayInt::inq_col -- column outside the array\n");
        return out;
    }
    out.create(inq_no_rows(), 1, 1);
    // Neighbours in a column lie a whole row apart in storage, so they are fetched one at a time
    // instead of as a block.
    for (unsigned int r = 0; r < inq_no_rows(); ++r)
        out.data[r] = *inq_data_ptr(r, c);
    return out;
}

VArrayInt VArrayInt::inq_rows(int first, int last) const
{
    VArrayInt out;
    if (first < 0 || first > last || static_cast<unsigned int>(last) >= inq_no_rows()) {
        VWarn("VArrayInt::inq_rows -- rows outside the array\n");
        return out;
    }
    const unsigned int n = last - first + 1, cols = inq_no_cols();
    out.create(n, cols, inq_no_layers());
    // Consecutive rows of a layer are contiguous, so one copy of n * cols ints per layer is
    // enough.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        std::copy(inq_data_ptr(first, 0, l), inq_data_ptr(first, 0, l) + static_cast<size_t>(n) * cols,
                  out.inq_data_ptr(0, 0, l));
    return out;
}

VArrayInt VArrayInt::inq_cols(int first, int last) const
{
    VArrayInt out;
    if (first < 0 || first > last || static_cast<unsigned int>(last) >= inq_no_cols()) {
        VWarn("VArrayInt::inq_cols -- columns outside the array\n");
        return out;
    }
    const unsigned int n = last - first + 1;
    out.create(inq_no_rows(), n, inq_no_layers());
    // A range of columns is contiguous only within a row, hence one short copy per row and layer.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = 0; r < inq_no_rows(); ++r)
            std::copy(inq_data_ptr(r, first, l), inq_data_ptr(r, first, l) + n, out.inq_data_ptr(r, 0, l));
    return out;
}

VArrayInt VArrayInt::inq_layer(int l) const
{
    VArrayInt out;
    if (l < 0 || static_cast<unsigned int>(l) >= inq_no_layers()) {
        VWarn("VArrayInt::inq_layer -- layer outside the array\n");
        return out;
    }
    out.create(inq_no_rows(), inq_no_cols(), 1);
    // out.count is the size of exactly one layer, because out was created with a single one.
    std::copy(inq_data_ptr(0, 0, l), inq_data_ptr(0, 0, l) + out.count, out.data);
    return out;
}

namespace {

// The indices below n whose mask element selects; false for a mask of
// unknown element type.
bool mask_selection(const VArrayBase& mask, unsigned int n, std::vector<unsigned int>* s)
{
    // The lambda is generic so that one body serves whichever element type the mask has. Indices
    // are pushed in ascending order, which keeps the selected rows or columns in their original
    // order.
    return array_detail::with_elements(mask, [&](const auto* m) {
        for (unsigned int i = 0; i < n; ++i)
            if (m[i] != 0 || m[i] != m[i])
                s->push_back(i);
    });
}

}  // namespace

namespace VArrayShapeFunctions {

// Clears result before anything else, so every early return leaves it empty; for the same reason
// result must not be src. A mask of {1, 0, 1} on three rows copies rows 0 and 2 into rows 0 and 1
// of the result.
void inq_rows(const VArrayInt& src, const VArrayBase& mask, VArrayInt* result)
{
    result->clear();
    const unsigned int R = src.inq_no_rows(), C = src.inq_no_cols();
    // The second test makes sure that the R mask elements read by mask_selection exist.
    if (mask.inq_length() != R || mask.inq_no_elements() < R) {
        VWarn("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n");
        return;
    }
    std::vector<unsigned int> s;
    if (!mask_selection(mask, R, &s))
        return;
    result->create(static_cast<unsigned int>(s.size()), C, 1);
    for (size_t i = 0; i < s.size(); ++i)
        std::copy(src.inq_data_ptr(s[i], 0), src.inq_data_ptr(s[i], 0) + C,
                  result->inq_data_ptr(static_cast<unsigned int>(i), 0));
}

void inq_cols(const VArrayInt& src, const VArrayBase& mask, VArrayInt* result)
{
    result->clear();
    const unsigned int R = src.inq_no_rows(), C = src.inq_no_cols();
    if (mask.inq_length() != C || mask.inq_no_elements() < C) {
        VWarn("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n");
        return;
    }
    std::vector<unsigned int> s;
    if (!mask_selection(mask, C, &s))
        return;
    const unsigned int n = static_cast<unsigned int>(s.size());
    result->create(R, n, 1);
    // The selected columns need not be adjacent, so elements are copied singly, with s[j] giving
    // the source column for result column j.
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int j = 0; j < n; ++j)
            *result->inq_data_ptr(r, j) = *src.inq_data_ptr(r, s[j]);
}

}  // namespace VArrayShapeFunctions

VArrayInt VArrayInt::inq_rows(const VArrayBase& mask) const
{
    VArrayInt out;
    VArrayShapeFunctions::inq_rows(*this, mask, &out);
    return out;
}

VArrayInt VArrayInt::inq_cols(const VArrayBase& mask) const
{
    VArrayInt out;
    VArrayShapeFunctions::inq_cols(*this, mask, &out);
    return out;
}

// --- Concatenation ----------------------------------------------------------------------

namespace VArrayBinaryFunctions {

// result is cleared first, so it must be neither a nor b. The special case applies to a alone: a b
// with 0 columns goes through the compatibility check and is refused against an a that has
// columns.
void concat_below(const VArrayInt& a, const VArrayInt& b, VArrayInt* result)
{
    result->clear();
    if (a.inq_is_empty()) {
        *result = b;
        return;
    }
    if (a.inq_no_cols() != b.inq_no_cols() || a.inq_no_layers() != b.inq_no_layers()) {
        VWarn("VArrayBinaryFunctions::concat_below - dimensions not compatible\n");
        return;
    }
    const unsigned int cols = a.inq_no_cols(), layers = a.inq_no_layers();
    const unsigned int ar = a.inq_no_rows(), br = b.inq_no_rows();
    result->create(ar + br, cols, layers);
    // Each layer is completed before the next starts. With a of 2 x 3 and b of 1 x 3, layer 0
    // takes 6 ints from a and 3 from b, and layer 1 starts at offset 9.
    for (unsigned int l = 0; l < layers; ++l) {
        int* out = result->inq_data_ptr(0, 0, l);
        std::copy(a.inq_data_ptr(0, 0, l), a.inq_data_ptr(0, 0, l) + static_cast<size_t>(ar) * cols, out);
        std::copy(b.inq_data_ptr(0, 0, l), b.inq_data_ptr(0, 0, l) + static_cast<size_t>(br) * cols,
                  out + static_cast<size_t>(ar) * cols);
    }
}

// As in concat_below, result must be a different object from both inputs.
void concat_right(const VArrayInt& a, const VArrayInt& b, VArrayInt* result)
{
    result->clear();
    if (a.inq_is_empty()) {
        *result = b;
        return;
    }
    if (a.inq_no_rows() != b.inq_no_rows() || a.inq_no_layers() != b.inq_no_layers()) {
        VWarn("VArrayBinaryFunctions::concat_right - dimensions not compatible\n");
        return;
    }
    const unsigned int rows = a.inq_no_rows(), layers = a.inq_no_layers();
    const unsigned int ac = a.inq_no_cols(), bc = b.inq_no_cols();
    result->create(rows, ac + bc, layers);
    // Rows are stored whole, so widening the array means interleaving: a row of a, then the same
    // row of b, at every step. out + ac is where b's part of the row begins.
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r) {
            int* out = result->inq_data_ptr(r, 0, l);
            std::copy(a.inq_data_ptr(r, 0, l), a.inq_data_ptr(r, 0, l) + ac, out);
            std::copy(b.inq_data_ptr(r, 0, l), b.inq_data_ptr(r, 0, l) + bc, out + ac);
        }
}

}  // namespace VArrayBinaryFunctions

VArrayInt VArrayInt::inq_concat_below(const VArrayInt& b) const
{
    VArrayInt out;
    VArrayBinaryFunctions::concat_below(*this, b, &out);
    return out;
}

// The joined array is built in a temporary and assigned only afterwards, so b may be this array
// itself, which doubles its rows.
void VArrayInt::concat_below(const VArrayInt& b)
{
    *this = inq_concat_below(b);
}

// Swaps the roles: b is the upper operand and this array the lower one. An empty b therefore
// leaves the contents as they were.
void VArrayInt::concat_above(const VArrayInt& b)
{
    const VArrayInt top(b);
    *this = top.inq_concat_below(*this);
}

VArrayInt VArrayInt::inq_concat_right(const VArrayInt& b) const
{
    VArrayInt out;
    VArrayBinaryFunctions::concat_right(*this, b, &out);
    return out;
}

void VArrayInt::concat_right(const VArrayInt& b)
{
    *this = inq_concat_right(b);
}

void VArrayInt::concat_left(const VArrayInt& b)
{
    const VArrayInt left(b);
    *this = left.inq_concat_right(*this);
}

// Wraps the value as a 1 x 1 array, so it fits an array of one row and one layer: {1, 2, 3} with 4
// becomes {1, 2, 3, 4}. An empty array gives just the value; other shapes meet the mismatch
// warning and yield an empty result.
VArrayInt VArrayInt::inq_concat_right(int value) const
{
    VArrayInt single(1, 1);
    single.data[0] = value;
    return inq_concat_right(single);
}

void VArrayInt::concat_right(int value)
{
    *this = inq_concat_right(value);
}

// --- Reshaping and mirroring ------------------------------------------------------------

VArrayInt VArrayInt::inq_reshape(unsigned int rows, unsigned int cols, unsigned int layers) const
{
    VArrayInt out;
    // Multiplying in 64 bits keeps 65536 x 65536 from wrapping to 0 and matching an empty array.
    if (static_cast<unsigned long long>(rows) * cols * layers != static_cast<unsigned long long>(count)) {
        VWarn("VArrayInt::reshape - new dimensions are not compatible\n");
        return out;
    }
    // Copies the elements first and then relabels them; their storage order stays. The values 1 to
    // 6 as 2 x 3 become the rows 1 2, 3 4 and 5 6 as 3 x 2, which is not a transpose.
    out = *this;
    out.dims = {static_cast<int>(cols), static_cast<int>(rows), static_cast<int>(layers)};
    return out;
}

bool VArrayInt::reshape(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (static_cast<unsigned long long>(rows) * cols * layers != static_cast<unsigned long long>(count)) {
        VWarn("VArrayInt::resize - new dimensions are not compatible\n");
        return false;
    }
    // dims takes columns first although the arguments start with rows. Swapping the two would keep
    // the count valid but change every row boundary.
    dims = {static_cast<int>(cols), static_cast<int>(rows), static_cast<int>(layers)};
    return true;
}

VArrayInt VArrayInt::inq_reshape_to_column_vector() const
{
    VArrayInt out(*this);
    out.reshape_to_column_vector();
    return out;
}

void VArrayInt::reshape_to_column_vector()
{
    // Layers follow one another in the single column. An array without elements ends up with dims
    // {1, 0, 1}, which differs from the all-zero state that clear leaves.
    dims = {1, count, 1};
}

VArrayInt VArrayInt::inq_reshape_to_row_vector() const
{
    VArrayInt out(*this);
    out.reshape_to_row_vector();
    return out;
}

void VArrayInt::reshape_to_row_vector()
{
    dims = {count, 1, 1};
}

VArrayInt VArrayInt::inq_flip_x() const
{
    VArrayInt out(*this);
    out.flip_x();
    return out;
}

VArrayInt VArrayInt::inq_flip_y() const
{
    VArrayInt out(*this);
    out.flip_y();
    return out;
}

void VArrayInt::print() const
{
    // The size appears as columns, rows, layers, the order of dims, and not in the row-first order
    // of the arguments elsewhere.
    VPrint("Array Size: %d %d %d\n", dims[0], dims[1], dims[2]);
    for (unsigned int l = 0; l < inq_no_layers(); ++l) {
        VPrint("Layer %d \n", static_cast<int>(l));
        for (unsigned int r = 0; r < inq_no_rows(); ++r) {
            for (unsigned int c = 0; c < inq_no_cols(); ++c)
                std::printf("%d ", *inq_data_ptr(r, c, l));
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

// The parameter count is the caller's output pointer and hides the member of the same name inside
// this method.
VArrayInt VArrayInt::inq_connected_components(int connectivity, int* count) const
{
    return VConnectedComponent::compute_image(*this, connectivity == 4, count);
}

}  // namespace HLXVisionLib

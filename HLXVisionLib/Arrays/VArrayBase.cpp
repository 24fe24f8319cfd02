/*
 * Implements the shape queries, allocation, column cropping and type-converting copies shared by
 * arrays of double, float, int and unsigned char. The shape lives in dims, with columns at index
 * 0, rows at 1 and layers at 2, and count holds the number of elements. Code that must read
 * elements goes through with_elements, which hands a typed pointer to a lambda and reports an
 * unrecognised type by returning false. Copies choose the conversion from the destination's type
 * tag, size its buffer, then set the shape with copy_dims and fill in the elements.
 */
#include "HLXVisionLib/Arrays/VArrayBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZLargePages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace HLXVisionLib {

namespace array_detail {

void advise_large_buffer(void* buffer, size_t bytes)
{
    // The same whole-large-page advice the pixel maps take.
    ZLargePages::advise(buffer, bytes);
}

}  // namespace array_detail

using array_detail::element_t;
using array_detail::with_element_pair;
using array_detail::with_elements;

// max_dims fixes the length of dims, and copies later fit a foreign shape into that length. It
// must be at least 3, because create() and inq_in_image() index dims[2] without a check.
// Dimensions start at 1 so that unused ones are neutral in a product; dims[0] is then zeroed to
// make the new array empty.
VArrayBase::VArrayBase(int max_dims) : dims(static_cast<size_t>(max_dims), 1)
{
    dims[0] = 0;
    count = 0;
}

VArrayBase::~VArrayBase() = default;

// Position of the last dimension above 1, plus one. Inner ones still count: 5 columns, 1 row and 3
// layers give 3. The result is at least 1, even for an empty array, which is why inq_no_dims()
// tests for emptiness itself.
unsigned int VArrayBase::used_dims() const
{
    unsigned int u = 1;
    for (unsigned int i = 0; i < dims.size(); ++i)
        if (dims[i] > 1)
            u = i + 1;
    return u;
}

bool VArrayBase::inq_is_square() const
{
    if (!inq_is_empty() && used_dims() > 2)
        return false;
    return dims[0] == dims[1];
}

// Requires exactly two used dimensions, so a multi-layer image is neither portrait nor landscape.
bool VArrayBase::inq_is_portrait() const
{
    if (inq_is_empty() || used_dims() != 2)
        return false;
    return dims[1] > dims[0];
}

bool VArrayBase::inq_is_landscape() const
{
    if (inq_is_empty() || used_dims() != 2)
        return false;
    return dims[0] > dims[1];
}

// One column, with any number of rows. The dimension test is skipped for an empty array, so there
// the stored shape alone decides.
bool VArrayBase::inq_is_column_vector() const
{
    if (!inq_is_empty() && used_dims() > 2)
        return false;
    return dims[0] == 1;
}

bool VArrayBase::inq_is_row_vector() const
{
    if (!inq_is_empty() && used_dims() > 2)
        return false;
    return dims[1] == 1;
}

// Largest extent over every stored dimension, including those past the layers, unlike
// inq_max_dimension(), which looks at the first three.
unsigned int VArrayBase::inq_length() const
{
    int m = 0;
    for (int d : dims)
        m = std::max(m, d);
    return static_cast<unsigned int>(m);
}

VRect VArrayBase::inq_rect() const
{
    return VRect(static_cast<double>(inq_no_cols()), static_cast<double>(inq_no_rows()));
}

// Corners are inclusive indices, hence the minus one: 640 columns by 480 rows give (0, 0) to (639,
// 479). inq_rect() uses the full extents instead.
VRect VArrayBase::inq_valid_indices_rect() const
{
    return VRect(VPoint2D(0.0, 0.0), VPoint2D(static_cast<double>(dims[0]) - 1.0, static_cast<double>(dims[1]) - 1.0));
}

// The halving is done in integers before the conversion, so the centre is a whole index: 5 columns
// give x = 2.0, and so do 4.
VPoint2D VArrayBase::inq_center() const
{
    return VPoint2D(static_cast<double>(dims[0] / 2), static_cast<double>(dims[1] / 2));
}

unsigned int VArrayBase::inq_no_dims() const
{
    if (inq_is_empty())
        return 0;
    return used_dims();
}

// Index 0 is columns and 1 is rows. An index past the stored dimensions answers 1, so callers can
// ask for a trailing dimension the array does not have.
unsigned int VArrayBase::inq_dims(unsigned int i) const
{
    if (i >= dims.size())
        return 1;
    return static_cast<unsigned int>(dims[i]);
}

// Swaps the first two indices to give rows before columns: for 480 rows by 640 columns, index 0
// yields 480 and index 1 yields 640.
unsigned int VArrayBase::inq_dims_matrix_order(unsigned int i) const
{
    if (i == 0)
        return inq_dims(1);
    if (i == 1)
        return inq_dims(0);
    return inq_dims(i);
}

unsigned int VArrayBase::inq_max_dimension() const
{
    return std::max(inq_dims(0), std::max(inq_dims(1), inq_dims(2)));
}

// The layer count takes part, so a 480 x 640 image with one layer gives 1, not 480.
unsigned int VArrayBase::inq_min_dimension() const
{
    return static_cast<unsigned int>(
        VMin(static_cast<double>(inq_no_rows()), static_cast<double>(inq_no_cols()), static_cast<double>(inq_no_layers())));
}

unsigned int VArrayBase::inq_no_zeros() const
{
    unsigned int zeros = 0;
    const unsigned int n = inq_no_elements();
    if (!with_elements(*this, [&](const auto* p) {
            for (unsigned int i = 0; i < n; ++i)
                if (p[i] == 0)
                    ++zeros;
        })) {
        VWarn("VArrayBase::inq_no_zeros - Unrecognised type\n");
        return 0;
    }
    return zeros;
}

// For an unrecognised element type inq_no_zeros() warns and returns 0, so every element is then
// counted as non-zero here.
unsigned int VArrayBase::inq_no_non_zeros() const
{
    return inq_no_elements() - inq_no_zeros();
}

bool VArrayBase::inq_is_rgb() const
{
    return !inq_is_empty() && inq_no_dims() == 3 && dims[2] == 3;
}

bool VArrayBase::inq_is_grayscale() const
{
    return inq_is_empty() || inq_no_dims() < 3;
}

// Returns a flat index into the element buffer, not a row and column. The strict comparison keeps
// the first of equal minima: 4, 2, 2 gives 1. An empty array also gives 0, so callers must check
// for emptiness before using the index.
unsigned int VArrayBase::inq_arg_min_index() const
{
    unsigned int best = 0;
    const unsigned int n = inq_no_elements();
    if (!with_elements(*this, [&](const auto* p) {
            for (unsigned int i = 1; i < n; ++i)
                if (p[i] < p[best])
                    best = i;
        })) {
        VWarn("VArrayBase::inq_arg_min_index - Unrecognised type\n");
        return 0;
    }
    return best;
}

// Mirrors inq_arg_min_index(): the first of equal maxima wins, and 0 is also the answer for an
// empty array or an unrecognised type.
unsigned int VArrayBase::inq_arg_max_index() const
{
    unsigned int best = 0;
    const unsigned int n = inq_no_elements();
    if (!with_elements(*this, [&](const auto* p) {
            for (unsigned int i = 1; i < n; ++i)
                if (p[i] > p[best])
                    best = i;
        })) {
        VWarn("VArrayBase::inq_arg_max_index - Unrecognised type\n");
        return 0;
    }
    return best;
}

bool VArrayBase::s_element_count(unsigned int rows, unsigned int cols, unsigned int layers, size_t element_size,
                                 size_t* n)
{
    *n = 0;
    // A zero extent is a valid empty array. Leaving early also keeps rows times cols from being
    // refused on the limit when layers is 0.
    if (rows == 0 || cols == 0 || layers == 0)
        return true;
    // Each factor is below 2^32, so a product that has stayed within the
    // element limit times the next factor cannot leave the 64-bit range.
    const unsigned long long limit = static_cast<unsigned long long>(s_max_read_elements);
    unsigned long long product = rows;
    for (const unsigned int factor : {cols, layers}) {
        product *= factor;
        if (product > limit)
            return false;
    }
    // Dividing the maximum avoids the overflow that computing the byte size could cause. An
    // element size of 0 skips the test, which would otherwise divide by zero.
    if (element_size > 0 && product > std::numeric_limits<size_t>::max() / element_size)
        return false;
    *n = static_cast<size_t>(product);
    return true;
}

// Gives the array a new shape without initialising its elements. If the size is refused, the array
// ends up cleared, not in its former state, so callers must look at the result.
bool VArrayBase::create(unsigned int rows, unsigned int cols, unsigned int layers)
{
    size_t elements = 0;
    if (!s_element_count(rows, cols, layers, static_cast<size_t>(inq_datatype_size()), &elements)) {
        VWarn("VArrayBase::create -- %u x %u x %u elements of %d bytes are more than an array holds\n", rows, cols,
              layers, inq_datatype_size());
        clear();
        return false;
    }
    const int n = static_cast<int>(elements);
    // An equal element count keeps the buffer and its contents, so this can act as a reshape: 12
    // elements held as 2 x 6 become 3 x 4 with the values in the same flat order.
    if (n != count) {
        clear();
        create_memory(n);
    }
    dims[0] = static_cast<int>(cols);
    dims[1] = static_cast<int>(rows);
    dims[2] = static_cast<int>(layers);
    // Higher dimensions left from an earlier shape would otherwise still show up in used_dims().
    for (size_t i = 3; i < dims.size(); ++i)
        dims[i] = 1;
    count = n;
    return true;
}

// Takes over the shape and element count, not the values or the element type. Passing the array
// itself therefore discards its contents.
bool VArrayBase::create(const VArrayBase& other)
{
    // other may be this array: keep the shape before clear() wipes it.
    const std::vector<int> other_dims = other.dims;
    const int other_count = other.count;
    clear();
    create_memory(other_count);
    const size_t k = std::min(dims.size(), other_dims.size());
    for (size_t i = 0; i < dims.size(); ++i)
        dims[i] = i < k ? other_dims[i] : 1;
    count = other_count;
    return true;
}

// Sets the shape and count without touching memory. The buffer must be sized separately, and any
// comparison with the old count has to come before this call, because count is overwritten here.
// Dimensions the source lacks become 1.
void VArrayBase::copy_dims(const VArrayBase& other)
{
    count = other.count;
    const size_t k = std::min(dims.size(), other.dims.size());
    for (size_t i = 0; i < dims.size(); ++i)
        dims[i] = i < k ? other.dims[i] : 1;
}

// Compares shapes, not element types. Arrays may store different numbers of dimensions: 4 x 5 x 1
// equals 4 x 5 x 1 x 1, since surplus dimensions of at most 1 add nothing.
bool VArrayBase::inq_same_size(const VArrayBase& other) const
{
    const VArrayBase& longer = dims.size() >= other.dims.size() ? *this : other;
    const size_t k = std::min(dims.size(), other.dims.size());
    for (size_t i = k; i < longer.dims.size(); ++i)
        if (longer.dims[i] > 1)
            return false;
    for (size_t i = 0; i < k; ++i)
        if (dims[i] != other.dims[i])
            return false;
    return true;
}

bool VArrayBase::inq_in_image(int row, int col, int layer) const
{
    return row >= 0 && row < dims[1] && col >= 0 && col < dims[0] && layer >= 0 && layer < dims[2];
}

// Treats the image as a continuous area with both edges included: at 640 columns x = 640.0 is
// inside, while the integer overload rejects column 640. A point accepted here may therefore not
// be a valid element index once converted.
bool VArrayBase::inq_in_image(const VPoint2D& p) const
{
    return p.x >= 0 && p.x <= dims[0] && p.y >= 0 && p.y <= dims[1];
}

// The image area is convex, so having the four corners inside is enough for the whole rectangle to
// be inside.
bool VArrayBase::inq_in_image(const VRect& r) const
{
    return inq_in_image(r.inq_corner1()) && inq_in_image(r.inq_corner2()) && inq_in_image(r.inq_corner3()) &&
           inq_in_image(r.inq_corner4());
}

bool VArrayBase::inq_pos_is_valid(int row, int col) const
{
    return row >= 0 && row < dims[1] && col >= 0 && col < dims[0];
}

namespace {

// A temporary of the same element type, owned by this function only: the
// kept columns are gathered into it and then copied back.
template <typename T>
void keep_columns(VArrayBase* a, const T* src, unsigned int first, unsigned int last)
{
    // The shape is read before create() below replaces it.
    const unsigned int cols = a->inq_no_cols(), rows = a->inq_no_rows(), layers = a->inq_no_layers();
    const unsigned int w = last - first + 1;
    // Elements lie layer by layer, row by row, with the columns of a row adjacent, so each row is
    // one contiguous copy. With 4 columns, keeping 1 to 2 gives w = 2, and row 1 of layer 0 is
    // copied from source index 1 * 4 + 1 = 5 to index 2.
    std::vector<T> kept(static_cast<size_t>(w) * rows * layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            std::memcpy(&kept[(static_cast<size_t>(l) * rows + r) * w], src + (static_cast<size_t>(l) * rows + r) * cols + first,
                        w * sizeof(T));
    // A changed element count releases the old buffer, so src must not be read after this call,
    // and the destination pointer is fetched afresh below.
    a->create(rows, w, layers);
    std::memcpy(a->inq_void_ptr(), kept.data(), kept.size() * sizeof(T));
}

}  // namespace

// Crops the array in place to columns first to last, both inclusive. A bad range warns and leaves
// the array unchanged.
void VArrayBase::cols(unsigned int first, unsigned int last)
{
    if (first > last || last >= inq_no_cols()) {
        VWarn("VArrayBase::cols - columns out of range\n");
        return;
    }
    if (!with_elements(*static_cast<const VArrayBase*>(this), [&](const auto* p) {
            keep_columns(this, p, first, last);
        }))
        VWarn("VArrayBase::cols - Unrecognised type\n");
}

// --- Converting copies ---------------------------------------------------------

namespace {

template <typename To>
void copy_converting(VArrayBase* dst, const VArrayBase& src)
{
    // The destination must already have room for as many elements as the source holds; nothing is
    // allocated here. Converting to float can lose precision: the int 16777217 becomes 16777216.
    To* out = static_cast<To*>(dst->inq_void_ptr());
    const unsigned int n = src.inq_no_elements();
    // A source of an unknown element type leaves zeros, not undefined data.
    if (!with_elements(src, [&](const auto* in) {
            for (unsigned int i = 0; i < n; ++i)
                out[i] = static_cast<To>(in[i]);
        }))
        std::fill(out, out + n, To(0));
}

// Element i of the source rounded (VRound) into an int or a clamped byte.
template <typename To>
void copy_rounding(To* out, const VArrayBase& src)
{
    const unsigned int n = src.inq_no_elements();
    // The result of with_elements is not examined, so these zeros are what an unrecognised source
    // type leaves behind.
    std::fill(out, out + n, To(0));
    with_elements(src, [&](const auto* in) {
        using From = element_t<decltype(in)>;
        for (unsigned int i = 0; i < n; ++i) {
            // Bytes are whole numbers that fit either destination, so they need no rounding or
            // clamping.
            if constexpr (std::is_same<From, unsigned char>::value) {
                out[i] = static_cast<To>(in[i]);
            } else if constexpr (std::is_same<To, int>::value) {
                out[i] = VRound(static_cast<double>(in[i]));
            } else {
                const int r = VRound(static_cast<double>(in[i]));
                // Clamps to the byte range instead of wrapping: -3 becomes 0 and 300 becomes 255.
                // The value 255 takes the upper branch too, with the same result.
                out[i] = r < 0 ? 0 : (r > 254 ? 255 : static_cast<unsigned char>(r));
            }
        }
    });
}

}  // namespace

void copy_array_into_double(VArrayBase* dst, const VArrayBase& src)
{
    // The conversion path clears dst before reading src, so copying an array onto itself has to
    // stop here.
    if (dst == &src)
        return;
    if (src.inq_type() == 'd') {
        // Matching types allow a raw byte copy, and a buffer that already has the right count is
        // reused. This test relies on dst's old count, so it precedes copy_dims().
        if (dst->count != src.count)
            dst->create_memory(src.count);
        dst->copy_dims(src);
        if (src.count > 0)
            std::memcpy(dst->inq_void_ptr(), src.inq_void_ptr(), static_cast<size_t>(src.count) * sizeof(double));
        return;
    }
    // Order matters: clear() wipes the shape, so copy_dims() follows it, and the buffer must exist
    // before the conversion writes into it.
    dst->clear();
    dst->create_memory(src.count);
    dst->copy_dims(src);
    copy_converting<double>(dst, src);
}

void copy_array_into_float(VArrayBase* dst, const VArrayBase& src)
{
    if (dst == &src)
        return;
    if (src.inq_type() == 'f') {
        if (dst->count != src.count)
            dst->create_memory(src.count);
        dst->copy_dims(src);
        if (src.count > 0)
            std::memcpy(dst->inq_void_ptr(), src.inq_void_ptr(), static_cast<size_t>(src.count) * sizeof(float));
        return;
    }
    dst->clear();
    dst->create_memory(src.count);
    dst->copy_dims(src);
    copy_converting<float>(dst, src);
}

// Same scheme as the double copy, except that fractional sources go through VRound instead of
// being truncated by a cast.
void copy_array_into_int(VArrayBase* dst, const VArrayBase& src)
{
    if (dst == &src)
        return;
    if (src.inq_type() == 'i') {
        if (dst->count != src.count)
            dst->create_memory(src.count);
        dst->copy_dims(src);
        if (src.count > 0)
            std::memcpy(dst->inq_void_ptr(), src.inq_void_ptr(), static_cast<size_t>(src.count) * sizeof(int));
        return;
    }
    dst->clear();
    dst->create_memory(src.count);
    dst->copy_dims(src);
    copy_rounding(static_cast<int*>(dst->inq_void_ptr()), src);
}

// Out-of-range values saturate at 0 or 255 through copy_rounding(). The byte copy needs no size
// factor, as an unsigned char is one byte.
void copy_array_into_uchar(VArrayBase* dst, const VArrayBase& src)
{
    if (dst == &src)
        return;
    if (src.inq_type() == 'c') {
        if (dst->count != src.count)
            dst->create_memory(src.count);
        dst->copy_dims(src);
        if (src.count > 0)
            std::memcpy(dst->inq_void_ptr(), src.inq_void_ptr(), static_cast<size_t>(src.count));
        return;
    }
    dst->clear();
    dst->create_memory(src.count);
    dst->copy_dims(src);
    copy_rounding(static_cast<unsigned char*>(dst->inq_void_ptr()), src);
}

// The destination keeps its own element type and the source is converted to it, so copying doubles
// into an int array rounds them.
void VArrayBase::copy(const VArrayBase& other)
{
    switch (inq_type()) {
    case 'd': copy_array_into_double(this, other); break;
    case 'f': copy_array_into_float(this, other); break;
    case 'i': copy_array_into_int(this, other); break;
    case 'c': copy_array_into_uchar(this, other); break;
    default: VWarn("VArrayBase::copy - Unrecognised type\n"); break;
    }
}

// Converts in the same way as copy(), but an unrecognised destination type leaves the array
// unchanged without a warning.
VArrayBase& VArrayBase::operator=(const VArrayBase& other)
{
    if (&other == this)
        return *this;
    switch (inq_type()) {
    case 'd': copy_array_into_double(this, other); break;
    case 'f': copy_array_into_float(this, other); break;
    case 'i': copy_array_into_int(this, other); break;
    case 'c': copy_array_into_uchar(this, other); break;
    default: break;
    }
    return *this;
}

// Picks the concrete class from the runtime type tag, so a caller holding a base reference gets an
// array of the same element type. The caller owns the result, which is null for an unrecognised
// type.
std::unique_ptr<VArrayBase> VArrayBase::clone() const
{
    switch (inq_type()) {
    case 'd': return std::make_unique<VArray>(*this);
    case 'f': return std::make_unique<VArrayF>(*this);
    case 'i': return std::make_unique<VArrayInt>(*this);
    case 'c': return std::make_unique<VImage>(*this);
    default: VWarn("VArrayBase::clone - Unrecognised type\n"); return nullptr;
    }
}

// The name is matched in lower case, so "Double" works as well as "double". An unknown name
// returns null without a warning, and callers must test for it.
std::unique_ptr<VArrayBase> VArrayBase::new_instance(const VString& type_name)
{
    const VString name = type_name.inq_lower_case();
    if (name == VString("double"))
        return std::make_unique<VArray>();
    if (name == VString("float"))
        return std::make_unique<VArrayF>();
    if (name == VString("int"))
        return std::make_unique<VArrayInt>();
    if (name == VString("unsigned_char"))
        return std::make_unique<VImage>();
    return nullptr;
}

// Builds the named type and fills it through copy(), so the values are converted to that type, not
// the source's. An unknown name passes the null result on.
std::unique_ptr<VArrayBase> VArrayBase::new_instance(const VString& type_name, const VArrayBase& source)
{
    std::unique_ptr<VArrayBase> made = new_instance(type_name);
    if (made)
        made->copy(source);
    return made;
}

}  // namespace HLXVisionLib

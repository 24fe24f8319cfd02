// VImage: the creators, concatenation, flips, extension, mirror padding,
// statistics and comparisons.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace HLXVisionLib {

using array_detail::trunc_to_int;

namespace {

// Both range tests precede the cast, which is undefined for a double outside the target's range.
// Inside it the fraction is dropped: 99.9 gives 99.
inline unsigned char saturate(double v)
{
    if (v > 255.0)
        return 255;
    // NaN fails the comparison and so gives 0, as negatives do.
    if (!(v >= 0.0))
        return 0;
    return static_cast<unsigned char>(v);
}

// The source coordinate of window coordinate d over a length n: mirrored at
// the edges, the edge pixel repeated beyond the far edge but not beyond the
// near one.
inline unsigned int reflect(long long d, long long n)
{
    // q numbers the stretch of length n that d falls in: 0 is the image itself, 1 the stretch
    // after it, -1 the one before. n must not be 0.
    const long long q = static_cast<long long>(VFloor(static_cast<double>(d) / static_cast<double>(n)));
    // The remainder takes the sign of d in C++, so its absolute value is used; g is then always
    // within 0..n-1.
    const long long g = std::llabs(d % n);
    const bool odd = (q % 2) != 0;
    // These stretches run backwards. With n = 4, d = 4 has q = 1 and g = 0 and gives 3, the edge
    // pixel again, and d = 5 gives 2. d = -1 has q = -1 and g = 1 and is not reversed, so it gives
    // 1 and skips the edge pixel.
    if ((q > 0 && odd) || (q < 0 && !odd))
        return static_cast<unsigned int>(n - 1 - g);
    return static_cast<unsigned int>(g);
}

}  // namespace

// --- Creators --------------------------------------------------------------------------------

VImage VImage::zeros_image(unsigned int rows, unsigned int cols, unsigned int layers)
{
    // Nothing is filled here; the zeros have to come from the constructor, which inq_max relies on
    // as well.
    return VImage(rows, cols, layers);
}

// Takes over the size alone, neither the pixels nor the colour type.
VImage VImage::zeros_image(const VImage& like)
{
    return zeros_image(like.inq_no_rows(), like.inq_no_cols(), like.inq_no_layers());
}

// The fill is the value 1, matching the masks made by the comparisons, not full brightness.
VImage VImage::ones_image(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VImage out(rows, cols, layers);
    if (out.count > 0)
        std::memset(out.data, 1, static_cast<size_t>(out.count));
    return out;
}

VImage VImage::ones_image(const VImage& like)
{
    return ones_image(like.inq_no_rows(), like.inq_no_cols(), like.inq_no_layers());
}

VImage VImage::color_image(unsigned int rows, unsigned int cols, unsigned char red, unsigned char green,
                           unsigned char blue)
{
    VImage out(rows, cols, 3);
    out.set_rgb(VRgb(red, green, blue));
    return out;
}

// The layer count of the model image is ignored: the result has three layers even when the model
// has one.
VImage VImage::color_image(const VImage& like, unsigned char red, unsigned char green, unsigned char blue)
{
    return color_image(like.inq_no_rows(), like.inq_no_cols(), red, green, blue);
}

VImage VImage::rgb_image(unsigned int rows, unsigned int cols, const VRgb& c)
{
    return color_image(rows, cols, c.inq_r(), c.inq_g(), c.inq_b());
}

// As with color_image, only the rows and columns of the model matter.
VImage VImage::rgb_image(const VImage& like, const VRgb& c)
{
    return rgb_image(like.inq_no_rows(), like.inq_no_cols(), c);
}

VImage VImage::red_image(unsigned int rows, unsigned int cols)
{
    return color_image(rows, cols, 255, 0, 0);
}

VImage VImage::red_image(const VImage& like)
{
    return red_image(like.inq_no_rows(), like.inq_no_cols());
}

VImage VImage::green_image(unsigned int rows, unsigned int cols)
{
    return color_image(rows, cols, 0, 255, 0);
}

VImage VImage::green_image(const VImage& like)
{
    return green_image(like.inq_no_rows(), like.inq_no_cols());
}

VImage VImage::blue_image(unsigned int rows, unsigned int cols)
{
    return color_image(rows, cols, 0, 0, 255);
}

VImage VImage::blue_image(const VImage& like)
{
    return blue_image(like.inq_no_rows(), like.inq_no_cols());
}

// Each pixel gets the hour, in tenths, at which a clock hand from the rectangle's centre would
// point to it. The angle is measured in the rectangle's own coordinates, so the face turns and
// stretches with the rectangle.
VImage VImage::clock_face_image(unsigned int rows, unsigned int cols, const VRect& rect)
{
    VImage out(rows, cols, 1);
    const VPoint2D p1 = rect.inq_corner1();
    // The two sides that leave corner 1. A point is p1 + s * u + t * w, with s and t running from
    // 0 to 1 across the rectangle.
    const VPoint2D u = rect.inq_corner3() - p1, w = rect.inq_corner2() - p1;
    VArray m(2, 2);
    *m.inq_data_ptr(0, 0) = u.x;
    *m.inq_data_ptr(0, 1) = w.x;
    *m.inq_data_ptr(1, 0) = u.y;
    *m.inq_data_ptr(1, 1) = w.y;
    // A zero determinant means that the sides are parallel or one has no length, so no inverse
    // exists. The caller still gets an image of the requested size, left unpainted.
    if (u.x * w.y - w.x * u.y == 0.0 || !m.invert()) {
        VWarn("VImage::clock_face_image -- the rectangle has no area\n");
        return out;
    }
    // Read after invert(), so these are the entries of the inverse, which takes an offset in
    // pixels to s and t. They are fetched once to spare the pixel loop the lookups.
    const float a = static_cast<float>(*m.inq_data_ptr(0, 0)), b = static_cast<float>(*m.inq_data_ptr(0, 1));
    const float c = static_cast<float>(*m.inq_data_ptr(1, 0)), d = static_cast<float>(*m.inq_data_ptr(1, 1));
    const float px = static_cast<float>(p1.x), py = static_cast<float>(p1.y);
    for (unsigned int i = 0; i < rows; ++i)
        for (unsigned int j = 0; j < cols; ++j) {
            const float dx = static_cast<float>(j) - px, dy = static_cast<float>(i) - py;
            // The centre has s = t = 0.5, which is why 0.5 is taken off both before the angle is
            // formed.
            const float s = a * dx + b * dy, t = c * dx + d * dy;
            // 6 / pi turns radians into hours, and 3 is added because angle 0 lies at three
            // o'clock. Straight along u from the centre gives 3; a quarter turn towards w gives 6.
            float h = std::atan2(t - 0.5f, s - 0.5f) * 6.0f / 3.1415927f + 3.0f;
            // The angle term reaches down to -6, so h can be as low as -3; -1 becomes 11.
            if (h < 0.0f)
                h += 12.0f;
            // Stored as tenths: half past ten, 10.5, becomes 105. The hours end at 12, so the
            // value fits a byte.
            out.data[static_cast<size_t>(i) * cols + j] = static_cast<unsigned char>(trunc_to_int(h * 10.0f) & 0xff);
        }
    return out;
}

VImage VImage::clock_face_image(const VImage& like, const VRect& rect)
{
    return clock_face_image(like.inq_no_rows(), like.inq_no_cols(), rect);
}

// --- Concatenation, flips, extension, padding -----------------------------------------------------

VImage VImage::inq_concat_below(const VImage& other) const
{
    // Joining to an empty image yields the other one, so a picture can be built up in a loop from
    // an empty start.
    if (inq_is_empty()) {
        VImage out(other);
        out.color_type = COLOR_NOT_SET;
        return out;
    }
    // An empty other is refused, in contrast to an empty *this. The refusal returns an empty
    // image, and concat_below assigns that result as it is.
    if (other.inq_no_cols() != inq_no_cols() || other.inq_no_layers() != inq_no_layers() || other.inq_is_empty()) {
        VWarn("VArrayBinaryFunctions::concat_below - dimensions not compatible\n");
        return VImage();
    }
    VImage out(inq_no_rows() + other.inq_no_rows(), inq_no_cols(), inq_no_layers());
    out.color_type = COLOR_NOT_SET;
    // The sizes of one layer in each image; a layer of the result takes a + b bytes.
    const size_t a = inq_plane(), b = other.inq_plane();
    for (unsigned int l = 0; l < inq_no_layers(); ++l) {
        // Rows of a layer are contiguous, so each part moves as one block. With 2 x 3 above 1 x 3,
        // a = 6 and b = 3: layer 1 starts at byte 9 and its lower part at 15.
        std::memcpy(out.data + l * (a + b), data + l * a, a);
        std::memcpy(out.data + l * (a + b) + a, other.data + l * b, b);
    }
    return out;
}

void VImage::concat_below(const VImage& other)
{
    *this = inq_concat_below(other);
}

// The roles are swapped, so here it is an empty other that is accepted and an empty *this that is
// refused.
void VImage::concat_above(const VImage& other)
{
    *this = other.inq_concat_below(*this);
}

VImage VImage::inq_concat_right(const VImage& other) const
{
    // The same rule as for inq_concat_below: an empty left side gives a copy of the right one with
    // its colour type unset.
    if (inq_is_empty()) {
        VImage out(other);
        out.color_type = COLOR_NOT_SET;
        return out;
    }
    if (other.inq_no_rows() != inq_no_rows() || other.inq_no_layers() != inq_no_layers() || other.inq_is_empty()) {
        VWarn("VArrayBinaryFunctions::concat_right - dimensions not compatible\n");
        return VImage();
    }
    const unsigned int ca = inq_no_cols(), cb = other.inq_no_cols();
    VImage out(inq_no_rows(), ca + cb, inq_no_layers());
    out.color_type = COLOR_NOT_SET;
    // Side by side, the rows of the two images alternate in memory, so the copy goes row by row
    // and not plane by plane.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = 0; r < inq_no_rows(); ++r) {
            std::memcpy(out.data + out.index(r, 0, l), data + index(r, 0, l), ca);
            std::memcpy(out.data + out.index(r, ca, l), other.data + other.index(r, 0, l), cb);
        }
    return out;
}

void VImage::concat_right(const VImage& other)
{
    *this = inq_concat_right(other);
}

// Calls the join on other, which puts its columns first; an empty other is therefore accepted.
void VImage::concat_left(const VImage& other)
{
    *this = other.inq_concat_right(*this);
}

// Puts the layers of other behind the own ones. Rows and columns are those of *this, and a
// different size in other is neither refused nor reported.
VImage VImage::inq_concat_layer_below(const VImage& other) const
{
    VImage out(inq_no_rows(), inq_no_cols(), inq_no_layers() + other.inq_no_layers());
    out.color_type = COLOR_NOT_SET;
    const size_t mine = static_cast<size_t>(count);
    // Limited to the room left. With 2 x 2 x 1 here and 3 x 3 x 1 in other the result has 8 bytes,
    // so 4 of the 9 are copied; a smaller other leaves the rest as constructed.
    const size_t theirs = std::min(static_cast<size_t>(other.count), static_cast<size_t>(out.count) - mine);
    if (mine > 0)
        std::memcpy(out.data, data, mine);
    if (theirs > 0)
        std::memcpy(out.data + mine, other.data, theirs);
    return out;
}

void VImage::concat_layer_below(const VImage& other)
{
    *this = inq_concat_layer_below(other);
}

namespace {

// The n bytes at from written to `to` last first.
void reverse_bytes(const unsigned char* from, unsigned char* to, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Blocks are taken from the end of the source and written from the start of the target. For n
    // = 20 the one block reads bytes 4 to 19, and the loop below handles bytes 3 down to 0.
    for (; i + 16 <= n; i += 16) {
        // Unaligned load and store, because a row can start at any address.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - i - 16));
        // The four words reversed, then the halves of each, then the bytes
        // of each half.
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        // SSE2 has no byte shuffle, so the two bytes of each 16-bit lane are swapped by shifting
        // both ways and combining.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
#endif
    // Finishes the remainder, or does the whole run where SSE2 is absent. The two ranges must not
    // overlap, as bytes already written would be read again.
    for (; i < n; ++i)
        to[i] = from[n - 1 - i];
}

}  // namespace

VImage VImage::inq_flip_x() const
{
    if (inq_is_empty())
        return *this;
    // One pass writing each row of each layer reversed (a copy flipped in
    // place would pass over the bytes twice).
    VImage out(inq_no_rows(), inq_no_cols(), inq_no_layers());
    out.color_type = color_type;
    const size_t cols = inq_no_cols();
    // Rows follow each other without gaps across layers, so all of them can be treated as one list
    // of lines. Widening before the product keeps it from wrapping at 32 bits.
    const size_t lines = size_t(inq_no_rows()) * inq_no_layers();
    for (size_t k = 0; k < lines; ++k)
        reverse_bytes(data + k * cols, out.data + k * cols, cols);
    return out;
}

VImage VImage::inq_flip_y() const
{
    VImage out(*this);
    out.flip_y();
    return out;
}

// n is the width to reach, not the number of columns to add: width 5 with n = 8 gains 3 columns on
// the right. An image already that wide comes back unchanged and is never cut.
VImage VImage::inq_extend_cols(unsigned int n, unsigned char fill) const
{
    if (inq_no_cols() >= n)
        return *this;
    VImage out(inq_no_rows(), n, inq_no_layers());
    // The whole result is filled first and the old pixels are then laid over it, which leaves the
    // fill value to the right of each row.
    if (out.count > 0)
        std::memset(out.data, fill, static_cast<size_t>(out.count));
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = 0; r < inq_no_rows(); ++r)
            std::memcpy(out.data + out.index(r, 0, l), data + index(r, 0, l), inq_no_cols());
    return out;
}

void VImage::extend_cols(unsigned int n, unsigned char fill)
{
    *this = inq_extend_cols(n, fill);
}

// n is the height to reach, and the new rows go below the old ones in every layer.
VImage VImage::inq_extend_rows(unsigned int n, unsigned char fill) const
{
    if (inq_no_rows() >= n)
        return *this;
    VImage out(n, inq_no_cols(), inq_no_layers());
    if (out.count > 0)
        std::memset(out.data, fill, static_cast<size_t>(out.count));
    // The width is unchanged, so a layer's old rows move as one block. The layers still need
    // separate copies because each starts later in the taller result.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        if (inq_plane() > 0)
            std::memcpy(out.data + out.index(0, 0, l), data + index(0, 0, l), inq_plane());
    return out;
}

void VImage::extend_rows(unsigned int n, unsigned char fill)
{
    *this = inq_extend_rows(n, fill);
}

// Cuts the window rect out of the image, taking pixels outside the image from its mirrored inside.
// The result has the window's size and the image's layer count.
VImage VImage::inq_pad_reflect(const VRect& rect) const
{
    const VRect grid = rect.inq_align_to_pixel_grid();
    // Negative sizes are raised to 0 before the casts below, where they would turn into huge
    // unsigned numbers.
    const int rows = std::max(0, trunc_to_int(grid.height)), cols = std::max(0, trunc_to_int(grid.width));
    VImage out;
    if (!out.make_zeros(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), inq_no_layers(),
                        "VImage::inq_pad_reflect"))
        return out;
    out.color_type = out.color_type_by_layers();
    if (rows == 0 || out.inq_is_empty())
        return out;
    // Must come before the calls to reflect, which divides by the image's rows and columns. The
    // window is returned without any pixels copied in.
    if (inq_no_rows() == 0 || inq_no_cols() == 0) {
        VWarn("VImage::inq_pad_reflect -- the image is empty\n");
        return out;
    }
    const VPoint2D corner = rect.inq_corner1();
    // Kept as long long so that adding a window coordinate cannot overflow an int.
    const long long y0 = trunc_to_int(corner.y), x0 = trunc_to_int(corner.x);
    // The mapping of columns is the same for each row and layer, so it is worked out once instead
    // of for each pixel.
    std::vector<unsigned int> source_col(static_cast<size_t>(cols));
    for (int j = 0; j < cols; ++j)
        source_col[static_cast<size_t>(j)] = reflect(x0 + j, inq_no_cols());
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (int i = 0; i < rows; ++i) {
            // With 4 image rows and y0 = -1, window row 0 reads source row 1, window row 1 reads
            // row 0, and window row 5 reads row 3 again.
            const unsigned char* src = data + index(reflect(y0 + i, inq_no_rows()), 0, l);
            unsigned char* dst = out.data + out.index(static_cast<unsigned int>(i), 0, l);
            for (int j = 0; j < cols; ++j)
                dst[j] = src[source_col[static_cast<size_t>(j)]];
        }
    return out;
}

void VImage::pad_reflect(const VRect& rect)
{
    *this = inq_pad_reflect(rect);
}

// Clamps instead of wrapping: 200 * 2 gives 255, and a negative factor takes nonzero pixels to 0
// or a fraction that truncates to 0.
VImage VImage::operator*(double x) const
{
    VImage out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = saturate(data[i] * x);
    return out;
}

// --- Statistics ------------------------------------------------------------------------------------

unsigned char VImage::inq_max_val() const
{
    // An empty image also gives 0, so the value alone does not tell it from a black one.
    return count > 0 ? *std::max_element(data, data + count) : 0;
}

unsigned char VImage::inq_min_val() const
{
    return count > 0 ? *std::min_element(data, data + count) : 0;
}

// Whole numbers of this size add up exactly in a double. The cast goes through unsigned long long
// so that a sum of 2^32 or more wraps instead of being undefined.
unsigned int VImage::inq_sum_all() const
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    return static_cast<unsigned int>(static_cast<unsigned long long>(sum));
}

namespace {

// The shape of a reduction along dim, and for each element the index of the
// result it falls into.
struct Reduction {
    unsigned int rows = 0, cols = 0, layers = 0;
};

// Dimension 0 collapses the rows, 1 the columns and 2 the layers: 4 x 5 x 3 becomes 1 x 5 x 3, 4 x
// 1 x 3 or 4 x 5 x 1. Any other dimension leaves *r untouched.
bool reduction_shape(unsigned int dim, unsigned int rows, unsigned int cols, unsigned int layers, Reduction* r)
{
    switch (dim) {
    case 0: *r = {1, cols, layers}; return true;
    case 1: *r = {rows, 1, layers}; return true;
    case 2: *r = {rows, cols, 1}; return true;
    default: return false;
    }
}

// Calls f(target index, value) for every element.
template <typename F>
void for_each_reduced(const VImage& image, unsigned int dim, F f)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols(), layers = image.inq_no_layers();
    const unsigned char* p = image.inq_data_ptr();
    // The loops follow the storage order, so p only has to be advanced by one each time.
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c, ++p) {
                // Must match the shapes from reduction_shape. In a 4 x 5 x 3 image, layer 2, row
                // 1, column 3 goes to 2 * 5 + 3 = 13 for dimension 0 and 2 * 4 + 1 = 9 for
                // dimension 1. Other values fall into the last branch, so callers check the
                // dimension first.
                size_t t = 0;
                if (dim == 0)
                    t = static_cast<size_t>(l) * cols + c;
                else if (dim == 1)
                    t = static_cast<size_t>(l) * rows + r;
                else
                    t = static_cast<size_t>(r) * cols + c;
                f(t, *p);
            }
}

}  // namespace

VImage VImage::inq_max(unsigned int dim) const
{
    Reduction shape;
    if (!reduction_shape(dim, inq_no_rows(), inq_no_cols(), inq_no_layers(), &shape))
        return VImage();
    VImage out(shape.rows, shape.cols, shape.layers);
    out.color_type = COLOR_NOT_SET;
    // Starts from the zeros of a new image, which no pixel value can be below. An unknown
    // dimension has already returned an empty image.
    for_each_reduced(*this, dim, [&](size_t t, unsigned char v) { out.data[t] = std::max(out.data[t], v); });
    return out;
}

VImage VImage::inq_min(unsigned int dim) const
{
    Reduction shape;
    if (!reduction_shape(dim, inq_no_rows(), inq_no_cols(), inq_no_layers(), &shape))
        return VImage();
    VImage out(shape.rows, shape.cols, shape.layers);
    out.color_type = COLOR_NOT_SET;
    // A minimum has to start from the largest value; from zeros it would stay 0 everywhere.
    if (out.count > 0)
        std::memset(out.data, 255, static_cast<size_t>(out.count));
    for_each_reduced(*this, dim, [&](size_t t, unsigned char v) { out.data[t] = std::min(out.data[t], v); });
    return out;
}

VArrayInt VImage::inq_sum(unsigned int dim) const
{
    Reduction shape;
    if (!reduction_shape(dim, inq_no_rows(), inq_no_cols(), inq_no_layers(), &shape))
        return VArrayInt();
    // Collected in doubles and converted at the end, so the running sums cannot overflow an int on
    // the way.
    std::vector<double> sums(static_cast<size_t>(shape.rows) * shape.cols * shape.layers, 0.0);
    for_each_reduced(*this, dim, [&](size_t t, unsigned char v) { sums[t] += v; });
    VArrayInt out;
    out.create(shape.rows, shape.cols, shape.layers);
    for (size_t i = 0; i < sums.size(); ++i)
        out.inq_data_ptr()[i] = trunc_to_int(sums[i]);
    return out;
}

// Of several equal maxima the first in storage order is returned, since max_element keeps the
// earliest.
VPoint2D VImage::inq_max_position() const
{
    if (data == nullptr || count == 0) {
        VWarn("VImage::inq_max_position -- no data to take max of\n");
        return VPoint2D(0, 0, false);
    }
    return index_to_point2D(static_cast<unsigned int>(std::max_element(data, data + count) - data));
}

// Ties go to the first minimum in storage order, as min_element does.
VPoint2D VImage::inq_min_position() const
{
    if (data == nullptr || count == 0) {
        VWarn("VImage::inq_min_position -- no data to take min of\n");
        return VPoint2D(0, 0, false);
    }
    return index_to_point2D(static_cast<unsigned int>(std::min_element(data, data + count) - data));
}

// For each pixel, the number of the layer with the largest value. The strict comparison keeps the
// lowest layer on a tie: (10, 40, 40) gives 1.
VImage VImage::inq_arg_max_layer() const
{
    const size_t plane = inq_plane();
    VImage out(inq_no_rows(), inq_no_cols(), 1);
    for (size_t i = 0; i < plane; ++i) {
        unsigned char best = data[i], arg = 0;
        for (unsigned int l = 1; l < inq_no_layers(); ++l)
            if (data[i + l * plane] > best) {
                best = data[i + l * plane];
                // The layer number is stored as a pixel value, so it is exact up to layer 255.
                arg = static_cast<unsigned char>(l);
            }
        out.data[i] = arg;
    }
    return out;
}

// Marks the values that occur in a table and reads it in order, so the result is ascending without
// a sort: pixels 7, 3, 7 give a column of 3 and 7.
VImage VImage::inq_unique() const
{
    bool present[256] = {};
    for (int i = 0; i < count; ++i)
        present[data[i]] = true;
    // Counted beforehand because the result must have its final size before it is filled.
    const unsigned int n = static_cast<unsigned int>(std::count(present, present + 256, true));
    VImage out(n, 1, 1);
    unsigned int k = 0;
    for (int v = 0; v < 256; ++v)
        if (present[v])
            out.data[k++] = static_cast<unsigned char>(v);
    return out;
}

// --- Comparisons ------------------------------------------------------------------------------------

bool VImage::inq_is_equal(const VImage& other) const
{
    // An equal count is not enough: 2 x 6 and 3 x 4 both have 12 elements. The colour type plays
    // no part.
    if (count != other.count || !inq_same_size(other))
        return false;
    // Two empty images of the same shape are equal, and memcmp is not called on buffers that may
    // be null.
    return count == 0 || std::memcmp(data, other.data, static_cast<size_t>(count)) == 0;
}

bool VImage::inq_same_size(const VImage& other) const
{
    return inq_no_rows() == other.inq_no_rows() && inq_no_cols() == other.inq_no_cols() &&
           inq_no_layers() == other.inq_no_layers();
}

VImage VImage::operator>(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v > x ? 1 : 0; });
}

// The counterpart of operator<: paired by position in the buffer, with 0 where other has no
// element left.
VImage VImage::operator>(const VImage& other) const
{
    VImage out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = i < other.count && data[i] > other.data[i] ? 1 : 0;
    return out;
}

namespace {

// Refuses images of different size with a warning and an empty result, so f sees only pixels at
// the same row, column and layer.
template <typename F>
VImage pointwise(const VImage& a, const VImage& b, const char* name, F f)
{
    if (!a.inq_same_size(b)) {
        VWarn("VImage:: %s -- dimensions are not compatible\n", name);
        return VImage();
    }
    VImage out(a);
    unsigned char* o = out.inq_data_ptr();
    const unsigned char* p = a.inq_data_ptr();
    const unsigned char* q = b.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        o[i] = f(p[i], q[i]);
    return out;
}

}  // namespace

// Gives the same mask as inq_logical_same when the sizes agree; when they differ it returns an
// empty image instead of comparing the common part.
VImage VImage::inq_pointwise_compare(const VImage& other) const
{
    return pointwise(*this, other, "inq_pointwise_compare",
                     [](unsigned char a, unsigned char b) -> unsigned char { return a == b ? 1 : 0; });
}

VImage VImage::inq_pointwise_diff(const VImage& other) const
{
    return pointwise(*this, other, "inq_pointwise_diff",
                     [](unsigned char a, unsigned char b) -> unsigned char { return a != b ? 1 : 0; });
}

VImage VImage::inq_pointwise_maximum(const VImage& other) const
{
    return pointwise(*this, other, "inq_pointwise_maximum",
                     [](unsigned char a, unsigned char b) { return std::max(a, b); });
}

VImage VImage::inq_pointwise_minimum(const VImage& other) const
{
    return pointwise(*this, other, "inq_pointwise_minimum",
                     [](unsigned char a, unsigned char b) { return std::min(a, b); });
}

// The in-place method runs on a copy, so *this keeps its pixels, and how products are formed and
// sizes treated is decided there.
VImage VImage::inq_pointwise_multiply(const VArrayBase& a) const
{
    VImage out(*this);
    out.pointwise_multiply(a);
    return out;
}

}  // namespace HLXVisionLib

// VImage: colours, sampling, regions, rows, columns and layers, the setters
// and the index arithmetic.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VCircleIterator.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace HLXVisionLib {

using array_detail::trunc_to_int;
using array_detail::with_elements;

namespace {

// v + x in double, then 255 above 255, 0 below 0, else truncated.
inline unsigned char saturate(double v)
{
    if (v > 255.0)
        return 255;
    // Written as a negated comparison so that a NaN also ends here as 0; converting a NaN to
    // unsigned char is undefined.
    if (!(v >= 0.0))
        return 0;
    return static_cast<unsigned char>(v);
}

// The half-open range [lo, hi) of a rectangle's extent on an axis of n
// pixels: max(0, trunc(a)) to min(n, trunc(b)).
inline void clipped_range(double a, double b, unsigned int n, int* lo, int* hi)
{
    *lo = std::max(0, trunc_to_int(a));
    *hi = std::min(static_cast<int>(n), trunc_to_int(b));
}

}  // namespace

// i is a flat index into the first layer; the same pixel lies one plane further on in each
// following layer. The caller must pass i below the plane size and have three layers, as neither
// is tested here.
void VImage::set_rgb(unsigned int i, VRgb v)
{
    const size_t plane = inq_plane();
    data[i] = v.inq_r();
    data[i + plane] = v.inq_g();
    data[i + 2 * plane] = v.inq_b();
}

// Fills as many of the first three layers as exist: a one-layer image takes the red value alone,
// and a fourth layer keeps its contents.
void VImage::set_rgb(const VRgb& v)
{
    const size_t plane = inq_plane();
    const unsigned char values[3] = {v.inq_r(), v.inq_g(), v.inq_b()};
    for (unsigned int l = 0; l < std::min(3u, inq_no_layers()); ++l)
        std::memset(data + l * plane, values[l], plane);
}

// --- Colour lists ----------------------------------------------------------------------------

std::vector<VRgb> VImage::inq_rgb() const
{
    std::vector<VRgb> out;
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb -- image must have three layers\n");
        return out;
    }
    const unsigned int n = static_cast<unsigned int>(inq_plane());
    out.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        out.push_back(inq_rgb(i));
    return out;
}

// Collects the colours in row order where the mask is above 0, so negative and NaN elements choose
// nothing. The mask is addressed with its own column count, and a position past its last element
// counts as not chosen.
std::vector<VRgb> VImage::inq_rgb(const VArray& mask) const
{
    std::vector<VRgb> out;
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb -- image must have three layers\n");
        return out;
    }
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), mask_cols = mask.inq_no_cols();
    const size_t mask_n = mask.inq_no_elements();
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const size_t k = c + static_cast<size_t>(r) * mask_cols;
            if (k < mask_n && mask.inq_data_ptr()[k] > 0)
                out.push_back(inq_rgb(r, c));
        }
    return out;
}

// The rectangle is cut to the image and its far edges are left out: x from 1.7 to 4.9 on 10
// columns gives columns 1 to 3. rect.angle plays no part, only the minimum and maximum coordinates
// do.
std::vector<VRgb> VImage::inq_rgb(const VRect& rect) const
{
    std::vector<VRgb> out;
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb -- image must have three layers\n");
        return out;
    }
    int r0, r1, c0, c1;
    clipped_range(rect.inq_min_y(), rect.inq_max_y(), inq_no_rows(), &r0, &r1);
    clipped_range(rect.inq_min_x(), rect.inq_max_x(), inq_no_cols(), &c0, &c1);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            out.push_back(inq_rgb(static_cast<unsigned int>(r), static_cast<unsigned int>(c)));
    return out;
}

// As the rectangle overload, but a pixel is taken only where the mask equals value exactly. The
// mask is addressed with this image's column count, unlike in the VArray overload, so it has to be
// as wide as this image for the positions to line up.
std::vector<VRgb> VImage::inq_rgb(const VRect& rect, const VImage& mask, unsigned char value) const
{
    std::vector<VRgb> out;
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb -- image must have three layers\n");
        return out;
    }
    int r0, r1, c0, c1;
    clipped_range(rect.inq_min_y(), rect.inq_max_y(), inq_no_rows(), &r0, &r1);
    clipped_range(rect.inq_min_x(), rect.inq_max_x(), inq_no_cols(), &c0, &c1);
    const size_t mask_n = mask.inq_no_elements();
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const size_t k = static_cast<size_t>(c) + static_cast<size_t>(r) * inq_no_cols();
            if (k < mask_n && mask.data[k] == value)
                out.push_back(inq_rgb(static_cast<unsigned int>(r), static_cast<unsigned int>(c)));
        }
    return out;
}

std::vector<VRgb> VImage::inq_rgb(const VCircle& circle) const
{
    std::vector<VRgb> out;
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb -- image must have three layers\n");
        return out;
    }
    // The iterator's indices are used as flat positions in the first layer, which is what
    // inq_rgb(i) is given; the colours come out in the iterator's order.
    const VArrayInt indices = VCircleIterator::inq_all_indices(*this, circle);
    const int* d = indices.inq_data_ptr();
    const unsigned int n = indices.inq_no_elements();
    out.reserve(n);
    for (unsigned int k = 0; k < n; ++k)
        out.push_back(inq_rgb(static_cast<unsigned int>(d[k])));
    return out;
}

// Gives a 3 x n array, one column per chosen pixel with red, green and blue from top to bottom.
// The mask is walked twice: first to count its non-zero elements, so that the array can be made in
// one go, then to fill the columns in row order.
VArray VImage::inq_rgb_array(const VImage& mask) const
{
    if (inq_no_layers() < 3) {
        VWarn("VImage::inq_rgb_array -- image must have three layers\n");
        return VArray();
    }
    const size_t mask_n = mask.inq_no_elements();
    unsigned int n = 0;
    for (size_t i = 0; i < mask_n; ++i)
        n += mask.data[i] != 0;
    VArray out(3, n);
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), mask_cols = mask.inq_no_cols();
    unsigned int k = 0;
    // k < n in both loop conditions ends the walk once the last counted column is filled, and
    // keeps the writes inside the array.
    for (unsigned int r = 0; r < rows && k < n; ++r)
        for (unsigned int c = 0; c < cols && k < n; ++c) {
            const size_t m = c + static_cast<size_t>(r) * mask_cols;
            if (m < mask_n && mask.data[m] != 0) {
                const VRgb v = inq_rgb(r, c);
                *out.inq_data_ptr(0, k) = v.inq_r();
                *out.inq_data_ptr(1, k) = v.inq_g();
                *out.inq_data_ptr(2, k) = v.inq_b();
                ++k;
            }
        }
    return out;
}

// --- Sampling ------------------------------------------------------------------------------

double VImage::inq_bilin(const VPoint2D& p) const
{
    // The order changes here: a point is (x, y), the array call wants row then column. The last
    // argument picks the first layer.
    return VArrayBase::inq_bilin(p.y, p.x, 0);
}

double VImage::inq_bilin_clip(const VPoint2D& p) const
{
    return inq_bilin_clip(p.y, p.x);
}

double VImage::inq_bilin_clip(double r, double c) const
{
    // Has to come before the clamping: with no rows the upper bound would be -1, and the sample
    // would be asked for at a negative position.
    if (inq_is_empty()) {
        VWarn("VImage::inq_bilin_clip -- the image is empty\n");
        return 0.0;
    }
    // A NaN coordinate is taken as 0.
    const double rr = std::min(std::max(r == r ? r : 0.0, 0.0), static_cast<double>(inq_no_rows()) - 1.0);
    // The limits are the first and last pixel positions, not the image's edges: with 5 columns, c
    // = 7.3 is read at 4 and c = -2 at 0.
    const double cc = std::min(std::max(c == c ? c : 0.0, 0.0), static_cast<double>(inq_no_cols()) - 1.0);
    return VArrayBase::inq_bilin(rr, cc, 0);
}

// --- Copies, regions, rows, columns, layers ---------------------------------------------------

bool VImage::copy_data(unsigned char* dst) const
{
    // dst must have room for count bytes, that is for every layer; the colour type is not passed
    // on.
    if (dst == nullptr) {
        VWarn("VImage::copy_data -- array to copy to is nullptr\n");
        return false;
    }
    if (data == nullptr) {
        VWarn("VImage::copy_data -- this array is empty\n");
        return false;
    }
    std::memcpy(dst, data, static_cast<size_t>(count));
    return true;
}

// Finds the smallest box round the non-zero elements of all layers together. Its corners are the
// positions of the outermost such pixels themselves, so a lone pixel at column 4, row 2 gives (4,
// 2) for both corners. An image of zeros gives (0, 0) twice, the same as a lone pixel at the
// origin, so callers cannot tell the two apart by the result.
VRect VImage::inq_nonzero_rect() const
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), layers = inq_no_layers();
    // The minima start one past the last position and the maxima at 0, so the first pixel found
    // replaces them; found is needed because the start values are no usable box.
    unsigned int min_r = rows, max_r = 0, min_c = cols, max_c = 0;
    bool found = false;
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r) {
            const unsigned char* row = data + index(r, 0, l);
            for (unsigned int c = 0; c < cols; ++c)
                if (row[c] != 0) {
                    found = true;
                    min_r = std::min(min_r, r);
                    max_r = std::max(max_r, r);
                    min_c = std::min(min_c, c);
                    max_c = std::max(max_c, c);
                }
        }
    if (!found)
        return VRect(VPoint2D(0, 0), VPoint2D(0, 0));
    return VRect(VPoint2D(min_c, min_r), VPoint2D(max_c, max_r));
}

// Both ends are inclusive: rows 2 to 4 give three rows. All layers are copied, and a range that is
// reversed or leaves the image gives an empty image instead of being cut to fit.
VImage VImage::inq_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), layers = inq_no_layers();
    if (!(r0 < rows && r0 <= r1 && r1 < rows && c0 < cols && c0 <= c1 && c1 < cols)) {
        VWarn("VImage::inq_sub_array - input arguments are invalid\n");
        return VImage();
    }
    const unsigned int h = r1 - r0 + 1, w = c1 - c0 + 1;
    VImage out(h, w, layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < h; ++r)
            std::memcpy(out.data + out.index(r, 0, l), data + index(r0 + r, c0, l), w);
    return out;
}

// Takes b pixels off each side: 10 rows with b = 3 leave rows 3 to 6. A b that is negative or too
// large needs no test here, because the unsigned values then come out reversed or wrapped past the
// size and inq_sub_image refuses them; 10 rows with b = 5 ask for rows 5 to 4.
VImage VImage::inq_crop(int b) const
{
    const unsigned int ub = static_cast<unsigned int>(b);
    return inq_sub_image(ub, inq_no_rows() - 1 - ub, ub, inq_no_cols() - 1 - ub);
}

VImage VImage::inq_sub_image_random(int w, int h) const
{
    // The casts turn a negative w or h into a huge number, which fails this test as well. A size
    // of 0 passes, but then the last row or column falls before the first and inq_sub_image
    // returns an empty image.
    if (inq_no_cols() < static_cast<unsigned int>(w) || inq_no_rows() < static_cast<unsigned int>(h)) {
        VWarn("VImage::inq_sub_image_random -- image not big enought to choose patch\n");
        return VImage();
    }
    // The upper bound is the last start at which the patch still fits: 10 columns and w = 4 give
    // 6, and the patch ends at column 9.
    const int c0 = VRandInt(0, static_cast<int>(inq_no_cols()) - w);
    const int r0 = VRandInt(0, static_cast<int>(inq_no_rows()) - h);
    return inq_sub_image(static_cast<unsigned int>(r0), static_cast<unsigned int>(r0 + h - 1),
                         static_cast<unsigned int>(c0), static_cast<unsigned int>(c0 + w - 1));
}

// Copies from the first layer only, whereas inq_rows(r, r) keeps all layers. r must be a valid
// row; it is not tested.
VImage VImage::inq_row(int r) const
{
    VImage out(1, inq_no_cols(), 1);
    out.color_type = COLOR_NOT_SET;
    std::memcpy(out.data, data + index(static_cast<unsigned int>(r), 0, 0), inq_no_cols());
    return out;
}

// r0 and r1 are both included and must lie in the image, which the caller has to see to. r1 = r0 -
// 1 gives h = 0 and no copying.
VImage VImage::inq_rows(int r0, int r1) const
{
    const unsigned int h = static_cast<unsigned int>(r1 - r0 + 1), cols = inq_no_cols(), layers = inq_no_layers();
    VImage out(h, cols, layers);
    out.color_type = COLOR_NOT_SET;
    // The rows of a layer follow each other in memory, so one copy per layer moves the whole band.
    for (unsigned int l = 0; l < layers && h > 0; ++l)
        std::memcpy(out.data + out.index(0, 0, l), data + index(static_cast<unsigned int>(r0), 0, l),
                    static_cast<size_t>(h) * cols);
    return out;
}

VImage VImage::inq_cols(int c0, int c1) const
{
    const unsigned int w = static_cast<unsigned int>(c1 - c0 + 1), rows = inq_no_rows(), layers = inq_no_layers();
    VImage out(rows, w, layers);
    out.color_type = COLOR_NOT_SET;
    // Neighbouring columns are contiguous only within a row, hence one short copy per row where
    // inq_rows needs one per layer.
    for (unsigned int l = 0; l < layers && w > 0; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            std::memcpy(out.data + out.index(r, 0, l), data + index(r, static_cast<unsigned int>(c0), l), w);
    return out;
}

VImage VImage::inq_layer(int l) const
{
    return inq_layers(l, l);
}

// Layers l0 to l1 lie one after another in memory, so a single copy takes them all, starting l0
// planes in. The range is inclusive and must lie within the image's layers. The result's colour
// type is left unset even for three layers.
VImage VImage::inq_layers(int l0, int l1) const
{
    const unsigned int n = static_cast<unsigned int>(l1 - l0 + 1);
    VImage out(inq_no_rows(), inq_no_cols(), n);
    out.color_type = COLOR_NOT_SET;
    if (out.count > 0)
        std::memcpy(out.data, data + static_cast<size_t>(l0) * inq_plane(), static_cast<size_t>(out.count));
    return out;
}

namespace {

// The positions k < limit whose mask element (in the mask's memory order) is
// not 0; a NaN counts as not 0.
std::vector<unsigned int> chosen_by_mask(const VArrayBase& mask, unsigned int limit)
{
    std::vector<unsigned int> chosen;
    // Bounded by both sizes: no position at or past limit is returned, and the mask is not read
    // past its end.
    const unsigned int n = std::min(limit, mask.inq_no_elements());
    // The mask may have any element type with_elements handles; the generic lambda is built for
    // the pointer type it is handed.
    with_elements(mask, [&](const auto* p) {
        for (unsigned int k = 0; k < n; ++k)
            if (!(p[k] == 0))
                chosen.push_back(k);
    });
    return chosen;
}

}  // namespace

// Keeps the rows whose mask element is not 0, in their old order. Unlike the overload with two row
// numbers, it reads the first layer only and gives a one-layer result. A mask choosing nothing
// gives an image of 0 rows, without a warning.
VImage VImage::inq_rows(const VArrayBase& mask) const
{
    if (mask.inq_length() != inq_no_rows()) {
        VWarn("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n");
        return VImage();
    }
    const std::vector<unsigned int> chosen = chosen_by_mask(mask, inq_no_rows());
    const unsigned int cols = inq_no_cols();
    VImage out(static_cast<unsigned int>(chosen.size()), cols, 1);
    out.color_type = COLOR_NOT_SET;
    for (size_t i = 0; i < chosen.size(); ++i)
        std::memcpy(out.data + i * cols, data + index(chosen[i], 0, 0), cols);
    return out;
}

VImage VImage::inq_cols(const VArrayBase& mask) const
{
    if (mask.inq_length() != inq_no_cols()) {
        VWarn("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n");
        return VImage();
    }
    const std::vector<unsigned int> chosen = chosen_by_mask(mask, inq_no_cols());
    const unsigned int rows = inq_no_rows(), n = static_cast<unsigned int>(chosen.size());
    VImage out(rows, n, 1);
    out.color_type = COLOR_NOT_SET;
    // Chosen columns need not be neighbours, so they are gathered element by element. The new
    // image has n columns, which makes n the row step on the left, while index uses this image's
    // own width on the right.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int i = 0; i < n; ++i)
            out.data[static_cast<size_t>(r) * n + i] = data[index(r, chosen[i], 0)];
    return out;
}

// --- Filling -----------------------------------------------------------------------------------

void VImage::set_mean(const VRgb& mean)
{
    if (inq_no_layers() != 3) {
        VWarn("VImage::set_mean -- image must be rgb");
        return;
    }
    const size_t plane = inq_plane();
    // An empty plane would make the mean a division by zero.
    if (plane == 0)
        return;
    const unsigned char targets[3] = {mean.inq_r(), mean.inq_g(), mean.inq_b()};
    for (unsigned int l = 0; l < 3; ++l) {
        unsigned char* p = data + l * plane;
        double sum = 0.0;
        for (size_t i = 0; i < plane; ++i)
            sum += p[i];
        const double shift = targets[l] - sum / static_cast<double>(plane);
        for (size_t i = 0; i < plane; ++i)
            p[i] = saturate(shift + p[i]);
    }
}

// p must point to at least count bytes, laid out as this image is: layer after layer, each row by
// row.
bool VImage::set_data(const unsigned char* p)
{
    if (p == nullptr) {
        VWarn("VImage::set_data -- pointer is nullptr\n");
        return false;
    }
    if (count > 0)
        std::memcpy(data, p, static_cast<size_t>(count));
    return true;
}

bool VImage::set_data(const unsigned char* p, int n)
{
    if (p == nullptr) {
        VWarn("VImage::set_data -- pointer is nullptr\n");
        return false;
    }
    // More data than fits is refused as a whole, not cut. A smaller n overwrites just the first n
    // elements and leaves the rest; n of 0 or less copies nothing and still returns true.
    if (n > count) {
        VWarn("VImage::set_data -- too much data to fit in array\n");
        return false;
    }
    if (n > 0)
        std::memcpy(data, p, static_cast<size_t>(n));
    return true;
}

// Both ends are inclusive and the one value goes into all layers. Testing r1 and c1 against the
// size is enough, since r0 and c0 are already known not to exceed them.
bool VImage::set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned char v)
{
    if (r1 < r0 || c1 < c0) {
        VWarn("VImage::set_sub_array - range of arguments is zero\n");
        return false;
    }
    if (r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VImage::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            std::memset(data + index(r, c0, l), v, c1 - c0 + 1);
    return true;
}

bool VImage::set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned char red,
                           unsigned char green, unsigned char blue)
{
    if (inq_no_layers() != 3) {
        VWarn("VImage::set_sub_array -- input array must have three layers\n");
        return false;
    }
    if (r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VImage::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    // A reversed range counts as nothing to do here and returns true, while the one-value overload
    // returns false for it. The size test comes first, so an r1 or c1 outside the image gives
    // false in any case.
    if (r1 < r0 || c1 < c0)
        return true;
    const unsigned char values[3] = {red, green, blue};
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            std::memset(data + index(r, c0, l), values[l], c1 - c0 + 1);
    return true;
}

bool VImage::set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, VRgb v)
{
    return set_sub_image(r0, r1, c0, c1, v.inq_r(), v.inq_g(), v.inq_b());
}

bool VImage::set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VImage& src)
{
    if (r1 >= inq_no_rows() || c1 >= inq_no_cols()) {
        VWarn("VImage::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    // The reversed cases must stand first: only after them is r1 - r0 + 1 a true height and not a
    // wrapped number.
    if (r1 < r0 || c1 < c0 || src.inq_no_rows() != r1 - r0 + 1 || src.inq_no_cols() != c1 - c0 + 1 ||
        src.inq_no_layers() != inq_no_layers()) {
        VWarn("VImage::set_sub_array -- input must be vector with same number of layers as array or matrix the same "
              "size as missing region\n");
        return false;
    }
    const unsigned int w = c1 - c0 + 1;
    // memmove allows src to be this very image, in which case each row is copied onto itself.
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (unsigned int r = r0; r <= r1; ++r)
            std::memmove(data + index(r, c0, l), src.data + src.index(r - r0, 0, l), w);
    return true;
}

// The far edges are excluded: y from 2 to 5 means rows 2 to 4, so src must have three rows. The
// overload that takes a single value includes them.
bool VImage::set_sub_image(const VRect& rect, const VImage& src)
{
    if (rect.angle != 0.0) {
        VWarn("VImage::set_sub_array -- rectangle is not axis aligned\n");
        return false;
    }
    const int r0 = trunc_to_int(rect.inq_min_y()), r1 = trunc_to_int(rect.inq_max_y()) - 1;
    const int c0 = trunc_to_int(rect.inq_min_x()), c1 = trunc_to_int(rect.inq_max_x()) - 1;
    // Negative numbers have to be caught before the casts below make them large unsigned ones. r1
    // or c1 can be -1 with a start of 0, when the rectangle ends before pixel 1.
    if (r0 < 0 || c0 < 0 || r1 < 0 || c1 < 0) {
        VWarn("VImage::set_sub_array - trying to write outside the image region\n");
        return false;
    }
    return set_sub_image(static_cast<unsigned int>(r0), static_cast<unsigned int>(r1), static_cast<unsigned int>(c0),
                         static_cast<unsigned int>(c1), src);
}

// Paints the part of the rectangle that lies inside the image, in all layers, and returns true
// even when that is nothing. An upright rectangle includes its truncated far edges: y from 2 to 5
// fills rows 2 to 5.
bool VImage::set_sub_image(const VRect& rect, unsigned char v)
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), layers = inq_no_layers();
    if (inq_is_empty())
        return true;
    if (rect.angle != 0.0) {
        const VPoint2D p1 = rect.inq_corner1();
        // u and w are the two sides leaving corner 1. Each pixel is written as p1 + s * u + t * w
        // and is inside when s and t both lie in 0..1, edges included.
        const VPoint2D u = rect.inq_corner3() - p1, w = rect.inq_corner2() - p1;
        const double det = u.x * w.y - w.x * u.y;
        // Without an area the sides span no plane and the division below has no usable result, so
        // nothing is painted.
        if (det == 0.0 || !std::isfinite(det))
            return true;
        // The inverse of the 2 x 2 matrix with columns u and w. For u = (4, 0) and w = (0, 2), det
        // is 8, a = 0.25 and d = 0.5, so the offset (1, 1) gives s = 0.25 and t = 0.5, which is
        // inside.
        const double a = w.y / det, b = -w.x / det, c = -u.y / det, d = u.x / det;
        for (unsigned int i = 0; i < rows; ++i)
            for (unsigned int j = 0; j < cols; ++j) {
                const double dx = j - p1.x, dy = i - p1.y;
                const double s = a * dx + b * dy, t = c * dx + d * dy;
                if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
                    for (unsigned int l = 0; l < layers; ++l)
                        data[index(i, j, l)] = v;
            }
        return true;
    }
    // Clamped to the image with r1 and c1 as the last row and column painted. A rectangle wholly
    // outside leaves the end before the start; the c1 >= c0 test below then keeps a negative width
    // from reaching memset as a huge size.
    const int r0 = std::max(0, trunc_to_int(rect.inq_min_y()));
    const int r1 = std::min(static_cast<int>(rows) - 1, trunc_to_int(rect.inq_max_y()));
    const int c0 = std::max(0, trunc_to_int(rect.inq_min_x()));
    const int c1 = std::min(static_cast<int>(cols) - 1, trunc_to_int(rect.inq_max_x()));
    for (unsigned int l = 0; l < layers; ++l)
        for (int r = r0; r <= r1; ++r)
            if (c1 >= c0)
                std::memset(data + index(static_cast<unsigned int>(r), static_cast<unsigned int>(c0), l), v,
                            static_cast<size_t>(c1 - c0 + 1));
    return true;
}

// src must have exactly one layer and this image's rows and columns; nothing is resized. As in
// set_sub_image, memmove permits src to be this image.
bool VImage::set_layer(unsigned int n, const VImage& src)
{
    if (n >= inq_no_layers() || src.inq_no_layers() != 1 || src.inq_no_cols() != inq_no_cols() ||
        src.inq_no_rows() != inq_no_rows()) {
        VWarn("VImage::set_layer -- the input arguments are invalid\n");
        return false;
    }
    std::memmove(data + n * inq_plane(), src.data, inq_plane());
    return true;
}

bool VImage::set_layer(unsigned int n, unsigned char v)
{
    if (n >= inq_no_layers()) {
        VWarn("VImage::set_layer -- the input argument n_layer is invalid\n");
        return false;
    }
    std::memset(data + n * inq_plane(), v, inq_plane());
    return true;
}

namespace {

// The values index the names table in paint_frame, so both must keep the same order.
enum side_t { all_sides, left_side, right_side, top_side, bottom_side };

}  // namespace

// Paints bands w pixels wide along one side or all four, as filled boxes. The size is tested
// before the colour layout, and on either failure nothing has been painted.
static bool paint_frame(VImage* image, int w, VRgb colour, side_t side)
{
    static const char* const names[] = {"set_boundary", "set_left_boundary", "set_right_boundary",
                                        "set_top_boundary", "set_bottom_boundary"};
    // A negative w becomes a huge number here and is then turned away as too large for the image.
    const unsigned int uw = static_cast<unsigned int>(w);
    const unsigned int rows = image->inq_no_rows(), cols = image->inq_no_cols();
    // A single side needs room only across its own direction. For the whole frame w is compared
    // with each size once, not twice, so opposite bands may overlap.
    const bool too_small = side == all_sides                                 ? (rows < uw || cols < uw)
                           : (side == left_side || side == right_side) ? cols < uw
                                                                       : rows < uw;
    if (too_small) {
        VWarn("VImage::%s -- image not large enough\n", names[side]);
        return false;
    }
    if (!image->inq_is_rgb()) {
        VWarn("VImage::%s -- image must be 3 channel color\n", names[side]);
        return false;
    }
    // Takes half-open ranges and passes on inclusive ones. The guard skips empty boxes, as with w
    // = 0, where r1 - 1 could wrap below zero.
    auto box = [&](unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) {
        if (r0 < r1 && c0 < c1)
            image->set_sub_image(r0, r1 - 1, c0, c1 - 1, colour);
    };
    switch (side) {
    case left_side: box(0, rows, 0, uw); break;
    case right_side: box(0, rows, cols - uw, cols); break;
    case top_side: box(0, uw, 0, cols); break;
    case bottom_side: box(rows - uw, rows, 0, cols); break;
    case all_sides:
        box(0, uw, 0, cols);
        box(rows - uw, rows, 0, cols);
        // The side bands fill just the rows between top and bottom. With 5 rows and w = 3 the top
        // takes rows 0 to 2 and the bottom 2 to 4, so no rows are left for them.
        if (rows - uw > uw) {
            box(uw, rows - uw, 0, uw);
            box(uw, rows - uw, cols - uw, cols);
        }
        break;
    }
    return true;
}

// This setter and the four after it differ only in the side passed on, which also picks the name
// printed in a warning.
bool VImage::set_boundary(int w, VRgb c)
{
    return paint_frame(this, w, c, all_sides);
}

bool VImage::set_left_boundary(int w, VRgb c)
{
    return paint_frame(this, w, c, left_side);
}

bool VImage::set_right_boundary(int w, VRgb c)
{
    return paint_frame(this, w, c, right_side);
}

bool VImage::set_top_boundary(int w, VRgb c)
{
    return paint_frame(this, w, c, top_side);
}

bool VImage::set_bottom_boundary(int w, VRgb c)
{
    return paint_frame(this, w, c, bottom_side);
}

// i runs over all layers. The sum is clipped and its fraction dropped: 250 + 10 gives 255, 3 - 5
// gives 0 and 10 + 0.9 stays 10, so repeated small additions do not build up.
bool VImage::add(unsigned int i, double x)
{
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VImage::add -- element exceeds size of array\n");
        return false;
    }
    data[i] = saturate(data[i] + x);
    return true;
}

// Changes the first layer only; the overload with l reaches the others.
bool VImage::add(unsigned int r, unsigned int c, double x)
{
    if (c >= inq_no_cols() || r >= inq_no_rows() || inq_no_layers() == 0) {
        VWarn("VImage::add(r,c) - element exceeds size of array\n");
        return false;
    }
    unsigned char& e = data[index(r, c, 0)];
    e = saturate(e + x);
    return true;
}

bool VImage::add(unsigned int r, unsigned int c, unsigned int l, double x)
{
    if (c >= inq_no_cols() || r >= inq_no_rows() || l >= inq_no_layers()) {
        VWarn("VImage::add(r,c,l) - element exceeds size of array\n");
        return false;
    }
    unsigned char& e = data[index(r, c, l)];
    e = saturate(e + x);
    return true;
}

// --- Index arithmetic ----------------------------------------------------------------------------

unsigned int VImage::inq_sub_to_ind(const std::vector<unsigned int>& sub) const
{
    if (sub.size() > 3) {
        VWarn("VImage::inq_sub_to_ind -- images cannot be more than three dimensions\n");
        return 0;
    }
    const unsigned int stride[3] = {1, inq_no_cols(), inq_no_cols() * inq_no_rows()};
    unsigned int i = 0;
    for (size_t k = 0; k < sub.size(); ++k)
        i += sub[k] * stride[k];
    return i;
}

// Undoes inq_sub_to_ind by peeling off the column, then the row: with 10 columns, 4 rows and three
// dimensions, 63 gives 3, rest 6, then 2, rest 1, so {3, 2, 1}.
std::vector<unsigned int> VImage::inq_ind_to_sub(unsigned int i) const
{
    std::vector<unsigned int> sub;
    const unsigned int n = inq_no_dims();
    const unsigned int sizes[3] = {inq_no_cols(), inq_no_rows(), inq_no_layers()};
    for (unsigned int k = 0; k < n && k < 3; ++k) {
        // The last dimension takes the whole rest without a remainder, so an index past the end
        // shows up as a last subscript that is too large. The zero test avoids dividing by an
        // empty size.
        if (k + 1 == n || sizes[k] == 0) {
            sub.push_back(i);
            break;
        }
        sub.push_back(i % sizes[k]);
        i /= sizes[k];
    }
    return sub;
}

// x is the column and y the row: with 10 columns, 47 gives (7, 4). The layer is not taken out, so
// an index from a later layer gives a y at or beyond the row count.
VPoint2D VImage::index_to_point2D(unsigned int i) const
{
    const unsigned int cols = inq_no_cols();
    if (cols == 0)
        return VPoint2D(0, 0, false);
    return VPoint2D(i % cols, i / cols);
}

}  // namespace HLXVisionLib

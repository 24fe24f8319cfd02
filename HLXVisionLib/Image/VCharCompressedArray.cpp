/*
 * Stores a byte mask as a dense crop and two boxes: original_box is the extent of the full image,
 * and roi_box says where the crop lies in it. Positions that the crop does not cover read as 0. A
 * full-image position becomes a crop index by truncating its difference to the ROI's minimum
 * corner. crop_index does this for one element and read_row and write_row for a span of a row, and
 * most of the region operations build on them. Addition and subtraction go to OpenCV when the
 * boxes lie on whole pixels. crop and roi_box describe each other, so methods that change the
 * region compute the new pixels from the old pair first and then replace both.
 */
#include "HLXVisionLib/Image/VCharCompressedArray.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

// Compared with a strict less-than, which a NaN fails too, so one test turns away NaN, infinities
// and values too large for an int.
const double kCoordLimit = 2147483647.0;
// An empty crop keeps at most a colour mask's layers.
const unsigned int kMaxEmptyLayers = 4;

// A box on the pixel grid: upright, with whole, finite corners and size.
struct GridBox {
    // Held as long long so that x0 + w, both below 2^31, cannot overflow when boxes are compared.
    long long x0 = 0, y0 = 0, w = 0, h = 0;
};

// Leaves *g untouched when it returns false. A box from x = 3 with width 2.5 is refused, since its
// right edge would cut through a pixel.
bool grid_box(const VRect& r, GridBox* g)
{
    const double x0 = r.inq_min_x(), y0 = r.inq_min_y();
    // The magnitude is tested as well as the rounding because an infinity equals its own floor and
    // would otherwise count as whole.
    auto whole = [](double v) { return std::fabs(v) < kCoordLimit && std::floor(v) == v; };
    if (r.angle != 0 || !whole(x0) || !whole(y0) || !whole(r.width) || !whole(r.height) || r.width < 0 ||
        r.height < 0)
        return false;
    *g = {static_cast<long long>(x0), static_cast<long long>(y0), static_cast<long long>(r.width),
          static_cast<long long>(r.height)};
    return true;
}

// The crop's layer l as a matrix sharing its memory.
cv::Mat layer_mat(const VImage& image, unsigned int l)
{
    // The matrix is a header over the image's memory: nothing is copied, writes through it change
    // the image, and it must not be used after the image is freed or replaced. No step is passed,
    // so the rows have to follow each other without padding.
    return cv::Mat(static_cast<int>(image.inq_no_rows()), static_cast<int>(image.inq_no_cols()), CV_8UC1,
                   image.inq_data_ptr(0, 0, l));
}

// The part of g's crop under the overlap o of two grid boxes.
cv::Rect local_rect(const GridBox& g, const GridBox& o)
{
    // With g starting at (10, 20) and o at (12, 25) the result starts at (2, 5). o has to lie
    // inside g, or OpenCV rejects the rectangle when a submatrix is taken with it.
    return cv::Rect(static_cast<int>(o.x0 - g.x0), static_cast<int>(o.y0 - g.y0), static_cast<int>(o.w),
                    static_cast<int>(o.h));
}

// The overlap of two grid boxes; false when it is empty.
bool grid_overlap(const GridBox& a, const GridBox& b, GridBox* o)
{
    // The boxes are half-open: one covering columns 0 to 3 has x0 + w = 4, so a neighbour starting
    // at 4 gives x1 = x0 = 4 and counts as no overlap.
    const long long x0 = std::max(a.x0, b.x0), y0 = std::max(a.y0, b.y0);
    const long long x1 = std::min(a.x0 + a.w, b.x0 + b.w), y1 = std::min(a.y0 + a.h, b.y0 + b.h);
    if (x1 <= x0 || y1 <= y0)
        return false;
    *o = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) && std::isfinite(r.center.x) &&
           std::isfinite(r.center.y);
}

// The rectangle's extent, each bound truncated toward zero; false when a
// bound is not a number or lies beyond what an index can hold.
bool int_extent(const VRect& r, long long* x0, long long* x1, long long* y0, long long* y1)
{
    // Truncation moves negative bounds up and positive ones down: -0.5 becomes 0 and 7.9 becomes
    // 7. Callers with a fractional ROI have to allow for the partial row or column this drops. The
    // outputs are written only on success.
    const double a = r.inq_min_x(), b = r.inq_max_x(), c = r.inq_min_y(), d = r.inq_max_y();
    if (!(std::fabs(a) < kCoordLimit && std::fabs(b) < kCoordLimit && std::fabs(c) < kCoordLimit &&
          std::fabs(d) < kCoordLimit))
        return false;
    *x0 = static_cast<long long>(a);
    *x1 = static_cast<long long>(b);
    *y0 = static_cast<long long>(c);
    *y1 = static_cast<long long>(d);
    return true;
}

// Whether every column's difference to the ROI's left edge mx is exact in
// doubles: an edge on a grid of 2^-20 below 2^31, with columns below 2^32,
// leaves the differences 53 bits. Then the local columns of neighbouring
// columns step by one and a row copies as one block; otherwise rounding can
// skip or repeat a local column, and each column is taken by the position
// rule on its own.
bool exact_column_steps(double mx)
{
    // Scaling by a power of two is exact, so the test is too: 10.5 scales to 11010048, a whole
    // number, and passes, while 0.1 scales to about 104857.6 and fails.
    const double scaled = std::ldexp(mx, 20);
    return std::floor(scaled) == scaled;
}

// The position rule for a column: the local column is the truncated
// difference x - mx when it lies above -1 and inside the crop's C columns;
// -1 when it does not.
long long local_column(long long x, double mx, long long C)
{
    // With mx = 10.5 and C = 3, columns 10 and 11 differ by -0.5 and 0.5 and both land on local 0,
    // column 13 lands on local 2, and column 14 is outside.
    const double dc = static_cast<double>(x) - mx;
    if (!(dc > -1.0 && dc < static_cast<double>(C)))
        return -1;
    const long long lc = static_cast<long long>(dc);
    // Matters for C = 0: a difference of -0.5 passes the range test above and truncates to 0, a
    // column that an empty crop does not have.
    return lc < C ? lc : -1;
}

// The size of an image made for a rectangle of w x h (each rounded up), or
// false with a warning when it is not a number or too large.
bool ceil_size(double w, double h, unsigned int layers, unsigned int* rows, unsigned int* cols)
{
    // Written as a negated conjunction so that a NaN size is refused before the casts below, which
    // are undefined for it.
    if (!(w >= 0 && h >= 0 && w < kCoordLimit && h < kCoordLimit)) {
        VWarn("VCharCompressedArray -- the region is too large for a mask\n");
        return false;
    }
    const unsigned long long r = static_cast<unsigned long long>(std::ceil(h));
    const unsigned long long c = static_cast<unsigned long long>(std::ceil(w));
    // Zero layers count as one, so rows times columns stay bounded even for a crop without layers.
    // The limit is inclusive: 65536 x 32768 is 2^31, one too many, and is refused.
    if (r * c * std::max(1u, layers) > 2147483647ULL) {
        VWarn("VCharCompressedArray -- the region is too large for a mask\n");
        return false;
    }
    *rows = static_cast<unsigned int>(r);
    *cols = static_cast<unsigned int>(c);
    return true;
}

// The extent of the nonzero elements of an array over all layers, as the
// image's: from the first to the last nonzero row and column taken as
// coordinates; a 0 x 0 rectangle at the origin when there are none.
VRect array_nonzero_rect(const VArray& a)
{
    const unsigned int rows = a.inq_no_rows(), cols = a.inq_no_cols(), layers = a.inq_no_layers();
    // The minima start past the end and the maxima at 0, so the first nonzero element sets all
    // four. They mean nothing while found is false.
    unsigned int min_r = rows, max_r = 0, min_c = cols, max_c = 0;
    bool found = false;
    const double* p = a.inq_data_ptr();
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r) {
            // Elements lie layer after layer and row after row. The cast to size_t comes first so
            // that the product is not computed in 32 bits.
            const double* row = p + (static_cast<size_t>(l) * rows + r) * cols;
            // A NaN element compares unequal to 0 and therefore counts as nonzero.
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

}  // namespace

// Works on the bounds of both rectangles and returns an upright one: x ranges 0 to 10 and 6 to 14
// give left edge 6 and width 4. Boxes that are apart or share just an edge give a 0 x 0 rectangle
// at the origin, not at their own place, so callers test its area and not its position.
VRect VCharCompressedArray::aligned_intersection(const VRect& a, const VRect& b)
{
    const double x0 = std::max(a.inq_min_x(), b.inq_min_x()), x1 = std::min(a.inq_max_x(), b.inq_max_x());
    const double y0 = std::max(a.inq_min_y(), b.inq_min_y()), y1 = std::min(a.inq_max_y(), b.inq_max_y());
    if (!(x1 > x0 && y1 > y0))
        return VRect(VPoint2D(0, 0), 0, 0, 0);
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), x1 - x0, y1 - y0, 0);
    return r;
}

// A box without area does not take part. Without this rule the 0 x 0 ROI of an empty mask, which
// sits at the origin, would stretch every union to the origin. If both are empty, the result is
// b's box.
VRect VCharCompressedArray::aligned_union(const VRect& a, const VRect& b)
{
    if (a.width * a.height == 0)
        return b.inq_external_aligned_rect();
    if (b.width * b.height == 0)
        return a.inq_external_aligned_rect();
    const double x0 = std::min(a.inq_min_x(), b.inq_min_x()), x1 = std::max(a.inq_max_x(), b.inq_max_x());
    const double y0 = std::min(a.inq_min_y(), b.inq_min_y()), y1 = std::max(a.inq_max_y(), b.inq_max_y());
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), x1 - x0, y1 - y0, 0);
    return r;
}

VCharCompressedArray::VCharCompressedArray() : original_box(0, 0), roi_box(0, 0) {}

// Starts without pixels but with a known full size, so update_bbox_union can later grow the ROI
// anywhere inside the original box.
VCharCompressedArray::VCharCompressedArray(const VRect& original) : original_box(original), roi_box(0, 0) {}

VCharCompressedArray::VCharCompressedArray(const VImage& image) : original_box(0, 0), roi_box(0, 0)
{
    const VRect whole(image);
    VRect roi(0, 0);
    // The nonzero rectangle runs between the first and last nonzero coordinates, so it is widened
    // and snapped to whole pixels before the cut. The widening may step over the image border,
    // hence the intersection with the whole image. An all-zero image keeps the 0 x 0 ROI.
    if (image.inq_no_non_zeros() > 0)
        roi = aligned_intersection(image.inq_nonzero_rect().inq_dilate(1).inq_align_to_pixel_grid(), whole);
    set(image, roi);
}

VCharCompressedArray::VCharCompressedArray(const VArray& array) : original_box(0, 0), roi_box(0, 0)
{
    set(array, array_nonzero_rect(array));
}

VCharCompressedArray::VCharCompressedArray(const VImage& image, const VRect& roi) : original_box(0, 0), roi_box(0, 0)
{
    set(image, roi);
}

VCharCompressedArray::VCharCompressedArray(const VArray& array, const VRect& roi) : original_box(0, 0), roi_box(0, 0)
{
    set(array, roi);
}

// Adopts pixels that have already been cut: roi says where they belong in the original and nothing
// is cut again.
VCharCompressedArray::VCharCompressedArray(const VImage& cropped, const VRect& roi, const VRect& original)
    : original_box(original), roi_box(roi), crop(cropped)
{
    check_adopted_boxes();
}

VCharCompressedArray::VCharCompressedArray(VImage&& cropped, const VRect& roi, const VRect& original)
    : original_box(original), roi_box(roi), crop(std::move(cropped))
{
    check_adopted_boxes();
}

// Reports boxes that do not fit together but lets the object stand as given. Element access stays
// within the pixels even then, because crop_index takes its upper limits from the crop's own rows
// and columns and not from roi_box.
void VCharCompressedArray::check_adopted_boxes() const
{
    if (!roi_box.inq_is_inside(original_box))
        VWarn("VCharCompressedArray::VCharCompressedArray: roi bounding box not included by original box\n");
    if (roi_box.angle != 0 || original_box.angle != 0)
        VWarn("VCharCompressedArray::VCharCompressedArray: bounding box has a non-zero angle\n");
    if (roi_box.width != crop.inq_no_cols() || roi_box.height != crop.inq_no_rows())
        VWarn("VCharCompressedArray::VCharCompressedArray: bounding box dimensions from cropped_data dimensions\n");
}

// The ROI is stored as passed, fractions included; a rotated one draws a warning and is still
// used. The original box is taken from the whole image, so the previous one is lost.
void VCharCompressedArray::set(const VImage& image, const VRect& roi)
{
    original_box = VRect(image);
    if (roi.angle != 0)
        VWarn("VCharCompressedArray::VCharCompressedArray: bounding box of compressed array has a non-zero angle\n");
    roi_box = roi;
    crop = image.inq_cut_out_rect(roi);
}

void VCharCompressedArray::set(const VArray& array, const VRect& roi)
{
    original_box = VRect(array);
    if (roi.angle != 0)
        VWarn("VCharCompressedArray::VCharCompressedArray: bounding box of compressed array has a non-zero angle\n");
    roi_box = roi;
    // The whole array is turned into an image before the cut, so the cost follows the array's size
    // and not the ROI's.
    crop = VImage(array).inq_cut_out_rect(roi);
}

// Gives the offset into the crop's data, or -1 when the crop has no such element. With the ROI's
// corner at x = 10.5, y = 4, row 4 and column 12 give differences 0 and 1.5, so local row 0 and
// column 1. read_row and write_row follow the same rule and have to change with it.
long long VCharCompressedArray::crop_index(double r, double c, unsigned int l) const
{
    const double dr = r - roi_box.inq_min_y(), dc = c - roi_box.inq_min_x();
    // Differences strictly above -1 are let through because they truncate to 0. A NaN difference
    // fails the comparison and is refused here.
    if (!(dr > -1.0 && dc > -1.0) || l >= crop.inq_no_layers())
        return -1;
    // The local row and column are the truncated differences: a difference
    // just above -1 is local 0, which a crop without rows or columns lacks.
    const double rows = crop.inq_no_rows(), cols = crop.inq_no_cols();
    if (!(dr < rows && dc < cols))
        return -1;
    const long long lr = static_cast<long long>(dr), lc = static_cast<long long>(dc);
    if (lr >= static_cast<long long>(crop.inq_no_rows()) || lc >= static_cast<long long>(crop.inq_no_cols()))
        return -1;
    // The first factor is a long long, which carries the whole index into 64 bits.
    return (static_cast<long long>(l) * crop.inq_no_rows() + lr) * crop.inq_no_cols() + lc;
}

unsigned char VCharCompressedArray::inq(unsigned int r, unsigned int c, unsigned int l) const
{
    const long long i = crop_index(r, c, l);
    return i < 0 ? 0 : crop.inq_data_ptr()[i];
}

// Unlike inq, this makes no range check: the position must lie inside the crop and l must be an
// existing layer. The pointer is valid until the crop is replaced, as update_bbox_union, compress
// and add may do.
unsigned char* VCharCompressedArray::inq_data_ptr(unsigned int r, unsigned int c, unsigned int l)
{
    const long long lr = static_cast<long long>(r - roi_box.inq_min_y());
    const long long lc = static_cast<long long>(c - roi_box.inq_min_x());
    return crop.inq_data_ptr() + (static_cast<long long>(l) * crop.inq_no_rows() + lr) * crop.inq_no_cols() + lc;
}

const unsigned char* VCharCompressedArray::inq_data_ptr(unsigned int r, unsigned int c, unsigned int l) const
{
    // Casting away const is harmless here because the other overload just computes an address and
    // changes no member.
    return const_cast<VCharCompressedArray*>(this)->inq_data_ptr(r, c, l);
}

VPoint2D VCharCompressedArray::inq_offset() const
{
    return VPoint2D(roi_box.inq_min_x(), roi_box.inq_min_y());
}

// The area of the full image, not of the crop, with layers left out. A NaN or negative area gives
// 0, and a large one stops at the top of unsigned int instead of overflowing the cast.
unsigned int VCharCompressedArray::inq_size() const
{
    const double a = original_box.width * original_box.height;
    if (!(a > 0))
        return 0;
    return a >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(a);
}

// Compares counts and not shapes: a 2 x 6 array matches a 3 x 4 mask.
bool VCharCompressedArray::inq_same_size(const VArray& a) const
{
    return inq_size() == a.inq_no_elements();
}

// Fills out with columns xa to xb - 1 of row y in full-image coordinates, so out needs room for xb
// - xa bytes. Callers may ask for spans that lie partly or wholly outside the crop.
void VCharCompressedArray::read_row(long long y, long long xa, long long xb, unsigned int l, unsigned char* out) const
{
    if (xb <= xa)
        return;
    // Clearing first lets the early returns below leave a correct row of zeros, and the copies
    // need to touch only the covered part.
    std::memset(out, 0, static_cast<size_t>(xb - xa));
    const double mx = roi_box.inq_min_x(), my = roi_box.inq_min_y();
    const long long R = crop.inq_no_rows(), C = crop.inq_no_cols();
    const double dr = static_cast<double>(y) - my;
    // The row follows the rule of crop_index. The test on mx keeps the cast of its ceiling below
    // within range, and C == 0 has to leave because row[0] is read further down.
    if (!(dr > -1.0 && dr < static_cast<double>(R)) || static_cast<long long>(dr) >= R || l >= crop.inq_no_layers() ||
        C == 0 || !(std::fabs(mx) < kCoordLimit))
        return;
    const unsigned char* row = crop.inq_data_ptr(static_cast<unsigned int>(static_cast<long long>(dr)), 0, l);
    if (!exact_column_steps(mx)) {
        for (long long x = xa; x < xb; ++x) {
            const long long lc = local_column(x, mx, C);
            if (lc >= 0)
                out[x - xa] = row[lc];
        }
        return;
    }
    // The first column whose difference can exceed -1. For mx = 10.5 this is 10, with difference
    // -0.5. For mx = 10 it is 9, whose difference is exactly -1, and the loop moves on to 10.
    long long x = std::max(xa, static_cast<long long>(std::ceil(mx)) - 1);
    while (x < xb && static_cast<double>(x) - mx <= -1.0)
        ++x;
    // A column left of a fractional edge truncates to local 0, and so does the next one. The
    // repeat would break the one-to-one step of the block copy, so this column is handled alone.
    if (x < xb && static_cast<double>(x) - mx < 0.0) {
        out[x - xa] = row[0];
        ++x;
    }
    if (x >= xb)
        return;
    const long long lc = static_cast<long long>(static_cast<double>(x) - mx);
    // Reached when the span starts to the right of the crop.
    if (lc >= C)
        return;
    // With mx = 10.5, C = 3 and the span 0 to 20, column 10 has been served, x is 11 and lc is 0,
    // so n = min(9, 3) and columns 11 to 13 receive the three local ones.
    const long long n = std::min(xb - x, C - lc);
    std::memcpy(out + (x - xa), row + lc, static_cast<size_t>(n));
}

// The counterpart of read_row with the same mapping; input for positions outside the crop is
// dropped. The two have to map columns alike, since operator-= reads a span with one and writes it
// back with the other.
void VCharCompressedArray::write_row(long long y, long long xa, long long xb, unsigned int l, const unsigned char* in)
{
    if (xb <= xa)
        return;
    const double mx = roi_box.inq_min_x(), my = roi_box.inq_min_y();
    const long long R = crop.inq_no_rows(), C = crop.inq_no_cols();
    const double dr = static_cast<double>(y) - my;
    if (!(dr > -1.0 && dr < static_cast<double>(R)) || static_cast<long long>(dr) >= R || l >= crop.inq_no_layers() ||
        C == 0 || !(std::fabs(mx) < kCoordLimit))
        return;
    unsigned char* row = crop.inq_data_ptr(static_cast<unsigned int>(static_cast<long long>(dr)), 0, l);
    if (!exact_column_steps(mx)) {
        // Where two columns share a local one, the later one's value stays,
        // as writing position by position leaves it.
        for (long long x = xa; x < xb; ++x) {
            const long long lc = local_column(x, mx, C);
            if (lc >= 0)
                row[lc] = in[x - xa];
        }
        return;
    }
    long long x = std::max(xa, static_cast<long long>(std::ceil(mx)) - 1);
    while (x < xb && static_cast<double>(x) - mx <= -1.0)
        ++x;
    // The column left of a fractional edge shares local 0 with the next. It is written first so
    // that the block copy then overwrites it, which leaves the later column's value as in the
    // column-by-column path.
    if (x < xb && static_cast<double>(x) - mx < 0.0) {
        row[0] = in[x - xa];
        ++x;
    }
    if (x >= xb)
        return;
    const long long lc = static_cast<long long>(static_cast<double>(x) - mx);
    if (lc >= C)
        return;
    const long long n = std::min(xb - x, C - lc);
    std::memcpy(row + lc, in + (x - xa), static_cast<size_t>(n));
}

// Builds the full-size image by reading the ROI's rows through read_row across the full width. An
// original box without width gives a default image, as does one too large for ceil_size.
VImage VCharCompressedArray::reconstruct_image() const
{
    if (!(original_box.width > 0))
        return VImage();
    unsigned int rows = 0, cols = 0;
    // The size is floored beforehand, so a fractional original box loses its partial row and
    // column: a width of 10.7 gives 10 columns.
    if (!ceil_size(std::floor(original_box.width), std::floor(original_box.height), crop.inq_no_layers(), &rows,
                   &cols))
        return VImage();
    const unsigned int layers = crop.inq_no_layers();
    VImage out(rows, cols, layers);
    long long x0, x1, y0, y1;
    if (roi_box.width > 0 && layers > 0 && cols > 0 && int_extent(roi_box, &x0, &x1, &y0, &y1)) {
        // One row is added on both sides because int_extent truncates. Three rows from y = 4.5 end
        // at 7.5, which truncates to 7, yet row 7 still maps to local row 2. Rows that map to
        // nothing merely read as zeros.
        const long long ya = std::max(0LL, y0 - 1), yb = std::min<long long>(rows, y1 + 1);
        for (unsigned int l = 0; l < layers; ++l)
            for (long long y = ya; y < yb; ++y)
                read_row(y, 0, cols, l, out.inq_data_ptr(static_cast<unsigned int>(y), 0, l));
    }
    return out;
}

VArray VCharCompressedArray::reconstruct_array() const
{
    if (!(original_box.width > 0))
        return VArray();
    unsigned int rows = 0, cols = 0;
    // An array gets at least one layer, so a crop without layers still yields an array of the full
    // size; the loop below then has nothing to copy.
    const unsigned int layers = std::max(1u, crop.inq_no_layers());
    if (!ceil_size(std::floor(original_box.width), std::floor(original_box.height), layers, &rows, &cols))
        return VArray();
    // Eight bytes an element: at most 2^28 elements.
    if (static_cast<unsigned long long>(rows) * cols * layers > 268435455ULL) {
        VWarn("VCharCompressedArray::reconstruct_array -- the map is too large for an array\n");
        return VArray();
    }
    VArray out(rows, cols, layers);
    long long x0, x1, y0, y1;
    if (roi_box.width > 0 && crop.inq_no_layers() > 0 && cols > 0 && int_extent(roi_box, &x0, &x1, &y0, &y1)) {
        // read_row delivers bytes and the array holds doubles, so a row goes through this buffer
        // and is widened element by element.
        std::vector<unsigned char> buf(cols);
        const long long ya = std::max(0LL, y0 - 1), yb = std::min<long long>(rows, y1 + 1);
        for (unsigned int l = 0; l < crop.inq_no_layers(); ++l)
            for (long long y = ya; y < yb; ++y) {
                read_row(y, 0, cols, l, buf.data());
                double* dst = out.inq_data_ptr(static_cast<unsigned int>(y), 0, l);
                for (unsigned int c = 0; c < cols; ++c)
                    dst[c] = buf[c];
            }
    }
    return out;
}

// Cuts layer 0 to a one-layer result that keeps this mask's original box and takes rect, with its
// fractions, as the ROI. Where rect reaches beyond the crop, no pixels are copied. If rect is not
// finite or too large, the result carries an empty image.
VCharCompressedArray VCharCompressedArray::inq_cut_out_rect(VRect rect) const
{
    VImage image;
    long long x0, x1, y0, y1;
    unsigned int rows = 0, cols = 0;
    if (int_extent(rect, &x0, &x1, &y0, &y1) &&
        ceil_size(std::floor(rect.width), std::floor(rect.height), 1, &rows, &cols)) {
        image = VImage(rows, cols, 1);
        long long rx0, rx1, ry0, ry1;
        if (rows > 0 && cols > 0 && int_extent(roi_box, &rx0, &rx1, &ry0, &ry1)) {
            const long long ya = std::max(y0, ry0), yb = std::min(y1, ry1);
            const long long xa = std::max(x0, rx0), xb = std::min(x1, rx1);
            for (long long y = ya; y < yb; ++y) {
                // The truncated extent can be longer than the floored size: y from 0.6 to 3.4
                // spans rows 0 to 2, while the height 2.8 gives two rows. The surplus row would
                // land past the end of the image.
                if (y - y0 < 0 || y - y0 >= rows || xa >= xb)
                    continue;
                // Only the columns of the image, which starts at x0.
                const long long ca = std::max(xa, x0), cb = std::min(xb, x0 + static_cast<long long>(cols));
                if (ca < cb && ca >= 0 && y >= 0)
                    read_row(y, ca, cb, 0,
                             image.inq_data_ptr(static_cast<unsigned int>(y - y0), static_cast<unsigned int>(ca - x0)));
            }
        }
    }
    return VCharCompressedArray(image, rect, original_box);
}

// Compares the storage and not just the set pixels: two masks that differ by a margin of zeros in
// their crops are unequal.
bool VCharCompressedArray::operator==(const VCharCompressedArray& other) const
{
    return roi_box == other.roi_box && original_box == other.original_box && crop == other.crop;
}

void VCharCompressedArray::set(unsigned int r, unsigned int c, unsigned char v, bool warn)
{
    set(r, c, 0, v, warn);
}

// Writes inside the present crop and does not grow it; a position outside is dropped, with a
// warning if asked for. To set pixels beyond the ROI, call update_bbox_union first.
void VCharCompressedArray::set(unsigned int r, unsigned int c, unsigned int l, unsigned char v, bool warn)
{
    const long long i = crop_index(r, c, l);
    if (i < 0) {
        if (warn)
            VWarn("VCharCompressedArray::set: Point outside of image\n");
        return;
    }
    crop.inq_data_ptr()[i] = v;
}

// Overwrites layer 0 in the overlap of the two ROIs with the other mask's values. Zeros are copied
// too, so this replaces pixels and does not merge them. The boxes stay as they are.
void VCharCompressedArray::set_sub_image(const VCharCompressedArray& other)
{
    long long ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
    if (!int_extent(roi_box, &ax0, &ax1, &ay0, &ay1) || !int_extent(other.roi_box, &bx0, &bx1, &by0, &by1))
        return;
    const double y_lo = std::max(roi_box.inq_min_y(), other.roi_box.inq_min_y());
    const double x_lo = std::max(roi_box.inq_min_x(), other.roi_box.inq_min_x());
    const long long ya = static_cast<long long>(y_lo), yb = std::min(ay1, by1);
    const long long xa = static_cast<long long>(x_lo), xb = std::min(ax1, bx1);
    // Rows and columns below 0 are skipped because inq takes unsigned positions.
    for (long long y = std::max(0LL, ya); y < yb; ++y)
        for (long long x = std::max(0LL, xa); x < xb; ++x) {
            const long long i = crop_index(static_cast<double>(y), static_cast<double>(x), 0);
            if (i < 0) {
                VWarn("VCharCompressedArray::set: Point outside of image\n");
                continue;
            }
            crop.inq_data_ptr()[i] = other.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0);
        }
}

// Grows the ROI to take in rect, snapped to whole pixels and clipped to the original box, and
// moves the existing pixels to their place in the larger crop. The mask is unchanged if the new
// size is refused.
void VCharCompressedArray::update_bbox_union(const VRect& rect)
{
    const VRect a = rect.inq_align_to_pixel_grid();
    const VRect u = aligned_union(roi_box, a);
    const VRect n = aligned_intersection(u, original_box);
    // When the ROI lies inside the original box, the new box contains it, so equal areas mean
    // equal boxes and there is nothing to grow.
    if (n.width * n.height == roi_box.width * roi_box.height)
        return;
    // A mask that had no pixels may have no layers either; with at least one, the grown region can
    // be written to.
    const unsigned int layers = std::max(1u, crop.inq_no_layers());
    unsigned int rows = 0, cols = 0;
    long long x0, x1, y0, y1;
    if (!ceil_size(n.width, n.height, layers, &rows, &cols) || !int_extent(n, &x0, &x1, &y0, &y1))
        return;
    VImage grown(rows, cols, layers);
    // A row of the new image holds cols bytes, so the span handed to read_row is capped at that.
    const long long xb = std::min(x1, x0 + static_cast<long long>(cols));
    for (unsigned int l = 0; l < layers; ++l)
        for (long long y = y0; y < y1 && y - y0 < rows; ++y)
            read_row(y, x0, xb, l, grown.inq_data_ptr(static_cast<unsigned int>(y - y0), 0, l));
    // Replaced after the loop because read_row maps through the old crop and the old ROI together;
    // changing either sooner would shift the pixels.
    crop = grown;
    roi_box = n;
}

// Shrinks the crop to the nonzero pixels without changing what the mask reads there. The original
// box stays.
void VCharCompressedArray::compress()
{
    if (crop.inq_no_non_zeros() == 0) {
        VRect r;
        // An all-zero mask keeps its corner but loses its size and its layers.
        r.set_by_top_left(roi_box.inq_corner1(), 0, 0, 0);
        roi_box = r;
        crop = VImage();
        return;
    }
    const VRect z = crop.inq_nonzero_rect();
    const unsigned int c0 = static_cast<unsigned int>(z.inq_min_x()), c1 = static_cast<unsigned int>(z.inq_max_x());
    const unsigned int r0 = static_cast<unsigned int>(z.inq_min_y()), r1 = static_cast<unsigned int>(z.inq_max_y());
    VRect r;
    // The nonzero rectangle is measured inside the crop, so the ROI's corner is added. It runs
    // from first to last coordinate, hence the + 1: nonzero columns 3 to 7 have width 4 but cover
    // 5 columns, and with the ROI at x = 10 the new box starts at 13.
    r.set_by_top_left(roi_box.inq_corner1() + z.inq_corner1(), z.width + 1, z.height + 1, 0);
    VImage cut = crop.inq_sub_image(r0, r1, c0, c1);
    // The cut is a new image, so the colour type is carried over by hand before the old crop is
    // replaced.
    cut.set_color_type(crop.inq_color_type());
    roi_box = r;
    crop = cut;
}

// Adds the other mask pixel by pixel, stopping at 255. With grow_original the original box becomes
// the union of both; without it the result is clipped to this mask's original box. If the result's
// size is refused, this mask stays as it was.
void VCharCompressedArray::add(const VCharCompressedArray& other, bool grow_original)
{
    VRect r = aligned_union(roi_box, other.roi_box);
    VRect new_original = original_box;
    if (grow_original)
        new_original = aligned_union(original_box, other.original_box);
    else
        r = aligned_intersection(r, original_box);
    // A mask without layers adds nothing and passes without a warning. With two different positive
    // counts the result takes the larger one, and layers that one side lacks count as zero.
    const unsigned int la = crop.inq_no_layers(), lb = other.crop.inq_no_layers();
    if (la != lb && la > 0 && lb > 0)
        VWarn("VCharCompressedArray::operator+= -- number of layers both positive yet do not match\n");
    const unsigned int layers = std::max(la, lb);
    unsigned int rows = 0, cols = 0;
    long long x0, x1, y0, y1;
    if (!ceil_size(r.width, r.height, layers, &rows, &cols) || !int_extent(r, &x0, &x1, &y0, &y1))
        return;
    // The fast path replaces crop and roi_box but not the original box, so that is set here.
    if (add_on_grid(other, r, rows, cols, layers)) {
        original_box = new_original;
        return;
    }
    // The general path for fractional or mismatched boxes: both masks are read in full-image
    // coordinates, which lets read_row settle the different offsets.
    VImage sum(rows, cols, layers);
    const long long xb = std::min(x1, x0 + static_cast<long long>(cols));
    if (xb > x0) {
        std::vector<unsigned char> a(static_cast<size_t>(xb - x0)), b(static_cast<size_t>(xb - x0));
        for (unsigned int l = 0; l < layers; ++l)
            for (long long y = y0; y < y1 && y - y0 < rows; ++y) {
                read_row(y, x0, xb, l, a.data());
                other.read_row(y, x0, xb, l, b.data());
                unsigned char* dst = sum.inq_data_ptr(static_cast<unsigned int>(y - y0), 0, l);
                const long long n = xb - x0;
                for (long long i = 0; i < n; ++i) {
                    // Summed in unsigned int so that 200 + 100 gives 300 and is cut to 255, where
                    // a byte would wrap to 44.
                    const unsigned int s = static_cast<unsigned int>(a[i]) + b[i];
                    dst[i] = static_cast<unsigned char>(s > 255 ? 255 : s);
                }
            }
    }
    // Both masks have been read by now, so adding a mask to itself works as well.
    crop = std::move(sum);
    roi_box = r;
    original_box = new_original;
}

// Returns false, with nothing changed, when the boxes or crop sizes do not allow plain offsets;
// add then takes its general path. The caller has to pass r with its rounded-up size and the
// larger of the two layer counts.
bool VCharCompressedArray::add_on_grid(const VCharCompressedArray& other, const VRect& r, unsigned int rows,
                                       unsigned int cols, unsigned int layers)
{
    // Boxes on the pixel grid, each crop the size of its box: every position
    // of r maps to the crops by plain offsets, and whole rectangles can be
    // added with OpenCV's saturating sum.
    GridBox gr, ga, gb;
    if (!grid_box(r, &gr) || !grid_box(roi_box, &ga) || !grid_box(other.roi_box, &gb) ||
        gr.w != static_cast<long long>(cols) || gr.h != static_cast<long long>(rows) ||
        crop.inq_no_cols() != static_cast<unsigned long long>(ga.w) ||
        crop.inq_no_rows() != static_cast<unsigned long long>(ga.h) ||
        other.crop.inq_no_cols() != static_cast<unsigned long long>(gb.w) ||
        other.crop.inq_no_rows() != static_cast<unsigned long long>(gb.h))
        return false;
    const unsigned int la = crop.inq_no_layers(), lb = other.crop.inq_no_layers();
    GridBox oa, ob;
    // The layer test comes first, so oa and ob are filled in only when their flag is true and must
    // not be used otherwise.
    const bool has_a = la > 0 && grid_overlap(ga, gr, &oa), has_b = lb > 0 && grid_overlap(gb, gr, &ob);
    // The layer count has to agree too, as a crop with fewer layers than the result has no room
    // for the others. Since layers is the larger count, lb cannot exceed la inside this branch.
    if (gr.x0 == ga.x0 && gr.y0 == ga.y0 && gr.w == ga.w && gr.h == ga.h && la == layers) {
        // The sum covers this crop exactly: add the other mask in place.
        if (has_b)
            for (unsigned int l = 0; l < lb; ++l) {
                cv::Mat dst = layer_mat(crop, l)(local_rect(gr, ob));
                // The destination already has the right size and type, so OpenCV writes into the
                // crop's memory and does not allocate a new matrix.
                cv::add(dst, layer_mat(other.crop, l)(local_rect(gb, ob)), dst);
            }
        crop.set_color_type(layers == 1 ? VImage::COLOR_GRAY : layers == 3 ? VImage::COLOR_RGB : VImage::COLOR_NOT_SET);
        roi_box = r;
        return true;
    }
    VImage sum(rows, cols, layers);
    if (rows > 0 && cols > 0)
        for (unsigned int l = 0; l < layers; ++l) {
            cv::Mat out = layer_mat(sum, l);
            // This crop is copied first and the other one added on top of it. Positions covered by
            // the other mask alone are added to the new image's own content, which therefore has
            // to start at zero.
            if (has_a && l < la)
                layer_mat(crop, l)(local_rect(ga, oa)).copyTo(out(local_rect(gr, oa)));
            if (has_b && l < lb) {
                cv::Mat dst = out(local_rect(gr, ob));
                cv::add(dst, layer_mat(other.crop, l)(local_rect(gb, ob)), dst);
            }
        }
    crop = std::move(sum);
    roi_box = r;
    return true;
}

VCharCompressedArray& VCharCompressedArray::operator+=(const VCharCompressedArray& other)
{
    add(other, true);
    return *this;
}

// Subtracts where the two ROIs overlap, stopping at 0, and leaves both boxes as they are. Outside
// the overlap the other mask reads as 0, so there is nothing to take away, and the crop is not
// shrunk when pixels become zero.
VCharCompressedArray& VCharCompressedArray::operator-=(const VCharCompressedArray& other)
{
    const VRect i = aligned_intersection(roi_box, other.roi_box);
    long long x0, x1, y0, y1;
    if (i.width * i.height == 0 || !int_extent(i, &x0, &x1, &y0, &y1) || x1 <= x0)
        return *this;
    // Layers that the other mask lacks keep their values.
    const unsigned int layers = std::min(crop.inq_no_layers(), other.crop.inq_no_layers());
    GridBox gi, ga, gb;
    if (grid_box(i, &gi) && grid_box(roi_box, &ga) && grid_box(other.roi_box, &gb) &&
        crop.inq_no_cols() == static_cast<unsigned long long>(ga.w) &&
        crop.inq_no_rows() == static_cast<unsigned long long>(ga.h) &&
        other.crop.inq_no_cols() == static_cast<unsigned long long>(gb.w) &&
        other.crop.inq_no_rows() == static_cast<unsigned long long>(gb.h)) {
        // On the pixel grid the overlap is one rectangle of each crop:
        // OpenCV's saturating difference, in place.
        for (unsigned int l = 0; l < layers; ++l) {
            cv::Mat dst = layer_mat(crop, l)(local_rect(ga, gi));
            cv::subtract(dst, layer_mat(other.crop, l)(local_rect(gb, gi)), dst);
        }
        return *this;
    }
    std::vector<unsigned char> a(static_cast<size_t>(x1 - x0)), b(static_cast<size_t>(x1 - x0));
    for (unsigned int l = 0; l < layers; ++l)
        for (long long y = y0; y < y1; ++y) {
            read_row(y, x0, x1, l, a.data());
            other.read_row(y, x0, x1, l, b.data());
            const long long n = x1 - x0;
            // Compared before subtracting because the bytes are unsigned: 50 - 80 becomes 0 and
            // does not wrap to 226.
            for (long long k = 0; k < n; ++k)
                a[k] = static_cast<unsigned char>(a[k] > b[k] ? a[k] - b[k] : 0);
            write_row(y, x0, x1, l, a.data());
        }
    return *this;
}

void VCharCompressedArray::zeros()
{
    // The crop keeps its rows and columns, so it still fits roi_box, but comes out with a single
    // layer whatever it had before.
    crop.zeros(crop.inq_no_rows(), crop.inq_no_cols(), 1);
}

// Checks that two boxes and an image just read belong together, before read and read_from_stream
// put them into the members. The original box may be rotated; the ROI may not.
bool VCharCompressedArray::records_sound(const VRect& original, const VRect& roi, const VImage& image) const
{
    if (!finite_rect(original) || !finite_rect(roi)) {
        VWarn("VCharCompressedArray::read -- a bounding box is not finite\n");
        return false;
    }
    if (roi.angle != 0) {
        VWarn("VCharCompressedArray::read -- the roi bounding box has a non-zero angle\n");
        return false;
    }
    // Sizes must agree exactly, so a fractional ROI size is refused as well. This keeps the
    // mapping from box to crop valid for the loaded mask.
    if (roi.width != image.inq_no_cols() || roi.height != image.inq_no_rows()) {
        VWarn("VCharCompressedArray::read -- the roi bounding box differs from the stored pixels\n");
        return false;
    }
    // The sizes agree by now, so this catches an image that has rows or columns but no elements,
    // such as 4 x 5 with 0 layers.
    if (image.inq_no_elements() == 0 && (roi.width != 0 || roi.height != 0)) {
        VWarn("VCharCompressedArray::read -- the roi bounding box holds no stored pixels\n");
        return false;
    }
    // The layers of stored pixels take their bytes; an empty crop's cost
    // none, and every pass over the mask runs over them.
    if (image.inq_no_elements() == 0 && image.inq_no_layers() > kMaxEmptyLayers) {
        VWarn("VCharCompressedArray::read -- an empty crop of %u layers\n", image.inq_no_layers());
        return false;
    }
    return true;
}

// The order original box, ROI, crop is the format that read expects. Writing stops at the first
// part that fails, which can leave the earlier parts in the file.
bool VCharCompressedArray::write(VFile* file) const
{
    return original_box.write(file) && roi_box.write(file) && crop.write(file);
}

// Reads into locals and assigns them after the checks, so the members are not mixed from old and
// new parts. On failure the mask becomes empty and its previous content is lost.
bool VCharCompressedArray::read(VFile* file)
{
    VRect original, roi;
    VImage image;
    const bool ok = original.read(file) && roi.read(file) && image.read(file) && records_sound(original, roi, image);
    if (!ok) {
        *this = VCharCompressedArray();
        return false;
    }
    original_box = original;
    roi_box = roi;
    crop = image;
    return true;
}

// Same order of parts as write. No result is returned, so a caller has to look at the stream
// itself for errors.
void VCharCompressedArray::write_to_stream(ZWStream& stream) const
{
    original_box.write_to_stream(stream);
    roi_box.write_to_stream(stream);
    crop.write_to_stream(stream);
}

bool VCharCompressedArray::read_from_stream(ZRStream& stream)
{
    VRect original, roi;
    VImage image;
    original.read_from_stream(stream);
    // The stream's state is asked after each box because the calls that read the boxes are not
    // checked by a result. Once a part fails, the later ones are not read.
    bool ok = stream.is_good();
    if (ok) {
        roi.read_from_stream(stream);
        ok = stream.is_good();
    }
    ok = ok && image.read_from_stream(stream) && records_sound(original, roi, image);
    if (!ok) {
        *this = VCharCompressedArray();
        return false;
    }
    original_box = original;
    roi_box = roi;
    crop = image;
    return true;
}

}  // namespace HLXVisionLib

/*
 * Keeps a large map of real values as two rectangles and one small crop. Values enter through set,
 * which cuts them out of a full array, or through the constructor that adopts a ready crop, or
 * through read. Afterwards single-value access and reconstruction both go through crop_index,
 * which turns a full-map position into an index into the crop and gives -1 outside it. The region
 * never grows once set, so a write outside it is dropped with a warning.
 */
#include "HLXVisionLib/Image/VCompressedArray.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Coordinates are held below this limit before they are cast, because converting a double that the
// integer type cannot hold is undefined in C++.
const double kCoordLimit = 2147483647.0;

// Boxes read from a file can hold NaN or infinity. The size comparison in read covers only the
// ROI's width and height, so the centres, the angles and the whole original box depend on this
// check.
bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) && std::isfinite(r.center.x) &&
           std::isfinite(r.center.y);
}

}  // namespace

VCompressedArray::VCompressedArray() : original_box(0, 0), roi_box(0, 0) {}

VCompressedArray::VCompressedArray(const VArray& array, const VRect& roi) : original_box(0, 0), roi_box(0, 0)
{
    set(array, roi);
}

// Both checks only warn. The boxes and the crop are stored as given, so the caller answers for the
// crop having the ROI's size.
VCompressedArray::VCompressedArray(const VArray& cropped, const VRect& roi, const VRect& original)
    : original_box(original), roi_box(roi), crop(cropped)
{
    if (!roi.inq_is_inside(original))
        VWarn("VCompressedArray::VCompressedArray: roi bounding box not included by original box\n");
    if (roi.angle != 0 || original.angle != 0)
        VWarn("VCompressedArray::VCompressedArray: bounding box has a non-zero angle\n");
}

void VCompressedArray::set(const VArray& array, const VRect& roi)
{
    original_box = VRect(array);
    if (roi.angle != 0)
        VWarn("VCompressedArray::VCompressedArray: bounding box of compressed array has a non-zero angle\n");
    roi_box = roi;
    crop = VArray();
    const double a = roi.inq_min_x(), b = roi.inq_max_x(), c = roi.inq_min_y(), d = roi.inq_max_y();
    // Written as a negated "all below" so that a NaN bound, for which every comparison is false,
    // also takes this branch. The boxes are already stored by then and the crop stays empty.
    if (!(std::fabs(a) < kCoordLimit && std::fabs(b) < kCoordLimit && std::fabs(c) < kCoordLimit &&
          std::fabs(d) < kCoordLimit)) {
        VWarn("VCompressedArray::set -- the region lies outside any array\n");
        return;
    }
    // Bounds are truncated toward zero and the maxima are exclusive: x from 2 to 6 gives columns
    // 2, 3, 4 and 5.
    const long long x0 = static_cast<long long>(a), x1 = static_cast<long long>(b);
    const long long y0 = static_cast<long long>(c), y1 = static_cast<long long>(d);
    const unsigned int layers = array.inq_no_layers();
    if (x1 <= x0 || y1 <= y0 || layers == 0)
        return;
    if (static_cast<unsigned long long>(x1 - x0) * static_cast<unsigned long long>(y1 - y0) * layers > 268435455ULL) {
        VWarn("VCompressedArray::set -- the region is too large\n");
        return;
    }
    crop = VArray(static_cast<unsigned int>(y1 - y0), static_cast<unsigned int>(x1 - x0), layers);
    // The loops visit only the overlap of region and array. With y0 = -2 the first row copied is r
    // = 0, which lands in crop row 2; crop rows 0 and 1 keep their initial value.
    const long long R = array.inq_no_rows(), C = array.inq_no_cols();
    for (unsigned int l = 0; l < layers; ++l)
        for (long long r = std::max(0LL, y0); r < std::min(R, y1); ++r)
            for (long long col = std::max(0LL, x0); col < std::min(C, x1); ++col)
                *crop.inq_data_ptr(static_cast<unsigned int>(r - y0), static_cast<unsigned int>(col - x0), l) =
                    *array.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(col), l);
}

long long VCompressedArray::crop_index(double r, double c, unsigned int l) const
{
    // The differences are truncated toward zero, so anything above -1 still counts as row or
    // column 0: with an ROI min y of 10.5, r = 10 gives -0.5 and row 0. The negated comparisons
    // also send NaN to -1.
    const double dr = r - roi_box.inq_min_y(), dc = c - roi_box.inq_min_x();
    if (!(dr > -1.0 && dc > -1.0) || l >= crop.inq_no_layers())
        return -1;
    if (!(dr < crop.inq_no_rows() && dc < crop.inq_no_cols()))
        return -1;
    const long long lr = static_cast<long long>(dr), lc = static_cast<long long>(dc);
    // Layers follow one another, each stored row by row. In a crop of 4 rows and 5 columns, row 1,
    // column 2 of layer 1 is 2 + (1 + 1 * 4) * 5 = 27.
    return lc + (lr + static_cast<long long>(l) * crop.inq_no_rows()) * crop.inq_no_cols();
}

VArray VCompressedArray::reconstruct_image() const
{
    if (!(original_box.width > 0) || !(original_box.height >= 0) || original_box.width >= kCoordLimit ||
        original_box.height >= kCoordLimit)
        return VArray();
    const unsigned int rows = static_cast<unsigned int>(original_box.height);
    const unsigned int cols = static_cast<unsigned int>(original_box.width);
    const unsigned int layers = crop.inq_no_layers();
    // An empty crop has no layers; counting at least one keeps the size check on rows and columns
    // effective.
    if (static_cast<unsigned long long>(rows) * cols * std::max(1u, layers) > 268435455ULL) {
        VWarn("VCompressedArray::reconstruct_image -- the map is too large\n");
        return VArray();
    }
    VArray out(rows, cols, layers);
    if (roi_box.width > 0)
        for (unsigned int l = 0; l < layers; ++l)
            for (unsigned int r = 0; r < rows; ++r)
                for (unsigned int c = 0; c < cols; ++c) {
                    // Asks crop_index directly instead of inq, which would warn for each position
                    // outside the ROI.
                    const long long i = crop_index(r, c, l);
                    if (i >= 0)
                        *out.inq_data_ptr(r, c, l) = crop.inq_data_ptr()[i];
                }
    return out;
}

double VCompressedArray::inq(unsigned int r, unsigned int c, unsigned int l) const
{
    const long long i = crop_index(r, c, l);
    if (i < 0) {
        VWarn("VCompressedArray::inq: index outside of ROI\n");
        return 0.0;
    }
    return crop.inq_data_ptr()[i];
}

void VCompressedArray::set(unsigned int r, unsigned int c, double value)
{
    set(r, c, 0, value);
}

void VCompressedArray::set(unsigned int r, unsigned int c, unsigned int l, double value)
{
    const long long i = crop_index(r, c, l);
    if (i < 0) {
        VWarn("VCompressedArray::set: Point outside of image\n");
        return;
    }
    crop.inq_data_ptr()[i] = value;
}

VRect VCompressedArray::inq_valid_indices_roi_bounding_box() const
{
    // The ROI's maximum is exclusive, so 1 is taken off each axis: an ROI from (10, 20) to (15,
    // 24) gives a box ending at (14, 23).
    return VRect(roi_box.inq_corner1(), roi_box.inq_corner4() - VPoint2D(1, 1));
}

VPoint2D VCompressedArray::inq_offset() const
{
    return VPoint2D(roi_box.inq_min_x(), roi_box.inq_min_y());
}

bool VCompressedArray::write(VFile* file) const
{
    return original_box.write(file) && roi_box.write(file) && crop.write(file);
}

bool VCompressedArray::read(VFile* file)
{
    // Everything is read into locals and adopted only after the checks, so the members never hold
    // part of a record.
    VRect original, roi;
    VArray values;
    bool ok = original.read(file) && roi.read(file) && values.read(file);
    // The sizes are compared exactly with the crop's counts, so only whole-number ROI widths and
    // heights pass.
    if (ok && (!finite_rect(original) || !finite_rect(roi) || roi.angle != 0 || roi.width != values.inq_no_cols() ||
               roi.height != values.inq_no_rows())) {
        VWarn("VCompressedArray::read -- the bounding boxes do not fit the stored values\n");
        ok = false;
    }
    if (!ok) {
        *this = VCompressedArray();
        return false;
    }
    original_box = original;
    roi_box = roi;
    crop = values;
    return true;
}

}  // namespace HLXVisionLib

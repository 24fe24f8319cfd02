/*
 * Keeps image regions as lists of linear pixel indices and measures, selects and paints them. A
 * column is index % width and a row is index / width, so coordinates need a width of at least 1.
 * VBlobVec mostly repeats the VBlob operation blob by blob in stored order, so bounds and mean
 * positions match the blobs by position. Painting uses the linear index directly in the image
 * buffer, whereas inq_pixels goes through each blob's own width.
 */
#include "HLXVisionLib/Geometry/VBlob.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <limits>

namespace HLXVisionLib {

VBlob::VBlob(int w, int n) : indices(static_cast<size_t>(std::max(n, 0)), 0), width(w) {}

int VBlob::inq_x(int i) const
{
    // Guards the remainder below against a division by zero.
    if (width < 1) {
        VWarn("VBlob::inq_x -- the width must be positive\n");
        return 0;
    }
    return indices[i] % width;
}

int VBlob::inq_y(int i) const
{
    if (width < 1) {
        VWarn("VBlob::inq_y -- the width must be positive\n");
        return 0;
    }
    return indices[i] / width;
}

VPoint2D VBlob::inq_2D(int i) const
{
    return VPoint2D(inq_x(i), inq_y(i));
}

VPoint2D VBlob::inq_mean_position() const
{
    if (indices.empty())
        return VPoint2D(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    if (width < 1) {
        VWarn("VBlob::inq_mean_position -- the width must be positive\n");
        return VPoint2D(0, 0);
    }
    // Summed in double, so large regions cannot overflow an int. An index stored twice counts
    // twice in the mean.
    double sx = 0, sy = 0;
    for (int k : indices) {
        sx += k % width;
        sy += k / width;
    }
    const double n = static_cast<double>(indices.size());
    return VPoint2D(sx / n, sy / n);
}

VRect VBlob::inq_bounds() const
{
    if (indices.empty())
        return VRect();
    if (width < 1) {
        VWarn("VBlob::inq_bounds -- the width must be positive\n");
        return VRect();
    }
    // The extremes start reversed so that the first pixel replaces all four. With width 10, the
    // indices 12, 14 and 33 are (2, 1), (4, 1) and (3, 3), giving x from 2 to 4 and y from 1 to 3.
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
    for (int k : indices) {
        const int x = k % width, y = k / width;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), static_cast<double>(x1) - x0 + 1e-10, static_cast<double>(y1) - y0 + 1e-10,
                      0);
    return r;
}

bool VBlob::inq_contains(int index) const
{
    // The indices need not be sorted, so this is a linear scan; many lookups in a large blob are
    // slow.
    return std::find(indices.begin(), indices.end(), index) != indices.end();
}

void VBlob::set_pixels(unsigned char value, VImage* image) const
{
    if (!image)
        return;
    const size_t n = image->inq_no_elements();
    bool outside = false;
    for (int k : indices) {
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        // Bad indices are only noted here, so a blob warns at most once.
        if (k < 0 || static_cast<size_t>(k) >= n) {
            outside = true;
            continue;
        }
        image->set(static_cast<unsigned int>(k), value);
    }
    if (outside)
        VWarn("VBlob::set_pixels -- pixel index outside the image\n");
}

// The blobs start without pixels and share the width; a negative count gives an empty vector.
VBlobVec::VBlobVec(int count, int width) : blobs(static_cast<size_t>(std::max(count, 0)), VBlob(width)) {}

VBlob VBlobVec::inq(int i) const
{
    if (i < 0 || i >= inq_size()) {
        VWarn("VBlobVec::inq -- invalid index\n");
        return VBlob(0);
    }
    return blobs[static_cast<size_t>(i)];
}

void VBlobVec::set(int i, const VBlob& b)
{
    if (i < 0 || i >= inq_size()) {
        VWarn("VBlobVec::set -- invalid index\n");
        return;
    }
    blobs[static_cast<size_t>(i)] = b;
}

VImage VBlobVec::draw(int rows, int cols, unsigned char value) const
{
    // Negative sizes become 0 before the cast to unsigned, where they would wrap to huge
    // dimensions.
    VImage image(static_cast<unsigned int>(std::max(rows, 0)), static_cast<unsigned int>(std::max(cols, 0)));
    set_pixels(value, &image);
    return image;
}

void VBlobVec::set_pixels(unsigned char value, VImage* image) const
{
    for (const VBlob& b : blobs)
        b.set_pixels(value, image);
}

void VBlobVec::filter_by_size(int min_size, int max_size)
{
    // The surviving blobs keep their order but move to lower positions, so indices taken earlier
    // no longer apply. A min_size above max_size removes every blob.
    blobs.erase(std::remove_if(blobs.begin(), blobs.end(),
                               [&](const VBlob& b) { return b.inq_size() < min_size || b.inq_size() > max_size; }),
                blobs.end());
}

VBlobVec VBlobVec::inq_larger_than(int size, bool include_first) const
{
    VBlobVec out;
    // Starting at 1 skips the first blob whatever its size, and is harmless on an empty vector.
    for (size_t i = include_first ? 0 : 1; i < blobs.size(); ++i)
        if (blobs[i].inq_size() > size)
            out.push_back(blobs[i]);
    return out;
}

VBlobVec VBlobVec::inq_smaller_than(int size, bool) const
{
    VBlobVec out;
    for (const VBlob& b : blobs)
        if (b.inq_size() < size)
            out.push_back(b);
    return out;
}

VBlobVec VBlobVec::operator+(const VBlobVec& o) const
{
    VBlobVec out = *this;
    out.blobs.insert(out.blobs.end(), o.blobs.begin(), o.blobs.end());
    return out;
}

// The result is returned by value: it is a full copy, and changing it leaves this object as it is.
VBlobVec VBlobVec::operator+=(const VBlobVec& o)
{
    const std::vector<VBlob> add = o.blobs;  // o may be this vector
    blobs.insert(blobs.end(), add.begin(), add.end());
    return *this;
}

std::vector<VRect> VBlobVec::inq_bounds() const
{
    std::vector<VRect> out;
    out.reserve(blobs.size());
    for (const VBlob& b : blobs)
        out.push_back(b.inq_bounds());
    return out;
}

VPoint2DVec VBlobVec::inq_mean_positions() const
{
    VPoint2DVec out;
    for (const VBlob& b : blobs)
        out.push_back(b.inq_mean_position());
    return out;
}

VArray VBlobVec::inq_pixels(unsigned char, const VImage& image) const
{
    size_t n = 0;
    for (const VBlob& b : blobs)
        n += b.indices.size();
    const unsigned int layers = image.inq_no_layers();
    // The column count is passed as unsigned int, so a larger total is refused rather than cut
    // short.
    if (n > std::numeric_limits<unsigned int>::max()) {
        VWarn("VBlobVec::inq_pixels -- too many pixels\n");
        return VArray();
    }
    VArray out = VArray::zeros_array(layers, static_cast<unsigned int>(n));
    double* d = out.inq_data_ptr();
    const size_t rows = image.inq_no_rows(), cols = image.inq_no_cols();
    bool outside = false;
    size_t k = 0;
    for (const VBlob& b : blobs)
        for (size_t i = 0; i < b.indices.size(); ++i, ++k) {
            const int index = b.indices[i];
            // The width is tested first because the divisions after it depend on it.
            if (b.width < 1 || index < 0 || static_cast<size_t>(index / b.width) >= rows ||
                static_cast<size_t>(index % b.width) >= cols) {
                outside = true;
                continue;
            }
            const unsigned int y = static_cast<unsigned int>(index / b.width);
            const unsigned int x = static_cast<unsigned int>(index % b.width);
            // Values are stored row by row, one row per layer: with n = 5 pixels, layer 1 of pixel
            // k = 2 lands at 1 * 5 + 2 = 7.
            for (unsigned int l = 0; l < layers; ++l)
                d[static_cast<size_t>(l) * n + k] = image.inq(y, x, l);
        }
    if (outside)
        VWarn("VBlobVec::inq_pixels -- pixel outside the image\n");
    return out;
}

}  // namespace HLXVisionLib

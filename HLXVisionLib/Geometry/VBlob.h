// VBlob: one region of connected-component labelling, the linear indices
// (row * width + column) of its pixels in the order they were stored, and
// the width of the image they refer to. VBlobVec: the regions, label 0
// first when they come from the labelling.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VImage;
class VPoint2DVec;
class VRect;

class VBlob
{
public:
    explicit VBlob(int w) : width(w) {}
    // n pixels of index 0 for the caller to overwrite; a negative n gives
    // none.
    VBlob(int w, int n);

    int inq_size() const { return static_cast<int>(indices.size()); }
    // Column and row of pixel i; i is read unchecked. A width below 1
    // warns and gives 0.
    int inq_x(int i) const;
    int inq_y(int i) const;
    VPoint2D inq_2D(int i) const;
    // Set; a blob without pixels gives (NaN, NaN).
    VPoint2D inq_mean_position() const;
    // From the top-left pixel, the extent between the extreme pixels plus
    // 1e-10; VRect() without pixels.
    VRect inq_bounds() const;
    bool inq_contains(int index) const;
    // The image element at each linear index (layer 0 of a one-layer
    // image); indices outside the buffer are passed over with a warning.
    void set_pixels(unsigned char value, VImage* image) const;

    std::vector<int> indices;
    int width = 0;
};

class VBlobVec
{
public:
    VBlobVec() = default;
    VBlobVec(int count, int width);

    int inq_size() const { return static_cast<int>(blobs.size()); }
    void push_back(const VBlob& b) { blobs.push_back(b); }
    void clear() { blobs.clear(); }
    // Out of range: a warning and VBlob(0).
    VBlob inq(int i) const;
    // Out of range: a warning and no change.
    void set(int i, const VBlob& b);

    // A zero rows x cols one-layer image with every blob's pixels at value.
    VImage draw(int rows, int cols, unsigned char value) const;
    void set_pixels(unsigned char value, VImage* image) const;
    // Keeps the blobs of min_size to max_size pixels, both included.
    void filter_by_size(int min_size, int max_size);
    // More than size pixels; the first blob only when include_first.
    VBlobVec inq_larger_than(int size, bool include_first) const;
    // Fewer than size pixels, every blob considered whatever the flag.
    VBlobVec inq_smaller_than(int size, bool include_first) const;
    VBlobVec operator+(const VBlobVec& o) const;
    VBlobVec operator+=(const VBlobVec& o);
    std::vector<VRect> inq_bounds() const;
    VPoint2DVec inq_mean_positions() const;
    // Layers x pixels: column k the values of the k-th pixel of all blobs
    // in order. Pixels outside the image warn and give 0.
    VArray inq_pixels(unsigned char unused, const VImage& image) const;

    std::vector<VBlob> blobs;
};

}  // namespace HLXVisionLib

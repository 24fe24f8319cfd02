// VCompressedArray: a map of real values the size of a photograph, stored
// as a VArray crop of its axis-aligned region of interest, addressed as the
// byte masks are (VCharCompressedArray): full-map (r, c) is crop (r - ROI
// min y, c - ROI min x), each truncated toward zero. The warp-constraint
// metrics keep their distance maps in it.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

namespace HLXVisionLib {

class VFile;

class VCompressedArray
{
public:
    VCompressedArray();
    VCompressedArray(const VArray& array, const VRect& roi);
    // Adopts the crop and boxes; an ROI outside the original box or a
    // rotated box warns.
    VCompressedArray(const VArray& cropped, const VRect& roi, const VRect& original);

    // The array's rectangle as the original box and its values under roi
    // (0 where roi leaves it) as the crop; a rotated roi warns.
    void set(const VArray& array, const VRect& roi);

    // The full map, at the crop's layer count.
    VArray reconstruct_image() const;
    // Outside the ROI: a warning and 0.
    double inq(unsigned int r, unsigned int c, unsigned int l) const;
    // Outside the ROI: a warning, nothing written.
    void set(unsigned int r, unsigned int c, double value);
    void set(unsigned int r, unsigned int c, unsigned int l, double value);
    VRect inq_original_bounding_box() const { return original_box; }
    VRect inq_roi_bounding_box() const { return roi_box; }
    // The box from the ROI's first to its last valid crop index.
    VRect inq_valid_indices_roi_bounding_box() const;
    const VArray& inq_array_roi() const { return crop; }
    VPoint2D inq_offset() const;

    // The two 40-byte rectangle records, then the array's file record.
    bool write(VFile* file) const;
    // A record that does not read, or holds a box that is not finite, a
    // rotated ROI or an ROI of other size than its crop, gives false and the
    // empty map.
    bool read(VFile* file);

private:
    long long crop_index(double r, double c, unsigned int l) const;

    VRect original_box;
    VRect roi_box;
    VArray crop;
};

}  // namespace HLXVisionLib

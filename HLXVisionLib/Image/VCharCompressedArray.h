// VCharCompressedArray: the 8-bit mask of the application (brush strokes,
// warp-constraint regions, skin-brush edits), the size of a photograph but
// stored only as the crop of its region of interest. It keeps the rectangle
// of the whole map (the original box), the axis-aligned region of interest
// (ROI) inside it and a VImage of the ROI's pixels; everything outside the
// ROI reads 0.
//
// A full-map position (r, c) lies in the crop at (r - ROI min y, c - ROI
// min x), each difference taken in double and truncated toward zero; it is
// inside when both are at least 0 and below the crop's rows and columns.
// Rectangles walked by the operations have their bounds truncated and their
// maxima exclusive.
//
//   VCharCompressedArray mask(VRect::image_rect(w, h));
//   mask.update_bbox_union(brush_box);       // grow first, then paint
//   mask.set(r, c, 255, false);
//   mask += other_stroke;
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VFile;

class VCharCompressedArray
{
public:
    // Both boxes VRect(0, 0), an empty crop.
    VCharCompressedArray();
    // The original box given, an empty ROI and crop.
    explicit VCharCompressedArray(const VRect& original);
    // The image's rectangle; the ROI is the nonzero rectangle grown by 1 on
    // every side, aligned to the pixel grid and cut to the image (zero-sized
    // for an all-zero image).
    explicit VCharCompressedArray(const VImage& image);
    // The array's nonzero rectangle exactly, without a margin.
    explicit VCharCompressedArray(const VArray& array);
    VCharCompressedArray(const VImage& image, const VRect& roi);
    VCharCompressedArray(const VArray& array, const VRect& roi);
    // Adopts a copy of cropped with the two boxes; an ROI outside the
    // original box, a rotated box or an ROI of other size than the crop warn
    // and are adopted all the same.
    VCharCompressedArray(const VImage& cropped, const VRect& roi, const VRect& original);
    // The same, taking cropped's pixels over (cropped is left empty).
    VCharCompressedArray(VImage&& cropped, const VRect& roi, const VRect& original);

    // The source's rectangle as the original box, roi as the ROI (a rotated
    // one warns) and the source's pixels under it as the crop; array values
    // are rounded and clamped to 0..255.
    void set(const VImage& image, const VRect& roi);
    void set(const VArray& array, const VRect& roi);

    // --- Queries -------------------------------------------------------------
    // 0 outside the ROI (or beyond the crop's layers), without a warning.
    unsigned char inq(unsigned int r, unsigned int c, unsigned int l) const;
    const VRect& inq_original_bounding_box() const { return original_box; }
    const VRect& inq_roi_bounding_box() const { return roi_box; }
    const VImage& inq_image_roi() const { return crop; }
    VImage* inq_p_image_roi() { return &crop; }
    unsigned char* inq_data_ptr() { return crop.inq_data_ptr(); }
    const unsigned char* inq_data_ptr() const { return crop.inq_data_ptr(); }
    // The crop address of full-map position (r, c, l); not checked.
    unsigned char* inq_data_ptr(unsigned int r, unsigned int c, unsigned int l);
    const unsigned char* inq_data_ptr(unsigned int r, unsigned int c, unsigned int l) const;
    // Crop pixel (r, c) in ROI-local coordinates; not checked.
    const unsigned char* inq_roi_data_ptr(int r, int c) const { return crop.inq_data_ptr(r, c); }
    // (ROI min x, ROI min y), set.
    VPoint2D inq_offset() const;
    unsigned int inq_no_layers() const { return crop.inq_no_layers(); }
    // Original width x height, truncated.
    unsigned int inq_size() const;
    bool inq_same_size(const VArray& a) const;
    // The full map; an original box without positive width gives an empty
    // image.
    VImage reconstruct_image() const;
    // The full map in doubles, at least one layer.
    VArray reconstruct_array() const;
    // The part of the map under rect as a new mask with rect as its ROI and
    // this original box.
    VCharCompressedArray inq_cut_out_rect(VRect rect) const;
    bool operator==(const VCharCompressedArray& other) const;
    bool operator!=(const VCharCompressedArray& other) const { return !(*this == other); }

    // --- Modifiers -------------------------------------------------------------
    // Inside the ROI only; never grows it. Outside, warn tells whether to say
    // so.
    void set(unsigned int r, unsigned int c, unsigned char v, bool warn);
    void set(unsigned int r, unsigned int c, unsigned int l, unsigned char v, bool warn);
    // Copies other's layer 0 over the overlap of the two ROIs.
    void set_sub_image(const VCharCompressedArray& other);
    // Grows the ROI to take in rect (aligned to the pixel grid), cut to the
    // original box; the pixels already held are kept, new ones are 0.
    void update_bbox_union(const VRect& rect);
    // Shrinks the ROI to the smallest box holding every nonzero pixel (its
    // last row and column included); an all-zero crop leaves an empty ROI at
    // the old top-left corner.
    void compress();
    // The saturated sum over the union of the ROIs; grow_original also joins
    // the original boxes, otherwise the ROI stays inside this original box.
    void add(const VCharCompressedArray& other, bool grow_original);
    VCharCompressedArray& operator+=(const VCharCompressedArray& other);
    // This value minus the other's, at least 0, over the overlap of the ROIs.
    VCharCompressedArray& operator-=(const VCharCompressedArray& other);
    // A zero single-layer crop of the same size.
    void zeros();

    // --- Persistence -------------------------------------------------------------
    // The original box and the ROI as 40-byte rectangle records, then the
    // crop's file record.
    bool write(VFile* file) const;
    // A record that does not read, or that holds a box that is not finite, a
    // rotated ROI, an ROI of other size than its crop, an ROI with a width
    // or height over a crop without pixels or a crop without pixels of more
    // than 4 layers, gives false and the empty mask (the stream form alike).
    bool read(VFile* file);
    // Big-endian: the two boxes as 21-byte rectangle records, then the
    // crop's stream record.
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream);

    // The extents of rectangles as the masks use them: the axis-aligned
    // overlap (the all-zero rectangle when there is none) and the box
    // spanning both (around the other when one has zero area).
    static VRect aligned_intersection(const VRect& a, const VRect& b);
    static VRect aligned_union(const VRect& a, const VRect& b);

private:
    // Full-map row y, columns [xa, xb), layer l into out (xb - xa bytes, 0
    // outside the ROI), and back from in (only the positions inside).
    void read_row(long long y, long long xa, long long xb, unsigned int l, unsigned char* out) const;
    void write_row(long long y, long long xa, long long xb, unsigned int l, const unsigned char* in);
    // The crop index of full-map (r, c, l), or -1 outside.
    long long crop_index(double r, double c, unsigned int l) const;
    // add over boxes on the pixel grid whose crops fill them, by whole
    // rectangles; false, and nothing changed, for any other boxes.
    bool add_on_grid(const VCharCompressedArray& other, const VRect& r, unsigned int rows, unsigned int cols,
                     unsigned int layers);
    // The warnings of the adopting constructors.
    void check_adopted_boxes() const;
    // Whether a record just read can be adopted.
    bool records_sound(const VRect& original, const VRect& roi, const VImage& image) const;

    VRect original_box;
    VRect roi_box;
    VImage crop;
};

}  // namespace HLXVisionLib

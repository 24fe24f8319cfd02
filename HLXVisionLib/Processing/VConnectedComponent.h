// VConnectedComponent: labelling of the connected regions of non-zero pixels
// of a one-layer image, and the mask filters built on it (components meeting
// a mask or rectangles, components grown through a mask, the component
// holding a pixel, the largest component, small regions and small holes).
//
// Labels are numbered in raster order: label k (1 .. count) is the k-th
// component met when scanning rows top to bottom and columns left to
// right, 0 the zero pixels. The labelling runs on OpenCV's threads. The
// operations that label internally (expand_components, the boundary
// filters, compute_faster, compute_connected_to, the size and overlap
// filters) are four-connected and number their components in the same
// order; they join runs of rows (VRunComponents) and make no label image.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VBlob.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <cstdint>
#include <vector>

namespace HLXVisionLib {

class VImage;

class VConnectedComponent
{
public:
    // The label image (rows x cols x 1) of the image's non-zero pixels; fills
    // the count, the sizes, the bounds (when with_bounds) and the pixel lists
    // (when store_pixels). An image of more than one layer warns and gives
    // all-zero labels with count 0.
    VArrayInt inq_connected_component_image(const VArrayInt& image, bool four_connected, bool with_bounds,
                                            bool store_pixels);
    VArrayInt inq_connected_component_image(const VImage& image, bool four_connected, bool with_bounds,
                                            bool store_pixels);
    // The pixel lists (entry 0 the zero pixels), every list in raster order.
    VBlobVec inq_components(const VArrayInt& image, bool four_connected);
    VBlobVec inq_components(const VImage& image, bool four_connected);

    void compute_ccs_no_bounds(const VImage& image, bool four_connected, VArrayInt* labels);
    // As above; also the bounds: entry 0 the zero pixels' box, entry k
    // component k's, x the least column, y the least row, width and height
    // the extents plus one (the empty rectangle for a box of no pixels).
    void compute_ccs_with_bounds(const VImage& image, bool four_connected, VArrayInt* labels);
    // One blob per label 0 .. count, each listing its pixels' linear
    // indices in raster order; labels outside 0 .. count are passed over.
    void store_pixel_indices(const VArrayInt& labels);

    // The labels and their count alone (nothing else is counted).
    static VArrayInt compute_image(const VArrayInt& image, bool four_connected, int* count);
    static VArrayInt compute_image(const VImage& image, bool four_connected, int* count);
    static VBlobVec compute(const VArrayInt& image, bool four_connected);
    static VBlobVec compute(const VImage& image, bool four_connected);

    // 255 where the pixel's label has fewer (more) than n pixels, else 0;
    // labels of no size known to the last labelling give 0.
    VImage inq_regions_smaller_than(const VArrayInt& labels, int n) const;
    VImage inq_regions_larger_than(const VArrayInt& labels, int n) const;

    // 1 on the four-connected region (the zero pixels when the index is a
    // zero pixel) that holds the linear index, else 0; all 0 for an index
    // outside the image.
    static VImage retain_only_component_containing(const VImage& image, int index);
    // A copy of the image with 1 on every component of (image OR mask) that
    // holds a non-zero image pixel.
    static VImage expand_components_old(const VImage& image, const VImage& mask);
    // 1 on every component of the image holding a pixel non-zero in both
    // the image and the mask, else 0.
    static VImage keep_overlapping_components(const VImage& image, const VImage& mask);
    // As above with the mask 255 on the pixels inside each rectangle's outer
    // axis-aligned box (columns floor(min x) .. ceil(max x) - 1, rows alike).
    static VImage keep_overlapping_components(const VImage& image, const std::vector<VRect>& rects);
    // 255 on the largest component (the first in label order among equals).
    static VImage inq_largest_pos_region(const VImage& image);
    // Components of fewer than min_size pixels become 0 (remove_small), then
    // zero regions of fewer than min_size pixels become 1 (fill_holes).
    static VImage filter_regions_by_size(const VImage& image, bool remove_small, bool fill_holes, int min_size);

    // 1 on every non-zero image pixel and on every non-zero mask pixel whose
    // component of (image OR mask) holds a non-zero image pixel.
    static VImage expand_components(const VImage& image, const VImage& mask);
    // 1 on the non-zero pixels whose component touches no border (touches a
    // border).
    static VImage remove_components_connected_to_boundary(const VImage& image);
    static VImage keep_components_connected_to_boundary(const VImage& image);
    // count + 1 blobs: entry 0 the zero pixels when store_background (else
    // empty), entry k component k's pixels in raster order.
    static VBlobVec compute_faster(const VImage& image, bool store_background);
    // Entry 0 empty, then the components holding a non-zero seed pixel in
    // label order, each in raster order.
    static VBlobVec compute_connected_to(const VImage& image, const VImage& seed);

    int inq_count() const { return count; }
    const std::vector<int32_t>& inq_sizes() const { return sizes; }
    const std::vector<VRect>& inq_bounds() const { return bounds; }
    const VBlobVec& inq_blobs() const { return blobs; }

private:
    // The labels and their count of a fresh labelling.
    template <typename T>
    static VArrayInt labels_and_count(const T* data, unsigned int rows, unsigned int cols, unsigned int layers,
                                      bool four_connected, int* n);
    // with_sizes false: the labels and the count only.
    template <typename T>
    void label(const T* data, unsigned int rows, unsigned int cols, unsigned int layers, bool four_connected,
               bool with_bounds, VArrayInt* labels, bool with_sizes = true);

    VBlobVec blobs;
    int32_t count = 0;
    std::vector<int32_t> sizes;
    std::vector<VRect> bounds;
};

}  // namespace HLXVisionLib

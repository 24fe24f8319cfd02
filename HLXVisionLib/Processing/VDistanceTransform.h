// VDistanceTransform: distance maps of masks. The object form keeps a shape
// mask and its Euclidean distance map: every non-zero pixel gets its
// distance to the nearest zero pixel (OpenCV's 5 x 5 mask approximation),
// zero pixels 0.
//
//   VDistanceTransform dt;
//   dt.calculate_distance_transform(mask);
//   VArray distances = dt.inq_distance_transform();
//
// The static operations work on layer 0 of an image of H rows and W
// columns and give H x W maps, pixel (r, c) at r * W + c. The city-block
// forms are exact: two raster passes (above, left; then below, right) with
// strict improvements, so on equal distances the index set first stays.
// "Large", the value of pixels no source reaches, is W + H.
//
//   VArrayInt nearest(mask.inq_no_rows(), mask.inq_no_cols());
//   VArrayInt signed_distance = VDistanceTransform::signed_L1_distance_transform(mask, &nearest);
#pragma once

#include <memory>

namespace HLXVisionLib {

class VArray;
class VArrayF;
class VArrayInt;
class VImage;

class VDistanceTransform
{
public:
    VDistanceTransform();
    VDistanceTransform(const VDistanceTransform& other);
    VDistanceTransform& operator=(const VDistanceTransform& other);
    ~VDistanceTransform();

    // A copy of the mask (an array is rounded and clamped to bytes); nothing
    // is computed.
    void set_shape_mask(const VArray& mask);
    void set_shape_mask(const VImage& mask);
    // Sets the mask, then computes.
    void calculate_distance_transform(const VArray& mask);
    void calculate_distance_transform(const VImage& mask);
    // Drops the stored map and, with a mask stored, computes it from layer 0
    // of the mask; without one there is no map afterwards.
    void calculate_distance_transform();

    // Copies; empty arrays when nothing is stored.
    VArray inq_shape_mask() const;
    VArray inq_distance_transform() const;

    // The object form's Euclidean map of mask, on a temporary object.
    static VArray calculate_L2_distance_transform(const VImage& mask);
    // Euclidean distance of every pixel to the nearest pixel equal to value
    // (OpenCV's transform with mask size 3, 5 or 0 for the exact one). Other
    // mask sizes warn and give an empty array.
    static VArrayF calculate_L2_distance_transform(const VImage& image, unsigned char value, int mask_size);
    // City-block distance to the nearest pixel equal to value; large where
    // there is none. out_arg_min, when given, must have H rows, W columns
    // and one layer: it receives the linear index of the source pixel each
    // distance came from (its own index where none came). Of another size it
    // warns and is left untouched; the distances are computed all the same.
    static VArray calculate_L1_distance_transform(const VImage& image, unsigned char value);
    static VArray calculate_L1_distance_transform(const VImage& image, unsigned char value, VArrayInt* out_arg_min);
    // +distance to the nearest outside pixel inside the mask (non-zero),
    // -distance to the nearest inside pixel outside it: 1 and -1 next to the
    // border. nearest, when given, receives the index of the pixel across
    // the border each value came from, under the same size rule as above.
    static VArrayInt signed_L1_distance_transform(const VImage& mask);
    static VArrayInt signed_L1_distance_transform(const VImage& mask, VArrayInt* nearest);
    // 1 where the (city-block / Euclidean, mask size 3) distance to the
    // pixels above 0, truncated to an int, is below radius; else 0. Radius 1
    // gives the binarised mask, radius 0 or less all zeros.
    static VImage expand_mask_l1(const VImage& mask, int radius);
    static VImage expand_mask_l2(const VImage& mask, int radius);

private:
    std::unique_ptr<VImage> shape_mask;
    std::unique_ptr<VArray> distance_transform;
};

}  // namespace HLXVisionLib

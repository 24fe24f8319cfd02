// VDistanceTransform: distance maps of masks. The object form keeps a shape
// mask and its Euclidean distance map: every non-zero pixel gets its
// distance to the nearest zero pixel (OpenCV's 5 x 5 mask approximation),
// zero pixels 0.
//
//   VDistanceTransform dt;
//   dt.calculate_distance_transform(mask);
//   VArray distances = dt.inq_distance_transform();
#pragma once

#include <memory>

namespace HLXVisionLib {

class VArray;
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

private:
    std::unique_ptr<VImage> shape_mask;
    std::unique_ptr<VArray> distance_transform;
};

}  // namespace HLXVisionLib

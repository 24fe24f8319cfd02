// VLaplacianFilter: discrete Laplacians of every layer of an array and the
// inverse of the zero-padded form.
//
// - apply: OpenCV's Laplacian, aperture 1 (0 1 0 / 1 -4 1 / 0 1 0), the
//   border reflected without repeating the edge pixel.
// - apply2: each layer minus its mean through apply2_to_layer, the
//   five-point stencil with neighbours outside the layer left out (the
//   centre weight stays -4).
// - reconstruct: the least-squares solution of apply2_to_layer's equations
//   with one more asking the values to sum to zero, plus the mean; the
//   (W H + 1) x W H system is solved sparsely, through its normal
//   equations.
//
//   VArray lap = VLaplacianFilter().apply2(patch);
//   VArray back = VLaplacianFilter::reconstruct(lap, mean);
//
// Layers of one row or one column warn and give an empty result in the
// stencil forms.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VRgb;

class VLaplacianFilter
{
public:
    VLaplacianFilter() = default;

    static VArray apply(const VArray& a);
    static void apply(double* data, int rows, int cols);
    static VArray apply2(const VArray& a);
    static VArray apply2_to_layer(const VArray& layer);
    static VArray reconstruct(const VArray& laplacian, double mean);
    // Layers 0, 1 and 2 rebuilt with the colour's red, green and blue as
    // means; other layers copied.
    static VArray reconstruct(const VArray& laplacian, const VRgb& colour);
};

}  // namespace HLXVisionLib

// VCascadedRegressionModelBase: the landmark regression models' shared
// routines. resample_image_for_ff cuts the square patch a face model (or the
// face-point network) works on out of a photograph: the rotated rectangle
// resampled onto size x size pixels, anti-aliased by a Gaussian whose width
// is the sampling step divided by sigma_div (2.355 for the installed
// models).
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXFaceLib {

class VCascadedRegressionModelBase
{
public:
    // With f = rect width / size (image pixels per patch pixel):
    // - f below 2: the whole image blurred with sigma f / sigma_div, then
    //   mapped by the similarity from rect onto the size x size square;
    // - f of 2 or more: the rectangle widened by (size + 2) / size sampled
    //   on (2 size + 4)^2 pixels, that small image blurred with sigma
    //   2 / sigma_div, and every second pixel kept from the third on.
    // Pixels outside the image are 0; the patch has the image's layers. An
    // empty image, a size out of range, a rectangle without area or centre,
    // or a sigma_div that is not positive warn and give an empty image.
    static HLXVisionLib::VImage resample_image_for_ff(const HLXVisionLib::VImage& image,
                                                      const HLXVisionLib::VRect& rect, int size, double sigma_div);

    // The largest patch side resample_image_for_ff makes.
    static constexpr int max_patch_size = 8192;
};

}  // namespace HLXFaceLib

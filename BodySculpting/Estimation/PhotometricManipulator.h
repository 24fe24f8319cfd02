// PhotometricManipulator: the blurs of the skin code. blur_filter is the
// fast Gaussian of the face-retouch pixel processing on 8-bit vision images
// of one or three layers: the image is reduced by box means to one sample
// per cell of o x o pixels (o the rounded-up Gaussian width, radius / 2.05)
// and interpolated back with a 7-tap Gaussian whose integer weights depend
// on the pixel's phase in its cell, first down the columns, then along the
// rows. Windows shrink at the borders and the weights are renormalised by
// their sum, each pass rounding (sum + W / 2) / W. For a radius up to 2.05
// the cell is one pixel and each pass is a plain 7-tap filter with weights
// trunc(exp(-4 (j - 3)^2 / (3 radius / 2.05)^2) * 3,000,000).
//
// Stateless; safe to call from several threads at once.
#pragma once

#include "HLXVisionLib/Image/VImage.h"

namespace BodySculpting {

class PhotometricManipulator
{
public:
    // Gaussian width radius / s_sample_factor.
    static constexpr double s_sample_factor = 2.05;

    // The blurred image: radius max(radius, 0.001); the layers blurred
    // alike. An empty image gives an empty image; other layer counts than
    // 1 and 3 warn and give the image unchanged; a radius that is not
    // finite or a cell too large for the image's size warns and gives the
    // image unchanged.
    static HLXVisionLib::VImage blur_filter(const HLXVisionLib::VImage& image, double radius);
};

}  // namespace BodySculpting

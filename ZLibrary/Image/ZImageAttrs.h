// ZImageAttrs: what a format reader learns from a file's header. A value
// record, built once and never changed; shared through std::shared_ptr.
#pragma once

#include "ZLibrary/Geometry/ZSize.h"

class ZImageAttrs
{
public:
    // width, height, samples per pixel, bits per sample, orientation (1 to 8
    // where the file gives one, 0 otherwise), associated alpha.
    ZImageAttrs(int width, int height, int samples_per_pixel, int bits_per_sample, int orientation,
                bool alpha_associated);

    const ZSize& inq_size() const { return size; }
    int inq_width() const { return size.width; }
    int inq_height() const { return size.height; }
    int inq_samples_per_pixel() const { return samples_per_pixel; }
    int inq_bits_per_sample() const { return bits_per_sample; }
    int inq_orientation() const { return orientation; }
    bool inq_alpha_associated() const { return alpha_associated; }

    const ZSize size;
    const int samples_per_pixel;
    const int bits_per_sample;
    const int orientation;
    const bool alpha_associated;
};

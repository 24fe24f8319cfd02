// HueOperation<tag>: turns the hue of an HSV map over a region by p1 steps
// of the 252-step hue circle, weighted by the walk's weight w and, below
// half saturation, by the saturation: k = s / 128, f = (k < 1 ? k w : w),
// h' = (h + trunc(f p1)) modulo 252. Byte 0 of the pixel in both layouts.
// A shift that is not a number leaves the pixel; any other shift wraps
// (held within +-2^30 steps first).
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

template <class Tag>
class HueOperation : public PixelOperation<unsigned char, 1, 0>
{
public:
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;
};

extern template class HueOperation<Z8_PixelHSV_tag>;
extern template class HueOperation<Z16_PixelHSV_tag>;

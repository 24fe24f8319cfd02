// SaturationOperation<tag>: scales the saturation of an HSV map over a
// region: s' = (1 - w) s + w p0 s, clamped to 0..255 and truncated (w the
// walk's weight). Byte 1 of the pixel in both HSV layouts.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

template <class Tag>
class SaturationOperation : public PixelOperation<unsigned char, 1, 1>
{
public:
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;
};

extern template class SaturationOperation<Z8_PixelHSV_tag>;
extern template class SaturationOperation<Z16_PixelHSV_tag>;

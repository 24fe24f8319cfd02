// ValueOperation<tag>: a tone curve on the value of an HSV map over a
// region. With max the channel maximum (extra: 255 or 65535, see
// PixelOperationBase::s_value_max) and H = max / 2:
// v' = (1 - w) v + (pow(v / H, p0) / (0.4 p0 + 0.6) - p1) H w, clamped to
// 0..max and truncated. p0 = 1, p1 = 0 leaves every value as it is. A result
// that is not finite (p0 = -1.5, or a negative power of 0) leaves the pixel.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

template <class Tag>
class ValueOperation : public PixelOperation<unsigned char, 1, 2>
{
public:
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;
};

extern template class ValueOperation<Z8_PixelHSV_tag>;
extern template class ValueOperation<Z16_PixelHSV_tag>;

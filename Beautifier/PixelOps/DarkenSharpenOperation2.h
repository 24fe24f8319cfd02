// DarkenSharpenOperation2<tag, T>: SharpenOperation2's sharpening of the
// value against a reference (k = p0 w^2), only where the pixel is darker
// than its reference (v < r); brighter pixels are left alone, so only the
// dark side of an edge deepens.
#pragma once

#include "Beautifier/PixelOps/ReferenceValueOperation.h"

template <class Tag, class T>
class DarkenSharpenOperation2 : public ReferenceValueOperation<Tag, T>
{
public:
    typedef PixelOperationBase::Extra Extra;

    DarkenSharpenOperation2(const ZGeneralPixelMap* reference, int offset_x, int offset_y)
        : ReferenceValueOperation<Tag, T>(reference, offset_x, offset_y)
    {
    }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;
};

extern template class DarkenSharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
extern template class DarkenSharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

// SharpenOperation2<tag, T>: sharpens the value of an HSV map over a region
// against a reference (see ReferenceValueOperation) with the strength
// k = p0 w^2, w the walk's weight.
#pragma once

#include "Beautifier/PixelOps/ReferenceValueOperation.h"

template <class Tag, class T>
class SharpenOperation2 final : public ReferenceValueOperation<Tag, T>
{
public:
    typedef PixelOperationBase::Extra Extra;

    SharpenOperation2(const ZGeneralPixelMap* reference, int offset_x, int offset_y)
        : ReferenceValueOperation<Tag, T>(reference, offset_x, offset_y)
    {
    }

    // The region walk with this functor's process_pixel inlined (the same
    // pixels as the walk through the base).
    void apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0, double p1,
                      const ZVector& points, const int* const curves[2], int n, Extra extra,
                      int step_divisor) override;
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;
};

extern template class SharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
extern template class SharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

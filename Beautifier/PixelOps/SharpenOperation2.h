// SharpenOperation2<tag, T>: sharpens the value of an HSV map over a region
// against a reference (a blurred value map): k = p0 w^2 and
// v' = (k + 1) v - k r, clamped to 0..max (max from extra, see
// PixelOperationBase::s_value_max) and truncated, where r is sample 0 (of
// type T: 8 bits beside the 8-bit layout, 16 beside the 16-bit one) of the
// reference at (x - offset_x, y - offset_y). A pixel whose reference lies
// outside the reference map, or whose result is not finite, is left alone.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

template <class Tag, class T>
class SharpenOperation2 : public PixelOperation<unsigned char, 1, 2>
{
public:
    SharpenOperation2(const ZGeneralPixelMap* reference, int offset_x, int offset_y)
        : m_reference(reference), m_offset_x(offset_x), m_offset_y(offset_y)
    {
    }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const ZGeneralPixelMap* m_reference;
    int m_offset_x;
    int m_offset_y;
};

extern template class SharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
extern template class SharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

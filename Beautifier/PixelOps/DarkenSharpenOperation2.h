// DarkenSharpenOperation2<tag, T>: SharpenOperation2's sharpening of the
// value against a reference, only where the pixel is darker than its
// reference (v < r); brighter pixels are left alone, so only the dark side
// of an edge deepens.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

template <class Tag, class T>
class DarkenSharpenOperation2 : public PixelOperation<unsigned char, 1, 2>
{
public:
    DarkenSharpenOperation2(const ZGeneralPixelMap* reference, int offset_x, int offset_y)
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

extern template class DarkenSharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
extern template class DarkenSharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

// ContactLensOperation<T>: blends a contact-lens image (8-bit BGRA with
// alpha, placed at its rectangle's corner in map pixels) over one eye
// (colour driver, quartic weight). With s = trunc(alpha w) and la the lens
// pixel's alpha, a = (la s) >> 8; 8-bit: c = (c (255 - a) + lens a) >> 8;
// 16-bit: c = (c floor((65535 - a) / 257) + lens a) >> 8. The blend divides
// by 256, so a fully transparent lens pixel still darkens c to
// (255 c) >> 8. alpha lies in 0 .. max.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "ZLibrary/Geometry/ZIntRect.h"

template <class T>
class ContactLensOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    ContactLensOperation(const ZGeneralPixelMap* lens, const ZIntRect& rect, int alpha)
        : m_lens(lens), m_rect(rect), m_alpha(alpha)
    {
    }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const ZGeneralPixelMap* m_lens;
    ZIntRect m_rect;
    int m_alpha;
};

extern template class ContactLensOperation<unsigned char>;
extern template class ContactLensOperation<unsigned short>;

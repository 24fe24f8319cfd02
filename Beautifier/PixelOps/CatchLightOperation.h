// CatchLightOperation<T>: adds a catch-light image to one eye (colour
// driver, quartic weight): where the pixel lies on the image (placed at its
// rectangle's corner in map pixels), each of B, G, R gains
// (light sample a) >> 8, a = trunc(alpha w), capped at max. The light only
// brightens; its samples are 8-bit BGRA in both depths. alpha lies in
// 0 .. max (the caller holds the strength to 0 .. 1).
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "ZLibrary/Geometry/ZIntRect.h"

template <class T>
class CatchLightOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    CatchLightOperation(const ZGeneralPixelMap* light, const ZIntRect& rect, int alpha)
        : m_light(light), m_rect(rect), m_alpha(alpha)
    {
    }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const ZGeneralPixelMap* m_light;
    ZIntRect m_rect;
    int m_alpha;
};

extern template class CatchLightOperation<unsigned char>;
extern template class CatchLightOperation<unsigned short>;

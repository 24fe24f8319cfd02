// EyebrowPencilOperation<T>: paints a colour over one brow (colour driver,
// quartic weight, six points a run): with k = 1 - (1 - w)^2 and
// a = trunc(A k), each channel becomes (trunc(P_c k) + c (256 - a)) >> 8,
// A the opacity in 1/256 and P_c the paint colour times the opacity, in
// 1/256 of a sample. At w = 1 and opacity 1 the colour is painted exactly.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

template <class T>
class EyebrowPencilOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    // paint: blue, green, red; opacity in 0 .. 256.
    EyebrowPencilOperation(const int paint[3], int opacity) : m_paint{paint[0], paint[1], paint[2]}, m_opacity(opacity)
    {
    }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    int m_paint[3];
    int m_opacity;
};

extern template class EyebrowPencilOperation<unsigned char>;
extern template class EyebrowPencilOperation<unsigned short>;

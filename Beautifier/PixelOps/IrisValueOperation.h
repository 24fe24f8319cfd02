// IrisValueOperation<tag, T>: the pupil and iris pass of the eye value
// passes, on the value of an HSV map (value driver, quartic weight; max
// from extra). With vb the value before the pass and v as it changes:
// - in the pupil (e = qP / pupil ratio^2 < 1, qP measured from the pupil's
//   centre, the iris centre moved by the record's spare vector): the value
//   is darkened by the darkening times m = (1 - e^8) min(P, 1) w, bright
//   pupils (highlights) above the threshold pulled down to it;
// - in the middle of the iris ring: the value is raised by the gain,
//   more for dark or saturated pixels;
// - the mask's sample (of the map's value depth) brings vb back.
// The caller gives a usable iris.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

class Iris;

template <class Tag, class T>
class IrisValueOperation final : public PixelOperation<unsigned char, 1, 2>
{
public:
    typedef PixelOperationBase::Extra Extra;

    IrisValueOperation(const Iris* iris, double darkening, int threshold, double gain, const ZGeneralPixelMap* mask)
        : m_iris(iris), m_darkening(darkening), m_threshold(threshold), m_gain(gain), m_mask(mask)
    {
    }

    // The region walk with this functor's process_pixel inlined (the same
    // pixels as the walk through the base).
    void apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0, double p1,
                      const ZVector& points, const int* const curves[2], int n, Extra extra,
                      int step_divisor) override;
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const Iris* m_iris;
    double m_darkening;
    int m_threshold;
    double m_gain;
    const ZGeneralPixelMap* m_mask;
};

extern template class IrisValueOperation<Z8_PixelHSV_tag, unsigned char>;
extern template class IrisValueOperation<Z16_PixelHSV_tag, unsigned short>;

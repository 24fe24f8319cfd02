// SharpenOperation<tag, T>: sharpens the value of an HSV map against a
// reference (see ReferenceValueOperation) with a strength that falls off
// from a centre instead of the walk's weight (its weight profile is 0): with
// R the radius squared and (cx0, cy0) the stored centre,
// k = p0 R / ((x - cx0)^2 + (y - cy0)^2 + R). A strength that is not finite
// (R = 0 at the centre) leaves the pixel alone.
#pragma once

#include "Beautifier/PixelOps/ReferenceValueOperation.h"

template <class Tag, class T>
class SharpenOperation final : public ReferenceValueOperation<Tag, T>
{
public:
    typedef PixelOperationBase::Extra Extra;

    SharpenOperation(const ZGeneralPixelMap* reference, int offset_x, int offset_y, int centre_x, int centre_y,
                     double radius_squared)
        : ReferenceValueOperation<Tag, T>(reference, offset_x, offset_y), m_centre_x(centre_x),
          m_centre_y(centre_y), m_radius_squared(radius_squared)
    {
    }

    int inq_weight_profile() const override { return 0; }
    // The region walk with this functor's process_pixel inlined (the same
    // pixels as the walk through the base).
    void apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0, double p1,
                      const ZVector& points, const int* const curves[2], int n, Extra extra,
                      int step_divisor) override;
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    int m_centre_x;
    int m_centre_y;
    double m_radius_squared;
};

extern template class SharpenOperation<Z8_PixelHSV_tag, unsigned char>;
extern template class SharpenOperation<Z16_PixelHSV_tag, unsigned short>;

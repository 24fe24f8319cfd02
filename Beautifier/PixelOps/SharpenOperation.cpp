/*
 * Sharpens the value with a strength set by the distance from a stored centre. apply_region hands
 * the walk this final type, so the walk calls process_pixel directly.
 */
#include "Beautifier/PixelOps/SharpenOperation.h"
#include "Beautifier/PixelOps/PixelOperation_walk.h"

template <class Tag, class T>
void SharpenOperation<Tag, T>::process_pixel(double, double, double p0, double, ZGeneralPixelMap* map, int x, int y,
                                             int, int, int, Extra extra, int, int, int, int)
{
    // Converted to double before subtracting, so neither the differences nor their squares can
    // overflow int.
    const double dx = double(x) - m_centre_x, dy = double(y) - m_centre_y;
    // The strength is p0 at the centre and p0 / 2 where the squared distance equals
    // m_radius_squared.
    this->sharpen_pixel(map, x, y, p0 * m_radius_squared / (dx * dx + dy * dy + m_radius_squared), extra, false);
}

template <class Tag, class T>
void SharpenOperation<Tag, T>::apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1,
                                            double p0, double p1, const ZVector& points,
                                            const int* const curves[2], int n, Extra extra, int step_divisor)
{
    this->s_walk(*this, map, x0, y0, x1, y1, p0, p1, points, curves, n, extra, step_divisor);
}

template class SharpenOperation<Z8_PixelHSV_tag, unsigned char>;
template class SharpenOperation<Z16_PixelHSV_tag, unsigned short>;

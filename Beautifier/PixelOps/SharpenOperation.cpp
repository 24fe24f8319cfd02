#include "Beautifier/PixelOps/SharpenOperation.h"

template <class Tag, class T>
void SharpenOperation<Tag, T>::process_pixel(double, double, double p0, double, ZGeneralPixelMap* map, int x, int y,
                                             int, int, int, Extra extra, int, int, int, int)
{
    const double dx = double(x) - m_centre_x, dy = double(y) - m_centre_y;
    this->sharpen_pixel(map, x, y, p0 * m_radius_squared / (dx * dx + dy * dy + m_radius_squared), extra, false);
}

template class SharpenOperation<Z8_PixelHSV_tag, unsigned char>;
template class SharpenOperation<Z16_PixelHSV_tag, unsigned short>;

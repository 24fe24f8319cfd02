/*
 * Sharpens the value with a strength that ignores the sign of the weight: w = 0.5 and w = -0.5
 * both give p0 / 4.
 */
#include "Beautifier/PixelOps/SharpenOperation2.h"

template <class Tag, class T>
void SharpenOperation2<Tag, T>::process_pixel(double w, double, double p0, double, ZGeneralPixelMap* map, int x,
                                              int y, int, int, int, Extra extra, int, int, int, int)
{
    this->sharpen_pixel(map, x, y, p0 * w * w, extra, false);
}

template class SharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
template class SharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

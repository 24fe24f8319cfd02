/*
 * Scales the saturation byte by a factor that the walk's weight moves from 1 towards p0.
 */
#include "Beautifier/PixelOps/SaturationOperation.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

template <class Tag>
void SaturationOperation<Tag>::process_pixel(double w, double, double p0, double, ZGeneralPixelMap* map, int x,
                                             int y, int, int, int, Extra, int, int, int, int)
{
    unsigned char* p = map->inq_pixel(x, y);
    const double s = p[1];
    // With w = 0.5, p0 = 1.5 and s = 100 this gives 50 + 75 = 125.
    p[1] = static_cast<unsigned char>(s_truncate_sample((1.0 - w) * s + w * p0 * s, 255));
}

template class SaturationOperation<Z8_PixelHSV_tag>;
template class SaturationOperation<Z16_PixelHSV_tag>;

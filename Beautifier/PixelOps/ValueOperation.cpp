/*
 * Blends each value towards a power curve scaled around half the channel maximum.
 */
#include "Beautifier/PixelOps/ValueOperation.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>

template <class Tag>
void ValueOperation<Tag>::process_pixel(double w, double, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                                        int, int, int, Extra extra, int, int, int, int)
{
    unsigned char* p = map->inq_pixel(x, y);
    const int max = s_value_max(extra, Tag::value_max);
    const double h = max / 2.0;
    const double v = Tag::read_value(p);
    // With max = 255, w = 1, p0 = 2, p1 = 0 and v = 51: 0.16 / 1.4 * 127.5 = 14.57, stored as 14.
    const double result = (1.0 - w) * v + (std::pow(v / h, p0) / (0.4 * p0 + 0.6) - p1) * h * w;
    // Tested before the clamp, which would turn infinity into max and not-a-number into 0.
    if (!std::isfinite(result))
        return;
    Tag::write_value(p, unsigned(s_truncate_sample(result, max)));
}

template class ValueOperation<Z8_PixelHSV_tag>;
template class ValueOperation<Z16_PixelHSV_tag>;

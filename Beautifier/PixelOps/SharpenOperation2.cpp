#include "Beautifier/PixelOps/SharpenOperation2.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>

template <class Tag, class T>
void SharpenOperation2<Tag, T>::process_pixel(double w, double, double p0, double, ZGeneralPixelMap* map, int x,
                                              int y, int, int, int, Extra extra, int, int, int, int)
{
    unsigned r = 0;
    if (!s_reference_sample<T>(m_reference, x - m_offset_x, y - m_offset_y, &r))
        return;
    unsigned char* p = map->inq_pixel(x, y);
    const double k = p0 * w * w;
    const double result = (k + 1.0) * Tag::read_value(p) - k * r;
    if (!std::isfinite(result))
        return;
    Tag::write_value(p, unsigned(s_truncate_sample(result, s_value_max(extra, Tag::value_max))));
}

template class SharpenOperation2<Z8_PixelHSV_tag, unsigned char>;
template class SharpenOperation2<Z16_PixelHSV_tag, unsigned short>;

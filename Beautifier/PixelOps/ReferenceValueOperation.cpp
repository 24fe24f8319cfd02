#include "Beautifier/PixelOps/ReferenceValueOperation.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>

template <class Tag, class T>
void ReferenceValueOperation<Tag, T>::sharpen_pixel(ZGeneralPixelMap* map, int x, int y, double k, Extra extra,
                                                    bool darken_only) const
{
    unsigned r = 0;
    if (!s_reference_sample<T>(m_reference, x - m_offset_x, y - m_offset_y, &r))
        return;
    unsigned char* p = map->inq_pixel(x, y);
    const unsigned v = Tag::read_value(p);
    if (darken_only && !(v < r))
        return;
    const double result = (k + 1.0) * v - k * r;
    if (!std::isfinite(result))
        return;
    Tag::write_value(p, unsigned(s_truncate_sample(result, s_value_max(extra, Tag::value_max))));
}

template class ReferenceValueOperation<Z8_PixelHSV_tag, unsigned char>;
template class ReferenceValueOperation<Z16_PixelHSV_tag, unsigned short>;

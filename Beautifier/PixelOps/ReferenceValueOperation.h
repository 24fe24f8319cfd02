// ReferenceValueOperation<tag, T>: the common part of the value functors
// that sharpen the value of an HSV map against a reference map (a blurred
// value map): the reference, its offset, and the sharpening itself,
// v' = (k + 1) v - k r, clamped to 0..max (max from extra, see
// PixelOperationBase::s_value_max) and truncated, where r is sample 0 (of
// type T: 8 bits beside the 8-bit layout, 16 beside the 16-bit one) of the
// reference at (x - offset_x, y - offset_y). A pixel whose reference lies
// outside the reference map, or whose result is not finite, is left alone.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"

#include <cmath>

template <class Tag, class T>
class ReferenceValueOperation : public PixelOperation<unsigned char, 1, 2>
{
protected:
    ReferenceValueOperation(const ZGeneralPixelMap* reference, int offset_x, int offset_y)
        : m_reference(reference), m_offset_x(offset_x), m_offset_y(offset_y)
    {
    }
    ~ReferenceValueOperation() = default;

    // The sharpening of pixel (x, y) with strength k; with darken_only only
    // where the value lies below the reference. In the header: every pixel
    // of the sharpening functors comes through here.
    void sharpen_pixel(ZGeneralPixelMap* map, int x, int y, double k, Extra extra, bool darken_only) const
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

private:
    const ZGeneralPixelMap* m_reference;
    int m_offset_x;
    int m_offset_y;
};

extern template class ReferenceValueOperation<Z8_PixelHSV_tag, unsigned char>;
extern template class ReferenceValueOperation<Z16_PixelHSV_tag, unsigned short>;

/*
 * Allocates or adopts a pixel buffer and frees it on destruction, without consulting the reference
 * count.
 */
#include "ZLibrary/Image/ZPixelMapData.h"

#include <cstddef>

namespace {

// Bytes of a packed buffer; a negative width or height counts as zero.
std::size_t packed_size(const ZPixelMapAttrs& a)
{
    if (a.width <= 0 || a.height <= 0)
        return 0;
    // Widened before multiplying: 30000 x 30000 in colour is 3,600,000,000 bytes, more than a
    // 32-bit int holds.
    return std::size_t(a.width) * std::size_t(ZPixelMapData::s_inq_bytes_per_pixel(a)) *
           std::size_t(a.height);
}

}  // namespace

// The pixels start uninitialised. The count starts at 0, so a holder must acquire() before
// release() can return true.
ZPixelMapData::ZPixelMapData(const ZPixelMapAttrs& attrs)
    : m_count(0),
      m_attrs(attrs),
      m_bytes_per_pixel(s_inq_bytes_per_pixel(attrs)),
      m_bytes_per_row(s_inq_bytes_per_row(attrs)),
      m_pixels(new unsigned char[packed_size(attrs)]),
      m_never_free(false)
{
}

ZPixelMapData::ZPixelMapData(const ZPixelMapAttrs& attrs, unsigned char* pixels, int bytes_per_row)
    : m_count(0),
      m_attrs(attrs),
      m_bytes_per_pixel(s_inq_bytes_per_pixel(attrs)),
      m_bytes_per_row(bytes_per_row != 0 ? bytes_per_row : s_inq_bytes_per_row(attrs)),
      m_pixels(pixels),
      m_never_free(false)
{
}

ZPixelMapData::~ZPixelMapData()
{
    // The flag takes effect only here, so it may be set at any time before destruction.
    if (!m_never_free)
        delete[] m_pixels;
}

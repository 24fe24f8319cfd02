// Shared pixel storage of the older 8-bit pixel map. The reference count is a
// plain integer: maps sharing a storage are handled on one thread at a time.
#pragma once

#include "ZLibrary/Image/ZPixelMapAttrs.h"

class ZPixelMapData
{
public:
    // Owned buffer of width * bytes per pixel * height bytes, packed rows.
    explicit ZPixelMapData(const ZPixelMapAttrs& attrs);
    // Takes pixels (released with array delete unless set_never_free_data is
    // called); bytes_per_row 0 means width * bytes per pixel.
    ZPixelMapData(const ZPixelMapAttrs& attrs, unsigned char* pixels, int bytes_per_row);
    ~ZPixelMapData();
    ZPixelMapData(const ZPixelMapData&) = delete;
    ZPixelMapData& operator=(const ZPixelMapData&) = delete;

    // 4 for colour, 1 for grey.
    static int s_inq_bytes_per_pixel(const ZPixelMapAttrs& attrs) { return attrs.colour ? 4 : 1; }
    // width * bytes per pixel.
    static int s_inq_bytes_per_row(const ZPixelMapAttrs& attrs)
    {
        return attrs.width * s_inq_bytes_per_pixel(attrs);
    }

    void acquire() { ++m_count; }
    // True when the count was 1: no map holds the storage any more.
    bool release() { return m_count-- == 1; }
    void set_never_free_data() { m_never_free = true; }

    int inq_ref_count() const { return m_count; }
    const ZPixelMapAttrs& inq_attrs() const { return m_attrs; }
    int inq_bytes_per_pixel() const { return m_bytes_per_pixel; }
    int inq_bytes_per_row() const { return m_bytes_per_row; }
    unsigned char* inq_pixels() const { return m_pixels; }
    bool inq_never_free() const { return m_never_free; }

private:
    int m_count;
    ZPixelMapAttrs m_attrs;
    int m_bytes_per_pixel;
    int m_bytes_per_row;
    unsigned char* m_pixels;
    bool m_never_free;
};

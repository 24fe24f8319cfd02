// ZPixelMap: the older 8-bit raster, one grey byte or four colour bytes
// (blue, green, red, alpha) per pixel, over reference-counted storage that
// several maps may share. The file readers decode into it before a
// ZGeneralPixelMap is made from it.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZPixelMapAttrs.h"
#include "ZLibrary/Image/ZPixelMapData.h"

class ZPixelMap
{
public:
    // A map without storage.
    ZPixelMap();
    // New owned storage of that shape, contents undefined.
    explicit ZPixelMap(const ZPixelMapAttrs& attrs);
    // adopt: the storage takes over pixels and frees it; otherwise the rows
    // of pixels are copied into new owned storage (bytes_per_row 0: packed).
    ZPixelMap(const ZPixelMapAttrs& attrs, bool adopt, unsigned char* pixels, int bytes_per_row);
    // Over memory the map does never free.
    ZPixelMap(const ZPixelMapAttrs& attrs, unsigned char* pixels, int bytes_per_row);
    // Deep copy with packed rows.
    ZPixelMap(const ZPixelMap& other);
    ~ZPixelMap();
    ZPixelMap& operator=(const ZPixelMap&) = delete;

    // New owned storage of that shape holding a copy of the rows of pixels;
    // storage held before is let go first.
    void init_from(const ZPixelMapAttrs& attrs, const unsigned char* pixels, int bytes_per_row);
    // A new heap map sharing this storage; the caller owns it.
    ZPixelMap* new_reference() const;
    // Lets go of the own storage and shares other's.
    void set_image_reference(const ZPixelMap& other);
    // (0, 0) to (width, height).
    ZIntRect inq_irect() const;
    // Zeroes width * bytes per pixel bytes of every row.
    void clear();

    bool inq_has_storage() const { return m_data != nullptr; }
    ZPixelMapData* inq_storage() const { return m_data; }
    // Shape queries; a map without storage is 0 by 0 grey.
    ZPixelMapAttrs inq_attrs() const { return m_data ? m_data->inq_attrs() : ZPixelMapAttrs(); }
    int inq_width() const { return m_data ? m_data->inq_attrs().width : 0; }
    int inq_height() const { return m_data ? m_data->inq_attrs().height : 0; }
    bool inq_colour() const { return m_data ? m_data->inq_attrs().colour : false; }
    int inq_bytes_per_pixel() const { return m_data ? m_data->inq_bytes_per_pixel() : 1; }
    int inq_bytes_per_row() const { return m_data ? m_data->inq_bytes_per_row() : 0; }
    unsigned char* inq_data() const { return m_data ? m_data->inq_pixels() : nullptr; }
    // Start of row y; not checked.
    unsigned char* inq_row(int y) const;

private:
    void attach(ZPixelMapData* d);
    void detach();
    static void copy_rows(ZPixelMapData* dst, const unsigned char* pixels, int bytes_per_row);

    ZPixelMapData* m_data;
};

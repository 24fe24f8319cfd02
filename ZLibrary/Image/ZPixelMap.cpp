/*
 * Maps are thin handles on a counted storage block: attach() takes a reference and detach() gives
 * it up, deleting the block when release() reports true. Constructors and init_from() make a fresh
 * block, while new_reference() and set_image_reference() share an existing one, so pixel writes
 * through one sharing map show in the others.
 */
#include "ZLibrary/Image/ZPixelMap.h"

#include <cstddef>
#include <cstring>

ZPixelMap::ZPixelMap() : m_data(nullptr) {}

ZPixelMap::ZPixelMap(const ZPixelMapAttrs& attrs) : m_data(nullptr)
{
    attach(new ZPixelMapData(attrs));
}

ZPixelMap::ZPixelMap(const ZPixelMapAttrs& attrs, bool adopt, unsigned char* pixels,
                     int bytes_per_row)
    : m_data(nullptr)
{
    if (adopt) {
        attach(new ZPixelMapData(attrs, pixels, bytes_per_row));
    } else {
        ZPixelMapData* d = new ZPixelMapData(attrs);
        attach(d);
        copy_rows(d, pixels, bytes_per_row);
    }
}

ZPixelMap::ZPixelMap(const ZPixelMapAttrs& attrs, unsigned char* pixels, int bytes_per_row)
    : m_data(nullptr)
{
    ZPixelMapData* d = new ZPixelMapData(attrs, pixels, bytes_per_row);
    d->set_never_free_data();
    attach(d);
}

ZPixelMap::ZPixelMap(const ZPixelMap& other) : m_data(nullptr)
{
    if (other.m_data == nullptr)
        return;
    ZPixelMapData* d = new ZPixelMapData(other.m_data->inq_attrs());
    attach(d);
    copy_rows(d, other.m_data->inq_pixels(), other.m_data->inq_bytes_per_row());
}

ZPixelMap::~ZPixelMap()
{
    detach();
}

// Overwrites m_data without releasing it, so a map that already holds storage must call detach()
// first. Null is accepted and leaves the map without storage.
void ZPixelMap::attach(ZPixelMapData* d)
{
    m_data = d;
    if (m_data)
        m_data->acquire();
}

void ZPixelMap::detach()
{
    if (m_data && m_data->release())
        delete m_data;
    m_data = nullptr;
}

// Copies only the pixel bytes of each row, stepping both sides by their own stride. With 5 pixels
// of 4 bytes and a source stride of 24, 20 bytes are copied and 4 skipped; stride 0 steps by 20.
void ZPixelMap::copy_rows(ZPixelMapData* dst, const unsigned char* pixels, int bytes_per_row)
{
    const ZPixelMapAttrs& a = dst->inq_attrs();
    if (pixels == nullptr || a.width <= 0 || a.height <= 0)
        return;
    const std::size_t row = std::size_t(a.width) * std::size_t(dst->inq_bytes_per_pixel());
    const std::ptrdiff_t src_step =
        bytes_per_row != 0 ? std::ptrdiff_t(bytes_per_row) : std::ptrdiff_t(row);
    const std::ptrdiff_t dst_step = dst->inq_bytes_per_row();
    unsigned char* out = dst->inq_pixels();
    for (int y = 0; y < a.height; ++y) {
        std::memcpy(out, pixels, row);
        out += dst_step;
        pixels += src_step;
    }
}

void ZPixelMap::init_from(const ZPixelMapAttrs& attrs, const unsigned char* pixels,
                          int bytes_per_row)
{
    // Build the new storage first: pixels may lie in the storage let go.
    ZPixelMapData* d = new ZPixelMapData(attrs);
    copy_rows(d, pixels, bytes_per_row);
    detach();
    attach(d);
}

ZPixelMap* ZPixelMap::new_reference() const
{
    ZPixelMap* p = new ZPixelMap();
    p->attach(m_data);
    return p;
}

void ZPixelMap::set_image_reference(const ZPixelMap& other)
{
    // Without the self test, detach() could delete the block that d still points to.
    if (&other == this || other.m_data == m_data)
        return;
    ZPixelMapData* d = other.m_data;
    detach();
    attach(d);
}

ZIntRect ZPixelMap::inq_irect() const
{
    return ZIntRect(ZIntVector2(0, 0), inq_width(), inq_height());
}

// Row padding keeps its bytes, and every map sharing the storage sees the zeroes.
void ZPixelMap::clear()
{
    if (m_data == nullptr)
        return;
    const ZPixelMapAttrs& a = m_data->inq_attrs();
    if (a.width <= 0 || a.height <= 0 || m_data->inq_pixels() == nullptr)
        return;
    const std::size_t row = std::size_t(a.width) * std::size_t(m_data->inq_bytes_per_pixel());
    unsigned char* p = m_data->inq_pixels();
    for (int y = 0; y < a.height; ++y, p += m_data->inq_bytes_per_row())
        std::memset(p, 0, row);
}

unsigned char* ZPixelMap::inq_row(int y) const
{
    // Widening y first keeps the product from overflowing int, as 50000 rows of 50000 bytes would.
    return inq_data() + std::ptrdiff_t(y) * inq_bytes_per_row();
}

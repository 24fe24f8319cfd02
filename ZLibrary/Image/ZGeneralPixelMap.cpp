/*
 * Manages a two-dimensional pixel buffer that a map either owns or borrows, and copies rectangles
 * between maps. The copying constructors allocate through init and then fill through copy_rect,
 * which clips with clip_copy_rect and takes a row function from conversion when the formats
 * differ. Only the 8 and 16 bit grey and BGRA formats convert into each other; other formats copy
 * only to themselves. owns_data decides whether release_owned frees the buffer, so code that
 * passes a buffer on has to clear or set that flag along with the pointer. A borrowed buffer must
 * outlive the map that views it.
 */
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "ZLibrary/Core/ZLargePages.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZPixelMap.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// Format table; -1 marks a value outside 0-9.
int table_bytes_per_pixel(zpixelformat_t f)
{
    // Indexed by the numeric format value, so the order has to match zpixelformat_t and the tables
    // in inq_samples_per_pixel and inq_bytes_per_sample.
    static const int bpp[10] = {1, 2, 2, 4, 8, 4, 4, 8, 16, 32};
    return (f >= 0 && f <= 9) ? bpp[f] : -1;
}

void warn_illegal_format()
{
    ZProgramErrorOutput::do_warn("Illegal pixel type", k_source, 5631);
}

// Bytes per pixel of a format, warning once for an illegal one (then 0).
int checked_bytes_per_pixel(zpixelformat_t f)
{
    int bpp = table_bytes_per_pixel(f);
    if (bpp < 0) {
        warn_illegal_format();
        return 0;
    }
    return bpp;
}

// A size the caller passes as zero or more; a negative one is reported and
// taken as zero so that no loop or allocation sees it.
int checked_dimension(int v, int line)
{
    if (v < 0) {
        ZProgramErrorOutput::do_warn("Negative pixel map size", k_source, line);
        return 0;
    }
    return v;
}

// Packed row length; a row that cannot be addressed with an int stride is
// an allocation the system cannot make.
int packed_row_bytes(int width, int bpp)
{
    // The product is formed in 64 bits so that the test sees its true value: 70,000,000 pixels of
    // 32 bytes make 2,240,000,000, above the int limit of 2,147,483,647.
    long long row = (long long)width * bpp;
    if (row > INT_MAX)
        throw std::bad_alloc();
    return int(row);
}

unsigned char* allocate(int height, int bytes_per_row)
{
    std::size_t n = std::size_t(height) * std::size_t(bytes_per_row);
    // The bytes are uninitialised; callers fill or clear them. A size of zero still yields a
    // non-null pointer that has to be released with delete[].
    unsigned char* p = new unsigned char[n];
    // Fresh photograph-sized maps are written through once: large pages
    // spare a page fault per 4 KB.
    ZLargePages::advise(p, n);
    return p;
}

// ---- Row conversions -------------------------------------------------------

typedef void (*row_op_t)(const unsigned char* s, unsigned char* d, int cols);

// Multiplying by 257 repeats the byte in both halves of the sample, so the full range is reached:
// 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
void y8_to_y16(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i)
        st16(d + 2 * i, uint32_t(s[i]) * 257u);
}
void y8_to_bgra8(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, d += 4) {
        d[0] = d[1] = d[2] = s[i];
        d[3] = 255;
    }
}
void y8_to_bgra16(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, d += 8) {
        uint32_t v = uint32_t(s[i]) * 257u;
        st16(d, v);
        st16(d + 2, v);
        st16(d + 4, v);
        st16(d + 6, 65535u);
    }
}
// Keeping the high byte exactly undoes the widening by 257: 32896 >> 8 is 128 again.
void y16_to_y8(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i)
        d[i] = (unsigned char)(ld16(s + 2 * i) >> 8);
}
void y16_to_bgra8(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, d += 4) {
        d[0] = d[1] = d[2] = (unsigned char)(ld16(s + 2 * i) >> 8);
        d[3] = 255;
    }
}
void y16_to_bgra16(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, d += 8) {
        uint32_t v = ld16(s + 2 * i);
        st16(d, v);
        st16(d + 2, v);
        st16(d + 4, v);
        st16(d + 6, 65535u);
    }
}
// The weights for blue, green and red add up to 256, so the shift by 8 keeps neutral pixels
// unchanged: 200, 200, 200 gives 51200 >> 8 = 200. Alpha is ignored.
void bgra8_to_y8(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, s += 4)
        d[i] = (unsigned char)((25u * s[0] + 154u * s[1] + 77u * s[2]) >> 8);
}
// The weighted sum is stored without the shift, which keeps its fraction in the low byte. 200,
// 200, 200 gives 51200, whose high byte is 200 again; the largest result is 255 * 256 = 65280.
void bgra8_to_y16(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols; ++i, s += 4)
        st16(d + 2 * i, 25u * s[0] + 154u * s[1] + 77u * s[2]);
}
void bgra8_to_bgra16(const unsigned char* s, unsigned char* d, int cols)
{
    // Samples are converted alike, alpha included, so the loop runs over cols * 4 samples instead
    // of pixels.
    for (int i = 0; i < cols * 4; ++i)
        st16(d + 2 * i, uint32_t(s[i]) * 257u);
}
void bgra16_to_y8(const unsigned char* s, unsigned char* d, int cols)
{
    // The sum of 16 bit samples is at most 65535 * 256 = 16,776,960 and fits 32 bits. Shifting by
    // 16 removes both the weight scale and the low byte.
    for (int i = 0; i < cols; ++i, s += 8)
        d[i] = (unsigned char)((25u * ld16(s) + 154u * ld16(s + 2) + 77u * ld16(s + 4)) >> 16);
}
void bgra16_to_y16(const unsigned char* s, unsigned char* d, int cols)
{
    // Here the shift removes only the weight scale, so white stays 65535.
    for (int i = 0; i < cols; ++i, s += 8)
        st16(d + 2 * i, (25u * ld16(s) + 154u * ld16(s + 2) + 77u * ld16(s + 4)) >> 8);
}
void bgra16_to_bgra8(const unsigned char* s, unsigned char* d, int cols)
{
    for (int i = 0; i < cols * 4; ++i)
        d[i] = (unsigned char)(ld16(s + 2 * i) >> 8);
}

// The conversion between two different formats, or null for a pair that is
// not converted.
row_op_t conversion(zpixelformat_t from, zpixelformat_t to)
{
    // Equal formats also give null, so a caller has to test for equality first, as copy_rect does.
    switch (from) {
    case zpf_y8:
        return to == zpf_y16 ? y8_to_y16 : to == zpf_bgra8 ? y8_to_bgra8
             : to == zpf_bgra16 ? y8_to_bgra16 : nullptr;
    case zpf_y16:
        return to == zpf_y8 ? y16_to_y8 : to == zpf_bgra8 ? y16_to_bgra8
             : to == zpf_bgra16 ? y16_to_bgra16 : nullptr;
    case zpf_bgra8:
        return to == zpf_y8 ? bgra8_to_y8 : to == zpf_y16 ? bgra8_to_y16
             : to == zpf_bgra16 ? bgra8_to_bgra16 : nullptr;
    case zpf_bgra16:
        return to == zpf_y8 ? bgra16_to_y8 : to == zpf_y16 ? bgra16_to_y16
             : to == zpf_bgra8 ? bgra16_to_bgra8 : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

// ---- Construction ------------------------------------------------------------

ZGeneralPixelMap::ZGeneralPixelMap()
    : width(0), height(0), flags(1), pixelformat(zpf_y8), bytes_per_pixel(0), bytes_per_row(0),
      data(nullptr), owns_data(false)
{
}

// Delegating to the empty constructor makes the object complete before init runs. If the body then
// throws, the destructor runs and finds consistent members.
ZGeneralPixelMap::ZGeneralPixelMap(int w, int h, zpixelformat_t format) : ZGeneralPixelMap()
{
    init(w, h, format);
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZSize& size, zpixelformat_t format) : ZGeneralPixelMap()
{
    init(size.width, size.height, format);
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZGeneralPixelMap& other) : ZGeneralPixelMap()
{
    // The copy gets its own packed buffer even when other is a view with a wider stride.
    init(other.width, other.height, other.pixelformat);
    copy_rect(&other, other.inq_irect(), ZIntVector2(0, 0), false);
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZGeneralPixelMap& other, zpixelformat_t format)
    : ZGeneralPixelMap()
{
    init(other.width, other.height, format);
    // A pair that is not converted writes nothing: give zeros rather than
    // whatever the new buffer held.
    if (format != other.pixelformat && conversion(other.pixelformat, format) == nullptr)
        clear();
    copy_rect(&other, other.inq_irect(), ZIntVector2(0, 0), false);
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZGeneralPixelMap& other, const ZIntRect& rect)
    : ZGeneralPixelMap()
{
    init(rect.x1 - rect.x0, rect.y1 - rect.y0, other.pixelformat);
    // copy_rect writes only where rect overlaps other, so the rest has to be zeroed first. With
    // rect.x0 = -2, column 0 of other lands in column 2, and columns 0 and 1 stay zero.
    if (!other.inq_irect().inq_contains(rect))
        clear();
    copy_rect(&other, rect, ZIntVector2(0, 0), false);
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZGeneralPixelMap* other, const ZIntRect& rect)
    : ZGeneralPixelMap()
{
    wrap(other, rect);
}

ZGeneralPixelMap::ZGeneralPixelMap(ZGeneralPixelMap&& other) noexcept
    : width(other.width), height(other.height), flags(other.flags),
      pixelformat(other.pixelformat), bytes_per_pixel(other.bytes_per_pixel),
      bytes_per_row(other.bytes_per_row), data(other.data), owns_data(other.owns_data)
{
    // The source keeps its pointer and size and becomes a view of the buffer, which is now freed
    // by this map.
    other.owns_data = false;
}

ZGeneralPixelMap::ZGeneralPixelMap(const QImage& image) : ZGeneralPixelMap()
{
    width = std::max(0, image.width());
    height = std::max(0, image.height());
    flags = 1;
    pixelformat = zpf_bgra8;
    bytes_per_pixel = 4;
    bytes_per_row = packed_row_bytes(width, 4);
    data = allocate(height, bytes_per_row);
    owns_data = true;
    if (width == 0 || height == 0)
        return;
    // Format_ARGB32 stores a pixel as one 32 bit value, which on a little-endian machine lies in
    // memory as blue, green, red, alpha, the order of zpf_bgra8.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull() || argb.width() != width || argb.height() != height) {
        // The conversion could not be made (out of memory): transparent black.
        clear();
        return;
    }
    const unsigned char* bits = argb.constBits();
    const std::ptrdiff_t line = argb.bytesPerLine();
    for (int y = 0; y < height; ++y)
        std::memcpy(inq_row(y), bits + line * (height - 1 - y), std::size_t(bytes_per_row));
}

ZGeneralPixelMap::ZGeneralPixelMap(const ZPixelMap& old) : ZGeneralPixelMap()
{
    width = std::max(0, old.inq_width());
    height = std::max(0, old.inq_height());
    flags = 1;
    pixelformat = old.inq_colour() ? zpf_bgra8 : zpf_y8;
    bytes_per_pixel = old.inq_bytes_per_pixel();
    const int row = packed_row_bytes(width, bytes_per_pixel);
    // The older map's stride is kept; one shorter than a row cannot be.
    bytes_per_row = std::max(old.inq_bytes_per_row(), row);
    data = allocate(height, bytes_per_row);
    owns_data = true;
    const unsigned char* src = old.inq_data();
    if (height == 0 || src == nullptr)
        return;
    if (bytes_per_row == old.inq_bytes_per_row()) {
        // Byte for byte, padding included, except the padding after the
        // last row, which the older map's memory need not hold.
        std::size_t head = std::size_t(height - 1) * std::size_t(bytes_per_row);
        std::memcpy(data, src, head + std::size_t(row));
        std::memset(data + head + row, 0, std::size_t(bytes_per_row - row));
    } else {
        // Reached only when the older stride is smaller than one row. The source is stepped with
        // its own stride, while the target uses the packed one.
        const std::ptrdiff_t step = old.inq_bytes_per_row();
        for (int y = 0; y < height; ++y) {
            std::memcpy(inq_row(y), src + step * y, std::size_t(row));
            std::memset(inq_row(y) + row, 0, std::size_t(bytes_per_row - row));
        }
    }
}

ZGeneralPixelMap::ZGeneralPixelMap(ZPixelMap* old) : ZGeneralPixelMap()
{
    if (old == nullptr)
        return;
    width = old->inq_width();
    height = old->inq_height();
    pixelformat = old->inq_colour() ? zpf_bgra8 : zpf_y8;
    bytes_per_pixel = old->inq_bytes_per_pixel();
    bytes_per_row = old->inq_bytes_per_row();
    data = old->inq_data();
    // Only a view: old keeps the buffer and has to outlive this map.
    owns_data = false;
}

ZGeneralPixelMap::ZGeneralPixelMap(ZPixelMap* old, const ZIntRect& rect) : ZGeneralPixelMap()
{
    if (old == nullptr)
        return;
    width = rect.x1 - rect.x0;
    height = rect.y1 - rect.y0;
    pixelformat = old->inq_colour() ? zpf_bgra8 : zpf_y8;
    bytes_per_pixel = old->inq_bytes_per_pixel();
    bytes_per_row = old->inq_bytes_per_row();
    data = old->inq_data();
    // Moves to pixel (x0, y0) of the older map. With 4 bytes per pixel and a stride of 400, the
    // corner (10, 2) is 40 + 800 = 840 bytes in. The rectangle is not clipped, so it has to lie
    // inside old.
    if (data != nullptr)
        data += std::ptrdiff_t(rect.x0) * bytes_per_pixel + std::ptrdiff_t(rect.y0) * bytes_per_row;
    owns_data = false;
}

ZGeneralPixelMap::~ZGeneralPixelMap()
{
    release_owned();
}

void ZGeneralPixelMap::release_owned()
{
    // data is left as it is, so a caller that goes on using the map has to store a new pointer or
    // null afterwards.
    if (owns_data)
        delete[] data;
    owns_data = false;
}

// ---- Set-up and reshaping ----------------------------------------------------

void ZGeneralPixelMap::init(int w, int h, zpixelformat_t format)
{
    int bpp = checked_bytes_per_pixel(format);
    w = checked_dimension(w, 5637);
    h = checked_dimension(h, 5637);
    // The row size and the buffer come before any member is changed, so a throw leaves the map as
    // it was. An earlier buffer is not released here; the constructors arrive with none.
    int bpr = packed_row_bytes(w, bpp);
    unsigned char* p = allocate(h, bpr);
    width = w;
    height = h;
    flags = 1;
    pixelformat = format;
    bytes_per_pixel = bpp;
    bytes_per_row = bpr;
    data = p;
    owns_data = true;
}

void ZGeneralPixelMap::init(int w, int h, zpixelformat_t format, int bpr, unsigned char* p,
                            bool owns)
{
    int bpp = checked_bytes_per_pixel(format);
    w = checked_dimension(w, 5638);
    h = checked_dimension(h, 5638);
    width = w;
    height = h;
    flags = 1;
    pixelformat = format;
    bytes_per_pixel = bpp;
    // A stride of zero or less asks for packed rows. The buffer is taken as it is, and with owns
    // set it must come from new[], since release_owned uses delete[].
    bytes_per_row = bpr > 0 ? bpr : packed_row_bytes(w, bpp);
    data = p;
    owns_data = owns;
}

void ZGeneralPixelMap::set_null()
{
    release_owned();
    width = 0;
    height = 0;
    flags = 1;
    pixelformat = zpf_y8;
    bytes_per_pixel = 0;
    bytes_per_row = 0;
    data = nullptr;
    owns_data = false;
}

void ZGeneralPixelMap::clear()
{
    if (data == nullptr || width <= 0 || height <= 0 || bytes_per_pixel <= 0)
        return;
    const std::size_t row = std::size_t(width) * std::size_t(bytes_per_pixel);
    // Without gaps between rows one call clears everything. Otherwise rows are cleared singly, so
    // that a view of a rectangle leaves the pixels beside it alone.
    if (inq_rows_contiguous()) {
        std::memset(data, 0, row * std::size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memset(inq_row(y), 0, row);
}

bool ZGeneralPixelMap::inq_reformat_quick(int w, int h, zpixelformat_t format) const
{
    int bpp = checked_bytes_per_pixel(format);
    // Capacity is measured by the present stride and height, not by the original allocation. A
    // packed 100 by 100 bgra8 map has 40000 bytes and can take 200 by 200 in y8; once reshaped to
    // 10 by 10 in y8 it counts as 100 bytes.
    return (long long)bytes_per_row * height >= (long long)w * h * bpp;
}

void ZGeneralPixelMap::quick_reformat(int w, int h, zpixelformat_t format, bool)
{
    // Two negative sizes are ignored silently; a single one is reported. In both cases the map
    // stays unchanged.
    if (w < 0 && h < 0)
        return;
    if (w < 0 || h < 0) {
        ZProgramErrorOutput::do_warn("Negative pixel map size", k_source, 5639);
        return;
    }
    int bpp = checked_bytes_per_pixel(format);
    bool fits = (long long)bytes_per_row * height >= (long long)w * h * bpp;
    if (!fits) {
        // Build the new buffer before letting go of the old one.
        int bpr = packed_row_bytes(w, bpp);
        unsigned char* p = allocate(h, bpr);
        // Released only now, so a failed allocation above leaves the old map usable. init then
        // takes over the new buffer with owns set.
        release_owned();
        init(w, h, format, bpr, p, true);
        return;
    }
    // With the same size and pixel width the stride is kept, padding included, and only the format
    // label changes. The pixel bytes are not converted.
    if (w == width && h == height && bpp == bytes_per_pixel) {
        pixelformat = format;
        return;
    }
    width = w;
    height = h;
    bytes_per_pixel = bpp;
    // The buffer is reused with packed rows, so old pixels no longer sit at their former
    // coordinates and the contents have to be written anew.
    bytes_per_row = packed_row_bytes(w, bpp);
    pixelformat = format;
}

// ---- Wrapping --------------------------------------------------------------------

void ZGeneralPixelMap::wrap(int w, int h, void* p, int bpr, zpixelformat_t format, bool owns)
{
    int bpp = checked_bytes_per_pixel(format);
    // Re-wrapping the map's own buffer must not free it.
    if (p != data)
        release_owned();
    width = checked_dimension(w, 5641);
    height = checked_dimension(h, 5641);
    pixelformat = format;
    bytes_per_pixel = bpp;
    bytes_per_row = bpr;
    data = static_cast<unsigned char*>(p);
    owns_data = owns;
}

void ZGeneralPixelMap::wrap(const ZGeneralPixelMap* other)
{
    if (other == nullptr) {
        set_null();
        return;
    }
    if (other == this) {
        ZProgramErrorOutput::do_warn("A pixel map cannot wrap itself", k_source, 5642);
        return;
    }
    release_owned();
    width = other->width;
    height = other->height;
    flags = other->flags;
    pixelformat = other->pixelformat;
    bytes_per_pixel = other->bytes_per_pixel;
    bytes_per_row = other->bytes_per_row;
    data = other->data;
    // The map shares the pixels of other and does not free them, even when other owns them.
    owns_data = false;
}

void ZGeneralPixelMap::wrap(const ZGeneralPixelMap* other, const ZIntRect& rect)
{
    if (other == nullptr) {
        set_null();
        return;
    }
    if (other == this) {
        ZProgramErrorOutput::do_warn("A pixel map cannot wrap itself", k_source, 5643);
        return;
    }
    release_owned();
    width = rect.x1 - rect.x0;
    height = rect.y1 - rect.y0;
    flags = other->flags;
    pixelformat = other->pixelformat;
    bytes_per_pixel = other->bytes_per_pixel;
    bytes_per_row = other->bytes_per_row;
    data = other->data;
    // The view starts at the rectangle's corner but keeps the stride of other, so its rows are
    // normally not contiguous. rect is not clipped and has to lie inside other.
    if (data != nullptr)
        data += std::ptrdiff_t(rect.x0) * bytes_per_pixel + std::ptrdiff_t(rect.y0) * bytes_per_row;
    owns_data = false;
}

// ---- Copying and assignment ----------------------------------------------------

void ZGeneralPixelMap::copy(const ZGeneralPixelMap* other)
{
    if (other == nullptr)
        return;
    // The size and format of this map stay; only the overlapping part is written, converted if
    // necessary.
    copy_rect(other, other->inq_irect(), ZIntVector2(0, 0), false);
}

ZGeneralPixelMap& ZGeneralPixelMap::operator=(const ZGeneralPixelMap& other)
{
    if (&other == this)
        return *this;
    // The copy is made before the old buffer goes: other may wrap it.
    ZGeneralPixelMap fresh(other);
    release_owned();
    width = fresh.width;
    height = fresh.height;
    flags = fresh.flags;
    pixelformat = fresh.pixelformat;
    bytes_per_pixel = fresh.bytes_per_pixel;
    bytes_per_row = fresh.bytes_per_row;
    data = fresh.data;
    // The buffer of fresh changes hands. Its flag is cleared below, otherwise its destructor would
    // free the pixels this map now uses.
    owns_data = true;
    fresh.owns_data = false;
    return *this;
}

ZGeneralPixelMap& ZGeneralPixelMap::operator=(ZGeneralPixelMap&& other) noexcept
{
    if (&other == this)
        return *this;
    // When other starts at the very buffer this map owns, freeing it would leave the pointer taken
    // over below dangling.
    if (!(owns_data && other.data == data))
        release_owned();
    width = other.width;
    height = other.height;
    flags = other.flags;
    pixelformat = other.pixelformat;
    bytes_per_pixel = other.bytes_per_pixel;
    bytes_per_row = other.bytes_per_row;
    // Has to be evaluated before data is overwritten, as the comparison would then hold for every
    // owned buffer. It preserves ownership when other was only a view of this map's buffer.
    bool keep = owns_data && other.data == data;
    data = other.data;
    owns_data = other.owns_data || keep;
    other.owns_data = false;
    return *this;
}

void ZGeneralPixelMap::round_out_area(ZIntRect& rect, int shift) const
{
    if (rect.empty_flag)
        return;
    if (shift < 0 || shift > 30) {
        ZProgramErrorOutput::do_warn("Grid shift out of range", k_source, 5650);
        return;
    }
    const long long g = 1LL << shift;
    // Integer division rounds towards zero, so negative values need their own branch to round
    // downwards. With g = 16, 21 goes to 16 and -5 goes to -16.
    auto down = [g](long long v) { return v >= 0 ? v - v % g : -((-v + g - 1) / g) * g; };
    // Rounds upwards in the same way: with g = 16, 21 goes to 32 and -5 goes to 0.
    auto up = [g](long long v) { return v >= 0 ? (v + g - 1) / g * g : -((-v) / g) * g; };
    rect.x0 = int(down(rect.x0));
    rect.y0 = int(down(rect.y0));
    // The far edges stop at the map's size and may therefore lie off the grid: with a width of 100
    // and g = 16, 99 rounds to 112 and becomes 100. The near edges are not limited to 0.
    rect.x1 = int(std::min<long long>(up(rect.x1), width));
    rect.y1 = int(std::min<long long>(up(rect.y1), height));
    rect.empty_flag = false;
}

// ---- Static format queries -------------------------------------------------------

int ZGeneralPixelMap::inq_bytes_per_pixel(zpixelformat_t format)
{
    return checked_bytes_per_pixel(format);
}

int ZGeneralPixelMap::inq_samples_per_pixel(zpixelformat_t format)
{
    // Samples times bytes per sample need not equal the pixel size: format 2 has three samples in
    // 2 bytes, format 5 three in 4 bytes.
    static const int spp[10] = {1, 1, 3, 4, 4, 3, 1, 1, 4, 4};
    if (format < 0 || format > 9) {
        ZProgramErrorOutput::do_warn("Illegal pixel type", k_source, 5584);
        return 0;
    }
    return spp[format];
}

int ZGeneralPixelMap::inq_bytes_per_sample(zpixelformat_t format)
{
    static const int bps[10] = {1, 2, 1, 1, 2, 1, 4, 8, 4, 8};
    // An illegal format gives 1 without a warning, unlike the two queries above, which warn and
    // give 0.
    return (format >= 0 && format <= 9) ? bps[format] : 1;
}

bool ZGeneralPixelMap::inq_pixelformat_rgba(zpixelformat_t format)
{
    return format == zpf_bgra8 || format == zpf_bgra16 || format == zpf_bgraf ||
           format == zpf_bgrad;
}

bool ZGeneralPixelMap::inq_pixelformat_v(zpixelformat_t format)
{
    return format == zpf_y8 || format == zpf_y16;
}

zpixelformat_t ZGeneralPixelMap::rgba_pixelformat(int bytes_per_sample)
{
    // Any sample size other than 2 selects the 8 bit format, 4 and 8 included.
    return bytes_per_sample == 2 ? zpf_bgra16 : zpf_bgra8;
}

zpixelformat_t ZGeneralPixelMap::y_pixelformat(int bytes_per_sample)
{
    return bytes_per_sample == 2 ? zpf_y16 : zpf_y8;
}

zpixelformat_t ZGeneralPixelMap::convert_to_8bps_type(zpixelformat_t format)
{
    // Formats other than the two 16 bit ones come back unchanged.
    return format == zpf_y16 ? zpf_y8 : format == zpf_bgra16 ? zpf_bgra8 : format;
}

zpixelformat_t ZGeneralPixelMap::convert_to_16bps_type(zpixelformat_t format)
{
    return format == zpf_y8 ? zpf_y16 : format == zpf_bgra8 ? zpf_bgra16 : format;
}

// ---- Rectangle copy between formats --------------------------------------------

bool ZGeneralPixelMap::clip_copy_rect(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst,
                                      ZIntRect& rect, ZIntVector2& offset, int a, int b)
{
    if (src == nullptr || dst == nullptr)
        return false;
    if (a <= 0 || b <= 0) {
        ZProgramErrorOutput::do_warn("Copy scale must be positive", k_source, 5660);
        return false;
    }
    typedef long long ll;
    // rect is measured in the source size scaled by b / a, with the remainder dropped: a width of
    // 101 with a = 2 and b = 1 counts as 50. copy_rect passes 1 and 1, which leaves the size as it
    // is.
    const ll sw = ll(src->width) * b / a;
    const ll sh = ll(src->height) * b / a;
    // A negative target offset cuts off the start of the rectangle instead: offset -3 with x0 = 0
    // starts the source at column 3 and the target at 0.
    const ll l = ll(rect.x0) - std::min(offset.x, 0);
    const ll t = ll(rect.y0) - std::min(offset.y, 0);
    const ll nl = std::max<ll>(l, 0);
    const ll nt = std::max<ll>(t, 0);
    if (nt >= sh || nl >= sw)
        return false;
    // A start before the source's edge moves the target forward by the same amount: x0 = -2 with
    // offset 5 reads from column 0 and writes from column 7.
    const ll ox = ll(std::max(offset.x, 0)) - std::min<ll>(l, 0);
    const ll oy = ll(std::max(offset.y, 0)) - std::min<ll>(t, 0);
    if (ox >= dst->width || oy >= dst->height)
        return false;
    ll r = std::min<ll>(rect.x1, sw);
    ll bm = std::min<ll>(rect.y1, sh);
    // Trims the far edge to the room left in the target. With a target width of 10, ox = 7, nl = 0
    // and r = 8, r becomes 3.
    if (ox + (r - nl) > dst->width)
        r = nl + dst->width - ox;
    if (oy + (bm - nt) > dst->height)
        bm = nt + dst->height - oy;
    if (r <= nl || bm <= nt)
        return false;
    // rect and offset are written only on success; after a false result they still hold the
    // caller's values.
    rect.empty_flag = false;
    rect.x0 = int(nl);
    rect.y0 = int(nt);
    rect.x1 = int(r);
    rect.y1 = int(bm);
    offset.x = int(ox);
    offset.y = int(oy);
    return true;
}

void ZGeneralPixelMap::copy_rect(const ZGeneralPixelMap* src, const ZIntRect& rect_in,
                                 const ZIntVector2& offset_in, bool flip)
{
    // Local copies, because clipping adjusts both the rectangle and the offset.
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    if (!clip_copy_rect(src, this, rect, offset, 1, 1))
        return;
    if (src->data == nullptr || data == nullptr)
        return;
    const int cols = rect.x1 - rect.x0;
    const int rows = rect.y1 - rect.y0;

    const bool same = src->pixelformat == pixelformat;
    row_op_t op = same ? nullptr : conversion(src->pixelformat, pixelformat);
    if (!same && op == nullptr)
        return;

    const std::ptrdiff_t sstep = src->bytes_per_row;
    std::ptrdiff_t dstep = bytes_per_row;
    const unsigned char* s =
        src->data + std::ptrdiff_t(rect.x0) * src->bytes_per_pixel + std::ptrdiff_t(rect.y0) * sstep;
    unsigned char* d = data + std::ptrdiff_t(offset.x) * bytes_per_pixel +
                       std::ptrdiff_t(offset.y) * dstep;
    // Starts at the last target row and steps backwards: 3 rows with a stride of 100 start 200
    // bytes further on and then move by -100.
    if (flip) {
        d += std::ptrdiff_t(rows - 1) * dstep;
        dstep = -dstep;
    }

    if (same) {
        const std::size_t n = std::size_t(cols) * std::size_t(bytes_per_pixel);
        // Within one buffer (a map copied into itself or into a wrap of
        // itself) go from the far end when the target lies after the source.
        if (!flip && reinterpret_cast<std::uintptr_t>(d) > reinterpret_cast<std::uintptr_t>(s)) {
            // Going from the last row back, a source row is read before the copy overwrites it.
            // memmove covers the overlap within a single row.
            s += std::ptrdiff_t(rows - 1) * sstep;
            d += std::ptrdiff_t(rows - 1) * dstep;
            for (int i = 0; i < rows; ++i, s -= sstep, d -= dstep)
                std::memmove(d, s, n);
            return;
        }
        for (int i = 0; i < rows; ++i, s += sstep, d += dstep)
            std::memmove(d, s, n);
        return;
    }
    // op writes exactly cols pixels per row, so padding and pixels beside the rectangle keep their
    // values.
    for (int i = 0; i < rows; ++i, s += sstep, d += dstep)
        op(s, d, cols);
}

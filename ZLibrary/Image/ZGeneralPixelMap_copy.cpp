// Region, channel and scaled copies of ZGeneralPixelMap: the copy inside one
// map, whole-map copies at an offset or flipped, area swaps, one-channel and
// alpha copies, integer shrink and enlarge, tiling.
//
// Every area is cut by clip_copy_rect (also the copy inside one map, and the
// rectangles of the channel insertion are cut to both maps), and every row is
// addressed through its map's own stride, so wraps of foreign memory and
// sub-rectangle wraps are read and written only inside their pixels.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Core/ZProgramErrorOutput.h"

namespace {

const char* const k_source = "ZGeneralPixelMap";

// The sample is read with memcpy because its address need not be a multiple of two, and a cast to
// a uint16_t pointer would depend on that. The value is in the byte order of the machine.
inline uint16_t ld16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void st16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The null test comes first, so callers may pass a source pointer straight from their own
// arguments. A map whose data is null or whose size is zero in either direction counts as having
// no pixels.
inline bool has_pixels(const ZGeneralPixelMap* m)
{
    return m != nullptr && m->data != nullptr && m->width > 0 && m->height > 0;
}

inline bool valid_chan(int chan) { return chan >= 0 && chan <= 3; }

}  // namespace

// ---- Inside one map -----------------------------------------------------------

void ZGeneralPixelMap::copy_rect(const ZIntRect& rect_in, const ZIntVector2& offset_in)
{
    if (!has_pixels(this))
        return;
    // The area already stands where it is wanted, so no row needs to be touched.
    if (offset_in.x == rect_in.x0 && offset_in.y == rect_in.y0)
        return;
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    // This map is both source and destination here. The cut is applied to the local copies,
    // because rect and offset may both change while the caller's arguments are const.
    if (!clip_copy_rect(this, this, rect, offset, 1, 1))
        return;
    const int rows = rect.y1 - rect.y0;
    const std::size_t n = std::size_t(rect.x1 - rect.x0) * std::size_t(bytes_per_pixel);
    // The stride is widened to ptrdiff_t so that row number times stride is not worked out in int,
    // which a large map could overflow.
    const std::ptrdiff_t bpr = bytes_per_row;
    const unsigned char* s =
        data + std::ptrdiff_t(rect.y0) * bpr + std::ptrdiff_t(rect.x0) * bytes_per_pixel;
    unsigned char* d = data + std::ptrdiff_t(offset.y) * bpr + std::ptrdiff_t(offset.x) * bytes_per_pixel;
    // Walk the rows away from the side the area moves to, so that no row is
    // overwritten before it has been read; memmove takes care of the bytes
    // within one row.
    if (offset.y > rect.y0) {
        // Moving rows 0 to 2 up by one row number writes row 3 from 2, then 2 from 1, then 1 from
        // 0. Counting upwards would instead spread row 0 over all three.
        for (int i = rows - 1; i >= 0; --i)
            std::memmove(d + i * bpr, s + i * bpr, n);
    } else {
        // A purely sideways move, where offset.y equals rect.y0, also comes here. Each row then
        // overlaps only itself, so the row order does not matter and memmove is what keeps the
        // bytes right.
        for (int i = 0; i < rows; ++i)
            std::memmove(d + i * bpr, s + i * bpr, n);
    }
}

// ---- Whole-map copies ---------------------------------------------------------

void ZGeneralPixelMap::copy_and_invert(const ZGeneralPixelMap* source)
{
    if (source == nullptr)
        return;
    // Only the last argument and the fixed offset set this apart from copy_offset: true asks
    // copy_rect for the flipped copy.
    copy_rect(source, source->inq_irect(), ZIntVector2(0, 0), true);
}

void ZGeneralPixelMap::copy_offset(const ZGeneralPixelMap* source, const ZIntVector2& offset)
{
    if (source == nullptr)
        return;
    copy_rect(source, source->inq_irect(), offset, false);
}

// ---- Swap -------------------------------------------------------------------------

void ZGeneralPixelMap::swap_rect(ZGeneralPixelMap* other, const ZIntRect& rect_in,
                                 const ZIntVector2& offset_in)
{
    if (!has_pixels(other) || !has_pixels(this))
        return;
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    // After the cut, rect is an area of other and offset is the matching corner in this map. Both
    // areas therefore have the same number of rows and columns.
    if (!clip_copy_rect(other, this, rect, offset, 1, 1))
        return;
    // The byte count below comes from this map's pixel size and is used on both maps, so the
    // formats must be equal. A mismatch leaves both maps unchanged and gives no warning.
    if (other->pixelformat != pixelformat)
        return;
    const int rows = rect.y1 - rect.y0;
    const std::size_t n = std::size_t(rect.x1 - rect.x0) * std::size_t(bytes_per_pixel);
    unsigned char* a = other->inq_pixel(rect.x0, rect.y0);
    unsigned char* b = inq_pixel(offset.x, offset.y);
    // Each pointer moves by the stride of its own map, as the two may differ even when the formats
    // agree. std::swap_ranges needs ranges that do not overlap, so the two areas must not share
    // bytes.
    for (int i = 0; i < rows; ++i, a += other->bytes_per_row, b += bytes_per_row)
        std::swap_ranges(a, a + n, b);
}

// ---- One channel ----------------------------------------------------------------

void ZGeneralPixelMap::copy_rect_one_chan(const ZGeneralPixelMap* source, const ZIntRect& rect_in,
                                          const ZIntVector2& offset_in, int chan)
{
    if (!has_pixels(source) || !has_pixels(this))
        return;
    // Only the formats with addressable channels take part.
    int unit = 0;     // bytes copied per pixel
    // This is worked out from chan before chan has been checked, but it is not used for addressing
    // until valid_chan has passed.
    int at = 0;       // byte position inside the pixel
    switch (pixelformat) {
    case zpf_bgra16:
        unit = 2;
        at = 2 * chan;
        break;
    case zpf_bgrx8:
        // In zpf_bgrx8 channel 2 takes the byte after it along, so bytes 2 and 3 are copied
        // together. Channels 0, 1 and 3 copy one byte.
        unit = chan == 2 ? 2 : 1;
        at = chan;
        break;
    case zpf_bgra8:
        unit = 1;
        at = chan;
        break;
    default:
        return;
    }
    if (!valid_chan(chan)) {
        ZProgramErrorOutput::do_warn("Channel index out of range", k_source, 6210);
        return;
    }
    // The source is read with this map's pixel layout; anything narrower
    // would be read past its pixels.
    if (source->bytes_per_pixel != bytes_per_pixel) {
        // Only the pixel size is compared, not the format. A source of another format with equally
        // large pixels is accepted, and its bytes are taken from the same position.
        ZProgramErrorOutput::do_warn("Channel copy source has another pixel layout", k_source, 6211);
        return;
    }
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    if (!clip_copy_rect(source, this, rect, offset, 1, 1))
        return;
    const int rows = rect.y1 - rect.y0;
    const int cols = rect.x1 - rect.x0;
    const int bpp = bytes_per_pixel;
    for (int i = 0; i < rows; ++i) {
        // Adding the channel position once per row lets the loops below step by whole pixels and
        // still hit the same channel each time. The bytes of the other channels in this map keep
        // their values.
        const unsigned char* s = source->inq_pixel(rect.x0, rect.y0 + i) + at;
        unsigned char* d = inq_pixel(offset.x, offset.y + i) + at;
        if (unit == 1) {
            for (int j = 0; j < cols; ++j, s += bpp, d += bpp)
                *d = *s;
        } else {
            for (int j = 0; j < cols; ++j, s += bpp, d += bpp)
                std::memcpy(d, s, 2);
        }
    }
}

// ---- Integer scaling ------------------------------------------------------------

void ZGeneralPixelMap::copy_rect_scale_down(const ZGeneralPixelMap* source, const ZIntRect& rect_in,
                                            const ZIntVector2& offset_in, int factor)
{
    if (source == nullptr)
        return;
    // The format of this map is judged first, then the pairing with the source. The warnings
    // therefore tell an unsupported target from a source that does not match it.
    switch (pixelformat) {
    case zpf_y8:
    case zpf_y16:
    case zpf_bgra8:
    case zpf_bgra16:
        break;
    default:
        ZProgramErrorOutput::do_warn("pixel format not supported", k_source, 6230);
        return;
    }
    const bool narrow = pixelformat == zpf_bgra8 && source->pixelformat == zpf_bgra16;
    if (source->pixelformat != pixelformat && !narrow) {
        // zpf_bgra8 takes only zpf_bgra8 and zpf_bgra16 sources, silently.
        if (pixelformat != zpf_bgra8)
            ZProgramErrorOutput::do_warn("Scaled copy source has another pixel format", k_source,
                                         6231);
        return;
    }
    if (!has_pixels(source) || !has_pixels(this))
        return;
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    // With the factor given for the source side, rect is counted in shrunk pixels, not in source
    // pixels. That is why its corners are multiplied by factor below.
    if (!clip_copy_rect(source, this, rect, offset, factor, 1))
        return;
    const int rows = rect.y1 - rect.y0;
    const int cols = rect.x1 - rect.x0;
    const int sbpp = source->bytes_per_pixel;
    // One source pixel out of every factor is taken and nothing is averaged. With factor 3 and
    // rect columns 2 to 4 (end excluded), source columns 6 and 9 are read.
    const std::ptrdiff_t step = std::ptrdiff_t(factor) * sbpp;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* s =
            source->inq_pixel(rect.x0 * factor, (rect.y0 + i) * factor);
        unsigned char* d = inq_pixel(offset.x, offset.y + i);
        if (narrow) {
            for (int j = 0; j < cols; ++j, s += step, d += 4) {
                // Each 16-bit sample is narrowed by taking its second byte, which is the high one
                // on a little-endian machine: 0xABCD becomes 0xAB. Only three channels are stored,
                // so the fourth byte of the destination pixel keeps its value, unlike in the copy
                // between equal formats.
                d[0] = s[1];
                d[1] = s[3];
                d[2] = s[5];
            }
        } else {
            const int bpp = bytes_per_pixel;
            for (int j = 0; j < cols; ++j, s += step, d += bpp)
                std::memcpy(d, s, std::size_t(bpp));
        }
    }
}

// This enlarges by repeating pixels and takes grey maps only, in the same format on both sides.
// The source pixels are not blended.
void ZGeneralPixelMap::copy_rect_scale_up(const ZGeneralPixelMap* source, const ZIntRect& rect_in,
                                          const ZIntVector2& offset_in, int factor)
{
    if (source == nullptr)
        return;
    if (pixelformat != zpf_y8 && pixelformat != zpf_y16) {
        ZProgramErrorOutput::do_warn("pixel format not supported", k_source, 6250);
        return;
    }
    if (source->pixelformat != pixelformat) {
        ZProgramErrorOutput::do_warn("Scaled copy source has another pixel format", k_source, 6251);
        return;
    }
    if (!has_pixels(source) || !has_pixels(this))
        return;
    ZIntRect rect = rect_in;
    ZIntVector2 offset = offset_in;
    // Here the factor belongs to the destination side, so rect is counted in enlarged pixels and
    // has to be divided by factor to reach the source.
    if (!clip_copy_rect(source, this, rect, offset, 1, factor))
        return;
    const int rows = rect.y1 - rect.y0;
    const int cols = rect.x1 - rect.x0;
    const int bpp = bytes_per_pixel;
    // The division drops the remainder, so the copy starts with a full source pixel. With factor 4
    // and rect.x0 = 6, x0 is 1 and the first four columns written all repeat source pixel 1. The
    // factor is a divisor from here on and must not be zero.
    const int x0 = rect.x0 / factor;
    const int y0 = rect.y0 / factor;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* srow = source->inq_pixel(x0, y0 + i / factor);
        unsigned char* d = inq_pixel(offset.x, offset.y + i);
        // With factor 3, rows 0, 3 and 6 are expanded from the source, while rows 1, 2, 4 and 5
        // are plain copies of the row finished just before. This relies on the rows being written
        // in ascending order.
        if (i > 0 && i % factor != 0) {
            // Same source row as the destination row below: repeat it.
            std::memcpy(d, d - bytes_per_row, std::size_t(cols) * std::size_t(bpp));
            continue;
        }
        // Only the two grey formats get this far, so a pixel is one byte or two. With factor 2 the
        // source columns run 0, 0, 1, 1, 2 and so on.
        if (bpp == 1) {
            for (int j = 0; j < cols; ++j)
                d[j] = srow[j / factor];
        } else {
            for (int j = 0; j < cols; ++j)
                std::memcpy(d + 2 * j, srow + 2 * (j / factor), 2);
        }
    }
}

// ---- Channel extraction and insertion -------------------------------------------

void ZGeneralPixelMap::copy_channel_from(const ZGeneralPixelMap* source, int chan)
{
    if (source == nullptr || !has_pixels(this))
        return;
    // The format of this map decides the direction: a grey map takes one channel out of a colour
    // source, a colour map has one channel replaced from a grey source. zpf_bgrx8 is accepted as a
    // source but not as a target.
    bool layout_ok;
    switch (pixelformat) {
    case zpf_y8:
        layout_ok = source->pixelformat == zpf_bgra8 || source->pixelformat == zpf_bgrx8;
        break;
    case zpf_y16:
        layout_ok = source->pixelformat == zpf_bgra16;
        break;
    case zpf_bgra8:
        layout_ok = source->pixelformat == zpf_y8;
        break;
    case zpf_bgra16:
        layout_ok = source->pixelformat == zpf_y16;
        break;
    default:
        return;
    }
    if (!layout_ok) {
        ZProgramErrorOutput::do_warn("Channel copy source has another pixel format", k_source, 6270);
        return;
    }
    if (!valid_chan(chan)) {
        ZProgramErrorOutput::do_warn("Channel index out of range", k_source, 6271);
        return;
    }
    // The loops run over the whole of this map at equal coordinates in the source, so the source
    // must cover it. A larger source is accepted and its surplus ignored.
    if (source->data == nullptr || source->width < width || source->height < height) {
        ZProgramErrorOutput::do_warn("Channel copy source smaller than the map", k_source, 6272);
        return;
    }
    const int sbpp = source->bytes_per_pixel;
    const int bpp = bytes_per_pixel;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = source->inq_row(y);
        unsigned char* d = inq_row(y);
        switch (pixelformat) {
        case zpf_y8:
            // For channel 2 of a four-byte pixel, column 5 is read from byte 5 * 4 + 2 = 22.
            for (int x = 0; x < width; ++x)
                d[x] = s[x * sbpp + chan];
            break;
        case zpf_y16:
            // Channels are two bytes wide here, so channel 2 of column 5 in an eight-byte pixel
            // starts at byte 5 * 8 + 4 = 44.
            for (int x = 0; x < width; ++x)
                std::memcpy(d + 2 * x, s + x * sbpp + 2 * chan, 2);
            break;
        case zpf_bgra8:
            // Only the chosen channel is written. The other three keep what the map held before.
            for (int x = 0; x < width; ++x)
                d[x * bpp + chan] = s[x];
            break;
        default:  // zpf_bgra16
            for (int x = 0; x < width; ++x)
                std::memcpy(d + x * bpp + 2 * chan, s + 2 * x, 2);
            break;
        }
    }
}

// Unlike the overload without a rectangle, this one only inserts: a grey target returns silently.
// A source smaller than the map is not refused either, since the rectangle is cut to both.
void ZGeneralPixelMap::copy_channel_from(const ZGeneralPixelMap* source, int chan,
                                         const ZIntRect& rect)
{
    if (source == nullptr || !has_pixels(this))
        return;
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    const zpixelformat_t grey = pixelformat == zpf_bgra8 ? zpf_y8 : zpf_y16;
    if (source->pixelformat != grey) {
        ZProgramErrorOutput::do_warn("Channel copy source has another pixel format", k_source, 6280);
        return;
    }
    if (!valid_chan(chan)) {
        ZProgramErrorOutput::do_warn("Channel index out of range", k_source, 6281);
        return;
    }
    if (!has_pixels(source))
        return;
    // The rectangle uses the same coordinates in both maps. With x from -5 to 50, a map 40 wide
    // and a source 30 wide, columns 0 to 29 are written.
    const int l = std::max(rect.x0, 0);
    const int t = std::max(rect.y0, 0);
    const int r = std::min({rect.x1, width, source->width});
    const int b = std::min({rect.y1, height, source->height});
    // An empty or reversed rectangle, or one that misses either map, ends here without a warning.
    if (r <= l || b <= t)
        return;
    const int bpp = bytes_per_pixel;
    for (int y = t; y < b; ++y) {
        const unsigned char* s = source->inq_row(y);
        unsigned char* d = inq_row(y);
        if (pixelformat == zpf_bgra8) {
            for (int x = l; x < r; ++x)
                d[x * bpp + chan] = s[x];
        } else {
            for (int x = l; x < r; ++x)
                std::memcpy(d + x * bpp + 2 * chan, s + 2 * x, 2);
        }
    }
}

// This is the alpha case of copy_channel_from with the channel fixed at 3, but stricter on size:
// width and height must be equal. Bad sizes and unsupported format pairs are passed over without a
// warning.
void ZGeneralPixelMap::copy_alpha(const ZGeneralPixelMap* source)
{
    if (source == nullptr || source->width != width || source->height != height)
        return;
    if (!has_pixels(this) || source->data == nullptr)
        return;
    const zpixelformat_t sf = source->pixelformat;
    const int sbpp = source->bytes_per_pixel;
    const int bpp = bytes_per_pixel;
    if (pixelformat == zpf_y8 && sf == zpf_bgra8) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = source->inq_row(y);
            unsigned char* d = inq_row(y);
            for (int x = 0; x < width; ++x)
                d[x] = s[x * sbpp + 3];
        }
    } else if (pixelformat == zpf_y16 && sf == zpf_bgra16) {
        // Alpha is the fourth 16-bit sample, so it starts at byte 6 of the pixel.
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = source->inq_row(y);
            unsigned char* d = inq_row(y);
            for (int x = 0; x < width; ++x)
                st16(d + 2 * x, ld16(s + x * sbpp + 6));
        }
    } else if (pixelformat == zpf_bgra8 && sf == zpf_y8) {
        // From here on the direction is reversed: the grey source becomes the alpha of this map,
        // and its colour bytes stay as they are.
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = source->inq_row(y);
            unsigned char* d = inq_row(y);
            for (int x = 0; x < width; ++x)
                d[x * bpp + 3] = s[x];
        }
    } else if (pixelformat == zpf_bgra16 && sf == zpf_y16) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = source->inq_row(y);
            unsigned char* d = inq_row(y);
            for (int x = 0; x < width; ++x)
                st16(d + x * bpp + 6, ld16(s + 2 * x));
        }
    }
}

// ---- Tiling -------------------------------------------------------------------------

void ZGeneralPixelMap::tile(const ZGeneralPixelMap* source)
{
    if (source == nullptr || source->width < 1 || source->height < 1)
        return;
    if (width <= 0 || height <= 0)
        return;
    // The tile counts are rounded up so that a partial tile fills the rest. A width of 100 with
    // tiles of 30 gives (100 + 29) / 30 = 4, and a width of 90 gives exactly 3. The sum is 64-bit
    // because two large widths could overflow an int.
    const int nx = int((int64_t(width) + source->width - 1) / source->width);
    const int ny = int((int64_t(height) + source->height - 1) / source->height);
    const ZIntRect whole = source->inq_irect();
    // Tiles are laid from (0, 0). The last column and row may stick out of the map, and copy_rect
    // cuts them: at width 100 the tile at x = 90 shows only its first 10 columns.
    for (int ty = 0; ty < ny; ++ty)
        for (int tx = 0; tx < nx; ++tx)
            copy_rect(source, whole, ZIntVector2(tx * source->width, ty * source->height), false);
}

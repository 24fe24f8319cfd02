// Depth and channel conversions, flips, quarter turns, EXIF orientation,
// cropping and borders of ZGeneralPixelMap.
//
// Operations that replace the buffer build the new packed map completely and
// only then take it over (releasing an owned old buffer), so an allocation
// failure leaves this map as it was.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZRGBColour.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// A map that claims pixels but has no memory for them is left alone.
inline bool unusable(const ZGeneralPixelMap& m)
{
    // A map of zero width or height passes even with null data, so an empty map still takes on its
    // new format.
    return m.data == nullptr && m.width > 0 && m.height > 0;
}

}  // namespace

// ---- Depth ----------------------------------------------------------------------

void ZGeneralPixelMap::convert_to_8bps()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_y16 && pixelformat != zpf_bgra16)
        return;
    const zpixelformat_t to = pixelformat == zpf_y16 ? zpf_y8 : zpf_bgra8;
    // Counts samples per row, so the alpha is converted just like the colours.
    const int n = width * (pixelformat == zpf_y16 ? 1 : 4);
    ZGeneralPixelMap out(width, height, to);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        // Keeps the high byte. This undoes convert_to_16bps exactly, as (v * 257) >> 8 is v, but
        // the reverse trip loses detail: 4660 becomes 18 and then 4626.
        for (int i = 0; i < n; ++i)
            d[i] = (unsigned char)(ld16(s + 2 * i) >> 8);
    }
    // The flags are saved before the new map is taken over and put back afterwards, so the
    // conversion cannot change them. The other conversions and rotate do the same.
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::convert_to_16bps()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_y8 && pixelformat != zpf_bgra8)
        return;
    const zpixelformat_t to = pixelformat == zpf_y8 ? zpf_y16 : zpf_bgra16;
    const int n = width * (pixelformat == zpf_y8 ? 1 : 4);
    ZGeneralPixelMap out(width, height, to);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        for (int i = 0; i < n; ++i)
            st16(d + 2 * i, uint32_t(s[i]) * 257u);
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::convert_bps_if_needed(zpixelformat_t target)
{
    // Compares the sample size alone, so grey and colour formats of equal depth count as matching
    // and the channels are not converted.
    if (inq_bytes_per_sample(pixelformat) == inq_bytes_per_sample(target))
        return;
    switch (target) {
    case zpf_y16:
    case zpf_bgra16:
        convert_to_16bps();
        break;
    // There is no conversion to floating samples: the map keeps its depth, and the caller must not
    // take the target format for granted afterwards.
    case zpf_yf:
    case zpf_yd:
    case zpf_bgraf:
    case zpf_bgrad:
        break;
    // Both depth conversions ignore formats they do not handle, so a map of floating samples stays
    // floating here as well.
    default:
        convert_to_8bps();
        break;
    }
}

// ---- Channels -------------------------------------------------------------------

void ZGeneralPixelMap::convert_y_to_rgba()
{
    // Other formats, including those that already have colour, pass through unchanged and without
    // a warning.
    if (pixelformat == zpf_y16)
        convert_y_to_rgba16();
    else if (pixelformat == zpf_y8)
        convert_y_to_rgba8();
}

void ZGeneralPixelMap::convert_y_to_rgba8()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_y8)
        return;
    ZGeneralPixelMap out(width, height, zpf_bgra8);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        for (int x = 0; x < width; ++x, d += 4) {
            d[0] = d[1] = d[2] = s[x];
            d[3] = 255;
        }
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::convert_y_to_rgba16()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_y16)
        return;
    ZGeneralPixelMap out(width, height, zpf_bgra16);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        for (int x = 0; x < width; ++x, d += 8) {
            const uint32_t v = ld16(s + 2 * x);
            st16(d, v);
            st16(d + 2, v);
            st16(d + 4, v);
            st16(d + 6, 65535u);
        }
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::convert_rgba_to_y()
{
    if (pixelformat == zpf_bgra16)
        convert_rgba_to_y16();
    else if (pixelformat == zpf_bgra8)
        convert_rgba_to_y8();
}

void ZGeneralPixelMap::convert_rgba_to_y8()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_bgra8)
        return;
    ZGeneralPixelMap out(width, height, zpf_y8);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        // The weights 25, 154 and 77 for blue, green and red total 256, so the shift keeps white
        // at 255 and equal samples at their value. Pure red gives 19635 >> 8 = 76. The alpha is
        // dropped.
        for (int x = 0; x < width; ++x, s += 4)
            d[x] = (unsigned char)((25u * s[0] + 154u * s[1] + 77u * s[2]) >> 8);
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::convert_rgba_to_y16()
{
    if (unusable(*this))
        return;
    if (pixelformat != zpf_bgra16)
        return;
    ZGeneralPixelMap out(width, height, zpf_y16);
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out.inq_row(y);
        // The largest sum is 256 * 65535 = 16776960, well within 32 bits, and white stays 65535.
        for (int x = 0; x < width; ++x, s += 8)
            st16(d + 2 * x, (25u * ld16(s) + 154u * ld16(s + 2) + 77u * ld16(s + 4)) >> 8);
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

// ---- Orientation ----------------------------------------------------------------

void ZGeneralPixelMap::flip_vertical()
{
    if (height < 2 || data == nullptr)
        return;
    // Only the pixel bytes of each row move: the stride of a wrap may reach
    // into a parent map's pixels or past the end of its memory.
    const std::size_t n = std::size_t(inq_row_bytes());
    if (n == 0)
        return;
    std::vector<unsigned char> scratch(n);
    // Rows are exchanged in place from the outside in. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and the middle row stays; running to the full height would undo the flip.
    for (int i = 0; i < height / 2; ++i) {
        unsigned char* a = inq_row(i);
        unsigned char* b = inq_row(height - 1 - i);
        std::memcpy(scratch.data(), a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, scratch.data(), n);
    }
}

void ZGeneralPixelMap::flip_horizontal()
{
    // Works in steps of four bytes, so other formats are left as they are.
    if (pixelformat != zpf_bgra8 || data == nullptr)
        return;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = inq_row(y);
        for (int j = 0; j < width / 2; ++j) {
            unsigned char* a = row + 4 * j;
            unsigned char* b = row + 4 * (width - 1 - j);
            unsigned char t[4];
            std::memcpy(t, a, 4);
            std::memcpy(a, b, 4);
            std::memcpy(b, t, 4);
        }
    }
}

void ZGeneralPixelMap::rotate(zrotate_t r)
{
    if (r != 1 && r != 2 && r != 3)
        return;
    // The format is checked before its pixel size is used to step through the rows.
    if (!inq_pixelformat_valid(pixelformat) || unusable(*this))
        return;
    const int W = width;
    const int H = height;
    const int bpp = bytes_per_pixel;
    const std::size_t nb = std::size_t(bpp);
    // Quarter turns exchange width and height. A new map is needed because the pixels cannot be
    // moved row by row in place.
    ZGeneralPixelMap out(r == 2 ? W : H, r == 2 ? H : W, pixelformat);
    for (int y = 0; y < H; ++y) {
        const unsigned char* s = inq_row(y);
        for (int x = 0; x < W; ++x, s += bpp) {
            int nx, ny;
            // For a map 4 wide and 2 high, turn 1 takes pixel (3, 0) to (0, 0) and turn 3 takes it
            // to (1, 3). Turns 1 and 3 undo each other.
            if (r == 1) {
                nx = y;
                ny = W - 1 - x;
            } else if (r == 2) {
                nx = W - 1 - x;
                ny = H - 1 - y;
            } else {
                nx = H - 1 - y;
                ny = x;
            }
            std::memcpy(out.inq_pixel(nx, ny), s, nb);
        }
    }
    const int keep = flags;
    *this = std::move(out);
    flags = keep;
}

void ZGeneralPixelMap::fix_orientation(unsigned short exif_orientation)
{
    // Value 1 and values outside 2..8 leave the map unchanged.
    switch (exif_orientation) {
    case 2:
        // A half turn followed by a vertical flip sends (x, y) to (width - 1 - x, y), which is a
        // horizontal mirror. Unlike flip_horizontal, this route is not limited to zpf_bgra8.
        rotate(2);
        flip_vertical();
        break;
    case 3:
        rotate(2);
        break;
    case 4:
        flip_vertical();
        break;
    case 5:
        // The flip runs on the turned map, so it uses the new height. Together the steps send (x,
        // y) to (H - 1 - y, W - 1 - x); in case 7 they send it to (y, x).
        rotate(3);
        flip_vertical();
        break;
    case 6:
        rotate(1);
        break;
    case 7:
        rotate(1);
        flip_vertical();
        break;
    case 8:
        rotate(3);
        break;
    default:
        break;
    }
}

// ---- Size -----------------------------------------------------------------------

void ZGeneralPixelMap::crop(const ZIntRect& rect)
{
    if (unusable(*this))
        return;
    // Computed in long long because the difference of two int coordinates can overflow int. A
    // reversed rectangle comes out negative and is refused, while an empty one gives an empty map.
    const long long w = (long long)rect.x1 - rect.x0;
    const long long h = (long long)rect.y1 - rect.y0;
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) {
        ZProgramErrorOutput::do_warn("Invalid crop rectangle", k_source, 7120);
        return;
    }
    ZGeneralPixelMap out(int(w), int(h), pixelformat);
    // The part of the rectangle outside this map stays zero.
    out.clear();
    // Must follow the clear. With a rectangle starting at x = -2, the first two columns of the
    // result have no source and keep the zeros.
    out.copy_rect(this, rect, ZIntVector2(0, 0), false);
    *this = std::move(out);
}

ZGeneralPixelMap ZGeneralPixelMap::clone_with_border(int lr, int tb,
                                                     const ZRGBColour& colour) const
{
    // Negative borders are accepted and cut pixels away: a width of 10 with lr = -3 gives 4, and
    // the copy below then starts at offset -3.
    const long long w = (long long)width + 2LL * lr;
    const long long h = (long long)height + 2LL * tb;
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) {
        ZProgramErrorOutput::do_warn("Invalid border size", k_source, 7140);
        return ZGeneralPixelMap();
    }
    ZGeneralPixelMap out(int(w), int(h), pixelformat);
    if (pixelformat != zpf_y8 && pixelformat != zpf_y16 && pixelformat != zpf_bgra8 &&
        pixelformat != zpf_bgra16)
        out.clear();  // the colour cannot be written: a zero border
    // The fill covers the whole new map, centre included, so it has to come before the copy of the
    // picture.
    out.fill_rect(colour, out.inq_irect());
    out.copy_rect(this, inq_irect(), ZIntVector2(lr, tb), false);
    return out;
}

void ZGeneralPixelMap::add_border(int lr, int tb, const ZRGBColour& colour)
{
    // Returns only if neither border is positive. With lr = 5 and tb = -2 the map grows sideways
    // and loses two rows at the top and two at the bottom.
    if (lr <= 0 && tb <= 0)
        return;
    // Repeats the size check of clone_with_border, because that returns an empty map on failure,
    // and taking it over would lose the picture.
    const long long w = (long long)width + 2LL * lr;
    const long long h = (long long)height + 2LL * tb;
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) {
        ZProgramErrorOutput::do_warn("Invalid border size", k_source, 7160);
        return;
    }
    ZGeneralPixelMap out = clone_with_border(lr, tb, colour);
    *this = std::move(out);
}

void ZGeneralPixelMap::add_border(int lr, int tb)
{
    add_border(lr, tb, ZRGBColour(0.0, 1.0));
}

void ZGeneralPixelMap::add_border(int amount)
{
    // The amount serves both axes, so zero or a negative value leaves the map unchanged.
    add_border(amount, amount, ZRGBColour(0.0, 1.0));
}

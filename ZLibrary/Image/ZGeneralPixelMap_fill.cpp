// Constant fills, clamps, inversion, alpha fills, translucent paint, discs
// and the pixel scatter of ZGeneralPixelMap.
//
// Every rectangle is cut to the map before any byte is touched, and every
// row is addressed through the map's own stride, so wraps of foreign memory
// and sub-rectangles of other maps are written only inside their pixels.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Image/Z16_Pixel_tag.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZRGBColour.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// Unit value to a sample: 0 for c <= 0 or not a number, else
// min(ceil(c * max - 0.5), max).
inline unsigned unit_to_sample(double c, unsigned max)
{
    // The test is written as a negated comparison so that NaN, which compares false with
    // everything, ends up here too.
    if (!(c > 0.0))
        return 0;
    // Exact halves go down: 0.5 with max 255 gives ceil(127.5 - 0.5) = 127. The comparison with
    // max comes before the cast, because converting a huge or infinite double to unsigned is
    // undefined.
    const double v = std::ceil(c * double(max) - 0.5);
    return v >= double(max) ? max : unsigned(v);
}
inline unsigned char unit_to_8(double c) { return (unsigned char)unit_to_sample(c, 255u); }
inline unsigned short unit_to_16(double c) { return (unsigned short)unit_to_sample(c, 65535u); }

// The rectangle cut to the map; false when nothing of it is left.
bool clip_to_map(const ZGeneralPixelMap& m, ZIntRect& r)
{
    // The caller's rectangle is cut in place, so callers that receive a const rectangle pass a
    // copy. After true, the rectangle is not empty and lies wholly within the map, which the row
    // loops below depend on.
    if (m.data == nullptr)
        return false;
    r.set_intersection(m.inq_irect());
    if (r.inq_is_empty())
        return false;
    return r.x0 >= 0 && r.y0 >= 0 && r.x0 < r.x1 && r.y0 < r.y1 && r.x1 <= m.width &&
           r.y1 <= m.height;
}

// Calls f(first pixel byte, columns) for every row of a clipped rectangle;
// a rectangle spanning whole contiguous rows is handed over in one piece.
template <class F> void for_rect_rows(ZGeneralPixelMap& m, const ZIntRect& r, F f)
{
    const int cols = r.x1 - r.x0;
    // The merged run is passed as an int, so its pixel count must fit. A full map of 50000 by
    // 50000 has 2.5 billion pixels and is therefore handed over row by row. The cast to long long
    // keeps the test itself from overflowing.
    if (r.x0 == 0 && cols == m.width && m.inq_rows_contiguous() &&
        (long long)cols * (r.y1 - r.y0) <= INT32_MAX) {
        // The callback gets one long run here, so it must not take its column count for the width
        // of the rectangle or expect one call per row.
        f(m.inq_row(r.y0), cols * (r.y1 - r.y0));
        return;
    }
    for (int y = r.y0; y < r.y1; ++y)
        f(m.inq_pixel(r.x0, y), cols);
}

// Repeats one pixel of n bytes over cols pixels.
inline void store_pixels(unsigned char* d, const unsigned char* px, int n, int cols)
{
    // Without this test the first memcpy would write one pixel even into an empty run.
    if (cols <= 0)
        return;
    std::memcpy(d, px, std::size_t(n));
    // Doubling copies: the pattern is laid down once and then replicated.
    std::size_t done = std::size_t(n);
    const std::size_t total = std::size_t(n) * std::size_t(cols);
    // With 4-byte pixels and 10 columns, the filled part grows from 4 to 8, 16, 32 and finally 40
    // bytes, the last step being cut to 8. A step is never longer than the part already filled, so
    // source and target do not overlap, and both start on a pixel boundary.
    while (done < total) {
        const std::size_t step = std::min(done, total - done);
        std::memcpy(d + done, d, step);
        done += step;
    }
}

inline void store_level16(unsigned char* d, uint32_t v, int cols)
{
    unsigned char px[2];
    st16(px, v);
    store_pixels(d, px, 2, cols);
}

// Spans of the disc inscribed in a W x H rectangle: for row k, columns
// [from, to). Spans of a rectangle taller than wide are kept inside it.
template <class F> void disc_spans(int W, int H, F span)
{
    // The radius comes from the height alone, while the width only sets the centre column. In a
    // rectangle wider than tall the disc therefore stands in the middle and leaves both sides
    // untouched.
    const long long r = H / 2;
    const long long c = W / 2;
    for (int k = 0; k < H; ++k) {
        const long long d = k > r ? k - r : r - k;
        // This is half the chord at distance d from the centre row, rounded down. Since d is at
        // most r, the root is never taken of a negative number.
        const long long half = (long long)std::sqrt(double(r * r - d * d));
        // The span runs from s to its mirror image W - s. For W = H = 10, row 1 has d = 4 and half
        // = 3, giving columns 2 to 7, and row 5 fills all ten. Row 0 has half = 0, so s equals W -
        // s and the row is skipped.
        const long long s = c - half;
        if (!(s < W - s))
            continue;
        // A rectangle 4 wide and 10 tall gives s = -3 and an end of 7 in its middle row. Both are
        // cut here, to 0 and 4.
        const long long from = std::max<long long>(s, 0);
        const long long to = std::min<long long>(W - s, W);
        if (from < to)
            span(k, int(from), int(to - from));
    }
}

// Draws a disc of an n-byte pixel value into a rectangle that lies in m.
void draw_disc(ZGeneralPixelMap& m, const ZIntRect& r, const unsigned char* px, int n)
{
    disc_spans(r.x1 - r.x0, r.y1 - r.y0, [&](int k, int from, int cols) {
        store_pixels(m.inq_pixel(r.x0 + from, r.y0 + k), px, n, cols);
    });
}

// True when rect lies inside m (for the disc members that do not clip).
bool disc_rect_inside(const ZGeneralPixelMap& m, const ZIntRect& r)
{
    if (m.data == nullptr)
        return false;
    // A rectangle that sticks out or is reversed is refused as a whole, not cut. An empty one
    // inside the map passes, and disc_spans then reports no span for it.
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > m.width || r.y1 > m.height || r.x1 < r.x0 ||
        r.y1 < r.y0) {
        ZProgramErrorOutput::do_warn("Disc rectangle outside the pixel map", k_source, 2690);
        return false;
    }
    return true;
}

// Low 8 bits of ceil(v * 255 - 0.5), without clamping; 0 when v is not a
// finite number of sensible size.
unsigned char unclamped_byte(double v)
{
    // Values outside 0 to 1 wrap around where unit_to_sample would clamp them: 2.0 gives 510,
    // whose low byte is 254, and -1.0 gives -255, whose low byte is 1.
    const double x = std::ceil(v * 255.0 - 0.5);
    // The negated comparison also catches NaN, and the limit keeps the cast to long long within
    // range.
    if (!(std::fabs(x) < 1e15))
        return 0;
    return (unsigned char)((long long)x & 0xFF);
}

}  // namespace

// ---- Whole-map samples ------------------------------------------------------------

void ZGeneralPixelMap::set_all_samples_to(double v)
{
    if (data == nullptr)
        return;
    // The path below sets every byte to the same value. For 16-bit samples that is right for 0 and
    // 1, which are 0x0000 and 0xFFFF, but other values need two different bytes in general and go
    // through fill_rect. There they are clamped, not wrapped.
    if ((pixelformat == zpf_y16 || pixelformat == zpf_bgra16) && v != 0.0 && v != 1.0) {
        fill_rect(ZRGBColour(v, v, v, v), inq_irect());
        return;
    }
    const unsigned char b = unclamped_byte(v);
    const std::size_t n = std::size_t(inq_row_bytes());
    if (n == 0)
        return;
    if (inq_rows_contiguous()) {
        std::memset(data, b, n * std::size_t(height));
        return;
    }
    // Rows that are not contiguous are set one by one, so the bytes between them stay untouched.
    for (int y = 0; y < height; ++y)
        std::memset(inq_row(y), b, n);
}

// ---- Colour fills -----------------------------------------------------------------

void ZGeneralPixelMap::fill(const ZRGBColour& colour)
{
    fill_rect(colour, inq_irect());
}

void ZGeneralPixelMap::fill_rect(const ZRGBColour& colour, const ZIntRect& rect)
{
    // The colour is converted once to the sample type of the map and passed to the matching
    // overload, which does the clipping. Components below 0 or above 1 are clamped on the way.
    switch (pixelformat) {
    case zpf_y8:
        fill_rect(unit_to_8(colour.inq_gray()), rect);
        break;
    case zpf_y16:
        // The return type of the conversion picks the overload: unsigned short leads to the 16-bit
        // fill, unsigned char to the 8-bit one. A plain int would match both equally well and not
        // compile.
        fill_rect(unit_to_16(colour.inq_gray()), rect);
        break;
    case zpf_bgra8:
        fill_rect(Z8_Pixel_tag(unit_to_8(colour.red), unit_to_8(colour.green),
                               unit_to_8(colour.blue), unit_to_8(colour.alpha)),
                  rect);
        break;
    case zpf_bgra16:
        fill_rect(Z16_Pixel_tag(unit_to_16(colour.red), unit_to_16(colour.green),
                                unit_to_16(colour.blue), unit_to_16(colour.alpha)),
                  rect);
        break;
    default:
        ZProgramErrorOutput::do_warn("Invalid pixelformat", k_source, 2410);
        break;
    }
}

void ZGeneralPixelMap::fill_square(const ZRGBColour& colour, const ZIntVector2& centre, int size)
{
    if (size <= 0)
        return;
    // The corners are worked out in long long, since a centre near the end of the int range would
    // overflow. Size 5 around 10 covers 8 to 12. An even size reaches one pixel further to the low
    // side, so size 4 covers 8 to 11.
    const long long x = (long long)centre.x - size / 2;
    const long long y = (long long)centre.y - size / 2;
    // A square wholly beyond the int range cannot touch the map.
    if (x > INT32_MAX || y > INT32_MAX || x + size < 0 || y + size < 0)
        return;
    // Corners beyond the int range are pulled to its ends so that the casts keep their value. This
    // changes nothing visible, as those parts lie outside the map and are cut off anyway.
    const int x0 = int(std::max<long long>(x, INT32_MIN));
    const int y0 = int(std::max<long long>(y, INT32_MIN));
    const int x1 = int(std::min<long long>(x + size, INT32_MAX));
    const int y1 = int(std::min<long long>(y + size, INT32_MAX));
    fill_rect(colour, ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1)));
}

// ---- Pixel fills ------------------------------------------------------------------

void ZGeneralPixelMap::fill(const Z8_Pixel_tag& pixel)
{
    fill_rect(pixel, inq_irect());
}

// A pixel of the other depth is converted and passed to the overload for that depth, which handles
// its own format directly, so the two never call each other in a circle. Grey maps are left alone
// without a warning.
void ZGeneralPixelMap::fill_rect(const Z8_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat == zpf_bgra16) {
        fill_rect(pixel.to_16(), rect);
        return;
    }
    if (pixelformat != zpf_bgra8)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    // The bytes are laid out in memory order, blue first and alpha last, which differs from the
    // red-first order of the constructor call in the colour fill.
    const unsigned char px[4] = {pixel.blue, pixel.green, pixel.red, pixel.alpha};
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) { store_pixels(d, px, 4, cols); });
}

void ZGeneralPixelMap::fill_rect(const Z16_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat == zpf_bgra8) {
        fill_rect(pixel.to_8(), rect);
        return;
    }
    if (pixelformat != zpf_bgra16)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    // The whole pixel is assembled once as eight bytes, so that store_pixels can repeat it without
    // knowing about channels.
    unsigned char px[8];
    st16(px, pixel.blue);
    st16(px + 2, pixel.green);
    st16(px + 4, pixel.red);
    st16(px + 6, pixel.alpha);
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) { store_pixels(d, px, 8, cols); });
}

// ---- Level fills ------------------------------------------------------------------

void ZGeneralPixelMap::fill(unsigned char level)
{
    // Only an 8-bit grey map is filled directly here. The rectangle overload widens the level for
    // zpf_y16 and ignores colour formats.
    if (pixelformat != zpf_y8) {
        fill_rect(level, inq_irect());
        return;
    }
    if (data == nullptr || width <= 0)
        return;
    if (inq_rows_contiguous()) {
        std::memset(data, level, std::size_t(width) * std::size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memset(inq_row(y), level, std::size_t(width));
}

void ZGeneralPixelMap::fill_rect(unsigned char level, const ZIntRect& rect)
{
    if (pixelformat == zpf_y16) {
        // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212 and 255
        // becomes 65535, the full range. The cast also selects the 16-bit overload; without it the
        // call would not reach the unsigned short version.
        fill_rect((unsigned short)(level * 257u), rect);
        return;
    }
    if (pixelformat != zpf_y8)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    for_rect_rows(*this, r,
                  [&](unsigned char* d, int cols) { std::memset(d, level, std::size_t(cols)); });
}

void ZGeneralPixelMap::fill_rect(unsigned short level, const ZIntRect& rect)
{
    if (pixelformat != zpf_y16) {
        // The high byte is kept, so 0x1234 becomes 0x12, and a level widened by 257 comes back
        // unchanged. Colour formats also take this way and are then ignored by the 8-bit overload.
        fill_rect((unsigned char)(level >> 8), rect);
        return;
    }
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) { store_level16(d, level, cols); });
}

// ---- Clamps -----------------------------------------------------------------------

void ZGeneralPixelMap::set_rect_to_max(unsigned char level, const ZIntRect& rect)
{
    // The level is an upper limit: with level 100 a sample of 180 becomes 100 and one of 40 stays.
    // Only zpf_y8 is handled, whereas set_rect_to_min also takes zpf_y16.
    if (pixelformat != zpf_y8)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
        for (int i = 0; i < cols; ++i)
            d[i] = std::min(d[i], level);
    });
}

void ZGeneralPixelMap::set_rect_to_min(unsigned char level, const ZIntRect& rect)
{
    if (pixelformat != zpf_y8 && pixelformat != zpf_y16)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    if (pixelformat == zpf_y8) {
        for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
            for (int i = 0; i < cols; ++i)
                d[i] = std::max(d[i], level);
        });
        return;
    }
    // The limit is widened once, before the loop, to the scale of the samples: level 16 becomes
    // 4112.
    const uint32_t floor16 = level * 257u;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
        for (int i = 0; i < cols; ++i, d += 2)
            if (ld16(d) < floor16)
                st16(d, floor16);
    });
}

// ---- Scatter ----------------------------------------------------------------------

void ZGeneralPixelMap::muddle_rect(ZIntRect rect, int amount)
{
    if (amount < 1) {
        ZProgramErrorOutput::do_warn("Muddle amount must be at least 1", k_source, 2480);
        return;
    }
    if (!clip_to_map(*this, rect))
        return;
    if (pixelformat != zpf_y8 && pixelformat != zpf_y16)
        return;
    const int w = rect.x1 - rect.x0;
    const int h = rect.y1 - rect.y0;
    // The samples are drawn from a copy of the area, because pixels already rewritten would
    // otherwise be picked up again and spread further.
    ZGeneralPixelMap copy(w, h, pixelformat);
    copy.copy_rect(this, rect, ZIntVector2(0, 0), false);
    ZRandom random(0);
    const std::size_t bpp = std::size_t(bytes_per_pixel);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // The two draws stand in separate statements, which fixes their order: the first moves
            // the row, the second the column. Inside one expression the order could depend on the
            // compiler, and so could the picture.
            const int r1 = random.get_rand8();
            const int r2 = random.get_rand8();
            // The remainder keeps the sign of the difference, so shifts lie between -(amount - 1)
            // and amount - 1. With amount 10, a draw of 100 gives -28 % 10 = -8. Amount 1 gives
            // only zero shifts and leaves the picture as it was.
            const int dy = (r1 - 128) % amount;
            const int dx = (r2 - 128) % amount;
            // The source position is held inside the rectangle, so no pixel from outside is
            // brought in. Near the border several pixels may take the same edge pixel.
            const int sy = std::min(std::max(j + dy, 0), h - 1);
            const int sx = std::min(std::max(i + dx, 0), w - 1);
            std::memcpy(inq_pixel(rect.x0 + i, rect.y0 + j), copy.inq_pixel(sx, sy), bpp);
        }
    }
}

// ---- Inversion --------------------------------------------------------------------

void ZGeneralPixelMap::invert()
{
    const bool eight = pixelformat == zpf_y8 || pixelformat == zpf_bgra8;
    const bool sixteen = pixelformat == zpf_y16 || pixelformat == zpf_bgra16;
    if (!eight && !sixteen) {
        ZProgramErrorOutput::do_warn("Unsupported image type", k_source, 2520);
        return;
    }
    if (data == nullptr)
        return;
    ZIntRect r = inq_irect();
    if (!clip_to_map(*this, r))
        return;
    // Colour pixels count as four samples, so alpha is inverted together with the colours.
    const int spp = (pixelformat == zpf_y8 || pixelformat == zpf_y16) ? 1 : 4;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
        const int n = cols * spp;
        if (eight) {
            for (int i = 0; i < n; ++i)
                d[i] = (unsigned char)(255u - d[i]);
        } else {
            // Whole 16-bit samples are subtracted from 65535, so 0x1234 becomes 0xEDCB. Calling
            // invert twice restores the map.
            for (int i = 0; i < n; ++i)
                st16(d + 2 * i, 65535u - ld16(d + 2 * i));
        }
    });
}

// ---- Alpha ------------------------------------------------------------------------

void ZGeneralPixelMap::fill_alpha(unsigned char level)
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    ZIntRect r = inq_irect();
    if (!clip_to_map(*this, r))
        return;
    if (pixelformat == zpf_bgra8) {
        for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
            for (int i = 0; i < cols; ++i)
                d[4 * i + 3] = level;
        });
    } else {
        // The level is widened like a grey level, so 255 becomes 65535 and stays fully opaque at
        // 16 bits. It is stored at byte 6 of each eight-byte pixel, and the colours are not
        // touched.
        const uint32_t a = level * 257u;
        for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
            for (int i = 0; i < cols; ++i)
                st16(d + 8 * i + 6, a);
        });
    }
}

void ZGeneralPixelMap::fill_opaque()
{
    fill_alpha(255);
}

void ZGeneralPixelMap::fill_transparent()
{
    fill_alpha(0);
}

void ZGeneralPixelMap::fill_opaque(const ZIntRect& rect)
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    if (pixelformat == zpf_bgra8) {
        for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
            for (int i = 0; i < cols; ++i)
                d[4 * i + 3] = 255;
        });
    } else {
        for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
            for (int i = 0; i < cols; ++i)
                st16(d + 8 * i + 6, 65535u);
        });
    }
}

void ZGeneralPixelMap::fill_rect_alpha(unsigned char level, const ZIntRect& rect)
{
    // Unlike fill_opaque with a rectangle, this handles only the 8-bit format. A zpf_bgra16 map is
    // left unchanged without a warning.
    if (pixelformat != zpf_bgra8)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
        for (int i = 0; i < cols; ++i)
            d[4 * i + 3] = level;
    });
}

// ---- Translucent paint ------------------------------------------------------------

void ZGeneralPixelMap::paint_rect(const Z8_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat != zpf_bgra8)
        return;
    ZIntRect r = rect;
    if (!clip_to_map(*this, r))
        return;
    const unsigned a = pixel.alpha;
    // The paint colour is weighted by its alpha once for all pixels, so only the old colour has to
    // be scaled in the loop.
    const unsigned pb = (pixel.blue * a) / 256u;
    const unsigned pg = (pixel.green * a) / 256u;
    const unsigned pr = (pixel.red * a) / 256u;
    // The two weights add up to 256, the divisor, so the sum of both parts cannot exceed 255.
    // Alpha 128 with 200 over 100 gives 100 + 50 = 150. Alpha 255 gives 199 + 0 = 199, so even the
    // strongest paint falls slightly short of its own value.
    const unsigned keep = 256u - a;
    for_rect_rows(*this, r, [&](unsigned char* d, int cols) {
        for (int i = 0; i < cols; ++i, d += 4) {
            d[0] = (unsigned char)(pb + (d[0] * keep) / 256u);
            d[1] = (unsigned char)(pg + (d[1] * keep) / 256u);
            d[2] = (unsigned char)(pr + (d[2] * keep) / 256u);
            // The result is opaque whatever the old alpha was. Even paint with alpha 0, which
            // keeps the three colours, sets this byte.
            d[3] = 255;
        }
    });
}

// ---- Discs ------------------------------------------------------------------------

void ZGeneralPixelMap::fill_circle(unsigned char level, const ZIntRect& rect)
{
    // The rectangle is cut before the disc is shaped, so the disc is fitted into the part that
    // remains. A 20 by 20 rectangle with half its height outside the map becomes 20 by 10 and gets
    // a disc of radius 5, not half of one with radius 10.
    if (pixelformat == zpf_y8) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle8(level, r);
    } else if (pixelformat == zpf_y16) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle16((unsigned short)(level * 257u), r);
    }
}

void ZGeneralPixelMap::fill_circle(unsigned short level, const ZIntRect& rect)
{
    // The level is brought to the depth of the map before drawing, here by keeping its high byte.
    // Colour maps are passed over without a warning.
    if (pixelformat == zpf_y8) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle8((unsigned char)(level >> 8), r);
    } else if (pixelformat == zpf_y16) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle16(level, r);
    }
}

void ZGeneralPixelMap::fill_circle(const Z8_Pixel_tag& pixel, const ZIntRect& rect)
{
    // The format chosen here is the one the called member tests for again, and the cut rectangle
    // satisfies its bounds check. Grey maps are ignored.
    if (pixelformat == zpf_bgra8) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle8(pixel, r);
    } else if (pixelformat == zpf_bgra16) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle16(pixel.to_16(), r);
    }
}

void ZGeneralPixelMap::fill_circle(const Z16_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat == zpf_bgra8) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle8(pixel.to_8(), r);
    } else if (pixelformat == zpf_bgra16) {
        ZIntRect r = rect;
        if (clip_to_map(*this, r))
            fill_circle16(pixel, r);
    }
}

void ZGeneralPixelMap::fill_circle8(unsigned char level, const ZIntRect& rect)
{
    // This member can also be called directly, so it checks the format and bounds itself. It does
    // not cut the rectangle: one that leaves the map draws nothing. The format is tested first, so
    // a map of another format gives no warning about the rectangle.
    if (pixelformat != zpf_y8 || !disc_rect_inside(*this, rect))
        return;
    // The level is itself the one-byte pixel value, so its address can be passed without a buffer.
    draw_disc(*this, rect, &level, 1);
}

void ZGeneralPixelMap::fill_circle16(unsigned short level, const ZIntRect& rect)
{
    if (pixelformat != zpf_y16 || !disc_rect_inside(*this, rect))
        return;
    unsigned char px[2];
    st16(px, level);
    draw_disc(*this, rect, px, 2);
}

void ZGeneralPixelMap::fill_circle8(const Z8_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat != zpf_bgra8 || !disc_rect_inside(*this, rect))
        return;
    const unsigned char px[4] = {pixel.blue, pixel.green, pixel.red, pixel.alpha};
    draw_disc(*this, rect, px, 4);
}

void ZGeneralPixelMap::fill_circle16(const Z16_Pixel_tag& pixel, const ZIntRect& rect)
{
    if (pixelformat != zpf_bgra16 || !disc_rect_inside(*this, rect))
        return;
    // The samples are stored in the same order as in the rectangle fill, so a disc and a rectangle
    // of the same pixel match byte for byte.
    unsigned char px[8];
    st16(px, pixel.blue);
    st16(px + 2, pixel.green);
    st16(px + 4, pixel.red);
    st16(px + 6, pixel.alpha);
    draw_disc(*this, rect, px, 8);
}

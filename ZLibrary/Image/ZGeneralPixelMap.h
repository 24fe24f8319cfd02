// ZGeneralPixelMap: the raster image of the system.
//
// A width by height array of pixels in one of ten formats, held in rows that
// the map either owns or merely wraps. Row 0 is the bottom row of the
// picture (map row y holds picture row height - 1 - y). Pixel (x, y) starts at
// data + y * bytes_per_row + x * bytes_per_pixel. A map that allocates its own
// buffer packs its rows (bytes_per_row = width * bytes_per_pixel); a wrap keeps
// the stride of the memory it wraps.
//
// The class is split over several sources: this header is organised in
// sections, each naming the .cpp that implements it. Misuse is reported
// through ZProgramErrorOutput with the source name "ZGeneralPixelMap" (or the
// name of the implementing file) and the operation returns without effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZSize.h"

class QImage;
class ZPixelMap;

// ---------------------------------------------------------------------------
// Pixel formats
// ---------------------------------------------------------------------------
//
// Samples within a pixel lie at increasing addresses in the order named, each
// in the machine's native (little-endian) byte order.
//
//  value name        samples bytes/sample bytes/pixel
//    0   zpf_y8        1        1           1      grey, unsigned 8-bit
//    1   zpf_y16       1        2           2      grey, unsigned 16-bit
//    2   zpf_rgb16     3        1           2      packed 5-6-5 colour word
//    3   zpf_bgra8     4        1           4      blue, green, red, alpha
//    4   zpf_bgra16    4        2           8      blue, green, red, alpha
//    5   zpf_bgrx8     3        1           4      blue, green, red, unused byte
//    6   zpf_yf        1        4           4      one float sample
//    7   zpf_yd        1        8           8      one double sample
//    8   zpf_bgraf     4        4          16      blue, green, red, alpha
//    9   zpf_bgrad     4        8          32      blue, green, red, alpha
//
// Formats 6-9 are the wide formats. Only 0, 1, 3 and 4 take part in format
// conversions; the others are stored, copied to the same format, filled and
// warped.
//
// zpf_rgb16 layout: one native-order 16-bit word, red in bits 11-15, green in
// bits 5-10, blue in bits 0-4 (the common "565" layout); see zrgb16_pack.
// zpf_yf and zpf_yd hold IEEE floating point samples (float and double);
// nothing here reads them as numbers, but code that does must use these types.
enum zpixelformat_t : int32_t {
    zpf_y8 = 0,
    zpf_y16 = 1,
    zpf_rgb16 = 2,
    zpf_bgra8 = 3,
    zpf_bgra16 = 4,
    zpf_bgrx8 = 5,
    zpf_yf = 6,
    zpf_yd = 7,
    zpf_bgraf = 8,
    zpf_bgrad = 9
};

// Sample types of the floating grey formats.
typedef float zpf_yf_sample_t;
typedef double zpf_yd_sample_t;

// zpf_rgb16 word from 8-bit samples (the high bits of each are kept) and back
// (each field widened by repeating its high bits, so 0 and full scale survive).
inline uint16_t zrgb16_pack(unsigned r, unsigned g, unsigned b)
{
    return uint16_t(((r & 0xF8u) << 8) | ((g & 0xFCu) << 3) | ((b & 0xF8u) >> 3));
}
inline unsigned zrgb16_red(uint16_t w) { unsigned v = (w >> 11) & 0x1Fu; return (v << 3) | (v >> 2); }
inline unsigned zrgb16_green(uint16_t w) { unsigned v = (w >> 5) & 0x3Fu; return (v << 2) | (v >> 4); }
inline unsigned zrgb16_blue(uint16_t w) { unsigned v = w & 0x1Fu; return (v << 3) | (v >> 2); }

class ZGeneralPixelMap
{
public:
    // Bits of the flags word, read when this map is the destination of the
    // triangle warp (and bit 4 by the rectangle composite). 1 after every
    // construction that does not take it from another map.
    enum : int {
        flag_bilinear = 1,          // bilinear sampling, else nearest pixel
        flag_flat_source_skip = 2,  // flat source triangles drawn unsampled
        flag_colour_only = 4,       // keep the destination's alpha
        flag_straight = 8,          // interpolate all four channels alike
        flag_composite_alpha = 16   // keep the larger alpha
    };

    // -----------------------------------------------------------------------
    // Construction, set-up, wrapping, copying (ZGeneralPixelMap.cpp)
    // -----------------------------------------------------------------------

    // The null map: sizes, format and strides 0, no data, flags 1.
    ZGeneralPixelMap();
    // init(width, height, format): an owned buffer, contents undefined.
    ZGeneralPixelMap(int width, int height, zpixelformat_t format);
    ZGeneralPixelMap(const ZSize& size, zpixelformat_t format);
    // Owned, packed copy (also of a wrap).
    ZGeneralPixelMap(const ZGeneralPixelMap& other);
    // Owned copy converted to another format (see copy_rect).
    ZGeneralPixelMap(const ZGeneralPixelMap& other, zpixelformat_t format);
    // Owned copy of a rectangle of other; what lies outside other is zero.
    ZGeneralPixelMap(const ZGeneralPixelMap& other, const ZIntRect& rect);
    // Wrap of a sub-rectangle of other (not checked against other).
    ZGeneralPixelMap(const ZGeneralPixelMap* other, const ZIntRect& rect);
    // Takes every member; other keeps its pointer and sizes but no longer owns.
    ZGeneralPixelMap(ZGeneralPixelMap&& other) noexcept;
    // Owned zpf_bgra8 copy of a QImage (converted to non-premultiplied
    // ARGB32 first), rows reversed so that row 0 is the picture's bottom.
    explicit ZGeneralPixelMap(const QImage& image);
    // Owned copy of an older 8-bit map (zpf_bgra8 for colour, zpf_y8 for
    // grey), byte for byte with its stride.
    explicit ZGeneralPixelMap(const ZPixelMap& old);
    // Wrap of an older map's buffer, or of a rectangle of it.
    explicit ZGeneralPixelMap(ZPixelMap* old);
    ZGeneralPixelMap(ZPixelMap* old, const ZIntRect& rect);
    ~ZGeneralPixelMap();

    // Sets size, flags 1, format, bytes per pixel, packed stride and a new
    // owned buffer. Does not release a buffer held before.
    void init(int width, int height, zpixelformat_t format);
    // As init, but takes the given memory and ownership; bytes_per_row <= 0
    // means width * bytes per pixel.
    void init(int width, int height, zpixelformat_t format, int bytes_per_row,
              unsigned char* data, bool owns);
    // Releases an owned buffer; back to the null map.
    void set_null();
    // Zeroes the pixel bytes of every row (not the padding of a wider stride).
    void clear();
    // True when the present buffer holds width * height pixels of format.
    bool inq_reformat_quick(int width, int height, zpixelformat_t format) const;
    // Reshapes the map, reusing its buffer when it is large enough. The flag
    // is accepted and not used.
    void quick_reformat(int width, int height, zpixelformat_t format, bool flag = false);

    // Wrapping (each releases an owned buffer first).
    // Foreign memory; bytes_per_row exactly as given; flags word kept.
    void wrap(int width, int height, void* data, int bytes_per_row, zpixelformat_t format,
              bool owns);
    // Every member of other, flags included; not owning.
    void wrap(const ZGeneralPixelMap* other);
    // A sub-rectangle of other (not checked against other); not owning.
    void wrap(const ZGeneralPixelMap* other, const ZIntRect& rect);

    // Whole-map copy_rect of other into this map's existing buffer, at (0, 0).
    void copy(const ZGeneralPixelMap* other);
    // Owned copy of other (size and format of other); nothing on self.
    ZGeneralPixelMap& operator=(const ZGeneralPixelMap& other);
    // Takes every member of other; other stops owning; nothing on self.
    ZGeneralPixelMap& operator=(ZGeneralPixelMap&& other) noexcept;

    // Widens rect to the grid of 2^shift pixels, cut to this map.
    void round_out_area(ZIntRect& rect, int shift) const;

    // -----------------------------------------------------------------------
    // Static format queries (ZGeneralPixelMap.cpp)
    // -----------------------------------------------------------------------

    // 1, 2, 2, 4, 8, 4, 4, 8, 16, 32; an illegal format warns and gives 0.
    static int inq_bytes_per_pixel(zpixelformat_t format);
    // 1, 1, 3, 4, 4, 3, 1, 1, 4, 4; an illegal format warns and gives 0.
    static int inq_samples_per_pixel(zpixelformat_t format);
    int inq_samples_per_pixel() const { return inq_samples_per_pixel(pixelformat); }
    // 1, 2, 1, 1, 2, 1, 4, 8, 4, 8; 1 for any other value.
    static int inq_bytes_per_sample(zpixelformat_t format);
    int inq_bytes_per_sample() const { return inq_bytes_per_sample(pixelformat); }
    // Four samples with alpha: zpf_bgra8, zpf_bgra16, zpf_bgraf, zpf_bgrad.
    static bool inq_pixelformat_rgba(zpixelformat_t format);
    bool inq_pixelformat_rgba() const { return inq_pixelformat_rgba(pixelformat); }
    // Grey of 8 or 16 bits.
    static bool inq_pixelformat_v(zpixelformat_t format);
    bool inq_pixelformat_v() const { return inq_pixelformat_v(pixelformat); }
    static zpixelformat_t rgba_pixelformat(int bytes_per_sample);
    static zpixelformat_t y_pixelformat(int bytes_per_sample);
    static zpixelformat_t convert_to_8bps_type(zpixelformat_t format);
    static zpixelformat_t convert_to_16bps_type(zpixelformat_t format);
    // True for the values 0-9.
    static bool inq_pixelformat_valid(zpixelformat_t format) { return format >= 0 && format <= 9; }

    // -----------------------------------------------------------------------
    // Accessors and row access
    // -----------------------------------------------------------------------

    int inq_width() const { return width; }
    int inq_height() const { return height; }
    ZSize inq_size() const { return ZSize(width, height); }
    // (0, 0) to (width, height).
    ZIntRect inq_irect() const { return ZIntRect(ZIntVector2(0, 0), width, height); }
    zpixelformat_t inq_pixelformat() const { return pixelformat; }
    int inq_bytes_per_pixel() const { return bytes_per_pixel; }
    int inq_bytes_per_row() const { return bytes_per_row; }
    // Meaningful bytes of one row: width * bytes per pixel.
    int inq_row_bytes() const { return width * bytes_per_pixel; }
    // Rows follow each other without padding.
    bool inq_rows_contiguous() const { return bytes_per_row == width * bytes_per_pixel; }
    int inq_flags() const { return flags; }
    void set_flags(int f) { flags = f; }
    bool inq_owns_data() const { return owns_data; }
    // No pixels (a null map or a zero width or height).
    bool inq_is_empty() const { return width <= 0 || height <= 0 || data == nullptr; }
    unsigned char* inq_data() { return data; }
    const unsigned char* inq_data() const { return data; }
    // Start of map row y (row 0 the bottom row); not checked.
    unsigned char* inq_row(int y) { return data + std::ptrdiff_t(y) * bytes_per_row; }
    const unsigned char* inq_row(int y) const { return data + std::ptrdiff_t(y) * bytes_per_row; }
    // Start of pixel (x, y); not checked.
    unsigned char* inq_pixel(int x, int y)
    {
        return data + std::ptrdiff_t(y) * bytes_per_row + std::ptrdiff_t(x) * bytes_per_pixel;
    }
    const unsigned char* inq_pixel(int x, int y) const
    {
        return data + std::ptrdiff_t(y) * bytes_per_row + std::ptrdiff_t(x) * bytes_per_pixel;
    }
    // Row y seen as samples of type T (uint8_t, uint16_t, float, ...).
    template <class T> T* inq_row_as(int y) { return reinterpret_cast<T*>(inq_row(y)); }
    template <class T> const T* inq_row_as(int y) const
    {
        return reinterpret_cast<const T*>(inq_row(y));
    }

    // -----------------------------------------------------------------------
    // Rectangle copy between formats (ZGeneralPixelMap.cpp)
    // -----------------------------------------------------------------------

    // Copies rect of src (source coordinates, right and bottom exclusive) to
    // offset in this map, converting between zpf_y8, zpf_y16, zpf_bgra8 and
    // zpf_bgra16 (8 -> 16 bits by x257, 16 -> 8 by the high byte, grey
    // (25 B + 154 G + 77 R) >> 8); the same format is copied byte for byte,
    // any other pair writes nothing. With flip the rows land in reverse
    // order. The copy is clipped to both maps; the empty flag of rect is not
    // consulted.
    void copy_rect(const ZGeneralPixelMap* src, const ZIntRect& rect, const ZIntVector2& offset,
                   bool flip = false);

    // The clipping rule of every rectangle copy and composite. rect is in the
    // coordinates of src scaled by b / a, offset in dst's coordinates; both
    // are rewritten to the part that lies in the scaled source and lands in
    // dst. False when nothing is left (rect and offset then undefined).
    static bool clip_copy_rect(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst,
                               ZIntRect& rect, ZIntVector2& offset, int a = 1, int b = 1);

    // -----------------------------------------------------------------------
    // Further operations live in their own ZGeneralPixelMap_*.cpp files, each
    // with its own section below.
    // -----------------------------------------------------------------------

    // -----------------------------------------------------------------------
    // Triangle-mesh warp (ZGeneralPixelMap_warp.cpp)
    // -----------------------------------------------------------------------
    //
    // Draws a source picture into this map through a mesh of triangles. The
    // point vectors hold x0, y0, x1, y1, ... in 1/256 pixel, map coordinates
    // (row 0 at the bottom); the triangle vector holds three point numbers
    // per triangle. Each destination pixel whose centre lies in a destination
    // triangle is sampled at the affinely mapped position of the source
    // triangle, nearest or bilinear by this map's format and flags word.
    // Triangles with point numbers outside either point vector, positions
    // beyond +-131071 pixels or zero area draw nothing. Nothing is ever
    // written outside this map (or outside the clip rectangle).

    // Triangle orientations drawn: 1 those whose signed destination area is
    // zero or positive, 2 the negative ones, 3 all.
    enum zwinding_t : int {
        zwinding_none = 0,
        zwinding_positive = 1,
        zwinding_negative = 2,
        zwinding_all = 3
    };

    struct WPt;
    struct WEdge;
    class WRenderTriangle;

    // Source as a pyramid without levels.
    void warp(const ZGeneralPixelMap* source, const class ZIntVector& source_points,
              const class ZIntVector& dest_points, const class ZIntVector& triangles,
              zwinding_t winding);
    // Source pyramid: with its levels enabled each triangle samples the level
    // matching its shrink factor.
    void warp(class ZMipMap* source, const class ZIntVector& source_points,
              const class ZIntVector& dest_points, const class ZIntVector& triangles,
              zwinding_t winding);
    // Only pixels inside clip (pixels, right and bottom exclusive) change;
    // every orientation is drawn; source and destination formats must agree.
    // Warps into one map with disjoint clips may run concurrently when the
    // pyramid needs no level built.
    void warp(const ZGeneralPixelMap* source, const class ZIntVector& source_points,
              const class ZIntVector& dest_points, const class ZIntVector& triangles,
              const ZIntRect& clip);
    void warp(class ZMipMap* source, const class ZIntVector& source_points,
              const class ZIntVector& dest_points, const class ZIntVector& triangles,
              const ZIntRect& clip);
    // Draws level 0 of the pyramid, mapped by transform, as two triangles.
    void copy(class ZMipMap* source, const class ZTransform2& transform);

    // -----------------------------------------------------------------------
    // Fills and painted shapes (ZGeneralPixelMap_fill.cpp)
    // -----------------------------------------------------------------------
    //
    // Constant writes into this map. Rectangles are cut to (0, 0, width,
    // height) first (except by fill_circle8 / fill_circle16, which require a
    // rectangle inside the map); an empty result writes nothing. A format an
    // operation does not serve is left unchanged without a word, except
    // fill_rect(ZRGBColour) ("Invalid pixelformat") and invert ("Unsupported
    // image type"). Unit values become samples by ceil(v * max - 0.5),
    // clamped to 0..max (not a number gives 0).

    // Every sample v: on 16-bit maps v other than 0 and 1 fills the colour
    // (v, v, v, v); otherwise the byte ceil(v * 255 - 0.5) (low 8 bits) is
    // written to every pixel byte.
    void set_all_samples_to(double v);
    // zpf_y8 / zpf_y16 take the colour's grey level, zpf_bgra8 / zpf_bgra16
    // the four components.
    void fill(const class ZRGBColour& colour);
    void fill_rect(const class ZRGBColour& colour, const ZIntRect& rect);
    // The square of side size with corner (centre - size / 2).
    void fill_square(const class ZRGBColour& colour, const ZIntVector2& centre, int size);
    // zpf_bgra8 and zpf_bgra16 (the pixel widened or narrowed).
    void fill(const struct Z8_Pixel_tag& pixel);
    void fill_rect(const struct Z8_Pixel_tag& pixel, const ZIntRect& rect);
    void fill_rect(const struct Z16_Pixel_tag& pixel, const ZIntRect& rect);
    // zpf_y8 and zpf_y16 (level x 257, or the high byte of a 16-bit level).
    void fill(unsigned char level);
    void fill_rect(unsigned char level, const ZIntRect& rect);
    void fill_rect(unsigned short level, const ZIntRect& rect);
    // zpf_y8: each value = min(value, level).
    void set_rect_to_max(unsigned char level, const ZIntRect& rect);
    // zpf_y8 and zpf_y16 (level x 257): each value = max(value, level).
    void set_rect_to_min(unsigned char level, const ZIntRect& rect);
    // zpf_y8 / zpf_y16: each pixel of rect takes a random pixel of rect less
    // than amount (at least 1) rows and columns away. Clock-seeded.
    void muddle_rect(ZIntRect rect, int amount);
    // Every sample of zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16 = max - sample,
    // alpha included.
    void invert();
    // Alpha of zpf_bgra8 (level) and zpf_bgra16 (level x 257).
    void fill_alpha(unsigned char level);
    void fill_opaque();
    void fill_transparent();
    void fill_opaque(const ZIntRect& rect);
    // zpf_bgra8 only.
    void fill_rect_alpha(unsigned char level, const ZIntRect& rect);
    // zpf_bgra8: colour = pixel * a / 256 + old * (256 - a) / 256 (each
    // quotient truncated), a the pixel's alpha; alpha becomes 255.
    void paint_rect(const struct Z8_Pixel_tag& pixel, const ZIntRect& rect);
    // Filled disc inscribed in the rectangle cut to the map: radius
    // height / 2, centre column width / 2. Spans are kept inside the
    // rectangle when it is taller than wide. Grey members serve zpf_y8 and
    // zpf_y16, pixel members zpf_bgra8 and zpf_bgra16.
    void fill_circle(unsigned char level, const ZIntRect& rect);
    void fill_circle(unsigned short level, const ZIntRect& rect);
    void fill_circle(const struct Z8_Pixel_tag& pixel, const ZIntRect& rect);
    void fill_circle(const struct Z16_Pixel_tag& pixel, const ZIntRect& rect);
    // The same on the rectangle as given, for one format each (zpf_y8,
    // zpf_y16, zpf_bgra8, zpf_bgra16); a rectangle reaching outside the map
    // is reported and nothing is drawn.
    void fill_circle8(unsigned char level, const ZIntRect& rect);
    void fill_circle16(unsigned short level, const ZIntRect& rect);
    void fill_circle8(const struct Z8_Pixel_tag& pixel, const ZIntRect& rect);
    void fill_circle16(const struct Z16_Pixel_tag& pixel, const ZIntRect& rect);

    // -----------------------------------------------------------------------
    // Compositing (ZGeneralPixelMap_composite.cpp)
    // -----------------------------------------------------------------------
    //
    // Straight-alpha composites into this map. Map composites turn the
    // opacity into k = ceil(opacity * 256 - 0.5): k <= 0 does nothing, k >=
    // 256 is full opacity. Rectangles and offsets are clipped by
    // clip_copy_rect. Bit 4 of this map's flags word (flag_colour_only)
    // makes the destination count as opaque for the map composites.

    // The source's whole rectangle at (0, 0) / at offset.
    void composite(const ZGeneralPixelMap* source, double opacity);
    void composite_offset(const ZGeneralPixelMap* source, const ZIntVector2& offset,
                          double opacity);
    // rect of the source onto this map at offset. Pairs: zpf_bgra8 on
    // zpf_bgra8, zpf_bgra16 on zpf_bgra16, zpf_bgra8 on zpf_bgra16.
    void composite_rect(const ZGeneralPixelMap* source, const ZIntRect& rect,
                        const ZIntVector2& offset, double opacity);
    // A colour over the whole map / over rect of this map; opacity >= 1
    // writes the colour as it is.
    void composite(const class ZRGBColour& colour, double opacity);
    void composite_rect(const class ZRGBColour& colour, const ZIntRect& rect, double opacity);
    // Blends the source into this map (zpf_bgra8 or zpf_bgra16) weighted by
    // a grey mask of the source's size, read at the source position (M -
    // mask with invert). The source's alpha and this map's alpha are left.
    void composite_through_mask(const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask,
                                bool invert);
    void composite_through_mask(const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask,
                                const ZIntVector2& offset, bool invert);
    // A colour weighted by mask * colour alpha; the mask has this map's size
    // and is placed at offset.
    void composite_through_mask(const class ZRGBColour& colour, const ZGeneralPixelMap* mask,
                                bool invert);
    void composite_through_mask(const class ZRGBColour& colour, const ZGeneralPixelMap* mask,
                                const ZIntVector2& offset, bool invert);
    // 8-bit "over" of a zpf_bgra8 source of this map's size (also
    // zpf_bgra8); otherwise std::runtime_error. The offset form works on the
    // overlap of the source placed at offset.
    void composite_transulcent(ZGeneralPixelMap* source);
    void composite_transulcent(ZGeneralPixelMap* source, ZIntVector2 offset);

    // -----------------------------------------------------------------------
    // Bit depth, grey and colour conversion, orientation
    // (ZGeneralPixelMap_convert.cpp)
    // -----------------------------------------------------------------------
    //
    // Each operation that replaces the buffer builds a new packed, owned one
    // first and then releases the old one if it was owned. Formats an
    // operation does not serve are left unchanged without a word.

    // zpf_y16 -> zpf_y8, zpf_bgra16 -> zpf_bgra8: the high byte of each
    // sample.
    void convert_to_8bps();
    // zpf_y8 -> zpf_y16, zpf_bgra8 -> zpf_bgra16: each sample x 257.
    void convert_to_16bps();
    // Changes only the sample depth, to that of target (16-bit targets
    // widen, wide targets do nothing, others narrow).
    void convert_bps_if_needed(zpixelformat_t target);
    // Grey to colour: blue = green = red = grey, alpha full.
    void convert_y_to_rgba();
    void convert_y_to_rgba8();
    void convert_y_to_rgba16();
    // Colour to grey: (25 B + 154 G + 77 R) >> 8; alpha dropped.
    void convert_rgba_to_y();
    void convert_rgba_to_y8();
    void convert_rgba_to_y16();
    // Reverses the order of the rows (every format).
    void flip_vertical();
    // Mirrors each row (zpf_bgra8 only).
    void flip_horizontal();
    // 1: (x, y) -> (y, W - 1 - x); 2: (W - 1 - x, H - 1 - y);
    // 3: (H - 1 - y, x); other values do nothing. Flags and format kept.
    void rotate(zrotate_t r);
    // Turns and mirrors a picture stored with this EXIF orientation (1-8)
    // upright.
    void fix_orientation(unsigned short exif_orientation);
    // Keeps only rect; what lies outside the map becomes zero. Flags 1.
    void crop(const ZIntRect& rect);
    // A new map widened by lr columns on the left and right and by tb rows
    // at the top and bottom, the border filled with colour; negative amounts
    // cut the map. Flags 1.
    ZGeneralPixelMap clone_with_border(int lr, int tb, const class ZRGBColour& colour) const;
    // This map replaced by clone_with_border; nothing when both amounts are
    // 0 or less. Without a colour the border is opaque black.
    void add_border(int lr, int tb, const class ZRGBColour& colour);
    void add_border(int lr, int tb);
    void add_border(int amount);

    // -----------------------------------------------------------------------
    // Region, channel and scaled copies (ZGeneralPixelMap_copy.cpp)
    // -----------------------------------------------------------------------
    //
    // This map is the destination; source maps are only read (swap_rect
    // writes both). Rectangles are in the source's coordinates, offsets in
    // this map's; every copy is cut by clip_copy_rect to what lies in both
    // maps. A null source does nothing. The channel index of a four-sample
    // pixel is 0 blue, 1 green, 2 red, 3 alpha.

    // Copies rect of this map so that its (left, top) lands on offset; the
    // areas may overlap (the result is the area's former content).
    void copy_rect(const ZIntRect& rect, const ZIntVector2& offset);
    // The whole source at (0, 0), rows in reverse order (copy_rect with flip).
    void copy_and_invert(const ZGeneralPixelMap* source);
    // The whole source at offset (copy_rect without flip).
    void copy_offset(const ZGeneralPixelMap* source, const ZIntVector2& offset);
    // Exchanges rect of other with the area of this map at offset; maps of
    // different formats are left unchanged.
    void swap_rect(ZGeneralPixelMap* other, const ZIntRect& rect, const ZIntVector2& offset);
    // Copies sample chan of every pixel of the area: zpf_bgra16 the 16-bit
    // sample, zpf_bgra8 / zpf_bgrx8 the byte (zpf_bgrx8 with chan 2: bytes 2
    // and 3 together). The source must have this map's pixel layout (same
    // bytes per pixel). Other formats: nothing.
    void copy_rect_one_chan(const ZGeneralPixelMap* source, const ZIntRect& rect,
                            const ZIntVector2& offset, int chan);
    // rect in the coordinates of the source shrunk by factor; each pixel
    // takes the top-left sample of its factor x factor block. zpf_y8,
    // zpf_y16, zpf_bgra16 and zpf_bgra8 from the same format; zpf_bgra8 also
    // from zpf_bgra16 (high bytes of the colour, this map's alpha kept).
    // zpf_rgb16 and formats after zpf_bgra16 warn "pixel format not
    // supported".
    void copy_rect_scale_down(const ZGeneralPixelMap* source, const ZIntRect& rect,
                              const ZIntVector2& offset, int factor);
    // rect in the coordinates of the source enlarged by factor; pixel (j, i)
    // of the area takes source pixel (left / f + j / f, top / f + i / f), so
    // runs start at the area's first column and row. zpf_y8 and zpf_y16
    // only (same format in both maps); others warn "pixel format not
    // supported".
    void copy_rect_scale_up(const ZGeneralPixelMap* source, const ZIntRect& rect,
                            const ZIntVector2& offset, int factor);
    // Over this map's whole size: zpf_y8 takes byte chan of a zpf_bgra8 or
    // zpf_bgrx8 source, zpf_y16 sample chan of a zpf_bgra16 source;
    // zpf_bgra8 puts a zpf_y8 source into byte chan, zpf_bgra16 a zpf_y16
    // source into sample chan. A source smaller than this map, of another
    // layout or a chan outside 0..3 is reported and nothing is written.
    void copy_channel_from(const ZGeneralPixelMap* source, int chan);
    // Inside rect only (cut to both maps): zpf_bgra8 from zpf_y8, zpf_bgra16
    // from zpf_y16.
    void copy_channel_from(const ZGeneralPixelMap* source, int chan, const ZIntRect& rect);
    // Alpha between a grey map and a colour map of the same size and depth:
    // zpf_y8 <- zpf_bgra8, zpf_y16 <- zpf_bgra16, zpf_bgra8 <- zpf_y8,
    // zpf_bgra16 <- zpf_y16. Other pairs or sizes: nothing.
    void copy_alpha(const ZGeneralPixelMap* source);
    // Fills this map with copies of the source from (0, 0) on, converted as
    // copy_rect converts; the last tiles are cut.
    void tile(const ZGeneralPixelMap* source);

    // -----------------------------------------------------------------------
    // Alpha channel and statistics (ZGeneralPixelMap_alpha.cpp)
    // -----------------------------------------------------------------------
    //
    // A mask is a grey map of this map's size: zpf_y8 beside 8-bit samples,
    // zpf_y16 beside 16-bit samples; null means every pixel counts. A mask
    // of another size or format is reported and the neutral result given.
    // Colour results are ZF_Pixel values (red, green, blue, alpha in 0..1).

    // Every alpha sample at full scale (zpf_bgra8, zpf_bgra16, zpf_bgraf,
    // zpf_bgrad; the wide ones read as unsigned integers); true for formats
    // without alpha.
    bool is_opaque() const;
    // zpf_bgra8 / zpf_bgra16: every alpha at full scale.
    void set_opaque();
    // Every alpha to value on the format's scale: ceil(v * max - 0.5) for
    // 8 and 16 bits; trunc(v * max + 0.5) for the wide formats; 0 for
    // v <= 0, full scale for v >= 1. Formats without alpha are reported.
    void set_alpha_channel(double value);
    void clear_alpha_channel();
    // Alpha plane from a grey map whose pixel (0, 0) lies on this map's
    // offset; whatever it does not cover becomes transparent. zpf_bgra8
    // takes zpf_y8 (or the high byte of zpf_y16), zpf_bgra16 takes zpf_y16
    // (or zpf_y8 x 257); another alpha format is reported.
    void set_alpha_channel(const ZGeneralPixelMap* alpha);
    void set_alpha_channel(const ZGeneralPixelMap* alpha, const ZIntVector2& offset);
    // New owned map of the alpha samples (zpf_y8 from zpf_bgra8, zpf_y16
    // from zpf_bgra16), the caller's to delete; null for other formats.
    ZGeneralPixelMap* clone_alpha() const;
    // Colour samples x alpha / full scale, truncated (zpf_bgra8, zpf_bgra16).
    void premultiply_alpha();
    // zpf_bgra8 map of the older colour map's size: its rows copied / its
    // blue bytes into this map's alpha. Otherwise nothing (a grey older map
    // is reported).
    void copy_from(const ZPixelMap& old);
    void copy_alpha_from_blue(const ZPixelMap& old);

    // zpf_y8: sum of the samples; zpf_y16: of their high bytes; modulo 2^32.
    // Other formats are reported and give 0.
    uint32_t inq_sum() const;
    // Box of the central part of the grey mass (zpf_y8, zpf_y16 high byte),
    // keep = 1 the box of all non-zero sampled rows and columns, keep 0.9
    // 5 % cut from each side. Large maps are sampled every
    // max(w, h) / 1024 pixels. No mass: rect null. Edges that no row or
    // column decides keep their value.
    void inq_edges(ZIntRect& rect, float keep) const;
    // Closed box (right and bottom inclusive) of the pixels neither off nor
    // on: zpf_y8 values 2..253, zpf_y16 values 256..65280; null when none.
    void inq_selection_edges(ZIntRect& rect) const;
    // No colour: grey 0 (zpf_y16 below 256), colour 0 (zpf_bgra16 at most
    // 255) in every pixel; alpha ignored; true for other formats.
    bool inq_is_black() const;
    // Mean and deviation of blue, green, red (high bytes for 16 bits, / 256)
    // over pixels whose mask is at least 129 (32769); alpha 1. None counted
    // or another format: mean 0.5 and deviation 0.1.
    void inq_mean_sd_colour(const ZGeneralPixelMap* mask, struct ZF_Pixel& mean,
                            struct ZF_Pixel& sd) const;
    // Mean colour (/ 256) of a grid of about 64 x 64 samples whose mask
    // exceeds threshold, refined while fewer than 32 were counted (sums
    // carry over between passes); (0, 0, 0, 1) when none.
    struct ZF_Pixel inq_average_colour(const ZGeneralPixelMap* mask, double threshold) const;
    // Mean colour (/ 256; / 65536 for 16 bits) of the masked pixels at which
    // channel (0 blue, 1 green, 2 red) takes its smallest or largest value;
    // zpf_bgra8 and zpf_bgra16; (0, 0, 0, 1) when no pixel is counted.
    struct ZF_Pixel inq_min_max_colour(const ZGeneralPixelMap* mask, int channel,
                                       bool max) const;
    // Largest blue, green, red over the masked pixels on the unit scale
    // (zpf_bgra8, zpf_bgra16); (0.5, 0.5, 0.5, 1) for other formats.
    struct ZF_Pixel inq_per_channel_max(const ZGeneralPixelMap* mask) const;

    // -----------------------------------------------------------------------
    // Comparison and arithmetic (ZGeneralPixelMap_arith.cpp)
    // -----------------------------------------------------------------------
    //
    // Tolerances are in 8-bit units (16-bit values are divided by 257,
    // truncating, or compared against tolerance x 257 between two
    // zpf_bgra16 maps). Alpha is never compared.

    // Same size and every compared sample within tolerance. Pairs outside
    // y8 / y16 and bgra8 / bgra16 are not compared (true).
    bool is_same_as(const ZGeneralPixelMap* other, int tolerance) const;
    // Same size and format and at most n + 1 differing pixels, n =
    // trunc(width * height * fraction).
    bool is_mostly_same_as(const ZGeneralPixelMap* other, int tolerance, double fraction) const;
    // zpf_y8 against a zpf_y8 map of the same size: mean squared difference;
    // 0 otherwise (also for a map without pixels).
    double inq_ms_diff(const ZGeneralPixelMap* other) const;
    // min(trunc(sample * factor), max) on zpf_y8, zpf_y16 and the colour of
    // zpf_bgra8; a negative result gives 0.
    void scale_values(double factor);
    // value x mask's first sample / full scale: zpf_y16 by a zpf_bgra8 or
    // zpf_bgra16 mask, zpf_y8 by a zpf_bgra8 mask. The mask must be at
    // least as large as this map (reported otherwise).
    void multiply_values(const ZGeneralPixelMap* mask);
    // Wrapping sum / difference, sample by sample, alpha included, of maps
    // of one format (zpf_y8, zpf_bgra8, zpf_y16, zpf_bgra16). offset is a
    // position in other (not negative); the overlap of both is combined.
    void add(const ZGeneralPixelMap* other);
    void add(const ZGeneralPixelMap* other, const ZIntVector2& offset);
    void subtract(const ZGeneralPixelMap* other);
    void subtract(const ZGeneralPixelMap* other, const ZIntVector2& offset);
    // Saturating sum / difference (this - other, floored at 0) of zpf_y8 or
    // zpf_bgra8 maps of one format, alpha included; offset is the position
    // of other in this map, negative components counting as 0.
    void add_offset_saturated(const ZGeneralPixelMap* other, ZIntVector2 offset);
    void sub_offset_saturated(const ZGeneralPixelMap* other, ZIntVector2 offset);

    // -----------------------------------------------------------------------
    // Stretch copies and mean reduction (ZGeneralPixelMap_stretch.cpp)
    // -----------------------------------------------------------------------
    //
    // This map is the destination and keeps its size and format. A null or
    // empty source does nothing.

    // Nearest pixel: destination pixel (x, y) takes the source pixel under
    // its centre. Pairs: the same format of zpf_y8, zpf_y16, zpf_bgra8,
    // zpf_bgra16, and 8 <-> 16 bits of grey or colour (x 257, / 257
    // truncating). Other pairs: nothing.
    void stretch_copy(const ZGeneralPixelMap* source);
    // Shrinking: stretch_copy from the mip level floor(log2(source height /
    // height)). Enlarging: flags word 5 (straight false) or 9 (straight
    // true) and stretch_copy_rect of the whole source.
    void stretch_copy_mip(const ZGeneralPixelMap* source, bool straight);
    void stretch_copy_mip(class ZMipMap* mip);
    // Maps source_rect of the source onto dest_rect of this map through the
    // triangle warp (two triangles, any orientation); sampling by this
    // map's format and flags word.
    void stretch_copy_rect(const ZGeneralPixelMap* source, const ZIntRect& source_rect,
                           const ZIntRect& dest_rect);
    // The largest centred part of the source with this map's aspect,
    // stretched onto the whole of this map.
    void stretch_copy_maintain_aspect(const ZGeneralPixelMap* source);
    // The whole source into the largest centred part of this map with the
    // source's aspect; the bands beside it are not written.
    void stretch_copy_maintain_aspect_pad(const ZGeneralPixelMap* source, bool straight);
    // Box means of factor x factor blocks starting at rect's (left, top),
    // one per pixel of this map (same format: zpf_y8, zpf_y16, zpf_bgra8,
    // zpf_bgra16; the colour formats keep this map's alpha). Blocks at the
    // source's right and bottom edges reuse the samples one block back;
    // when the source is smaller than the factor only its own samples
    // count. Rounded to nearest, halves up. Blocks starting outside the
    // source are left alone.
    void mean_reduce(const ZGeneralPixelMap* source, const ZIntRect& rect, int factor);
    // The same with alpha averaged too (zpf_bgra8, zpf_bgra16).
    void mean_reduce_alpha(const ZGeneralPixelMap* source, const ZIntRect& rect, int factor);
    // Colour weighted by the mask (8-bit values beside zpf_bgra8, 16-bit
    // beside zpf_bgra16, read from mask_rect's (left, top) on); alpha the
    // mean mask value; a block of zero weight becomes four zeros.
    void mean_reduce_masked(const ZGeneralPixelMap* source, const ZIntRect& rect,
                            const ZGeneralPixelMap* mask, const ZIntRect& mask_rect, int factor);
    // Edge blocks always reuse the samples one block back; block (j, i) of
    // rect lands on this map's pixel (offset.x / factor + j, offset.y /
    // factor + i); blocks landing outside this map are skipped.
    void mean_reduce2(const ZGeneralPixelMap* source, const ZIntRect& rect, int factor,
                      const ZIntVector2& offset);

    // -----------------------------------------------------------------------
    // Run-length masks of pixel maps and sample vectors
    // (ZGeneralPixelMap_rlmask.cpp)
    // -----------------------------------------------------------------------
    //
    // Masks index pixels in row-major order (index = row * width + column,
    // runs continuing across row ends); the mask of a composite is over the
    // source, the mask of a sample copy over this map. Masks are only read.
    // A mask with a negative run is reported and nothing is done; inside
    // pixels beyond the end of the source are ignored by the composites and
    // make the sample copies report and do nothing.

    // The runs of this map's non-transparent pixels (zpf_bgra8: alpha byte
    // not 0; zpf_bgra16 and the wide colour formats: alpha not 0; formats
    // without alpha: every pixel). A map without pixels gives the single
    // entry 0. get_composite_mask sizes the mask; find_ntp_mask returns the
    // entry count and writes the entries when mask is not null (a mask
    // smaller than the count is reported and left unwritten).
    void get_composite_mask(class ZRunLengthMask* mask) const;
    int find_ntp_mask(class ZRunLengthMask* mask) const;
    // Composites the source (whole, at an offset, or rect of it at offset)
    // onto this map where the mask is inside: alpha 0 leaves the pixel,
    // full alpha copies the colour, otherwise (d * (M - a) + s * a) >> 8
    // (>> 16 for 16 bits); the destination alpha becomes M wherever a
    // visible pixel lands. zpf_bgra8 onto zpf_bgra8 and zpf_bgra16 onto
    // zpf_bgra16; a source of another format is reported.
    void mask_composite(const ZGeneralPixelMap* source, const class ZRunLengthMask& mask);
    void mask_composite_offset(const ZGeneralPixelMap* source, const class ZRunLengthMask& mask,
                               const ZIntVector2& offset);
    void mask_composite_rect(const ZGeneralPixelMap* source, const class ZRunLengthMask& mask,
                             const ZIntRect& rect, const ZIntVector2& offset);
    void mask_composite_rect8(const ZGeneralPixelMap* source, const class ZRunLengthMask& mask,
                              const ZIntRect& rect, const ZIntVector2& offset);
    void mask_composite_rect16(const ZGeneralPixelMap* source, const class ZRunLengthMask& mask,
                               const ZIntRect& rect, const ZIntVector2& offset);
    // zpf_bgra8 only. n samples per inside pixel, in mask order: n = 1
    // alpha; 3 red, green, blue; 4 red, green, blue, alpha. A sample is the
    // byte x 16; back by s >> 4, below 0 giving 0 and above 4095 giving 255.
    // To the image: nothing unless the vector holds n x inside length
    // samples; n = 3 sets alpha to 255. From the image: the vector is sized
    // n x inside length. Another n warns once per inside stretch of a row.
    void copy_samples_to_image(const class ZShortVectorN& samples, int n,
                               const class ZRunLengthMask& mask);
    void copy_samples_from_image(class ZShortVectorN* samples, int n,
                                 const class ZRunLengthMask& mask) const;

    // -----------------------------------------------------------------------
    // Similarity test, opaque box and soft drawing
    // (ZGeneralPixelMap_similar.cpp)
    // -----------------------------------------------------------------------

    // Correlation of the two pictures' 8-bit grey levels (16 bits by the
    // high byte, colour by (25 B + 154 G + 77 R) >> 8) is at least
    // threshold. False for formats other than zpf_y8, zpf_y16, zpf_bgra8,
    // zpf_bgra16, for different sizes and for a flat picture; true for two
    // maps without pixels of one size.
    bool is_similar(const ZGeneralPixelMap& other, double threshold) const;
    // Smallest rectangle holding every pixel whose tested byte (alpha of
    // zpf_bgra8, else the first byte of the pixel) exceeds
    // (int)(threshold * 255); the null rectangle when there is none.
    ZIntRect inq_opaque_box(double threshold) const;
    // zpf_y8: each byte += factor * other's byte / 255 (truncated towards
    // zero), modulo 256. other must be zpf_y8 and at least this map's size
    // (reported otherwise).
    void add_scaled(const ZGeneralPixelMap* other, int factor);
    // Square markers of 2 * ((size + 1) / 2) pixels at the points (x, y
    // pairs with 8 fraction bits) through paint_rect; from 3 pixels on a
    // black outline of alpha max(0, 4 a - 765) first.
    void draw_points(class ZIntVector points, struct Z8_Pixel_tag colour, int size);
    // Soft disc of value in rect (zpf_y8 / zpf_y16): radius height / 2,
    // centre radius columns and rows in from the left and top; full value
    // within half the radius, fading to nothing at the radius. Other
    // formats: nothing. A rectangle reaching outside the map, or of one row
    // (radius 0), is reported and nothing is drawn.
    void soft_circle8(unsigned char value, const ZIntRect& rect);
    void soft_circle16(unsigned short value, const ZIntRect& rect);

public:
    // -----------------------------------------------------------------------
    // Data members, in this order. Public for the pixel loops of the image
    // code; keep them consistent through the operations above.
    // -----------------------------------------------------------------------
    int32_t width;
    int32_t height;
    int32_t flags;                // warp options of a destination map
    zpixelformat_t pixelformat;
    int32_t bytes_per_pixel;      // from the format table (0 after an illegal one)
    int32_t bytes_per_row;        // row stride in bytes
    unsigned char* data;          // start of row 0 (the bottom row)
    bool owns_data;               // this map allocated data and releases it

private:
    void release_owned();
};

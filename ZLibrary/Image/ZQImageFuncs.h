// ZQImageFuncs: moves pixels between pixel maps and QImages.
//
// Map rows run bottom-up, image rows top-down: the copying operations put
// map row y into image row height - 1 - y, the wrapping operations share
// memory and do not flip (image row 0 is map row 0). A zpf_bgra8 pixel has
// the byte order of Format_RGB32 / Format_ARGB32 on little-endian machines,
// so colour pixels copy byte for byte; 16-bit samples keep their high byte.
//
// Compatible pairs: zpf_y8 / zpf_y16 with Format_Alpha8 / Format_Grayscale8,
// zpf_bgra8 / zpf_bgra16 with Format_RGB32 / Format_ARGB32, at equal sizes.
// ZIntRect arguments are in map coordinates (an empty one: the whole map);
// QRect arguments in image coordinates (a null one: the whole image).
#pragma once

#include <QImage>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

class QColor;
class QRect;
class ZFileLocation;

class ZQImageFuncs
{
public:
    ZQImageFuncs() = delete;

    // An image file for display (sRGB to the display's profile); a null
    // image when the file cannot be read.
    static QImage load(const ZFileLocation& location);

    // Flipped copy: Format_Grayscale8 for grey maps, Format_RGB32 for colour
    // maps, a null image for other formats.
    static QImage toQImage(const ZGeneralPixelMap& map);
    // Unflipped, Format_ARGB32 with alpha, else Format_RGB32. A zpf_bgra8
    // map is shared read-only, without a copy: the image is valid as long as
    // the map's pixels are, and writing to the image detaches it from them.
    // A zpf_bgra16 map gives an image owning an 8-bit copy; other formats a
    // null image.
    static QImage toQImageNoFlip(const ZGeneralPixelMap& map, bool alpha);

    // A rectangle of the map into a compatible image, flipping rows; an
    // incompatible image is reported and left unchanged.
    static void copy(const ZGeneralPixelMap& map, QImage& image, const ZIntRect& rect = ZIntRect());
    // The alpha bytes of a Format_ARGB32 image of the map's size from a grey
    // map, scaled by opacity, inverted on request; colour bytes untouched.
    static void copyAlpha(const ZGeneralPixelMap& map, QImage& image, double opacity, bool invert,
                          const ZIntRect& rect = ZIntRect());
    // Blue, green and red of every pixel of a Format_ARGB32 image; alpha kept.
    static void set_color(QImage& image, const QColor& colour);

    static bool is_compatible(const ZGeneralPixelMap& map, const QImage& image);
    // Keeps or replaces the image (contents then undefined) so that it is
    // compatible with the map; false for map formats without a counterpart.
    static bool make_compatible(const ZGeneralPixelMap& map, QImage& image);

    // A map over the image's own pixels (not owned, not flipped): zpf_bgra8
    // for the 32-bit formats, zpf_y8 for Alpha8 / Grayscale8; an empty map
    // for any other format. The const forms do not detach the image: the
    // map is for reading, and a write through it would reach every image
    // sharing the data. The non-const forms detach first, so the map may be
    // written.
    static ZGeneralPixelMap wrap(const QImage& image);
    static ZGeneralPixelMap wrap(const QImage& image, const QRect& rect);
    static ZGeneralPixelMap wrap(QImage& image);
    static ZGeneralPixelMap wrap(QImage& image, const QRect& rect);

    // The whole image from sRGB to the main display's profile.
    static void convert_srgb_to_monitor(QImage& image);

    // The pixel-map format a wrap of this image format gets; false when it
    // cannot be wrapped.
    static bool inq_wrap_format(QImage::Format format, zpixelformat_t& result);

private:
    static ZGeneralPixelMap wrap_pixels(const QImage& image, const QRect& rect, unsigned char* bits);
};

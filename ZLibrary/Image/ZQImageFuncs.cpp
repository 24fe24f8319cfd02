/*
 * Copies or shares pixels between bottom-up pixel maps and top-down QImages. The small format
 * predicates sort both sides into grey and colour, which decides what may be paired. copy and
 * copyAlpha write into an existing image and reverse the row order; make_compatible can prepare
 * the target for copy. The wrap overloads meet in wrap_pixels, which lays a map over the image's
 * memory, so that memory has to outlive the map. load chains reading, conversion to 8-bit colour,
 * toQImage and the monitor transform.
 */
#include "ZLibrary/Image/ZQImageFuncs.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <QColor>
#include <QRect>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageReader.h"

namespace {

bool is_grey_map(zpixelformat_t f) { return f == zpf_y8 || f == zpf_y16; }
bool is_colour_map(zpixelformat_t f) { return f == zpf_bgra8 || f == zpf_bgra16; }
bool is_grey_image(QImage::Format f)
{
    return f == QImage::Format_Alpha8 || f == QImage::Format_Grayscale8;
}
bool is_colour_image(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
}

// The region of map that rect selects: all of it for an empty rect.
ZIntRect region_of(const ZGeneralPixelMap& map, const ZIntRect& rect)
{
    ZIntRect all = map.inq_irect();
    if (rect.inq_is_empty())
        return all;
    // A rectangle partly outside the map is cut to it. The result can be empty, so copy and
    // copyAlpha test it before use.
    return rect.get_intersection(all);
}

// Opacity to the factor k = ceil(opacity * 256 - 0.5), kept within int.
int opacity_factor(double opacity)
{
    if (std::isnan(opacity))
        return 0;
    // Opacity 1.0 gives ceil(255.5) = 256 and 0.5 gives ceil(127.5) = 128. The limits are tested
    // on the double because converting a value that does not fit an int is undefined; NaN would
    // pass both tests, so it is caught above.
    double k = std::ceil(opacity * 256.0 - 0.5);
    if (k > 256.0)
        return 256;
    if (k < -1.0)
        return -1;
    return int(k);
}

}  // namespace

bool ZQImageFuncs::is_compatible(const ZGeneralPixelMap& map, const QImage& image)
{
    if (map.inq_width() != image.width() || map.inq_height() != image.height())
        return false;
    zpixelformat_t mf = map.inq_pixelformat();
    QImage::Format qf = image.format();
    return (is_grey_map(mf) && is_grey_image(qf)) || (is_colour_map(mf) && is_colour_image(qf));
}

// An image that already fits keeps its pixels. When a new one is needed, Alpha8 or RGB32 is
// carried over from the old image; otherwise grey maps get Grayscale8 and colour maps ARGB32.
bool ZQImageFuncs::make_compatible(const ZGeneralPixelMap& map, QImage& image)
{
    zpixelformat_t mf = map.inq_pixelformat();
    QImage::Format wanted;
    if (is_grey_map(mf))
        wanted = image.format() == QImage::Format_Alpha8 ? QImage::Format_Alpha8
                                                          : QImage::Format_Grayscale8;
    else if (is_colour_map(mf))
        wanted = image.format() == QImage::Format_RGB32 ? QImage::Format_RGB32
                                                         : QImage::Format_ARGB32;
    else
        return false;
    if (!image.isNull() && image.format() == wanted && image.width() == map.inq_width() &&
        image.height() == map.inq_height())
        return true;
    image = QImage(map.inq_width(), map.inq_height(), wanted);
    return true;
}

void ZQImageFuncs::copy(const ZGeneralPixelMap& map, QImage& image, const ZIntRect& rect)
{
    // Past this test both sides have the same number of samples per pixel, which the offsets below
    // depend on.
    if (!is_compatible(map, image)) {
        ZProgramErrorOutput::do_warn("ZQImageFuncs::copy() called with incompatible images",
                                     "ZQImageFuncs", 110);
        return;
    }
    ZIntRect r = region_of(map, rect);
    // A negative width would become a huge size_t in the memcpy below, so inverted rectangles stop
    // here too.
    if (r.inq_is_empty() || r.x1 < r.x0 || r.y1 < r.y0)
        return;
    const int h = map.inq_height();
    const int spp = map.inq_samples_per_pixel();  // 1 or 4
    const int n = (r.x1 - r.x0) * spp;           // destination bytes per row
    // bits() detaches the image first, so other QImages sharing its data keep their pixels.
    unsigned char* bits = image.bits();
    if (!bits)
        return;
    const int bpl = image.bytesPerLine();
    for (int y = r.y0; y < r.y1; ++y) {
        // With a height of 10, map row 0 goes to image row 9. For a colour region from x0 = 2 to
        // x1 = 5 the copy starts 8 bytes into the row and covers n = 12 bytes.
        unsigned char* dst = bits + std::ptrdiff_t(h - 1 - y) * bpl + std::ptrdiff_t(r.x0) * spp;
        if (map.inq_bytes_per_sample() == 1) {
            std::memcpy(dst, map.inq_pixel(r.x0, y), size_t(n));
        } else {
            const uint16_t* src = reinterpret_cast<const uint16_t*>(map.inq_pixel(r.x0, y));
            // The low byte is dropped without rounding: 0x12FF becomes 0x12.
            for (int i = 0; i < n; ++i)
                dst[i] = static_cast<unsigned char>(src[i] >> 8);
        }
    }
}

QImage ZQImageFuncs::toQImage(const ZGeneralPixelMap& map)
{
    QImage::Format f;
    if (is_grey_map(map.inq_pixelformat()))
        f = QImage::Format_Grayscale8;
    else if (is_colour_map(map.inq_pixelformat()))
        f = QImage::Format_RGB32;
    else
        return QImage();
    QImage image(map.inq_width(), map.inq_height(), f);
    // An image that could not be allocated is returned here, before copy would report it as a size
    // mismatch.
    if (image.isNull())
        return image;
    copy(map, image);
    return image;
}

QImage ZQImageFuncs::toQImageNoFlip(const ZGeneralPixelMap& map, bool alpha)
{
    const QImage::Format f = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (map.inq_is_empty())
        return QImage();
    if (map.inq_pixelformat() == zpf_bgra8)
        return QImage(map.inq_data(), map.inq_width(), map.inq_height(), map.inq_bytes_per_row(),
                      f);
    if (map.inq_pixelformat() == zpf_bgra16) {
        ZGeneralPixelMap eight(map, zpf_bgra8);
        QImage over(static_cast<const uchar*>(eight.inq_data()), eight.inq_width(),
                    eight.inq_height(), eight.inq_bytes_per_row(), f);
        // over only borrows the pixels of eight, which is destroyed at the end of this block, so a
        // deep copy is returned. A null QRect copies the whole image.
        return over.copy(QRect());
    }
    return QImage();
}

void ZQImageFuncs::copyAlpha(const ZGeneralPixelMap& map, QImage& image, double opacity,
                             bool invert, const ZIntRect& rect)
{
    // Unlike copy, a mismatch is ignored without a warning.
    if (!is_grey_map(map.inq_pixelformat()) || image.format() != QImage::Format_ARGB32 ||
        map.inq_width() != image.width() || map.inq_height() != image.height())
        return;
    ZIntRect r = region_of(map, rect);
    if (r.inq_is_empty() || r.x1 < r.x0 || r.y1 < r.y0)
        return;
    unsigned char* bits = image.bits();
    if (!bits)
        return;
    const int k = opacity_factor(opacity);
    const bool wide = map.inq_pixelformat() == zpf_y16;
    const unsigned max = wide ? 65535u : 255u;
    const int shift = wide ? 16 : 8;
    const int h = map.inq_height();
    const int bpl = image.bytesPerLine();
    for (int y = r.y0; y < r.y1; ++y) {
        unsigned char* dst = bits + std::ptrdiff_t(h - 1 - y) * bpl;
        for (int x = r.x0; x < r.x1; ++x) {
            unsigned g = wide ? *reinterpret_cast<const uint16_t*>(map.inq_pixel(x, y))
                              : *map.inq_pixel(x, y);
            if (invert)
                g = max - g;
            unsigned a;
            // With k = 128, full grey gives 127 at either depth: 128 * 255 >> 8 and 128 * 65535 >>
            // 16. The wide shift scales by opacity and reduces to 8 bits in one step. At k = 256
            // the last branch gives the same value as the multiplication would.
            if (k == 0)
                a = 0;
            else if (k > 0 && k < 256)
                a = (unsigned(k) * g) >> shift;
            else
                a = wide ? g >> 8 : g;
            // Byte 3 is alpha in the blue, green, red, alpha order of a little-endian ARGB32
            // pixel.
            dst[std::ptrdiff_t(x) * 4 + 3] = static_cast<unsigned char>(a);
        }
    }
}

// Writes bytes 0 to 2 of each pixel, while copyAlpha writes byte 3, so the two can be called in
// either order to build a tinted mask.
void ZQImageFuncs::set_color(QImage& image, const QColor& colour)
{
    if (image.format() != QImage::Format_ARGB32)
        return;
    unsigned char* bits = image.bits();
    if (!bits)
        return;
    const unsigned char b = static_cast<unsigned char>(colour.blue());
    const unsigned char g = static_cast<unsigned char>(colour.green());
    const unsigned char r = static_cast<unsigned char>(colour.red());
    const int bpl = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* p = bits + std::ptrdiff_t(y) * bpl;
        for (int x = 0; x < image.width(); ++x, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

// result is assigned only on success, so it must not be read after false.
bool ZQImageFuncs::inq_wrap_format(QImage::Format format, zpixelformat_t& result)
{
    if (is_colour_image(format)) {
        result = zpf_bgra8;
        return true;
    }
    if (is_grey_image(format)) {
        result = zpf_y8;
        return true;
    }
    return false;
}

ZGeneralPixelMap ZQImageFuncs::wrap_pixels(const QImage& image, const QRect& rect,
                                           unsigned char* bits)
{
    ZGeneralPixelMap map;
    zpixelformat_t f;
    if (!bits || !inq_wrap_format(image.format(), f))
        return map;
    // A null rectangle means the whole image; one that lies outside the image leaves an empty
    // intersection and so an empty map.
    QRect r = rect.isNull() ? image.rect() : rect.intersected(image.rect());
    if (r.isEmpty())
        return map;
    const int bpp = f == zpf_bgra8 ? 4 : 1;
    const int bpl = image.bytesPerLine();
    // The map keeps the image's row stride, so a narrow rectangle still steps over full image
    // rows. For a 32-bit image with 40 bytes per line, a rectangle at left 3, top 2 starts at 12 +
    // 80 = 92 bytes.
    unsigned char* first = bits + std::ptrdiff_t(r.left()) * bpp + std::ptrdiff_t(r.top()) * bpl;
    map.wrap(r.width(), r.height(), first, bpl, f, false);
    return map;
}

ZGeneralPixelMap ZQImageFuncs::wrap(const QImage& image)
{
    return wrap(image, QRect());
}

ZGeneralPixelMap ZQImageFuncs::wrap(const QImage& image, const QRect& rect)
{
    // Read access only: constBits() leaves shared data shared.
    return wrap_pixels(image, rect, const_cast<unsigned char*>(image.constBits()));
}

ZGeneralPixelMap ZQImageFuncs::wrap(QImage& image)
{
    return wrap(image, QRect());
}

ZGeneralPixelMap ZQImageFuncs::wrap(QImage& image, const QRect& rect)
{
    zpixelformat_t f;
    // Checked before bits() is called, so an image that cannot be wrapped is not detached for
    // nothing.
    if (image.isNull() || !inq_wrap_format(image.format(), f))
        return ZGeneralPixelMap();
    // bits() detaches, so writes through the map stay in this image.
    return wrap_pixels(image, rect, image.bits());
}

void ZQImageFuncs::convert_srgb_to_monitor(QImage& image)
{
    std::shared_ptr<ZICC const> srgb = std::make_shared<ZICC const>();
    ZColorConvertor::transform_to_monitor(image, srgb, QRect());
}

QImage ZQImageFuncs::load(const ZFileLocation& location)
{
    std::unique_ptr<ZGeneralPixelMap> map;
    try {
        ZImageReader reader(location);
        map.reset(reader.read_image_general_no_exceptions(0, 0));
    } catch (const ZException&) {
        return QImage();
    }
    if (!map)
        return QImage();
    // Grey is turned into colour first, so toQImage below takes its RGB32 branch for grey files as
    // well.
    map->convert_y_to_rgba();
    map->convert_to_8bps();
    QImage image = toQImage(*map);
    // toQImage has copied the pixels, so the map is freed before the colour transform instead of
    // being held through it.
    map.reset();
    convert_srgb_to_monitor(image);
    return image;
}

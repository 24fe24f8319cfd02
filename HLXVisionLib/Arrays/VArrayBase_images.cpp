// The array base's conversions to and from pixel maps and Qt images, and its
// image files.
#include "HLXVisionLib/Arrays/VArrayBase.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "ZLibrary/Image/ZTiffImageReader.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

namespace HLXVisionLib {

using array_detail::convert_element;
using array_detail::element_t;
using array_detail::trunc_to_int;
using array_detail::with_elements;

namespace {

// The level of one element for a Qt image, before Qt sees it: with scale
// (v - min) * 255 / max in double, truncated (the divisor is 1 when the
// maximum is 0 or negative, so an all-zero or all-negative array gives
// defined levels); without it v clamped to 0..255 and truncated. Bytes are
// taken as they are. The scaled level may lie outside 0..255: colour
// pixels keep its low eight bits, grey pixels refuse it.
template <typename T>
int q_image_level(T v, double lo, double hi, bool scale)
{
    if constexpr (std::is_same<T, unsigned char>::value) {
        return v;
    } else {
        // The type is widened to double before any arithmetic, and a double holds each int
        // exactly. With scale, a minimum of 50 and a maximum of 250 turn the value 250 into 200 *
        // 255 / 250 = 204; with a minimum of 0 the maximum itself gives 255.
        const double d = static_cast<double>(v);
        if (scale)
            return trunc_to_int((d - lo) * 255.0 / (hi > 0.0 ? hi : 1.0));
        // Written as a negated comparison so that NaN, for which each comparison is false, takes
        // this branch and becomes 0 together with the negative values.
        if (!(d >= 0.0))
            return 0;
        // Large values and infinity leave here, so the cast below only sees 0 to 255; casting a
        // double outside the int range would be undefined.
        if (d > 255.0)
            return 255;
        return static_cast<int>(d);
    }
}

// Going through an unsigned type makes the result defined for negative levels too: 510 gives 254
// and -1 gives 255.
inline int low_byte(int level)
{
    return static_cast<int>(static_cast<uint32_t>(level) & 0xffu);
}

// One pass over n elements, compared in their own type and widened to double only at the end. A
// NaN after the first element is passed over, because both comparisons with it are false; a NaN in
// first place stays as both results.
template <typename T>
void min_max_of(const T* p, size_t n, double* lo, double* hi)
{
    // Without this return an empty buffer would be read at p[0].
    if (n == 0) {
        *lo = *hi = 0.0;
        return;
    }
    T a = p[0], b = p[0];
    for (size_t i = 1; i < n; ++i) {
        if (p[i] < a)
            a = p[i];
        if (p[i] > b)
            b = p[i];
    }
    *lo = static_cast<double>(a);
    *hi = static_cast<double>(b);
}

// One limit for the whole process, not per array, and atomic so that one thread may set it while
// another loads. The starting value is 268435456 pixels: a picture of 16384 x 16384 is exactly at
// the limit and still passes, because load_image refuses only what is greater.
std::atomic<long long> s_max_image_pixels{1LL << 28};

VString exception_text(const ZException& e)
{
    return VString(e.get_description());
}

}  // namespace

// Turns the array's separate colour planes into interleaved pixels of one byte per channel. The
// values come from convert_to_byte_data, which also receives scale; flip only decides which map
// row an array row lands in.
ZPixelMap VArrayBase::to_z_pixel_map(bool scale, bool flip) const
{
    const bool colour = inq_is_rgb();
    const int cols = static_cast<int>(inq_no_cols()), rows = static_cast<int>(inq_no_rows());
    // An empty array asks for a 0 x 0 map whatever its row and column counts report, and the
    // return below hands it back before any data is touched.
    ZPixelMap map(ZPixelMapAttrs(inq_is_empty() ? 0 : cols, inq_is_empty() ? 0 : rows, colour));
    if (inq_is_empty())
        return map;
    // The byte copy belongs to this method and is released with delete[] on every way out. If none
    // is delivered, the map goes back at its full size without a pixel having been written here.
    std::unique_ptr<unsigned char[]> bytes(convert_to_byte_data(scale));
    if (!bytes)
        return map;
    // Elements in one layer, and so the distance between the red, green and blue samples of a
    // pixel: element (r, c) of layer l is at l * plane + r * cols + c. For 480 rows and 640
    // columns plane is 307200, and the first blue sample is at 614400. The cast comes before the
    // product so that it is formed in size_t.
    const size_t plane = static_cast<size_t>(cols) * rows;
    const int bpp = map.inq_bytes_per_pixel();
    for (int r = 0; r < rows; ++r) {
        // The source is walked from row 0 down and only the target row is mirrored: with 480 rows
        // and flip, array row 0 goes to map row 479. Each row start is asked of the map, so
        // nothing here depends on how its rows are spaced.
        unsigned char* dst = map.inq_row(flip ? rows - 1 - r : r);
        const unsigned char* src = bytes.get() + static_cast<size_t>(r) * cols;
        if (colour) {
            for (int c = 0; c < cols; ++c, dst += bpp) {
                // The map wants blue, green, red, alpha, while the array keeps red in layer 0,
                // green in 1 and blue in 2; hence the reversed plane order. Alpha is set to fully
                // opaque.
                dst[0] = src[c + 2 * plane];
                dst[1] = src[c + plane];
                dst[2] = src[c];
                dst[3] = 255;
            }
        } else {
            for (int c = 0; c < cols; ++c, dst += bpp)
                dst[0] = src[c];
        }
    }
    return map;
}

ZGeneralPixelMap VArrayBase::to_z_general_pixel_map(bool scale, bool flip) const
{
    return ZGeneralPixelMap(to_z_pixel_map(scale, flip));
}

// The caller owns the returned map and must delete it.
ZGeneralPixelMap* VArrayBase::to_new_z_general_pixel_map(bool scale, bool flip) const
{
    return new ZGeneralPixelMap(to_z_pixel_map(scale, flip));
}

namespace {

// Fills a 16-bit map of the array's size: int values clamped to 0..65535,
// bytes times 257, both whatever scale says; the real types through the
// array's 16-bit data.
void fill_16bit(const VArrayBase& a, ZGeneralPixelMap* map, bool scale, bool flip)
{
    // The map must already have the array's size and the format that goes with its layers, zpf_y16
    // for one and zpf_bgra16 for three. Both callers refuse other layer counts before they get
    // here, so the tests below only tell 3 from 1.
    const int rows = static_cast<int>(a.inq_no_rows()), cols = static_cast<int>(a.inq_no_cols());
    const int layers = static_cast<int>(a.inq_no_layers());
    if (a.inq_type() == 'd' || a.inq_type() == 'f') {
        convert_to_zgpm_16_internal(a, rows, cols, layers, map, scale, flip);
        if (layers == 3)
            for (int y = 0; y < rows; ++y) {
                // The fourth sample of each pixel is alpha, made opaque here for the real types.
                // The loop covers all rows, so flip plays no part in it.
                uint16_t* row = reinterpret_cast<uint16_t*>(map->inq_row(y));
                for (int c = 0; c < cols; ++c)
                    row[4 * c + 3] = 65535;
            }
        return;
    }
    const size_t plane = static_cast<size_t>(rows) * cols;
    with_elements(a, [&](const auto* p) {
        using T = element_t<decltype(p)>;
        auto sample = [](T v) -> uint16_t {
            if constexpr (std::is_same<T, unsigned char>::value) {
                // 257 stretches a byte over the full 16-bit range without rounding: 0 stays 0, 1
                // gives 257 and 255 gives 65535. from_z_general_pixel_map divides by the same
                // number, so bytes come back unchanged.
                return static_cast<uint16_t>(v * 257);
            } else {
                const double d = static_cast<double>(v);
                // Both ends are cut off before the cast, which would otherwise keep only the low
                // sixteen bits: -5 gives 0 and 70000 gives 65535, not 4464.
                return d <= 0.0 ? 0 : (d >= 65535.0 ? 65535 : static_cast<uint16_t>(v));
            }
        };
        // The lambda is instantiated for all four element types, but double and float have
        // returned above; for them the body compiles to nothing.
        if constexpr (std::is_same<T, int>::value || std::is_same<T, unsigned char>::value) {
            for (int r = 0; r < rows; ++r) {
                uint16_t* dst = reinterpret_cast<uint16_t*>(map->inq_row(flip ? rows - 1 - r : r));
                const T* src = p + static_cast<size_t>(r) * cols;
                if (layers == 3) {
                    for (int c = 0; c < cols; ++c) {
                        dst[4 * c + 0] = sample(src[c + 2 * plane]);
                        dst[4 * c + 1] = sample(src[c + plane]);
                        dst[4 * c + 2] = sample(src[c]);
                        dst[4 * c + 3] = 65535;
                    }
                } else {
                    for (int c = 0; c < cols; ++c)
                        dst[c] = sample(src[c]);
                }
            }
        }
    });
}

void zero_map(ZGeneralPixelMap* map)
{
    // Cleared row by row through inq_row, so the rows need not lie back to back in memory.
    for (int y = 0; y < map->inq_height(); ++y)
        std::memset(map->inq_row(y), 0, static_cast<size_t>(map->inq_row_bytes()));
}

}  // namespace

// Returns by value and so has no null to signal a refusal with: for a layer count other than 1 or
// 3 the caller gets a warning and a zeroed zpf_bgra16 map of the array's size. The pointer variant
// below returns nullptr instead.
ZGeneralPixelMap VArrayBase::to_z_general_pixel_map_16bit(bool scale, bool flip) const
{
    const unsigned int layers = inq_no_layers();
    ZGeneralPixelMap map(static_cast<int>(inq_no_cols()), static_cast<int>(inq_no_rows()),
                         layers == 1 ? zpf_y16 : zpf_bgra16);
    if (layers != 1 && layers != 3) {
        VWarn("VArrayIOFunctions::convert_to_z_general_pixel_map_16 - can only convert arrays with 1 or 3 layers\n");
        zero_map(&map);
        return map;
    }
    fill_16bit(*this, &map, scale, flip);
    return map;
}

// The layer count is tested before anything is allocated. A map that is returned belongs to the
// caller, as save_image shows by putting it into a unique_ptr.
ZGeneralPixelMap* VArrayBase::to_new_z_general_pixel_map_16bit(bool scale, bool flip) const
{
    const unsigned int layers = inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("VArrayIOFunctions::convert_to_new_z_general_pixel_map_16 - can only convert arrays with 1 or 3 layers\n");
        return nullptr;
    }
    ZGeneralPixelMap* map = new ZGeneralPixelMap(static_cast<int>(inq_no_cols()), static_cast<int>(inq_no_rows()),
                                                 layers == 1 ? zpf_y16 : zpf_bgra16);
    fill_16bit(*this, map, scale, flip);
    return map;
}

void VArrayBase::from_z_pixel_map(const ZPixelMap& map, bool flip)
{
    // Negative sizes become 0 here, because the casts to unsigned in the next call would turn -1
    // into 4294967295.
    const int w = std::max(0, map.inq_width()), h = std::max(0, map.inq_height());
    const bool colour = map.inq_colour();
    // The array always takes the map's shape, with three layers for colour and one for grey. A map
    // without data then leaves the new elements without a value from here.
    create(static_cast<unsigned int>(h), static_cast<unsigned int>(w), colour ? 3u : 1u);
    if (inq_is_empty() || map.inq_data() == nullptr)
        return;
    const size_t plane = static_cast<size_t>(w) * h;
    const int bpp = map.inq_bytes_per_pixel();
    with_elements(*this, [&](auto* p) {
        using T = element_t<decltype(p)>;
        for (int i = 0; i < h; ++i) {
            const unsigned char* src = map.inq_row(flip ? h - 1 - i : i);
            T* dst = p + static_cast<size_t>(i) * w;
            if (colour) {
                for (int c = 0; c < w; ++c, src += bpp) {
                    // The reverse of to_z_pixel_map: byte 2 is red and goes to layer 0, byte 0 is
                    // blue and goes to layer 2, and alpha is dropped. Values keep their 0 to 255
                    // range in every element type; nothing is rescaled.
                    dst[c] = convert_element<T>(src[2]);
                    dst[c + plane] = convert_element<T>(src[1]);
                    dst[c + 2 * plane] = convert_element<T>(src[0]);
                }
            } else {
                for (int c = 0; c < w; ++c, src += bpp)
                    dst[c] = convert_element<T>(src[0]);
            }
        }
    });
}

bool VArrayBase::from_z_general_pixel_map(const ZGeneralPixelMap& map, bool flip)
{
    const int w = std::max(0, map.inq_width()), h = std::max(0, map.inq_height());
    const bool colour = map.inq_pixelformat_rgba();
    create(static_cast<unsigned int>(h), static_cast<unsigned int>(w), colour ? 3u : 1u);
    const zpixelformat_t format = map.inq_pixelformat();
    // The colour flag and the format have to agree. The flag has already fixed the number of
    // layers, and the format decides below how wide a sample is and how many make up a pixel.
    const bool supported = colour ? (format == zpf_bgra8 || format == zpf_bgra16)
                                  : (format == zpf_y8 || format == zpf_y16);
    if (!supported) {
        VWarn("VArrayIOFunctions::convert_from_z_general_pixel_map - Unsupported pixel format\n");
        // The new shape stays; its contents are made 0 rather than left
        // as whatever the allocation held.
        with_elements(*this, [&](auto* p) { std::fill(p, p + inq_no_elements(), 0); });
        return false;
    }
    // Nothing to copy counts as success, with the shape already taken over; false is kept for a
    // format that cannot be read.
    if (inq_is_empty() || map.inq_data() == nullptr)
        return true;
    const size_t plane = static_cast<size_t>(w) * h;
    const bool sixteen = format == zpf_bgra16 || format == zpf_y16;
    with_elements(*this, [&](auto* p) {
        using T = element_t<decltype(p)>;
        // Only int arrays keep the full sixteen bits. The other types get the 8-bit level by
        // integer division, also float and double: 65535 gives 255, 1000 gives 3 and 256 gives 0.
        auto from16 = [](uint16_t v) -> T {
            if constexpr (std::is_same<T, int>::value)
                return static_cast<int>(v);
            else
                return static_cast<T>(v / 257);
        };
        for (int i = 0; i < h; ++i) {
            // Here the source row is mirrored instead of the target row, which gives the same
            // picture.
            const int y = flip ? h - 1 - i : i;
            T* dst = p + static_cast<size_t>(i) * w;
            if (sixteen) {
                const uint16_t* src = reinterpret_cast<const uint16_t*>(map.inq_row(y));
                if (colour) {
                    for (int c = 0; c < w; ++c) {
                        dst[c] = from16(src[4 * c + 2]);
                        dst[c + plane] = from16(src[4 * c + 1]);
                        dst[c + 2 * plane] = from16(src[4 * c + 0]);
                    }
                } else {
                    for (int c = 0; c < w; ++c)
                        dst[c] = from16(src[c]);
                }
            } else {
                const unsigned char* src = map.inq_row(y);
                if (colour) {
                    for (int c = 0; c < w; ++c) {
                        dst[c] = convert_element<T>(src[4 * c + 2]);
                        dst[c + plane] = convert_element<T>(src[4 * c + 1]);
                        dst[c + 2 * plane] = convert_element<T>(src[4 * c + 0]);
                    }
                } else {
                    for (int c = 0; c < w; ++c)
                        dst[c] = convert_element<T>(src[c]);
                }
            }
        }
    });
    return true;
}

QImage VArrayBase::to_q_image(bool scale) const
{
    const unsigned int layers = inq_no_layers();
    if (inq_no_dims() > 2 && layers != 1 && layers != 3) {
        VWarn("VArrayUnaryFunctions::convert_to_q_image -- Cannot convert to QImage as format is unsuitable");
        return QImage();
    }
    const int cols = static_cast<int>(inq_no_cols()), rows = static_cast<int>(inq_no_rows());
    if (inq_is_empty())
        return QImage();
    const char type = inq_type();
    if (type != 'd' && type != 'f' && type != 'i' && type != 'c')
        return QImage();
    const size_t plane = static_cast<size_t>(cols) * rows;
    QImage image;
    with_elements(*this, [&](const auto* p) {
        // One minimum and maximum serve all layers, so a colour picture is scaled by the same rule
        // in red, green and blue and the channels keep their relation.
        double lo = 0.0, hi = 0.0;
        if (scale)
            min_max_of(p, inq_no_elements(), &lo, &hi);
        if (layers == 3) {
            image = QImage(cols, rows, QImage::Format_RGB32);
            // Qt returns a null image when it cannot allocate one. This return only leaves the
            // lambda; the method then hands the null image to its caller.
            if (image.isNull())
                return;
            for (int r = 0; r < rows; ++r) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(r));
                const auto* src = p + static_cast<size_t>(r) * cols;
                for (int c = 0; c < cols; ++c)
                    line[c] = qRgb(low_byte(q_image_level(src[c], lo, hi, scale)),
                                   low_byte(q_image_level(src[c + plane], lo, hi, scale)),
                                   low_byte(q_image_level(src[c + 2 * plane], lo, hi, scale)));
            }
        } else {
            image = QImage(cols, rows, QImage::Format_Indexed8);
            if (image.isNull())
                return;
            // An indexed image holds positions in a colour table, not grey levels. The table maps
            // each index i to grey i, so a level can be stored directly as an index.
            QVector<QRgb> table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgba(i, i, i, 255);
            image.setColorTable(table);
            // A level Qt refuses as an index leaves its pixel at index 0,
            // never at whatever the new image's memory held.
            image.fill(0);
            for (int r = 0; r < rows; ++r) {
                // Qt pads each scan line to a multiple of four bytes: a line of 5 pixels takes 8.
                // The row start must therefore come from scanLine and not from r * cols.
                uchar* line = image.scanLine(r);
                const auto* src = p + static_cast<size_t>(r) * cols;
                for (int c = 0; c < cols; ++c) {
                    const int level = q_image_level(src[c], lo, hi, scale);
                    if (level >= 0 && level <= 255)
                        line[c] = static_cast<uchar>(level);
                }
            }
        }
    });
    return image;
}

bool VArrayBase::from_q_image(const QImage& source)
{
    // An indexed image holds table positions, so it is resolved to real colours first. It
    // therefore always arrives as three layers, even when its table is grey, as in the one-layer
    // images to_q_image makes. Other formats are not converted; the copy shares the pixels of the
    // source.
    QImage image = source.format() == QImage::Format_Indexed8 ? source.convertToFormat(QImage::Format_RGB32) : source;
    const QImage::Format format = image.format();
    const int w = image.width(), h = image.height();
    const size_t plane = static_cast<size_t>(w) * h;
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB888) {
        create(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 3);
        with_elements(*this, [&](auto* p) {
            using T = element_t<decltype(p)>;
            for (int y = 0; y < h; ++y) {
                // The const accessor keeps Qt from detaching, which would copy all the shared
                // pixels just to read them.
                const uchar* line = image.constScanLine(y);
                T* dst = p + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    int r, g, b;
                    if (format == QImage::Format_RGB888) {
                        r = line[3 * x];
                        g = line[3 * x + 1];
                        b = line[3 * x + 2];
                    } else {
                        // A QRgb is one 32-bit value with fixed channel positions, so reading it
                        // whole works in either byte order. Alpha is dropped, and premultiplied
                        // colours are taken as stored: white at alpha 128 arrives as 128.
                        const QRgb v = reinterpret_cast<const QRgb*>(line)[x];
                        r = qRed(v);
                        g = qGreen(v);
                        b = qBlue(v);
                    }
                    dst[x] = convert_element<T>(r);
                    dst[x + plane] = convert_element<T>(g);
                    dst[x + 2 * plane] = convert_element<T>(b);
                }
            }
        });
        return true;
    }
    if (format == QImage::Format_Grayscale8) {
        create(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 1);
        with_elements(*this, [&](auto* p) {
            using T = element_t<decltype(p)>;
            for (int y = 0; y < h; ++y) {
                const uchar* line = image.constScanLine(y);
                T* dst = p + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x)
                    dst[x] = convert_element<T>(line[x]);
            }
        });
        return true;
    }
    // The array is only reshaped inside the accepted branches, so after a refusal it still has its
    // old shape and contents. A null image, whose format is invalid, ends here too.
    VWarn("VArrayUnaryFuntions::from_q_image -- image in unsupported format (must be 8 bit RGB or grayscale)\n");
    return false;
}

// Copies the picture, multiplied by factor, into the upper left corner of the array's first
// layers. An empty picture changes nothing.
void VArrayBase::from_vimage(const VImage& image, double factor)
{
    const unsigned int cols = image.inq_no_cols(), rows = image.inq_no_rows(), layers = image.inq_no_layers();
    if (image.inq_is_empty())
        return;
    // The array is created anew only if it is too small in some dimension. A larger one keeps its
    // shape, and its elements outside the picture keep their values.
    if (inq_no_layers() < layers || inq_no_rows() < rows || inq_no_cols() < cols)
        create(rows, cols, layers);
    const unsigned char* src = static_cast<const unsigned char*>(image.inq_void_ptr());
    // Read after the possible create, since these are the strides of the array as it is now.
    const size_t own_cols = inq_no_cols(), own_rows = inq_no_rows();
    with_elements(*this, [&](auto* p) {
        using T = element_t<decltype(p)>;
        // The factor once in the element type's arithmetic: a float, or an
        // int truncated (NaN as 0, saturated beyond the int range); int
        // products wrap as the int arrays' arithmetic does.
        const float ffactor = static_cast<float>(factor);
        const int ifactor = trunc_to_int(factor);
        for (unsigned int l = 0; l < layers; ++l)
            for (unsigned int r = 0; r < rows; ++r) {
                // Source and target have their own row and layer strides. For a picture of 2 rows
                // and 3 columns in an array of 4 rows and 5 columns, row 1 of layer 1 is read from
                // (1 * 2 + 1) * 3 = 9 and written to (1 * 4 + 1) * 5 = 25.
                const unsigned char* s = src + (static_cast<size_t>(l) * rows + r) * cols;
                T* d = p + (static_cast<size_t>(l) * own_rows + r) * own_cols;
                for (unsigned int c = 0; c < cols; ++c) {
                    if constexpr (std::is_same<T, double>::value) {
                        d[c] = factor * s[c];
                    } else if constexpr (std::is_same<T, float>::value) {
                        d[c] = ffactor * static_cast<float>(s[c]);
                    } else {
                        // Multiplied as unsigned because signed overflow would be undefined. The
                        // low bits are the same: a factor of -1 and a sample of 5 store -5 in an
                        // int array, and 2 * 200 = 400 leaves 144 in a byte array.
                        const uint32_t product = static_cast<uint32_t>(ifactor) * static_cast<uint32_t>(s[c]);
                        if constexpr (std::is_same<T, int>::value)
                            d[c] = static_cast<int>(product);
                        else
                            d[c] = static_cast<unsigned char>(product & 0xffu);
                    }
                }
            }
    });
}

bool VArrayBase::save_image(const VString& path, bool scale) const
{
    const unsigned int layers = inq_no_layers();
    if (inq_is_empty() || (layers != 1 && layers != 3)) {
        VWarn("VArrayBase::save_image - array is not suitably dimensioned for saving\n");
        return false;
    }
    try {
        if (VFile::inq_is_jpg(path) || VFile::inq_is_png(path)) {
            // Flipped here and again in load_image, so the two reversals cancel when a saved
            // picture is read back. The Qt branch below flips in neither direction.
            const ZPixelMap map = to_z_pixel_map(scale, true);
            if (VFile::inq_is_jpg(path)) {
                ZJpgImageWriter writer(75);
                writer.write_image(path.to_z_file_location(), &map);
            } else {
                ZPngImageWriter writer;
                writer.write_image(path.to_z_file_location(), &map);
            }
        } else if (VFile::inq_is_tiff(path)) {
            // Not null here, because the layer count was tested at the top of the method.
            std::unique_ptr<ZGeneralPixelMap> map(to_new_z_general_pixel_map_16bit(scale, true));
            ZTiffImageWriter writer(false);
            writer.write_image(path.to_z_file_location(), map.get());
        } else {
            // Any other extension goes to Qt, which chooses the format by the file suffix. The
            // levels are clamped to 0..255 and not scaled, whatever scale says.
            if (!to_q_image(false).save(path.to_q_string())) {
                VWarn("VArrayBase::save_image - failed to save image: %s\n", path.to_std_string().c_str());
                return false;
            }
        }
    } catch (const ZException& e) {
        VWarn("VArrayBase::save_image - %s\n", exception_text(e).to_std_string().c_str());
        return false;
    } catch (const std::exception& e) {
        VWarn("VArrayBase::save_image - %s\n", e.what());
        return false;
    }
    return true;
}

void VArrayBase::s_set_max_image_pixels(long long n)
{
    s_max_image_pixels = n;
}

long long VArrayBase::s_inq_max_image_pixels()
{
    return s_max_image_pixels;
}

bool VArrayBase::load_image(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn("VArrayBase::load_image - cannot read file %s\n", path.to_std_string().c_str());
        return false;
    }
    try {
        if (VFile::inq_is_jpg(path)) {
            // Both readers' results are put into a unique_ptr at once, so the map is freed on
            // every return and also when the conversion throws.
            ZJpgImageReader reader(path.to_z_file_location());
            std::unique_ptr<ZPixelMap> map(reader.read_image(0, 0));
            if (!map) {
                VWarn("VArrayBase::load_image - could not load image\n");
                return false;
            }
            from_z_pixel_map(*map, true);
            return true;
        }
        if (VFile::inq_is_png(path) || VFile::inq_is_tiff(path)) {
            std::unique_ptr<ZGeneralPixelMap> map;
            if (VFile::inq_is_png(path)) {
                ZPngImageReader reader(path.to_z_file_location());
                map.reset(reader.read_image_general(0, 0));
            } else {
                ZTiffImageReader reader(path.to_z_file_location());
                map.reset(reader.read_image_general(0, 0));
            }
            if (!map) {
                VWarn("VArrayBase::load_image - could not load image\n");
                return false;
            }
            // The general map keeps sixteen-bit samples, which an int array then receives in full.
            // On an unsupported format the result is false, and the array already has the
            // picture's shape, filled with 0.
            return from_z_general_pixel_map(*map, true);
        }
        const QString extension = VFile::inq_extension(path).to_q_string();
        // These files hold the array format of load_binary, not a picture. That method clears the
        // array first, so it ends up empty if the file cannot be opened.
        if (extension == "dat" || extension == "DAT" || extension == "bin" || extension == "BIN")
            return load_binary(path);
        QImageReader reader(path.to_q_string());
        const QSize size = reader.size();
        // The size is asked for before the pixels are decoded, so a picture over the limit is
        // refused without allocating its memory. The product is formed in 64 bits: 100000 x 100000
        // would overflow an int.
        if (size.isValid() && static_cast<long long>(size.width()) * size.height() > s_inq_max_image_pixels()) {
            VWarn("VArrayBase::load_image - image of %d x %d pixels is too large\n", size.width(), size.height());
            return false;
        }
        QImage image;
        // The picture is decoded into a local image first, so a failed read leaves the array as it
        // was.
        if (!reader.read(&image)) {
            VWarn("VArrayBase::load_image - could not load image\n");
            return false;
        }
        return from_q_image(image);
    } catch (const ZException& e) {
        VWarn("VArrayBase::load_image - %s\n", exception_text(e).to_std_string().c_str());
        return false;
    } catch (const std::exception& e) {
        VWarn("VArrayBase::load_image - %s\n", e.what());
        return false;
    }
}

}  // namespace HLXVisionLib

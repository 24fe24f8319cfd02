// Pixel maps to and from QImages: flips, formats, alpha, wraps and loading.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstring>

#include "tests/ZLibrary/Image/ColourEngineTestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/TestSupport.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZQImageFuncs.h"

using imgtest::make_map;
using imgtest::Pic;
using imgtest::Px;
using imgtest::WarnCapture;

namespace {

// Colour picture of w x h with distinct bytes; alpha a.
Pic colour_pic(int w, int h, uint64_t scale = 1)
{
    // Row 0 of the picture is the top row. Blue, green and red are r*40 + x*4 plus 1, 2 and 3,
    // unique while a row has at most 10 pixels; alpha is 200 + r + x. A scale of 257 repeats the
    // byte in both halves of a 16-bit sample, as in 41 * 257 = 0x2929, so its high byte equals the
    // sample of the same picture at scale 1.
    Pic p;
    for (int r = 0; r < h; ++r) {
        std::vector<Px> row;
        for (int x = 0; x < w; ++x)
            row.push_back(Px{uint64_t(r * 40 + x * 4 + 1) * scale, uint64_t(r * 40 + x * 4 + 2) * scale,
                             uint64_t(r * 40 + x * 4 + 3) * scale,
                             uint64_t(200 + r + x) * scale});
        p.push_back(row);
    }
    return p;
}

// y counts from the top as in QImage, so callers do the flip to map rows themselves. depth() / 8
// suits formats with whole bytes per pixel, and constScanLine reads without detaching a shared
// image.
const unsigned char* image_pixel(const QImage& img, int x, int y)
{
    return img.constScanLine(y) + x * (img.depth() / 8);
}

}  // namespace

// --- copies into images -------------------------------------------------------------

TEST(ZQImageFuncsTest, ToQImageFlipsRows)
{
    ZGeneralPixelMap m = make_map(zpf_bgra8, colour_pic(2, 2));
    QImage img = ZQImageFuncs::toQImage(m);
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(2, 2));
    // Map row 0 is the bottom row and image row 0 the top one, hence 1 - y. The comparison takes
    // in four bytes: although the format is RGB32, the fourth byte holds the map's alpha.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(std::memcmp(image_pixel(img, x, 1 - y), m.inq_pixel(x, y), 4), 0) << x << y;
    EXPECT_NE(img.constBits(), m.inq_data());
}

TEST(ZQImageFuncsTest, ToQImageFormats)
{
    {
        // Sixteen bits are cut to the high byte, not rounded: 0x12FF gives 0x12, and 0x0001 gives
        // 0.
        ZGeneralPixelMap m = make_map(zpf_y16, imgtest::grey({{0x12FF, 0x0001}, {0xFF00, 0x8080}}));
        QImage img = ZQImageFuncs::toQImage(m);
        ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(image_pixel(img, 0, 0)[0], 0x12);
        EXPECT_EQ(image_pixel(img, 1, 0)[0], 0x00);
        EXPECT_EQ(image_pixel(img, 0, 1)[0], 0xFF);
        EXPECT_EQ(image_pixel(img, 1, 1)[0], 0x80);
    }
    {
        ZGeneralPixelMap m = make_map(zpf_y8, imgtest::grey({{1, 2, 3}}));
        QImage img = ZQImageFuncs::toQImage(m);
        ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(image_pixel(img, 2, 0)[0], 3);
    }
    {
        ZGeneralPixelMap m = make_map(zpf_bgra16, colour_pic(3, 2, 257));
        ZGeneralPixelMap m8 = make_map(zpf_bgra8, colour_pic(3, 2));
        QImage img = ZQImageFuncs::toQImage(m);
        ASSERT_EQ(img.format(), QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(std::memcmp(image_pixel(img, x, 1 - y), m8.inq_pixel(x, y), 4), 0);
    }
    // These formats have no image counterpart here. Both functions answer with a null image, not
    // an exception, so callers have to test isNull().
    for (zpixelformat_t f : {zpf_bgrx8, zpf_rgb16, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad}) {
        ZGeneralPixelMap m(2, 2, f);
        m.clear();
        EXPECT_TRUE(ZQImageFuncs::toQImage(m).isNull()) << int(f);
        EXPECT_TRUE(ZQImageFuncs::toQImageNoFlip(m, true).isNull()) << int(f);
    }
}

TEST(ZQImageFuncsTest, ToQImageNoFlipSharesEightBitMaps)
{
    ZGeneralPixelMap m = make_map(zpf_bgra8, colour_pic(2, 2));
    QImage img = ZQImageFuncs::toQImageNoFlip(m, true);
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    // Without a flip or a change of depth the image points at the map's own bytes, so the map must
    // outlive it. The flag chooses between ARGB32 and RGB32.
    EXPECT_EQ(img.constBits(), m.inq_data());
    EXPECT_EQ(std::memcmp(image_pixel(img, 1, 0), m.inq_pixel(1, 0), 4), 0);  // row 0 on top
    EXPECT_EQ(ZQImageFuncs::toQImageNoFlip(m, false).format(), QImage::Format_RGB32);

    // writing into the image leaves the map alone
    QImage w = ZQImageFuncs::toQImageNoFlip(m, true);
    // setPixel detaches the image first, which then has its own buffer. Map row 0 is the last row
    // of the picture, so the blue sample that must survive in the map is 40 + 0 + 1 = 41.
    w.setPixel(0, 0, 0xffffffffu);
    EXPECT_EQ(m.inq_pixel(0, 0)[0], colour_pic(2, 2)[1][0][0]);
}

TEST(ZQImageFuncsTest, ToQImageNoFlipOfSixteenBitsOwnsAnEightBitCopy)
{
    QImage img;
    {
        ZGeneralPixelMap m = make_map(zpf_bgra16, colour_pic(3, 2, 257));
        img = ZQImageFuncs::toQImageNoFlip(m, true);
    }  // the map is gone; the image must not depend on it
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    // The same picture at scale 1 gives the expected bytes. y is not mirrored in the loop because
    // this conversion does not flip.
    ZGeneralPixelMap m8 = make_map(zpf_bgra8, colour_pic(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::memcmp(image_pixel(img, x, y), m8.inq_pixel(x, y), 4), 0);
}

TEST(ZQImageFuncsTest, CopyRectangleFlipsAndClips)
{
    ZGeneralPixelMap m = make_map(zpf_bgra8, colour_pic(4, 3));
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(0u);
    WarnCapture w;
    // map rows 1..2, columns 2..3, plus a part outside the map
    ZQImageFuncs::copy(m, img, ZIntRect(ZIntVector2(2, 1), ZIntVector2(9, 3)));
    EXPECT_EQ(w.count(), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bool inside = x >= 2 && y >= 1;
            // The rectangle is given in map coordinates, counted from the bottom: map row 1 lands
            // on image row 1 and map row 2 on image row 0. The part of the rectangle past column 3
            // is cut off without a warning.
            const unsigned char* p = image_pixel(img, x, 2 - y);
            if (inside)
                EXPECT_EQ(std::memcmp(p, m.inq_pixel(x, y), 4), 0) << x << "," << y;
            else
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
        }
    // a rectangle wholly outside copies nothing and says nothing
    QImage before = img.copy();
    ZQImageFuncs::copy(m, img, ZIntRect(ZIntVector2(10, 10), 2, 2));
    EXPECT_EQ(img, before);
    EXPECT_EQ(w.count(), 0);
}

TEST(ZQImageFuncsTest, CopyIntoIncompatibleImageWarns)
{
    ZGeneralPixelMap m = make_map(zpf_bgra8, colour_pic(3, 2));
    ZGeneralPixelMap g = make_map(zpf_y8, imgtest::grey({{1, 2, 3}, {4, 5, 6}}));
    // Sizes match except in the first and last case, so the others are refused for their format.
    // Indexed8 has one byte per pixel like a grey map, but its bytes are palette indices.
    struct Case
    {
        const char* name;
        const ZGeneralPixelMap* map;
        QImage image;
    } cases[] = {
        {"other size", &m, QImage(2, 2, QImage::Format_RGB32)},
        {"grey image for colour map", &m, QImage(3, 2, QImage::Format_Grayscale8)},
        {"colour image for grey map", &g, QImage(3, 2, QImage::Format_ARGB32)},
        {"indexed", &g, QImage(3, 2, QImage::Format_Indexed8)},
        {"null image", &m, QImage()},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.image.isNull())
            k.image.fill(0);
        QImage before = k.image.copy();
        WarnCapture w;
        ZQImageFuncs::copy(*k.map, k.image);
        // One call gives one warning and leaves the image as it was. Text, name and number are
        // matched together, so a change to the warning has to be followed here.
        EXPECT_EQ(w.count(), 1);
        EXPECT_TRUE(w.has("ZQImageFuncs::copy() called with incompatible images", "ZQImageFuncs", 110));
        EXPECT_EQ(k.image, before);
    }
}

TEST(ZQImageFuncsTest, CopyIntoAlpha8AndSharedImageDetaches)
{
    ZGeneralPixelMap g = make_map(zpf_y8, imgtest::grey({{9, 8}, {7, 6}}));
    QImage img(2, 2, QImage::Format_Alpha8);
    img.fill(0);
    // A plain QImage copy shares the buffer. The copy into img has to detach it first, otherwise
    // shared would show 9 as well.
    QImage shared = img;
    ZQImageFuncs::copy(g, img);
    EXPECT_EQ(image_pixel(img, 0, 0)[0], 9);
    EXPECT_EQ(image_pixel(img, 1, 1)[0], 6);
    EXPECT_EQ(image_pixel(shared, 0, 0)[0], 0);
}

// --- alpha and colour fills -------------------------------------------------------------

TEST(ZQImageFuncsTest, CopyAlphaScalesByOpacity)
{
    // The expected bytes follow from a factor k of 256 times the opacity. For 0.5, k is 128: 128 *
    // 200 >> 8 = 100 and, inverted, 128 * 55 >> 8 = 27. A 16-bit sample is shifted by 16 instead:
    // 128 * 51400 >> 16 = 100. An opacity of 0.001 gives 0.256, so k is 0. At 1.0 and 2.0 the
    // sample, inverted if asked, is used in full.
    struct Case
    {
        double opacity;
        bool invert;
        int expect8;   // from sample 200
        int expect16;  // from sample 0xC8C8
    } cases[] = {
        {0.5, false, 100, (128 * 0xC8C8) >> 16},
        {0.5, true, 27, (128 * (65535 - 0xC8C8)) >> 16},
        {1.0, false, 200, 0xC8},
        {1.0, true, 55, 0x37},
        {2.0, false, 200, 0xC8},
        {0.0, false, 0, 0},
        {0.001, false, 0, 0},       // k = 0
        {0.25, false, 50, (64 * 0xC8C8) >> 16},
        {-3.0, false, 200, 0xC8},   // a negative factor writes the sample itself
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opacity);
        SCOPED_TRACE(k.invert);
        ZGeneralPixelMap m8 = make_map(zpf_y8, imgtest::grey({{200, 200}, {200, 200}}));
        ZGeneralPixelMap m16 = make_map(zpf_y16, imgtest::grey({{0xC8C8, 0xC8C8}, {0xC8C8, 0xC8C8}}));
        for (int depth = 0; depth < 2; ++depth) {
            QImage img(2, 2, QImage::Format_ARGB32);
            // The alpha of 0x11223344 is 0x11. On a little-endian machine its bytes lie as 44 33
            // 22 11, so p[3] is the alpha and the other three must not change. The map is uniform,
            // so row order plays no part here.
            img.fill(0x11223344u);
            ZQImageFuncs::copyAlpha(depth ? m16 : m8, img, k.opacity, k.invert);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    const unsigned char* p = image_pixel(img, x, y);
                    EXPECT_EQ(p[3], depth ? k.expect16 : k.expect8);
                    EXPECT_EQ(p[0], 0x44);
                    EXPECT_EQ(p[1], 0x33);
                    EXPECT_EQ(p[2], 0x22);
                }
        }
    }
}

TEST(ZQImageFuncsTest, CopyAlphaFlipsRowsAndKeepsToTheRectangle)
{
    ZGeneralPixelMap m = make_map(zpf_y8, imgtest::grey({{1, 2, 3}, {4, 5, 6}}));  // top row first
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(0xff000000u);
    ZQImageFuncs::copyAlpha(m, img, 1.0, false, ZIntRect(ZIntVector2(1, 0), 2, 1));  // bottom row, x 1..2
    EXPECT_EQ(image_pixel(img, 0, 1)[3], 255);
    // The rectangle starts at map row 0, the bottom row 4 5 6, and takes columns 1 and 2. Samples
    // 5 and 6 land on the lower image row, while the pixel left of them and the row above keep
    // 255.
    EXPECT_EQ(image_pixel(img, 1, 1)[3], 5);
    EXPECT_EQ(image_pixel(img, 2, 1)[3], 6);
    EXPECT_EQ(image_pixel(img, 1, 0)[3], 255);
}

TEST(ZQImageFuncsTest, CopyAlphaIgnoresOtherFormatsAndSizes)
{
    ZGeneralPixelMap g = make_map(zpf_y8, imgtest::grey({{100, 100}}));
    ZGeneralPixelMap c = make_map(zpf_bgra8, colour_pic(2, 1));
    QImage rgb(2, 1, QImage::Format_RGB32), argb(2, 1, QImage::Format_ARGB32),
        wrong(3, 1, QImage::Format_ARGB32);
    rgb.fill(0xff102030u);
    argb.fill(0xff102030u);
    wrong.fill(0xff102030u);
    WarnCapture w;
    // An image without an alpha format, a colour map and a different size are passed over in
    // silence, unlike in copy(), which warns. The caller gets no sign that nothing was done.
    ZQImageFuncs::copyAlpha(g, rgb, 0.5, false);
    ZQImageFuncs::copyAlpha(c, argb, 0.5, false);
    ZQImageFuncs::copyAlpha(g, wrong, 0.5, false);
    EXPECT_EQ(rgb.pixel(0, 0), 0xff102030u);
    EXPECT_EQ(argb.pixel(1, 0), 0xff102030u);
    EXPECT_EQ(wrong.pixel(1, 0), 0xff102030u);
    EXPECT_EQ(w.count(), 0);
}

TEST(ZQImageFuncsTest, SetColorKeepsAlpha)
{
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(0x7f000000u);
    img.setPixel(2, 1, 0x01000000u);
    ZQImageFuncs::set_color(img, QColor(10, 20, 30));
    // 10, 20, 30 is 0a 14 1e in hex. The colour is written in full beside alpha 7f and 01, not
    // multiplied by it.
    EXPECT_EQ(img.pixel(0, 0), 0x7f0a141eu);
    EXPECT_EQ(img.pixel(2, 1), 0x010a141eu);

    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(0xff000000u);
    ZQImageFuncs::set_color(rgb, QColor(10, 20, 30));
    // The RGB32 image stays black, since set_color leaves this format alone.
    EXPECT_EQ(rgb.pixel(1, 1), 0xff000000u);
}

// --- compatibility ------------------------------------------------------------------

TEST(ZQImageFuncsTest, CompatiblePairs)
{
    struct Case
    {
        zpixelformat_t map;
        QImage::Format image;
        bool ok;
    } cases[] = {
        {zpf_y8, QImage::Format_Alpha8, true},       {zpf_y8, QImage::Format_Grayscale8, true},
        {zpf_y16, QImage::Format_Grayscale8, true},  {zpf_bgra8, QImage::Format_RGB32, true},
        {zpf_bgra8, QImage::Format_ARGB32, true},    {zpf_bgra16, QImage::Format_ARGB32, true},
        {zpf_bgra8, QImage::Format_ARGB32_Premultiplied, false},
        {zpf_y8, QImage::Format_RGB32, false},       {zpf_bgra8, QImage::Format_Grayscale8, false},
        {zpf_bgrx8, QImage::Format_RGB32, false},    {zpf_bgraf, QImage::Format_ARGB32, false},
    };
    for (const Case& k : cases) {
        ZGeneralPixelMap m(3, 2, k.map);
        // Size and format both have to fit. The premultiplied format has the byte layout of
        // ARGB32, but its colours are scaled by alpha, so the map's samples would be misread
        // there.
        EXPECT_EQ(ZQImageFuncs::is_compatible(m, QImage(3, 2, k.image)), k.ok) << int(k.map) << " " << int(k.image);
        if (k.ok) {
            // 3 x 2 and 2 x 3 have the same pixel count, so width and height must be compared
            // separately.
            EXPECT_FALSE(ZQImageFuncs::is_compatible(m, QImage(2, 3, k.image)));
        }
    }
}

TEST(ZQImageFuncsTest, MakeCompatibleKeepsOrReplaces)
{
    struct Case
    {
        const char* name;
        zpixelformat_t map;
        QImage image;
        QImage::Format wanted;
        bool kept;
    } cases[] = {
        {"rgb32 right size kept", zpf_bgra16, QImage(4, 3, QImage::Format_RGB32), QImage::Format_RGB32, true},
        {"argb32 kept", zpf_bgra8, QImage(4, 3, QImage::Format_ARGB32), QImage::Format_ARGB32, true},
        {"alpha8 kept", zpf_y8, QImage(4, 3, QImage::Format_Alpha8), QImage::Format_Alpha8, true},
        {"grey kept", zpf_y16, QImage(4, 3, QImage::Format_Grayscale8), QImage::Format_Grayscale8, true},
        {"rgb32 wrong size", zpf_bgra8, QImage(2, 3, QImage::Format_RGB32), QImage::Format_RGB32, false},
        {"null image, colour", zpf_bgra8, QImage(), QImage::Format_ARGB32, false},
        {"null image, grey", zpf_y8, QImage(), QImage::Format_Grayscale8, false},
        {"alpha8 for colour", zpf_bgra8, QImage(4, 3, QImage::Format_Alpha8), QImage::Format_ARGB32, false},
        {"rgb888 for grey", zpf_y8, QImage(4, 3, QImage::Format_RGB888), QImage::Format_Grayscale8, false},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        ZGeneralPixelMap m(4, 3, k.map);
        // constBits does not detach, so an equal pointer later shows that the buffer was kept.
        // That happens when size and format both fit. With only the size wrong, the format is kept
        // and the buffer replaced; otherwise a colour map gets ARGB32 and a grey one Grayscale8.
        const uchar* before = k.image.constBits();
        EXPECT_TRUE(ZQImageFuncs::make_compatible(m, k.image));
        EXPECT_EQ(k.image.format(), k.wanted);
        EXPECT_EQ(k.image.size(), QSize(4, 3));
        EXPECT_TRUE(ZQImageFuncs::is_compatible(m, k.image));
        if (k.kept) {
            EXPECT_EQ(k.image.constBits(), before);
        }
    }
    QImage img(4, 3, QImage::Format_RGB32);
    const uchar* before = img.constBits();
    ZGeneralPixelMap odd(4, 3, zpf_bgrx8);
    // A map format without a counterpart leaves the image untouched, so the return value has to be
    // checked.
    EXPECT_FALSE(ZQImageFuncs::make_compatible(odd, img));
    EXPECT_EQ(img.constBits(), before);
}

// --- wraps -------------------------------------------------------------------------

TEST(ZQImageFuncsTest, WrapSharesPixelsWithoutFlip)
{
    QImage img(5, 3, QImage::Format_ARGB32);
    img.fill(0u);
    img.setPixel(1, 0, 0x04030201u);
    // The const reference picks the overload for reading. Plain img would pick the one for
    // writing, which detaches a shared image first, as WritableWrapDetachesSharedImage shows.
    const QImage& cimg = img;
    ZGeneralPixelMap m = ZQImageFuncs::wrap(cimg);
    ASSERT_EQ(m.inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(m.inq_width(), 5);
    EXPECT_EQ(m.inq_height(), 3);
    // The map borrows the pixels, so the image must live as long as the map and must not be
    // detached or reassigned meanwhile.
    EXPECT_FALSE(m.inq_owns_data());
    EXPECT_EQ(m.inq_bytes_per_row(), img.bytesPerLine());
    EXPECT_EQ(m.inq_data(), img.constBits());
    EXPECT_EQ(m.inq_pixel(1, 0)[0], 1);  // image row 0 is map row 0
    EXPECT_EQ(m.inq_pixel(1, 0)[3], 4);

    // QImage pads its rows to 4 bytes, so 7 grey pixels take 8 bytes. The map has to take its row
    // size from the image, not from the width.
    QImage grey(7, 2, QImage::Format_Grayscale8);
    ZGeneralPixelMap g = ZQImageFuncs::wrap(grey);
    EXPECT_EQ(g.inq_pixelformat(), zpf_y8);
    EXPECT_EQ(g.inq_bytes_per_row(), grey.bytesPerLine());
    QImage a8(3, 2, QImage::Format_Alpha8);
    EXPECT_EQ(ZQImageFuncs::wrap(a8).inq_pixelformat(), zpf_y8);
}

TEST(ZQImageFuncsTest, WrapOfUnsupportedFormatIsEmpty)
{
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_RGB888, QImage::Format_Mono,
                             QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888}) {
        QImage img(4, 4, f);
        // Here the writing overload runs, and below it the reading one with a rectangle. RGBA8888
        // also has four bytes per pixel, but red comes first, so it cannot pass for a bgra8 map.
        EXPECT_TRUE(ZQImageFuncs::wrap(img).inq_is_empty()) << int(f);
        const QImage& c = img;
        EXPECT_TRUE(ZQImageFuncs::wrap(c, QRect(1, 1, 2, 2)).inq_is_empty()) << int(f);
    }
    EXPECT_TRUE(ZQImageFuncs::wrap(QImage()).inq_is_empty());
}

TEST(ZQImageFuncsTest, WrapRectangleStartsAtItsCorner)
{
    QImage img(6, 5, QImage::Format_RGB32);
    img.fill(0u);
    img.setPixel(2, 1, 0xff0000ffu);
    const QImage& c = img;
    ZGeneralPixelMap m = ZQImageFuncs::wrap(c, QRect(2, 1, 3, 2));
    ASSERT_FALSE(m.inq_is_empty());
    EXPECT_EQ(m.inq_width(), 3);
    EXPECT_EQ(m.inq_height(), 2);
    // The map starts 2 pixels of 4 bytes into image row 1. Nothing is copied, so its rows are
    // still a full image row apart, not 3 pixels.
    EXPECT_EQ(m.inq_data(), img.constBits() + 2 * 4 + 1 * img.bytesPerLine());
    EXPECT_EQ(m.inq_pixel(0, 0)[0], 0xff);

    // cut to the image; a null rectangle is the whole image; outside is empty
    ZGeneralPixelMap cut = ZQImageFuncs::wrap(c, QRect(4, 3, 10, 10));
    EXPECT_EQ(cut.inq_width(), 2);
    EXPECT_EQ(cut.inq_height(), 2);
    EXPECT_EQ(ZQImageFuncs::wrap(c, QRect()).inq_width(), 6);
    // Column 6 is the first one past the right edge, and the next rectangle spans -5 to -3, so
    // both miss the image.
    EXPECT_TRUE(ZQImageFuncs::wrap(c, QRect(6, 0, 2, 2)).inq_is_empty());
    EXPECT_TRUE(ZQImageFuncs::wrap(c, QRect(-5, -5, 3, 3)).inq_is_empty());

    QImage g(10, 4, QImage::Format_Grayscale8);
    const QImage& cg = g;
    EXPECT_EQ(ZQImageFuncs::wrap(cg, QRect(3, 2, 2, 2)).inq_data(), g.constBits() + 3 + 2 * g.bytesPerLine());
}

TEST(ZQImageFuncsTest, WritableWrapDetachesSharedImage)
{
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(0x01020304u);
    const QImage copy = img;
    // Up to here copy and img share one buffer. The wrap detaches img before handing out its
    // address, so the write below turns the blue byte 04 into 99 in img and leaves copy alone.
    ZGeneralPixelMap m = ZQImageFuncs::wrap(img);  // non-const image: ready to be written
    ASSERT_FALSE(m.inq_is_empty());
    m.inq_pixel(0, 0)[0] = 0x99;
    EXPECT_EQ(img.pixel(0, 0), 0x01020399u);
    EXPECT_EQ(copy.pixel(0, 0), 0x01020304u);

    // a read wrap of the const copy shares its pixels, without a copy
    ZGeneralPixelMap r = ZQImageFuncs::wrap(copy);
    EXPECT_EQ(r.inq_data(), copy.constBits());
}

// --- display conversion and loading ---------------------------------------------------

TEST(ZQImageFuncsTest, ConvertSrgbToMonitorGoesThroughTheFacade)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(0xff101010u);
    // The engine is set through a static call and can outlast a test, so it is cleared first.
    // Without an engine the image comes back unchanged.
    ZColorConvertor::set_engine(nullptr);
    ZQImageFuncs::convert_srgb_to_monitor(img);
    EXPECT_EQ(img.pixel(0, 0), 0xff101010u);

    colourtest::EngineScope s;
    ZQImageFuncs::convert_srgb_to_monitor(img);
    ASSERT_EQ(s.calls.size(), 1u);
    ASSERT_TRUE(s.calls[0].from);
    // sRGB is passed as a profile object that is null, not as a null pointer.
    EXPECT_TRUE(s.calls[0].from->inq_is_null());
    EXPECT_EQ(s.calls[0].width, 2);
    // The test engine turns 0x10 into 0x11, so the changed pixel shows that its output was written
    // back into the image.
    EXPECT_EQ(img.pixel(1, 1), 0xff111111u);
}

TEST(ZQImageFuncsTest, LoadReadsAnImageFileRightSideUp)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    QImage src(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            src.setPixel(x, y, y < 4 ? 0xffff0000u : 0xff0000ffu);  // red top, blue bottom
    const std::string path = dir.file("pic.jpg");
    ASSERT_TRUE(src.save(QString::fromStdString(path), "JPG", 100));

    ZColorConvertor::set_engine(nullptr);
    QImage img = ZQImageFuncs::load(ZFileLocation(QString::fromStdString(path), false));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.size(), QSize(16, 8));
    // JPEG is lossy, so the colours are tested against limits, on image rows 1 and 6, away from
    // the edge between rows 3 and 4. An upside-down load would swap red and blue.
    QColor top(img.pixel(8, 1)), bottom(img.pixel(8, 6));
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);

    // grey files come back as colour images
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(90);
    const std::string gpath = dir.file("grey.jpg");
    ASSERT_TRUE(grey.save(QString::fromStdString(gpath), "JPG", 100));
    QImage g = ZQImageFuncs::load(ZFileLocation(QString::fromStdString(gpath), false));
    ASSERT_FALSE(g.isNull());
    EXPECT_EQ(g.format(), QImage::Format_RGB32);
    EXPECT_NEAR(QColor(g.pixel(3, 3)).green(), 90, 2);
}

TEST(ZQImageFuncsTest, LoadOfUnreadableFileIsNullImage)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // load answers a file it cannot read with a null image; an exception would fail the test. The
    // cases are a missing file, a JPEG start followed by text, and a plain text file.
    EXPECT_TRUE(ZQImageFuncs::load(ZFileLocation(QString::fromStdString(dir.file("missing.jpg")), false)).isNull());
    const std::string junk = dir.file("junk.jpg");
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\xFF\xD8\xFF\xE0 not really a jpeg", f);
        std::fclose(f);
    }
    EXPECT_TRUE(ZQImageFuncs::load(ZFileLocation(QString::fromStdString(junk), false)).isNull());
    const std::string txt = dir.file("notes.txt");
    {
        FILE* f = std::fopen(txt.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("hello", f);
        std::fclose(f);
    }
    EXPECT_TRUE(ZQImageFuncs::load(ZFileLocation(QString::fromStdString(txt), false)).isNull());
}

TEST(ZQImageFuncsTest, StridedAndSixteenBitMapsCopyTheirRectangles)
{
    // a wrap with padding after each row: only the pixels travel
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_bgra8, colour_pic(3, 4), storage, 9);
    QImage img = ZQImageFuncs::toQImage(m);
    ASSERT_EQ(img.size(), QSize(3, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::memcmp(image_pixel(img, x, 3 - y), m.inq_pixel(x, y), 4), 0) << x << "," << y;

    // 16-bit colour, one column: high bytes, four samples a pixel
    ZGeneralPixelMap w = make_map(zpf_bgra16, colour_pic(3, 2, 257));
    QImage dst(3, 2, QImage::Format_ARGB32);
    dst.fill(0u);
    // The rectangle is column 1 over both rows. A copy that counted the column offset in bytes
    // instead of 16-bit samples would take its pixels from the wrong column.
    ZQImageFuncs::copy(w, dst, ZIntRect(ZIntVector2(1, 0), 1, 2));
    ZGeneralPixelMap w8 = make_map(zpf_bgra8, colour_pic(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = image_pixel(dst, x, 1 - y);
            if (x == 1)
                EXPECT_EQ(std::memcmp(p, w8.inq_pixel(x, y), 4), 0) << x << "," << y;
            else
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
        }

    // 16-bit grey into an Alpha8 image
    ZGeneralPixelMap g = make_map(zpf_y16, imgtest::grey({{0xAB01, 0x0102}}));
    QImage a8(2, 1, QImage::Format_Alpha8);
    a8.fill(0);
    ZQImageFuncs::copy(g, a8);
    EXPECT_EQ(image_pixel(a8, 0, 0)[0], 0xAB);
    EXPECT_EQ(image_pixel(a8, 1, 0)[0], 0x01);
}

TEST(ZQImageFuncsTest, LoadBringsSixteenBitFilesToEightBits)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    QImage src(6, 4, QImage::Format_RGBA64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            src.setPixelColor(x, y, QColor::fromRgba64(0x1234, y < 2 ? 0xFEDC : 0x0101, 0x8000, 0xFFFF));
    const std::string path = dir.file("deep.png");
    ASSERT_TRUE(src.save(QString::fromStdString(path), "PNG"));
    // The probe separates a build without PNG support from a real failure, since load would return
    // a null image in both cases. GTEST_SKIP leaves the test function at once.
    try {
        ZImageReader probe(ZFileLocation(QString::fromStdString(path), false));
    } catch (const ZException&) {
        GTEST_SKIP() << "this build reads no PNG files";
    }
    ZColorConvertor::set_engine(nullptr);
    QImage img = ZQImageFuncs::load(ZFileLocation(QString::fromStdString(path), false));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.size(), QSize(6, 4));
    // the high byte of each sample, top row on top
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFFu, 0x12FE80u);
    EXPECT_EQ(img.pixel(5, 3) & 0xFFFFFFu, 0x120180u);
}

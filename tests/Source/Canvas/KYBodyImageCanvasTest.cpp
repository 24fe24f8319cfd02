// The picture item's conversion of rendered maps: every pixel format, odd
// sizes and strides, the row order, and the in-place mirror of 8-bit maps
// against OpenCV, on one thread and on the team; then the item among the window's canvases: painting under
// the canvas visibility, bad ratios and maps, the press that stops an edit
// mode's animation, and the picture rendered when a canvas shows again.
#include "Source/Canvas/KYBodyImageCanvas.h"

#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "Source/Application/KYBColorConvertor.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <random>
#include <memory>
#include <vector>

namespace {

// A wrapped map over a buffer of exactly (h - 1) x stride + row bytes: the
// last row has no padding after it, so a read past any row's pixels on the
// last row leaves the allocation (AddressSanitizer), and padding bytes of
// the other rows hold 0xEE.
struct TightMap {
    TightMap(int w, int h, zpixelformat_t f, int padding)
    {
        const int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(f);
        stride = w * bpp + padding;
        const std::size_t size = std::size_t(h - 1) * stride + std::size_t(w) * bpp;
        bytes = std::make_unique<unsigned char[]>(size);
        std::memset(bytes.get(), 0xEE, size);
        map.wrap(w, h, bytes.get(), stride, f, false);
    }
    std::unique_ptr<unsigned char[]> bytes;
    int stride = 0;
    ZGeneralPixelMap map;
};

// The expected 8-bit level of pixel (x, map row y) in the fill below.
int level(int x, int y) { return (x * 37 + y * 11) % 256; }

// Fills every pixel of the map so that its shown colour is
// (level, level / 2, 255 - level) (grey formats: level) with alpha 255.
void fill(ZGeneralPixelMap& m)
{
    for (int y = 0; y < m.inq_height(); ++y)
        for (int x = 0; x < m.inq_width(); ++x) {
            const int v = level(x, y);
            unsigned char* p = m.inq_pixel(x, y);
            const int r = v, g = v / 2, b = 255 - v;
            switch (m.inq_pixelformat()) {
            case zpf_y8:
                p[0] = (unsigned char)v;
                break;
            case zpf_y16: {
                const std::uint16_t s = std::uint16_t(v * 257);
                std::memcpy(p, &s, 2);
                break;
            }
            case zpf_rgb16: {
                const std::uint16_t s = zrgb16_pack(unsigned(r), unsigned(g), unsigned(b));
                std::memcpy(p, &s, 2);
                break;
            }
            case zpf_bgra8:
            case zpf_bgrx8:
                p[0] = (unsigned char)b, p[1] = (unsigned char)g, p[2] = (unsigned char)r, p[3] = 255;
                break;
            case zpf_bgra16: {
                const std::uint16_t s[4] = {std::uint16_t(b * 257), std::uint16_t(g * 257), std::uint16_t(r * 257),
                                            65535};
                std::memcpy(p, s, 8);
                break;
            }
            case zpf_yf: {
                const float s = float(v) / 255.0f;
                std::memcpy(p, &s, 4);
                break;
            }
            case zpf_yd: {
                const double s = double(v) / 255.0;
                std::memcpy(p, &s, 8);
                break;
            }
            case zpf_bgraf: {
                const float s[4] = {float(b) / 255.0f, float(g) / 255.0f, float(r) / 255.0f, 1.0f};
                std::memcpy(p, s, 16);
                break;
            }
            case zpf_bgrad: {
                const double s[4] = {double(b) / 255.0, double(g) / 255.0, double(r) / 255.0, 1.0};
                std::memcpy(p, s, 32);
                break;
            }
            }
        }
}

bool is_grey(zpixelformat_t f) { return f == zpf_y8 || f == zpf_y16 || f == zpf_yf || f == zpf_yd; }

// The colour the fill shows at a pixel; 5-6-5 words lose their low bits.
QColor expected(zpixelformat_t f, int x, int y)
{
    const int v = level(x, y);
    if (is_grey(f))
        return QColor(v, v, v);
    int r = v, g = v / 2, b = 255 - v;
    if (f == zpf_rgb16) {
        const std::uint16_t w = zrgb16_pack(unsigned(r), unsigned(g), unsigned(b));
        r = int(zrgb16_red(w)), g = int(zrgb16_green(w)), b = int(zrgb16_blue(w));
    }
    return QColor(r, g, b);
}

}  // namespace

// Every format 0-9 at odd sizes and odd strides: each is shown with its
// rows top-down and its colours, and no row is read past its pixels.
TEST(KYBodyImageCanvasConversion, EveryFormatAtOddSizesAndStrides)
{
    const struct {
        int w, h, padding;
    } sizes[] = {{1, 1, 0}, {7, 5, 3}, {13, 2, 1}, {3, 9, 0}};
    for (int fi = 0; fi <= 9; ++fi) {
        const zpixelformat_t f = zpixelformat_t(fi);
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << fi << ", " << s.w << " x " << s.h << " + " << s.padding);
            TightMap t(s.w, s.h, f, s.padding);
            fill(t.map);
            const QImage img = KYBodyImageCanvas::display_image(&t.map);
            ASSERT_FALSE(img.isNull());
            ASSERT_EQ(img.width(), s.w);
            ASSERT_EQ(img.height(), s.h);
            int worst = 0;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // Image row y shows map row h - 1 - y.
                    const QColor want = expected(f, x, s.h - 1 - y);
                    const QColor got = QColor::fromRgba(img.pixel(x, y));
                    worst = std::max({worst, std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                      std::abs(got.blue() - want.blue()), 255 - got.alpha()});
                }
            // The 16-bit and floating formats round through their high byte
            // or to the nearest level: at most one level off.
            EXPECT_LE(worst, 1);
            // Padding bytes between rows are never written.
            for (int y = 0; y + 1 < s.h; ++y)
                for (int k = 0; k < s.padding; ++k)
                    EXPECT_EQ(t.bytes[std::size_t(y) * t.stride + t.map.inq_row_bytes() + k], 0xEE);
        }
    }
}

// A bgra8 map with translucent pixels comes out premultiplied as Qt's own
// conversion of the same rows makes it; an opaque one as an opaque image of
// the same bytes.
TEST(KYBodyImageCanvasConversion, AlphaPremultipliedAsQtDoes)
{
    std::mt19937 rng(5);
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque);
        ZGeneralPixelMap map(37, 11, zpf_bgra8);
        for (int y = 0; y < map.inq_height(); ++y)
            for (int x = 0; x < map.inq_row_bytes(); ++x)
                map.inq_row(y)[x] = (opaque && x % 4 == 3) ? 255 : uint8_t(rng());
        // Qt's reference, from the rows as they will be shown (top-down).
        QImage rows(map.inq_width(), map.inq_height(), QImage::Format_ARGB32);
        for (int y = 0; y < map.inq_height(); ++y)
            std::memcpy(rows.scanLine(y), map.inq_row(map.inq_height() - 1 - y), size_t(map.inq_row_bytes()));
        const QImage want = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage got = KYBodyImageCanvas::display_image(&map);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(got.format(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < got.height(); ++y)
            ASSERT_EQ(std::memcmp(got.constScanLine(y), want.constScanLine(y), size_t(got.width()) * 4), 0) << y;
    }
}

// Maps that cannot be shown give no image: null data, no size, a stride
// shorter than a row, a format outside 0-9.
TEST(KYBodyImageCanvasConversion, RefusesUnusableMaps)
{
    EXPECT_TRUE(KYBodyImageCanvas::display_image(nullptr).isNull());
    ZGeneralPixelMap null_map;
    EXPECT_TRUE(KYBodyImageCanvas::display_image(&null_map).isNull());

    std::vector<unsigned char> bytes(64, 0);
    ZGeneralPixelMap short_rows;
    short_rows.wrap(4, 4, bytes.data(), 8, zpf_bgra8, false);  // rows of 16 bytes in 8
    EXPECT_TRUE(KYBodyImageCanvas::display_image(&short_rows).isNull());

    ZGeneralPixelMap no_height;
    no_height.wrap(4, 0, bytes.data(), 16, zpf_bgra8, false);
    EXPECT_TRUE(KYBodyImageCanvas::display_image(&no_height).isNull());

    ZGeneralPixelMap bad_format;
    bad_format.wrap(2, 2, bytes.data(), 8, zpixelformat_t(10), false);
    EXPECT_TRUE(KYBodyImageCanvas::display_image(&bad_format).isNull());
}

// A map whose first stored row is red and last blue shows blue at the top;
// grey 255 shows white.
TEST(KYBodyImageCanvasConversion, StoredRowsBottomUpAndGreyLevels)
{
    ZGeneralPixelMap m(5, 4, zpf_bgra8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            unsigned char* p = m.inq_pixel(x, y);
            const bool red = y == 0, blue = y == 3;
            p[0] = blue ? 255 : 0, p[1] = 0, p[2] = red ? 255 : 0, p[3] = 255;
        }
    const QImage img = KYBodyImageCanvas::display_image(&m);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QColor::fromRgba(img.pixel(2, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor::fromRgba(img.pixel(2, 3)), QColor(255, 0, 0));

    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap g(3, 3, f);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                if (f == zpf_y8) {
                    *g.inq_pixel(x, y) = (x == 1 && y == 1) ? 0 : 255;
                } else {
                    const std::uint16_t v = (x == 1 && y == 1) ? 0 : 65535;
                    std::memcpy(g.inq_pixel(x, y), &v, 2);
                }
            }
        const QImage gi = KYBodyImageCanvas::display_image(&g);
        ASSERT_FALSE(gi.isNull());
        EXPECT_EQ(QColor::fromRgba(gi.pixel(0, 0)), QColor(255, 255, 255)) << "format " << int(f);
        EXPECT_EQ(QColor::fromRgba(gi.pixel(1, 1)), QColor(0, 0, 0)) << "format " << int(f);
    }
}

// The 8-bit maps are reversed in place, byte for byte as cv::flip about the
// horizontal axis, padding untouched; a 16-bit map keeps its own rows.
TEST(KYBodyImageCanvasConversion, EightBitRowsReversedInPlaceAsOpenCV)
{
    cv::RNG rng(65);
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgrx8, zpf_y8}) {
        for (int h : {1, 6, 7}) {
            SCOPED_TRACE(testing::Message() << "format " << int(f) << ", height " << h);
            const int w = 11, channels = f == zpf_y8 ? 1 : 4;
            TightMap t(w, h, f, 5);
            cv::Mat view(h, w, CV_8UC(channels), t.bytes.get(), std::size_t(t.stride));
            rng.fill(view, cv::RNG::UNIFORM, 0, 256);
            cv::Mat want;
            cv::flip(view, want, 0);
            const QImage img = KYBodyImageCanvas::display_image(&t.map);
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(cv::norm(view, want, cv::NORM_INF), 0.0);
            for (int y = 0; y + 1 < h; ++y)
                for (int k = 0; k < 5; ++k)
                    EXPECT_EQ(t.bytes[std::size_t(y) * t.stride + std::size_t(w) * channels + k], 0xEE);
        }
    }

    ZGeneralPixelMap deep(4, 3, zpf_bgra16);
    fill(deep);
    const ZGeneralPixelMap before(deep);
    ASSERT_FALSE(KYBodyImageCanvas::display_image(&deep).isNull());
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(deep.inq_row(y), before.inq_row(y), std::size_t(deep.inq_row_bytes())), 0) << y;
}

// A map large enough for the thread team (an odd height: the middle row
// stays), on one thread and on the team: the map mirrored in place as
// cv::flip, padding untouched, and the image Qt's own premultiplying
// conversion of the mirrored rows (opaque when every alpha is 255, then the
// same bytes); bgrx8 rows copied as they are.
TEST(KYBodyImageCanvasConversion, LargeMapsMirroredAndCopiedAsOpenCVAndQt)
{
    const int previous = omp_get_max_threads();
    struct Case {
        const char* what;
        zpixelformat_t format;
        bool translucent;
        int threads;  // 0: the team
        int lone_row;  // >= 0: opaque but for one pixel of this map row
    };
    const Case cases[] = {{"bgra8 opaque, team", zpf_bgra8, false, 0, -1},
                          {"bgra8 translucent, team", zpf_bgra8, true, 0, -1},
                          {"bgra8 translucent, one thread", zpf_bgra8, true, 1, -1},
                          {"bgra8 one translucent pixel in the top row, team", zpf_bgra8, true, 0, 1400},
                          {"bgra8 one translucent pixel in the bottom row, team", zpf_bgra8, true, 0, 0},
                          {"bgra8 one translucent pixel in the middle row, team", zpf_bgra8, true, 0, 700},
                          {"bgrx8, team", zpf_bgrx8, false, 0, -1}};
    cv::RNG rng(66);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        omp_set_num_threads(c.threads > 0 ? c.threads : previous);
        const int w = 1501, h = 1401;
        TightMap t(w, h, c.format, 3);
        cv::Mat view(h, w, CV_8UC4, t.bytes.get(), std::size_t(t.stride));
        rng.fill(view, cv::RNG::UNIFORM, 0, 256);
        if (!c.translucent || c.format == zpf_bgrx8 || c.lone_row >= 0) {
            std::vector<cv::Mat> layers;
            cv::split(view, layers);
            layers[3].setTo(255);
            cv::merge(layers, view);
        }
        if (c.lone_row >= 0)
            view.at<cv::Vec4b>(c.lone_row, 733)[3] = 100;
        cv::Mat mirrored;
        cv::flip(view, mirrored, 0);
        const QImage img = KYBodyImageCanvas::display_image(&t.map);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(cv::norm(view, mirrored, cv::NORM_INF), 0.0);
        for (int y = 0; y + 1 < h; y += 97)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(t.bytes[std::size_t(y) * t.stride + std::size_t(w) * 4 + k], 0xEE);
        const QImage wrapped(mirrored.data, w, h, int(mirrored.step),
                             c.format == zpf_bgrx8 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        const QImage want = c.format == zpf_bgrx8 ? wrapped.copy()
                                                  : wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(img.format(), c.translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        int wrong_rows = 0;
        for (int y = 0; y < h; ++y)
            wrong_rows += std::memcmp(img.constScanLine(y), want.constScanLine(y), std::size_t(w) * 4) != 0;
        EXPECT_EQ(wrong_rows, 0);
    }
    omp_set_num_threads(previous);
}

// The image owns its pixels: rendering into the map again, or releasing
// it, leaves the image as it was.
TEST(KYBodyImageCanvasConversion, ImageOutlivesTheMap)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgrx8, zpf_y8}) {
        auto m = std::make_unique<ZGeneralPixelMap>(4, 4, f);
        fill(*m);
        const QImage img = KYBodyImageCanvas::display_image(m.get());
        ASSERT_FALSE(img.isNull());
        const QColor shown = QColor::fromRgba(img.pixel(1, 1));
        std::memset(m->inq_data(), 0x33, std::size_t(m->inq_bytes_per_row()) * 4);
        EXPECT_EQ(QColor::fromRgba(img.pixel(1, 1)), shown) << int(f);
        m.reset();
        EXPECT_EQ(QColor::fromRgba(img.pixel(1, 1)), shown) << int(f);
    }
}

// A picture of the size shown before is written into the pixels the item
// showed, yet a copy of the old pixmap kept elsewhere keeps its picture, and
// each step shows its own map; another size, format or an unusable map does
// no harm either.
TEST(KYBodyImageCanvasConversion, NextPictureOfTheSameSizeLeavesKeptCopiesAlone)
{
    KYBodyImageCanvas item;
    const auto map_of = [](zpixelformat_t f, int w, int h, unsigned char level) {
        auto m = std::make_unique<ZGeneralPixelMap>(w, h, f);
        std::memset(m->inq_data(), level, std::size_t(m->inq_bytes_per_row()) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m->inq_row(y)[x * 4 + 3] = 255;
        return m;
    };
    const auto level_of = [](const QPixmap& p) { return QColor::fromRgba(p.toImage().pixel(2, 1)).red(); };
    item.set_pixmap(map_of(zpf_bgra8, 6, 3, 10).get(), 1.0);
    ASSERT_EQ(level_of(item.inq_pixmap()), 10);
    const QPixmap kept = item.inq_pixmap();
    const unsigned char levels[] = {20, 30, 40};
    const zpixelformat_t formats[] = {zpf_bgra8, zpf_bgrx8, zpf_bgra8};
    for (int i = 0; i < 3; ++i) {
        item.set_pixmap(map_of(formats[i], 6, 3, levels[i]).get(), 1.0);
        EXPECT_EQ(level_of(item.inq_pixmap()), levels[i]) << i;
        EXPECT_EQ(level_of(kept), 10) << i;
    }
    item.set_pixmap(map_of(zpf_bgra8, 9, 4, 50).get(), 1.0);
    EXPECT_EQ(item.inq_pixmap().width(), 9);
    EXPECT_EQ(level_of(item.inq_pixmap()), 50);
    ZGeneralPixelMap empty;
    item.set_pixmap(&empty, 1.0);
    EXPECT_EQ(level_of(item.inq_pixmap()), 50);
    EXPECT_EQ(level_of(kept), 10);
}

// --- The item in the window's set of canvases ---------------------------------------

namespace {

QImage paint_item(KYBodyImageCanvas* item, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(1, 2, 3));
    QPainter painter(&img);
    item->paint(&painter);
    painter.end();
    return img;
}

}  // namespace

// Painted into a picture: nothing before initialise; the pixmap 1:1 from the
// top-left corner, a ratio of 2 filling half its size, nothing while the
// visibility hides its canvas.
TEST(KYBodyImageCanvasItem, PaintsItsPixmapUnderTheVisibility)
{
    ZGeneralPixelMap map(200, 100, zpf_bgra8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            unsigned char* p = map.inq_pixel(x, y);
            p[0] = 40, p[1] = 90, p[2] = 250, p[3] = 255;
        }
    {
        KYBodyImageCanvas bare;
        ZGeneralPixelMap copy(map);
        bare.set_pixmap(&copy, 2.0);
        EXPECT_EQ(QColor::fromRgba(paint_item(&bare, 120, 60).pixel(10, 10)), QColor(1, 2, 3));
    }
    canvasitems::Items items;
    ZGeneralPixelMap copy(map);
    items.right_image->set_pixmap(&copy, 2.0);
    EXPECT_DOUBLE_EQ(items.right_image->inq_pixmap().devicePixelRatio(), 2.0);
    const QImage img = paint_item(items.right_image, 120, 60);
    EXPECT_EQ(QColor::fromRgba(img.pixel(0, 0)), QColor(250, 90, 40));
    EXPECT_EQ(QColor::fromRgba(img.pixel(99, 49)), QColor(250, 90, 40));
    EXPECT_EQ(QColor::fromRgba(img.pixel(100, 20)), QColor(1, 2, 3));
    EXPECT_EQ(QColor::fromRgba(img.pixel(20, 50)), QColor(1, 2, 3));

    items.views()->set_canvas_visibility("LEFT_CANVAS_ONLY");
    EXPECT_EQ(QColor::fromRgba(paint_item(items.right_image, 120, 60).pixel(10, 10)), QColor(1, 2, 3));
    ZGeneralPixelMap nav(map);
    items.navigator_image->set_pixmap(&nav, 1.0);
    EXPECT_EQ(QColor::fromRgba(paint_item(items.navigator_image, 120, 60).pixel(10, 10)), QColor(250, 90, 40));
}

// A ratio that is not finite and above 0 is taken as 1; a map that cannot be
// shown keeps the picture shown before.
TEST(KYBodyImageCanvasItem, BadRatiosAndMapsKeepAUsablePixmap)
{
    KYBodyImageCanvas item;
    ZGeneralPixelMap map(8, 4, zpf_y8);
    map.clear();
    for (double ratio : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ZGeneralPixelMap copy(map);
        item.set_pixmap(&copy, ratio);
        EXPECT_DOUBLE_EQ(item.inq_pixmap().devicePixelRatio(), 1.0) << ratio;
    }
    const qint64 key = item.inq_pixmap().cacheKey();
    std::vector<unsigned char> bytes(16, 0);
    ZGeneralPixelMap broken;
    broken.wrap(4, 4, bytes.data(), 2, zpf_bgra8, false);
    item.set_pixmap(&broken, 1.0);
    item.set_pixmap(nullptr, 1.0);
    EXPECT_EQ(item.inq_pixmap().cacheKey(), key);
    EXPECT_EQ(item.inq_pixmap().width(), 8);
}

// A press on the picture item stops the before/after animation of an edit
// mode while its input is received; in other modes, or with input off, it
// changes nothing.
TEST(KYBodyImageCanvasItem, PressStopsTheEditModesAnimation)
{
    canvasitems::Items items;
    items.open(canvasitems::ramp_picture(400, 300), "EDIT_SHAPE");
    auto* edit = dynamic_cast<KYBodyModeEditBase*>(items.main->inq_main_mode());
    ASSERT_NE(edit, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);

    edit->start_animation();
    items.right_image->set_receive_mouse_events(false);
    QCoreApplication::sendEvent(items.right_image, &press);
    EXPECT_TRUE(edit->inq_animation_running());
    items.right_image->set_receive_mouse_events(true);
    QCoreApplication::sendEvent(items.right_image, &press);
    EXPECT_FALSE(edit->inq_animation_running());

    // A press with no animation running changes nothing.
    QCoreApplication::sendEvent(items.right_image, &press);
    EXPECT_FALSE(edit->inq_animation_running());
}

// Showing the left canvas again renders its picture for the current view;
// while it is hidden its mode renders nothing.
TEST(KYBodyImageCanvasItem, ShowingACanvasRendersItsPicture)
{
    canvasitems::Items items;
    items.open(canvasitems::ramp_picture(400, 300), "EDIT_SHAPE");
    items.views()->set_canvas_visibility("RIGHT_CANVAS_ONLY");
    items.views()->set_to_picture();
    EXPECT_TRUE(items.left_image->inq_pixmap().isNull());
    items.views()->set_canvas_visibility("BOTH_CANVASES");
    ASSERT_FALSE(items.left_image->inq_pixmap().isNull());
    EXPECT_EQ(items.left_image->inq_pixmap().width(), 400);
    EXPECT_EQ(items.left_image->inq_pixmap().height(), 300);
    // The ramp: red grows to the right, green downwards.
    const QImage shown = items.left_image->inq_pixmap().toImage();
    EXPECT_LT(QColor::fromRgb(shown.pixel(5, 150)).red(), QColor::fromRgb(shown.pixel(395, 150)).red());
    EXPECT_LT(QColor::fromRgb(shown.pixel(200, 5)).green(), QColor::fromRgb(shown.pixel(200, 295)).green());
}

// With a photograph open the map goes through the colour convertor (which
// then holds its profile pair); without one it is shown as it is.
TEST(KYBodyImageCanvasItem, ConvertsThroughTheControllersColourConvertor)
{
    canvasitems::Items items;
    KYBColorConvertor* convertor = items.main->inq_color_convertor();
    ASSERT_NE(convertor, nullptr);
    convertor->reset_cache();
    ZGeneralPixelMap map(6, 4, zpf_bgra8);
    fill(map);
    items.right_image->set_pixmap(&map, 1.0);
    EXPECT_FALSE(convertor->inq_cached());
    EXPECT_FALSE(items.right_image->inq_pixmap().isNull());

    items.open(canvasitems::ramp_picture(400, 300));
    convertor->reset_cache();
    ZGeneralPixelMap again(6, 4, zpf_bgra8);
    fill(again);
    items.right_image->set_pixmap(&again, 1.0);
    EXPECT_TRUE(convertor->inq_cached());
    // sRGB photograph, sRGB display: the colours stay within a level.
    const QImage shown = items.right_image->inq_pixmap().toImage();
    const QColor want = expected(zpf_bgra8, 2, 4 - 1 - 1);
    const QColor got = QColor::fromRgb(shown.pixel(2, 1));
    EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                  std::abs(got.blue() - want.blue()),
              3);
}

#include "Source/Canvas/KYBodyImageCanvas.h"

#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBColorConvertor.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QImage>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A map whose pixels can be read: a known format, a size, data and rows at
// least as long as their pixels.
bool readable(const ZGeneralPixelMap& map)
{
    if (!ZGeneralPixelMap::inq_pixelformat_valid(map.inq_pixelformat()) || map.inq_is_empty())
        return false;
    const int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(map.inq_pixelformat());
    if (bpp <= 0 || map.inq_bytes_per_pixel() != bpp)
        return false;
    const std::int64_t row = std::int64_t(map.inq_width()) * bpp;
    return row <= std::numeric_limits<int>::max() && map.inq_bytes_per_row() >= row;
}

// A floating sample with 1.0 as full scale; NaN reads 0.
template <typename T> unsigned char level_of(T v)
{
    if (!(v > T(0)))
        return 0;
    if (v >= T(1))
        return 255;
    return static_cast<unsigned char>(v * T(255) + T(0.5));
}

// n samples of type T from each row of from to 8-bit samples of to. The
// samples are copied out one by one: a wrapped map's rows need not lie on
// the sample type's alignment.
template <typename T> void samples_to_8(const ZGeneralPixelMap& from, ZGeneralPixelMap& to, int n)
{
    for (int y = 0; y < from.inq_height(); ++y) {
        const unsigned char* s = from.inq_row(y);
        unsigned char* d = to.inq_row(y);
        for (int i = 0; i < n; ++i, s += sizeof(T)) {
            T v;
            std::memcpy(&v, s, sizeof(T));
            d[i] = level_of(v);
        }
    }
}

void rgb16_to_8(const ZGeneralPixelMap& from, ZGeneralPixelMap& to)
{
    for (int y = 0; y < from.inq_height(); ++y) {
        const unsigned char* s = from.inq_row(y);
        unsigned char* d = to.inq_row(y);
        for (int x = 0; x < from.inq_width(); ++x, s += 2, d += 4) {
            std::uint16_t w;
            std::memcpy(&w, s, 2);
            d[0] = (unsigned char)zrgb16_blue(w);
            d[1] = (unsigned char)zrgb16_green(w);
            d[2] = (unsigned char)zrgb16_red(w);
            d[3] = 255;
        }
    }
}

// An owned 8-bit copy of a map of a format that is not shown directly:
// zpf_y8 for the grey formats, zpf_bgrx8 for zpf_rgb16, zpf_bgra8 for the
// other colour formats.
ZGeneralPixelMap eight_bit_copy(const ZGeneralPixelMap& map)
{
    const int w = map.inq_width(), h = map.inq_height();
    switch (map.inq_pixelformat()) {
    case zpf_y16:
        return ZGeneralPixelMap(map, zpf_y8);
    case zpf_bgra16:
        return ZGeneralPixelMap(map, zpf_bgra8);
    case zpf_rgb16: {
        ZGeneralPixelMap out(w, h, zpf_bgrx8);
        rgb16_to_8(map, out);
        return out;
    }
    case zpf_yf: {
        ZGeneralPixelMap out(w, h, zpf_y8);
        samples_to_8<zpf_yf_sample_t>(map, out, w);
        return out;
    }
    case zpf_yd: {
        ZGeneralPixelMap out(w, h, zpf_y8);
        samples_to_8<zpf_yd_sample_t>(map, out, w);
        return out;
    }
    case zpf_bgraf: {
        ZGeneralPixelMap out(w, h, zpf_bgra8);
        samples_to_8<float>(map, out, 4 * w);
        return out;
    }
    case zpf_bgrad: {
        ZGeneralPixelMap out(w, h, zpf_bgra8);
        samples_to_8<double>(map, out, 4 * w);
        return out;
    }
    default:
        return ZGeneralPixelMap();
    }
}

const QVector<QRgb>& grey_table()
{
    static const QVector<QRgb> table = [] {
        QVector<QRgb> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = qRgb(i, i, i);
        return t;
    }();
    return table;
}

// Reverses the rows of the map in place (only the pixel bytes of each row).
void reverse_rows(ZGeneralPixelMap& map)
{
    const std::size_t n = std::size_t(map.inq_row_bytes());
    for (int top = 0, bottom = map.inq_height() - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = map.inq_row(top);
        std::swap_ranges(a, a + n, map.inq_row(bottom));
    }
}

// A 32-bit image of w x h of the given format for every pixel to be written
// into: reuse when it alone holds its pixels and has that size (a pan step
// then touches no fresh memory), else a new one.
QImage image_to_fill(QImage&& reuse, int w, int h, QImage::Format format)
{
    if (reuse.width() == w && reuse.height() == h && reuse.depth() == 32 && reuse.isDetached() &&
        reuse.reinterpretAsFormat(format))
        return std::move(reuse);
    return QImage(w, h, format);
}

// One row of a 32-bit map into the image's line: a bgrx8 row as it is, a
// bgra8 row premultiplied (false when some alpha is not 255).
bool copy_row(const unsigned char* row, QRgb* d, int w, bool premultiply)
{
    std::memcpy(d, row, std::size_t(w) * 4);
    if (!premultiply)
        return true;
    bool opaque = true;
    for (int x = 0; x < w; ++x)
        if (qAlpha(d[x]) != 255) {
            opaque = false;
            d[x] = qPremultiply(d[x]);
        }
    return opaque;
}

// The rows of a bgra8 or bgrx8 map reversed in place and, in the same pass,
// written into an image of its own: premultiplied for bgra8 (Qt's conversion
// hands it to its thread pool, and the pixmap then reads it all again for
// alpha), where a map whose every alpha is 255 comes out as an opaque image
// of the same bytes. The pairs of rows are split over the threads by the
// thread policy; a map too small for a team is done on the calling thread.
QImage mirrored_copy(ZGeneralPixelMap& map, QImage&& reuse)
{
    const bool premultiply = map.inq_pixelformat() == zpf_bgra8;
    const int w = map.inq_width(), h = map.inq_height();
    QImage out = image_to_fill(std::move(reuse), w, h,
                               premultiply ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull()) {
        reverse_rows(map);
        return out;
    }
    // The lines through one pointer: scanLine() may detach, which the
    // threads must not do.
    uchar* bits = out.bits();
    const std::ptrdiff_t line = out.bytesPerLine();
    const std::size_t n = std::size_t(map.inq_row_bytes());
    const int pairs = (h + 1) / 2;
    bool opaque = true;
    // About one unit a pixel: a swap and a copy of its four bytes.
    const int team = HLXVisionLib::VParallelTeam(static_cast<long long>(w) * h);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) reduction(&& : opaque)
    for (int top = 0; top < pairs; ++top) {
        const int bottom = h - 1 - top;
        unsigned char* a = map.inq_row(top);
        unsigned char* b = map.inq_row(bottom);
        if (top < bottom)
            std::swap_ranges(a, a + n, b);
        opaque = copy_row(a, reinterpret_cast<QRgb*>(bits + top * line), w, premultiply) && opaque;
        if (top < bottom)
            opaque = copy_row(b, reinterpret_cast<QRgb*>(bits + bottom * line), w, premultiply) && opaque;
    }
    if (premultiply && opaque)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

// The image of an 8-bit map, rows reversed in place first. The wrap over the
// map's rows is turned into an image of its own before it is returned.
QImage image_of_8_bit_map(ZGeneralPixelMap& map, QImage&& reuse)
{
    if (map.inq_pixelformat() == zpf_bgra8 || map.inq_pixelformat() == zpf_bgrx8)
        return mirrored_copy(map, std::move(reuse));
    reverse_rows(map);
    QImage wrap(map.inq_data(), map.inq_width(), map.inq_height(), map.inq_bytes_per_row(), QImage::Format_Indexed8);
    if (wrap.isNull())
        return QImage();
    wrap.setColorTable(grey_table());
    return wrap.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

KYBodyImageCanvas::KYBodyImageCanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setFlag(QQuickItem::ItemAcceptsInputMethod, true);
    setFiltersChildMouseEvents(true);
    setOpaquePainting(true);
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
}

KYBodyImageCanvas::~KYBodyImageCanvas() = default;

void KYBodyImageCanvas::initialise(KYBodyMain* m)
{
    main = m;
}

void KYBodyImageCanvas::set_receive_mouse_events(bool receive)
{
    receive_events = receive;
}

QImage KYBodyImageCanvas::display_image(ZGeneralPixelMap* map)
{
    return display_image(map, QImage());
}

QImage KYBodyImageCanvas::display_image(ZGeneralPixelMap* map, QImage&& reuse)
{
    if (!map)
        return QImage();
    if (!readable(*map)) {
        VWarn("KYBodyImageCanvas::display_image -- a map of %d x %d, format %d and %d bytes a row cannot be shown\n",
              map->inq_width(), map->inq_height(), int(map->inq_pixelformat()), map->inq_bytes_per_row());
        return QImage();
    }
    const zpixelformat_t f = map->inq_pixelformat();
    QImage image;
    if (f == zpf_bgra8 || f == zpf_bgrx8 || f == zpf_y8) {
        image = image_of_8_bit_map(*map, std::move(reuse));
    } else {
        ZGeneralPixelMap copy = eight_bit_copy(*map);
        if (!copy.inq_is_empty())
            image = image_of_8_bit_map(copy, std::move(reuse));
    }
    if (image.isNull())
        VWarn("KYBodyImageCanvas::display_image -- a map of %d x %d, format %d gives no image\n", map->inq_width(),
              map->inq_height(), int(f));
    return image;
}

void KYBodyImageCanvas::set_pixmap(ZGeneralPixelMap* map, double device_pixel_ratio)
{
    if (!map)
        return;
    if (main && !map->inq_is_empty())
        convert_to_monitor(map);
    // A picture of the same size is written into the pixels of the one shown
    // (let go of by the pixmap first, so they are not copied on write); a map
    // that cannot be shown leaves the pixmap as it is.
    QImage reuse;
    if (readable(*map)) {
        reuse = pixmap.toImage();
        pixmap = QPixmap();
    }
    QImage image = display_image(map, std::move(reuse));
    if (image.isNull())
        return;
    pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(std::isfinite(device_pixel_ratio) && device_pixel_ratio > 0.0 ? device_pixel_ratio
                                                                                             : 1.0);
}

void KYBodyImageCanvas::convert_to_monitor(ZGeneralPixelMap* map) const
{
    KYBColorConvertor* convertor = main->inq_color_convertor();
    const KYBodySession* session = main->inq_session();
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    if (!convertor || !data)
        return;
    const KYBodyCanvasViewManager* manager = main->inq_view_manager();
    convertor->convert_to_monitor_space(map, data->inq_original_meta_data(),
                                        manager ? manager->inq_view_bounds() : HLXVisionLib::VRect(),
                                        data->inq_original_image_rect());
}

void KYBodyImageCanvas::update(const QRect& rect)
{
    const KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr;
    if (!mode || !mode->inq_ready_to_draw())
        return;
    if (rect.isNull())
        QQuickPaintedItem::update();
    else
        QQuickPaintedItem::update(rect);
}

bool KYBodyImageCanvas::inq_visible() const
{
    const KYBodyCanvasViewManager* manager = main->inq_view_manager();
    if (!manager)
        return true;
    const HLXVisionLib::VString& visibility = manager->inq_canvas_visibility();
    if (main->inq_left_image_canvas() == this)
        return !(visibility == "RIGHT_CANVAS_ONLY");
    if (main->inq_right_image_canvas() == this)
        return !(visibility == "LEFT_CANVAS_ONLY");
    return true;
}

void KYBodyImageCanvas::paint(QPainter* painter)
{
    if (!main || !inq_visible())
        return;
    const QPainter::CompositionMode mode = painter->compositionMode();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(QPointF(0, 0), pixmap);
    painter->setCompositionMode(mode);
}

void KYBodyImageCanvas::mousePressEvent(QMouseEvent*)
{
    KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr;
    if (!mode || !receive_events || !mode->inq_handle().contains("EDIT"))
        return;
    auto* edit = dynamic_cast<KYBodyModeEditBase*>(mode);
    if (edit && edit->inq_animation_running())
        edit->stop_animation();
}

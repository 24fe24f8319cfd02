/*
 * Paints a picture and fills whatever part of the widget it leaves bare with a plain colour. The
 * paint method settles the transform first, compares the mapped picture with the widget's area,
 * fills the bare bands and draws the picture last, so that its soft edges blend with the band
 * colour.
 */
#include "Source/Canvas/VQImageDraw.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

VQImageDraw::VQImageDraw(const QImage* i, const QColor& c, bool centre) : image(i), color(c), centred(centre) {}

void VQImageDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!image || image->isNull())
        return;
    // The picture is measured in logical units, as QPainter draws it: 200 pixels at a ratio of 2
    // cover 100 units. A ratio not above 0 counts as 1, which keeps the divisions below valid.
    const double r = image->devicePixelRatio() > 0.0 ? image->devicePixelRatio() : 1.0;
    const double w = image->width(), h = image->height();
    const QRectF area(inq_widget_rect(painter));
    QTransform t = view;
    // Centring replaces the view altogether. A picture 600 wide in an 800 wide widget starts at
    // 100; one larger than the widget gets a negative start and is cropped equally on both sides.
    if (centred)
        t = QTransform::fromTranslate((area.width() - w / r) / 2.0, (area.height() - h / r) / 2.0);
    const QRectF p = t.mapRect(QRectF(0, 0, w / r, h / r));
    if (!p.contains(area)) {
        const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QBrush brush(color, Qt::SolidPattern);
        const double a_left = area.left(), a_top = area.top();
        const double a_right = area.left() + area.width(), a_bottom = area.top() + area.height();
        const double p_left = p.left(), p_top = p.top();
        const double p_right = p.left() + p.width(), p_bottom = p.top() + p.height();
        // Each band reaches to the whole pixel under the picture's edge: the
        // picture, drawn over it with soft edges, then leaves no pixel
        // partly bare.
        if (p_top > a_top)
            painter.fillRect(QRectF(a_left, a_top, area.width(), std::ceil(p_top) - a_top), brush);
        if (a_bottom > p_bottom)
            painter.fillRect(QRectF(a_left, std::floor(p_bottom), area.width(), a_bottom - std::floor(p_bottom)),
                             brush);
        // The side bands cover just the rows the picture spans, rounded outward. With p_top at
        // 10.4 the top band ends at 11 and the side bands start at 10, so no row between them
        // stays bare.
        const double top = std::max(a_top, std::floor(p_top)), bottom = std::min(a_bottom, std::ceil(p_bottom));
        // A picture wholly above or below the widget gives bottom <= top; the top or bottom band
        // has then covered everything.
        if (bottom > top) {
            if (p_left > a_left)
                painter.fillRect(QRectF(a_left, top, std::ceil(p_left) - a_left, bottom - top), brush);
            if (a_right > p_right)
                painter.fillRect(QRectF(std::floor(p_right), top, a_right - std::floor(p_right), bottom - top), brush);
        }
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
    }
    set_painter_transform(painter, t);
    painter.drawImage(QPointF(0, 0), *image);
    restore_painter_transform(painter);
}

/*
 * Rounds and maps a canvas point, shifts it by a scaled pixel offset and paints a box of the
 * label's own size there. The transform acts on the point alone, so zooming moves the hint but
 * does not resize it. The early return comes before the painter is touched, and everything after
 * it lies between one save and one restore.
 */
#include "Source/Canvas/KYBodyCanvasHint.h"

#include "Source/Canvas/VQLabelHTMLDraw.h"

#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

HLXVisionLib::VRect KYBodyCanvasHint::draw(QPainter& painter, const QTransform& transform,
                                           const HLXVisionLib::VString& html, const VPoint2D& position,
                                           const QColor& background, double dx, double dy, double s)
{
    std::unique_ptr<QTextDocument> doc(VQLabelHTMLDraw::create_label(html, Qt::AlignHCenter));
    if (!doc || !std::isfinite(position.x) || !std::isfinite(position.y))
        return VRect();
    const QPoint anchor =
        transform.map(QPoint(static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y))));
    // Scaled first, then rounded once: dx 5 at s 1.5 shifts by 8 pixels.
    const QPoint corner = anchor + QPoint(static_cast<int>(std::lround(dx * s)), static_cast<int>(std::lround(dy * s)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QSizeF size = doc->size();
    const QRect box(corner.x(), corner.y(), static_cast<int>(size.width()), static_cast<int>(size.height()));
    painter.fillRect(box, background);
    if (background.alpha() > 20) {
        // The document paints from its own origin, so the painter is moved to the box's corner.
        painter.translate(corner);
        doc->drawContents(&painter);
    }
    painter.restore();
    return VRect(VPoint2D(box.x(), box.y()), VPoint2D(box.x() + box.width(), box.y() + box.height()));
}

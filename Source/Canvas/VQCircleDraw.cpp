/*
 * Draws the circle as an ellipse inside a widget square that paint works out first, either from
 * the mapped centre and a fixed pixel radius or by mapping the whole canvas square. The bounds and
 * the hit distance are computed from centre and radius without the view.
 */
#include "Source/Canvas/VQCircleDraw.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void VQCircleDraw::set(HLXVisionLib::VCircle circle)
{
    radius = circle.radius;
    center = circle.center.to_qpointf();
}

QRect VQCircleDraw::inq_bounds() const
{
    // A centre x of 10 and a radius of 2.5 give left 6 and right 14, both included in the QRect.
    const int left = static_cast<int>(std::floor(center.x() - radius)) - 1;
    const int top = static_cast<int>(std::floor(center.y() - radius)) - 1;
    const int right = static_cast<int>(std::ceil(center.x() + radius)) + 1;
    const int bottom = static_cast<int>(std::ceil(center.y() + radius)) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void VQCircleDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!m_visible || !(radius > 0.0))
        return;
    const bool clipped = clip_rect.width() != 0.0 || clip_rect.height() != 0.0;
    if (clipped)
        painter.setClipRect(clip_rect, Qt::ReplaceClip);
    QRectF square;
    if (screen_radius) {
        const QPointF c = view.map(center);
        square = QRectF(c.x() - radius, c.y() - radius, 2.0 * radius, 2.0 * radius);
    } else {
        // Mapping the square lets a view with unequal x and y zoom stretch the circle into an
        // ellipse.
        square = view.mapRect(QRectF(center.x() - radius, center.y() - radius, 2.0 * radius, 2.0 * radius));
    }
    if (outline) {
        // Drawn first, so a line of 2 at 100 dpi covers the middle of a black 4 and leaves one
        // pixel on each side.
        painter.setPen(QPen(QBrush(QColor(0, 0, 0, 255)), scaled_width(2.0 * line_width)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(square);
    }
    painter.setPen(QPen(QBrush(color), scaled_width(line_width)));
    if (filled)
        painter.setBrush(QBrush(color, Qt::SolidPattern));
    else
        painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square);
    painter.setClipping(false);
}

double VQCircleDraw::inq_distance(const QPointF& point)
{
    const double d = std::hypot(point.x() - center.x(), point.y() - center.y());
    return std::max(0.0, d - radius);
}

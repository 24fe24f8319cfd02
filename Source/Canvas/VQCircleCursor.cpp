#include "Source/Canvas/VQCircleCursor.h"

#include <QPainter>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

VQCircleCursor::VQCircleCursor(const HLXVisionLib::VRgb& c, double r) : radius(r), color(c) {}

VRect VQCircleCursor::inq_canvas_rect() const
{
    return VRect(position, 2.0 * radius, 2.0 * radius, 0.0);
}

QRect VQCircleCursor::inq_bounds() const
{
    const int left = static_cast<int>(std::floor(position.x - radius)) - 1;
    const int top = static_cast<int>(std::floor(position.y - radius)) - 1;
    const int right = static_cast<int>(std::ceil(position.x + radius)) + 1;
    const int bottom = static_cast<int>(std::ceil(position.y + radius)) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void VQCircleCursor::paint(QPainter& painter, const QTransform& view)
{
    if (!position.inq_is_set())
        return;
    const QPointF c = view.map(position.to_qpointf());
    const QPointF edge = view.map((position + VPoint2D(radius, 0.0)).to_qpointf());
    const double e = std::hypot(edge.x() - c.x(), edge.y() - c.y());
    if (!(e > 0.0) || !std::isfinite(e))
        return;
    QColor ring = color.to_q_color();
    ring.setAlpha(alpha);
    const QPen ring_pen(QBrush(ring), scaled_width(line_width));
    const QPen white_pen(QBrush(QColor(255, 255, 255, alpha)), 1);
    painter.setBrush(Qt::NoBrush);
    auto rings = [&](double g) {
        const QRectF q(c.x() - g, c.y() - g, 2.0 * g, 2.0 * g);
        painter.setPen(ring_pen);
        painter.drawEllipse(q);
        painter.setPen(white_pen);
        painter.drawEllipse(q.adjusted(1, 1, -1, -1));
    };
    rings(e);
    if (show_inner_circle) {
        const double g = e * inner_radius_ratio;
        if (g > 0.0)
            rings(g);
    }
}

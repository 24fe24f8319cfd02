/*
 * Paints the brush rings around the mapped position, taking their size from inq_view_radius so
 * that they follow the zoom while the pen widths do not.
 */
#include "Source/Canvas/VQCircleCursor.h"

#include <QPainter>

#include <cmath>

using HLXVisionLib::VRect;

VQCircleCursor::VQCircleCursor(const HLXVisionLib::VRgb& c, double r) : VQCursorDraw(c, r) {}

VRect VQCircleCursor::inq_canvas_rect() const
{
    return VRect(position, 2.0 * radius, 2.0 * radius, 0.0);
}

void VQCircleCursor::paint(QPainter& painter, const QTransform& view)
{
    QPointF c;
    const double e = inq_view_radius(view, &c);
    // An unset position gives radius 0 and leaves here, before the unfilled centre is used.
    if (!(e > 0.0) || !std::isfinite(e))
        return;
    QColor ring = color.to_q_color();
    ring.setAlpha(alpha);
    // At 96 dpi a line width of 1 truncates to 0, which Qt draws one pixel wide.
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
        // With e = 10 and a ratio of 0.5, the pairs have radii 10 and 9, then 5 and 4.
        const double g = e * inner_radius_ratio;
        if (g > 0.0)
            rings(g);
    }
}

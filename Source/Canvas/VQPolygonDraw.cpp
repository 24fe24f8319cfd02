/*
 * Keeps a contour in canvas units and paints it as a polygon of whole widget pixels, the outline
 * first and the pattern over it. Painting and hit testing both depend on the empty flag, which
 * holds until set_contour is called. Highlighting and dragging only ask for a repaint; neither
 * moves the contour.
 */
#include "Source/Canvas/VQPolygonDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

VQPolygonDraw::VQPolygonDraw(const QColor& c) : color(c) {}

void VQPolygonDraw::set_contour(const VContour& c)
{
    contour = c;
    // Cleared even for a contour without points, which is why paint tests the point count as well.
    empty = false;
}

QRect VQPolygonDraw::inq_bounds() const
{
    return VRect(contour).to_q_rect();
}

QRect VQPolygonDraw::inq_bounds(const QTransform& view) const
{
    std::vector<VPoint2D> mapped;
    mapped.reserve(contour.inq_no_points());
    for (unsigned int i = 0; i < contour.inq_no_points(); ++i)
        mapped.push_back(VPoint2D(view.map(contour.inq_point(i).to_qpointf())));
    return VRect(mapped, true).to_q_rect();
}

void VQPolygonDraw::paint(QPainter& painter, const QTransform& view)
{
    const unsigned int n = contour.inq_no_points();
    if (empty || n < 2)
        return;
    QPolygon polygon(static_cast<int>(n));
    for (unsigned int i = 0; i < n; ++i) {
        const QPointF m = view.map(contour.inq_point(i).to_qpointf());
        // The cast cuts toward zero: 12.9 becomes 12 and -0.9 becomes 0.
        polygon[static_cast<int>(i)] = QPoint(static_cast<int>(m.x()), static_cast<int>(m.y()));
    }
    if (outline)
        painter.setPen(QPen(QBrush(color), 2, Qt::SolidLine));
    else
        painter.setPen(Qt::NoPen);
    // Without a brush, drawPolygon gives only the outline. The fill is a separate step below, so
    // it appears with the outline switched off too.
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    QPainterPath path;
    path.addPolygon(QPolygonF(polygon));
    painter.fillPath(path, QBrush(color, brush_pattern));
}

double VQPolygonDraw::inq_distance(const QPointF& point)
{
    if (empty)
        return -1.0;
    // Clamping turns a negative contour distance into 0, so it cannot be mistaken for the -1 that
    // stands for no contour.
    return std::max(0.0, contour.inq_dist(VPoint2D(point), false));
}

void VQPolygonDraw::update(const QTransform& view)
{
    repaint_rect(inq_bounds(view));
}

void VQPolygonDraw::hit(const QTransform& view)
{
    highlit = true;
    update(view);
}

void VQPolygonDraw::unhit(const QTransform& view)
{
    highlit = false;
    update(view);
}

void VQPolygonDraw::drag(const QTransform& view, const QPointF&, bool)
{
    update(view);
}

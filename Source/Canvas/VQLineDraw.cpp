/*
 * Holds two end points in canvas units and draws the segment between them, mapped through the
 * view. Painting and hit testing both check first that the end points are set.
 */
#include "Source/Canvas/VQLineDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>
#include <QPen>

using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;

VQLineDraw::VQLineDraw(const QColor& c, double width, bool with_outline)
    : color(c), line_width(width), outline(with_outline)
{
}

void VQLineDraw::set_line(VPoint2D p1, VPoint2D p2)
{
    point1 = p1;
    point2 = p2;
}

void VQLineDraw::set_line(const VLineSegment2D& segment)
{
    point1 = segment.point_1;
    point2 = segment.point_2;
}

VLineSegment2D VQLineDraw::to_line_segment() const
{
    return VLineSegment2D(point1, point2);
}

QRect VQLineDraw::inq_bounds(const QTransform&) const
{
    return HLXVisionLib::VRect(point1, point2).to_q_rect();
}

void VQLineDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!point1.inq_is_set() || !point2.inq_is_set())
        return;
    const Qt::PenStyle style = dashed ? Qt::DashLine : Qt::SolidLine;
    // Mapping the points here, not through the painter's transform, keeps the view's zoom out of
    // the pen width.
    const QPointF a = view.map(point1.to_qpointf());
    const QPointF b = view.map(point2.to_qpointf());
    painter.setBrush(Qt::NoBrush);
    // The black line goes first so that the coloured one covers its middle. At a screen scale of
    // 1, a width of 2 gives 4 pixels of black, of which 1 shows on either side.
    if (outline) {
        painter.setPen(QPen(QBrush(QColor(0, 0, 0, 255)), scaled_width(2.0 * line_width), style));
        painter.drawLine(a, b);
    }
    painter.setPen(QPen(QBrush(color), scaled_width(line_width), style));
    painter.drawLine(a, b);
}

double VQLineDraw::inq_distance(const QPointF& point)
{
    if (!point1.inq_is_set() || !point2.inq_is_set())
        return -1.0;
    return VLineSegment2D(point1, point2).inq_dist(VPoint2D(point), false, false);
}

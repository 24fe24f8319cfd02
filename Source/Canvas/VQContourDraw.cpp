/*
 * Maps the stored contour's points through the view and strokes them as one path, first in black
 * and then in colour. Nothing is painted until set_contour has cleared the empty flag. Mapping the
 * points instead of transforming the painter keeps the pen widths in widget pixels. Both update
 * and drag do no more than request a repaint of the mapped bounds.
 */
#include "Source/Canvas/VQContourDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>
#include <QPainterPath>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

VQContourDraw::VQContourDraw(const QColor& c) : color(c) {}

void VQContourDraw::set_contour(const VContour& c)
{
    contour = c;
    empty = false;
}

void VQContourDraw::set_line_width(double width)
{
    line_width = width;
    // With the outline at 4, a width of 3 leaves it at 4 and a width of 4 makes it 6. A narrower
    // line set later does not shrink it again.
    if (width >= outline_width)
        outline_width = width + 2.0;
}

QRect VQContourDraw::inq_bounds() const
{
    return VRect(contour).to_q_rect();
}

QRect VQContourDraw::inq_bounds(const QTransform& view) const
{
    std::vector<VPoint2D> mapped;
    mapped.reserve(contour.inq_no_points());
    for (unsigned int i = 0; i < contour.inq_no_points(); ++i)
        mapped.push_back(VPoint2D(view.map(contour.inq_point(i).to_qpointf())));
    return VRect(mapped, true).to_q_rect();
}

void VQContourDraw::draw_contour(QPainter& painter, const QTransform& view, QColor c, double width) const
{
    const unsigned int n = contour.inq_no_points();
    if (n == 0)
        return;
    // A width of 2.9 becomes 2; one below 1 becomes 0, which Qt still draws one pixel wide.
    painter.setPen(QPen(QBrush(c), static_cast<int>(width)));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(view.map(contour.inq_point(0).to_qpointf()));
    for (unsigned int i = 1; i < n; ++i)
        path.lineTo(view.map(contour.inq_point(i).to_qpointf()));
    if (contour.inq_closed())
        path.lineTo(view.map(contour.inq_point(0).to_qpointf()));
    painter.drawPath(path);
}

void VQContourDraw::paint(QPainter& painter, const QTransform& view)
{
    // A single point paints nothing, not even its vertex mark.
    if (empty || contour.inq_no_points() < 2)
        return;
    if (outline)
        draw_contour(painter, view, QColor(0, 0, 0, 255), outline_width);
    draw_contour(painter, view, color, line_width);
    if (show_points) {
        painter.setPen(QPen(QBrush(QColor(0, 0, 0, 255)), 8));
        for (unsigned int i = 0; i < contour.inq_no_points(); ++i)
            painter.drawPoint(view.map(contour.inq_point(i).to_qpointf()));
    }
}

void VQContourDraw::update(const QTransform& view)
{
    repaint_rect(inq_bounds(view));
}

// The point is ignored: a drag started by the program leaves the contour where it is.
void VQContourDraw::drag(const QTransform& view, const QPointF&, bool)
{
    update(view);
}

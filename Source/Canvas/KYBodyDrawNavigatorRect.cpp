/*
 * Keeps a rectangle in canvas coordinates, draws it as a two-tone frame and lets the pointer move
 * it. Until set_rect has run, paint draws nothing. A drag runs from start_drag through calls of
 * drag to end_drag or abort_drag; start_drag gets no pointer position, so the first drag call
 * fixes the grab offset.
 */
#include "Source/Canvas/KYBodyDrawNavigatorRect.h"

#include "HLXVisionLib/Geometry/VContour.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

QPointF mapped(const QTransform& t, const VPoint2D& p)
{
    return t.map(p.to_qpointf());
}

}  // namespace

void KYBodyDrawNavigatorRect::set_rect(const HLXVisionLib::VRect& r)
{
    rect = r;
    rect_unset = false;
}

QRect KYBodyDrawNavigatorRect::inq_bounds() const
{
    return inq_bounds(QTransform());
}

QRect KYBodyDrawNavigatorRect::inq_bounds(const QTransform& transform) const
{
    // Corners 1 and 4 are opposite, as are 2 and 3. Mapping can swap the ends of a diagonal, so
    // both boxes are normalised before they are united; together they hold all four corners even
    // when turned.
    const QRectF a(mapped(transform, rect.inq_corner1()), mapped(transform, rect.inq_corner4()));
    const QRectF b(mapped(transform, rect.inq_corner2()), mapped(transform, rect.inq_corner3()));
    return (a.normalized() | b.normalized()).toAlignedRect();
}

void KYBodyDrawNavigatorRect::paint(QPainter& painter, const QTransform& transform)
{
    if (rect_unset)
        return;
    const QPointF c1 = mapped(transform, rect.inq_corner1()), c2 = mapped(transform, rect.inq_corner2());
    const QPointF c3 = mapped(transform, rect.inq_corner3()), c4 = mapped(transform, rect.inq_corner4());
    const QLineF edges[4] = {QLineF(c1, c2), QLineF(c1, c3), QLineF(c2, c4), QLineF(c3, c4)};
    painter.save();
    // A dark border on both sides of the coloured frame.
    painter.setPen(QPen(QBrush(QColor(0, 0, 0, 255)), scaled_width(4.0), Qt::SolidLine));
    painter.drawLines(edges, 4);
    // Drawn second, as the wider dark lines would otherwise cover it.
    painter.setPen(QPen(QBrush(color), scaled_width(2.0), Qt::SolidLine));
    painter.drawLines(edges, 4);
    painter.restore();
}

double KYBodyDrawNavigatorRect::inq_distance(const QPointF& point)
{
    if (rect_unset)
        return -1.0;
    // The clamp keeps a negative distance from being taken for the -1 that means no frame.
    return std::max(0.0, rect.inq_contour().inq_dist(VPoint2D(point.x(), point.y()), false));
}

void KYBodyDrawNavigatorRect::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawNavigatorRect::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawNavigatorRect::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawNavigatorRect::start_drag(const QTransform&)
{
    saved_rect = rect;
    dragging = true;
    // The false flag marks the offset as not yet taken; drag tests it.
    grab_offset = VPoint2D(0.0, 0.0, false);
}

void KYBodyDrawNavigatorRect::drag(const QTransform& transform, const QPointF& point, bool)
{
    const VPoint2D centre = rect.center;
    // Grabbed at x 130 with the centre at 100, the offset is 30, so a pointer at 150 later puts
    // the centre at 120. The first step leaves the frame where it is.
    if (!grab_offset.inq_is_set())
        grab_offset = VPoint2D(point.x() - centre.x, point.y() - centre.y, true);
    rect.center = VPoint2D(point.x() - grab_offset.x, point.y() - grab_offset.y);
    update(transform);
}

void KYBodyDrawNavigatorRect::end_drag(const QTransform&)
{
    dragging = false;
}

void KYBodyDrawNavigatorRect::abort_drag(const QTransform& transform)
{
    update(transform);
    rect = saved_rect;
    dragging = false;
    highlit = false;
    update(transform);
}

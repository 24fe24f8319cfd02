/*
 * Outlines a contour and measures how far a point lies from it. Bounds and painting map the same
 * contour points through the transform, and update, hit, unhit and drag do nothing but repaint
 * those bounds.
 */
#include "Source/Canvas/KYBodyDrawCurveRegion.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>

QRect KYBodyDrawCurveRegion::inq_bounds(const QTransform& transform) const
{
    if (contour.inq_no_points() < 2)
        return QRect();
    // Starting from the opposite extremes lets the first mapped point set all four sides.
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (unsigned int i = 0; i < contour.inq_no_points(); ++i) {
        const QPointF p = transform.map(contour.inq_point(i).to_qpointf());
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    // Rounds outwards: x from 10.2 to 20.7 becomes 10 to 21, so no mapped point is cut off.
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect();
}

QRect KYBodyDrawCurveRegion::inq_bounds() const
{
    return inq_bounds(QTransform());
}

void KYBodyDrawCurveRegion::paint(QPainter& painter, const QTransform& transform)
{
    if (!m_visible || contour.inq_no_points() < 2)
        return;
    QPolygon polygon;
    for (unsigned int i = 0; i < contour.inq_no_points(); ++i) {
        const QPointF p = transform.map(contour.inq_point(i).to_qpointf());
        polygon << QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    painter.setPen(QPen(QBrush(color), static_cast<int>(inq_screen_scale() * line_width), Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // drawPolygon joins the last point to the first, so an open contour is painted closed as well.
    painter.drawPolygon(polygon, Qt::OddEvenFill);
}

double KYBodyDrawCurveRegion::inq_distance(const QPointF& point)
{
    // The largest double keeps an empty contour from ever being the nearest drawable.
    if (contour.inq_no_points() == 0)
        return std::numeric_limits<double>::max();
    // Negative distances are raised to 0, so the result can be compared with that of other
    // drawables.
    return std::max(0.0, contour.inq_dist(HLXVisionLib::VPoint2D(point.x(), point.y()), false));
}

void KYBodyDrawCurveRegion::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawCurveRegion::hit(const QTransform& transform)
{
    update(transform);
}

void KYBodyDrawCurveRegion::unhit(const QTransform& transform)
{
    update(transform);
}

void KYBodyDrawCurveRegion::drag(const QTransform& transform, const QPointF&, bool)
{
    update(transform);
}

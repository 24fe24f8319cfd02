/*
 * Paints a round grip, answers hit tests on it and keeps its drag state. Painting, bounds and hit
 * test all scale radius by inq_screen_scale(), so a change to one must be made in the others. A
 * drag runs from start_drag, which saves the position, to end_drag, which drops the saved one, or
 * to abort_drag, which goes back to it.
 */
#include "Source/Canvas/KYBodyDrawCurveHandle.h"

#include "Source/Canvas/KYBodyDrawSkeleton.h"

#include <QPainter>

#include <cmath>

QRect KYBodyDrawCurveHandle::inq_bounds() const
{
    // With scale 1 and radius 12, a grip at (100, 50) gets side 25 and, after truncation, a
    // rectangle starting at (87, 37).
    const double side = 1.0 + 2.0 * inq_screen_scale() * radius;
    return QRect(static_cast<int>(position.x - side / 2.0), static_cast<int>(position.y - side / 2.0),
                 static_cast<int>(side), static_cast<int>(side));
}

QRect KYBodyDrawCurveHandle::inq_bounds(const QTransform& transform) const
{
    return KYBodyDrawSkeleton::inq_mapped_bounds(inq_bounds(), transform);
}

void KYBodyDrawCurveHandle::paint(QPainter& painter, const QTransform& transform)
{
    const double s = inq_screen_scale();
    painter.setPen(QPen(QBrush(QColor(255, 255, 255, 255)), static_cast<int>(s * 6.0)));
    painter.setBrush(QBrush(QColor(255, 255, 255, highlit ? 255 : 0), Qt::SolidPattern));
    const QPointF c = transform.map(position.to_qpointf());
    const double r = s * radius;
    painter.drawEllipse(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r));
}

double KYBodyDrawCurveHandle::inq_distance(const QPointF& point)
{
    const double d = std::hypot(point.x() - position.x, point.y() - position.y);
    // The comparison is strict: with scale 1 and radius 12, d = 5 gives 0.0005, while d = 12
    // already gives 10000.
    return inq_screen_scale() * radius > d ? d / 10000.0 : 10000.0;
}

void KYBodyDrawCurveHandle::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawCurveHandle::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawCurveHandle::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawCurveHandle::start_drag(const QTransform&)
{
    saved_position = position;
    dragging = true;
}

void KYBodyDrawCurveHandle::drag(const QTransform& transform, const QPointF&, bool)
{
    dragging = true;
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawCurveHandle::end_drag(const QTransform&)
{
    saved_position = HLXVisionLib::VPoint2D(0.0, 0.0, false);
    dragging = false;
}

void KYBodyDrawCurveHandle::abort_drag(const QTransform& transform)
{
    // Restore before clearing, since the next line overwrites saved_position with an invalid (0,
    // 0); start_drag must have filled it first.
    position = saved_position;
    saved_position = HLXVisionLib::VPoint2D(0.0, 0.0, false);
    dragging = false;
    highlit = false;
    repaint_rect(inq_bounds(transform));
}

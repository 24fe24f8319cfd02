/*
 * Draws one circle that the user can drag, keeping its centre in canvas units and mapping it to
 * the screen on each paint. Painting also stores the label's screen box, which inq_bounds adds to
 * the circle's, so the label's area is known only after a first paint. The methods that change the
 * look or the position ask for a repaint through update, which does nothing while the point is
 * invisible. start_drag must come before drag, because the point moves only while dragging is set.
 */
#include "Source/Canvas/KYBodyDrawMovablePoint.h"

#include "Source/Canvas/KYBodyCanvasHint.h"

#include <QPainter>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

constexpr int pen_width = 4;

int truncated_radius(double r)
{
    // Written as a negated test so that NaN also gives 0, like zero and negative radii.
    if (!(r > 0.0))
        return 0;
    // Converting a double beyond the range of int is undefined, hence the cap. A radius of 7.9
    // becomes 7.
    return r >= 1e9 ? 1000000000 : static_cast<int>(r);
}

}  // namespace

KYBodyDrawMovablePoint::KYBodyDrawMovablePoint(const QColor& c, double r) : color(c), radius(truncated_radius(r)) {}

VRect KYBodyDrawMovablePoint::draw_label(VString text, VPoint2D at, QPainter& painter, const QTransform& transform,
                                         const QColor& background, double dx, double dy)
{
    return KYBodyCanvasHint::draw(painter, transform, text, at, background, dx, dy, inq_screen_scale());
}

QRect KYBodyDrawMovablePoint::inq_bounds(const QTransform& transform) const
{
    const QPointF c = transform.map(position);
    // The pen straddles the outline, so its full width leaves spare room. Radius 10 at zoom 2
    // gives 10 * 2 + 4 = 24.
    const double r = radius * std::fabs(transform.m11()) + pen_width;
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(r))
        return QRect();
    QRect box = QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (show_label && !label.inq_is_empty() && !last_label_box.isEmpty())
        box |= last_label_box.adjusted(-1, -1, 1, 1);
    return box;
}

void KYBodyDrawMovablePoint::paint(QPainter& painter, const QTransform& transform)
{
    if (!m_visible)
        return;
    painter.save();
    painter.setPen(QPen(color, pen_width, Qt::SolidLine));
    // A fully transparent brush leaves just the outline, which makes the ring.
    painter.setBrush(highlit ? QBrush(QColor(0, 0, 0, 0)) : QBrush(color, Qt::SolidPattern));
    const QPointF c = transform.map(position);
    const double r = radius * transform.m11();
    painter.drawEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    painter.restore();
    if (show_label && !label.inq_is_empty()) {
        const VRect box = draw_label(label, VPoint2D(position), painter, transform, QColor(30, 30, 30, 255), 0, 0);
        last_label_box = QRect(static_cast<int>(box.inq_min_x()), static_cast<int>(box.inq_min_y()),
                               static_cast<int>(box.width), static_cast<int>(box.height));
    }
}

double KYBodyDrawMovablePoint::inq_distance(const QPointF& point)
{
    if (!m_visible)
        return -1.0;
    const double d = std::hypot(point.x() - position.x(), point.y() - position.y());
    // With radius 10, a point 9 units from the centre gives 0 and one 12 units away gives 12.
    return d < radius ? 0.0 : d;
}

void KYBodyDrawMovablePoint::update(const QTransform& transform)
{
    if (m_visible)
        repaint_rect(inq_bounds(transform));
}

void KYBodyDrawMovablePoint::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawMovablePoint::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawMovablePoint::start_drag(const QTransform&)
{
    saved_position = position;
    dragging = true;
}

void KYBodyDrawMovablePoint::drag(const QTransform& transform, const QPointF& point, bool)
{
    // Asks for a repaint at the old place before the move, and below at the new one.
    update(transform);
    if (dragging)
        position = point;
    update(transform);
}

void KYBodyDrawMovablePoint::end_drag(const QTransform&)
{
    dragging = false;
}

void KYBodyDrawMovablePoint::abort_drag(const QTransform& transform)
{
    update(transform);
    // Without a drag under way saved_position may be out of date, so the position is then left
    // alone.
    if (dragging)
        position = saved_position;
    dragging = false;
    update(transform);
}

/*
 * Paints an SVG file into a canvas rectangle that can be turned about its centre. Each paint first
 * asks inq_drawable, then sets a transform that puts the local origin at the rectangle's centre
 * and renders into a box around that origin. A drag changes only the angle of draw_rect, and the
 * copy made by start_drag lets abort_drag go back.
 */
#include "Source/Canvas/VQSVGDraw.h"

#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>

#include <cmath>

using HLXVisionLib::VPoint2D;

VQSVGDraw::VQSVGDraw(const QString& file_name) : renderer(new QSvgRenderer(file_name)) {}

VQSVGDraw::~VQSVGDraw()
{
    delete renderer;
}

bool VQSVGDraw::inq_drawable() const
{
    if (!renderer || !renderer->isValid())
        return false;
    // Drawings of the interface are at most a few thousand units across; a
    // view box beyond a million is taken for a broken file.
    const double largest = 1e6;
    const QRectF box = renderer->viewBoxF();
    // Width and height need no finiteness test of their own, since a comparison with NaN is false
    // and infinity exceeds the limit.
    return std::isfinite(box.x()) && std::isfinite(box.y()) && std::fabs(box.x()) <= largest &&
           std::fabs(box.y()) <= largest && box.width() > 0.0 && box.height() > 0.0 && box.width() <= largest &&
           box.height() <= largest;
}

QTransform VQSVGDraw::inq_transform_to_render_location(const QTransform& view) const
{
    const double sx = view.m11(), sy = view.m22();
    const double a = draw_rect.angle;
    const double cx = draw_rect.center.x, cy = draw_rect.center.y;
    // With scale 2, translation (10, 0) and centre (50, 30), the local origin lands at (110, 60).
    // The local point (5, 0) lands at (120, 60) for angle 0 and at (110, 70) for a quarter turn.
    return QTransform(sx * std::cos(a), sy * std::sin(a), -sx * std::sin(a), sy * std::cos(a), sx * cx + view.dx(),
                      sy * cy + view.dy());
}

QRect VQSVGDraw::inq_bounds(const QTransform& view) const
{
    QPolygonF corners;
    for (const VPoint2D& c : draw_rect.inq_corners())
        corners << view.map(c.to_qpointf());
    return corners.boundingRect().toRect();
}

void VQSVGDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!inq_drawable())
        return;
    const double w = draw_rect.width, h = draw_rect.height;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    set_painter_transform(painter, inq_transform_to_render_location(view));
    renderer->render(&painter, QRectF(-w / 2.0, -h / 2.0, w, h));
    restore_painter_transform(painter);
}

double VQSVGDraw::inq_distance(const QPointF& point)
{
    const double d = VPoint2D(point).inq_dist_to_rect(draw_rect);
    // A point 3 units away gives 9 and one half a unit away gives 0.25.
    return d * d;
}

void VQSVGDraw::update(const QTransform& view)
{
    repaint_rect(inq_bounds(view));
}

void VQSVGDraw::hit(const QTransform& view)
{
    highlit = true;
    update(view);
}

void VQSVGDraw::unhit(const QTransform& view)
{
    highlit = false;
    update(view);
}

void VQSVGDraw::start_drag(const QTransform&)
{
    // The whole rectangle is saved, so aborting also undoes a change of centre or size made during
    // the drag.
    saved_draw_rect = draw_rect;
}

void VQSVGDraw::drag(const QTransform& view, const QPointF& point, bool)
{
    update(view);
    // The angle is the direction from the centre to the pointer: 0 for a pointer directly toward
    // larger x, pi/2 for one directly toward larger y. The angle held before the drag plays no
    // part.
    if (rotatable)
        draw_rect.angle = std::atan2(point.y() - draw_rect.center.y, point.x() - draw_rect.center.x);
    update(view);
}

void VQSVGDraw::abort_drag(const QTransform& view)
{
    // Repaints the turned rectangle before it is put back; the last update covers the restored
    // one.
    update(view);
    if (rotatable)
        draw_rect = saved_draw_rect;
    highlit = false;
    update(view);
}

/*
 * Paints a front and a back outline, either with the covered part of the back one cut away or with
 * both laid over each other, as style decides. set_contours stores the outlines and derives the
 * bounds, which then serve repaint requests and distances, so hits are judged by the box and not
 * by the outlines themselves. Painting maps the outlines to screen polygons each time, so the
 * stored ones never depend on the zoom. The emphasis that hit switches on changes only the overlay
 * style.
 */
#include "Source/Canvas/KYBodyDrawOcclusionPolygon.h"

#include "HLXVisionLib/Geometry/VContourVec.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Each point mapped and truncated towards zero.
QPolygon to_screen_polygon(const VContour& c, const QTransform& transform)
{
    QPolygon polygon;
    polygon.reserve(static_cast<int>(c.inq_no_points()));
    for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
        const QPointF p = transform.map(c.inq_point(i).to_qpointf());
        polygon << QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    return polygon;
}

QColor with_alpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Outline and fill are separate passes, so the translucent fill also tints the inner half of the
// pen line. With the odd-even rule, an area that a self-crossing outline encloses twice stays
// unfilled.
void draw_filled(QPainter& painter, const QPolygon& polygon, const QPen& pen, const QColor& fill)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    painter.drawPolygon(polygon, Qt::OddEvenFill);
}

// Points that are not finite would reach Boost and the painter as garbage.
// A box from points carries a width of 1e-10 for points on one line.
bool zero_area(const VRect& r)
{
    // The limit lies above 1e-10, so the box of points on one line counts as having no area.
    return r.width < 1e-9 || r.height < 1e-9;
}

bool finite_points(const VContour& c)
{
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (!std::isfinite(c.inq_point(i).x) || !std::isfinite(c.inq_point(i).y))
            return false;
    return true;
}

}  // namespace

void KYBodyDrawOcclusionPolygon::set_contours(const VContour& front, const VContour& back)
{
    front_contour = front;
    back_contour = back;
    const VRect a(front_contour), b(back_contour);
    // A box without area is left out of the union, so an empty or flat outline cannot stretch the
    // bounds. If both are flat, the back one's box is taken.
    if (zero_area(a))
        bounds = b;
    else if (zero_area(b))
        bounds = a;
    else
        bounds = a.inq_union_aligned(b);
    empty = false;
}

void KYBodyDrawOcclusionPolygon::set_colors(const QColor& front, const QColor& back)
{
    front_color = front;
    back_color = back;
}

QRect KYBodyDrawOcclusionPolygon::inq_bounds() const
{
    return bounds.to_q_rect();
}

QRect KYBodyDrawOcclusionPolygon::inq_bounds(const QTransform& transform) const
{
    const QRectF box = bounds.to_q_rectf();
    // All four corners are mapped because under a rotation any of them can become the outermost
    // one.
    const QPointF corners[4] = {transform.map(box.topLeft()), transform.map(box.topRight()),
                                transform.map(box.bottomLeft()), transform.map(box.bottomRight())};
    double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
    for (const QPointF& p : corners) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect();
}

void KYBodyDrawOcclusionPolygon::paint(QPainter& painter, const QTransform& transform)
{
    // A front outline of fewer than two points suppresses the back one as well.
    if (empty || front_contour.inq_no_points() < 2)
        return;
    if (!finite_points(front_contour) || !finite_points(back_contour))
        return;
    painter.save();
    // Any other style value paints nothing.
    if (style == 1)
        paint_cut_out(painter, transform);
    else if (style == 0)
        paint_overlay(painter, transform);
    painter.restore();
}

void KYBodyDrawOcclusionPolygon::paint_cut_out(QPainter& painter, const QTransform& transform)
{
    VContourVec uncovered;
    try {
        uncovered = back_contour.inq_difference(front_contour);
    } catch (const std::exception& e) {
        // Self-crossing outlines can make the overlay give up; the part in
        // front is still drawn.
        qWarning("Overlap outline difference failed: %s", e.what());
        // With no pieces the back part is skipped below and the front is painted alone.
        uncovered = VContourVec();
    }
    const QPolygon front = to_screen_polygon(front_contour, transform);
    if (uncovered.inq_size() > 0) {
        // The difference keeps outer outlines only: a front part lying wholly
        // inside the back part would leave the back colour under it. The
        // back part is therefore also kept off the front's area.
        std::vector<QPolygon> pieces;
        QRect extent = front.boundingRect();
        for (unsigned int i = 0; i < uncovered.inq_size(); ++i) {
            pieces.push_back(to_screen_polygon(uncovered[i], transform));
            extent |= pieces.back().boundingRect();
        }
        // The clip is built from this box, so it grows by the pen width to keep the outer half of
        // the lines. A box from 0 to 100 reaches from -5 to 105 with a pen of 5.
        extent.adjust(-pen_width, -pen_width, pen_width, pen_width);
        painter.save();
        // Intersecting keeps a clip the painter already has in force.
        painter.setClipRegion(QRegion(extent).subtracted(QRegion(front, Qt::OddEvenFill)), Qt::IntersectClip);
        const QPen back_pen(QBrush(back_color), pen_width, Qt::SolidLine);
        for (const QPolygon& piece : pieces)
            draw_filled(painter, piece, back_pen, with_alpha(back_color, 80));
        // Drops the clip before the front is drawn; it excludes the front's own area, so the fill
        // would vanish.
        painter.restore();
    }
    const QPen front_pen(QBrush(front_color), pen_width, Qt::SolidLine);
    draw_filled(painter, front, front_pen, with_alpha(front_color, 80));
}

void KYBodyDrawOcclusionPolygon::paint_overlay(QPainter& painter, const QTransform& transform)
{
    // Emphasis doubles the pen from 5 to 10 and raises both alphas. The back goes first so that
    // the front lies over it.
    const int w = emphasised ? 2 * pen_width : pen_width;
    draw_filled(painter, to_screen_polygon(back_contour, transform), QPen(QBrush(back_color), w, Qt::DotLine),
                with_alpha(back_color, emphasised ? 100 : 50));
    draw_filled(painter, to_screen_polygon(front_contour, transform), QPen(QBrush(front_color), w, Qt::SolidLine),
                with_alpha(front_color, emphasised ? 200 : 130));
}

double KYBodyDrawOcclusionPolygon::inq_distance(const QPointF& point)
{
    if (empty)
        return -1.0;
    const QRectF box = bounds.to_q_rectf();
    // At most one of the two differences is positive. For a box from 10 to 50, x 60 gives 10 and x
    // 30 gives 0.
    const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
    const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
    return std::hypot(dx, dy);
}

void KYBodyDrawOcclusionPolygon::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawOcclusionPolygon::hit(const QTransform& transform)
{
    emphasised = true;
    update(transform);
}

void KYBodyDrawOcclusionPolygon::unhit(const QTransform& transform)
{
    emphasised = false;
    update(transform);
}

void KYBodyDrawOcclusionPolygon::drag(const QTransform& transform, const QPointF&, bool)
{
    // The outlines do not follow the pointer; a drag only asks for a repaint.
    update(transform);
}

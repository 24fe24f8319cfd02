#include "Source/Canvas/KYBodyDrawFace.h"

#include "Source/Canvas/VQLabelHTMLDraw.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// The angle step of the painted ellipse and the end of its loop.
constexpr double ellipse_step = 0.0628262;
constexpr double ellipse_end = 6.28262;
// Handle radius before the screen scale, and the smallest box side.
constexpr double handle_radius = 12.0;
constexpr double min_side = 40.0;

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

KYBodyDrawFace::KYBodyDrawFace(const QColor& c, bool e) : color(c), editable(e) {}

KYBodyDrawFace::KYBodyDrawFace() : active_handle(-1) {}

VPoint2D KYBodyDrawFace::inq_top_handle(const VRect& r)
{
    return (r.inq_corner1() + r.inq_corner3()) * 0.5;
}

VPoint2D KYBodyDrawFace::inq_bottom_handle(const VRect& r)
{
    return (r.inq_corner2() + r.inq_corner4()) * 0.5;
}

QRect KYBodyDrawFace::inq_bounds() const
{
    const VRect box = rect.inq_external_aligned_rect();
    const int left = static_cast<int>(std::floor(box.inq_min_x()));
    const int top = static_cast<int>(std::floor(box.inq_min_y()));
    const int right = static_cast<int>(std::ceil(box.inq_max_x()));
    const int bottom = static_cast<int>(std::ceil(box.inq_max_y()));
    return QRect(left, top, right - left, bottom - top);
}

QRect KYBodyDrawFace::inq_bounds(const QTransform& transform) const
{
    const QPointF c1 = transform.map(rect.inq_corner1().to_qpointf());
    const QPointF c2 = transform.map(rect.inq_corner2().to_qpointf());
    const QPointF c3 = transform.map(rect.inq_corner3().to_qpointf());
    const QPointF c4 = transform.map(rect.inq_corner4().to_qpointf());
    const QRectF span14 = QRectF(c1, c4).normalized();
    const QRectF span23 = QRectF(c2, c3).normalized();
    return span14.united(span23).toAlignedRect();
}

std::vector<std::pair<double, double>> KYBodyDrawFace::inq_ellipse_points(VRect r, double step) const
{
    std::vector<std::pair<double, double>> points;
    if (!(step > 0.0))
        return points;
    const double ca = std::cos(r.angle), sa = std::sin(r.angle);
    for (double t = 0.0; t < ellipse_end; t += step) {
        const double u = std::cos(t) * r.width / 2.0;
        const double v = std::sin(t) * r.height / 2.0;
        points.emplace_back(r.center.x + u * ca - v * sa, r.center.y + u * sa + v * ca);
    }
    if (!points.empty())
        points.push_back(points.front());
    return points;
}

void KYBodyDrawFace::paint(QPainter& painter, const QTransform& transform)
{
    if (rect.width * rect.height == 0.0)
        return;
    if (show_on_hover && !highlit)
        return;
    VRect shape = rect;
    shape.width = 3.0 * 0.25 * rect.width;
    const auto points = inq_ellipse_points(shape, ellipse_step);

    QColor outline = color;
    outline.setAlpha(static_cast<int>(opacity * 255.0));
    const QPen pen(QBrush(outline), scaled_width(line_width));
    painter.setPen(pen);
    painter.setBrush(QBrush(QColor(255, 255, 255, 0), Qt::SolidPattern));
    QPainterPath path;
    bool first = true;
    for (const auto& p : points) {
        const QPointF q = transform.map(QPointF(p.first, p.second));
        if (first)
            path.moveTo(q);
        path.lineTo(q);
        first = false;
    }
    painter.drawPath(path);

    if (editable) {
        const double r = inq_screen_scale() * handle_radius;
        for (int k = 0; k < 2; ++k) {
            const VPoint2D h = k == 0 ? inq_top_handle(rect) : inq_bottom_handle(rect);
            const QPointF c = transform.map(h.to_qpointf());
            QColor fill = color;
            fill.setAlpha(highlit && active_handle == k ? 0 : 255);
            painter.setPen(pen);
            painter.setBrush(QBrush(fill, Qt::SolidPattern));
            painter.drawEllipse(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r));
        }
    }
    if (show_on_hover && highlit)
        draw_label(painter, transform);
}

void KYBodyDrawFace::draw_label(QPainter& painter, const QTransform& transform) const
{
    std::unique_ptr<QTextDocument> doc(VQLabelHTMLDraw::create_label(label, Qt::AlignCenter));
    if (!doc)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QPointF anchor = transform.map(rect.center.to_qpointf());
    const double w = doc->textWidth();
    const double h = doc->size().height();
    const QPointF corner(anchor.x() - w / 2.0, anchor.y() - h / 2.0);
    painter.fillRect(QRect(static_cast<int>(corner.x()), static_cast<int>(corner.y()), static_cast<int>(w),
                           static_cast<int>(h)),
                     QBrush(color, Qt::SolidPattern));
    painter.save();
    painter.translate(corner);
    doc->drawContents(&painter);
    painter.restore();
}

double KYBodyDrawFace::inq_distance(const QPointF& point)
{
    const VPoint2D p(point);
    if (show_on_hover)
        return rect.inq_dist(p);
    if (!editable)
        return -1.0;
    const double r = handle_radius * inq_screen_scale();
    const double d0 = std::max(0.0, distance(p, inq_top_handle(rect)) - r);
    const double d1 = std::max(0.0, distance(p, inq_bottom_handle(rect)) - r);
    active_handle = d1 > d0 ? 0 : 1;
    return std::min(d0, d1);
}

void KYBodyDrawFace::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawFace::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawFace::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawFace::start_drag(const QTransform&)
{
    if (!editable)
        return;
    saved_rect = rect;
    dragging = true;
}

void KYBodyDrawFace::drag(const QTransform& transform, const QPointF& point, bool)
{
    if (!dragging)
        return;
    VPoint2D h0 = inq_top_handle(rect);
    VPoint2D h1 = inq_bottom_handle(rect);
    if (active_handle == 0)
        h0 = VPoint2D(point);
    else if (active_handle == 1)
        h1 = VPoint2D(point);
    const VPoint2D centre = (h0 + h1) * 0.5;
    const double side = distance(h0, h1);
    const double dx = (h1.x - h0.x) / 2.0, dy = (h1.y - h0.y) / 2.0;
    rect = VRect(centre, side, side, std::atan2(-dx, dy));
    if (rect.height < min_side)
        rect.height = min_side;
    if (rect.width < min_side)
        rect.width = min_side;
    update(transform);
}

void KYBodyDrawFace::end_drag(const QTransform&)
{
    dragging = false;
}

void KYBodyDrawFace::abort_drag(const QTransform& transform)
{
    update(transform);
    rect = saved_rect;
    dragging = false;
    highlit = false;
    update(transform);
}

void KYBodyDrawFace::mouse_move(const VPoint2D& point)
{
    if (show_on_hover)
        highlit = inq_distance(point.to_qpointf()) == 0.0;
}

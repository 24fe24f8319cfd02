#include "Source/Canvas/KYBodyDrawFaceFeatures.h"

#include "Source/Application/KYBodyHTML.h"
#include "Source/Canvas/KYBodyCanvasHint.h"

#include "HLXVisionLib/Curves/VBezierCurve2D.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using HLXVisionLib::VBezier2D;
using HLXVisionLib::VBezierCurve2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The curve's segments appended to the path as cubics from a new subpath at
// the first segment's start; segments that are not finite are left out.
void add_segments(QPainterPath& path, const QTransform& transform, const VBezierCurve2D& curve)
{
    bool started = false;
    for (const VBezier2D& s : curve.inq_segments()) {
        if (!finite_point(s.p0) || !finite_point(s.p1) || !finite_point(s.p2) || !finite_point(s.p3)) {
            started = false;
            continue;
        }
        if (!started)
            path.moveTo(transform.map(s.p0.to_qpointf()));
        started = true;
        path.cubicTo(transform.map(s.p1.to_qpointf()), transform.map(s.p2.to_qpointf()),
                     transform.map(s.p3.to_qpointf()));
    }
}

}  // namespace

KYBodyDrawFaceFeatures::KYBodyDrawFaceFeatures()
{
    struct Entry
    {
        int number;
        const char* label;
        bool outline;
    };
    // The named points; the others (4 to 7, 18, 19) only shape the curves.
    const Entry named[] = {
        {0, QT_TR_NOOP("outer corner of right eye"), false},
        {1, QT_TR_NOOP("outer corner of left eye"), false},
        {2, QT_TR_NOOP("inner corner of right eye"), false},
        {3, QT_TR_NOOP("inner corner of left eye"), false},
        {8, QT_TR_NOOP("nose tip"), false},
        {9, QT_TR_NOOP("right corner of mouth"), false},
        {10, QT_TR_NOOP("left corner of mouth"), false},
        {11, QT_TR_NOOP("top of upper lip"), false},
        {12, QT_TR_NOOP("bottom of lower lip"), false},
        {13, QT_TR_NOOP("chin"), true},
        {14, QT_TR_NOOP("left ear"), true},
        {15, QT_TR_NOOP("right ear"), true},
        {16, QT_TR_NOOP("right cheek"), true},
        {17, QT_TR_NOOP("left cheek"), true},
        {20, QT_TR_NOOP("forehead"), true},
    };
    for (int n = 0; n <= 20; ++n)
        points[n] = FaceFeaturePoint(false, VString(), n == 18 || n == 19);
    for (const Entry& e : named)
        points[e.number] = FaceFeaturePoint(true, VString(tr(e.label)), e.outline);
}

void KYBodyDrawFaceFeatures::set_point_position(KYSimpleFaceEditor::point_t point, const VPoint2D& position)
{
    points[static_cast<int>(point)].set_position(position);
}

VPoint2D KYBodyDrawFaceFeatures::inq_point_position(KYSimpleFaceEditor::point_t point)
{
    return points[static_cast<int>(point)].inq_position();
}

QRect KYBodyDrawFaceFeatures::inq_bounds(const QTransform& transform) const
{
    QRectF box;
    for (const auto& entry : points) {
        const VPoint2D p = entry.second.position;
        if (!finite_point(p))
            continue;
        box |= QRectF(p.x - 0.5, p.y - 0.5, 1.0, 1.0);
    }
    if (box.isEmpty())
        return QRect();
    const QPointF c = box.center();
    const double w = box.width() * 1.1, h = box.height() * 1.1;
    const QPointF a(std::round(c.x() - w / 2), std::round(c.y() - h / 2));
    const QPointF b(std::round(c.x() + w / 2), std::round(c.y() + h / 2));
    const QPoint ta = transform.map(a).toPoint(), tb = transform.map(b).toPoint();
    return QRect(QPoint(std::min(ta.x(), tb.x()), std::min(ta.y(), tb.y())),
                 QSize(std::abs(tb.x() - ta.x()), std::abs(tb.y() - ta.y())));
}

VBezierCurve2D KYBodyDrawFaceFeatures::curve_through(const std::vector<int>& numbers)
{
    std::vector<VPoint2D> list;
    list.reserve(numbers.size());
    for (int n : numbers)
        list.push_back(points[n].position);
    return VBezierCurve2D(list, false);
}

void KYBodyDrawFaceFeatures::draw_face_outline(QPainter& painter, const QTransform& transform)
{
    draw_filled_bezier(painter, transform, curve_through({0, 4, 2}), curve_through({2, 5, 0}), feature_color);
    draw_filled_bezier(painter, transform, curve_through({1, 6, 3}), curve_through({3, 7, 1}), feature_color);
    draw_filled_bezier(painter, transform, curve_through({9, 11, 10}), curve_through({10, 12, 9}), feature_color);
    draw_bezier(painter, transform, curve_through({14, 16, 18, 13, 19, 17, 15}), outline_color);
}

void KYBodyDrawFaceFeatures::draw_filled_bezier(QPainter& painter, const QTransform& transform,
                                                const VBezierCurve2D& first, const VBezierCurve2D& second,
                                                const QColor& color)
{
    QPainterPath path;
    add_segments(path, transform, first);
    add_segments(path, transform, second);
    QColor fill = color;
    fill.setAlpha(100);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    painter.drawPath(path);
    painter.restore();
}

void KYBodyDrawFaceFeatures::draw_bezier(QPainter& painter, const QTransform& transform, const VBezierCurve2D& curve,
                                         const QColor& color)
{
    QPainterPath path;
    add_segments(path, transform, curve);
    QColor line = color;
    line.setAlpha(190);
    painter.save();
    painter.setPen(QPen(line, scaled_width(7), Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void KYBodyDrawFaceFeatures::draw_point(QPainter& painter, const QTransform& transform,
                                        KYSimpleFaceEditor::point_t point, const QColor& color)
{
    const VPoint2D p = points[static_cast<int>(point)].position;
    if (!finite_point(p))
        return;
    const bool ring = highlit && selected_point == static_cast<int>(point);
    const double r = 7.0 * inq_screen_scale();
    const QPointF c = transform.map(p.to_qpointf());
    painter.save();
    painter.setPen(QPen(color, scaled_width(7), Qt::SolidLine));
    painter.setBrush(ring ? QBrush(QColor(0, 0, 0, 0)) : QBrush(color, Qt::SolidPattern));
    painter.drawEllipse(c, r, r);
    painter.restore();
}

VRect KYBodyDrawFaceFeatures::draw_label(const VString& label, const VPoint2D& position, QPainter& painter,
                                         const QTransform& transform, const QColor& background, double dx, double dy)
{
    const QString text = QObject::tr("drag %1<br/>to correct position", "a point on the face such as 'chin' or 'left ear'")
                             .arg(label.to_q_string());
    return KYBodyCanvasHint::draw(painter, transform, VString(KYBodyHTML::white(text, 0)), position, background, dx,
                                  dy, inq_screen_scale());
}

void KYBodyDrawFaceFeatures::draw_line(QPainter& painter, const QTransform& transform, const VPoint2D& a,
                                       const VPoint2D& b, const QColor& color)
{
    painter.save();
    painter.setPen(QPen(color, scaled_width(7), Qt::DotLine));
    painter.drawLine(transform.map(a.to_qpointf()), transform.map(b.to_qpointf()));
    painter.restore();
}

void KYBodyDrawFaceFeatures::paint(QPainter& painter, const QTransform& transform)
{
    if (!m_visible)
        return;
    draw_face_outline(painter, transform);
    for (const auto& entry : points)
        if (entry.second.editable)
            draw_point(painter, transform, static_cast<KYSimpleFaceEditor::point_t>(entry.first),
                       entry.second.outline ? outline_color : feature_color);
    if (highlit && selected_point != -1) {
        const FaceFeaturePoint& p = points[selected_point];
        if (!p.label.inq_is_empty())
            draw_label(p.label, p.position, painter, transform, QColor(30, 30, 30, 255), 0, 0);
    }
}

double KYBodyDrawFaceFeatures::inq_distance(const QPointF& point)
{
    if (!m_visible || !selection_enabled)
        return -1.0;
    selected_point = -1;
    double best = std::numeric_limits<double>::max();
    for (const auto& entry : points) {
        if (!entry.second.editable)
            continue;
        const VPoint2D& p = entry.second.position;
        const double d = std::hypot(p.x - point.x(), p.y - point.y());
        if (d < best) {
            best = d;
            selected_point = entry.first;
        }
    }
    return best < 7.0 ? 0.0 : best;
}

void KYBodyDrawFaceFeatures::update(const QTransform& transform)
{
    if (m_visible)
        repaint_rect(inq_bounds(transform));
}

void KYBodyDrawFaceFeatures::hit(const QTransform& transform)
{
    if (!m_visible)
        return;
    highlit = true;
    update(transform);
}

void KYBodyDrawFaceFeatures::unhit(const QTransform& transform)
{
    if (!m_visible)
        return;
    highlit = false;
    update(transform);
}

void KYBodyDrawFaceFeatures::start_drag(const QTransform&) {}

void KYBodyDrawFaceFeatures::drag(const QTransform& transform, const QPointF& point, bool)
{
    update(transform);
    if (highlit && selected_point != -1)
        points[selected_point].set_position(VPoint2D(point.x(), point.y()));
    update(transform);
}

void KYBodyDrawFaceFeatures::end_drag(const QTransform&) {}

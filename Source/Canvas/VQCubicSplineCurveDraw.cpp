/*
 * Cuts the owner's spline into visible and hidden Bezier pieces, paints the visible ones and
 * measures hit distances. The pieces are rebuilt by set_spline and by paint, and inq_distance uses
 * whatever the last rebuild left, without looking at the spline. With handles on, inq_distance
 * also records the nearest control point in hit_index, which paint passes on to paint_handles.
 */
#include "Source/Canvas/VQCubicSplineCurveDraw.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

using HLXVisionLib::VBezierCurve2D;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

VQCubicSplineCurveDraw::VQCubicSplineCurveDraw(const QPixmap* handle, const QPixmap* highlit_handle)
    : VQSplineCurveDrawBase(QColor(255, 0, 255), 2.0, handle, highlit_handle)
{
}

VQCubicSplineCurveDraw::VQCubicSplineCurveDraw(const QColor& c, const QPixmap* handle, const QPixmap* highlit_handle)
    : VQSplineCurveDrawBase(c, 2.0, handle, highlit_handle)
{
}

void VQCubicSplineCurveDraw::set_spline(VCubicSplineCurve2D* s)
{
    set_spline(s, VPartition(true));
}

void VQCubicSplineCurveDraw::set_spline(VCubicSplineCurve2D* s, const VPartition& partition)
{
    spline = s;
    // A null spline empties the handles here and the pieces in update_beziers, so nothing of the
    // former curve can be hit.
    control_points = s ? s->inq_control_points() : VPoint2DVec();
    visibility = partition;
    update_beziers();
}

void VQCubicSplineCurveDraw::update_beziers()
{
    // Cleared before the null test, because inq_distance would go on measuring pieces left from an
    // earlier spline.
    visible_beziers.clear();
    hidden_beziers.clear();
    if (!spline)
        return;
    visible_beziers = split_to_beziers(*spline, visibility);
    hidden_beziers = split_to_beziers(*spline, visibility.inq_not());
}

void VQCubicSplineCurveDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!spline || !show_curve)
        return;
    // Also brings in a partition stored by set_visibility, so later hit tests measure the
    // stretches painted here.
    update_beziers();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const VBezierCurve2D& curve : visible_beziers) {
        const QPainterPath path = bezier_path(curve, view);
        if (outline) {
            painter.setPen(QPen(QColor(0, 0, 0, alpha), scaled_width(2.0 * line_width), Qt::SolidLine));
            painter.drawPath(path);
        }
        QColor c = highlit ? highlight_color : color;
        // Replaces the colour's own opacity; at the default 128 the black outline beneath shows
        // through the line.
        c.setAlpha(alpha);
        painter.setPen(QPen(c, scaled_width(line_width), dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawPath(path);
    }
    // Both pictures are dereferenced below, so if either is null the handles are left out and the
    // curve alone is painted.
    if (show_handles && handle_pixmap && highlit_handle_pixmap)
        paint_handles(painter, view, control_points, *handle_pixmap, *highlit_handle_pixmap, highlit, hit_index);
    painter.restore();
}

double VQCubicSplineCurveDraw::inq_distance(const QPointF& point)
{
    const VPoint2D p(point.x(), point.y());
    if (show_handles)
        return distance_to_points(control_points, p, &hit_index);
    return distance_to_curves(visible_beziers, p);
}

QRect VQCubicSplineCurveDraw::inq_bounds(const QTransform& view) const
{
    return spline ? spline_bounds(*spline, view) : QRect();
}

void VQCubicSplineCurveDraw::abort_drag(const QTransform& view)
{
    // The controller forgets its hit drawable after an abort without calling unhit, so the
    // highlight would otherwise stay on.
    highlit = false;
    VQSplineCurveDrawBase::abort_drag(view);
}

/*
 * Draws a spline in one of four styles chosen by draw_mode, and measures the pointer's distance to
 * it. The spline and its visibility are the source; update_beziers cuts them into the visible and
 * hidden Bezier pieces that the paint methods stroke. Painting a drawable spline rebuilds these
 * pieces first, so changed opacity or visibility shows at the next paint, while inq_distance uses
 * the pieces of the last rebuild.
 */
#include "Source/Canvas/KYBodyDrawCurveSpline.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>

using HLXVisionLib::VArray;
using HLXVisionLib::VBezierCurve2D;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

KYBodyDrawCurveSpline::KYBodyDrawCurveSpline(const QPixmap* handle, const QPixmap* highlit_handle)
    : VQSplineCurveDrawBase(QColor(255, 0, 255), 12.0, handle, highlit_handle)
{
}

KYBodyDrawCurveSpline::KYBodyDrawCurveSpline(const QColor& c, const QPixmap* handle, const QPixmap* highlit_handle)
    : VQSplineCurveDrawBase(c, 12.0, handle, highlit_handle)
{
}

void KYBodyDrawCurveSpline::set_spline(const VCubicSplineCurve2D& s, const VPartition& partition,
                                       const VPoint2DVec& markers)
{
    // The spline must be stored first: the control points are read from the member, and
    // update_beziers at the end needs both the new spline and the new visibility.
    spline = s;
    control_points = spline.inq_control_points();
    marker_points = markers;
    visibility = partition;
    update_beziers();
}

void KYBodyDrawCurveSpline::set_spline(const VCubicSplineCurve2D& s, const VPartition& partition)
{
    set_spline(s, partition, VPoint2DVec());
}

void KYBodyDrawCurveSpline::set_spline(const VCubicSplineCurve2D& s)
{
    set_spline(s, VPartition(true), VPoint2DVec());
}

void KYBodyDrawCurveSpline::set_draw_mode(SplineDrawMode mode)
{
    // Entering this mode takes the control points afresh from the spline and sets editable, which
    // switches inq_distance from the curve to the control points.
    if (mode == SPLINE_DRAW_CONTROL_POINTS) {
        editable = true;
        control_points = spline.inq_control_points();
    }
    draw_mode = mode;
}

// Overwrites the existing entries without resizing, so an empty opacity array stays empty and goes
// on hiding nothing.
void KYBodyDrawCurveSpline::set_opacity(double value)
{
    double* v = opacity.inq_data_ptr();
    for (unsigned int i = 0; i < opacity.inq_no_elements(); ++i)
        v[i] = value;
}

void KYBodyDrawCurveSpline::set_opacity(const VArray& values)
{
    opacity = values;
    double* v = opacity.inq_data_ptr();
    // Opacity becomes a switch: 0.31 turns into 1, while 0.3 and below turn into 0.
    for (unsigned int i = 0; i < opacity.inq_no_elements(); ++i)
        v[i] = v[i] > 0.3 ? 1.0 : 0.0;
}

// Both lists are cleared before the early return, so a spline without segments leaves no stale
// pieces to paint or hit.
void KYBodyDrawCurveSpline::update_beziers()
{
    visible_beziers.clear();
    hidden_beziers.clear();
    VPartition v = visibility;
    // Opacity narrows the visible part in slider mode only; the other modes ignore it even when it
    // is set.
    if (draw_mode == SPLINE_DRAW_PREVIEW_SLIDER && opacity.inq_no_elements() > 0)
        v = v.inq_and(VPartition(opacity));
    if (spline.inq_no_segments() == 0)
        return;
    visible_beziers = split_to_beziers(spline, v);
    // Taken from visibility alone, not from v, so stretches that opacity switches off land in
    // neither list.
    hidden_beziers = split_to_beziers(spline, visibility.inq_not());
}

QColor KYBodyDrawCurveSpline::curve_color(int alpha) const
{
    QColor c = color;
    c.setAlpha(alpha);
    return c;
}

void KYBodyDrawCurveSpline::stroke(QPainter& painter, const QTransform& view, const std::vector<VBezierCurve2D>& curves,
                                   const QColor& c, int width, Qt::PenStyle style, const QPointF& offset)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(c, width, style));
    for (const VBezierCurve2D& curve : curves)
        painter.drawPath(bezier_path(curve, view, offset));
}

void KYBodyDrawCurveSpline::paint_markers(QPainter& painter, const QTransform& view, const QColor& fill,
                                          double radius, bool outlined)
{
    // Without an outline the pen has alpha 0, so only the filled disc shows and the pen adds no
    // visible rim.
    painter.setPen(outlined ? QPen(fill, 1) : QPen(curve_color(0), 1));
    painter.setBrush(fill);
    for (unsigned int i = 0; i < marker_points.inq_no_points(); ++i) {
        const QPointF m = view.map(QPointF(marker_points[i].x, marker_points[i].y));
        painter.drawEllipse(m, radius, radius);
    }
    painter.setBrush(Qt::NoBrush);
}

void KYBodyDrawCurveSpline::paint(QPainter& painter, const QTransform& view)
{
    // Save and restore keep the pens and brushes set by the four styles from leaking into whatever
    // is painted next.
    painter.save();
    switch (draw_mode) {
    case SPLINE_DRAW_MARKUP:
        paint_markup(painter, view);
        break;
    case SPLINE_DRAW_EDIT_SHAPE:
        paint_edit_shape(painter, view);
        break;
    case SPLINE_DRAW_PREVIEW_SLIDER:
        paint_preview_slider(painter, view);
        break;
    case SPLINE_DRAW_CONTROL_POINTS:
        paint_secret(painter, view);
        break;
    }
    painter.restore();
}

void KYBodyDrawCurveSpline::paint_markup(QPainter& painter, const QTransform& view)
{
    if (!inq_drawable())
        return;
    update_beziers();
    const double s = inq_screen_scale();
    stroke(painter, view, visible_beziers, curve_color(255), scaled_width(line_width),
           dashed ? Qt::DashLine : Qt::SolidLine);
    // Hidden stretches are dashed at half the width, 6 for a line width of 12. When the whole
    // curve is dashed they are left out, as they could not be told from the visible part.
    if (!dashed)
        stroke(painter, view, hidden_beziers, curve_color(255), scaled_width(line_width * 0.5), Qt::DashLine);
    paint_markers(painter, view, curve_color(255), s * marker_radius, true);
}

void KYBodyDrawCurveSpline::paint_edit_shape(QPainter& painter, const QTransform& view)
{
    if (inq_drawable()) {
        update_beziers();
        // The shadow goes first so that the coloured curve lies over it.
        draw_edit_curves(painter, view, true);
        draw_edit_curves(painter, view, false);
    }
    const double s = inq_screen_scale();
    // Markers are painted even when the curve itself is not drawable. Highlighting doubles their
    // radius from 6 to 12 and makes them opaque, while the curve fades to alpha 100.
    paint_markers(painter, view, curve_color(highlit ? 255 : 100), s * (highlit ? 12.0 : 6.0), false);
}

void KYBodyDrawCurveSpline::draw_edit_curves(QPainter& painter, const QTransform& view, bool shadow)
{
    // The shadow is shifted right by half the line width, which is 6 at scale 1 and line width 12,
    // so it shows along one side of the curve.
    const QPointF offset = shadow ? QPointF(line_width * 0.5 * inq_screen_scale(), 0.0) : QPointF();
    const QColor c = shadow ? QColor(0, 0, 0, highlit ? 50 : 100) : curve_color(highlit ? 100 : 255);
    stroke(painter, view, visible_beziers, c, scaled_width(line_width), Qt::SolidLine, offset);
}

void KYBodyDrawCurveSpline::paint_preview_slider(QPainter& painter, const QTransform& view)
{
    if (!inq_drawable())
        return;
    update_beziers();
    stroke(painter, view, visible_beziers, curve_color(255), scaled_width(line_width), Qt::SolidLine);
}

void KYBodyDrawCurveSpline::paint_secret(QPainter& painter, const QTransform& view)
{
    if (!inq_drawable())
        return;
    update_beziers();
    // This style has a fixed width of 4 and ignores line_width.
    stroke(painter, view, visible_beziers, curve_color(255), scaled_width(4.0), Qt::SolidLine);
    if (editable && handle_pixmap && highlit_handle_pixmap)
        paint_handles(painter, view, control_points, *handle_pixmap, *highlit_handle_pixmap, highlit, hit_index);
}

QRect KYBodyDrawCurveSpline::inq_bounds(const QTransform& view) const
{
    return spline_bounds(spline, view);
}

double KYBodyDrawCurveSpline::inq_distance(const QPointF& point)
{
    const VPoint2D p(point.x(), point.y());
    // The call is also handed hit_index, the index paint_secret passes on to paint_handles, so a
    // distance query can change which handle is marked.
    if (editable)
        return distance_to_points(control_points, p, &hit_index);
    const double d = distance_to_curves(visible_beziers, p);
    // Without visible pieces the distance is passed on as it came, with no line width taken off.
    if (visible_beziers.empty())
        return d;
    // Gives the curve a grab margin of one full line width on each side: at scale 1 and width 12,
    // d = 15 gives 3 and d = 8 gives 0.
    return std::max(0.0, d - inq_screen_scale() * line_width);
}

void KYBodyDrawCurveSpline::start_drag(const QTransform& view)
{
    VQSplineCurveDrawBase::start_drag(view);
    drag_position = VPoint2D();
}

void KYBodyDrawCurveSpline::end_drag(const QTransform& view)
{
    VQSplineCurveDrawBase::end_drag(view);
    // Rebuilt after the base class has ended the drag, so the pieces match the spline as it stands
    // then, without waiting for a paint.
    if (editable)
        update_beziers();
}

/*
 * Turns a plane cubic spline into Bezier chains that can be painted and measured, and keeps the
 * highlight and drag state of the drawables built on it. A drag runs start_drag, drag for each
 * move, then end_drag or abort_drag; start_drag takes the snapshot that abort_drag restores. When
 * handles are dragged, the moved control point refits the spline from inq_fitted_spline, and
 * update_beziers has to follow so that the curves match it. hit, unhit, drag and abort_drag end by
 * repainting inq_bounds, which they ask for after the state has changed.
 */
#include "Source/Canvas/VQSplineCurveDrawBase.h"

#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VBezier2D;
using HLXVisionLib::VBezierCurve2D;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {
// Stands for "nothing near" and is also the ceiling of both distance helpers: anything farther
// away still reports 1e10.
constexpr double k_far = 1e10;
}

// The pixmaps are kept by pointer, not copied, so they have to outlive this object.
VQSplineCurveDrawBase::VQSplineCurveDrawBase(const QColor& c, double width, const QPixmap* handle,
                                             const QPixmap* highlit_handle)
    : color(c), line_width(width), handle_pixmap(handle), highlit_handle_pixmap(highlit_handle)
{
}

// --- Shared helpers --------------------------------------------------------------

std::vector<VBezierCurve2D> VQSplineCurveDrawBase::split_to_beziers(const VCubicSplineCurve2D& s,
                                                                    const VPartition& partition)
{
    std::vector<VBezierCurve2D> out;
    // Pieces without segments are dropped, so the result may hold fewer curves than the split
    // gave.
    for (const VCubicSplineCurve2D& piece : s.inq_split(partition))
        if (piece.inq_no_segments() > 0)
            out.emplace_back(piece);
    return out;
}

QPainterPath VQSplineCurveDrawBase::bezier_path(const VBezierCurve2D& curve, const QTransform& view,
                                                const QPointF& offset)
{
    QPainterPath path;
    auto map = [&](const VPoint2D& p) { return view.map(QPointF(p.x, p.y)) + offset; };
    for (unsigned int j = 0; j < curve.inq_no_segments(); ++j) {
        const VBezier2D b = curve.inq_bezier2D(j);
        // Only the first segment moves the pen. Later ones start where the last cubicTo ended,
        // which relies on p0 of each segment being p3 of the one before. A curve without segments
        // gives an empty path.
        if (j == 0)
            path.moveTo(map(b.p0));
        path.cubicTo(map(b.p1), map(b.p2), map(b.p3));
    }
    return path;
}

QRect VQSplineCurveDrawBase::spline_bounds(const VCubicSplineCurve2D& s, const QTransform& view)
{
    const VRect box = s.inq_bounding_rect_aligned();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    // All four corners are mapped because in a turned view any of them can be the extreme one. The
    // first corner seeds the limits; starting from 0 would pull the widget's origin into the box.
    for (const VPoint2D& c : box.inq_corners()) {
        const QPointF m = view.map(QPointF(c.x, c.y));
        if (first) {
            x0 = x1 = m.x();
            y0 = y1 = m.y();
            first = false;
            continue;
        }
        x0 = std::min(x0, m.x());
        x1 = std::max(x1, m.x());
        y0 = std::min(y0, m.y());
        y1 = std::max(y1, m.y());
    }
    // Rounded outwards so that no part is cut off: x from 10.3 to 50.6 becomes 10 to 51, a width
    // of 41 that the factor 1.1 makes 45.1.
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    x1 = std::ceil(x1);
    y1 = std::ceil(y1);
    VRect r(QRectF(x0, y0, x1 - x0, y1 - y0));
    r.rescale_height_width(1.1);
    return r.to_q_rect();
}

double VQSplineCurveDrawBase::distance_to_curves(const std::vector<VBezierCurve2D>& curves, const VPoint2D& p)
{
    double best = k_far;
    for (const VBezierCurve2D& c : curves)
        if (c.inq_no_segments() > 0)
            best = std::min(best, c.inq_distance_to_curve(p));
    return best;
}

double VQSplineCurveDrawBase::distance_to_points(const VPoint2DVec& points, const VPoint2D& p, unsigned int* index)
{
    double best = k_far;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i) {
        const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
        // *index is written only when a nearer point is found, so with no points the caller's
        // value stays as it was.
        if (d < best) {
            best = d;
            if (index)
                *index = i;
        }
    }
    return best;
}

void VQSplineCurveDrawBase::paint_handles(QPainter& painter, const QTransform& view, const VPoint2DVec& points,
                                          const QPixmap& handle, const QPixmap& highlit_handle, bool is_highlit,
                                          unsigned int index)
{
    for (unsigned int i = 0; i < points.inq_no_points(); ++i) {
        const QPixmap& pm = (is_highlit && i == index) ? highlit_handle : handle;
        const QPointF m = view.map(QPointF(points[i].x, points[i].y));
        // floor rounds the same way on both sides of the widget's origin: -0.5 becomes -1, where
        // the cast alone would give 0.
        painter.drawPixmap(static_cast<int>(std::floor(m.x() - pm.width() / 2.0)),
                           static_cast<int>(std::floor(m.y() - pm.height() / 2.0)), pm);
    }
}

// --- Pointer ---------------------------------------------------------------------

void VQSplineCurveDrawBase::hit(const QTransform& view)
{
    highlit = true;
    repaint_rect(inq_bounds(view));
}

void VQSplineCurveDrawBase::unhit(const QTransform& view)
{
    highlit = false;
    repaint_rect(inq_bounds(view));
}

void VQSplineCurveDrawBase::start_drag(const QTransform&)
{
    saved_drag_position = drag_position;
    saved_control_points = control_points;
    dragging = true;
}

void VQSplineCurveDrawBase::drag(const QTransform& view, const QPointF& point, bool)
{
    // The point is stored without mapping and goes straight into the control points, whose spline
    // is later mapped by the view, so it has to arrive in canvas coordinates.
    drag_position = VPoint2D(point.x(), point.y());
    dragging = true;
    // A hit_index beyond the control points moves no handle; the drag then only records its
    // position.
    if (inq_drags_handles() && hit_index < control_points.inq_no_points()) {
        control_points[hit_index] = drag_position;
        if (VCubicSplineCurve2D* s = inq_fitted_spline())
            s->set(control_points, false);
        update_beziers();
    }
    repaint_rect(inq_bounds(view));
}

void VQSplineCurveDrawBase::end_drag(const QTransform&)
{
    // drag_position is left for the owner to read; the overload without a view clears it.
    saved_drag_position = VPoint2D();
    saved_control_points = VPoint2DVec();
    dragging = false;
}

void VQSplineCurveDrawBase::end_drag()
{
    drag_position = VPoint2D();
    saved_drag_position = VPoint2D();
    saved_control_points = VPoint2DVec();
    dragging = false;
}

void VQSplineCurveDrawBase::abort_drag(const QTransform& view)
{
    drag_position = saved_drag_position;
    saved_drag_position = VPoint2D();
    dragging = false;
    if (inq_drags_handles()) {
        // After end_drag the snapshot is empty and does not match a spline that has points, so the
        // current points stay. The same holds if points were added or removed during the drag.
        if (saved_control_points.inq_no_points() == control_points.inq_no_points())
            control_points = saved_control_points;
        VCubicSplineCurve2D* s = inq_fitted_spline();
        if (s && control_points.inq_no_points() > 0)
            s->set(control_points, false);
        update_beziers();
    }
    saved_control_points = VPoint2DVec();
    repaint_rect(inq_bounds(view));
}

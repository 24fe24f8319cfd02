// KYBodyDrawCurveSpline: one curve of the body outline on the right canvas,
// drawn from its own copy of the spline as chains of cubic Bezier pieces,
// split into visible and hidden stretches by a visibility partition. Four
// looks: the curve markup (dashed or with its hidden stretches dashed at
// half width, marker dots), the review and edit modes (a shadow half a line
// to the right, faded while hovered), the slider preview (only the segments
// whose opacity is on) and an editable control-point view.
//
// Outside the editable mode a drag does not move the curve: the overlay
// records where it was dragged to (drag_position, dragging) and the mode
// turns that into a constraint and redraws. Editable, a drag moves the
// nearest control point and refits the spline.
#pragma once

#include "Source/Canvas/VQSplineCurveDrawBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPartition.h"

#include <QColor>

class QPixmap;

class KYBodyDrawCurveSpline : public VQSplineCurveDrawBase
{
public:
    enum SplineDrawMode {
        SPLINE_DRAW_MARKUP = 0,
        SPLINE_DRAW_EDIT_SHAPE = 1,
        SPLINE_DRAW_PREVIEW_SLIDER = 2,
        SPLINE_DRAW_CONTROL_POINTS = 3
    };

    KYBodyDrawCurveSpline(const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);
    KYBodyDrawCurveSpline(const QColor& color, const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);

    void set_spline(const HLXVisionLib::VCubicSplineCurve2D& spline, const HLXVisionLib::VPartition& visibility,
                    const HLXVisionLib::VPoint2DVec& marker_points);
    void set_spline(const HLXVisionLib::VCubicSplineCurve2D& spline, const HLXVisionLib::VPartition& visibility);
    void set_spline(const HLXVisionLib::VCubicSplineCurve2D& spline);
    // SPLINE_DRAW_CONTROL_POINTS also makes the curve editable.
    void set_draw_mode(SplineDrawMode mode);
    SplineDrawMode inq_draw_mode() const { return draw_mode; }
    void set_editable(bool value) { editable = value; }
    // Every element becomes value; the size stays (an empty array stays
    // empty).
    void set_opacity(double value);
    // 1 where the value is above 0.3, else 0.
    void set_opacity(const HLXVisionLib::VArray& values);
    void reset_opacity() { opacity = HLXVisionLib::VArray(); }
    void reset_position() { drag_position = HLXVisionLib::VPoint2D(); }
    bool inq_highlit() const { return highlit; }
    QRect inq_bounds(const QTransform& view) const override;

    void update_beziers() override;
    void draw_edit_curves(QPainter& painter, const QTransform& view, bool shadow);
    void paint_markup(QPainter& painter, const QTransform& view);
    void paint_edit_shape(QPainter& painter, const QTransform& view);
    void paint_preview_slider(QPainter& painter, const QTransform& view);
    void paint_secret(QPainter& painter, const QTransform& view);

    void paint(QPainter& painter, const QTransform& view) override;
    // Editable: to the nearest control point (hit_index). Otherwise
    // max(0, d - s x line_width) for the distance d to the nearest visible
    // stretch; 1e10 when there is nothing.
    double inq_distance(const QPointF& point) override;
    // Also forgets where the drag started from.
    void start_drag(const QTransform& view) override;
    // Editable, also rebuilds the Bezier pieces.
    void end_drag(const QTransform& view) override;
    using VQSplineCurveDrawBase::end_drag;

    bool editable = false;
    HLXVisionLib::VPoint2DVec marker_points;
    HLXVisionLib::VCubicSplineCurve2D spline;
    SplineDrawMode draw_mode = SPLINE_DRAW_MARKUP;
    HLXVisionLib::VArray opacity;
    double marker_radius = 6.0;

protected:
    bool inq_drags_handles() const override { return editable; }
    HLXVisionLib::VCubicSplineCurve2D* inq_fitted_spline() override { return &spline; }

private:
    bool inq_drawable() const { return spline.inq_no_segments() > 0 && m_visible; }
    void paint_markers(QPainter& painter, const QTransform& view, const QColor& fill, double radius,
                       bool outlined);
    void stroke(QPainter& painter, const QTransform& view, const std::vector<HLXVisionLib::VBezierCurve2D>& curves,
                const QColor& c, int width, Qt::PenStyle style, const QPointF& offset = QPointF());
    QColor curve_color(int alpha) const;
};

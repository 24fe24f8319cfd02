// VQCubicSplineCurveDraw: a plane cubic spline of its owner drawn as chains
// of cubic Bezier pieces (exact at every zoom), split by a visibility
// partition of the curve parameter [0, n] into drawn and hidden stretches.
// With handles it shows a picture at every control point and drags one of
// them, refitting the owner's spline through the moved points.
//
// The spline and the pixmaps are not owned: the owner keeps them alive
// while the drawable is on a canvas. The Bezier pieces are rebuilt from the
// spline at every paint, so changes made to the spline in place show at the
// next paint; the control points shown as handles are those copied at the
// last set_spline.
//
// The static helpers are shared with the body-curve overlay, which draws
// its own copy of a spline the same way.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPartition.h"

#include <QColor>
#include <QPainterPath>

#include <vector>

class QPixmap;

class VQCubicSplineCurveDraw : public VQDraw
{
public:
    VQCubicSplineCurveDraw(const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);
    VQCubicSplineCurveDraw(const QColor& color, const QPixmap* handle_pixmap, const QPixmap* highlit_handle_pixmap);

    void set_spline(HLXVisionLib::VCubicSplineCurve2D* spline);
    void set_spline(HLXVisionLib::VCubicSplineCurve2D* spline, const HLXVisionLib::VPartition& visibility);
    // Taken at the next paint.
    void set_visibility(const HLXVisionLib::VPartition& partition) { visibility = partition; }
    void set_line_width(double width) { line_width = width; }
    bool inq_dragging() const { return dragging; }
    // Forgets the drag positions once the owner has used them.
    void end_drag();
    // The spline's widened bounding box in widget pixels.
    QRect inq_bounds(const QTransform& view) const;
    void update_beziers();

    void paint(QPainter& painter, const QTransform& view) override;
    // Without handles, to the nearest drawn stretch; with handles, to the
    // nearest control point (hit_index). 1e10 when there is nothing.
    double inq_distance(const QPointF& point) override;
    void update(const QTransform&) override {}
    void hit(const QTransform& view) override;
    void unhit(const QTransform& view) override;
    void start_drag(const QTransform& view) override;
    void drag(const QTransform& view, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& view) override;
    // Puts back the drag position, and with handles the control points as
    // they were at start_drag.
    void abort_drag(const QTransform& view) override;
    int inq_type() override { return 5; }

    // --- Shared with the body-curve overlay ------------------------------------------
    // One Bezier curve per on-stretch of the partition over [0, n], in order.
    static std::vector<HLXVisionLib::VBezierCurve2D> split_to_beziers(const HLXVisionLib::VCubicSplineCurve2D& spline,
                                                                      const HLXVisionLib::VPartition& partition);
    // The curve's pieces mapped through the view (every control point moved
    // by offset widget pixels afterwards) as one path.
    static QPainterPath bezier_path(const HLXVisionLib::VBezierCurve2D& curve, const QTransform& view,
                                    const QPointF& offset = QPointF());
    // The spline's axis-aligned box mapped through the view, floor and
    // ceiling taken, widened 1.1 times about its centre.
    static QRect spline_bounds(const HLXVisionLib::VCubicSplineCurve2D& spline, const QTransform& view);
    // Smallest distance to any of the curves; 1e10 for none.
    static double distance_to_curves(const std::vector<HLXVisionLib::VBezierCurve2D>& curves,
                                     const HLXVisionLib::VPoint2D& p);
    // Smallest distance to a point, its index in *index (the first on ties);
    // 1e10 for no points.
    static double distance_to_points(const HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VPoint2D& p,
                                     unsigned int* index);
    // The handle pictures centred on the mapped points at their own size;
    // the highlit one at index when highlit.
    static void paint_handles(QPainter& painter, const QTransform& view, const HLXVisionLib::VPoint2DVec& points,
                              const QPixmap& handle, const QPixmap& highlit_handle, bool highlit,
                              unsigned int index);

    QColor color{255, 0, 255};
    QColor highlight_color{0, 255, 0};
    bool dashed = false;
    bool show_handles = false;
    double line_width = 2.0;
    std::vector<HLXVisionLib::VBezierCurve2D> visible_beziers;
    std::vector<HLXVisionLib::VBezierCurve2D> hidden_beziers;
    HLXVisionLib::VPoint2DVec control_points;
    HLXVisionLib::VCubicSplineCurve2D* spline = nullptr;
    HLXVisionLib::VPoint2D drag_position;
    HLXVisionLib::VPoint2D saved_drag_position;
    bool highlit = false;
    unsigned int hit_index = 0;
    bool dragging = false;
    bool show_curve = true;
    HLXVisionLib::VPartition visibility{true};
    const QPixmap* handle_pixmap = nullptr;
    const QPixmap* highlit_handle_pixmap = nullptr;
    int alpha = 128;
    bool outline = true;

private:
    // The control points as they were at start_drag (handles only).
    HLXVisionLib::VPoint2DVec saved_control_points;
};

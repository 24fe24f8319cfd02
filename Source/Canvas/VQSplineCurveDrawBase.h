// VQSplineCurveDrawBase: what the two spline drawables share, the plane
// cubic spline drawn as chains of cubic Bezier pieces split by a visibility
// partition into visible and hidden stretches, and its pointer handling:
// the highlight on hit, the drag position recorded while dragged and, when
// the control points are shown as handles, the nearest one moved and the
// spline refitted through them. An aborted drag puts the position and the
// control points back as they were at start_drag.
//
// The static helpers draw, bound and measure any spline the same way.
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

class VQSplineCurveDrawBase : public VQDraw
{
public:
    VQSplineCurveDrawBase(const QColor& color, double line_width, const QPixmap* handle_pixmap,
                          const QPixmap* highlit_handle_pixmap);

    void set_line_width(double width) { line_width = width; }
    bool inq_dragging() const { return dragging; }
    // Forgets the drag positions once the owner has used them.
    void end_drag();
    // The spline's widened bounding box in widget pixels.
    virtual QRect inq_bounds(const QTransform& view) const = 0;
    virtual void update_beziers() = 0;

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

    QColor color;
    bool dashed = false;
    double line_width;
    std::vector<HLXVisionLib::VBezierCurve2D> visible_beziers;
    std::vector<HLXVisionLib::VBezierCurve2D> hidden_beziers;
    HLXVisionLib::VPoint2DVec control_points;
    HLXVisionLib::VPoint2D drag_position;
    HLXVisionLib::VPoint2D saved_drag_position;
    bool highlit = false;
    unsigned int hit_index = 0;
    bool dragging = false;
    HLXVisionLib::VPartition visibility{true};
    const QPixmap* handle_pixmap = nullptr;
    const QPixmap* highlit_handle_pixmap = nullptr;

protected:
    // Whether a drag moves the control point at hit_index.
    virtual bool inq_drags_handles() const = 0;
    // The spline the handles refit; null when there is none.
    virtual HLXVisionLib::VCubicSplineCurve2D* inq_fitted_spline() = 0;

    // The control points as they were at start_drag.
    HLXVisionLib::VPoint2DVec saved_control_points;
};

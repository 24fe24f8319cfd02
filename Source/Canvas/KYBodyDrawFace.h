// KYBodyDrawFace: the subject's face on a canvas, an ellipse three quarters
// as wide as a face rectangle that may be turned. Three uses, chosen by the
// owner: a plain marker (white outline), an editable box (two round handles
// on the middles of the top and bottom edges, dragged to move, resize and
// turn the box, which stays square and at least 40 x 40 canvas units), and a
// hover box (hidden until the pointer is inside the rectangle, then drawn
// with an HTML label at its centre).
//
// The owner writes the public fields after construction and reads rect and
// highlit in its own mouse handlers; once added to a canvas the box belongs
// to the canvas. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QRect>

#include <utility>
#include <vector>

class KYBodyDrawFace : public VQDraw
{
public:
    KYBodyDrawFace(const QColor& color, bool editable);
    // An invalid colour, not editable, no active handle (-1).
    KYBodyDrawFace();

    // Replaces the whole rectangle, angle included; no repaint.
    void set_rect(const HLXVisionLib::VRect& r) { rect = r; }
    void set_editable(bool e) { editable = e; }

    // The whole-unit axis-aligned box around the turned rectangle (canvas).
    QRect inq_bounds() const;
    // The screen box around the four mapped corners.
    QRect inq_bounds(const QTransform& transform) const;
    // Points centre + R(angle)(cos t w/2, sin t h/2) for t = 0, step, ...
    // while t < 6.28262 (t summed by repeated addition), then the first
    // point again.
    std::vector<std::pair<double, double>> inq_ellipse_points(HLXVisionLib::VRect r, double step) const;
    // Hover mode only: highlit while the point (canvas) is inside or on the
    // rectangle. No repaint.
    void mouse_move(const HLXVisionLib::VPoint2D& point);

    // The middles of the top and bottom edges (canvas).
    static HLXVisionLib::VPoint2D inq_top_handle(const HLXVisionLib::VRect& r);
    static HLXVisionLib::VPoint2D inq_bottom_handle(const HLXVisionLib::VRect& r);

    void paint(QPainter& painter, const QTransform& transform) override;
    // Hover mode: the distance to the rectangle (0 inside); a box that is
    // neither editable nor in hover mode: -1; else the distance to the
    // nearer handle circle (12 s taken as canvas units), the bottom handle
    // winning ties.
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 14; }

    QColor color;
    HLXVisionLib::VRect rect;
    HLXVisionLib::VRect saved_rect;
    bool editable = false;
    bool highlit = false;
    bool dragging = false;
    int active_handle = 0;
    double line_width = 6.0;
    double opacity = 1.0;
    bool show_on_hover = false;
    HLXVisionLib::VString label;

private:
    void draw_label(QPainter& painter, const QTransform& transform) const;
};

// KYBodyDrawNavigatorRect: the frame on the navigator canvas round the part
// of the picture the main canvas shows. Dragging it moves the frame with
// the spot where it was grabbed kept under the pointer; the navigator mode
// reads `dragging` and hands `rect` to the view manager, which applies the
// view's limits. The frame itself is never limited. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QRect>

class KYBodyDrawNavigatorRect : public VQDraw
{
public:
    KYBodyDrawNavigatorRect() = default;
    explicit KYBodyDrawNavigatorRect(const QColor& c) : color(c) {}

    // Shows the frame at r (canvas coordinates); no repaint.
    void set_rect(const HLXVisionLib::VRect& r);

    // The whole-pixel box round the rectangle, canvas coordinates.
    QRect inq_bounds() const;
    // The whole-pixel box round the four mapped corners.
    QRect inq_bounds(const QTransform& transform) const;

    void paint(QPainter& painter, const QTransform& transform) override;
    // -1 before the first set_rect; else 0 inside, the distance to the
    // outline outside.
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    // snap is not used.
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    // Puts the frame back where the drag began.
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 14; }

    bool inq_rect_unset() const { return rect_unset; }
    bool inq_highlit() const { return highlit; }

    HLXVisionLib::VRect rect;
    bool dragging = false;

private:
    QColor color{255, 0, 0, 255};
    HLXVisionLib::VRect saved_rect;
    // Pointer minus the frame's centre, taken at the first drag step.
    HLXVisionLib::VPoint2D grab_offset{0.0, 0.0, true};
    bool rect_unset = true;
    bool highlit = false;
};

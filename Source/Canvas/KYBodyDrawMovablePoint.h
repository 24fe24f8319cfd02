// KYBodyDrawMovablePoint: a filled circle at a canvas point that the user
// drags, with an optional HTML label beside it; the skin markup places the
// belly button with it. The radius is in canvas units, so the circle follows
// the zoom while its 4-pixel outline does not; under the pointer it turns
// into a ring. Escape during a drag puts it back where the drag began.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QPointF>

class KYBodyDrawMovablePoint : public VQDraw
{
public:
    // The radius is truncated to whole canvas units.
    KYBodyDrawMovablePoint(const QColor& color, double radius);

    void set_position(const QPointF& p) { position = p; }
    HLXVisionLib::VRect draw_label(HLXVisionLib::VString label, HLXVisionLib::VPoint2D position, QPainter& painter,
                                   const QTransform& transform, const QColor& background, double dx, double dy);
    // The circle's screen box with its outline, and the label's box when one
    // is shown.
    QRect inq_bounds(const QTransform& transform) const;

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 11; }

    QColor color;
    QPointF position;
    QPointF saved_position;
    bool highlit = false;
    bool show_label = true;
    bool dragging = false;
    int radius = 0;
    HLXVisionLib::VString label;

private:
    QRect last_label_box;
};

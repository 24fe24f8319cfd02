// KYBodyDrawCurveHandle: a round grip the user drags on the curve markup
// canvas, one per curve handle and one per skeleton joint. The owner writes
// position, radius and m_visible and reads dragging; the grip paints
// itself, answers hit tests and keeps the drag bookkeeping but never moves
// itself. Within its radius it reports a tiny distance (d / 10000), so it
// wins over nearly any other drawable of its layer. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QRect>

class KYBodyDrawCurveHandle : public VQDraw
{
public:
    KYBodyDrawCurveHandle() = default;

    // The square to repaint: side 1 + 2 s radius in canvas units about the
    // centre, mapped through the transform.
    QRect inq_bounds(const QTransform& transform) const;
    QRect inq_bounds() const;

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 19; }

    // A grip never placed lies far outside any picture.
    HLXVisionLib::VPoint2D position{-100000.0, -100000.0};
    HLXVisionLib::VPoint2D saved_position{0.0, 0.0, false};
    bool highlit = false;
    bool dragging = false;
    double radius = 12.0;
};

// KYBodyDrawCurveRegion: the outline of the region inside which the dragged
// curve handle may move, painted (never filled) over the curve markup
// canvas while the drag is held against it. Points inside the closed
// region are at distance 0. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VContour.h"

#include <QColor>
#include <QRect>

class KYBodyDrawCurveRegion : public VQDraw
{
public:
    KYBodyDrawCurveRegion() = default;
    KYBodyDrawCurveRegion(const QColor& c, double width) : color(c), line_width(width) {}

    // Copies the points and the closed flag; no repaint.
    void set_contour(const HLXVisionLib::VContour& c) { contour = c; }
    // The bounding box of the mapped points, without the pen; empty for
    // fewer than two points.
    QRect inq_bounds(const QTransform& transform) const;
    QRect inq_bounds() const;

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void start_drag(const QTransform&) override {}
    void end_drag(const QTransform&) override {}
    void abort_drag(const QTransform&) override {}
    int inq_type() override { return 13; }

    QColor color{255, 255, 255, 100};
    HLXVisionLib::VContour contour;
    double line_width = 12.0;
};

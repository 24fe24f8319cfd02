// VQCircleDraw: a circle, outlined or filled, its radius in canvas units or
// (screen_radius) in widget pixels, optionally clipped to a widget
// rectangle.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VCircle.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class VQCircleDraw : public VQDraw
{
public:
    VQCircleDraw() = default;

    void set(HLXVisionLib::VCircle circle);
    void set_opacity(int alpha) { color.setAlpha(alpha); }
    // Canvas pixels: one pixel beyond the circle's extent on every side
    // (right and bottom are the last pixels inside).
    QRect inq_bounds() const;

    void paint(QPainter& painter, const QTransform& view) override;
    // max(0, distance to the centre - radius).
    double inq_distance(const QPointF& point) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 2; }

    QPointF center;
    double radius = 0.0;
    // Widget rectangle to clip to; unused while its width and height are 0.
    QRectF clip_rect{0, 0, 0, 0};
    QColor color{255, 255, 255, 255};
    double line_width = 2.0;
    bool outline = true;
    bool filled = false;
    bool screen_radius = false;
};

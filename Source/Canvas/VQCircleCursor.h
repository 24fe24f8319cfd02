// VQCircleCursor: the outline of a round brush: a ring in its colour with a
// white ring one pixel inside, optionally a second pair at a fraction of the
// radius. The radius is in canvas units, so the ring follows the zoom. Never
// hit.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"

class VQCircleCursor : public VQDraw
{
public:
    VQCircleCursor(const HLXVisionLib::VRgb& color, double radius);

    HLXVisionLib::VRect inq_canvas_rect() const;
    // As VQCircleDraw::inq_bounds, from the position and the radius.
    QRect inq_bounds() const;

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 1; }

    HLXVisionLib::VPoint2D position;
    double radius = 0.0;
    HLXVisionLib::VRgb color;
    double line_width = 1.0;
    int alpha = 255;
    bool show_inner_circle = false;
    double inner_radius_ratio = 0.0;
};

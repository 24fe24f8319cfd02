// VQCircleCursor: the outline of a round brush: a ring in its colour with a
// white ring one pixel inside, optionally a second pair at a fraction of the
// radius.
#pragma once

#include "Source/Canvas/VQCursorDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"

class VQCircleCursor : public VQCursorDraw
{
public:
    VQCircleCursor(const HLXVisionLib::VRgb& color, double radius);

    HLXVisionLib::VRect inq_canvas_rect() const;

    void paint(QPainter& painter, const QTransform& view) override;
    int inq_type() override { return 1; }

    bool show_inner_circle = false;
    double inner_radius_ratio = 0.0;
};

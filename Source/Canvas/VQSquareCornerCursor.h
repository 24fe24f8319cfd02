// VQSquareCornerCursor: the four corner marks of a square brush, each arm a
// fraction of the side, in its colour with white marks two pixels inside;
// optionally the marks of an inner square. Never hit.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"

class VQSquareCornerCursor : public VQDraw
{
public:
    VQSquareCornerCursor(const HLXVisionLib::VRgb& color, double radius);

    HLXVisionLib::VRect inq_canvas_rect() const;
    QRect inq_bounds() const;

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 21; }

    HLXVisionLib::VPoint2D position;
    // Half the side, canvas units.
    double radius = 0.0;
    HLXVisionLib::VRgb color;
    int alpha = 255;
    double corner_fraction = 0.2;
    double line_width = 1.0;
    bool show_inner_square = false;
    double inner_ratio = 0.0;
};

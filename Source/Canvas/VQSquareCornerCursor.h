// VQSquareCornerCursor: the four corner marks of a square brush, each arm a
// fraction of the side, in its colour with white marks two pixels inside;
// optionally the marks of an inner square.
#pragma once

#include "Source/Canvas/VQCursorDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"

class VQSquareCornerCursor : public VQCursorDraw
{
public:
    VQSquareCornerCursor(const HLXVisionLib::VRgb& color, double radius);

    // The radius is half the side.
    HLXVisionLib::VRect inq_canvas_rect() const;

    void paint(QPainter& painter, const QTransform& view) override;
    int inq_type() override { return 21; }

    double corner_fraction = 0.2;
    bool show_inner_square = false;
    double inner_ratio = 0.0;
};

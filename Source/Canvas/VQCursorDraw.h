// VQCursorDraw: what the brush outlines share: a position and a radius in
// canvas units, so the outline follows the zoom, its colour, opacity and
// line width, and the bounds of the square the radius spans. Never hit.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <QPointF>

class VQCursorDraw : public VQDraw
{
public:
    VQCursorDraw(const HLXVisionLib::VRgb& color, double radius);

    // The square of the position and the radius, floor and ceiling taken,
    // one pixel wider on every side.
    QRect inq_bounds() const;

    void update(const QTransform&) override {}

    HLXVisionLib::VPoint2D position;
    double radius = 0.0;
    HLXVisionLib::VRgb color;
    double line_width = 1.0;
    int alpha = 255;

protected:
    // The radius in widget pixels, the position mapped through the view in
    // *centre; 0 when the position is not set.
    double inq_view_radius(const QTransform& view, QPointF* centre) const;
};

// VQLineDraw: a straight segment between two canvas points, solid or dashed,
// optionally over a black line of twice its width. Pens are s x the nominal
// width, truncated (0 draws one pixel). A line built with VQLineDraw() has
// an invalid colour, width 1, no outline and a solid pen.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QColor>

class VQLineDraw : public VQDraw
{
public:
    VQLineDraw() = default;
    VQLineDraw(const QColor& color, double line_width, bool outline);

    void set_line(HLXVisionLib::VPoint2D point1, HLXVisionLib::VPoint2D point2);
    void set_line(const HLXVisionLib::VLineSegment2D& segment);
    HLXVisionLib::VPoint2D inq_point1() const { return point1; }
    HLXVisionLib::VPoint2D inq_point2() const { return point2; }
    HLXVisionLib::VLineSegment2D to_line_segment() const;
    // The box of the two points in canvas coordinates; the transform is not
    // applied.
    QRect inq_bounds(const QTransform& view) const;

    void paint(QPainter& painter, const QTransform& view) override;
    // The distance to the segment; -1 while an end point is undefined (the
    // line is not drawn then).
    double inq_distance(const QPointF& point) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 9; }

    QColor color;
    double line_width = 1.0;
    bool outline = false;
    HLXVisionLib::VPoint2D point1;
    HLXVisionLib::VPoint2D point2;
    bool dashed = false;
};

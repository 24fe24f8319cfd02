// VQContourDraw: an open or closed polyline in its colour over a wider black
// one, optionally with its vertices marked. Widths are widget pixels and do
// not follow the screen scale. It is never hit.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VContour.h"

#include <QColor>

class VQContourDraw : public VQDraw
{
public:
    explicit VQContourDraw(const QColor& color);

    void set_contour(const HLXVisionLib::VContour& c);
    HLXVisionLib::VContour inq_contour() const { return contour; }
    // A width that reaches the outline's widens the outline to width + 2.
    void set_line_width(double width);
    void set_outline_width(double width) { outline_width = width; }
    double inq_line_width() const { return line_width; }
    double inq_outline_width() const { return outline_width; }
    QRect inq_bounds() const;
    QRect inq_bounds(const QTransform& view) const;
    // The polyline once, in that colour and width (truncated).
    void draw_contour(QPainter& painter, const QTransform& view, QColor color, double width) const;

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform& view) override;
    void drag(const QTransform& view, const QPointF& point, bool snap) override;
    int inq_type() override { return 4; }

    QColor color;
    bool outline = true;
    bool empty = true;
    HLXVisionLib::VContour contour;
    bool show_points = false;
    double line_width = 2.0;
    double outline_width = 4.0;
};

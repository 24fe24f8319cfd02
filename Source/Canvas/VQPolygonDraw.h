// VQPolygonDraw: a polygon, outlined with a two-pixel pen and filled with a
// brush pattern, both in its colour. It is hit anywhere inside (distance 0)
// and near its outline.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VContour.h"

#include <QColor>

class VQPolygonDraw : public VQDraw
{
public:
    explicit VQPolygonDraw(const QColor& color);

    void set_contour(const HLXVisionLib::VContour& c);
    const HLXVisionLib::VContour& inq_contour() const { return contour; }
    void set_color(const QColor& c) { color = c; }
    void set_brush_pattern(Qt::BrushStyle pattern) { brush_pattern = pattern; }
    // The contour's box in canvas coordinates, or of its points mapped
    // through the view.
    QRect inq_bounds() const;
    QRect inq_bounds(const QTransform& view) const;

    void paint(QPainter& painter, const QTransform& view) override;
    // -1 before the first contour; else the contour's distance, 0 inside.
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& view) override;
    void hit(const QTransform& view) override;
    void unhit(const QTransform& view) override;
    void drag(const QTransform& view, const QPointF& point, bool snap) override;
    int inq_type() override { return 13; }

    QColor color;
    bool empty = true;
    bool outline = true;
    HLXVisionLib::VContour contour;
    bool highlit = false;
    Qt::BrushStyle brush_pattern = Qt::Dense3Pattern;
};

// VQSVGDraw: an SVG drawing in a turned rectangle of the canvas; dragging
// turns it about its centre (while rotatable) and Escape puts it back. Its
// hit distance is the squared distance to the rectangle, tested against the
// canvas's threshold as it stands.
//
// A file that does not load as SVG (missing, empty, truncated, not SVG), or
// whose view box is not a size above 0 and at most a million units, draws
// nothing.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QString>

class QSvgRenderer;

class VQSVGDraw : public VQDraw
{
public:
    VQSVGDraw() = default;
    explicit VQSVGDraw(const QString& file_name);
    ~VQSVGDraw() override;

    void set_center(const HLXVisionLib::VPoint2D& c) { draw_rect.center = c; }
    void set_angle(double radians) { draw_rect.angle = radians; }
    double inq_angle() const { return draw_rect.angle; }
    void set_width(double w) { draw_rect.set_width(w); }
    void set_height(double h) { draw_rect.set_height(h); }
    void set_draw_rect(const HLXVisionLib::VRect& r) { draw_rect = r; }
    const HLXVisionLib::VRect& inq_draw_rect() const { return draw_rect; }
    // Local point -> turned by the angle, moved to the centre, then the
    // view's scale and translation (its rotation and shear are not used).
    QTransform inq_transform_to_render_location(const QTransform& view) const;
    // The corners mapped through the view, bounded and rounded.
    QRect inq_bounds(const QTransform& view) const;
    // True when the renderer holds a drawing that can be painted.
    bool inq_drawable() const;

    void paint(QPainter& painter, const QTransform& view) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& view) override;
    void hit(const QTransform& view) override;
    void unhit(const QTransform& view) override;
    void start_drag(const QTransform& view) override;
    void drag(const QTransform& view, const QPointF& point, bool snap) override;
    void abort_drag(const QTransform& view) override;
    int inq_type() override { return 25; }

    QSvgRenderer* renderer = nullptr;
    HLXVisionLib::VRect draw_rect;
    bool rotatable = true;
    bool highlit = false;
    HLXVisionLib::VRect saved_draw_rect;
};

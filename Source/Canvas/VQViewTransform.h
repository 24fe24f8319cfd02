// VQViewTransform: which part of canvas space a view shows, and how. Canvas
// coordinates are pixels of the loaded picture; widget coordinates are pixels
// of the view, origin top left, y downwards. A canvas point p is shown at
// (W / 2, H / 2) + scale R(rotation) (p - centre) in a widget of W x H.
//
// The fits refuse a result that is not a finite scale above 0 (a widget of no
// size, bounds of no extent in the direction fitted): they return false and
// leave the transform as it was, so no singular view ever reaches a canvas.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

class VQViewTransform
{
public:
    VQViewTransform() = default;

    void set_scale(double s) { scale = s; }
    void set_rotation(double degrees) { rotation = degrees; }
    void set_center(const QPointF& c) { centre = c; }
    double inq_scale() const { return scale; }
    double inq_rotation() const { return rotation; }
    const QPointF& inq_center() const { return centre; }

    // Show bounds, turned by rotation degrees about their centre, in a widget
    // of the given size: whole (the smaller of the two scales), by its width
    // or by its height. False, and nothing changed, when the scale would not
    // be finite and above 0.
    bool fit_to_bounds(const QRectF& bounds, double rotation, int width, int height);
    bool fit_to_bounds_width(const QRectF& bounds, double rotation, int width);
    bool fit_to_bounds_height(const QRectF& bounds, double rotation, int height);

    // The canvas-to-widget transform for a widget of that size.
    void get_qtransform(QTransform& out, int width, int height) const;
    QTransform inq_qtransform(int width, int height) const;

    // A fraction t of the way to target: scale and centre linearly, the
    // rotation along the shorter turn (not normalised afterwards).
    VQViewTransform interpolate_to(const VQViewTransform& target, double t) const;

    // The angle in [0, 360). A value that is not finite warns and gives 0.
    static double normalise_rotation(double degrees);

    // Widget pixels per canvas unit.
    double scale = 1.0;
    // Degrees, Qt's sense of rotation about the z axis.
    double rotation = 0.0;
    // The canvas point shown at the centre of the widget.
    QPointF centre;

private:
    // The bounding box of bounds turned about its centre, and that centre.
    static QRectF turned_box(const QRectF& bounds, double rotation, QPointF* centre);
    bool accept(double s, const QPointF& c, double rotation);
};

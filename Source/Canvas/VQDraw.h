// VQDraw: a drawable of a canvas. The canvas paints its visible drawables in
// ascending layer under its canvas-to-widget transform (the view) and its
// controller hit-tests and drags them; every point argument is in canvas
// coordinates.
//
// Ownership: a drawable added to a canvas belongs to that canvas, which
// deletes it when it is cleared or destroyed; VQCanvas::remove and
// release_from_canvas hand it back. Owners keep plain pointers and forget
// them when the canvas is cleared.
#pragma once

#include <QPointF>
#include <QRect>
#include <QTransform>

class QPainter;
class VQCanvas;

class VQDraw
{
public:
    VQDraw() = default;
    virtual ~VQDraw() = default;
    VQDraw(const VQDraw&) = delete;
    VQDraw& operator=(const VQDraw&) = delete;

    virtual void paint(QPainter& painter, const QTransform& view) = 0;
    // Canvas units from the point to the drawable; below 0: not hit there.
    virtual double inq_distance(const QPointF& point);
    virtual int inq_layer();
    virtual void set_layer(int layer);
    // True: a hover that finds the hit drawable again leaves it be; false:
    // it is unhit and hit again.
    virtual bool inq_keep_hit();
    // Recomputes (and repaints) what the drawable keeps for this view.
    virtual void update(const QTransform& view) = 0;
    virtual void hit(const QTransform& view);
    virtual void unhit(const QTransform& view);
    virtual void start_drag(const QTransform& view);
    // snap is true unless Alt is held.
    virtual void drag(const QTransform& view, const QPointF& point, bool snap);
    // Always preceded by a last drag to the release point.
    virtual void end_drag(const QTransform& view);
    // Escape during a drag.
    virtual void abort_drag(const QTransform& view);
    virtual int inq_type() = 0;

    // Called by the canvas only.
    void set_canvas(VQCanvas* canvas) { m_canvas = canvas; }
    VQCanvas* inq_canvas() const { return m_canvas; }

    // Saves the painter, then sets t after its current transform.
    static void set_painter_transform(QPainter& painter, const QTransform& t);
    static void restore_painter_transform(QPainter& painter);

    // True when the drawable was on no canvas, or its canvas gave it back;
    // the caller owns it then.
    bool release_from_canvas();

protected:
    // The canvas's screen scale: its logical dots per inch / 100; 1 outside
    // a canvas.
    double inq_screen_scale() const;
    // s x w truncated to whole pixels.
    int scaled_width(double w) const;
    // Asks the canvas widget to repaint r (widget pixels).
    void repaint_rect(const QRect& r) const;
    // The canvas widget's rectangle (0, 0, W, H); outside a canvas, the
    // painter's device.
    QRect inq_widget_rect(const QPainter& painter) const;

    VQCanvas* m_canvas = nullptr;

public:
    bool m_visible = true;

protected:
    int m_layer = 0;

public:
    bool m_hit_enabled = true;
};

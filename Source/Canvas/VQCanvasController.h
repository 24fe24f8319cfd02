// VQCanvasController: the input half of a canvas. It receives the canvas's
// events (the virtual handlers, all empty here), keeps the hit drawable
// under the pointer and runs the drag protocol: a press on the hit drawable
// starts a drag, moves with a button held drag it, a release gives a last
// drag to its point and ends it, Escape aborts it.
//
// The hit drawable is kept as a plain pointer: before every use it is looked
// up in the canvas by address and forgotten when the canvas no longer holds
// it (validated).
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QPointF>
#include <QTransform>

class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QWheelEvent;
class VQCanvas;
class VQDraw;

class VQCanvasController
{
public:
    VQCanvasController() = default;
    // Detaches from its canvas, so the canvas keeps no dead controller.
    virtual ~VQCanvasController();
    VQCanvasController(const VQCanvasController&) = delete;
    VQCanvasController& operator=(const VQCanvasController&) = delete;

    virtual void mouseMoveEvent(QMouseEvent*) {}
    virtual void mousePressEvent(QMouseEvent*) {}
    virtual void mouseReleaseEvent(QMouseEvent*) {}
    virtual void mouseDoubleClickEvent(QMouseEvent*) {}
    virtual void wheelEvent(QWheelEvent*) {}
    virtual void enterEvent(QEvent*) {}
    virtual void leaveEvent(QEvent*) {}
    virtual void keyPressEvent(QKeyEvent*) {}
    virtual void keyReleaseEvent(QKeyEvent*) {}
    virtual void resizeEvent(QResizeEvent*) {}
    virtual void dragEnterEvent(QDragEnterEvent*) {}
    virtual void dropEvent(QDropEvent*) {}
    virtual void panEvent(HLXVisionLib::VPoint2D) {}
    virtual void pinchZoomEvent(HLXVisionLib::VPoint2D, double) {}
    virtual void viewBoundsChange() {}
    virtual void animate_view_end() {}
    // Ends at once an animation of the view that the canvas shares with
    // others (one run by a view manager above the canvas), at its target.
    virtual void end_shared_view_animation() {}
    virtual void hit_draw_changed(VQDraw*) {}

    void attach(VQCanvas* canvas);
    void detach();
    VQCanvas* inq_canvas() const { return m_canvas; }
    QPointF inq_canvas_position(QMouseEvent* event) const;
    QTransform get_qtransform() const;
    VQDraw* inq_hit_draw();
    bool inq_hit_draw_valid();
    bool inq_dragging() const { return m_dragging; }
    static bool inq_snap(QMouseEvent* event);

    VQDraw* hit_test(QMouseEvent* event);
    VQDraw* on_mouse_move(QMouseEvent* event);
    VQDraw* on_mouse_press(QMouseEvent* event);
    VQDraw* on_mouse_double_click(QMouseEvent* event);
    VQDraw* on_mouse_release(QMouseEvent* event);
    void on_key_press(QKeyEvent* event);
    // A drag the program starts on a drawable it just put under the pointer.
    void start_dragging(VQDraw* draw);
    void set_hit(VQDraw* draw, bool start_dragging);
    // Forgets the hit drawable and deletes every drawable of the canvas.
    void clear_canvas();

protected:
    // Forgets m_hit_draw when the canvas no longer holds it.
    void validate_hit_draw();

    VQCanvas* m_canvas = nullptr;
    VQDraw* m_hit_draw = nullptr;
    bool m_dragging = false;
};

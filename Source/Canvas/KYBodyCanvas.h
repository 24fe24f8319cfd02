// KYBodyCanvas: the QML item the user works on ("left_canvas",
// "right_canvas", "navigator_canvas"), stacked over the picture item of the
// same view. It owns a hidden drawing canvas (VQCanvas) and the canvas
// controller, paints the canvas's drawables and turns every mouse, hover,
// wheel, key, drop and touch event it receives into canvas events, which
// the controller hands to the mode of its canvas.
//
// Nothing happens before initialise: events are dropped (hover enter and
// leave still move the keyboard focus) and nothing is painted. While input
// is switched off (set_receive_mouse_events(false)) events are dropped too.
//
// Touch: one finger is a mouse press, moves and a release, and a leave one
// second after the release unless another touch starts first; two fingers
// pinch-zoom about their midpoint, three or more pan. A pinch whose start
// distance is 0, or which gives a factor that is not finite and above 0,
// does not zoom. GUI thread only.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QQuickPaintedItem>
#include <QRect>

#include <memory>

class QTimeLine;
class QTouchEvent;
class KYBodyCanvasController;
class KYBodyImageCanvas;
class KYBodyMain;
class ZGeneralPixelMap;
class VQCanvas;

class KYBodyCanvas : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit KYBodyCanvas(QQuickItem* parent = nullptr);
    ~KYBodyCanvas() override;

    // Creates the controller and the drawing canvas, attaches them and
    // builds the display objects. A second call warns and does nothing.
    void initialise(KYBodyMain* main, KYBodyImageCanvas* image_canvas);

    VQCanvas* inq_canvas() const { return canvas; }
    KYBodyCanvasController* inq_controller() const { return controller; }
    KYBodyImageCanvas* inq_image_canvas() const { return image_canvas; }
    KYBodyMain* inq_main() const { return main; }
    bool inq_receive_mouse_events() const { return receive_events; }

    Q_INVOKABLE void set_receive_mouse_events(bool receive_events);

    // Repaints the picture item, and, while the main mode is ready to draw,
    // the drawing canvas and this item (the rectangle, or all for a null one).
    void update(const QRect& rect = QRect());
    // The drawing canvas takes the item's size (truncated); the view is
    // refitted unless the view manager is animating the right canvas.
    void resize_content(double width, double height);
    // The same with the item's "width" and "height" properties.
    void resize_content();
    void clear_display_objects();
    void set_pixmap(ZGeneralPixelMap* map, double device_pixel_ratio);

    void paint(QPainter* painter) override;

public slots:
    void touch_leave_event();
    void handle_canvas_changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void touchEvent(QTouchEvent* event) override;
    void geometryChanged(const QRectF& new_geometry, const QRectF& old_geometry) override;
    void multiTouchEvent(QTouchEvent* event);

private:
    // The drawing canvas exists and input is received.
    bool gated() const { return canvas && receive_events; }
    // Hands the event to the drawing canvas and repaints, while input is passed on.
    void forward_and_repaint(QEvent* event);
    // Which of the controller's three canvases this is.
    bool is_left() const;
    bool is_right() const;
    // The main mode exists and is ready to draw.
    bool main_mode_ready() const;
    // A mouse event of the given type at the first touch point.
    void synthesise(QTouchEvent* event, QEvent::Type type);

    VQCanvas* canvas = nullptr;
    KYBodyCanvasController* controller = nullptr;
    KYBodyImageCanvas* image_canvas = nullptr;
    KYBodyMain* main = nullptr;
    bool receive_events = true;
    bool in_mouse_move = false;
    std::unique_ptr<QTouchEvent> touch_leave;
    QTimeLine* touch_leave_time_line = nullptr;
    double last_pinch_scale = 0.0;
    HLXVisionLib::VPoint2D last_pan_centre;
};

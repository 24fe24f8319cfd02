/*
 * Feeds the input of a Qt Quick item to a separate drawing canvas and paints that canvas back
 * through the item. The usual path is a test of gated(), a synchronous sendEvent to the canvas,
 * then update(), so the repaint is requested after the event has been handled. Painting needs both
 * initialise and a main mode that is ready to draw. One-finger touches call the mouse handlers
 * directly, while pinches and pans are measured against the previous touch event, whose values are
 * kept in last_pinch_scale and last_pan_centre.
 */
#include "Source/Canvas/KYBodyCanvas.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeBase.h"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QTimeLine>
#include <QTouchEvent>
#include <QVariant>

#include <cmath>

using HLXVisionLib::VPoint2D;

KYBodyCanvas::KYBodyCanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // A Quick item gets no hover, button or touch events until it asks for them, so without these
    // calls the handlers below would stay silent.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    setFlag(QQuickItem::ItemAcceptsInputMethod, true);
    setFiltersChildMouseEvents(true);
    // Runs for 1000 ms after a touch ends. The item is its parent, so Qt deletes it.
    touch_leave_time_line = new QTimeLine(1000, this);
    connect(touch_leave_time_line, &QTimeLine::finished, this, &KYBodyCanvas::touch_leave_event);
}

KYBodyCanvas::~KYBodyCanvas()
{
    // Stopped first, so that no delayed leave is sent while the controller and the canvas are
    // being deleted.
    touch_leave_time_line->stop();
    // The controller detaches itself from the canvas; the canvas deletes
    // its drawables.
    delete controller;
    delete canvas;
}

void KYBodyCanvas::initialise(KYBodyMain* m, KYBodyImageCanvas* image)
{
    // A non-null canvas is the mark of an initialised item.
    if (canvas) {
        VWarn("KYBodyCanvas::initialise -- the canvas is already initialised\n");
        return;
    }
    image_canvas = image;
    controller = new KYBodyCanvasController(m, image);
    canvas = new VQCanvas();
    // Moves without a button (hovering) reach a widget only while it tracks
    // the mouse: they drive the drawables' highlighting.
    canvas->setMouseTracking(true);
    canvas->resize(std::max(0, int(width())), std::max(0, int(height())));
    connect(canvas, &VQCanvas::changed, this, &KYBodyCanvas::handle_canvas_changed);
    controller->attach(canvas);
    controller->update_display_objects();
    // Set last: while main is null, main_mode_ready() is false, so change signals sent while the
    // display objects are built refresh the picture item and nothing more.
    main = m;
}

void KYBodyCanvas::set_receive_mouse_events(bool receive)
{
    receive_events = receive;
}

// --- Which canvas -------------------------------------------------------------------

bool KYBodyCanvas::is_left() const
{
    return main && main->inq_left_canvas() == this;
}

bool KYBodyCanvas::is_right() const
{
    return main && main->inq_right_canvas() == this;
}

// Asks the main mode whichever canvas this is, so the left and navigator canvases wait for it too.
bool KYBodyCanvas::main_mode_ready() const
{
    const KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr;
    return mode && mode->inq_ready_to_draw();
}

// --- Refresh and size ---------------------------------------------------------------

void KYBodyCanvas::update(const QRect& rect)
{
    // The picture item is refreshed in full, even for a partial rectangle and even while the main
    // mode is not ready.
    if (image_canvas)
        image_canvas->update(QRect());
    if (!main_mode_ready())
        return;
    if (canvas)
        canvas->update();
    if (rect.isNull())
        QQuickPaintedItem::update();
    else
        QQuickPaintedItem::update(rect);
}

void KYBodyCanvas::handle_canvas_changed()
{
    update(QRect());
}

void KYBodyCanvas::resize_content(double w, double h)
{
    if (!canvas)
        return;
    // NaN, infinite and negative sizes become 0, and fractions are cut off: 640.9 gives 640.
    const int iw = std::isfinite(w) && w > 0.0 ? int(w) : 0;
    const int ih = std::isfinite(h) && h > 0.0 ? int(h) : 0;
    canvas->resize(iw, ih);
    KYBodyCanvasViewManager* manager = main ? main->inq_view_manager() : nullptr;
    // The canvas already has its new size here; what is skipped is the refit, which would disturb
    // the view the manager is changing.
    if (is_right() && manager && manager->inq_view_rect_changing())
        return;
    canvas->fit_bounds_to_view();
    canvas->update();
    // is_right() is true only with main set, so main needs no test of its own. The navigator shows
    // what the right canvas sees and has to follow its new view.
    if (is_right() && main->inq_navigator_mode()) {
        main->inq_navigator_mode()->change_bounds(canvas->inq_view_rect());
        if (KYBodyCanvas* navigator = main->inq_navigator_canvas())
            navigator->update(QRect());
    }
}

void KYBodyCanvas::resize_content()
{
    resize_content(property("width").toFloat(), property("height").toFloat());
}

void KYBodyCanvas::clear_display_objects()
{
    if (controller)
        controller->clear_display_objects();
}

void KYBodyCanvas::set_pixmap(ZGeneralPixelMap* map, double device_pixel_ratio)
{
    if (image_canvas)
        image_canvas->set_pixmap(map, device_pixel_ratio);
}

void KYBodyCanvas::paint(QPainter* painter)
{
    if (!canvas || !main_mode_ready())
        return;
    // main_mode_ready() has already shown that main is not null.
    const KYBodyCanvasViewManager* manager = main->inq_view_manager();
    const HLXVisionLib::VString visibility = manager ? manager->inq_canvas_visibility() : HLXVisionLib::VString();
    // The navigator is neither left nor right, so these two settings never hide it.
    if (is_left() && visibility == "RIGHT_CANVAS_ONLY")
        return;
    if (is_right() && visibility == "LEFT_CANVAS_ONLY")
        return;
    canvas->paint(painter);
}

// --- Pointer, keys, drops -------------------------------------------------------------

void KYBodyCanvas::forward_and_repaint(QEvent* event)
{
    if (!gated())
        return;
    QCoreApplication::sendEvent(canvas, event);
    update(QRect());
}

void KYBodyCanvas::mousePressEvent(QMouseEvent* event)
{
    forward_and_repaint(event);
}

void KYBodyCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    forward_and_repaint(event);
}

void KYBodyCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!canvas)
        return;
    // Processing events below can deliver another move while this method is still running. The
    // nested call drops its move and returns, so moves neither recurse deeper nor reach the canvas
    // out of turn.
    if (in_mouse_move || !receive_events) {
        QCoreApplication::processEvents();
        return;
    }
    // Must be set before events are processed, or the nested call would not see it.
    in_mouse_move = true;
    QCoreApplication::processEvents();
    // Processing events may have switched input off or torn the canvas down.
    if (canvas && receive_events) {
        QCoreApplication::sendEvent(canvas, event);
        update(QRect());
    }
    in_mouse_move = false;
}

void KYBodyCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (gated())
        QCoreApplication::sendEvent(canvas, event);
}

void KYBodyCanvas::mouseUngrabEvent()
{
    QQuickPaintedItem::mouseUngrabEvent();
}

void KYBodyCanvas::wheelEvent(QWheelEvent* event)
{
    forward_and_repaint(event);
}

void KYBodyCanvas::keyPressEvent(QKeyEvent* event)
{
    if (!gated())
        return;
    canvas->process_key_press_event(event);
    update(QRect());
}

void KYBodyCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (!gated())
        return;
    canvas->process_key_release_event(event);
    update(QRect());
}

void KYBodyCanvas::dropEvent(QDropEvent* event)
{
    if (gated())
        QCoreApplication::sendEvent(canvas, event);
}

void KYBodyCanvas::hoverMoveEvent(QHoverEvent* event)
{
    if (!gated())
        return;
    // All three positions are in item coordinates, so a receiver can rely on the local one but not
    // on the window or screen one. Ctrl, Shift and Alt are not passed on either.
    QMouseEvent move(QEvent::MouseMove, event->posF(), event->posF(), event->posF(), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    update(QRect());
}

void KYBodyCanvas::hoverEnterEvent(QHoverEvent*)
{
    if (!canvas)
        return;
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(canvas, &enter);
    // Key events reach a Quick item only while it has active focus, so the focus follows the
    // pointer.
    forceActiveFocus(Qt::OtherFocusReason);
}

void KYBodyCanvas::hoverLeaveEvent(QHoverEvent*)
{
    if (!gated())
        return;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    setFocus(false);
}

void KYBodyCanvas::geometryChanged(const QRectF& new_geometry, const QRectF& old_geometry)
{
    if (gated())
        resize_content(new_geometry.width(), new_geometry.height());
    // Called whether or not the content was resized, since Qt Quick needs the base class to see
    // each geometry change.
    QQuickPaintedItem::geometryChanged(new_geometry, old_geometry);
}

// --- Touch ----------------------------------------------------------------------------

void KYBodyCanvas::synthesise(QTouchEvent* event, QEvent::Type type)
{
    // The caller must have checked that there is at least one touch point; touchEvent does.
    const QPointF p = event->touchPoints().first().pos();
    QMouseEvent mouse(type, p, p, p, Qt::LeftButton, Qt::LeftButton, event->modifiers());
    switch (type) {
    case QEvent::MouseButtonPress:
        // Calling the handlers directly gives touch the same input test and the same guard against
        // nested moves as the mouse.
        mousePressEvent(&mouse);
        break;
    case QEvent::MouseMove:
        mouseMoveEvent(&mouse);
        break;
    default:
        mouseReleaseEvent(&mouse);
        break;
    }
}

void KYBodyCanvas::touchEvent(QTouchEvent* event)
{
    if (!gated() || event->touchPoints().isEmpty())
        return;
    if (event->touchPoints().size() > 1) {
        event->accept();
        multiTouchEvent(event);
        return;
    }
    switch (event->type()) {
    case QEvent::TouchBegin:
        // 0 and an unset point mean that there is no earlier sample, so the next pinch or pan
        // starts afresh.
        last_pinch_scale = 0.0;
        last_pan_centre = VPoint2D();
        synthesise(event, QEvent::MouseButtonPress);
        if (canvas) {
            // Cancels the leave still pending from the previous touch, which would otherwise
            // arrive in the middle of this one.
            touch_leave_time_line->stop();
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(canvas, &enter);
        }
        break;
    case QEvent::TouchUpdate:
        synthesise(event, QEvent::MouseMove);
        break;
    case QEvent::TouchEnd:
        synthesise(event, QEvent::MouseButtonRelease);
        // The copy serves as a mark that a leave is due; touch_leave_event tests that it exists
        // and reads nothing from it.
        touch_leave = std::make_unique<QTouchEvent>(*event);
        // QTimeLine::start does nothing on a running time line, so it is stopped first to get the
        // full second again.
        touch_leave_time_line->stop();
        touch_leave_time_line->start();
        break;
    default:
        return;
    }
    event->accept();
}

void KYBodyCanvas::touch_leave_event()
{
    if (canvas && touch_leave && receive_events) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(canvas, &leave);
    }
    // Cleared even when no leave was sent, so a leave suppressed by switched-off input is not made
    // up for later.
    touch_leave.reset();
}

void KYBodyCanvas::multiTouchEvent(QTouchEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
        return;
    if (!canvas)
        return;
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (points.size() == 2) {
        const QPointF a = points[0].pos(), b = points[1].pos();
        const QPointF a0 = points[0].startPos(), b0 = points[1].startPos();
        const double now = std::hypot(a.x() - b.x(), a.y() - b.y());
        const double start = std::hypot(a0.x() - b0.x(), a0.y() - b0.y());
        // Scale since the fingers went down: 100 apart at the start and 150 now gives 1.5.
        const double s = now / start;
        // Fingers that started or now are at one point give no scale.
        if (!std::isfinite(s) || !(s > 0.0))
            return;
        // The first sample becomes its own reference, giving a factor of 1 and no zoom. If s is
        // 1.2 and then 1.5, the second event zooms by 1.5 / 1.2 = 1.25.
        if (last_pinch_scale == 0.0)
            last_pinch_scale = s;
        const double f = s / last_pinch_scale;
        last_pinch_scale = s;
        if (f != 1.0 && std::isfinite(f) && f > 0.0)
            canvas->pinchZoomEvent(VPoint2D((a.x() + b.x()) / 2.0, (a.y() + b.y()) / 2.0), f);
    } else if (points.size() >= 3) {
        double x = 0.0, y = 0.0;
        for (const QTouchEvent::TouchPoint& p : points) {
            x += p.pos().x();
            y += p.pos().y();
        }
        // The mean of all finger positions, so one finger moving alone pans by only its share.
        const VPoint2D c(x / points.size(), y / points.size());
        if (!last_pan_centre.set_flag)
            last_pan_centre = c;
        // Previous minus current: fingers moving 10 to the right give -10, which moves the view
        // left and so lets the picture follow the fingers.
        const VPoint2D d = last_pan_centre - c;
        last_pan_centre = c;
        if (d.x != 0.0 || d.y != 0.0)
            canvas->panEvent(d);
    }
}

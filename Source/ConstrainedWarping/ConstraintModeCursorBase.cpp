/*
 * Shows a circle cursor for tools that supply their radius through virtual methods, and passes its
 * ownership between this object and the canvas. Starting the mode puts the cursor on the canvas
 * and ending it takes the cursor off again. A radius change enters at cursor_changed, which
 * resizes the circle and goes on through preview_cursor to the tool's own handler. The timer hides
 * a preview that was shown while the pointer was outside.
 */
#include "Source/ConstrainedWarping/ConstraintModeCursorBase.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"

#include <QKeyEvent>

ConstraintModeCursorBase::ConstraintModeCursorBase(const QString& mode_name, ConstrainedWarpingInterface* i)
    : ConstraintMode(mode_name, i), cursor(new VQCircleCursor(HLXVisionLib::VRgb(0, 0, 0), 0.0))
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &ConstraintModeCursorBase::handle_timeout);
}

ConstraintModeCursorBase::~ConstraintModeCursorBase()
{
    // On a canvas the cursor is the canvas's; otherwise it is ours.
    if (!cursor_on_canvas)
        delete cursor;
}

void ConstraintModeCursorBase::mode_started()
{
    ConstraintMode::mode_started();
    cursor->m_visible = false;
    if (VQCanvas* canvas = interface->inq_canvas()) {
        canvas->add(cursor);
        cursor_on_canvas = true;
    }
    preview_cursor();
}

void ConstraintModeCursorBase::mode_ended()
{
    ConstraintMode::mode_ended();
    timer.stop();
    // Clearing the flag below makes the destructor responsible for the cursor again, so it has to
    // be off the canvas by then.
    if (cursor_on_canvas && cursor->inq_canvas())
        cursor->inq_canvas()->remove(cursor);
    cursor_on_canvas = false;
}

void ConstraintModeCursorBase::zero_draw_items()
{
    timer.stop();
    // The old cursor is the canvas's, so it is replaced rather than deleted. The new one has
    // radius 0 until the next move or radius change.
    if (cursor_on_canvas)
        cursor = new VQCircleCursor(HLXVisionLib::VRgb(0, 0, 0), 0.0);
    cursor_on_canvas = false;
}

void ConstraintModeCursorBase::preview_cursor()
{
    if (!pointer_inside) {
        if (VQCanvas* canvas = interface->inq_canvas()) {
            // The centre is in view coordinates and has to be converted, because the cursor
            // position is in canvas coordinates.
            const QPointF c = QRectF(canvas->rect()).center();
            cursor->position = canvas->inq_canvas_position(HLXVisionLib::VPoint2D(c.x(), c.y()));
        }
        cursor->m_visible = true;
        // Starting a running timer restarts it, so a series of radius changes keeps the preview up
        // until one second after the last.
        timer.start();
    }
    // This stays outside the branch so that the tool also hears of a change made while the pointer
    // is inside, for example in mid-stroke.
    handle_brush_radius_changed();
    interface->update_canvas();
}

void ConstraintModeCursorBase::handle_timeout()
{
    cursor->m_visible = false;
    interface->update_canvas();
    // The timer repeats by default, so it is stopped after its first timeout.
    timer.stop();
}

void ConstraintModeCursorBase::enter_event(QEvent* event)
{
    (void)event;
    cursor->m_visible = true;
    pointer_inside = true;
    timer.stop();
}

void ConstraintModeCursorBase::leave_event(QEvent* event)
{
    (void)event;
    cursor->m_visible = false;
    pointer_inside = false;
}

void ConstraintModeCursorBase::mouse_move(QPointF point, QMouseEvent* event)
{
    (void)event;
    cursor->position = HLXVisionLib::VPoint2D(point.x(), point.y());
    cursor->radius = inq_brush_radius();
}

void ConstraintModeCursorBase::cursor_changed()
{
    // The radius signal stays connected while the tool is inactive, so it has to be ignored here.
    if (!active)
        return;
    cursor->radius = inq_brush_radius();
    preview_cursor();
}

void ConstraintModeCursorBase::key_press(QKeyEvent* event)
{
    ConstraintMode::key_press(event);
    if (event->isAccepted())
        return;
    const QString text = event->text();
    double sign = 0.0;
    if (text == QLatin1String("[") || text == QLatin1String("{") || event->key() == Qt::Key_BracketLeft ||
        event->key() == Qt::Key_BraceLeft)
        sign = -1.0;
    else if (text == QLatin1String("]") || text == QLatin1String("}") || event->key() == Qt::Key_BracketRight ||
             event->key() == Qt::Key_BraceRight)
        sign = 1.0;
    else
        return;
    event->accept();
    const ConstrainedWarpingInterfaceConfig* config = interface->inq_config();
    // With a configured range of 1 to 51 one key press changes the radius by 0.5.
    const double step = (config->inq_maximum_brush_radius() - config->inq_minimum_brush_radius()) / 100.0;
    set_brush_radius(inq_brush_radius() + sign * step);
}

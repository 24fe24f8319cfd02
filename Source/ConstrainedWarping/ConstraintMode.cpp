/*
 * Supplies the shared behaviour of the tools: the event-only mouse methods convert the position
 * and call the virtual point methods, which do nothing here. Subclasses override those and must
 * supply reset() and delete_permitted().
 */
#include "Source/ConstrainedWarping/ConstraintMode.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include <QKeyEvent>
#include <QMouseEvent>

ConstraintMode::ConstraintMode(const QString& mode_name, ConstrainedWarpingInterface* i)
    : name(mode_name), interface(i)
{
}

ConstraintMode::~ConstraintMode() = default;

void ConstraintMode::mode_started()
{
    active = true;
    // reset() runs with active already true here and still true in mode_ended(), so a tool's
    // reset() sees itself as active in both.
    reset();
}

void ConstraintMode::mode_ended()
{
    reset();
    active = false;
}

void ConstraintMode::enter_event(QEvent* event)
{
    (void)event;
}

void ConstraintMode::leave_event(QEvent* event)
{
    (void)event;
}

void ConstraintMode::key_press(QKeyEvent* event)
{
    const int key = event->key();
    // When deleting is not permitted, the key falls through to the Escape test and has no effect.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && delete_permitted()) {
        interface->delete_selected_patches();
        return;
    }
    if (key == Qt::Key_Escape)
        reset();
}

void ConstraintMode::mouse_press(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

void ConstraintMode::mouse_move(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

void ConstraintMode::mouse_release(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

QPointF ConstraintMode::canvas_position(QMouseEvent* event) const
{
    VQCanvas* canvas = interface->inq_canvas();
    // Without a canvas the widget position is used unconverted.
    return canvas ? canvas->inq_canvas_position(event) : event->localPos();
}

// A subclass that overrides the point form hides this overload by name, unless it adds a using
// declaration; calls through ConstraintMode are unaffected.
void ConstraintMode::mouse_press(QMouseEvent* event)
{
    mouse_press(canvas_position(event), event);
}

void ConstraintMode::mouse_move(QMouseEvent* event)
{
    mouse_move(canvas_position(event), event);
}

void ConstraintMode::mouse_release(QMouseEvent* event)
{
    mouse_release(canvas_position(event), event);
}

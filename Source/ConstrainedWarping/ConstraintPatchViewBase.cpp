/*
 * Tracks the canvas a patch view's drawings are on and leaves the drawing itself to the subclass
 * hooks. The canvas pointer is set before the add hook and cleared after the remove or zero hook,
 * so a hook can still ask inq_canvas() for it. The static helpers move or destroy single drawings,
 * and the mouse and patch handlers do nothing unless overridden.
 */
#include "Source/ConstrainedWarping/ConstraintPatchViewBase.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQDraw.h"

const QColor ConstraintPatchViewBase::s_base_color(0, 255, 0, 255);

ConstraintPatchViewBase::ConstraintPatchViewBase(ConstrainedWarpingInterface* i) : interface(i) {}

ConstraintPatchViewBase::~ConstraintPatchViewBase() = default;

void ConstraintPatchViewBase::mouse_press(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

void ConstraintPatchViewBase::mouse_move(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

void ConstraintPatchViewBase::mouse_release(QPointF point, QMouseEvent* event)
{
    (void)point;
    (void)event;
}

void ConstraintPatchViewBase::patch_changed(ConstraintPatchBase* patch)
{
    (void)patch;
}

void ConstraintPatchViewBase::patch_selected_changed(ConstraintPatchBase* patch)
{
    (void)patch;
}

void ConstraintPatchViewBase::add_draw_items(VQCanvas* c)
{
    canvas = c;
    add_patch_draw_items(c);
    // This is the signal without arguments, not the listener method of the same name that takes a
    // patch.
    emit patch_selected_changed();
}

void ConstraintPatchViewBase::remove_draw_items()
{
    remove_patch_draw_items();
    canvas = nullptr;
}

void ConstraintPatchViewBase::zero_draw_items()
{
    // Drawings taken off the canvas before it was cleared are still the
    // view's own and stay alive.
    if (canvas)
        zero_patch_draw_items();
    canvas = nullptr;
}

const QColor& ConstraintPatchViewBase::inq_color(bool selected)
{
    // Both colours are made on the first call and then kept, which is what allows returning a
    // reference.
    static const QColor selected_color = create_color(true);
    static const QColor unselected_color = create_color(false);
    return selected ? selected_color : unselected_color;
}

QColor ConstraintPatchViewBase::create_color(bool selected)
{
    QColor c = s_base_color;
    c.setAlpha(inq_alpha(selected));
    return c;
}

void ConstraintPatchViewBase::put_on(VQCanvas* c, VQDraw* draw)
{
    if (c && draw)
        c->add(draw);
}

void ConstraintPatchViewBase::take_off(VQDraw* draw)
{
    if (draw && draw->inq_canvas())
        draw->inq_canvas()->remove(draw);
}

void ConstraintPatchViewBase::destroy_draw(VQDraw* draw)
{
    // On a false result the drawing must not be deleted here; destroy() clears the caller's
    // pointer in both cases.
    if (draw && draw->release_from_canvas())
        delete draw;
}

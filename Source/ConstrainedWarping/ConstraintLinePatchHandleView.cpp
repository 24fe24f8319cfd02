/*
 * Turns pointer events into set_model_point() calls, which subclasses map onto the line. The
 * circle is not moved by the drag itself: the patch changes, patch_changed() follows, and
 * place_handle() reads the point back, so the circle shows what the patch accepted.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchHandleView.h"

#include "Source/Canvas/VQCircleDraw.h"

#include <QMouseEvent>

ConstraintLinePatchHandleView::ConstraintLinePatchHandleView(ConstrainedWarpingInterface* i, ConstraintLinePatch* line)
    : ConstraintPatchListeningView<ConstraintLinePatch>(i, line)
{
}

ConstraintLinePatchHandleView::~ConstraintLinePatchHandleView()
{
    destroy(handle);
}

// Called when the view is added, not from the constructor: place_handle() needs inq_model_point(),
// which is pure virtual here and has no subclass version to run during base construction.
void ConstraintLinePatchHandleView::create_handle()
{
    if (handle)
        return;
    handle = new VQCircleDraw();
    handle->color = QColor(0, 200, 0, 255);
    handle->radius = 5.0;
    handle->screen_radius = true;
    handle->filled = true;
    handle->line_width = 3.0;
    handle->m_hit_enabled = false;
    handle->set_layer(5);
    place_handle();
}

void ConstraintLinePatchHandleView::place_handle()
{
    if (!handle)
        return;
    const HLXVisionLib::VPoint2D p = inq_model_point();
    handle->center = QPointF(p.x, p.y);
}

void ConstraintLinePatchHandleView::mouse_press(QPointF point, QMouseEvent* event)
{
    const HLXVisionLib::VPoint2D c = inq_model_point();
    const double dx = c.x - point.x();
    const double dy = c.y - point.y();
    // The limit itself is outside: a pointer off by (10, 9) gives 181 and grabs, one off by (10,
    // 10) gives 200 and does not.
    if (dx * dx + dy * dy < GRAB_DISTANCE_SQUARED) {
        set_model_point(HLXVisionLib::VPoint2D(point.x(), point.y()));
        dragging = true;
        event->accept();
    }
}

void ConstraintLinePatchHandleView::mouse_move(QPointF point, QMouseEvent* event)
{
    if (!dragging)
        return;
    set_model_point(HLXVisionLib::VPoint2D(point.x(), point.y()));
    event->accept();
}

void ConstraintLinePatchHandleView::mouse_release(QPointF point, QMouseEvent* event)
{
    // A release that ends no drag stays unaccepted, so another handle can still take it.
    if (!dragging)
        return;
    set_model_point(HLXVisionLib::VPoint2D(point.x(), point.y()));
    dragging = false;
    event->accept();
}

void ConstraintLinePatchHandleView::add_patch_draw_items(VQCanvas* c)
{
    create_handle();
    put_on(c, handle);
}

void ConstraintLinePatchHandleView::remove_patch_draw_items()
{
    take_off(handle);
}

void ConstraintLinePatchHandleView::zero_patch_draw_items()
{
    handle = nullptr;
}

void ConstraintLinePatchHandleView::patch_changed(ConstraintPatchBase* p)
{
    (void)p;
    place_handle();
}

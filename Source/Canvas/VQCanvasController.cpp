/*
 * Turns mouse and key events into calls on a single drawable: hit_test picks it, and the press,
 * move, release and Escape handlers then drive its drag. They share m_hit_draw, which a plain
 * hover also sets, and m_dragging, which tells a running drag from that hover. Moves with the left
 * or right button held skip the hit test, so a drag keeps its drawable even when the pointer
 * leaves it.
 */
#include "Source/Canvas/VQCanvasController.h"

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QKeyEvent>
#include <QMouseEvent>

VQCanvasController::~VQCanvasController()
{
    // A canvas that has since been given another controller keeps that one.
    if (m_canvas && m_canvas->inq_controller() == this)
        m_canvas->detach_controller();
}

void VQCanvasController::attach(VQCanvas* canvas)
{
    if (m_canvas) {
        VWarn("VQCanvasController::attach -- a canvas is already attached\n");
        return;
    }
    if (!canvas)
        return;
    m_canvas = canvas;
    m_canvas->attach_controller(this);
}

void VQCanvasController::detach()
{
    if (!m_canvas) {
        VWarn("VQCanvasController::Canvas not attached\n");
        return;
    }
    if (m_canvas->inq_controller() == this)
        m_canvas->detach_controller();
    // The drawable stays with the canvas being left, so it is forgotten without unhit or
    // abort_drag.
    m_hit_draw = nullptr;
    m_dragging = false;
    m_canvas = nullptr;
}

QPointF VQCanvasController::inq_canvas_position(QMouseEvent* event) const
{
    // Matches the identity transform that get_qtransform returns without a canvas.
    if (!m_canvas)
        return QPointF(event->pos());
    return m_canvas->inq_canvas_position(event);
}

QTransform VQCanvasController::get_qtransform() const
{
    return m_canvas ? m_canvas->inq_qtransform() : QTransform();
}

void VQCanvasController::validate_hit_draw()
{
    // A drawable the canvas no longer holds may already be deleted, so it is not called here, not
    // even to abort its drag.
    if (m_hit_draw && (!m_canvas || !m_canvas->inq_item_in_canvas(m_hit_draw))) {
        m_hit_draw = nullptr;
        m_dragging = false;
    }
}

VQDraw* VQCanvasController::inq_hit_draw()
{
    validate_hit_draw();
    return m_hit_draw;
}

bool VQCanvasController::inq_hit_draw_valid()
{
    return inq_hit_draw() != nullptr;
}

bool VQCanvasController::inq_snap(QMouseEvent* event)
{
    return !(event->modifiers() & Qt::AltModifier);
}

VQDraw* VQCanvasController::hit_test(QMouseEvent* event)
{
    if (!m_canvas)
        return nullptr;
    const QTransform view = get_qtransform();
    const QPointF p = inq_canvas_position(event);
    // Has to run before the unhit calls below, which would otherwise reach a drawable that has
    // left the canvas.
    validate_hit_draw();
    VQDraw* h = m_canvas->find_hit(p);
    if (h) {
        // When inq_keep_hit is false, the same drawable goes through unhit, hit and
        // hit_draw_changed again on each hover.
        if (h == m_hit_draw && h->inq_keep_hit())
            return h;
        if (m_hit_draw)
            m_hit_draw->unhit(view);
        m_hit_draw = h;
        h->hit(view);
        m_canvas->setCursor(Qt::ArrowCursor);
        hit_draw_changed(h);
    } else if (m_hit_draw) {
        m_hit_draw->unhit(view);
        m_hit_draw = nullptr;
        m_canvas->setCursor(Qt::CrossCursor);
        hit_draw_changed(nullptr);
    }
    return h;
}

VQDraw* VQCanvasController::on_mouse_move(QMouseEvent* event)
{
    // A move with just the middle button held still counts as a hover.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        return hit_test(event);
    if (m_dragging && inq_hit_draw_valid())
        m_hit_draw->drag(get_qtransform(), inq_canvas_position(event), inq_snap(event));
    return nullptr;
}

VQDraw* VQCanvasController::on_mouse_press(QMouseEvent* event)
{
    VQDraw* h = hit_test(event);
    if (!h)
        return nullptr;
    h->start_drag(get_qtransform());
    m_dragging = true;
    return h;
}

VQDraw* VQCanvasController::on_mouse_double_click(QMouseEvent* event)
{
    return hit_test(event);
}

VQDraw* VQCanvasController::on_mouse_release(QMouseEvent* event)
{
    if (!m_dragging)
        return inq_hit_draw();
    if (inq_hit_draw_valid()) {
        const QTransform view = get_qtransform();
        m_hit_draw->drag(view, inq_canvas_position(event), inq_snap(event));
        m_hit_draw->end_drag(view);
    }
    m_dragging = false;
    // The drawable stays hit after its drag; this is null if the check above found it gone from
    // the canvas.
    return m_hit_draw;
}

void VQCanvasController::on_key_press(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    if (!m_dragging)
        return;
    if (inq_hit_draw_valid())
        m_hit_draw->abort_drag(get_qtransform());
    // No unhit follows an abort, so a drawable that shows a highlight has to drop it in its own
    // abort_drag.
    m_hit_draw = nullptr;
    m_dragging = false;
}

void VQCanvasController::start_dragging(VQDraw* draw)
{
    // This check also clears a drag whose drawable has left the canvas, so it comes before the
    // m_dragging test.
    if (inq_hit_draw_valid()) {
        VWarn("VQCanvasController::m_hit_draw already set\n");
        return;
    }
    if (m_dragging) {
        VWarn("VQCanvasController::already dragging\n");
        return;
    }
    if (!draw)
        return;
    m_hit_draw = draw;
    draw->start_drag(get_qtransform());
    if (m_canvas)
        m_canvas->setCursor(Qt::ArrowCursor);
    m_dragging = true;
}

// Sets the drag flag without calling start_drag, and does not report through hit_draw_changed.
// Passing false for start_dragging leaves a running drag's flag as it is.
void VQCanvasController::set_hit(VQDraw* draw, bool start_dragging)
{
    const QTransform view = get_qtransform();
    if (inq_hit_draw_valid())
        m_hit_draw->unhit(view);
    m_hit_draw = draw;
    if (start_dragging)
        m_dragging = true;
    if (draw)
        draw->hit(view);
}

void VQCanvasController::clear_canvas()
{
    // Forgotten before remove_all deletes the drawables, so the pointer does not outlive its
    // target.
    m_hit_draw = nullptr;
    m_dragging = false;
    if (m_canvas)
        m_canvas->remove_all();
}

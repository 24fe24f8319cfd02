/*
 * Routes canvas events to the mode that inq_mode() finds and then, for pointer events, to the
 * inherited on_mouse steps. A Ctrl press is the exception: it records a start point and view, and
 * later moves shift that view until the left button is released. Pans and pinches compute a new
 * view rectangle and hand it to the view manager, while the zoom operations act on m_canvas
 * itself. Rebuilding the display objects is bracketed by the mode's ready flag.
 */
#include "Source/Canvas/KYBodyCanvasController.h"

#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQColorDraw.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Rounds to whole pixels, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
VPoint2D rounded(const QPointF& p)
{
    return VPoint2D(std::round(p.x()), std::round(p.y()));
}

}  // namespace

KYBodyCanvasController::KYBodyCanvasController(KYBodyMain* m, KYBodyImageCanvas* image) : main(m), image_canvas(image)
{
}

KYBodyCanvasController::~KYBodyCanvasController() = default;

// Looked up on each call and not stored, so a change of mode takes effect with the next event.
KYBodyModeBase* KYBodyCanvasController::inq_mode() const
{
    return main ? main->inq_mode_for_controller(this) : nullptr;
}

// 0 stands for "no scale"; callers must test for it before dividing.
double KYBodyCanvasController::inq_scale() const
{
    if (!m_canvas || m_canvas->width() <= 0 || m_canvas->height() <= 0)
        return 0.0;
    const double s = m_canvas->inq_transform().inq_scale();
    return std::isfinite(s) && s > 0.0 ? s : 0.0;
}

void KYBodyCanvasController::set_shared_view(const VRect& r)
{
    // An empty or non-finite rectangle is dropped here and the shared view stays as it was.
    if (r.inq_is_empty() || !std::isfinite(r.center.x) || !std::isfinite(r.center.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
        return;
    if (KYBodyCanvasViewManager* manager = main ? main->inq_view_manager() : nullptr)
        manager->set_view_rect(CHANGED_BY_VIEW_MANAGER, r);
}

void KYBodyCanvasController::push_cursor(Qt::CursorShape shape)
{
    if (KYBodyCursor* cursor = main ? main->inq_cursor() : nullptr)
        cursor->push_cursor(shape);
}

void KYBodyCanvasController::restore_cursor()
{
    if (KYBodyCursor* cursor = main ? main->inq_cursor() : nullptr)
        cursor->restore_original_cursor();
}

// --- Display objects -------------------------------------------------------------

void KYBodyCanvasController::new_image(const VRect& picture)
{
    if (!m_canvas)
        return;
    // The view is set before the objects are built again, so an overlay that reads it while being
    // built gets the new picture's view.
    m_canvas->set_view_bounds(picture.to_q_rectf());
    m_canvas->fit_bounds_to_view();
    update_display_objects();
}

void KYBodyCanvasController::update_display_objects()
{
    KYBodyModeBase* mode = inq_mode();
    // The flag is down while the drawables are deleted and rebuilt. For the main mode this also
    // stops KYBodyCanvas::paint from drawing a half-built set.
    if (mode)
        mode->set_ready_to_draw_flag(false);
    clear_display_objects();
    add_display_objects();
    // Needed as well as the call in add_display_objects, which raises the flag only with a project
    // open; without it the plain fill would leave the mode not ready.
    if (mode)
        mode->set_ready_to_draw_flag(true);
    update_canvas();
}

void KYBodyCanvasController::clear_display_objects()
{
    clear_canvas();
    if (KYBodyModeBase* mode = inq_mode())
        mode->clear_display_objects();
}

void KYBodyCanvasController::add_display_objects()
{
    const KYBodySession* session = main ? main->inq_session() : nullptr;
    if (session && session->inq_project()) {
        if (KYBodyModeBase* mode = inq_mode()) {
            mode->add_display_objects(this);
            mode->set_ready_to_draw_flag(true);
        }
    } else if (m_canvas) {
        // The canvas deletes its drawables, so nothing is kept here. This method removes nothing
        // itself: clear first, or a second fill is added on top.
        m_canvas->add(new VQColorDraw(QColor(45, 45, 45, 255)));
    }
}

void KYBodyCanvasController::update_canvas()
{
    if (m_canvas)
        m_canvas->update();
}

void KYBodyCanvasController::viewBoundsChange()
{
    if (KYBodyModeBase* mode = inq_mode())
        mode->update_canvas_image();
}

void KYBodyCanvasController::end_shared_view_animation()
{
    if (KYBodyCanvasViewManager* manager = main ? main->inq_view_manager() : nullptr)
        manager->end_animation();
}

void KYBodyCanvasController::resizeEvent(QResizeEvent*)
{
    if (m_canvas)
        m_canvas->fit_bounds_to_view();
}

// --- Zoom ---------------------------------------------------------------------------

void KYBodyCanvasController::zoom_to_rect(const VRect& r)
{
    if (!m_canvas)
        return;
    m_canvas->set_view_bounds(m_canvas->find_visible_area_for_view_bounds(r.to_q_rectf()));
    m_canvas->fit_bounds_to_view();
    update_canvas();
}

void KYBodyCanvasController::animate_to_rect(const VRect& r)
{
    if (!m_canvas)
        return;
    m_canvas->animate_to_view_bounds(m_canvas->find_visible_area_for_view_bounds(r.to_q_rectf()));
    update_canvas();
}

void KYBodyCanvasController::zoom_fit()
{
    const KYBodySession* session = main ? main->inq_session() : nullptr;
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    // Without a project or its image data the view is left alone.
    if (project && project->inq_image_data())
        zoom_to_rect(project->inq_image_data()->inq_original_image_rect());
}

void KYBodyCanvasController::zoom_to_scale(double s)
{
    if (m_canvas)
        zoom_to_image_size_scale(m_canvas->width(), m_canvas->height(), s);
}

void KYBodyCanvasController::zoom_to_image_scale(double s)
{
    if (m_canvas && image_canvas)
        zoom_to_image_size_scale(image_canvas->inq_pixmap().width(), image_canvas->inq_pixmap().height(), s);
}

void KYBodyCanvasController::zoom_to_image_size_scale(double w, double h, double s)
{
    // Written as !(x > 0.0) so that NaN is refused too. The callers have already checked m_canvas.
    if (!(s > 0.0) || !std::isfinite(s) || !(w > 0.0) || !(h > 0.0))
        return;
    const VRect view = m_canvas->inq_view_rect();
    if (view.inq_is_empty())
        return;
    // A larger s shows less of the picture: a widget of 800 x 600 at s = 2 shows 400 x 300 units
    // about the same centre, and at s = 0.5 it shows 1600 x 1200.
    zoom_to_rect(VRect(view.center, w / s, h / s, 0.0));
}

void KYBodyCanvasController::zoom_by(double f)
{
    if (m_canvas)
        m_canvas->zoom(f);
    update_canvas();
}

void KYBodyCanvasController::center_canvas()
{
    if (!m_canvas || !image_canvas)
        return;
    // Takes the size of the displayed pixmap, where zoom_fit takes the original image rectangle
    // from the project.
    const QPixmap& p = image_canvas->inq_pixmap();
    m_canvas->set_view_bounds(VRect(p.width(), p.height()).to_q_rectf());
    m_canvas->fit_bounds_to_view();
    update_canvas();
}

// --- Pointer ---------------------------------------------------------------------------

void KYBodyCanvasController::mouseMoveEvent(QMouseEvent* event)
{
    KYBodyModeBase* mode = inq_mode();
    // Panning depends on the recorded start point and not on Ctrl, so letting go of the key in
    // mid-drag does not end it.
    if (inq_panning()) {
        const double scale = inq_scale();
        if (scale > 0.0) {
            const VPoint2D p = rounded(event->localPos());
            // Measured from the press and not from the last move, so rounding errors do not add
            // up. With scale 2, a pointer that went from x = 100 to 60 gives (100 - 60) / 2 = 20
            // units to the right for the view.
            const VPoint2D offset = (pan_start_point - p) * (1.0 / scale);
            set_shared_view(pan_start_view_rect.inq_translate(offset));
        }
    } else if (mode && !(event->modifiers() & Qt::ControlModifier)) {
        mode->mouse_move(event);
    }
    on_mouse_move(event);
}

void KYBodyCanvasController::mousePressEvent(QMouseEvent* event)
{
    KYBodyModeBase* mode = inq_mode();
    const Qt::MouseButton button = event->button();
    // Other buttons are left to whoever else wants them, though on_mouse_press below still sees
    // the event.
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        event->ignore();
    } else if ((event->modifiers() & Qt::ControlModifier) && pan_enabled) {
        // A pan: no hit test, no drawable drag.
        if (mode) {
            // Setting this point is what starts the pan, as inq_panning() reads its set flag. The
            // view is recorded with it because each move is applied to this starting view.
            pan_start_point = rounded(event->localPos());
            pan_start_view_rect = mode->inq_view_rect();
        }
        push_cursor(Qt::ClosedHandCursor);
        return;
    } else if (mode) {
        if (event->modifiers() & Qt::AltModifier)
            mode->mouse_press_alt(event);
        else
            mode->mouse_press(event);
    }
    on_mouse_press(event);
}

void KYBodyCanvasController::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (KYBodyModeBase* mode = inq_mode())
            mode->mouse_double_click(event);
    } else {
        event->ignore();
    }
    on_mouse_double_click(event);
}

void KYBodyCanvasController::mouseReleaseEvent(QMouseEvent* event)
{
    KYBodyModeBase* mode = inq_mode();
    if (event->button() == Qt::RightButton) {
        if (mode)
            mode->mouse_release_right(event);
        event->ignore();
    } else if (event->button() == Qt::LeftButton && inq_panning()) {
        // An unset point ends the pan.
        pan_start_point = VPoint2D();
        // With Ctrl still down, only the closed hand is popped and the cursor below it, normally
        // the open hand, returns. If Ctrl was released during the drag, keyReleaseEvent left the
        // cursor alone, so it is restored here.
        if (event->modifiers() & Qt::ControlModifier) {
            if (KYBodyCursor* cursor = main ? main->inq_cursor() : nullptr)
                cursor->pop_cursor();
        } else {
            restore_cursor();
        }
    } else if (event->button() == Qt::LeftButton) {
        if (mode)
            mode->mouse_release(event);
    } else {
        event->ignore();
    }
    // Also reached after a pan, whose press skipped on_mouse_press, so this step can get a release
    // without a press.
    on_mouse_release(event);
}

void KYBodyCanvasController::wheelEvent(QWheelEvent* event)
{
    if (KYBodyModeBase* mode = inq_mode())
        mode->wheel_moved(event);
}

void KYBodyCanvasController::enterEvent(QEvent* event)
{
    KYBodyModeBase* mode = inq_mode();
    if (!mode || !mode->inq_ready_to_draw())
        return;
    mode->enter_event(event);
    if (m_canvas)
        m_canvas->setFocus(Qt::OtherFocusReason);
    // Ctrl may have been pressed while the pointer was elsewhere, in which case no key press came
    // here. The enter event carries no modifiers, so the application is asked.
    if (!m_dragging && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && pan_enabled)
        push_cursor(Qt::OpenHandCursor);
}

void KYBodyCanvasController::leaveEvent(QEvent* event)
{
    KYBodyModeBase* mode = inq_mode();
    if (mode && mode->inq_ready_to_draw())
        mode->leave_event(event);
    // Done even without a ready mode, so that a hand cursor does not outlast the pointer's stay.
    restore_cursor();
}

// --- Keys -------------------------------------------------------------------------------

void KYBodyCanvasController::keyPressEvent(QKeyEvent* event)
{
    // No open hand during a drawable's drag, which Ctrl does not turn into a pan.
    if (!m_dragging && event->key() == Qt::Key_Control && pan_enabled)
        push_cursor(Qt::OpenHandCursor);
    if (KYBodyModeBase* mode = inq_mode())
        mode->key_press(event);
    on_key_press(event);
}

void KYBodyCanvasController::keyReleaseEvent(QKeyEvent* event)
{
    // While a pan runs the closed hand stays; mouseReleaseEvent restores the cursor when the
    // button goes up.
    if (!inq_panning() && event->key() == Qt::Key_Control && pan_enabled)
        restore_cursor();
    if (KYBodyModeBase* mode = inq_mode())
        mode->key_release(event);
}

// --- Touch gestures ---------------------------------------------------------------------

void KYBodyCanvasController::panEvent(VPoint2D d)
{
    KYBodyModeBase* mode = inq_mode();
    const double scale = inq_scale();
    if (!mode || scale <= 0.0)
        return;
    VRect r = mode->inq_view_rect();
    if (r.inq_is_empty())
        return;
    // d is in widget pixels and the view in canvas units: with scale 2, a d of -10 moves the view
    // 5 units left.
    r.translate(d * (1.0 / scale));
    set_shared_view(r);
}

void KYBodyCanvasController::pinchZoomEvent(VPoint2D c, double f)
{
    KYBodyModeBase* mode = inq_mode();
    if (!mode || !m_canvas || !std::isfinite(f) || !(f > 0.0))
        return;
    VRect r = mode->inq_view_rect();
    if (r.inq_is_empty())
        return;
    // The canvas point under the fingers, found with the view as it is before the zoom.
    const VPoint2D p = m_canvas->inq_canvas_position(c);
    r.rescale_height_width(1.0 / f);
    // Keeps that point in place on the screen. With f = 2, p at 100, the centre at 140 and a width
    // of 400, the new centre is 100 + 40 / 2 = 120 and the width 200; p lies a tenth of the width
    // left of the centre before and after.
    r.center = p + (r.center - p) * (1.0 / f);
    set_shared_view(r);
}

/*
 * Derives a target rectangle from the picture, skeleton or face, completes it to the visible
 * canvas's aspect and passes it to set_view_rect, at once or as a blend on each tick of one time
 * line. The current view is not stored here but read back from the visible canvas, so
 * canvas_visibility decides which view counts and which aspect applies. Visibility and pointer
 * requests made during an animation wait in two pending fields, handled in that order when it
 * finishes or is ended early.
 */
#include "Source/Canvas/KYBodyCanvasViewManager.h"

#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

const char* const s_left_only = "LEFT_CANVAS_ONLY";
const char* const s_right_only = "RIGHT_CANVAS_ONLY";

// The centre of an axis-aligned rectangle moved so that, along one axis, it
// shows r wholly while it lies as near the picture's centre as it can.
double moderated_centre(double r_centre, double r_size, double v_centre, double v_size, double p_centre)
{
    // lo lines up the low edges of the view and r, hi their high edges. A view larger than r gives
    // lo > hi, and a centre from hi to lo then shows r wholly. With r 40 wide at 100, a view 100
    // wide and the picture's centre at 200, lo is 130 and hi 70: the result is 130 and the view
    // spans 80 to 180. A view no larger than r keeps its own centre.
    const double lo = r_centre - r_size / 2.0 + v_size / 2.0;
    const double hi = r_centre + r_size / 2.0 - v_size / 2.0;
    if (lo > hi)
        return std::clamp(p_centre, hi, lo);
    return v_centre;
}

}  // namespace

KYBodyCanvasViewManager::KYBodyCanvasViewManager(KYBodyMain* m) : main(m)
{
    time_line.setEasingCurve(QEasingCurve::InOutSine);
    time_line.setUpdateInterval(20);
    connect(&time_line, &QTimeLine::valueChanged, this, &KYBodyCanvasViewManager::animate_view_tick);
    // Slots run in the order of their connection, so the visibility is applied before the pointer
    // is moved; end_animation calls them in the same order.
    connect(&time_line, &QTimeLine::finished, this,
            &KYBodyCanvasViewManager::change_canvas_visibility_after_view_change);
    connect(&time_line, &QTimeLine::finished, this, &KYBodyCanvasViewManager::move_mouse_after_view_change_internal);
}

KYBodyCanvasViewManager::~KYBodyCanvasViewManager()
{
    // stop() emits no finished(), so a visibility or pointer move still waiting is dropped, not
    // applied during destruction.
    time_line.stop();
}

// --- Helpers ---------------------------------------------------------------------

KYBodySession* KYBodyCanvasViewManager::inq_session() const
{
    return main ? main->inq_session() : nullptr;
}

bool KYBodyCanvasViewManager::inq_picture_open() const
{
    const KYBodySession* session = inq_session();
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    return data && data->inq_original_image_exists();
}

bool KYBodyCanvasViewManager::inq_interface_up() const
{
    return main && main->inq_left_canvas();
}

KYBodyCanvas* KYBodyCanvasViewManager::inq_visible_canvas() const
{
    if (!main)
        return nullptr;
    return canvas_visibility == s_left_only ? main->inq_left_canvas() : main->inq_right_canvas();
}

VRect KYBodyCanvasViewManager::inq_view_bounds() const
{
    const KYBodyCanvas* item = inq_visible_canvas();
    const VQCanvas* canvas = item ? item->inq_canvas() : nullptr;
    return canvas ? canvas->inq_view_rect() : VRect();
}

VRect KYBodyCanvasViewManager::fitted(const VRect& r) const
{
    KYBodyCanvas* item = inq_visible_canvas();
    VQCanvas* canvas = item ? item->inq_canvas() : nullptr;
    return canvas ? canvas->find_view_bounds(r) : r;
}

void KYBodyCanvasViewManager::follow(KYBodyModeBase* mode, KYBodyCanvas* item, const VRect& r, bool draw)
{
    // Without a mode the canvas item is not refreshed either; in refresh_canvas_image the two are
    // independent.
    if (!mode)
        return;
    mode->change_bounds(r);
    if (draw)
        mode->draw();
    if (item)
        item->update(QRect());
}

void KYBodyCanvasViewManager::refresh_canvas_image(KYBodyModeBase* mode, KYBodyCanvas* item)
{
    if (mode)
        mode->update_canvas_image();
    if (item)
        item->update(QRect());
}

// --- The shared view ---------------------------------------------------------------

void KYBodyCanvasViewManager::set_view_rect(KYBoundsChanged change_source, VRect r)
{
    // An open picture implies that main, session, project and image data exist, which is why the
    // pointers below are used unchecked.
    if (!inq_picture_open())
        return;
    // The navigator's mode takes the new bounds but is not asked to draw, unlike the left and
    // right modes.
    if (change_source != CHANGED_BY_NAVIGATOR)
        follow(main->inq_navigator_mode(), main->inq_navigator_canvas(), r, false);
    if (change_source != CHANGED_BY_LEFT_CANVAS)
        follow(main->inq_left_mode(), main->inq_left_canvas(), r, true);
    if (change_source != CHANGED_BY_RIGHT_CANVAS)
        follow(main->inq_main_mode(), main->inq_right_canvas(), r, true);
    const double picture_height = inq_session()->inq_project()->inq_image_data()->inq_original_image_height();
    // Inverse of the formula in zoom_canvases. A view as high as the picture gives x = 32 and
    // slider 62.5; 1/32 of its height gives 0 and 8 times its height gives 100. Values outside 0
    // to 100 are emitted unclamped.
    const double x = 32.0 * r.height / picture_height;
    // A view of no height, or a picture of none, has no slider position.
    if (x > 0.0 && std::isfinite(x))
        emit setZoomSlider(100.0 * std::log(x) / std::log(256.0));
}

void KYBodyCanvasViewManager::zoom_canvases(double scaling)
{
    if (!inq_picture_open() || !std::isfinite(scaling))
        return;
    const VRect view = inq_view_bounds();
    // The height is a divisor below; written this way the test also turns away NaN.
    if (!(view.height > 0.0))
        return;
    const double picture_height = inq_picture_bounds().height;
    // Slider 50 gives 2^4 / 32, half the picture's height, and 62.5 the whole height. The factor
    // passed on is relative to the current view, so a view already at h is left as it is.
    const double h = std::pow(2.0, 8.0 * scaling / 100.0) / 32.0 * picture_height;
    set_view_rect(CHANGED_BY_VIEW_MANAGER, view.inq_rescale_height_width(h / view.height));
}

void KYBodyCanvasViewManager::zoom_canvases_by(double f)
{
    // Zero, negative and NaN factors fail the first test, infinity the second.
    if (!(f > 0.0) || !std::isfinite(f))
        return;
    set_view_rect(CHANGED_BY_VIEW_MANAGER, inq_view_bounds().inq_rescale_height_width(f));
}

// --- Bounds --------------------------------------------------------------------------

VRect KYBodyCanvasViewManager::inq_picture_bounds() const
{
    const KYBodySession* session = inq_session();
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    return data ? data->inq_original_image_rect() : VRect();
}

VRect KYBodyCanvasViewManager::inq_face_bounds() const
{
    const KYBodySession* session = inq_session();
    const BodySculpting::BodyModelFace* face = session && !session->inq_lite_mode() ? session->inq_current_face()
                                                                                    : nullptr;
    if (!face)
        return inq_picture_bounds();
    // Leaves a margin round the face: a rectangle 200 high becomes 300 high.
    return face->inq_face_rect().inq_rescale_height_width(1.5);
}

VRect KYBodyCanvasViewManager::inq_body_bounds() const
{
    const KYBodySession* session = inq_session();
    const BodySculpting::Skeleton* skeleton = session && !session->inq_lite_mode()
                                                  ? session->inq_current_skeleton()
                                                  : nullptr;
    if (!skeleton)
        return inq_picture_bounds();
    VRect b = skeleton->inq_bounds(false);
    // The face height serves as the unit of margin, so the margin grows with the person's size in
    // the picture. The longer side gains one unit and the shorter side two: bounds of 400 by 1000
    // with a face 150 high become 700 by 1150. Equal sides take the second branch.
    const double a = skeleton->inq_face_rect().height;
    if (b.width > b.height) {
        b.set_width(b.width + a);
        b.set_height(b.height + 2.0 * a);
    } else {
        b.set_width(b.width + 2.0 * a);
        b.set_height(b.height + a);
    }
    // The margins may reach past the picture's edge, so they are cut back to it.
    return b.inq_intersection(inq_picture_bounds());
}

VRect KYBodyCanvasViewManager::moderate_bounds(const VRect& r) const
{
    // The fit settles the size; below, only the centre moves, on each axis by itself.
    VRect v = fitted(r);
    const VRect p = inq_picture_bounds();
    v.center.x = moderated_centre(r.center.x, r.width, v.center.x, v.width, p.center.x);
    v.center.y = moderated_centre(r.center.y, r.height, v.center.y, v.height, p.center.y);
    // Assigning x and y does not touch the flag, so the centre is marked as set explicitly.
    v.center.set_flag = true;
    return v;
}

// --- Jumps and animations ----------------------------------------------------------------

void KYBodyCanvasViewManager::set_to_picture()
{
    if (inq_interface_up())
        set_view_rect(CHANGED_BY_VIEW_MANAGER, fitted(inq_picture_bounds()));
}

void KYBodyCanvasViewManager::set_to_face()
{
    if (inq_interface_up())
        set_view_rect(CHANGED_BY_VIEW_MANAGER, fitted(inq_face_bounds()));
}

void KYBodyCanvasViewManager::set_to_body()
{
    if (inq_interface_up())
        set_view_rect(CHANGED_BY_VIEW_MANAGER, fitted(inq_body_bounds()));
}

void KYBodyCanvasViewManager::zoom_to_picture()
{
    // The raw bounds are passed on, because the animation fits its target itself.
    if (inq_interface_up())
        animate_to_canvas_view(inq_picture_bounds(), false, 250);
}

void KYBodyCanvasViewManager::zoom_to_face()
{
    if (inq_interface_up())
        animate_to_canvas_view(inq_face_bounds(), false, 250);
}

void KYBodyCanvasViewManager::zoom_to_body()
{
    if (inq_interface_up())
        animate_to_canvas_view(inq_body_bounds(), false, 250);
}

void KYBodyCanvasViewManager::animate_to_canvas_view(const VRect& rect, bool defer, int duration)
{
    // An animation under way is cut off without finished(), so a visibility or pointer move
    // waiting for it stays waiting until the next one ends. The new start is the view reached so
    // far, which avoids a jump.
    time_line.stop();
    // QTimeLine accepts only durations above zero.
    time_line.setDuration(std::max(1, duration));
    animation_target = rect;
    animation_start = inq_view_bounds();
    animation_pending = false;
    if (defer) {
        // The target stays unfitted while it waits, since the canvas it must fit may still change;
        // trigger_animation fits it.
        animation_pending = true;
        return;
    }
    start_animation_to_fitted_target();
}

void KYBodyCanvasViewManager::start_animation_to_fitted_target()
{
    animation_target = fitted(animation_target);
    time_line.start();
}

void KYBodyCanvasViewManager::trigger_animation()
{
    if (animation_pending) {
        // The layout has changed meanwhile: the visible canvas and its
        // aspect may be others.
        animation_start = inq_view_bounds();
        animation_target = fitted(animation_target);
        const KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr;
        const QString handle = mode ? mode->inq_handle() : QString();
        // The two handles exclude each other, so at most one replacement happens. When the body
        // bounds fail the inside test against the fitted target, EDIT_SKIN goes to the body and
        // EDIT_PICTURE to the whole picture; under other handles the target stands.
        if (handle == "EDIT_SKIN" && !inq_body_bounds().inq_is_inside(animation_target))
            animation_target = fitted(inq_body_bounds());
        if (handle == "EDIT_PICTURE" && !inq_body_bounds().inq_is_inside(animation_target))
            animation_target = fitted(inq_picture_bounds());
        time_line.start();
    }
    // Both flags are cleared even when nothing was pending, so visibility_changed covers the time
    // since the last call.
    animation_pending = false;
    visibility_changed = false;
}

void KYBodyCanvasViewManager::end_animation()
{
    if (time_line.state() == QTimeLine::NotRunning)
        return;
    // Stopping a time line does not emit finished(): its slots run here.
    time_line.stop();
    // At t = 1 the blend is the target itself, so the view lands there however far the animation
    // had come.
    animate_view_tick(1.0);
    change_canvas_visibility_after_view_change();
    move_mouse_after_view_change_internal();
}

void KYBodyCanvasViewManager::animate_view_tick(qreal t)
{
    const VRect& a = animation_start;
    const VRect& b = animation_target;
    // t arrives already eased by the time line, so a plain linear blend is enough: a width going
    // from 400 to 200 is 350 at t = 0.25. Centre and size are blended separately.
    const VPoint2D centre(a.center.x * (1.0 - t) + b.center.x * t, a.center.y * (1.0 - t) + b.center.y * t);
    set_view_rect(CHANGED_BY_VIEW_MANAGER,
                  VRect(centre, a.width * (1.0 - t) + b.width * t, a.height * (1.0 - t) + b.height * t, 0.0));
}

void KYBodyCanvasViewManager::change_canvas_visibility_after_view_change()
{
    if (pending_visibility.inq_is_empty())
        return;
    // The pending value is taken over and cleared before the signal goes out, so a slot that calls
    // back in does not find it again.
    canvas_visibility = pending_visibility;
    pending_visibility = VString();
    emit changeCanvasVisibility(canvas_visibility.to_q_string());
}

void KYBodyCanvasViewManager::move_mouse_after_view_change_internal()
{
    // set_flag tells whether a move is waiting; a default point stands for none.
    if (!pending_mouse_position.set_flag)
        return;
    // Copied first, because the field is reset before the mode is called. Without a main mode the
    // request is dropped.
    const VPoint2D p = pending_mouse_position;
    pending_mouse_position = VPoint2D();
    if (KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr)
        mode->move_mouse(p);
}

void KYBodyCanvasViewManager::move_mouse_after_view_change(const VPoint2D& p)
{
    if (inq_view_rect_changing()) {
        pending_mouse_position = p;
        return;
    }
    if (KYBodyModeBase* mode = main ? main->inq_main_mode() : nullptr)
        mode->move_mouse(p);
}

// --- Canvas visibility ------------------------------------------------------------------

void KYBodyCanvasViewManager::change_canvas_visibility(const VString& v)
{
    if (inq_view_rect_changing()) {
        pending_visibility = v;
        return;
    }
    // Once true it stays true until trigger_animation resets it, even if a later call switches
    // back. The signal below is emitted for an unchanged value too.
    visibility_changed = visibility_changed || !(v == canvas_visibility);
    canvas_visibility = v;
    emit changeCanvasVisibility(v.to_q_string());
}

void KYBodyCanvasViewManager::set_canvas_visibility(QString visibility)
{
    const VString v(visibility);
    // Compared before the assignment, which would hide the difference. No signal is emitted here,
    // so a value reported from QML is not sent back to it.
    const bool changed = !(v == canvas_visibility);
    canvas_visibility = v;
    if (!changed || !main)
        return;
    // Only canvases that the new value shows are refreshed. A value other than the two constants
    // counts as both: RIGHT_CANVAS_ONLY skips the left canvas, LEFT_CANVAS_ONLY the right one.
    if (!(v == s_right_only))
        refresh_canvas_image(main->inq_left_mode(), main->inq_left_canvas());
    if (!(v == s_left_only))
        refresh_canvas_image(main->inq_main_mode(), main->inq_right_canvas());
}

#include "Source/Modes/KYBodyModeNavigator.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawNavigatorRect.h"
#include "Source/Canvas/VQCanvas.h"

#include <QWheelEvent>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

void repaint(KYBodyCanvas* item)
{
    if (item && item->inq_canvas())
        item->inq_canvas()->update();
}

}  // namespace

KYBodyModeNavigator::KYBodyModeNavigator(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = NAVIGATOR_IMAGE;
    greyscale = false;
}

void KYBodyModeNavigator::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    // The switch is made on the left canvas's drawing canvas, as the main
    // controller has always done.
    KYBodyCanvas* left = main ? main->inq_left_canvas() : nullptr;
    if (left && left->inq_canvas())
        left->inq_canvas()->m_draw_hit_last = true;
}

bool KYBodyModeNavigator::end_mode(const VString&)
{
    // The navigator stays bound to its canvas; the frame goes with the
    // canvas's drawables when the next mode's are added, so it is only
    // forgotten here.
    navigator_rect = nullptr;
    return true;
}

void KYBodyModeNavigator::add_display_objects(KYBodyCanvasController*)
{
    update_canvas_image();
    navigator_rect = new KYBodyDrawNavigatorRect();
    if (drawing_canvas)
        drawing_canvas->add(navigator_rect);
    else
        delete navigator_rect, navigator_rect = nullptr;
    ready_to_draw = true;
    draw();
}

void KYBodyModeNavigator::clear_display_objects()
{
    // The canvas has deleted the frame.
    navigator_rect = nullptr;
    ready_to_draw = false;
}

void KYBodyModeNavigator::draw()
{
    if (!ready_to_draw)
        return;
    if (navigator_rect)
        navigator_rect->set_rect(view_rect);
    repaint(main ? main->inq_left_canvas() : nullptr);
}

void KYBodyModeNavigator::change_bounds(const VRect& rect)
{
    view_rect = rect;
    draw();
    repaint(main ? main->inq_navigator_canvas() : nullptr);
}

void KYBodyModeNavigator::mouse_move(QMouseEvent*)
{
    if (!navigator_rect || !navigator_rect->dragging || !main || !main->inq_view_manager())
        return;
    view_rect = navigator_rect->rect;
    main->inq_view_manager()->set_view_rect(CHANGED_BY_NAVIGATOR, view_rect);
}

void KYBodyModeNavigator::wheel_moved(QWheelEvent* event)
{
    // Before the main view is known there is nothing to zoom.
    if (!event || view_rect.inq_is_empty())
        return;
    const double x = 1.0 + 0.02 * event->angleDelta().y() / 120.0;
    // A turn so large it would flip or collapse the view is ignored.
    if (!(x > 0.0))
        return;
    view_rect.rescale_height_width(1.0 / x);
    change_bounds(view_rect);
    if (main && main->inq_view_manager())
        main->inq_view_manager()->set_view_rect(CHANGED_BY_NAVIGATOR, view_rect);
}

/*
 * Puts a polygon and two labels made by the stage's add_overlays on the left canvas, then lets the
 * stage fill them with the current question through the pointer accessors. Clicks and hover
 * changes go back to the stage together with this canvas's own label and title, so no answer is
 * kept here. The handlers do nothing of their own until ready_to_draw is set, which happens only
 * after the overlays exist.
 */
#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include <QMouseEvent>
#include <QUndoStack>

KYBodyModeMarkupOcclusionLeft::KYBodyModeMarkupOcclusionLeft(KYBodyMain* main, KYBodyModeMarkupOcclusionSingle* single)
    : KYBodyModeBase(main), single_mode(single)
{
    image_type = LEFT_IMAGE;
    greyscale = true;
}

void KYBodyModeMarkupOcclusionLeft::add_display_objects(KYBodyCanvasController*)
{
    if (!drawing_canvas)
        return;
    KYBodyModeMarkupOcclusionSingle::add_overlays(
        drawing_canvas, tr("click on left or<br/>right image to<br/>indicate depth order"), &occlusion_polygon,
        &hover_label, &hint_label);
    update_canvas_image();
    ready_to_draw = true;
    if (canvas)
        canvas->update();
    // This has to follow add_overlays: the stage writes contours and label text into the objects
    // just made, and does so only when its own polygon on the right canvas exists already.
    if (single_mode)
        single_mode->draw_current_interaction(true);
    draw();
}

void KYBodyModeMarkupOcclusionLeft::clear_display_objects()
{
    // The canvas deletes its drawables.
    occlusion_polygon = nullptr;
    hover_label = nullptr;
    hint_label = nullptr;
}

void KYBodyModeMarkupOcclusionLeft::draw()
{
    if (ready_to_draw && drawing_canvas)
        drawing_canvas->update();
}

void KYBodyModeMarkupOcclusionLeft::mouse_press(QMouseEvent* event)
{
    if (!ready_to_draw || !event)
        return;
    // buttons() is the set of buttons held, so right together with left is no undo but counts as
    // an answer.
    if (event->buttons() == Qt::RightButton) {
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->undo();
        return;
    }
    if (single_mode)
        single_mode->left_canvas_cliqued();
}

void KYBodyModeMarkupOcclusionLeft::mouse_move(QMouseEvent* event)
{
    if (ready_to_draw && KYBodyModeMarkupOcclusionSingle::move_hover_label(hover_label, drawing_canvas, event))
        draw();
}

void KYBodyModeMarkupOcclusionLeft::enter_event(QEvent*)
{
    if (ready_to_draw && single_mode)
        single_mode->show_pointer_feedback(hover_label, KYBodyModeMarkupOcclusionSingle::s_left_title, true, canvas);
}

void KYBodyModeMarkupOcclusionLeft::leave_event(QEvent* event)
{
    if (ready_to_draw && single_mode)
        single_mode->show_pointer_feedback(hover_label, KYBodyModeMarkupOcclusionSingle::s_left_title, false, canvas);
    KYBodyModeBase::leave_event(event);
}

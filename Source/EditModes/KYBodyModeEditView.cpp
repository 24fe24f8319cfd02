/*
 * Renders the picture once when the mode's display objects are added; after that, draw() only
 * requests repaints, and only until clear_display_objects lowers ready_to_draw.
 */
#include "Source/EditModes/KYBodyModeEditView.h"

#include "Source/Canvas/KYBodyCanvas.h"

KYBodyModeEditView::KYBodyModeEditView(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

bool KYBodyModeEditView::end_mode(const HLXVisionLib::VString& next_mode)
{
    KYBodyModeBase::end_mode(next_mode);
    return true;
}

void KYBodyModeEditView::add_display_objects(KYBodyCanvasController*)
{
    update_canvas_image();
    // Raised before draw(), which would otherwise skip this first repaint.
    ready_to_draw = true;
    draw();
}

void KYBodyModeEditView::clear_display_objects()
{
    ready_to_draw = false;
}

void KYBodyModeEditView::mouse_move(QMouseEvent*) {}

void KYBodyModeEditView::mouse_press(QMouseEvent*) {}

void KYBodyModeEditView::mouse_double_click(QMouseEvent*) {}

void KYBodyModeEditView::mouse_release(QMouseEvent*) {}

void KYBodyModeEditView::key_press(QKeyEvent* event)
{
    KYBodyModeBase::key_press(event);
}

void KYBodyModeEditView::draw()
{
    // The canvas check lets draw() be called with no canvas attached.
    if (ready_to_draw && canvas)
        canvas->update();
}

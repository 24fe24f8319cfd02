/*
 * Paints the skin selection on the left canvas and lets the user drag the belly button into place.
 * Pointer events become dabs in the borrowed brush controller, whose temporary state is rendered
 * into display_image, the picture behind the red overlay. Moving without a stroke shows a preview
 * dab, which is taken away by redrawing its area from the skin map before a stroke, a tool change
 * or a size change by key. Ending a stroke pushes one undo command and only then clears the
 * stroke. The controller and the overlays can be null between entries, so the handlers test them
 * before use.
 */
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyHTML.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/KYBodyDrawMovablePoint.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQImageDraw.h"
#include "Source/EditModes/CommandSkinMarkupApplyBrush.h"
#include "Source/EditModes/CommandSkinMarkupMoveBellyButton.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/SkinBrushController.h"
#include "Source/Session/KYBodySession.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using BodySculpting::BodyModel;
using BodySculpting::SkinMap;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// The circle cursor is made once and lives until the destructor, unlike the overlays, which
// add_display_objects makes anew.
KYBodyModeEditSkinMarkup::KYBodyModeEditSkinMarkup(KYBodyMain* main)
    : KYBodyModeBase(main), circle_cursor(new KYBodyDrawCircleCursor(this))
{
    image_type = LEFT_IMAGE;
}

KYBodyModeEditSkinMarkup::~KYBodyModeEditSkinMarkup()
{
    delete circle_cursor;
}

// Looked up through main at each call instead of being stored. Null without main, or when the mode
// registered under that handle is not a KYBodyModeEditSkin.
KYBodyModeEditSkin* KYBodyModeEditSkinMarkup::inq_skin_mode() const
{
    return main ? qobject_cast<KYBodyModeEditSkin*>(main->inq_mode(QStringLiteral("EDIT_SKIN"))) : nullptr;
}

// True also guarantees that the controller exists, so callers use skin_brush_controller after this
// test without another null check.
bool KYBodyModeEditSkinMarkup::inq_markup_tool() const
{
    return skin_brush_controller && skin_brush_controller->inq_is_current_tool_markup();
}

// Width of the current model's face rectangle, the scale behind the brush sizes. It is 0 without a
// session, model or face, so test it before dividing by it.
double KYBodyModeEditSkinMarkup::inq_face_width() const
{
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    return model && model->inq_face() ? model->inq_face()->inq_face_rect().width : 0.0;
}

// Flips a canvas y into the row order of the brush and skin maps, which run the other way. With a
// height of 1000, y = 0 gives row 999 and y = 999 gives row 0. Without image data the height
// counts as 0 and any y from 0 up gives a negative row.
int KYBodyModeEditSkinMarkup::to_map_row(double y) const
{
    const BodySculpting::BodyModelProject* project = inq_project();
    const int h = project && project->inq_image_data() ? project->inq_image_data()->inq_original_image_height() : 0;
    return static_cast<int>(h - 1 - y);
}

// --- Section state and display -------------------------------------------------------

void KYBodyModeEditSkinMarkup::set_section_on_flag(bool on)
{
    section_on_flag = on;
    if (skin_map_overlay)
        skin_map_overlay->m_visible = on;
    draw();
}

// Each pixel is an index from 0 to 255 into a table of reds, so showing a selection value only
// means writing a byte. Returns a null image when the size is unknown, and the update methods skip
// a null image.
QImage KYBodyModeEditSkinMarkup::new_red_display_image(const BodySculpting::BodyModelProject* project)
{
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    const int w = data ? data->inq_original_image_width() : 0, h = data ? data->inq_original_image_height() : 0;
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    // Alpha is half the index: 0 is fully transparent, 128 gives 64 and 255 gives 127, so the
    // photograph still shows through the strongest selection.
    for (int i = 0; i < 256; ++i)
        table[i] = qRgba(255, 0, 0, i / 2);
    image.setColorTable(table);
    image.fill(0);
    return image;
}

void KYBodyModeEditSkinMarkup::create_skin_map_for_display()
{
    display_image = new_red_display_image(inq_project());
}

void KYBodyModeEditSkinMarkup::update_thresholded_skin_map_display()
{
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (skin && !display_image.isNull())
        skin->update_skin_map_for_display(&display_image);
    draw();
}

// Redraws only the given area from the model's skin map. It also erases temporary dabs there,
// since it does not read the brush controller. A null area changes no pixels but still repaints.
void KYBodyModeEditSkinMarkup::update_thresholded_skin_map_display(const ZIntRect& roi)
{
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (skin && !display_image.isNull() && !roi.inq_is_null())
        skin->update_skin_map_for_display(&display_image, roi);
    draw();
}

// Renders the area through the controller's temporary brush state together with the skin map. This
// is how a running stroke or a preview becomes visible before any undo command exists.
void KYBodyModeEditSkinMarkup::update_thresholded_skin_map_display_temporary(const ZIntRect& roi)
{
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (skin && skin_brush_controller && !display_image.isNull() && !roi.inq_is_null())
        skin_brush_controller->update_skin_map_for_display_from_temporary(&display_image, skin, roi);
    draw();
}

// The controller returns the area its last temporary dab covered, and that area is rendered again
// from the skin map. A null area means there is nothing to restore, so calling this without a
// preview is harmless.
void KYBodyModeEditSkinMarkup::remove_preview_dab()
{
    if (!skin_brush_controller)
        return;
    const ZIntRect old = skin_brush_controller->remove_last_temporary_brush();
    if (!old.inq_is_null())
        update_thresholded_skin_map_display(old);
}

// --- Cursor --------------------------------------------------------------------------

void KYBodyModeEditSkinMarkup::set_circle_cursor_radius(double radius, bool in_pixels)
{
    if (in_pixels)
        circle_cursor->set_cursor_size_in_pixels(radius, false);
    else
        circle_cursor->set_cursor_size(radius, false);
    // A tool without a cursor on this canvas hides it.
    set_circle_cursor_visible(inq_markup_tool() && radius > 0.0);
}

// The ratio is kept even when the current tool does not paint here; the cursor itself takes it
// only for a markup tool.
void KYBodyModeEditSkinMarkup::set_circle_cursor_inner_radius(double ratio)
{
    cursor_inner_radius = ratio;
    if (inq_markup_tool())
        circle_cursor->set_inner_radius(ratio);
}

void KYBodyModeEditSkinMarkup::set_circle_cursor_visible(bool visible)
{
    circle_cursor->set_visible(visible);
}

void KYBodyModeEditSkinMarkup::move_circle_cursor(const VPoint2D& point)
{
    circle_cursor->set_position(point);
}

double KYBodyModeEditSkinMarkup::inq_circle_cursor_radius_in_pixels() const
{
    return circle_cursor->inq_brush_size_in_pixels();
}

void KYBodyModeEditSkinMarkup::set_belly_button_handle_position(const VPoint2D& point)
{
    if (belly_button_handle)
        belly_button_handle->set_position(QPointF(point.x, point.y));
    draw();
}

// --- Entering and leaving ---------------------------------------------------------

void KYBodyModeEditSkinMarkup::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    create_skin_map_for_display();
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    if (model && !model->inq_belly_button().inq_is_set()) {
        // Placed where the pelvis is; placed means set, so the retexturer
        // can replace it and the next entry keeps it.
        const VPoint2D pelvis = model->inq_skeleton()->inq_vertex_position(VString("pelvis"));
        // A pelvis position that is not finite leaves the belly button unset, so the next entry
        // tries again.
        if (std::isfinite(pelvis.x) && std::isfinite(pelvis.y))
            model->set_belly_button(pelvis, true);
    }
    draw();
}

// The controller is borrowed, so the pointer is dropped and not deleted. From then on
// inq_markup_tool is false and no stroke can start until a controller is handed over again.
// section_on_flag stays as it was, and add_display_objects uses it to show or hide the next
// overlay. A stroke or handle drag still open here pushes no command.
bool KYBodyModeEditSkinMarkup::end_mode(const VString& next_mode)
{
    if (skin_brush_controller) {
        skin_brush_controller = nullptr;
        if (skin_map_overlay)
            skin_map_overlay->m_visible = false;
    }
    brushing_flag = false;
    handle_drag_flag = false;
    return KYBodyModeBase::end_mode(next_mode);
}

void KYBodyModeEditSkinMarkup::add_display_objects(KYBodyCanvasController*)
{
    circle_cursor->add_display_object();
    circle_cursor->set_visible(false);
    if (!display_image.isNull() && inq_markup_tool()) {
        circle_cursor->set_cursor_size_in_pixels(skin_brush_controller->inq_current_radius(), true);
        circle_cursor->set_inner_radius(skin_brush_controller->inq_current_detector_size());
        circle_cursor->set_visible(false);
    }
    BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    // The overlay gets the address of the display_image member, not a copy, so later updates write
    // into that same member.
    skin_map_overlay = new VQImageDraw(&display_image, QColor(0, 0, 0, 0), false);
    skin_map_overlay->set_layer(10);
    skin_map_overlay->m_visible = section_on_flag;
    // With hit testing off, the overlay, which covers the whole picture, does not compete with the
    // handle and the face outline for the pointer.
    skin_map_overlay->m_hit_enabled = false;
    KYBodyModeEditSkin* skin_mode = inq_skin_mode();
    BodySculpting::ImageRetexturer* retexturer = skin_mode ? skin_mode->inq_image_retexturer() : nullptr;
    double patch_radius = 10.0;
    // The replaced patch is a square of twice REGION_SIZE_IN_CM around the
    // belly button.
    if (retexturer) {
        const double r = BodySculpting::BellyButtonReplacer::REGION_SIZE_IN_CM * retexturer->inq_cm_to_pixels();
        // Only a finite radius from 1 up to but not including 10000 pixels is taken; otherwise the
        // radius stays 10. The handle gets twice the radius: 40 makes it 80, the fallback makes it
        // 20.
        if (std::isfinite(r) && r >= 1.0 && r < 10000.0)
            patch_radius = r;
    }
    belly_button_handle = new KYBodyDrawMovablePoint(QColor(255, 255, 255), 2.0 * patch_radius);
    belly_button_handle->set_layer(20);
    belly_button_handle->label = VString(KYBodyHTML::white(tr("drag belly button<br/>to correct position"), 0));
    if (model)
        belly_button_handle->set_position(QPointF(model->inq_belly_button().x, model->inq_belly_button().y));
    face_overlay = new KYBodyDrawFace(QColor(255, 0, 0, 255), false);
    face_overlay->set_layer(20);
    face_overlay->label = VString(KYBodyHTML::white(tr("to edit the face,<br/>use the face section"), 0));
    if (model && model->inq_skin_map()) {
        VRect box = HLXVisionLib::VEllipse(model->inq_skin_map()->inq_extended_face_ellipse()).inq_bounding_box();
        // The box is made as wide as it is high, so an ellipse bounded by 120 by 160 gives a 160
        // by 160 outline.
        box.set_width(box.height);
        face_overlay->set_rect(box);
    }
    face_overlay->m_visible = model && model->inq_skin_map();
    if (drawing_canvas) {
        drawing_canvas->add(skin_map_overlay);
        drawing_canvas->add(belly_button_handle);
        drawing_canvas->add(face_overlay);
    }
    // Fills the image from the skin map before the canvas is declared ready. draw() does nothing
    // until the ready flag is set, so the draw after it is the one that shows the finished set of
    // objects.
    update_thresholded_skin_map_display();
    set_ready_to_draw_flag(true);
    draw();
}

// Drops the pointers so that later events find null instead of objects from the last entry. The
// cursor only gives up its display object and is used again.
void KYBodyModeEditSkinMarkup::clear_display_objects()
{
    circle_cursor->clear_display_object();
    skin_map_overlay = nullptr;
    belly_button_handle = nullptr;
    face_overlay = nullptr;
    set_ready_to_draw_flag(false);
}

void KYBodyModeEditSkinMarkup::draw()
{
    if (ready_to_draw && canvas)
        canvas->update();
}

// --- Pointer ---------------------------------------------------------------------

void KYBodyModeEditSkinMarkup::mouse_press(QMouseEvent* event)
{
    // The handle wins over the brush: a press on it starts a drag and paints nothing, whichever
    // tool is current.
    if (belly_button_handle && belly_button_handle->highlit) {
        handle_drag_flag = true;
        return;
    }
    if (!inq_markup_tool() || !drawing_canvas)
        return;
    // A right press paints with the opposite tool, so the change is requested before start_brush.
    // mouse_release_right changes the tool again afterwards.
    if (event->button() == Qt::RightButton)
        change_to_opposite_tool();
    brushing_flag = true;
    // The preview has to go before the stroke starts, while the controller still knows its area.
    remove_preview_dab();
    const QPointF p = drawing_canvas->inq_canvas_position(event);
    skin_brush_controller->start_brush();
    const ZIntRect r = skin_brush_controller->draw_at_point(static_cast<int>(p.x()), to_map_row(p.y()));
    update_thresholded_skin_map_display_temporary(r);
    draw();
}

void KYBodyModeEditSkinMarkup::mouse_move(QMouseEvent* event)
{
    if (!ready_to_draw || !drawing_canvas)
        return;
    // Over the handle, or while dragging it, the brush preview and the cursor give way. A running
    // stroke is exempt, so painting across the handle does not break it off.
    if (belly_button_handle && (belly_button_handle->highlit || handle_drag_flag) && !brushing_flag) {
        remove_preview_dab();
        circle_cursor->set_visible(false);
        draw();
        return;
    }
    circle_cursor->mouse_move(event);
    if (skin_brush_controller) {
        const QPointF p = drawing_canvas->inq_canvas_position(event);
        const int x = static_cast<int>(p.x()), y = to_map_row(p.y());
        if (brushing_flag) {
            const ZIntRect r = skin_brush_controller->draw_at_point(x, y);
            update_thresholded_skin_map_display_temporary(r);
            if (face_overlay)
                face_overlay->mouse_move(VPoint2D(p.x(), p.y()));
        } else if (inq_markup_tool()) {
            // The old preview is removed before the new one is drawn; otherwise the dabs would
            // leave a trail of selection that was never painted.
            remove_preview_dab();
            const ZIntRect r = skin_brush_controller->draw_at_point_temporary(x, y);
            update_thresholded_skin_map_display_temporary(r);
        }
    }
    draw();
}

void KYBodyModeEditSkinMarkup::mouse_release(QMouseEvent* event)
{
    circle_cursor->mouse_release(event);
    if (brushing_flag)
        end_brush();
    if (handle_drag_flag) {
        handle_drag_flag = false;
        BodyModel* model = session ? session->inq_current_body_model() : nullptr;
        if (belly_button_handle && model && main && main->inq_undo_stack()) {
            // The model is not changed during the drag. The handle's final position goes into one
            // undo command here, so a whole drag is a single step.
            const QPointF p = belly_button_handle->position;
            main->inq_undo_stack()->push(new CommandSkinMarkupMoveBellyButton(this, model, VPoint2D(p.x(), p.y())));
        }
    }
    draw();
}

void KYBodyModeEditSkinMarkup::mouse_release_right(QMouseEvent* event)
{
    // Read before mouse_release, because end_brush clears the flag. Without a stroke, as after a
    // handle drag, the tool stays as it is.
    const bool was_brushing = brushing_flag;
    mouse_release(event);
    if (was_brushing)
        change_to_opposite_tool();
}

// Called at the mouse release and at every Shift press or release. Without a running stroke it
// only clears the flag and emits the closing signal.
void KYBodyModeEditSkinMarkup::end_brush()
{
    if (brushing_flag && skin_brush_controller) {
        static const char* const words[] = {"", "add", "remove", "smooth", "", "restore", "dodge", "burn"};
        const int tool = skin_brush_controller->inq_current_tool();
        switch (tool) {
        case SKIN_TOOL_ADD_SKIN: emit skin_added(); break;
        case SKIN_TOOL_REMOVE_SKIN: emit skin_removed(); break;
        case SKIN_TOOL_SMOOTH_SKIN: emit skin_smoothed(); break;
        case SKIN_TOOL_RESTORE: emit skin_restored(); break;
        case SKIN_TOOL_DODGE: emit skin_dodged(); break;
        case SKIN_TOOL_BURN: emit skin_burned(); break;
        default: break;
        }
        // The tool number indexes the words, so the range is tested first. An empty word reports
        // nothing: number 5 sends "restore", while 0 and 4 send nothing.
        if (tool >= 0 && tool <= SKIN_TOOL_BURN && words[tool][0] && main && main->inq_analytics())
            main->inq_analytics()->tool_used(VString(words[tool]));
        BodyModel* model = session ? session->inq_current_body_model() : nullptr;
        // A stroke that painted nothing (wholly off the picture) is no step.
        if (model && main && main->inq_undo_stack() && !skin_brush_controller->inq_total_brush_roi().inq_is_empty())
            main->inq_undo_stack()->push(new CommandSkinMarkupApplyBrush(this, model));
        // Cleared only after the push. QUndoStack::push runs the command's redo at once, and the
        // command is given just this mode and the model, so the stroke must still be in the
        // controller at that moment.
        skin_brush_controller->reset_brush_image();
    }
    brushing_flag = false;
    // Emitted even when no stroke ran on this canvas, so Shift also reaches whoever handles a
    // stroke on the right canvas.
    emit end_brush_right_canvas();
}

// The preview shows the effect of the old tool, so it is removed first. The tool is not set here
// but requested by signal; an empty name means the current tool has no opposite and nothing
// changes.
void KYBodyModeEditSkinMarkup::change_to_opposite_tool()
{
    remove_preview_dab();
    if (!skin_brush_controller)
        return;
    const QString opposite = skin_brush_controller->inq_opposite_tool_name();
    if (!opposite.isEmpty())
        emit setCurrentTool(opposite);
}

// --- Keys and crossing ------------------------------------------------------------

void KYBodyModeEditSkinMarkup::key_press(QKeyEvent* event)
{
    brush_key_press(event);
    KYBodyModeBase::key_press(event);
}

void KYBodyModeEditSkinMarkup::key_release(QKeyEvent* event)
{
    brush_key_release(event);
    KYBodyModeBase::key_release(event);
}

// Text and key code are both tested, so a key counts when either matches, whatever the keyboard
// layout makes of the other.
void KYBodyModeEditSkinMarkup::brush_key_press(QKeyEvent* event)
{
    circle_cursor->key_press(event);
    const int key = event->key();
    const QString text = event->text();
    if (skin_brush_controller) {
        const bool markup = inq_markup_tool();
        // The strength keys change the detector size of a markup tool and the strength of the
        // other tools, both sent through setCurrentToolStrength. Steps are 0.05 within 0 to 1, so
        // 0.98 goes to 1.
        const double value =
            markup ? skin_brush_controller->inq_current_detector_size() : skin_brush_controller->inq_current_strength();
        const double face_width = inq_face_width();
        // The QML size of the current radius.
        const double size =
            face_width > 0.0 ? skin_brush_controller->inq_current_radius() / (face_width * 0.5) * 2.0 - 1.0 : 0.0;
        if (text == "(" || text == "9" || key == Qt::Key_ParenLeft || key == Qt::Key_9) {
            emit setCurrentToolStrength(std::max(0.0, value - 0.05));
            event->accept();
        } else if (text == ")" || text == "0" || key == Qt::Key_ParenRight || key == Qt::Key_0) {
            emit setCurrentToolStrength(std::min(1.0, value + 0.05));
            event->accept();
        } else if (text == "[" || text == "{" || key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft) {
            remove_preview_dab();
            emit setCurrentToolRadius(std::max(-1.0, size - 0.1));
            event->accept();
        } else if (text == "]" || text == "}" || key == Qt::Key_BracketRight || key == Qt::Key_BraceRight) {
            remove_preview_dab();
            emit setCurrentToolRadius(std::min(1.0, size + 0.1));
            event->accept();
        } else if (key == Qt::Key_Tab) {
            emit nextTool();
            event->accept();
        } else if (key == Qt::Key_Shift && !event->isAutoRepeat()) {
            end_brush();
            change_to_opposite_tool();
            event->accept();
        }
    }
}

void KYBodyModeEditSkinMarkup::brush_key_release(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift && !event->isAutoRepeat() && skin_brush_controller) {
        end_brush();
        change_to_opposite_tool();
        event->accept();
    }
}

void KYBodyModeEditSkinMarkup::leave_event(QEvent* event)
{
    circle_cursor->leave_event();
    // Otherwise the last preview would stay on the picture as if that skin were selected.
    remove_preview_dab();
    draw();
    KYBodyModeBase::leave_event(event);
}

void KYBodyModeEditSkinMarkup::enter_event(QEvent* event)
{
    circle_cursor->enter_event();
    draw();
    KYBodyModeBase::enter_event(event);
}

/*
 * Lets the user correct a body's joints by dragging them on an overlay, with the body model
 * holding the recorded positions. The overlay tracks the drag itself. The mouse handlers only read
 * its state and, through update_skeleton, turn a large enough displacement into an undoable
 * command. In the other direction, draw reloads the overlay from the body model. Leaving the stage
 * refreshes the bone and curve data that depend on the joints.
 */
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/CommandSkeletonMoveVertex.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

#include <QUndoStack>

#include <cmath>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Gives an empty rectangle when there is no project or no image data, so callers need no null
// check of their own.
VRect original_rect(const BodyModelProject* project)
{
    return project && project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
}

}  // namespace

KYBodyModeMarkupSkeleton::KYBodyModeMarkupSkeleton(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

void KYBodyModeMarkupSkeleton::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    // Undo within this stage cannot reach back into steps made before it was entered, because
    // clearing the stack deletes those commands.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    if (drawing_canvas)
        drawing_canvas->m_draw_hit_last = true;
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub) {
        emit hub->gotoQMLMarkupStage(3);
        hub->set_help_panel("markup_skeleton_FP");
    }
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_been_in_skeleton_mode(true);
    // Every edge starts the stage as valid; end_mode has the project work out bone validity again
    // from the edited joints.
    if (BodySculpting::Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr)
        skeleton->set_all_edges_valid();
}

bool KYBodyModeMarkupSkeleton::end_mode(const VString& next_mode)
{
    // The next mode clears the canvas, and the overlays with it.
    clear_display_objects();
    BodyModelProject* project = inq_project();
    if (!project)
        return true;
    // The dialog appears only when all conditions hold: editing was visited before, the markup has
    // changed and the next mode is the markup view. Any other exit does the same updates without
    // it.
    KYBodyModeProgress* progress = session ? session->inq_mode_progress() : nullptr;
    if (progress && progress->inq_been_in_editing_mode() && progress->inq_markup_changed() &&
        next_mode == VString("MARKUP_VIEW") && main && main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(VString(tr("recalculating")), 5.0);
    // Bones are handled before curves. The curve sets are rebuilt for the current body only, while
    // the validity and visibility calls go to the whole project.
    project->update_bone_validity(original_rect(project), 0.0);
    if (BodyModel* body = session ? session->inq_current_body_model() : nullptr)
        body->update_curve_sets();
    project->update_curve_validity();
    project->update_curve_visibility(0.3, 0.0);
    // The warper is told to renew its mesh and curves only once the project's curves have been
    // initialised.
    if (project->inq_body_models() && project->inq_body_models()->inq_curves_initialised() && main) {
        if (BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator())
            if (BodySculpting::ImageWarper* warper = manipulator->inq_image_warper()) {
                warper->set_mesh_dirty();
                warper->set_curves_dirty();
            }
    }
    if (main && main->inq_signals())
        emit main->inq_signals()->setNextPrevArrowsVisible(false, false);
    return true;
}

void KYBodyModeMarkupSkeleton::add_display_objects(KYBodyCanvasController*)
{
    if (!drawing_canvas)
        return;
    update_canvas_image();
    face_box = new KYBodyDrawFace(QColor(255, 255, 255, 255), false);
    drawing_canvas->add(face_box);
    skeleton_overlay = new KYBodyDrawSkeleton();
    skeleton_overlay->set_editable(true);
    skeleton_overlay->placing = false;
    drawing_canvas->add(skeleton_overlay);
    // The order matters here: draw returns at once unless this flag is set, and the zoom must
    // follow draw because it reads the skeleton bounds and face rectangle that draw fills in.
    ready_to_draw = true;
    draw();
    zoom_to_ensure_visible();
}

void KYBodyModeMarkupSkeleton::clear_display_objects()
{
    // With these null, update_skeleton and zoom_to_ensure_visible return early and draw skips both
    // overlays, so a late event cannot reach a deleted object.
    skeleton_overlay = nullptr;
    face_box = nullptr;
}

void KYBodyModeMarkupSkeleton::zoom_to_ensure_visible()
{
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (!views || !skeleton_overlay || !face_box)
        return;
    // Skeleton bounds of 400 by 800 count as 500 by 1000 here, which leaves a margin around the
    // outer joints.
    const VRect r = VRect(QRectF(skeleton_overlay->inq_bounds())).inq_rescale_height_width(1.25);
    VRect v = original_rect(inq_project()).inq_union_aligned(r);
    v = v.inq_union_aligned(face_box->rect);
    if (!v.inq_is_empty())
        // Held back only for a layout change, whose transition starts it;
        // otherwise nothing would ever start it.
        views->animate_to_canvas_view(v, views->inq_canvas_visibility_changed(), 250);
}

void KYBodyModeMarkupSkeleton::draw()
{
    const BodyModelProject* project = inq_project();
    if (!ready_to_draw || !project || project->inq_no_body_models() == 0)
        return;
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body)
        return;
    if (face_box) {
        // A body without a face gets an empty rectangle, which also replaces one left from an
        // earlier draw.
        face_box->set_rect(body->inq_face() ? body->inq_face()->inq_face_rect() : VRect());
        face_box->set_editable(false);
        face_box->m_visible = true;
    }
    if (skeleton_overlay) {
        skeleton_overlay->image_rect = original_rect(project);
        skeleton_overlay->set_skeleton(*body->inq_skeleton());
        skeleton_overlay->belly_button = body->inq_belly_button();
        skeleton_overlay->m_visible = true;
        KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
        if (views) {
            const double face = views->inq_face_bounds().inq_square_max().width;
            const double view = views->inq_view_bounds().inq_square_max().width;
            // The factor follows the zoom: a face 200 wide in a view 1600 wide gives 4 * 200 /
            // 1600 = 0.5, and zooming in to a view 800 wide gives 1.0. With empty bounds the
            // previous factor stays, which avoids a division by zero.
            if (face > 0.0 && view > 0.0 && std::isfinite(face / view))
                skeleton_overlay->size_factor = 4.0 * face / view;
        }
    }
    if (main && main->inq_signals())
        emit main->inq_signals()->setNextPrevArrowsVisible(true, false);
    if (canvas)
        canvas->update();
}

void KYBodyModeMarkupSkeleton::mouse_press(QMouseEvent*)
{
    update_skeleton(true);
}

void KYBodyModeMarkupSkeleton::mouse_move(QMouseEvent*)
{
    update_skeleton(false);
}

void KYBodyModeMarkupSkeleton::mouse_release(QMouseEvent*)
{
    update_skeleton(false);
}

void KYBodyModeMarkupSkeleton::update_skeleton(bool started_by_press)
{
    // Mouse events outside an overlay drag change nothing, so the three handlers can call this
    // unconditionally.
    if (!skeleton_overlay || !skeleton_overlay->dragging)
        return;
    BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body)
        return;
    const int j = skeleton_overlay->hit_vertex;
    // Indices 0 to 15 are skeleton joints and 16 is the belly button, which the body model keeps
    // apart from the skeleton; anything else is ignored.
    if (j < 0 || j > 16)
        return;
    const VPoint2D moved = skeleton_overlay->inq_vertex_position(j);
    const VPoint2D old = j == 16 ? body->inq_belly_button() : body->inq_skeleton()->inq_vertex_position(j);
    // The distance is measured from the model, not from the previous mouse event, so small
    // movements add up. From (100, 100), a drag to (100.6, 100.6) is about 0.85 away and records
    // nothing; reaching (101, 101) is about 1.41 and does.
    if (std::hypot(moved.x - old.x, moved.y - old.y) > 1.0 && main && main->inq_undo_stack()) {
        // The stack takes ownership of the command and runs its redo during the push, so
        // vertexEdited goes out after the move has been applied.
        main->inq_undo_stack()->push(new CommandSkeletonMoveVertex(this, j, moved, started_by_press));
        emit vertexEdited();
    }
    if (drawing_canvas)
        drawing_canvas->update();
    if (main && main->inq_signals())
        emit main->inq_signals()->windowModified();
}

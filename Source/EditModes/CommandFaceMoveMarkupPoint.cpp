/*
 * Runs both directions of a face point drag through apply(), which carries the position from the
 * face editor to the body model's face, then to the warp constraint and last to the screen. The
 * session, warper and face are looked up through the mode on each run, so the command stores only
 * the mode pointer, which must stay valid as long as the command is used.
 */
#include "Source/EditModes/CommandFaceMoveMarkupPoint.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

CommandFaceMoveMarkupPoint::CommandFaceMoveMarkupPoint(KYBodyModeEditFaceMarkup* mode, const VPoint2D& old_position,
                                                       const VPoint2D& new_position, int point)
    : mode(mode),
      old_position(old_position),
      new_position(new_position),
      point(point),
      brush_offsets(mode->inq_press_brush_offsets())
{
    if (mode->inq_session())
        mode->inq_session()->set_modified(true);
}

int CommandFaceMoveMarkupPoint::id() const
{
    return kCommandFaceMoveMarkupPoint;
}

void CommandFaceMoveMarkupPoint::apply(const VPoint2D& position, bool restore_offsets)
{
    KYBodyMain* main = mode->inq_main();
    KYBodyCursor* cursor = main ? main->inq_cursor() : nullptr;
    KYBodyModalDlg* dialog = main ? main->inq_modal_dlg() : nullptr;
    // Cursor and dialog may each be null. The push here is paired with the restore at the end, so
    // an early return added between them would leave the wait cursor and overlay showing.
    if (cursor)
        cursor->push_cursor(Qt::WaitCursor);
    if (dialog)
        dialog->show_dialog(VString(QCoreApplication::translate("CommandFaceMoveMarkupPoint", "recalculating")), -1.0);

    BodySculpting::FaceManipulator* face = mode->inq_face_manipulator();
    // A point outside 0 to no_points - 1, such as -1, moves nothing, but the refresh below still
    // runs.
    if (face && point >= 0 && point < KYSimpleFaceEditor::no_points)
        face->set_point_position(static_cast<KYSimpleFaceEditor::point_t>(point), position, false);
    BodySculpting::ImageManipulator* manipulator = main && mode->inq_project() ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    KYBodySession* session = mode->inq_session();
    BodySculpting::BodyModelFace* body_face = session ? session->inq_current_face() : nullptr;
    if (face && body_face) {
        // The mesh is read after the point has moved, and body_face takes it before being passed
        // to the constraint update, so swapping these steps would hand on the old shape.
        body_face->set_feature_points(face->inq_original_ky_mesh_points());
        if (warper && warper->inq_warp_constraint_manager_interface())
            warper->inq_warp_constraint_manager_interface()->update_face_constraint_region(
                body_face, session->inq_current_body_index());
    }
    mode->update_all_points_position();
    mode->draw();
    // Redo passes false and skips this block, leaving the warp and its offsets alone.
    if (restore_offsets && warper) {
        warper->apply_curve_transformation();
        // Offsets are only put back when the meshes had some at the press.
        if (brush_offsets.inq_no_points() > 0)
            warper->inq_image_meshes().set_brush_offsets(brush_offsets, true);
    }
    emit mode->render_face();

    if (dialog)
        dialog->hide_dialog();
    if (cursor)
        cursor->restore_original_cursor();
}

void CommandFaceMoveMarkupPoint::redo()
{
    apply(new_position, false);
}

void CommandFaceMoveMarkupPoint::undo()
{
    apply(old_position, true);
}

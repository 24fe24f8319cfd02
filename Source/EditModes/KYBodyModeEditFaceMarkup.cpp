/*
 * Carries a drag of a face point from the mouse to the face manipulator and back to the overlay.
 * The press notes where the point started; each move hands the overlay's position to the
 * manipulator, reads all points back and now and then asks for a new face picture through
 * render_face(). The release turns the whole drag into one undo command. The handlers share
 * press_position, which is set only between press and release, so moves outside a drag change
 * nothing.
 */
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyDrawFaceFeatures.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/CommandFaceMoveMarkupPoint.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <cmath>

using BodySculpting::FaceManipulator;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

void show_message(KYBodyMain* main, const QString& text, bool visible)
{
    // The box belongs to the QML side and is reached only through the signal hub; without a hub
    // the call does nothing.
    if (main && main->inq_signals())
        emit main->inq_signals()->showFaceMessageDialog(text, visible);
}

}  // namespace

KYBodyModeEditFaceMarkup::KYBodyModeEditFaceMarkup(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

FaceManipulator* KYBodyModeEditFaceMarkup::inq_face_manipulator() const
{
    // The manipulator is asked for only while a project is open, so callers get null after a close
    // and must test for it.
    BodySculpting::ImageManipulator* manipulator = main && inq_project() ? main->inq_image_manipulator() : nullptr;
    return manipulator ? manipulator->inq_face_manipulator() : nullptr;
}

void KYBodyModeEditFaceMarkup::initialise_mode(const VString& handle)
{
    KYBodyModeBase::initialise_mode(handle);
    show_message(main,
                 QCoreApplication::translate("KYBodyModeEditFaceMarkup", "Estimated face feature points\nAdjust these if "
                                                                         "they seem wrong for improved results"),
                 true);
}

bool KYBodyModeEditFaceMarkup::end_mode(const VString& next_mode)
{
    show_message(main, QString(), false);
    return KYBodyModeBase::end_mode(next_mode);
}

void KYBodyModeEditFaceMarkup::add_display_objects(KYBodyCanvasController*)
{
    face_features = new KYBodyDrawFaceFeatures();
    if (drawing_canvas)
        drawing_canvas->add(face_features);
    // The new overlay needs its positions from the manipulator before it is drawn.
    update_all_points_position();
    draw();
}

void KYBodyModeEditFaceMarkup::clear_display_objects()
{
    // The canvas owns and deletes the overlay.
    face_features = nullptr;
    // With the pointer null and the flag down, draw(), the visibility switch and the mouse
    // handlers all return early until add_display_objects() makes a new overlay.
    ready_to_draw = false;
}

void KYBodyModeEditFaceMarkup::draw()
{
    if (ready_to_draw && canvas)
        canvas->update(QRect());
}

void KYBodyModeEditFaceMarkup::set_face_features_visibility(bool visible)
{
    if (!ready_to_draw || !face_features)
        return;
    face_features->m_visible = visible;
    draw();
}

void KYBodyModeEditFaceMarkup::update_all_points_position()
{
    FaceManipulator* face = inq_face_manipulator();
    if (!face_features || !face)
        return;
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p) {
        const auto point = static_cast<KYSimpleFaceEditor::point_t>(p);
        face_features->set_point_position(point, face->inq_point_position(point));
    }
}

int KYBodyModeEditFaceMarkup::inq_dragged_point() const
{
    if (!face_features || !face_features->inq_is_highlit())
        return -1;
    // The result is cast to point_t and used as an index by the callers, so a selection outside 0
    // to no_points - 1 counts as none.
    const int p = face_features->inq_selected_point();
    return p >= 0 && p < KYSimpleFaceEditor::no_points ? p : -1;
}

void KYBodyModeEditFaceMarkup::mouse_press(QMouseEvent*)
{
    const int p = inq_dragged_point();
    FaceManipulator* face = inq_face_manipulator();
    if (p < 0 || !face)
        return;
    show_message(main, QString(), false);
    // The start comes from the manipulator, not the overlay, and becomes the position the undo
    // command returns to. last_render_position starts there too, so the first render of a drag is
    // measured from the press.
    press_position = face->inq_point_position(static_cast<KYSimpleFaceEditor::point_t>(p));
    last_render_position = press_position;
    // No test of main is needed here, since a face manipulator was only found through it.
    BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator();
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    // Taken before the first move changes the face, so that the state at the press stays available
    // through inq_press_brush_offsets(); without a warper it is empty.
    press_brush_offsets = warper ? warper->inq_image_meshes().inq_brush_offsets() : HLXVisionLib::VPoint2DVec();
}

void KYBodyModeEditFaceMarkup::mouse_move(QMouseEvent*)
{
    const int p = inq_dragged_point();
    FaceManipulator* face = inq_face_manipulator();
    if (p < 0 || !press_position.inq_is_set() || !face)
        return;
    const auto point = static_cast<KYSimpleFaceEditor::point_t>(p);
    const VPoint2D q = face_features->inq_point_position(point);
    face->set_point_position(point, q, true);
    // Reads every point back, not just the dragged one, so the overlay shows what the manipulator
    // holds after the change.
    update_all_points_position();
    draw();
    const BodySculpting::BodyModel* model = session ? session->inq_current_body_model() : nullptr;
    const double face_width = model && model->inq_face() ? model->inq_face()->inq_face_rect().width : 0.0;
    // The distance is taken from the last render, not the last move, so slow drags add up. With a
    // face 300 wide the limit is 3: a shift of (2, 2) is 2.83 and waits, (3, 1) is 3.16 and
    // renders. Without a face the limit is 0 and any shift renders.
    if (std::hypot(q.x - last_render_position.x, q.y - last_render_position.y) > 0.01 * face_width) {
        last_render_position = q;
        emit render_face();
    }
}

void KYBodyModeEditFaceMarkup::mouse_release(QMouseEvent*)
{
    const int p = inq_dragged_point();
    if (p >= 0 && press_position.inq_is_set() && main && main->inq_undo_stack()) {
        // QUndoStack::push() runs the command's redo at once, so hit testing is off while it works
        // and comes back on below.
        face_features->m_hit_enabled = false;
        const VPoint2D released = face_features->inq_point_position(static_cast<KYSimpleFaceEditor::point_t>(p));
        main->inq_undo_stack()->push(new CommandFaceMoveMarkupPoint(this, press_position, released, p));
    }
    // Ends the drag even when nothing was pushed; mouse_move() ignores moves until the next press
    // sets the position again.
    press_position = VPoint2D();
    if (face_features)
        face_features->m_hit_enabled = true;
}

/*
 * redo() adds a body for the stored face and takes the interface on to the next markup stage;
 * undo() deletes that body and takes the interface back. The two are linked by added and
 * added_index, which redo() sets anew each time. The constructor only stores its arguments, sets
 * the text and marks the session, so no body exists until the push runs redo().
 */
#include "Source/Modes/CommandMarkupFaceNew.h"

#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

CommandMarkupFaceNew::CommandMarkupFaceNew(KYBodyModeMarkupFace* m, BodySculpting::BodyModelProject* p,
                                           const HLXFaceLib::VFaceResult& f)
    : mode(m), project(p), face(f)
{
    setText(QStringLiteral("new face"));
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void CommandMarkupFaceNew::redo()
{
    // Reset before anything can fail, so that after a refused or skipped redo undo() finds nothing
    // to delete.
    added = false;
    if (!project || !mode)
        return;
    // The count before the add serves as the new body's index: with 2 bodies present, the new one
    // is taken to be at 2.
    const int before = static_cast<int>(project->inq_no_body_models());
    if (!project->add_new_body(face)) {
        // A refused face changes nothing: the stack drops the command.
        setObsolete(true);
        return;
    }
    added = true;
    added_index = before;
    KYBodySession* session = mode->inq_session();
    KYBodyMain* main = mode->inq_main();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    const int c = session ? session->inq_current_body_index() : 0;
    const int n = static_cast<int>(project->inq_no_body_models());
    mode->set_greyscale(true);
    if (mode->inq_canvas()) {
        mode->update_canvas_image();
        mode->inq_canvas()->update();
    }
    if (hub) {
        // Zooming is offered only while the current index names an existing body: index 0 with 1
        // body enables it, and index 0 with none, as after undoing the first face, disables it.
        emit hub->enableZoomToFace(c < n);
        emit hub->gotoQMLMarkupStage(2);
    }
    mode->set_face_editable(false);
    if (hub)
        emit hub->updateTitleBarModified(true);
    mode->draw();
    if (hub)
        emit hub->showMaleFemaleDialog(true);
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_been_in_gender_mode(true);
}

void CommandMarkupFaceNew::undo()
{
    if (!added || !project || !mode)
        return;
    BodySculpting::BodyModels* models = project->inq_body_models();
    // The index is checked again because the list may have changed since redo().
    if (models && added_index >= 0 && added_index < static_cast<int>(project->inq_no_body_models()))
        models->delete_body_model(added_index);
    // Cleared so that a second undo without a redo between cannot delete another body.
    added = false;
    KYBodySession* session = mode->inq_session();
    KYBodyMain* main = mode->inq_main();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    // Read after the deletion, so that the zoom state below reflects the remaining bodies.
    const int c = session ? session->inq_current_body_index() : 0;
    const int n = static_cast<int>(project->inq_no_body_models());
    if (hub) {
        emit hub->gotoQMLMarkupStage(1);
        emit hub->enableZoomToFace(c < n);
    }
    mode->set_greyscale(false);
    if (mode->inq_canvas())
        mode->update_canvas_image();
    if (main && main->inq_view_manager() && mode->inq_canvas())
        main->inq_view_manager()->zoom_to_picture();
    mode->draw();
}

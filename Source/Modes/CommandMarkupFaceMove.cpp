/*
 * Writes a face rectangle to the body, to its warped counterpart and to two pinned skeleton
 * joints, then lets the positioner adjust the skeleton. The constructor only records the old and
 * new rectangles and flags; the model changes in apply(), which redo() and undo() share. Bodies
 * are looked up by index on each call and no pointer to one is kept, so an index that no longer
 * fits makes the call do nothing.
 */
#include "Source/Modes/CommandMarkupFaceMove.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

using HLXVisionLib::VRect;

namespace {

BodySculpting::BodyModel* body(BodySculpting::BodyModelProject* project, int i)
{
    if (!project || i < 0 || i >= static_cast<int>(project->inq_no_body_models()))
        return nullptr;
    return project->inq_body_model(static_cast<unsigned int>(i));
}

}  // namespace

CommandMarkupFaceMove::CommandMarkupFaceMove(KYBodyModeMarkupFace* m, BodySculpting::BodyModelProject* p,
                                             const VRect& rect, int index, bool f)
    : project(p), body_index(index), new_rect(rect), mode(m), final(f)
{
    setText(QStringLiteral("move face"));
    // Without a body or a face old_rect keeps its default value.
    if (BodySculpting::BodyModel* b = body(project, body_index); b && b->inq_face())
        old_rect = b->inq_face()->inq_face_rect();
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    if (session && session->inq_mode_progress())
        face_changed_before = session->inq_mode_progress()->inq_face_changed();
    face_changed_after = project && project->inq_no_body_models() > 0;
    if (session)
        session->set_modified(true);
}

void CommandMarkupFaceMove::apply(const VRect& rect, bool face_changed)
{
    BodySculpting::BodyModel* b = body(project, body_index);
    if (!b)
        return;
    if (b->inq_face())
        b->inq_face()->set_face_rect(rect);
    // The warped bodies are a separate list that may be shorter, so the index is checked against
    // its own count. Both faces get the same rectangle and stay in step.
    if (body_index < static_cast<int>(project->inq_no_warped_body_models())) {
        BodySculpting::BodyModel* w = project->inq_warped_body_model(static_cast<unsigned int>(body_index));
        if (w && w->inq_face())
            w->inq_face()->set_face_rect(rect);
    }
    BodySculpting::Skeleton* skeleton = b->inq_skeleton();
    // Both joints are pinned before the positioner runs, since it works from the pinned ones. They
    // sit at the middle of the box's width: a box from x 100 to 200 pins both at x 150.
    skeleton->set_vertex_position_pinned(0, KYBodyDrawFace::inq_top_handle(rect));
    skeleton->set_vertex_position_pinned(1, KYBodyDrawFace::inq_bottom_handle(rect));
    if (project->inq_skeleton_positioner() && project->inq_image_data())
        project->inq_skeleton_positioner()->update_skeleton_points(*skeleton,
                                                                   project->inq_image_data()->inq_original_image_rect());
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_face_changed(face_changed);
    if (mode)
        mode->draw();
}

void CommandMarkupFaceMove::redo()
{
    apply(new_rect, face_changed_after);
}

void CommandMarkupFaceMove::undo()
{
    apply(old_rect, face_changed_before);
}

bool CommandMarkupFaceMove::mergeWith(const QUndoCommand* other)
{
    // This command's own flag is tested, not the other's, so a release still merges into the drag
    // before it. With steps 1 and 2 not final and 3 final, all become one command; step 4 of the
    // next drag is refused and starts a new one.
    if (other->id() != s_id || final)
        return false;
    const auto* o = static_cast<const CommandMarkupFaceMove*>(other);
    new_rect = o->new_rect;
    face_changed_after = o->face_changed_after;
    // final is false at this point, so this takes over the other's flag and closes the command
    // after a release. old_rect and face_changed_before keep the values from the start of the
    // drag.
    final = final || o->final;
    return true;
}

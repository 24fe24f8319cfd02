/*
 * The constructor moves the joint only in its own copy of the skeleton; the live body first
 * changes in redo(). redo() and undo() write a whole recorded state (skeleton, belly button, curve
 * set and changed flag) into the session's current body, in an order that has the bones in place
 * before the curves are refitted. A final redo() also replaces the recorded after state with the
 * refitted one. mergeWith() relies on that, since QUndoStack runs the new command's redo() before
 * it offers the command for merging.
 */
#include "Source/Modes/CommandAdjustCurveMoveVertex.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

#include <utility>

using BodySculpting::BodyCurveSet;
using BodySculpting::Skeleton;

CommandAdjustCurveMoveVertex::CommandAdjustCurveMoveVertex(KYBodyModeMarkupAdjustCurve* m, int v,
                                                           const HLXVisionLib::VPoint2D& point, bool final)
    : mode(m), final_step(final), vertex(v)
{
    curve_set = mode ? mode->current_curve_set : 0;
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    BodySculpting::BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    // Both copies start from the same live skeleton, and only skeleton_after is altered below.
    // Empty skeletons stand in when there is no body, so the pointers are never null here.
    skeleton_before = body ? std::make_unique<Skeleton>(*body->inq_skeleton()) : std::make_unique<Skeleton>();
    skeleton_after = body ? std::make_unique<Skeleton>(*body->inq_skeleton()) : std::make_unique<Skeleton>();
    if (body)
        belly_button_before = belly_button_after = body->inq_belly_button();
    BodyCurveSet* set = mode ? mode->inq_set(curve_set) : nullptr;
    set_before = set ? std::make_unique<BodyCurveSet>(*set, set->inq_body_model()) : std::make_unique<BodyCurveSet>();
    if (session && session->inq_mode_progress())
        skeleton_changed_before = session->inq_mode_progress()->inq_skeleton_changed();
    skeleton_changed_after = true;
    if (vertex >= 0 && vertex < static_cast<int>(skeleton_after->inq_vertices().size())) {
        const BodySculpting::SkeletonVertex* joint = skeleton_after->inq_vertex(static_cast<unsigned int>(vertex));
        // A joint that may not move, or an index outside the skeleton, leaves the two skeletons
        // equal; the command is still built and can still be pushed.
        if (joint && joint->moveable_flag) {
            skeleton_after->set_vertex_position_pinned(vertex, point);
            skeleton_after->inq_scale_estimate(false).clear();
            const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
            if (project && project->inq_skeleton_positioner() && project->inq_image_data())
                project->inq_skeleton_positioner()->update_skeleton_points(
                    *skeleton_after, project->inq_image_data()->inq_original_image_rect());
        }
    }
    // The constructor does not touch the curves, so this equals set_before. The two differ only
    // once a final redo() has stored the refitted set.
    set_after = set ? std::make_unique<BodyCurveSet>(*set, set->inq_body_model()) : std::make_unique<BodyCurveSet>();
    if (session)
        session->set_modified(true);
}

CommandAdjustCurveMoveVertex::~CommandAdjustCurveMoveVertex() = default;

void CommandAdjustCurveMoveVertex::redo()
{
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    BodySculpting::BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    // Leaving here also covers a null mode or session, which is why both are used unchecked
    // further down.
    if (!body)
        return;
    body->set_skeleton(*skeleton_after);
    body->set_belly_button(belly_button_after, true);
    if (session->inq_mode_progress())
        session->inq_mode_progress()->set_skeleton_changed_flag(skeleton_changed_after);
    mode->set_set(curve_set, *set_after);
    // Runs once the skeleton and the curve set have both been replaced, so that it works on the
    // new pair, and before the refit.
    body->update_edge_pointers();
    // Steps during the drag skip the refit and leave the curves as recorded. A final command
    // refits on each redo, starting from the state stored by the one before.
    if (final_step) {
        mode->update_curve_set_after_bone_move(curve_set);
        // What the release left: the refitted curves and the settled torso.
        *skeleton_after = *body->inq_skeleton();
        if (BodyCurveSet* set = mode->inq_set(curve_set))
            *set_after = *set;
    }
    mode->draw();
}

void CommandAdjustCurveMoveVertex::undo()
{
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    BodySculpting::BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body)
        return;
    body->set_skeleton(*skeleton_before);
    body->set_belly_button(belly_button_before, true);
    mode->set_set(curve_set, *set_before);
    body->update_edge_pointers();
    // The refit follows the restored bones and curves. Its result is not stored, so the before
    // copies stay as the constructor took them, however often the step is undone and redone.
    if (final_step)
        mode->update_curve_set_after_bone_move(curve_set);
    mode->draw();
    if (session->inq_mode_progress())
        session->inq_mode_progress()->set_skeleton_changed_flag(skeleton_changed_before);
}

bool CommandAdjustCurveMoveVertex::mergeWith(const QUndoCommand* other)
{
    if (other->id() != id())
        return false;
    const auto* o = static_cast<const CommandAdjustCurveMoveVertex*>(other);
    if (o->vertex != vertex || o->curve_set != curve_set)
        return false;
    // The stack deletes the merged command next: its copies are taken over.
    auto* merged = const_cast<CommandAdjustCurveMoveVertex*>(o);
    // The other command has already run its redo(), so for a release this is the refitted state.
    // The before members are left alone and still describe the start of the first step.
    std::swap(skeleton_after, merged->skeleton_after);
    belly_button_after = o->belly_button_after;
    skeleton_changed_after = o->skeleton_changed_after;
    std::swap(set_after, merged->set_after);
    // Two drag steps and a release merge into one final command, whose undo therefore refits. A
    // further drag of the same joint merges too, and the flag is then false until that drag's
    // release.
    final_step = o->final_step;
    return true;
}

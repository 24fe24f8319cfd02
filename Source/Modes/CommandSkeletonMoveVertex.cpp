/*
 * Makes one move of a skeleton joint or of the belly button undoable by holding a complete state
 * before and after it. The constructor does the computing on its own copies and leaves the body
 * model alone; redo and undo hand one of the two stored states to apply, which writes it into the
 * body model that is current at that moment and redraws the mode. mergeWith lets a following move
 * of the same joint replace the after state, so a whole drag is undone in one step.
 */
#include "Source/Modes/CommandSkeletonMoveVertex.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;

CommandSkeletonMoveVertex::CommandSkeletonMoveVertex(KYBodyModeMarkupSkeleton* m, int v, const VPoint2D& position,
                                                     bool by_press)
    : mode(m), started_by_press(by_press), vertex(v)
{
    setText(QStringLiteral("move joint"));
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    BodySculpting::BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (body) {
        old_skeleton = std::make_unique<Skeleton>(*body->inq_skeleton());
        new_skeleton = std::make_unique<Skeleton>(*body->inq_skeleton());
        old_belly_button = new_belly_button = body->inq_belly_button();
    } else {
        // Empty skeletons keep both pointers non-null, because redo and undo dereference them
        // without a test.
        old_skeleton = std::make_unique<Skeleton>();
        new_skeleton = std::make_unique<Skeleton>();
    }
    if (session && session->inq_mode_progress())
        skeleton_changed_before = session->inq_mode_progress()->inq_skeleton_changed();
    skeleton_changed_after = true;
    // Index 16 is tested before the joint range, so a belly button move leaves the two skeleton
    // copies equal.
    if (vertex == 16) {
        new_belly_button = position;
    } else if (vertex >= 0 && vertex < static_cast<int>(new_skeleton->inq_no_vertices())) {
        const BodySculpting::SkeletonVertex* joint = new_skeleton->inq_vertex(static_cast<unsigned int>(vertex));
        if (joint && joint->moveable_flag) {
            new_skeleton->set_vertex_position_pinned(vertex, position);
            // The scale estimate copied along with the old pose is cleared before the positioner
            // works on the moved skeleton.
            new_skeleton->inq_scale_estimate(false).clear();
            const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
            if (project && project->inq_skeleton_positioner() && project->inq_image_data())
                project->inq_skeleton_positioner()->update_skeleton_points(
                    *new_skeleton, project->inq_image_data()->inq_original_image_rect());
        }
    }
    if (session)
        session->set_modified(true);
}

CommandSkeletonMoveVertex::~CommandSkeletonMoveVertex() = default;

void CommandSkeletonMoveVertex::apply(const Skeleton& skeleton, const VPoint2D& belly_button, bool skeleton_changed)
{
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    BodySculpting::BodyModel* body = session ? session->inq_current_body_model() : nullptr;
    if (!body)
        return;
    body->set_skeleton(skeleton);
    body->set_belly_button(belly_button, true);
    if (session->inq_mode_progress())
        session->inq_mode_progress()->set_skeleton_changed_flag(skeleton_changed);
    mode->draw();
}

void CommandSkeletonMoveVertex::redo()
{
    apply(*new_skeleton, new_belly_button, skeleton_changed_after);
}

void CommandSkeletonMoveVertex::undo()
{
    apply(*old_skeleton, old_belly_button, skeleton_changed_before);
}

// The before state of this command is kept and the other's is dropped. A move started by a press
// is refused here, so it begins an undo step of its own.
bool CommandSkeletonMoveVertex::mergeWith(const QUndoCommand* other)
{
    if (other->id() != s_id)
        return false;
    // The cast relies on the id test above.
    const auto* o = static_cast<const CommandSkeletonMoveVertex*>(other);
    if (o->started_by_press || o->vertex != vertex)
        return false;
    *new_skeleton = *o->new_skeleton;
    new_belly_button = o->new_belly_button;
    skeleton_changed_after = o->skeleton_changed_after;
    return true;
}

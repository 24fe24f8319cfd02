/*
 * The constructor itself performs the edit: it copies the curve set, moves the curve in the live
 * set and copies the set again, so the two copies bracket the change. redo() and undo() then only
 * pass one copy and its flag to apply(), which writes them back, returns to the recorded view and
 * redraws. As QUndoStack runs redo() on push, the after copy is first written over a set that
 * already holds it. Merging keeps the oldest before state and takes the newest after state.
 */
#include "Source/Modes/CommandAdjustCurveMoveHandle.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

#include <utility>

using BodySculpting::BodyCurveSet;

CommandAdjustCurveMoveHandle::CommandAdjustCurveMoveHandle(KYBodyModeMarkupAdjustCurve* m, int i,
                                                           const HLXVisionLib::VPoint2D& point, bool)
    : mode(m), handle_index(i)
{
    curve_set = mode ? mode->current_curve_set : 0;
    KYBodyMain* main = mode ? mode->inq_main() : nullptr;
    if (main && main->inq_view_manager())
        view_bounds = main->inq_view_manager()->inq_view_bounds();
    BodyCurveSet* set = mode ? mode->inq_set(curve_set) : nullptr;
    // This copy must precede the positioner calls below, or undo would bring back the moved curve.
    // With no set an empty one stands in, so apply() can be given either pointer dereferenced.
    before = set ? std::make_unique<BodyCurveSet>(*set, set->inq_body_model()) : std::make_unique<BodyCurveSet>();
    if (set && set->inq_curve_positioner() && i >= 0 && i < static_cast<int>(mode->curve_handles.size())) {
        const KYBodyMarkupCurveHandle& h = mode->curve_handles[i];
        BodySculpting::BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
        // Clearing comes before the new point is set; the other way round the new constraint would
        // be cleared with the old ones. The casts drop any fraction of the bounds.
        positioner->clear_constraints(h.inq_current_curve_index(), static_cast<int>(h.inq_min_bone_x()),
                                      static_cast<int>(h.inq_max_bone_x()));
        positioner->set_image_point(point, h.inq_current_curve_index(), 1, 2, nullptr);
    }
    after = set ? std::make_unique<BodyCurveSet>(*set, set->inq_body_model()) : std::make_unique<BodyCurveSet>();
    KYBodySession* session = mode ? mode->inq_session() : nullptr;
    if (session && session->inq_mode_progress())
        curves_changed_before = session->inq_mode_progress()->inq_curves_changed();
    curves_changed_after = true;
    if (session)
        session->set_modified(true);
}

CommandAdjustCurveMoveHandle::~CommandAdjustCurveMoveHandle() = default;

void CommandAdjustCurveMoveHandle::apply(const BodyCurveSet& set, bool curves_changed)
{
    if (!mode)
        return;
    mode->set_set(curve_set, set);
    KYBodyMain* main = mode->inq_main();
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    // A view that already matches starts no animation, which is the usual case while a drag is
    // going on.
    if (views && !(views->inq_view_bounds() == view_bounds))
        views->animate_to_canvas_view(view_bounds, false, 250);
    KYBodySession* session = mode->inq_session();
    if (session && session->inq_mode_progress())
        session->inq_mode_progress()->set_curves_changed_flag(curves_changed);
    mode->draw();
}

void CommandAdjustCurveMoveHandle::redo()
{
    apply(*after, curves_changed_after);
}

void CommandAdjustCurveMoveHandle::undo()
{
    apply(*before, curves_changed_before);
}

bool CommandAdjustCurveMoveHandle::mergeWith(const QUndoCommand* other)
{
    if (other->id() != id())
        return false;
    const auto* o = static_cast<const CommandAdjustCurveMoveHandle*>(other);
    if (o->handle_index != handle_index || o->curve_set != curve_set)
        return false;
    // The stack deletes the merged command next: its copy is taken over
    // rather than copied again (a drag merges on every mouse move).
    std::swap(after, const_cast<CommandAdjustCurveMoveHandle*>(o)->after);
    // before, curves_changed_before and view_bounds stay those of the first step: drags from A to
    // B and from B to C undo straight to A.
    curves_changed_after = o->curves_changed_after;
    return true;
}

// CommandAdjustCurveMoveVertex: one drag step of a skeleton joint in the
// curve markup stage. A movable joint is pinned at the point and the
// project's skeleton positioner re-places the unpinned joints; the steps
// before the release leave the curves as they are, the release (final
// step) refits the current curve set to the moved bones. Steps of one joint
// merge into one undo step that ends as the release left it: the merged
// command takes the release's final flag and its state recorded after the
// refit. Identifier 46.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QUndoCommand>

#include <memory>

class KYBodyModeMarkupAdjustCurve;

namespace BodySculpting {
class BodyCurveSet;
class Skeleton;
}  // namespace BodySculpting

class CommandAdjustCurveMoveVertex : public QUndoCommand
{
public:
    static constexpr int s_id = 46;

    // Marks the session modified.
    CommandAdjustCurveMoveVertex(KYBodyModeMarkupAdjustCurve* mode, int vertex, const HLXVisionLib::VPoint2D& point,
                                 bool final_step);
    ~CommandAdjustCurveMoveVertex() override;

    // On a final step the refitted skeleton and curve set become the
    // after-state.
    void redo() override;
    void undo() override;
    int id() const override { return s_id; }
    bool mergeWith(const QUndoCommand* other) override;

    KYBodyModeMarkupAdjustCurve* mode;
    // The stage's curve set when the command was made: undo and redo change
    // that set even after the stage has moved to another.
    int curve_set = 0;
    bool final_step;
    int vertex;
    std::unique_ptr<BodySculpting::Skeleton> skeleton_before;
    std::unique_ptr<BodySculpting::Skeleton> skeleton_after;
    HLXVisionLib::VPoint2D belly_button_before;
    HLXVisionLib::VPoint2D belly_button_after;
    bool skeleton_changed_before = false;
    bool skeleton_changed_after = true;
    std::unique_ptr<BodySculpting::BodyCurveSet> set_before;
    std::unique_ptr<BodySculpting::BodyCurveSet> set_after;
};

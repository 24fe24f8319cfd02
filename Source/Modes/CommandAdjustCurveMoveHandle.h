// CommandAdjustCurveMoveHandle: one drag step of a curve handle in the
// curve markup stage. Building it changes the model: the user constraints
// of the handle's stretch are cleared, the handle's curve is constrained
// through the dragged point and the curve set is refitted; the command
// keeps copies of the current curve set before and after, and the view the
// edit was made in, to which undo and redo animate back. Steps of one
// handle merge into one undo step. Identifier 45.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QUndoCommand>

#include <memory>

class KYBodyModeMarkupAdjustCurve;

namespace BodySculpting {
class BodyCurveSet;
}

class CommandAdjustCurveMoveHandle : public QUndoCommand
{
public:
    static constexpr int s_id = 45;

    // final_step is not used by this command. Marks the session modified.
    CommandAdjustCurveMoveHandle(KYBodyModeMarkupAdjustCurve* mode, int handle_index,
                                 const HLXVisionLib::VPoint2D& point, bool final_step);
    ~CommandAdjustCurveMoveHandle() override;

    void redo() override;
    void undo() override;
    int id() const override { return s_id; }
    bool mergeWith(const QUndoCommand* other) override;

    KYBodyModeMarkupAdjustCurve* mode;
    // The stage's curve set when the command was made: undo and redo change
    // that set even after the stage has moved to another.
    int curve_set = 0;
    int handle_index;
    std::unique_ptr<BodySculpting::BodyCurveSet> before;
    std::unique_ptr<BodySculpting::BodyCurveSet> after;
    HLXVisionLib::VRect view_bounds;
    bool curves_changed_before = false;
    bool curves_changed_after = true;

private:
    void apply(const BodySculpting::BodyCurveSet& set, bool curves_changed);
};

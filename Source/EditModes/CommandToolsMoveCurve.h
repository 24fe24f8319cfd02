// CommandToolsMoveCurve: a body curve of the warped body dragged with one of
// the curve tools. The warped persons when the drag began and at the
// release; the drag's steps were reported by the mode ("ToolsCurveSet",
// "ToolsLocalCurveSet"), so the command reports nothing.
#pragma once

#include "Source/EditModes/KYBodyToolsCommand.h"

class CommandToolsMoveCurve : public KYBodyToolsCommand
{
public:
    explicit CommandToolsMoveCurve(KYBodyModeEditTools* mode);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

private:
    std::shared_ptr<BodySculpting::BodyModels> models_after;
    std::shared_ptr<BodySculpting::BodyModels> models_before;
};

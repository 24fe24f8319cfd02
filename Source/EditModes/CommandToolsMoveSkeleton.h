// CommandToolsMoveSkeleton: a joint of the warped body dragged with the
// "edit body" tool. The mode moved the body during the drag; the command
// holds the warped persons when the drag began and at the release, and
// reports "ToolsMoveSkeleton" with the joint and its position.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyToolsCommand.h"

class CommandToolsMoveSkeleton : public KYBodyToolsCommand
{
public:
    CommandToolsMoveSkeleton(KYBodyModeEditTools* mode, int joint, const HLXVisionLib::VPoint2D& position);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

    int inq_joint() const { return joint; }

private:
    void apply(const BodySculpting::BodyModels* models) const;

    int joint;
    std::shared_ptr<BodySculpting::BodyModels> models_after;
    std::shared_ptr<BodySculpting::BodyModels> models_before;
};

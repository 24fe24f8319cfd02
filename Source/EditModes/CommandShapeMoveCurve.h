// CommandShapeMoveCurve: one drag of an outline in the shape section. The
// mode moved the curve set during the drag (and reported each step); the
// command keeps the warped persons from the press and from the release,
// with the slider tree's offsets of each, and puts one or the other back.
// A joint drag is the same change with a report of its own
// (CommandShapeMoveSkeleton).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/EditModes/KYBodyEditCommand.h"

#include <memory>

class KYBodyModeEditShape;

namespace BodySculpting {
class BodyModels;
}

class CommandShapeMoveCurve : public KYBodyEditCommand
{
public:
    explicit CommandShapeMoveCurve(KYBodyModeEditShape* mode);
    ~CommandShapeMoveCurve() override;

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

protected:
    KYBodyModeEditShape* shape_mode;
    std::unique_ptr<BodySculpting::BodyModels> models_before;
    std::unique_ptr<BodySculpting::BodyModels> models_after;
    HLXVisionLib::VArray offsets_before;
    HLXVisionLib::VArray offsets_after;
    bool offsets_after_recorded = false;
};

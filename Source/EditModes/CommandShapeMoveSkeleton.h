// CommandShapeMoveSkeleton: one drag of a joint in the shape section. The
// mode has already moved the joint and its limb's curves at the release;
// the command keeps the warped persons from the press and from the
// release, with the slider tree's offsets of each, and puts one or the
// other back (the sliders then follow the body).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyEditCommand.h"

#include <memory>

class KYBodyModeEditShape;

namespace BodySculpting {
class BodyModels;
}

class CommandShapeMoveSkeleton : public KYBodyEditCommand
{
public:
    CommandShapeMoveSkeleton(KYBodyModeEditShape* mode, int vertex, const HLXVisionLib::VPoint2D& position);
    ~CommandShapeMoveSkeleton() override;

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand*) override { return false; }

    int inq_vertex() const { return vertex; }

private:
    KYBodyModeEditShape* shape_mode;
    int vertex;
    std::unique_ptr<BodySculpting::BodyModels> models_before;
    std::unique_ptr<BodySculpting::BodyModels> models_after;
    HLXVisionLib::VArray offsets_before;
    HLXVisionLib::VArray offsets_after;
    bool offsets_after_recorded = false;
};

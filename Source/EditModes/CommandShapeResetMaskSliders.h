// CommandShapeResetMaskSliders: a double click on a group slider. Inside the
// group's mask the body returns to its unedited shape, outside it keeps
// every change. The tree's whole offset vector is recorded and put back
// after the sliders are updated, in undo and in redo. Only the shape
// section is switched.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditShape;

class CommandShapeResetMaskSliders : public KYBodyEditCommand
{
public:
    CommandShapeResetMaskSliders(KYBodyModeEditShape* mode, const HLXVisionLib::VArray& mask);

    void redo() override;
    void undo() override;
    int id() const override;

    const HLXVisionLib::VArray& inq_new_shape_vector() const { return new_shape_vector; }

private:
    KYBodyModeEditShape* shape_mode;
    HLXVisionLib::VArray mask;
    HLXVisionLib::VArray old_shape_vector;
    HLXVisionLib::VArray new_shape_vector;
    HLXVisionLib::VArray old_offsets;
    HLXVisionLib::VArray new_offsets;
    bool new_offsets_recorded = false;
};

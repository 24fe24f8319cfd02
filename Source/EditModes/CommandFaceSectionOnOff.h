// CommandFaceSectionOnOff: switches the face section of the subject (the
// session's current one when the command is made). Off sets every face
// control to the engine's default and keeps the values the subject had, so
// that a later "on" brings them back; undoing an "off" restores the values
// and the kept values from before it. Never merges; reports nothing.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditFace;

class CommandFaceSectionOnOff : public KYBodyEditCommand
{
public:
    CommandFaceSectionOnOff(KYBodyModeEditFace* mode, bool on);

    void redo() override;
    void undo() override;
    int id() const override;

    const HLXVisionLib::VArrayInt& inq_values_before() const { return values_before; }
    const HLXVisionLib::VArrayInt& inq_target_values() const { return target_values; }

private:
    KYBodyModeEditFace* face_mode;
    bool on;
    int subject;
    HLXVisionLib::VArrayInt values_before;
    HLXVisionLib::VArrayInt target_values;
    HLXVisionLib::VArrayInt previous_saved_values;
};

// CommandFaceMoveSlider: one move of one face control of the subject (a
// whole drag, as following moves of the same control merge into it). Redo
// sets the engine value after, renders the face and switches the face
// section on; undo sets the value before and gives the section the state it
// had when the command was made. The session-data record holds the QML
// position, not the engine value.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditFace;

class CommandFaceMoveSlider : public KYBodyEditCommand
{
public:
    CommandFaceMoveSlider(KYBodyModeEditFace* mode, int control_id, double position);

    void redo() override;
    void undo() override;
    int id() const override;
    // Another move of the same control: its value after becomes this one's.
    bool mergeWith(const QUndoCommand* other) override;

    int inq_control_id() const { return control_id; }
    int inq_old_value() const { return old_value; }
    int inq_new_value() const { return new_value; }

private:
    KYBodyModeEditFace* face_mode;
    int control_id;
    int old_value;
    int new_value;
};

// CommandPictureMoveSlider: one move of one picture slider (a whole drag,
// as following moves of the same slider merge into it). Redo sets the new
// position, undo the old one; a move made while the section was off
// switches it on, and its undo off again. It marks the project modified
// and reports nothing to the session-data collector.
#pragma once

#include "BodySculpting/Manipulation/EditableAdjustement.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditPicture;

class CommandPictureMoveSlider : public KYBodyEditCommand
{
public:
    CommandPictureMoveSlider(KYBodyModeEditPicture* mode, BodySculpting::AdjustmentType type, double old_position,
                             double new_position);

    void redo() override;
    void undo() override;
    int id() const override;
    // Another move of the same adjustment: its new position becomes this
    // one's.
    bool mergeWith(const QUndoCommand* other) override;

    BodySculpting::AdjustmentType inq_type() const { return type; }
    double inq_old_position() const { return old_position; }
    double inq_new_position() const { return new_position; }

private:
    KYBodyModeEditPicture* picture_mode;
    BodySculpting::AdjustmentType type;
    double old_position;
    double new_position;
};

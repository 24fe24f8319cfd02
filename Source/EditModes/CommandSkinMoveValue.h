// CommandSkinMoveValue: the shared form of the skin section's value
// commands (the three sliders and the belly-button choice). It keeps the
// value before and after, the section state at construction and the mode;
// construction marks the project modified and reports the record with the
// value before the change as "value". Redo applies the value after (first
// switching the section on when it was off), undo the value before (then
// switching the section back off). A merging kind merges with any following
// command of its id, taking over its value after: there is one control of
// each kind, so one drag is one undo step.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditSkin;

class CommandSkinMoveValue : public KYBodyEditCommand
{
public:
    CommandSkinMoveValue(KYBodyModeEditSkin* mode, double old_value, double new_value, int command_id,
                         bool merging, const char* record);

    int id() const override { return command_id; }
    bool mergeWith(const QUndoCommand* other) override;
    void redo() override;
    void undo() override;

    double inq_old_value() const { return old_value; }
    double inq_new_value() const { return new_value; }

protected:
    // Sets the value through the mode's setter.
    virtual void apply(double value) = 0;

    KYBodyModeEditSkin* skin_mode;

private:
    double old_value;
    double new_value;
    int command_id;
    bool merging;
};

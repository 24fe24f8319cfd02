/*
 * Common redo, undo and merging for commands that set one number; a subclass supplies the setter
 * as apply. In both directions a needed section switch comes before the value.
 */
#include "Source/EditModes/CommandSkinMoveValue.h"

#include "Source/EditModes/KYBodyModeEditSkin.h"

CommandSkinMoveValue::CommandSkinMoveValue(KYBodyModeEditSkin* mode, double before, double after, int command,
                                           bool merges, const char* record)
    : KYBodyEditCommand(mode), skin_mode(mode), old_value(before), new_value(after), command_id(command),
      merging(merges)
{
    section_was_on = mode ? mode->inq_is_section_on() : true;
    mark_modified();
    report(record, {{"value", old_value}});
}

bool CommandSkinMoveValue::mergeWith(const QUndoCommand* other)
{
    if (!merging || !other || other->id() != command_id)
        return false;
    // The old value stays, so the merged step spans the whole drag: 10 to 20 followed by 20 to 35
    // becomes 10 to 35.
    new_value = static_cast<const CommandSkinMoveValue*>(other)->new_value;
    return true;
}

void CommandSkinMoveValue::redo()
{
    if (!skin_mode)
        return;
    if (!section_was_on)
        skin_mode->set_section_on(true);
    apply(new_value);
}

void CommandSkinMoveValue::undo()
{
    if (!skin_mode)
        return;
    if (!section_was_on)
        skin_mode->set_section_on(false);
    apply(old_value);
}

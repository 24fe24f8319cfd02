/*
 * Holds the slider position from before and after a move and writes one or the other through the
 * mode. Merging changes only the later position, so a single undo returns to where the first
 * merged move began.
 */
#include "Source/EditModes/CommandPictureMoveSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"

CommandPictureMoveSlider::CommandPictureMoveSlider(KYBodyModeEditPicture* mode, BodySculpting::AdjustmentType type,
                                                   double old_position, double new_position)
    : KYBodyEditCommand(mode), picture_mode(mode), type(type), old_position(old_position),
      new_position(new_position)
{
    mark_modified();
}

int CommandPictureMoveSlider::id() const
{
    return kCommandPictureMoveSlider;
}

void CommandPictureMoveSlider::redo()
{
    picture_mode->update_parameter_value(type, new_position);
    if (!section_was_on)
        picture_mode->set_section_on(true);
}

void CommandPictureMoveSlider::undo()
{
    picture_mode->update_parameter_value(type, old_position);
    if (!section_was_on)
        picture_mode->set_section_on(false);
}

bool CommandPictureMoveSlider::mergeWith(const QUndoCommand* other)
{
    // The id has to match before the static_cast below is valid.
    if (!other || other->id() != id())
        return false;
    const auto* move = static_cast<const CommandPictureMoveSlider*>(other);
    if (move->picture_mode != picture_mode || move->type != type)
        return false;
    // Moves 0 to 3 and 3 to 7 become 0 to 7, as old_position stays.
    new_position = move->new_position;
    return true;
}

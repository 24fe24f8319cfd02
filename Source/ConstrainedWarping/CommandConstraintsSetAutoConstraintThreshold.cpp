/*
 * Hands a new threshold to the edit mode and undoes it from a snapshot. The constructor reads the
 * old value and the constraint state, so the command has to be created before the new value is
 * applied. Undo falls back to applying the old value when the snapshot is not valid.
 */
#include "Source/ConstrainedWarping/CommandConstraintsSetAutoConstraintThreshold.h"

#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Session/KYBodySession.h"

CommandConstraintsSetAutoConstraintThreshold::CommandConstraintsSetAutoConstraintThreshold(
    KYBodyModeEditConstraintsMarkup* mode, double value)
    : mode(mode), old_value(KYBodyModeEditConstraintsMarkup::DEFAULT_AUTO_CONSTRAINT_THRESHOLD), new_value(value)
{
    BodySculpting::ImageWarpConstraintManagerInterface* constraints =
        mode ? mode->inq_warp_constraint_manager_interface() : nullptr;
    if (constraints) {
        old_value = constraints->inq_automatic_constraint_threshold();
        before = mode->inq_constraint_state();
    }
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void CommandConstraintsSetAutoConstraintThreshold::redo()
{
    if (mode)
        mode->apply_command(new_value);
}

void CommandConstraintsSetAutoConstraintThreshold::undo()
{
    if (!mode)
        return;
    if (before.valid)
        mode->restore_constraint_state(before);
    else
        mode->apply_command(old_value);
}

int CommandConstraintsSetAutoConstraintThreshold::id() const
{
    return kCommandConstraintsSetAutoConstraintThreshold;
}

bool CommandConstraintsSetAutoConstraintThreshold::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != id())
        return false;
    // Only the new value is taken over: a step from 0.2 to 0.3 merged with one from 0.3 to 0.5
    // still undoes to 0.2.
    new_value = static_cast<const CommandConstraintsSetAutoConstraintThreshold*>(other)->new_value;
    return true;
}

/*
 * Switches the section through the edit mode, and does nothing when the mode is null.
 */
#include "Source/ConstrainedWarping/CommandConstraintsSectionOnOff.h"

#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/Session/KYBodySession.h"

CommandConstraintsSectionOnOff::CommandConstraintsSectionOnOff(KYBodyModeEditConstraints* mode, bool on)
    : mode(mode), on(on)
{
    // The session is marked modified on construction, not by redo or undo.
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void CommandConstraintsSectionOnOff::redo()
{
    if (mode)
        mode->apply_section_on_changes(on);
}

void CommandConstraintsSectionOnOff::undo()
{
    // No earlier state is kept, so the command must stand for a real change of state.
    if (mode)
        mode->apply_section_on_changes(!on);
}

int CommandConstraintsSectionOnOff::id() const
{
    return kCommandConstraintsSectionOnOff;
}

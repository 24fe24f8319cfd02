/*
 * The constructor reads all values from the mode before the switch happens, and redo and undo only
 * write those captured arrays back. Neither therefore depends on what the mode holds when it runs.
 */
#include "Source/EditModes/CommandFaceSectionOnOff.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditFace.h"

CommandFaceSectionOnOff::CommandFaceSectionOnOff(KYBodyModeEditFace* mode, bool on)
    : KYBodyEditCommand(mode), face_mode(mode), on(on), subject(mode->inq_subject())
{
    mark_modified();
    values_before = mode->inq_all_ky_control_values(false);
    if (on) {
        // Empty when the section was never switched off for the subject:
        // the values then stay as they are.
        target_values = mode->inq_saved_control_values(subject);
    } else {
        target_values = mode->inq_all_ky_control_values(true);
        // Captured here because redo of an "off" overwrites the subject's saved values with
        // values_before.
        previous_saved_values = mode->inq_saved_control_values(subject);
    }
}

int CommandFaceSectionOnOff::id() const
{
    return kCommandFaceSectionOnOff;
}

void CommandFaceSectionOnOff::redo()
{
    face_mode->set_all_ky_control_values(target_values);
    face_mode->render_and_display_ky_effects();
    if (!on)
        face_mode->set_saved_control_values(subject, values_before);
    face_mode->set_section_on(on);
}

void CommandFaceSectionOnOff::undo()
{
    face_mode->set_all_ky_control_values(values_before);
    face_mode->render_and_display_ky_effects();
    // An "on" leaves the saved values alone in redo, so only an "off" has any to put back.
    if (!on)
        face_mode->set_saved_control_values(subject, previous_saved_values);
    face_mode->set_section_on(!on);
}

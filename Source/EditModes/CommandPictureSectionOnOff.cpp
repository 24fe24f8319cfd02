/*
 * Both parameter sets are fixed at construction, and redo and undo swap them in the mode together
 * with the section switch.
 */
#include "Source/EditModes/CommandPictureSectionOnOff.h"

#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"

CommandPictureSectionOnOff::CommandPictureSectionOnOff(KYBodyModeEditPicture* mode, bool on)
    : KYBodyEditCommand(mode), picture_mode(mode), on(on)
{
    // Without global effects old_parameters stays default-constructed, and undo then writes those
    // defaults.
    if (const BodySculpting::ImageGlobalEffects* effects = mode->inq_global_effects())
        old_parameters = effects->inq_parameters();
    if (on) {
        new_parameters = mode->inq_kept_parameters();
    } else {
        new_parameters = BodySculpting::ImageGlobalEffectsParameters();
        // Redo of an "off" replaces the mode's kept set with old_parameters, so the earlier set is
        // copied first.
        previously_kept = mode->inq_kept_parameters();
    }
    mark_modified();
}

int CommandPictureSectionOnOff::id() const
{
    return kCommandPictureSectionOnOff;
}

void CommandPictureSectionOnOff::redo()
{
    picture_mode->update_parameters_values(new_parameters);
    picture_mode->set_section_on(on);
    if (!on)
        picture_mode->set_kept_parameters(old_parameters);
}

void CommandPictureSectionOnOff::undo()
{
    picture_mode->update_parameters_values(old_parameters);
    picture_mode->set_section_on(!on);
    if (!on)
        picture_mode->set_kept_parameters(previously_kept);
}

// CommandPictureSectionOnOff: the picture section switched on or off. "Off"
// shows the default adjustments and keeps the ones in force in the mode;
// "on" brings the kept ones back. Undo restores the adjustments from
// before, and undoing an "off" also gives the mode back the set it had
// kept before. It marks the project modified and reports nothing.
#pragma once

#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditPicture;

class CommandPictureSectionOnOff : public KYBodyEditCommand
{
public:
    CommandPictureSectionOnOff(KYBodyModeEditPicture* mode, bool on);

    void redo() override;
    void undo() override;
    int id() const override;

    bool inq_on() const { return on; }
    const BodySculpting::ImageGlobalEffectsParameters& inq_old_parameters() const { return old_parameters; }
    const BodySculpting::ImageGlobalEffectsParameters& inq_new_parameters() const { return new_parameters; }

private:
    KYBodyModeEditPicture* picture_mode;
    BodySculpting::ImageGlobalEffectsParameters old_parameters;
    BodySculpting::ImageGlobalEffectsParameters new_parameters;
    BodySculpting::ImageGlobalEffectsParameters previously_kept;
    bool on;
};

// CommandWarpingModesSectionOnOff: the shape and tools sections switched on
// or off together. "Off" shows the body unwarped (the unedited models with
// the warped bulges at no strength, no slider offsets, no brush offsets)
// and keeps the user's warp in the shape mode for a later "on", which puts
// it back. Undo restores the state from before the command, and undoing an
// "off" also gives the shape mode back the warp it kept before.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/EditModes/KYBodyEditCommand.h"
#include "Source/EditModes/KYBodyModeEditShape.h"

class CommandWarpingModesSectionOnOff : public KYBodyEditCommand
{
public:
    CommandWarpingModesSectionOnOff(KYBodyModeEditShape* mode, bool on);

    void redo() override;
    void undo() override;
    int id() const override;

    bool inq_on() const { return on; }

private:
    // Puts a state into the project, the tree and the meshes and redraws;
    // the brush offsets are the state's own when warped, else cleared.
    void apply(const KYBodyModeEditShape::SavedWarp& state, bool warped);

    KYBodyModeEditShape* shape_mode;
    bool on;
    KYBodyModeEditShape::SavedWarp before;
    KYBodyModeEditShape::SavedWarp after;
    KYBodyModeEditShape::SavedWarp saved_before;
};

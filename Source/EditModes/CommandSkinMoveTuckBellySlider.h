// CommandSkinMoveTuckBellySlider: the tummy-tuck slider: the current
// person's belly replacement opacity. Merges.
#pragma once

#include "Source/EditModes/CommandSkinMoveValue.h"

class CommandSkinMoveTuckBellySlider : public CommandSkinMoveValue
{
public:
    CommandSkinMoveTuckBellySlider(KYBodyModeEditSkin* mode, double old_value, double new_value);

protected:
    void apply(double value) override;
};

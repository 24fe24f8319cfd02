// CommandSkinMoveSmoothSkinSlider: the smooth-skin slider: the current
// person's global skin smoothing weight. Merges.
#pragma once

#include "Source/EditModes/CommandSkinMoveValue.h"

class CommandSkinMoveSmoothSkinSlider : public CommandSkinMoveValue
{
public:
    CommandSkinMoveSmoothSkinSlider(KYBodyModeEditSkin* mode, double old_value, double new_value);

protected:
    void apply(double value) override;
};

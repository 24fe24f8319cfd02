// CommandSkinMoveSelectSkinSlider: the select-skin slider: the skin map's
// threshold (0 .. 255) of the current person. Merges.
#pragma once

#include "Source/EditModes/CommandSkinMoveValue.h"

class CommandSkinMoveSelectSkinSlider : public CommandSkinMoveValue
{
public:
    CommandSkinMoveSelectSkinSlider(KYBodyModeEditSkin* mode, int old_value, int new_value);

protected:
    void apply(double value) override;
};

// CommandSkinChooseBellyButtonReplacement: the belly-button choice (0 no
// change, 1 smaller, 2 larger, 3 .. 5 the stored belly buttons) of the
// current person. Never merges.
#pragma once

#include "Source/EditModes/CommandSkinMoveValue.h"

class CommandSkinChooseBellyButtonReplacement : public CommandSkinMoveValue
{
public:
    CommandSkinChooseBellyButtonReplacement(KYBodyModeEditSkin* mode, int old_value, int new_value);

protected:
    void apply(double value) override;
};

/*
 * Undoable change of the belly-button choice: the base class keeps both values and the section
 * state, and calls apply with one of them on redo and undo.
 */
#include "Source/EditModes/CommandSkinChooseBellyButtonReplacement.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"

CommandSkinChooseBellyButtonReplacement::CommandSkinChooseBellyButtonReplacement(KYBodyModeEditSkin* mode,
                                                                                 int old_value, int new_value)
    : CommandSkinMoveValue(mode, old_value, new_value,
                           kCommandSkinChooseBellyButtonReplacement, false, "SkinChooseBellyButton")
{
}

void CommandSkinChooseBellyButtonReplacement::apply(double value)
{
    // The choice was an int before the base stored it as a double, so the cast returns the same
    // number.
    skin_mode->set_belly_button_value(static_cast<int>(value));
}

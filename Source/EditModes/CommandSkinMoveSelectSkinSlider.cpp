/*
 * Undoable change of the skin threshold, with the stored values and the merging of slider moves
 * left to the base class.
 */
#include "Source/EditModes/CommandSkinMoveSelectSkinSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"

CommandSkinMoveSelectSkinSlider::CommandSkinMoveSelectSkinSlider(KYBodyModeEditSkin* mode, int old_value,
                                                                 int new_value)
    : CommandSkinMoveValue(mode, old_value, new_value,
                           kCommandSkinMoveSelectSkinSlider, true, "SkinSelectSkinSlider")
{
}

void CommandSkinMoveSelectSkinSlider::apply(double value)
{
    skin_mode->set_skin_value(static_cast<int>(value));
    // Follows the setter so that the tuck slider's state is worked out from the new threshold, on
    // undo too.
    skin_mode->update_tuck_belly_slider_state();
}

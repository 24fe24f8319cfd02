/*
 * Undoable change of the tuck opacity: the base class stores both values, joins successive moves
 * and passes the one to set, unrounded, to apply.
 */
#include "Source/EditModes/CommandSkinMoveTuckBellySlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"

CommandSkinMoveTuckBellySlider::CommandSkinMoveTuckBellySlider(KYBodyModeEditSkin* mode, double old_value,
                                                               double new_value)
    : CommandSkinMoveValue(mode, old_value, new_value,
                           kCommandSkinMoveTuckBellySlider, true, "SkinTuckBellySlider")
{
}

void CommandSkinMoveTuckBellySlider::apply(double value)
{
    skin_mode->set_tuck_belly_value(value);
}

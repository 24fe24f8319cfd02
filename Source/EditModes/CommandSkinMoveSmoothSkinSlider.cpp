/*
 * Undoable change of the smoothing weight: the base class replays the old or new value through
 * apply, and the weight stays a double throughout, so fractions are not lost.
 */
#include "Source/EditModes/CommandSkinMoveSmoothSkinSlider.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"

CommandSkinMoveSmoothSkinSlider::CommandSkinMoveSmoothSkinSlider(KYBodyModeEditSkin* mode, double old_value,
                                                                 double new_value)
    : CommandSkinMoveValue(mode, old_value, new_value,
                           kCommandSkinMoveSmoothSkinSlider, true, "SkinSmoothSkinSlider")
{
}

void CommandSkinMoveSmoothSkinSlider::apply(double value)
{
    skin_mode->set_smoothness_value(value);
}

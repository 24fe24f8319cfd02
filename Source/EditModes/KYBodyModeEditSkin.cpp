#include "Source/EditModes/KYBodyModeEditSkin.h"

#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"

KYBodyModeEditSkin::KYBodyModeEditSkin(KYBodyMain* main) : KYBodyModeEditBase(main) {}

void KYBodyModeEditSkin::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditSkinMarkup>();
}

#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"

KYBodyModeEditSkinMarkup::KYBodyModeEditSkinMarkup(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

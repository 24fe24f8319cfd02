#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"

KYBodyModeEditFaceMarkup::KYBodyModeEditFaceMarkup(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

KYBodyModeEditConstraintsMarkup::KYBodyModeEditConstraintsMarkup(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

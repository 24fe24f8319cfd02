#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"

KYBodyModeMarkupViewMaybeAdjust::KYBodyModeMarkupViewMaybeAdjust(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

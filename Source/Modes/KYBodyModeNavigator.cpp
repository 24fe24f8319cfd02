#include "Source/Modes/KYBodyModeNavigator.h"

KYBodyModeNavigator::KYBodyModeNavigator(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = NAVIGATOR_IMAGE;
    greyscale = false;
}

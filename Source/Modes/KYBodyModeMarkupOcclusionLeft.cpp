#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"

KYBodyModeMarkupOcclusionLeft::KYBodyModeMarkupOcclusionLeft(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
    greyscale = true;
}

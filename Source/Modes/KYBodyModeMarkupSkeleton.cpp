#include "Source/Modes/KYBodyModeMarkupSkeleton.h"

KYBodyModeMarkupSkeleton::KYBodyModeMarkupSkeleton(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

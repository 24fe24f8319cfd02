#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"

KYBodyModeMarkupOcclusionSingle::KYBodyModeMarkupOcclusionSingle(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

void KYBodyModeMarkupOcclusionSingle::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeMarkupOcclusionLeft>();
}

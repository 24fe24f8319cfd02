#include "Source/Modes/KYBodyModeMarkupFace.h"

KYBodyModeMarkupFace::KYBodyModeMarkupFace(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

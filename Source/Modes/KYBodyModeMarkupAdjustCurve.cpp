#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"

KYBodyModeMarkupAdjustCurve::KYBodyModeMarkupAdjustCurve(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

#include "Source/Modes/KYBodyModeNull.h"

KYBodyModeNull::KYBodyModeNull(KYBodyMain* main, KYImageType type) : KYBodyModeBase(main)
{
    image_type = type;
}

void KYBodyModeNull::key_press(QKeyEvent*) {}

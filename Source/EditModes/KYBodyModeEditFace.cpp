#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"

KYBodyModeEditFace::KYBodyModeEditFace(KYBodyMain* main) : KYBodyModeEditBase(main) {}

void KYBodyModeEditFace::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditFaceMarkup>();
}

#include "Source/EditModes/KYBodyModeEditPicture.h"

KYBodyModeEditPicture::KYBodyModeEditPicture(KYBodyMain* main) : KYBodyModeEditBase(main)
{}

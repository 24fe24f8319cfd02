#include "Source/EditModes/KYBodyModeEditTools.h"

KYBodyModeEditTools::KYBodyModeEditTools(KYBodyMain* main) : KYBodyModeEditBase(main)
{}

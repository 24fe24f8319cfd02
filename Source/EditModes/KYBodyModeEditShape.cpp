#include "Source/EditModes/KYBodyModeEditShape.h"

KYBodyModeEditShape::KYBodyModeEditShape(KYBodyMain* main) : KYBodyModeEditBase(main)
{}

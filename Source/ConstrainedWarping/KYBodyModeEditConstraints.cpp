#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

KYBodyModeEditConstraints::KYBodyModeEditConstraints(KYBodyMain* main) : KYBodyModeEditBase(main) {}

void KYBodyModeEditConstraints::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditConstraintsMarkup>();
}

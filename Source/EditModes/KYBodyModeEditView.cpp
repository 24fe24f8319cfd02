#include "Source/EditModes/KYBodyModeEditView.h"

KYBodyModeEditView::KYBodyModeEditView(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

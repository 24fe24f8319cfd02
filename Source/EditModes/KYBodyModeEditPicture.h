// KYBodyModeEditPicture: the whole-picture section ("EDIT_PICTURE", right canvas): adjustments of the entire photograph.
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditPicture : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditPicture(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_PICTURE"); }
};

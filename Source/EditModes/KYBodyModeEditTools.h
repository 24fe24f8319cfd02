// KYBodyModeEditTools: the warp-tools section ("EDIT_TOOLS", right canvas): local warp brushes on the photograph.
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditTools : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditTools(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_TOOLS"); }
};

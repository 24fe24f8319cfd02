// KYBodyModeEditSkinMarkup: the left-canvas companion of the skin section ("EDIT_SKIN_MARKUP").
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeEditSkinMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditSkinMarkup(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_SKIN_MARKUP"); }
};

// KYBodyModeEditSkin: the skin section ("EDIT_SKIN", right canvas), with the skin map brushed on the left canvas ("EDIT_SKIN_MARKUP").
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditSkin : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditSkin(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_SKIN"); }
    void initialise_associated_left_mode() override;
};

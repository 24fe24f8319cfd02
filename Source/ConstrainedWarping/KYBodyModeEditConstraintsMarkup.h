// KYBodyModeEditConstraintsMarkup: the left-canvas companion of the warp fixer ("EDIT_CONSTRAINTS_MARKUP").
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeEditConstraintsMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditConstraintsMarkup(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS_MARKUP"); }
};

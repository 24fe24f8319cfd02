// KYBodyModeNavigator: the mode of the navigator canvas ("NAVIGATOR"), the
// small view of the whole picture with the rectangle of the main view.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeNavigator : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeNavigator(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("NAVIGATOR"); }
};

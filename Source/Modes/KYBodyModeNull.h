// KYBodyModeNull: the do-nothing mode of a canvas kind, handle "NULL": the
// main controller's idle modes and the left mode of right modes without a
// companion of their own. It does not zoom on keys.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeNull : public KYBodyModeBase
{
    Q_OBJECT

public:
    KYBodyModeNull(KYBodyMain* main, KYImageType type);

    QString inq_handle() const override { return QStringLiteral("NULL"); }
    void key_press(QKeyEvent* event) override;
};

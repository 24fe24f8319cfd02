// KYBodyModeMarkupAdjustCurve: the curve markup stage ("MARKUP_ADJUST_CURVE",
// right canvas): the outline curves of the subject are adjusted set by set
// (right arm, left arm, right leg, left leg, spine). The photograph is shown
// in grey under the coloured curves.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupAdjustCurve : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupAdjustCurve(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_ADJUST_CURVE"); }
};

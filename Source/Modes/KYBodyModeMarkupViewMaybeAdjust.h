// KYBodyModeMarkupViewMaybeAdjust: the body-fitting stage
// ("MARKUP_VIEW_MAYBE_ADJUST", right canvas): the automatic fit of the
// subject's body, shown for review before editing.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupViewMaybeAdjust : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupViewMaybeAdjust(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"); }
};

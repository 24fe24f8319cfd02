// KYBodyModeMarkupSkeleton: the skeleton markup stage ("MARKUP_SKELETON", right canvas): the user places and corrects the joints of the subject.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupSkeleton : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupSkeleton(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_SKELETON"); }
};

// KYBodyModeMarkupOcclusionLeft: the left-canvas companion of the overlap stage ("MARKUP_OCCLUSIONS_SINGLE_LEFT").
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupOcclusionLeft : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupOcclusionLeft(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_OCCLUSIONS_SINGLE_LEFT"); }
};

// KYBodyModeMarkupOcclusionSingle: the overlap markup stage
// ("MARKUP_OCCLUSIONS_SINGLE", right canvas), where the user orders the limbs
// that overlap. Its left mode is the overlap stage's own left-canvas mode.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupOcclusionSingle : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupOcclusionSingle(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"); }
    void initialise_associated_left_mode() override;
};

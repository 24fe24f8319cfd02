// KYBodyModeEditView: the passive left-canvas mode ("EDIT_VIEW") that the shape, tools and picture sections pair with the right canvas: it shows the picture and reacts to nothing.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeEditView : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditView(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_VIEW"); }
};

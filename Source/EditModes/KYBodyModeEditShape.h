// KYBodyModeEditShape: the body-shape section ("EDIT_SHAPE", right canvas): the shape sliders drive the warp of the subject.
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditShape : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditShape(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_SHAPE"); }
};

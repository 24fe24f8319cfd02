// KYBodyModeEditFaceMarkup: the left-canvas companion of the face section ("EDIT_FACE_MARKUP").
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeEditFaceMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditFaceMarkup(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_FACE_MARKUP"); }
};

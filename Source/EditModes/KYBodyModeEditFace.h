// KYBodyModeEditFace: the face-retouch section ("EDIT_FACE", right canvas), with the face markup on the left canvas ("EDIT_FACE_MARKUP").
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditFace : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditFace(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_FACE"); }
    void initialise_associated_left_mode() override;
};

// KYBodyModeMarkupFace: the first markup stage ("MARKUP_FACE", right canvas):
// the user clicks the nose of the person to edit, a face is looked for there
// and added to the project, and the face box may then be corrected. The
// photograph is shown in grey under the overlays. The face box may be
// dragged only while face_editable is set (QML stage 1, not stage 2).
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeMarkupFace : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupFace(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_FACE"); }

    void set_face_editable(bool editable) { face_editable = editable; }
    bool inq_face_editable() const { return face_editable; }

private:
    bool face_editable = false;
};

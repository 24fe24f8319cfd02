// KYBodyModeMarkupOcclusionSingle: the overlap markup stage
// ("MARKUP_OCCLUSIONS_SINGLE", right canvas), where the user orders the limbs
// that overlap. Its left mode is the overlap stage's own left-canvas mode.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include "HLXVisionLib/Base/VString.h"

#include <QString>

class KYBodyModeMarkupOcclusionSingle : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupOcclusionSingle(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"); }
    void initialise_associated_left_mode() override;

    // The translated name of a skeleton bone as the overlap texts use it;
    // empty for bones without one (and for -1, an overlap between people).
    static HLXVisionLib::VString inq_bone_name(int index);
    // "person 1", "person 2", ... for the person numbered from 0.
    static HLXVisionLib::VString inq_person_name(int person);
    // "<first> in front of <second>" (state -1), "<first> behind <second>"
    // (state 1), else "<first> ? <second>", with the bones' names.
    static HLXVisionLib::VString inq_occlusion_text(int first, int second, int state);
    // The same wording for two given names (the people of an overlap
    // between two people).
    static HLXVisionLib::VString inq_occlusion_text(const QString& first, const QString& second, int state);
};

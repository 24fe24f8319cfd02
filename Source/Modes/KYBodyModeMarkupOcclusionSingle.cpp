#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"

KYBodyModeMarkupOcclusionSingle::KYBodyModeMarkupOcclusionSingle(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
}

void KYBodyModeMarkupOcclusionSingle::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeMarkupOcclusionLeft>();
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_bone_name(int index)
{
    const char* const hint = "Include translation of 'the' if needed.";
    switch (index) {
    case 4:
        return tr("left upper arm", hint);
    case 5:
        return tr("right upper arm", hint);
    case 6:
        return tr("left lower arm", hint);
    case 7:
        return tr("right lower arm", hint);
    case 8:
        return tr("torso", hint);
    case 11:
        return tr("left upper leg", hint);
    case 12:
        return tr("right upper leg", hint);
    case 13:
        return tr("left lower leg", hint);
    case 14:
        return tr("right lower leg", hint);
    default:
        return HLXVisionLib::VString();
    }
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_person_name(int person)
{
    return tr("person %1").arg(person + 1);
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(int first, int second, int state)
{
    return inq_occlusion_text(inq_bone_name(first).to_q_string(), inq_bone_name(second).to_q_string(), state);
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(const QString& first, const QString& second,
                                                                          int state)
{
    QString form;
    if (state == 1)
        form = tr("%1 behind %2", "e.g. the left leg behind the right leg");
    else if (state == -1)
        form = tr("%1 in front of %2", "e.g. the left leg in front of the right leg");
    else
        form = QStringLiteral("%1 ? %2");
    return form.arg(first, second);
}

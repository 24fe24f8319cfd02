#include "Source/Modes/KYBodyModeProgress.h"

KYBodyModeProgress::KYBodyModeProgress(QObject* parent) : QObject(parent)
{
}

void KYBodyModeProgress::set_processing(bool value)
{
    if (value == processing)
        return;
    processing = value;
    emit processing_changed();
}

bool KYBodyModeProgress::inq_markup_changed() const
{
    return face_changed || gender_changed || curves_changed || skeleton_changed || occlusions_changed;
}

void KYBodyModeProgress::set_been_in_markup_modes(bool value)
{
    been_in_gender_mode = value;
    been_in_skeleton_mode = value;
    been_in_curve_mode = value;
    been_in_occlusion_mode = value;
}

void KYBodyModeProgress::reset_changed_flags()
{
    face_changed = false;
    gender_changed = false;
    curves_changed = false;
    skeleton_changed = false;
    occlusions_changed = false;
}

void KYBodyModeProgress::reset_all()
{
    been_in_editing_mode = false;
    set_been_in_markup_modes(false);
    reset_changed_flags();
}

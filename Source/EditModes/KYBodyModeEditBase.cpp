#include "Source/EditModes/KYBodyModeEditBase.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/EditModes/KYBodyModeEditView.h"

#include <QUndoStack>

KYBodyModeEditBase::KYBodyModeEditBase(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    if (main && main->inq_undo_stack())
        connect(main->inq_undo_stack(), &QUndoStack::indexChanged, this, &KYBodyModeEditBase::stop_animation);
}

void KYBodyModeEditBase::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditView>();
}

void KYBodyModeEditBase::start_animation()
{
    animation_running = true;
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(true);
}

void KYBodyModeEditBase::stop_animation()
{
    animation_running = false;
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(false);
}
